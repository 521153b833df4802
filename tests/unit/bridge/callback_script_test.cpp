/*
 * Tests how the bridge turns command answers into page scripts. callback_data_source keeps short
 * JSON as literal source and wraps long objects and arrays in JSON.parse of an escaped
 * single-quoted string. render_callback and the channel helpers build window.__brisquel calls.
 * ChannelDataStore holds large channel payloads, which the page fetches once through the hooks
 * from make_channel_component_hooks. Each test builds its own store, and the expected channel ids
 * follow the order in which put is called on that store, starting at 0.
 */
#include "bridge/callback_script.hpp"
#include "bridge/channel_store.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace brisquel::bridge {
namespace {

// JSON text of exactly `size` bytes: an object whose string holds quotes and backslashes.
std::string object_of_size(std::size_t size) {
    // The raw prefix is 15 bytes and the tail 2, so a size of 10240 pads 10223 'x' characters;
    // size must be at least 17 or the unsigned subtraction wraps.
    std::string text = R"({"a":"it's \\ ')";
    const std::string tail = "\"}";
    text.append(size - text.size() - tail.size(), 'x');
    text += tail;
    EXPECT_TRUE(nlohmann::json::accept(text));
    EXPECT_EQ(text.size(), size);
    return text;
}

// 10240 bytes is the longest object kept as literal source; one byte more switches to JSON.parse.
TEST(CallbackScriptTest, LongObjectsAndArraysGoThroughJsonParse) {
    const auto at_limit = object_of_size(10240);
    EXPECT_EQ(callback_data_source(at_limit), at_limit);

    const auto over = object_of_size(10241);
    std::string escaped;
    // Builds the expected literal body: each backslash and each single quote gets one backslash in
    // front of it.
    for (char c : over) {
        if (c == '\\' || c == '\'')
            escaped += '\\';
        escaped += c;
    }
    EXPECT_EQ(callback_data_source(over), "JSON.parse('" + escaped + "')");
    // The JSON escape of two backslashes becomes four, and every apostrophe becomes \' inside the
    // single-quoted literal.
    EXPECT_NE(callback_data_source(over).find(R"(it\'s \\\\ \')"), std::string::npos);

    // One bracket, 10239 digits and one bracket make 10241 bytes, so arrays are over the limit at
    // the same length.
    const std::string array = "[" + std::string(10239, '1') + "]";
    EXPECT_TRUE(callback_data_source(array).starts_with("JSON.parse('["));

    // Only objects and arrays: a long string stays as it is.
    const std::string string_value = "\"" + std::string(20000, 'y') + "\"";
    // At 20002 bytes this is far over the limit, but a JSON string is left as source.
    EXPECT_EQ(callback_data_source(string_value), string_value);
}

TEST(CallbackScriptTest, TooLongForAScriptStringStaysUnchanged) {
    const auto over = object_of_size(10241);
    // The escaped text is a little longer than the JSON text: a limit between the two shows which
    // length decides.
    const std::size_t escaped_size = callback_data_source(over).size() - std::string("JSON.parse('')").size();
    // With the limit equal to the escaped length the text stays as plain JSON; one more and it is
    // wrapped, so the escaped length must stay below the limit.
    EXPECT_EQ(callback_data_source(over, escaped_size), over);
    EXPECT_TRUE(callback_data_source(over, escaped_size + 1).starts_with("JSON.parse('"));
}

TEST(CallbackScriptTest, LineBreaksBetweenTokensKeepTheLiteralIntact) {
    // The line breaks sit between tokens, as JSON whitespace, while the long string pushes the
    // text past the limit.
    const std::string text = "{\n\"a\": \"" + std::string(10240, 'z') + "\"\r\n}";
    const auto source = callback_data_source(text);
    // The newline after the brace appears as the two characters backslash and n.
    EXPECT_TRUE(source.starts_with("JSON.parse('{\\n"));
    // No raw newline or carriage return may remain, since either would end a JavaScript string
    // literal.
    EXPECT_EQ(source.find('\n'), std::string::npos);
    EXPECT_EQ(source.find('\r'), std::string::npos);
}

