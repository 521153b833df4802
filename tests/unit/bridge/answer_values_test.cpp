// Answers of script-message calls as the page receives them: the scripts the bridge asks the page to
// run are run by a real script engine (node, through run_in_page.mjs), and the values its callbacks
// receive are compared with the answers, parsed on their own.

#include "bridge/bridge.hpp"

#include "common/gobject_ptr.hpp"
#include "window_commands_fakes.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel::bridge {
namespace {

using nlohmann::json;

constexpr auto key = "0123456789abcdefghij";
constexpr auto blocked = R"({"customProtocolIpcBlocked":true})";

// The calls each script made in the page (see run_in_page.mjs), or a failure.
json run_in_page(const std::vector<std::string>& scripts) {
    const char* node = BRISQUEL_NODE;
    if (*node == '\0') {
        ADD_FAILURE() << "node was not found when the tests were configured";
        return nullptr;
    }
    GErrorPtr error;
    auto process = GObjectPtr<GSubprocess>::adopt(g_subprocess_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE), out(error), node,
        BRISQUEL_SOURCE_DIR "/tests/unit/bridge/run_in_page.mjs", nullptr));
    if (!process) {
        ADD_FAILURE() << error->message;
        return nullptr;
    }
    const std::string input = json(scripts).dump();
    GBytesPtr stdin_bytes(g_bytes_new(input.data(), input.size()));
    GBytes* raw_out = nullptr;
    if (!g_subprocess_communicate(process.get(), stdin_bytes.get(), nullptr, &raw_out, nullptr, out(error))) {
        ADD_FAILURE() << error->message;
        return nullptr;
    }
    GBytesPtr stdout_bytes(raw_out);
    if (!g_subprocess_get_successful(process.get())) {
        ADD_FAILURE() << "the page script runner failed";
        return nullptr;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(stdout_bytes.get(), &size));
    return json::parse(std::string_view(data, size));
}

// JSON text of exactly `size` bytes that opens with `open` ('{' or '['): line breaks between the
// tokens, and strings full of quotes, backslashes, escapes and single quotes.
std::string awkward_json(char open, std::size_t size) {
    const std::string item = R"("it's \"quoted\" \\ a\\b \\\\ \n \r\n \t \u0027 \\' '' \\u0027 \/ \u00e9 </script>")";
    const bool object = open == '{';
    std::string text(1, open);
    text += "\n";
    for (int i = 0;; ++i) {
        std::string next = object ? "  \"k'" + std::to_string(i) + "\\\\\": " + item : "  " + item;
        next += ",\r\n";
        if (text.size() + next.size() + 64 > size)
            break;
        text += next;
    }
    // Padding string that brings the text to its size.
    const std::string head = object ? "  \"pad\": \"" : "  \"";
    const std::string tail = std::string("\"\n") + (object ? '}' : ']');
    text += head;
    text.append(size - text.size() - tail.size(), '\'');
    text += tail;
    EXPECT_EQ(text.size(), size);
    EXPECT_TRUE(json::accept(text));
    return text;
}

json callback(std::uint32_t id, json data) { return {{"runCallback", id}, {"data", std::move(data)}}; }

class AnswerValuesTest : public ::testing::Test {
  protected:
    static config::AccessControl open_access() {
        config::AccessControl access;
        config::CommandGrant grant;
        grant.window_patterns.push_back(*config::GlobPattern::compile("main"));
        access.allowed_commands["plugin:echo|answer"] = {grant};
        return access;
    }

    // The scripts the page is asked to run for one call of "plugin:echo|answer" that its component
    // answers with `answer`; `options` is the message's options object, or empty for none.
    std::vector<std::string> call(shell::PageAnswer answer, std::string_view options) {
        Bridge bridge(
            key, m_access, *config::Url::parse("https://www.varnolux.com/"),
            [&](std::string_view component) -> std::optional<Bridge::CommandHook> {
                if (component != "echo")
                    return std::nullopt;
                return [&](shell::Invoke& invoke) {
                    invoke.respond(answer);
                    return true;
                };
            },
            m_store, [](std::string_view) {});
        std::string text = R"({"cmd":"plugin:echo|answer","callback":11,"error":22,"payload":{},)";
        if (!options.empty())
            text += R"("options":)" + std::string(options) + ",";
        text += R"("__invokeKey":")" + std::string(key) + "\"}";
        std::vector<std::string> scripts;
        bridge.handle_script_message(text, "https://www.varnolux.com/", m_window, "main",
                                     [&](std::string script) { scripts.push_back(std::move(script)); });
        return scripts;
    }

    config::AccessGuard m_access{open_access()};
    std::shared_ptr<ChannelDataStore> m_store = std::make_shared<ChannelDataStore>();
    std::shared_ptr<testing::FakeWindow> m_window = std::make_shared<testing::FakeWindow>("main");
};

