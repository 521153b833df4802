/*
 * Tests parse_page_message, which turns the page's JSON message text into a request plus the
 * customProtocolIpcBlocked flag. It checks the required fields cmd, callback, error, payload and
 * __invokeKey for presence, type and range. It rejects repeated fields in the message and in its
 * options object, and every rejection carries a text naming the field or problem.
 */
#include "bridge/message_parser.hpp"

#include <gtest/gtest.h>

namespace brisquel::bridge {
namespace {

// Surrounding whitespace and unknown fields such as extra are accepted. The callback may be as
// large as 4294967295, payload becomes the JSON body, and headers come from options.
TEST(MessageParserTest, ReadsEveryField) {
    const auto message = parse_page_message(
        R"(  {"cmd":"plugin:window|minimize","callback":4294967295,"error":0,"payload":{"label":"main"},)"
        R"("options":{"headers":{"Brisquel-Channel-Id":"3"},"customProtocolIpcBlocked":true},)"
        R"("__invokeKey":"key","extra":1}  )");
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(message->request.command, "plugin:window|minimize");
    EXPECT_EQ(message->request.callback, 4294967295u);
    EXPECT_EQ(message->request.error, 0u);
    EXPECT_EQ(std::get<nlohmann::json>(message->request.body), nlohmann::json({{"label", "main"}}));
    EXPECT_EQ(message->request.headers.at("Brisquel-Channel-Id"), "3");
    EXPECT_EQ(message->request.invoke_key, "key");
    EXPECT_TRUE(message->custom_protocol_ipc_blocked);
}

TEST(MessageParserTest, OptionsMayBeAbsentOrNull) {
    // A missing options field, null, an empty object and null headers all give empty headers and a
    // false flag.
    for (const char* options : {"", R"(,"options":null)", R"(,"options":{})", R"(,"options":{"headers":null})"}) {
        const auto message = parse_page_message(std::string(R"({"cmd":"c","callback":1,"error":2,"payload":null,)") +
                                                R"("__invokeKey":"k")" + options + "}");
        ASSERT_TRUE(message) << options << ": " << message.error();
        EXPECT_TRUE(message->request.headers.empty());
        EXPECT_FALSE(message->custom_protocol_ipc_blocked);
        EXPECT_TRUE(std::get<nlohmann::json>(message->request.body).is_null());
    }
}

// Each case is matched by a part of the error text, not by its full wording.
TEST(MessageParserTest, RejectsMalformedMessagesWithTheirReason) {
    const std::string rest = R"("callback":1,"error":2,"payload":{},"__invokeKey":"k")";
    struct Case {
        std::string text;
        std::string reason; // a part of the failure text
    };
    // The cases show that callback and error must be unsigned 32-bit integers, so -1, 4294967296,
    // 1.5 and the string "2" fail. Header values must be strings, and options must be an object.
    const std::vector<Case> cases{
        {"", "parse error"},
        {"{\"cmd\":", "parse error"},
        {"[1]", "message object"},
        {"{" + rest + "}", "missing field `cmd`"},
        {R"({"cmd":"c","error":2,"payload":{},"__invokeKey":"k"})", "missing field `callback`"},
        {R"({"cmd":"c","callback":1,"payload":{},"__invokeKey":"k"})", "missing field `error`"},
        {R"({"cmd":"c","callback":1,"error":2,"__invokeKey":"k"})", "missing field `payload`"},
        {R"({"cmd":"c","callback":1,"error":2,"payload":{}})", "missing field `__invokeKey`"},
        {R"({"cmd":"a","cmd":"b",)" + rest + "}", "duplicate field `cmd`"},
        {R"({"cmd":"c",)" + rest + R"(,"__invokeKey":"k2"})", "duplicate field `__invokeKey`"},
        {R"({"cmd":"c",)" + rest +
             R"(,"options":{"customProtocolIpcBlocked":true,"customProtocolIpcBlocked":false}})",
         "duplicate field `customProtocolIpcBlocked`"},
        {R"({"cmd":1,)" + rest + "}", "`cmd`"},
        {R"({"cmd":"c","callback":-1,"error":2,"payload":{},"__invokeKey":"k"})", "`callback`"},
        {R"({"cmd":"c","callback":4294967296,"error":2,"payload":{},"__invokeKey":"k"})", "`callback`"},
        {R"({"cmd":"c","callback":1.5,"error":2,"payload":{},"__invokeKey":"k"})", "`callback`"},
        {R"({"cmd":"c","callback":1,"error":"2","payload":{},"__invokeKey":"k"})", "`error`"},
        {R"({"cmd":"c","callback":1,"error":2,"payload":{},"__invokeKey":5})", "`__invokeKey`"},
        {R"({"cmd":"c",)" + rest + R"(,"options":[]})", "`options`"},
        {R"({"cmd":"c",)" + rest + R"(,"options":{"headers":{"a":1}}})", "`headers`"},
        {R"({"cmd":"c",)" + rest + R"(,"options":{"customProtocolIpcBlocked":"yes"}})",
         "`customProtocolIpcBlocked`"},
    };
    for (const auto& c : cases) {
        const auto message = parse_page_message(c.text);
        ASSERT_FALSE(message) << c.text;
        EXPECT_NE(message.error().find(c.reason), std::string::npos) << c.text << " -> " << message.error();
    }
}

TEST(MessageParserTest, RepeatedKeysInsideThePayloadAreNotMessageFields) {
    // Only the message's own fields and its options are checked for repeats.
    const auto message = parse_page_message(
        R"({"cmd":"c","callback":1,"error":2,"payload":{"cmd":1,"x":{"cmd":2}},"__invokeKey":"k",)"
        R"("options":{"headers":{"h":"1"}}})");
    ASSERT_TRUE(message) << message.error();
    // The cmd keys nested in the payload neither count as repeats nor replace the top-level
    // command.
    EXPECT_EQ(message->request.command, "c");
}

} // namespace
} // namespace brisquel::bridge
