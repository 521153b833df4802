/*
 * Checks how the bootstrap script is rendered. The template must hold each of the four
 * placeholders exactly once. Rendering with a key must leave none of them and must put the OS
 * name, the channel fetch command and the key in as JSON.parse literals, with the serialiser
 * pasted in as plain script. The substitutions run in sequence, so a later one also replaces
 * placeholders inside text that an earlier one inserted.
 */
#include "bridge/bootstrap.hpp"

#include "bridge/page_scripts.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace brisquel::bridge {
namespace {

constexpr const char* placeholders[] = {"__BRISQUEL_SERIALIZE_FN__", "__BRISQUEL_OS_NAME__",
                                        "__BRISQUEL_CHANNEL_FETCH_CMD__", "__BRISQUEL_INVOKE_KEY__"};

std::size_t count(const std::string& text, std::string_view needle) {
    std::size_t n = 0;
    // Each search resumes after the whole match, so overlapping occurrences are not counted: "aa"
    // in "aaa" counts once.
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size()))
        ++n;
    return n;
}

TEST(BootstrapScript, TheTemplateHoldsEachPlaceholderOnce) {
    const std::string text(scripts::bootstrap_template);
    for (const char* placeholder : placeholders)
        EXPECT_EQ(count(text, placeholder), 1u) << placeholder;
}

TEST(BootstrapScript, RenderingLeavesNoPlaceholderAndThreeLiterals) {
    // The key is full of punctuation but holds no quote or backslash, so the regex below captures
    // it unchanged.
    const std::string key = "abc.-:+=^!/*?&<>()[]";
    auto rendered = render_bootstrap_script(key);
    ASSERT_TRUE(rendered) << rendered.error().message;
    for (const char* placeholder : placeholders)
        EXPECT_EQ(rendered->find(placeholder), std::string::npos) << placeholder;

    // Captures the body of each JSON.parse('"..."') literal that holds no single quote or
    // backslash, in the order the literals appear in the rendered text.
    const std::regex literal(R"re(JSON\.parse\('"([^'\\]*)"'\))re");
    std::vector<std::string> values;
    for (std::sregex_iterator it(rendered->begin(), rendered->end(), literal), end; it != end; ++it)
        values.push_back((*it)[1]);
    EXPECT_EQ(values, (std::vector<std::string>{"linux", "plugin:__brisquel|channel_data", key}));

    // The serialiser goes in as script text, not as a literal.
    std::string serializer(scripts::serialize_fn);
    // The serialiser text may end in newlines, but the rendered line has ";" right after it, so
    // they are trimmed before searching.
    while (!serializer.empty() && serializer.back() == '\n')
        serializer.pop_back();
    EXPECT_NE(rendered->find("const serialize = " + serializer + ";"), std::string::npos);
}

TEST(BootstrapScript, LaterReplacementsScanTextInsertedEarlier) {
    auto rendered = render_bootstrap_template("a(__BRISQUEL_SERIALIZE_FN__) b(__BRISQUEL_INVOKE_KEY__)\n",
                                              "f(__BRISQUEL_OS_NAME__, __BRISQUEL_INVOKE_KEY__)\n", "K'\\");
    ASSERT_TRUE(rendered);
    EXPECT_EQ(*rendered, R"x(a(f(JSON.parse('"linux"'), JSON.parse('"K\'\\\\"'))) b(JSON.parse('"K\'\\\\"')))x"
                         "\n");
}

TEST(BootstrapScript, TheChannelFetchCommandHasItsThirtyCharacters) {
    EXPECT_EQ(channel_fetch_command.size(), 30u);
}

} // namespace
} // namespace brisquel::bridge
