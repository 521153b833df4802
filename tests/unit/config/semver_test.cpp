#include "config/semver.hpp"

#include <gtest/gtest.h>

namespace brisquel::config {
namespace {

TEST(SemVerTest, AcceptsTheGrammar) {
    struct Case {
        const char* text;
        SemVer expected;
    };
    const Case cases[] = {
        {"1.0.0", {1, 0, 0, "", ""}},
        {"0.0.0", {0, 0, 0, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.2.3-alpha", {1, 2, 3, "alpha", ""}},
        {"1.2.3-0.3.7", {1, 2, 3, "0.3.7", ""}},
        {"1.2.3-x-y-z.--", {1, 2, 3, "x-y-z.--", ""}},
        {"1.2.3-alpha.01a", {1, 2, 3, "alpha.01a", ""}},
        {"1.2.3+001", {1, 2, 3, "", "001"}},
        {"1.2.3-rc.1+build.5", {1, 2, 3, "rc.1", "build.5"}},
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
    };
    for (const Case& c : cases) {
        const auto v = SemVer::parse(c.text);
        ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().message;
        EXPECT_EQ(*v, c.expected) << c.text;
        EXPECT_EQ(v->to_string(), c.text);
    }
}

TEST(SemVerTest, RejectsWhatTheGrammarDoesNot) {
    const char* rejected[] = {
        "",           "1",
        "1.0",        "1.0.0.0",
        "01.0.0",     "1.01.0",
        "1.0.01",     "v1.0.0",
        " 1.0.0",     "1.0.0 ",
        "1.0.0-",     "1.0.0+",
        "1.0.0-a..b", "1.0.0-01",
        "1.0.0-a.00", "1.0.0+a..b",
        "1.0.0-a_b",  "1.0.0+b+c",
        "-1.0.0",     "1.-0.0",
        "1.0.0x",     "18446744073709551616.0.0",
    };
    for (const char* text : rejected) {
        const auto v = SemVer::parse(text);
        EXPECT_FALSE(v.has_value()) << '"' << text << '"';
        if (!v) {
            EXPECT_EQ(v.error().kind, ErrorKind::Parse);
            EXPECT_FALSE(v.error().message.empty());
        }
    }
}

TEST(SemVerTest, PreReleaseAndBuildFlags) {
    EXPECT_TRUE(SemVer::parse("1.0.0-rc")->is_pre_release());
    EXPECT_FALSE(SemVer::parse("1.0.0-rc")->has_build_metadata());
    EXPECT_TRUE(SemVer::parse("1.0.0+b")->has_build_metadata());
    EXPECT_FALSE(SemVer::parse("1.0.0+b")->is_pre_release());
}

} // namespace
} // namespace brisquel::config
