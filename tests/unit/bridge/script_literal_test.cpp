/*
 * Checks that json_string renders a value as a JSON string and that script_literal wraps that same
 * JSON in JSON.parse('…') inside a single-quoted script string. Each case is one LiteralCase: the
 * raw value, the expected JSON and the expected script literal. The second step escapes the JSON
 * once more: every backslash is doubled and an apostrophe gets a backslash. For example, a\b
 * becomes "a\\b" as JSON and "a\\\\b" inside the literal. A separate test feeds malformed UTF-8
 * and expects both refusal and acceptance of a valid four-byte sequence.
 */
#include "bridge/script_literal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brisquel::bridge {
namespace {

struct LiteralCase {
    std::string name;
    std::string value;
    std::string json;
    std::string literal;
};

// googletest finds this PrintTo by argument-dependent lookup and uses it whenever it prints a
// parameter, so failure messages show only the case name instead of the raw bytes.
void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class ScriptLiteralCases : public testing::TestWithParam<LiteralCase> {};

TEST_P(ScriptLiteralCases, RendersJsonThenTheSingleQuotedParse) {
    const auto& c = GetParam();
    auto json = json_string(c.value);
    // ASSERT stops the test before the dereference below when rendering failed, and prints the
    // error's message.
    ASSERT_TRUE(json) << json.error().message;
    EXPECT_EQ(*json, c.json);
    auto literal = script_literal(c.value);
    ASSERT_TRUE(literal) << literal.error().message;
    EXPECT_EQ(*literal, c.literal);
}

// The name generator turns each case's name into the test's suffix, so the names must stay unique
// and be valid googletest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Values, ScriptLiteralCases,
    testing::Values(
        LiteralCase{"Plain", "linux", R"("linux")", R"(JSON.parse('"linux"'))"},
        LiteralCase{"Empty", "", R"("")", R"(JSON.parse('""'))"},
        // A quotation mark is escaped by JSON; that escape's backslash is escaped again.
        LiteralCase{"QuotationMarks", R"(say "hi")", R"("say \"hi\"")", R"(JSON.parse('"say \\"hi\\""'))"},
        LiteralCase{"ReverseSolidus", R"(a\b)", R"("a\\b")", R"(JSON.parse('"a\\\\b"'))"},
        // An apostrophe is plain JSON but would end the single-quoted string.
        LiteralCase{"Apostrophe", "it's", R"("it's")", R"(JSON.parse('"it\'s"'))"},
        LiteralCase{"ShortEscapes", "\b\f\n\r\t", R"("\b\f\n\r\t")", R"(JSON.parse('"\\b\\f\\n\\r\\t"'))"},
        // Control characters without a short escape: \u00 and two lowercase hex digits.
        LiteralCase{"OtherControlCharacters", std::string("\x00\x01\x1f\x1b", 4), R"("\u0000\u0001\u001f\u001b")",
                    R"(JSON.parse('"\\u0000\\u0001\\u001f\\u001b"'))"},
        // DEL and non-ASCII text pass unchanged.
        LiteralCase{"DelAndNonAscii", "\x7f\xc3\xa9\xe2\x80\xa8", "\"\x7f\xc3\xa9\xe2\x80\xa8\"",
                    "JSON.parse('\"\x7f\xc3\xa9\xe2\x80\xa8\"')"},
        LiteralCase{"ChannelFetchCommand", "plugin:__brisquel|channel_data", R"("plugin:__brisquel|channel_data")",
                    R"(JSON.parse('"plugin:__brisquel|channel_data"'))"}),
    [](const testing::TestParamInfo<LiteralCase>& info) { return info.param.name; });

// Each string must be refused by script_literal rather than passed through. A valid four-byte
// sequence must still be accepted, so the check is not simply refusing every byte at or above
// 0x80.
TEST(ScriptLiteral, RefusesMalformedUtf8) {
    for (const std::string& bad : {std::string("\xff"), std::string("a\xc3"), std::string("\xc0\xaf"),
                                  std::string("\xed\xa0\x80"), std::string("\xf4\x90\x80\x80")}) {
        EXPECT_FALSE(script_literal(bad)) << testing::PrintToString(bad);
    }
    EXPECT_TRUE(script_literal("\xf0\x9f\x98\x80")); // U+1F600 is fine
}

} // namespace
} // namespace brisquel::bridge
