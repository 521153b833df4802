/*
 * Checks how the desktop's colour-scheme preference is read from GVariant values. prefers_dark
 * takes a uint32, bare or nested in any depth of variants. prefers_dark_from_read_reply takes a
 * one-element tuple holding a variant. prefers_dark_from_setting_changed takes a namespace, a key
 * and a variant. Each answer is true for dark, false for any other uint32, and nullopt when the
 * type or shape does not match; a null value also gives nullopt.
 */
#include "webview/color_scheme_setting.hpp"

#include "common/gobject_ptr.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace brisquel::webview {
namespace {

// The values are written in GVariant's text form, so the cases do not share the reader's code.
GVariantPtr parse(const char* text) {
    // With no expected type, g_variant_parse infers the type from the text, so the cases spell out
    // annotations such as uint32. A parse failure yields null, which the EXPECT reports while the
    // null still reaches the function under test.
    GVariantPtr value(g_variant_parse(nullptr, text, nullptr, nullptr, nullptr));
    EXPECT_TRUE(value) << text;
    return value;
}

struct Case {
    const char* text;
    std::optional<bool> dark;
};

// Stands for "no colour-scheme value at all", as distinct from false, which is a light or default
// preference.
constexpr std::optional<bool> none = std::nullopt;

// Only 1 means dark; 0, 2 and the largest uint32 are false. Any other type gives none, even a 1 as
// int32, byte or uint64, or a 1 inside a tuple or an array.
TEST(ColorSchemeSetting, OnlyTheNumberOnePrefersDarkWhateverTheWrapping) {
    const Case cases[] = {
        {"uint32 1", true},        {"uint32 0", false},         {"uint32 2", false},
        {"uint32 4294967295", false}, {"<uint32 1>", true},     {"<<uint32 1>>", true},
        {"<<uint32 0>>", false},   {"int32 1", none},           {"byte 1", none},
        {"uint64 1", none},        {"true", none},              {"'prefer-dark'", none},
        {"<int32 1>", none},       {"(uint32 1,)", none},       {"[uint32 1]", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(prefers_dark(parse(c.text).get()), c.dark) << c.text;
    EXPECT_EQ(prefers_dark(nullptr), none);
}

// The reply must be exactly a one-element tuple whose element is a variant; a bare uint32 element,
// a second element or a missing tuple gives none.
TEST(ColorSchemeSetting, ReadReplyIsOneVariantHoldingTheValue) {
    const Case cases[] = {
        {"(<uint32 1>,)", true},   {"(<<uint32 1>>,)", true}, {"(<uint32 0>,)", false},
        {"(<uint32 2>,)", false},  {"(<'dark'>,)", none},     {"(uint32 1,)", none},
        {"(<uint32 1>, 'x')", none}, {"<uint32 1>", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(prefers_dark_from_read_reply(parse(c.text).get()), c.dark) << c.text;
    EXPECT_EQ(prefers_dark_from_read_reply(nullptr), none);
}

// The namespace and key must match in full, so a longer namespace with the same prefix gives none.
// A missing value or a value that is not wrapped in a variant also gives none.
TEST(ColorSchemeSetting, SettingChangedCountsForTheAppearanceColorSchemeOnly) {
    const Case cases[] = {
        {"('org.freedesktop.appearance', 'color-scheme', <uint32 1>)", true},
        {"('org.freedesktop.appearance', 'color-scheme', <uint32 2>)", false},
        {"('org.freedesktop.appearance', 'color-scheme', <uint32 0>)", false},
        {"('org.freedesktop.appearance', 'color-scheme', <<uint32 1>>)", true},
        {"('org.freedesktop.appearance', 'color-scheme', <int32 1>)", none},
        {"('org.freedesktop.appearance', 'accent-color', <uint32 1>)", none},
        {"('org.gnome.desktop.interface', 'color-scheme', <uint32 1>)", none},
        {"('org.freedesktop.appearance.x', 'color-scheme', <uint32 1>)", none},
        {"('org.freedesktop.appearance', 'color-scheme')", none},
        {"('org.freedesktop.appearance', 'color-scheme', uint32 1)", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(prefers_dark_from_setting_changed(parse(c.text).get()), c.dark) << c.text;
    EXPECT_EQ(prefers_dark_from_setting_changed(nullptr), none);
}

} // namespace
} // namespace brisquel::webview