TEST(CallbackScriptTest, RendersCallbacksAndConsoleErrors) {
    // render_callback returns an optional: the callback id followed by the JSON text as given.
    EXPECT_EQ(*render_callback(42, "null"), "window.__brisquel.runCallback(42, null)");
    // The largest 32-bit id is written in full.
    EXPECT_EQ(*render_callback(4294967295u, "\"x\""), "window.__brisquel.runCallback(4294967295, \"x\")");
    // Text that is not JSON yields no script at all.
    EXPECT_FALSE(render_callback(1, "alert(1)"));
    // The message is rendered as a JSON string: newline and quotes are escaped, backticks are
    // kept.
    EXPECT_EQ(console_error_script("missing field `cmd`\n\"q\""), R"(console.error("missing field `cmd`\n\"q\""))");
    EXPECT_EQ(bytes_json_array(std::vector<std::uint8_t>{0, 7, 255}), "[0,7,255]");
    EXPECT_EQ(bytes_json_array({}), "[]");
}

// Byte payloads of 1023 bytes or fewer go inline; 1024 bytes and more go to the store. JSON
// payloads switch at 8192 bytes.
TEST(ChannelMessageTest, SmallDataInlineLargeDataThroughTheStore) {
    ChannelDataStore store;
    const std::vector<std::uint8_t> small(1023, 9);
    const auto bytes_script = channel_message_script(store, 5, 2, shell::RawBytes{small});
    EXPECT_EQ(bytes_script, "window.__brisquel.runCallback(5, { message: new Uint8Array(" + bytes_json_array(small) +
                                ").buffer, index: 2 })");

    const std::string json_inline = "[" + std::string(8189, '1') + "]"; // 8,191 bytes
    EXPECT_EQ(channel_message_script(store, 5, 3, json_inline),
              "window.__brisquel.runCallback(5, { message: " + json_inline + ", index: 3 })");
    // Neither inline message stored anything.
    EXPECT_EQ(store.size(), 0u);

    const std::string json_large = "[" + std::string(8190, '1') + "]"; // 8,192 bytes
    // The first stored entry gets id 0. The page invokes channel_data with that id as a header
    // string, runs the callback with the fetched data, and sends a failed fetch to console.error.
    const auto fetch = channel_message_script(store, 5, 4, json_large);
    EXPECT_EQ(fetch, "window.__brisquel.invoke(\"plugin:__brisquel|channel_data\", null, { headers: { "
                     "\"Brisquel-Channel-Id\": \"0\" } }).then((data) => { window.__brisquel.runCallback(5, "
                     "{ message: data, index: 4 }); }).catch((failure) => { console.error(failure); })");
    const auto large_bytes = channel_message_script(store, 6, 0, shell::RawBytes{std::vector<std::uint8_t>(1024, 1)});
    EXPECT_NE(large_bytes.find("\"Brisquel-Channel-Id\": \"1\""), std::string::npos);
    EXPECT_EQ(store.size(), 2u);
    // take hands back the stored variant, so the JSON entry comes out as a string and the bytes
    // entry as RawBytes.
    EXPECT_EQ(std::get<std::string>(*store.take(0)), json_large);
    EXPECT_EQ(std::get<shell::RawBytes>(*store.take(1)).bytes.size(), 1024u);

    EXPECT_EQ(channel_end_script(5, 7), "window.__brisquel.runCallback(5, { end: true, index: 7 })");
}

// Four threads each put 500 entries; 2000 distinct ids and 2000 entries show that no put was lost
// or given a repeated id.
TEST(ChannelStoreTest, IdsStayUniqueAcrossThreads) {
    ChannelDataStore store;
    std::vector<std::thread> threads;
    std::vector<std::vector<std::uint32_t>> ids(4);
    for (auto& list : ids)
        threads.emplace_back([&store, &list] {
            for (int i = 0; i < 500; ++i)
                list.push_back(store.put(std::string("1")));
        });
    for (auto& t : threads)
        t.join();
    std::set<std::uint32_t> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 2000u);
    EXPECT_EQ(store.size(), 2000u);
}

