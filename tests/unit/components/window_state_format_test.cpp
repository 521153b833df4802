// The window-state file's text: what the reader accepts and what the writer produces.

#include "components/window_state_format.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brisquel::components {
namespace {

// The file as the program writes it for one window.
constexpr std::string_view example_file = R"({
  "main": {
    "width": 1280,
    "height": 820,
    "x": 320,
    "y": 130,
    "prev_x": 320,
    "prev_y": 130,
    "maximized": false,
    "visible": true,
    "decorated": false,
    "fullscreen": false
  }
})";

// The record that example_file describes; all_fields spells the same values as object members.
constexpr SavedWindowState example_record{1280, 820, 320, 130, 320, 130, false, true, false, false};

// One entry object for "main" holding `fields` (a comma-separated member list).
std::string main_entry(const std::string& fields) { return R"({"main": {)" + fields + "}}"; }

const std::string all_fields = R"("width": 1280, "height": 820, "x": 320, "y": 130, "prev_x": 320,)"
                               R"( "prev_y": 130, "maximized": false, "visible": true, "decorated": false,)"
                               R"( "fullscreen": false)";
// The members of a default SavedWindowState: zero geometry, not maximised or fullscreen, but
// visible and decorated, as the default record case shows.
const std::string default_fields = R"("width": 0, "height": 0, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,)"
                                   R"( "maximized": false, "visible": true, "decorated": true, "fullscreen": false)";

// `all_fields` with one member's value replaced.
std::string with_value(std::string_view key, std::string_view value) {
    std::string fields = all_fields;
    const std::string member = "\"" + std::string(key) + "\": ";
    // The opening quote in member keeps "x" from matching inside "prev_x". For example,
    // with_value("width", "\"1280\"") yields "width": "1280" and leaves the rest unchanged.
    const auto start = fields.find(member) + member.size();
    const auto end = fields.find_first_of(",", start);
    // fullscreen is the last member, so replacing it runs to the end of the string.
    fields.replace(start, (end == std::string::npos ? fields.size() : end) - start, value);
    return main_entry(fields);
}

struct ReaderCase {
    std::string name;
    std::string text;
    std::optional<SavedStateMap> expected; // nothing: the file is refused
};

SavedWindowState example_with(auto change) {
    SavedWindowState record = example_record;
    change(record);
    return record;
}

// Accepted texts come first, refused ones after. The reader takes, per label, an object or a
// ten-element array in field order. Unknown members of any type are skipped, even repeated ones,
// while a repeated or missing known member refuses the file. width and height must fit u32 and the
// other numbers i32. 1.0 and 1e2 are refused although integral, -0 reads as 0, and one bad entry
// refuses the whole file.
std::vector<ReaderCase> reader_cases() {
    // Below, substr(9) drops main_entry's leading {"main": (nine bytes), keeping the entry object
    // and the outer closing brace so it can follow an earlier label.
    const SavedStateMap example{{"main", example_record}};
    // "misspelt key" is refused because fullscreen is then missing, not because of the unknown
    // fullScreen. Label escapes, including a surrogate pair, decode to UTF-8 bytes, and invalid
    // UTF-8 is refused.
    return {
        {"empty object", "{}", SavedStateMap{}},
        {"default record", main_entry(default_fields), SavedStateMap{{"main", SavedWindowState{}}}},
        {"the written layout", std::string(example_file), example},
        {"one line, keys in another order",
         R"({"main":{"fullscreen":false,"decorated":false,"visible":true,"maximized":false,"prev_y":130,)"
         R"("prev_x":320,"y":130,"x":320,"height":820,"width":1280}})",
         example},
        {"whitespace around every token and after the object",
         " \t\r\n{ \"main\" :\n[ 1280 ,820,320,130,320,130,false,true,false,false ] }\n\r\t ", example},
        {"array form", R"({"main": [1280, 820, 320, 130, 320, 130, false, true, false, false]})", example},
        {"unknown keys of every type, nested ones too",
         main_entry(all_fields + R"(, "extra": {"width": "x", "a": [1, {"b": null}]}, "more": [[]], "n": 1.5,)"
                                 R"( "s": "t", "z": null, "extra": true)"),
         example},
        {"escaped key names match", main_entry(R"("wid\u0074h": 1280)" + all_fields.substr(all_fields.find(','))),
         example},
        {"a label given twice keeps the later value",
         R"({"main": [1, 2, 3, 4, 5, 6, true, false, true, true], "main": )" + main_entry(all_fields).substr(9),
         example},
        {"several labels", R"({"a": [1, 2, 3, 4, 5, 6, true, false, true, true], "b": )" +
                               main_entry(default_fields).substr(9),
         SavedStateMap{{"a", {1, 2, 3, 4, 5, 6, true, false, true, true}}, {"b", SavedWindowState{}}}},
        {"range ends", main_entry(R"("width": 4294967295, "height": 0, "x": -2147483648, "y": 2147483647,)"
                                  R"( "prev_x": -0, "prev_y": -1, "maximized": true, "visible": false,)"
                                  R"( "decorated": true, "fullscreen": true)"),
         SavedStateMap{{"main", {4294967295u, 0, INT32_MIN, INT32_MAX, 0, -1, true, false, true, true}}}},
        {"label with escapes and non-ASCII",
         R"({"m\"\\\/\u00e9\ud83d\ude00\n\u0001": [1280, 820, 320, 130, 320, 130, false, true, false, false]})",
         SavedStateMap{{"m\"\\/\xc3\xa9\xf0\x9f\x98\x80\n\x01", example_record}}},

        {"empty file", "", std::nullopt},
        {"whitespace only", " \n", std::nullopt},
        {"top level array", "[]", std::nullopt},
        {"top level null", "null", std::nullopt},
        {"entry is a number", R"({"main": 1})", std::nullopt},
        {"entry is null", R"({"main": null})", std::nullopt},
        {"missing key", main_entry(all_fields.substr(0, all_fields.rfind(','))), std::nullopt},
        {"repeated key", main_entry(all_fields + R"(, "x": 320)"), std::nullopt},
        {"string for a number", with_value("width", "\"1280\""), std::nullopt},
        {"null for a number", with_value("x", "null"), std::nullopt},
        {"boolean for a number", with_value("height", "true"), std::nullopt},
        {"number for a boolean", with_value("visible", "1"), std::nullopt},
        {"null for a boolean", with_value("maximized", "null"), std::nullopt},
        {"object for a number", with_value("y", "{}"), std::nullopt},
        {"array for a boolean", with_value("fullscreen", "[]"), std::nullopt},
        {"width 2^32", with_value("width", "4294967296"), std::nullopt},
        {"negative width", with_value("width", "-1"), std::nullopt},
        {"huge height", with_value("height", "18446744073709551616"), std::nullopt},
        {"x below the signed range", with_value("x", "-2147483649"), std::nullopt},
        {"prev_y above the signed range", with_value("prev_y", "2147483648"), std::nullopt},
        {"fraction", with_value("x", "1.0"), std::nullopt},
        {"exponent", with_value("width", "1e2"), std::nullopt},
        {"nine array elements", R"({"main": [1280, 820, 320, 130, 320, 130, false, true, false]})", std::nullopt},
        {"eleven array elements", R"({"main": [1280, 820, 320, 130, 320, 130, false, true, false, false, 0]})",
         std::nullopt},
        {"array element of the wrong type", R"({"main": [1280, 820, 320, 130, 320, 130, 0, true, false, false]})",
         std::nullopt},
        {"nested array element", R"({"main": [[1280], 820, 320, 130, 320, 130, false, true, false, false]})",
         std::nullopt},
        {"one bad entry spoils the file",
         R"({"good": [1, 2, 3, 4, 5, 6, true, false, true, true], "bad": [1]})", std::nullopt},
        {"trailing garbage", std::string(example_file) + " x", std::nullopt},
        {"a second object", "{}{}", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
        {"comment", "/* */{}", std::nullopt},
        {"cut short", std::string(example_file.substr(0, 60)), std::nullopt},
        {"misspelt key", main_entry(all_fields.substr(0, all_fields.rfind(',')) + R"(, "fullScreen": false)"),
         std::nullopt},
        {"invalid UTF-8 in a label", "{\"\xff\": []}", std::nullopt},
    };
}