TEST_F(AnswerValuesTest, JsonAnswersReachThePageAsTheSameValue) {
    std::vector<std::string> answers{
        awkward_json('{', 10240), awkward_json('{', 10241), awkward_json('[', 10241),
        awkward_json('{', 60000), awkward_json('[', 60000),
        // Long, but neither an object nor an array.
        "\"" + std::string(12000, '\'') + R"(\\ \" \n")",
    };
    std::vector<std::string> scripts;
    for (const auto& answer : answers) {
        const auto one = call(shell::PageAnswer::ok_json(answer), blocked);
        ASSERT_EQ(one.size(), 1u);
        scripts.push_back(one.front());
    }
    const auto page = run_in_page(scripts);
    ASSERT_EQ(page.size(), answers.size());
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(page[i], json::array({callback(11, json::parse(answers[i]))}))
            << "answer of " << answers[i].size() << " bytes: " << page[i].dump().substr(0, 300);
    // The error callback's value too.
    const auto error = call(shell::PageAnswer::error_message(answers[0]), blocked);
    EXPECT_EQ(run_in_page(error), json::array({json::array({callback(22, answers[0])})}));
}

TEST_F(AnswerValuesTest, ChannelsOnlyWhenTheMessageDoesNotSayTheSchemeIsBlocked) {
    const std::string large = awkward_json('{', 9000);
    const std::string small = R"({"a":"it's \"q\" \\"})";
    for (const std::string options : {"", "{}", R"({"customProtocolIpcBlocked":false})", R"({"headers":{}})"}) {
        const auto page = run_in_page({call(shell::PageAnswer::ok_json(small), options).at(0),
                                       call(shell::PageAnswer::ok_json(large), options).at(0)});
        ASSERT_EQ(page.size(), 2u) << options;
        EXPECT_EQ(page[0], json::array({callback(11, {{"message", json::parse(small)}, {"index", 0}})})) << options;

        // The large one waits in the store until the page fetches it.
        ASSERT_EQ(page[1].size(), 2u) << options << ": " << page[1].dump().substr(0, 300);
        const auto& fetch = page[1][0];
        EXPECT_EQ(fetch.value("invoke", ""), "plugin:__brisquel|channel_data") << options;
        EXPECT_EQ(fetch["payload"], nullptr);
        const auto id = fetch["options"]["headers"].value("Brisquel-Channel-Id", "");
        const auto stored = m_store->take(static_cast<std::uint32_t>(std::stoul(id)));
        ASSERT_TRUE(stored) << options;
        EXPECT_EQ(std::get<std::string>(*stored), large);
        EXPECT_EQ(page[1][1], callback(11, {{"message", "fetched"}, {"index", 0}})) << options;
    }
    EXPECT_EQ(m_store->size(), 0u);

    // Said blocked: direct callbacks, and nothing stored.
    EXPECT_EQ(run_in_page({call(shell::PageAnswer::ok_json(large), blocked).at(0)}),
              json::array({json::array({callback(11, json::parse(large))})}));
    EXPECT_EQ(m_store->size(), 0u);
}

TEST_F(AnswerValuesTest, RawBytesWithoutChannelsAreAnArrayOfNumbersUnderTheLongAnswerRule) {
    std::vector<std::uint8_t> long_bytes(4000);
    for (std::size_t i = 0; i < long_bytes.size(); ++i)
        long_bytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> short_bytes{0, 39, 92, 255};
    const json long_numbers(long_bytes);

    const auto short_script = call(shell::PageAnswer::ok_bytes(short_bytes), blocked).at(0);
    EXPECT_EQ(short_script, "window.__brisquel.runCallback(11, [0,39,92,255])");
    // Its text is longer than 10,240 bytes and starts with "[": read through JSON.parse.
    ASSERT_GT(long_numbers.dump().size(), 10240u);
    const auto long_script = call(shell::PageAnswer::ok_bytes(long_bytes), blocked).at(0);
    EXPECT_TRUE(long_script.starts_with("window.__brisquel.runCallback(11, JSON.parse('[0,7,14,")) << long_script.substr(0, 80);
    EXPECT_EQ(run_in_page({short_script, long_script}),
              json::array({json::array({callback(11, json(short_bytes))}), json::array({callback(11, long_numbers)})}));

    // With channels: an ArrayBuffer, inline below 1,024 bytes, fetched from the store above.
    const auto page = run_in_page({call(shell::PageAnswer::ok_bytes(short_bytes), "{}").at(0),
                                   call(shell::PageAnswer::ok_bytes(long_bytes), "{}").at(0)});
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0], json::array({callback(11, {{"message", {{"arrayBuffer", short_bytes}}}, {"index", 0}})}));
    ASSERT_EQ(page[1].size(), 2u) << page[1].dump().substr(0, 300);
    EXPECT_EQ(page[1][0].value("invoke", ""), "plugin:__brisquel|channel_data");
    EXPECT_EQ(m_store->size(), 1u);
}

} // namespace
} // namespace brisquel::bridge
