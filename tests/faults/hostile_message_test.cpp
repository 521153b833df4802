// Page messages built to exhaust the shell rather than to be wrong: nesting deep enough to overflow
// any recursive reader or writer, on both transports. Each must parse or fail, never crash.

#include "bridge/callback_script.hpp"
#include "bridge/message_parser.hpp"
#include "bridge/scheme_validation.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace brisquel::bridge {
namespace {

constexpr std::size_t depth = 200000;

std::string nested_arrays() { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects() {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

TEST(HostileMessage, DeeplyNestedPayloadOfAScriptMessage) {
    for (const auto& payload : {nested_arrays(), nested_objects()}) {
        const std::string text =
            R"({"cmd":"plugin:window|minimize","callback":1,"error":2,"__invokeKey":"k","payload":)" + payload + "}";
        const auto message = parse_page_message(text);
        ASSERT_TRUE(message) << message.error().substr(0, 200);
        EXPECT_EQ(message->request.command, "plugin:window|minimize");
    }
    // Unclosed nesting is a parse failure whose text can still be put on the page's console.
    const auto broken = parse_page_message(std::string(depth, '['));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(console_error_script(broken.error()).starts_with("console.error("));
}

TEST(HostileMessage, DeeplyNestedJsonBodyOfASchemeRequest) {
    const HeaderList headers{{"Content-Type", "application/json"},
                             {"Brisquel-Callback", "1"},
                             {"Brisquel-Error", "2"},
                             {"Brisquel-Invoke-Key", "k"},
                             {"Origin", "https://www.varnolux.com"}};
    const std::string body = nested_objects();
    const SchemeInput input{"POST", "ipc://localhost/plugin%3Awindow%7Cminimize", headers,
                            {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}};
    const auto outcome = validate_scheme_request(input);
    ASSERT_TRUE(std::holds_alternative<PageRequest>(outcome));
    EXPECT_EQ(std::get<PageRequest>(outcome).callback, 1u);
}

} // namespace
} // namespace brisquel::bridge
