/*
 * Tests check_window_label with labels it should accept and labels it should reject, and checks
 * that each rejection carries the same fixed error message.
 */
#include "webview/window_label.hpp"

#include <gtest/gtest.h>

namespace brisquel::webview {
namespace {

TEST(WindowLabel, AcceptsUnicodeLettersDigitsAndTheFourMarks) {
    for (const char* label : {"main", "Main2", "a-b/c:d_e", "fen\u00eatre", "\u7a97\u53e31", "\u0663", "x"})
        EXPECT_TRUE(check_window_label(label)) << label;
}

TEST(WindowLabel, RefusesEverythingElseWithTheFixedMessage) {
    // Each label here holds at least one character other than a letter, digit or one of the four
    // marks, such as a space, dot, at sign, tab or semicolon.
    for (const char* label : {"main window", "a.b", "a@b", "tab\there", "emoji\U0001F600", "\xff\xfe", "semi;"}) {
        const auto result = check_window_label(label);
        ASSERT_FALSE(result) << label;
        EXPECT_EQ(result.error().message,
                  "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
}

} // namespace
} // namespace brisquel::webview