// Presence must agree, and the values are compared only when both sides hold a map.
TEST(WindowStateReader, AcceptsOrRefusesTheWholeFile) {
    for (const auto& c : reader_cases()) {
        const auto parsed = parse_window_state(c.text);
        EXPECT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
        if (parsed && c.expected) {
            EXPECT_EQ(*parsed, *c.expected) << c.name;
        }
    }
}

// Exact bytes: two-space indentation, one member per line in field order and no trailing newline.
// An empty map is just {}.
TEST(WindowStateWriter, WritesTheLayoutByteForByte) {
    EXPECT_EQ(serialize_window_state({{"main", example_record}}), example_file);
    EXPECT_EQ(serialize_window_state({}), "{}");
}

TEST(WindowStateWriter, EscapesLabels) {
    const std::string label = "q\"b\\s/\b\t\n\f\r\x01\x1f\x7f \xc3\xa9";
    const std::string text = serialize_window_state({{label, SavedWindowState{}}});
    const std::string expected_label = R"("q\"b\\s/\b\t\n\f\r\u0001\u001f)"
                                       "\x7f \xc3\xa9\"";
    // The text begins with the brace, a newline and two spaces (four bytes), followed directly by
    // the escaped label.
    EXPECT_EQ(text.substr(0, 4 + expected_label.size()), "{\n  " + expected_label);
    // And the reader gets the same label back.
    const auto parsed = parse_window_state(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, (SavedStateMap{{label, SavedWindowState{}}}));
}

// An empty label and the range ends of each field survive a write and a read.
TEST(WindowStateWriter, SeveralEntriesReadBackUnchanged) {
    const SavedStateMap entries{{"main", example_record},
                                {"", {4294967295u, 1, INT32_MIN, INT32_MAX, -7, 9, true, false, true, true}},
                                {"other", SavedWindowState{}}};
    const std::string text = serialize_window_state(entries);
    // Entries are separated by a closing brace, a comma and a newline, and the next label is
    // indented by two spaces.
    EXPECT_NE(text.find("\n  },\n  \""), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(parse_window_state(text), entries);
}

TEST(WindowStateWriter, RewritesWhatWasReadInTheCanonicalForm) {
    // Array form and unknown keys are accepted; the next save writes the plain object.
    for (const std::string& input :
         {std::string(R"({"main": [1280, 820, 320, 130, 320, 130, false, true, false, false]})"),
          main_entry(R"("note": {"kept": false}, )" + all_fields)}) {
        const auto parsed = parse_window_state(input);
        ASSERT_TRUE(parsed) << input;
        // Both inputs come back as example_file: the array becomes named members and the note
        // member is dropped.
        EXPECT_EQ(serialize_window_state(*parsed), example_file) << input;
    }
}

} // namespace
} // namespace brisquel::components
