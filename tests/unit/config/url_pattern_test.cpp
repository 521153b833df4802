#include "config/url_pattern.hpp"

#include <gtest/gtest.h>

namespace brisquel::config {
namespace {

TEST(UrlPatternTest, WideningsOfAHostOnlyText) {
    const auto p = UrlPattern::compile("https://varnolux.com");
    ASSERT_TRUE(p.has_value()) << p.error().message;
    using C = UrlPattern;
    EXPECT_EQ((*p)->text(), "https://varnolux.com");
    EXPECT_EQ((*p)->component_text(C::Scheme), "https");
    EXPECT_EQ((*p)->component_text(C::Username), "*");
    EXPECT_EQ((*p)->component_text(C::Password), "*");
    EXPECT_EQ((*p)->component_text(C::Host), "varnolux.com");
    EXPECT_EQ((*p)->component_text(C::Port), "");
    EXPECT_EQ((*p)->component_text(C::Path), "*");
    EXPECT_EQ((*p)->component_text(C::Query), "*");
    EXPECT_EQ((*p)->component_text(C::Fragment), "*");
}

TEST(UrlPatternTest, MatchesEveryComponent) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"https://varnolux.com", "https://varnolux.com/", true},
        {"https://varnolux.com", "https://varnolux.com/a/b?c=d#e", true},
        {"https://varnolux.com", "https://u:p@varnolux.com/", true},
        {"https://varnolux.com", "https://VARNOLUX.com:443/", true},
        {"https://varnolux.com", "https://varnolux.com:8443/", false},
        {"https://varnolux.com", "http://varnolux.com/", false},
        {"https://varnolux.com", "https://www.varnolux.com/", false},
        {"https://varnolux.com", "https://varnolux.com.evil.example/", false},
        {"HTTPS://Varnolux.COM/", "https://varnolux.com/x", true},
        {"https://varnolux.com:443", "https://varnolux.com/", true},
        {"https://varnolux.com:8443", "https://varnolux.com:8443/", true},
        {"https://varnolux.com:8443", "https://varnolux.com/", false},
        {"https://varnolux.com:*", "https://varnolux.com:1/", true},
        {"https://*.varnolux.com", "https://a.varnolux.com/", true},
        {"https://*.varnolux.com", "https://varnolux.com/", false},
        {"https://varnolux.com/app/*", "https://varnolux.com/app/x", true},
        {"https://varnolux.com/app/*", "https://varnolux.com/other", false},
        {"https://varnolux.com/app", "https://varnolux.com/app", true},
        {"https://varnolux.com/app", "https://varnolux.com/app/", false},
        {"https://varnolux.com/?x=1", "https://varnolux.com/?x=1", true},
        {"https://varnolux.com/?x=1", "https://varnolux.com/?x=2", false},
        {"https://varnolux.com/?x=1", "https://varnolux.com/", false},
        {"https://varnolux.com/#top", "https://varnolux.com/#top", true},
        {"https://varnolux.com/#top", "https://varnolux.com/#bottom", false},
        {"https://u@varnolux.com", "https://u@varnolux.com/", true},
        {"https://u@varnolux.com", "https://v@varnolux.com/", false},
        {"https://u@varnolux.com", "https://varnolux.com/", false},
        {"http://127.0.0.1", "http://0x7f.0.0.1/", true},
        {"http://[::1]", "http://[0::1]/", true},
        {"http://[::1]:8080", "http://[::1]:8080/", true},
        {"http://[FE80::ABCD]", "http://[fe80:0::abcd]/", true},
        {"http://[fe80::abcd]", "http://[fe80::abce]/", false},
    };
    for (const Case& c : cases) {
        const auto p = UrlPattern::compile(c.pattern);
        ASSERT_TRUE(p.has_value()) << c.pattern << ": " << p.error().message;
        const auto url = Url::parse(c.url);
        ASSERT_TRUE(url.has_value()) << c.url;
        EXPECT_EQ((*p)->matches(*url), c.matches) << c.pattern << " ~ " << c.url;
    }
}

TEST(UrlPatternTest, RefusesWhatItCannotCompile) {
    const char* rejected[] = {
        "varnolux.com",
        "://varnolux.com",
        "https://",
        "https://varnolux.com:x",
        "https://varnolux.com:70000",
        "https://[::1",
        "https://:name.com",
        "https://varnolux.com/(\\d+)",
        "https://varnolux.com/{a}?",
        "https://varnolux.com/:id",
        "https://varnolux.com/#a?b",
        "https://varnolux.com/a*+",
        "https://exa mple.com",
    };
    for (const char* text : rejected) {
        const auto p = UrlPattern::compile(text);
        EXPECT_FALSE(p.has_value()) << text;
        if (!p) {
            EXPECT_EQ(p.error().kind, ErrorKind::Parse);
        }
    }
}

} // namespace
} // namespace brisquel::config