// Runs a command through the hooks and captures the answer from the reply function. The answer
// must arrive before command returns; an empty PageAnswer is returned if none came.
shell::PageAnswer fetch(shell::ComponentHooks& hooks, std::map<std::string, std::string> headers,
                        std::string command = "channel_data") {
    std::optional<shell::PageAnswer> answer;
    shell::Invoke invoke{command, nlohmann::json(nullptr), std::move(headers), nullptr, "main",
                         [&](shell::PageAnswer a) { answer = std::move(a); }};
    // command returns true only when the hooks handle the named command.
    EXPECT_TRUE(hooks.command(invoke));
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(shell::PageAnswer{});
}

TEST(ChannelComponentTest, FetchAnswersStoredDataOnce) {
    auto store = std::make_shared<ChannelDataStore>();
    auto hooks = make_channel_component_hooks(store);
    const auto id = store->put(std::string("[1,2]"));
    const auto bytes_id = store->put(shell::RawBytes{{1, 2, 3}});

    // A lower-case header name is found, so the header lookup ignores case.
    const auto first = fetch(hooks, {{"brisquel-channel-id", std::to_string(id)}});
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(std::get<std::string>(first.body), "[1,2]");
    // The first fetch removed the entry, so the same id now fails.
    const auto again = fetch(hooks, {{"Brisquel-Channel-Id", std::to_string(id)}});
    EXPECT_FALSE(again.ok);
    // Failure bodies are JSON strings, with their quotes included.
    EXPECT_EQ(std::get<std::string>(again.body), "\"data not found\"");

    const auto bytes = fetch(hooks, {{"Brisquel-Channel-Id", std::to_string(bytes_id)}});
    EXPECT_EQ(std::get<shell::RawBytes>(bytes.body).bytes, (std::vector<std::uint8_t>{1, 2, 3}));

    EXPECT_EQ(std::get<std::string>(fetch(hooks, {}).body), "\"missing channel id header\"");
    // An id that is not a number is answered as not found rather than as a bad header.
    EXPECT_EQ(std::get<std::string>(fetch(hooks, {{"Brisquel-Channel-Id", "abc"}}).body), "\"data not found\"");

    shell::Invoke other{"other", nlohmann::json(nullptr), {}, nullptr, "main", [](shell::PageAnswer) {}};
    // Commands other than channel_data are left to other handlers.
    EXPECT_FALSE(hooks.command(other));
}

TEST(AnswerScriptTest, ChoosesCallbackOrChannelByTheRules) {
    ChannelDataStore store;
    const auto run = [&](const shell::PageAnswer& answer, bool channels) {
        // 10 is the success callback and 20 the error callback; channels says whether a channel
        // message may be used.
        return answer_script(store, answer, 10, 20, channels);
    };
    // Errors go to the error callback, channels or not.
    EXPECT_EQ(run(shell::PageAnswer::error_message("bad"), true), "window.__brisquel.runCallback(20, \"bad\")");
    // Objects and arrays become a channel message when channels may be used.
    EXPECT_EQ(run(shell::PageAnswer::ok_json("{\"a\":1}"), true),
              "window.__brisquel.runCallback(10, { message: {\"a\":1}, index: 0 })");
    // Without channels the object goes directly to the success callback.
    EXPECT_EQ(run(shell::PageAnswer::ok_json("{\"a\":1}"), false), "window.__brisquel.runCallback(10, {\"a\":1})");
    // Other JSON is always a direct callback.
    EXPECT_EQ(run(shell::PageAnswer::ok_json("true"), true), "window.__brisquel.runCallback(10, true)");
    // Bytes: a channel message, or an array of numbers.
    EXPECT_EQ(run(shell::PageAnswer::ok_bytes({1, 2}), true),
              "window.__brisquel.runCallback(10, { message: new Uint8Array([1,2]).buffer, index: 0 })");
    // Without channels, bytes become a JSON array of numbers.
    EXPECT_EQ(run(shell::PageAnswer::ok_bytes({1, 2}), false), "window.__brisquel.runCallback(10, [1,2])");
    // An answer that is not JSON cannot be rendered: the error callback gets the failure instead.
    for (bool channels : {true, false})
        EXPECT_EQ(run(shell::PageAnswer::ok_json("{oops"), channels),
                  "window.__brisquel.runCallback(20, \"the answer is not valid JSON text\")");
}

} // namespace
} // namespace brisquel::bridge
