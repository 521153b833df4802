/*
 * Tests how the home directory and the XDG data and config directories are chosen. The pure
 * helpers get their inputs as arguments. choose_home_directory takes $HOME's value and a fallback
 * function for the password database. choose_xdg_dir takes the XDG variable, the home and a suffix
 * to join. The fixture-based tests then call the entry points that read the real environment:
 * ScopedEnvironment saves and restores HOME and the two XDG variables around each test.
 */
#include "common/home_dir.hpp"

#include "scoped_environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace brisquel {
namespace {

TEST(HomeDirectory, HomeVariableCountsOnlyWhenNotEmpty) {
    int asked = 0;
    // Counts its calls so the test can show the fallback is consulted lazily, only when $HOME is
    // null or empty.
    auto fallback = [&]() -> std::optional<std::string> {
        ++asked;
        return "/from/passwd";
    };
    EXPECT_EQ(choose_home_directory("/home/u", fallback), "/home/u");
    EXPECT_EQ(asked, 0) << "the password database is asked only when $HOME does not count";
    EXPECT_EQ(choose_home_directory("", fallback), "/from/passwd");
    EXPECT_EQ(choose_home_directory(nullptr, fallback), "/from/passwd");
    EXPECT_EQ(asked, 2);
    // With no usable $HOME and no database entry, there is no home at all.
    EXPECT_EQ(choose_home_directory(nullptr, [] { return std::optional<std::string>(); }), std::nullopt);
}

TEST(HomeDirectory, XdgVariableCountsOnlyWhenAbsolute) {
    struct Case {
        const char* xdg;
        std::optional<std::string> home;
        std::optional<std::string> expected;
    };
    // An absolute XDG value wins even without a home. A relative or empty one is ignored in favour
    // of home plus suffix. A trailing slash on the home gives no doubled slash, and no home gives
    // nothing.
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data"},
        {"/x/data", std::nullopt, "/x/data"},
        {"relative/data", "/home/u", "/home/u/.local/share"},
        {"", "/home/u", "/home/u/.local/share"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {nullptr, "/home/u/", "/home/u/.local/share"},
        {"relative", std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_xdg_dir(c.xdg, c.home, ".local/share"), c.expected)
            << "xdg=" << (c.xdg ? c.xdg : "(unset)") << " home=" << c.home.value_or("(none)");
}

// The process-environment entry points, with the variables set and restored around each case.
class HomeDirEnvironment : public ::testing::Test {
  private:
    // Constructed before and destroyed after each test body, so the setenv and unsetenv calls
    // below never leak into other tests.
    testing::ScopedEnvironment m_environment{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
};

TEST_F(HomeDirEnvironment, ReadsTheVariablesAnewEachCall) {
    setenv("HOME", "/home/u", 1);
    unsetenv("XDG_DATA_HOME");
    // A relative XDG_CONFIG_HOME is ignored like a relative XDG_DATA_HOME, giving /home/u/.config.
    setenv("XDG_CONFIG_HOME", "cfg", 1);
    EXPECT_EQ(user_data_dir(), "/home/u/.local/share");
    EXPECT_EQ(user_config_dir(), "/home/u/.config");

    setenv("XDG_DATA_HOME", "/d", 1);
    setenv("XDG_CONFIG_HOME", "/c", 1);
    EXPECT_EQ(user_data_dir(), "/d");
    EXPECT_EQ(user_config_dir(), "/c");
}

TEST_F(HomeDirEnvironment, EmptyHomeFallsBackToThePasswordDatabase) {
    setenv("HOME", "", 1);
    unsetenv("XDG_DATA_HOME");
    // The answer depends on the machine's password entry for this user. The expectations are
    // therefore built from password_database_home instead of a fixed path.
    const std::optional<std::string> passwd_home = password_database_home();
    EXPECT_EQ(home_directory(), passwd_home);
    if (passwd_home)
        EXPECT_EQ(user_data_dir(), *passwd_home + (passwd_home->ends_with('/') ? "" : "/") + ".local/share");
    else
        EXPECT_EQ(user_data_dir(), std::nullopt);
}

} // namespace
} // namespace brisquel
