// The script-message transport's parser on a hostile message text.
//
// Properties: a message that parses is a JSON object whose fields hold exactly what the request
// carries; a well-formed message (an object without repeated keys, "cmd" a string, both ids
// unsigned 32-bit numbers, a payload, the key a string, no options) always parses; and the failure
// text of a message that does not parse can always be reported on the page's console.

#include "bridge/callback_script.hpp"
#include "bridge/message_parser.hpp"
#include "fuzz_check.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

// Whether the top-level object repeats a key (deeper objects are the payload's business).
struct TopLevelKeys {
    std::set<std::string> seen;
    bool repeated = false;
    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second)
            repeated = true;
        return true;
    }
};

bool is_u32(const json& value) {
    return value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto message = brisquel::bridge::parse_page_message(text);

    TopLevelKeys keys;
    json value;
    bool json_ok = true;
    try {
        value = json::parse(text, std::ref(keys));
    } catch (const json::exception&) {
        json_ok = false;
    }

    if (!message) {
        // The page is told on its console; the text must make a script, whatever it holds.
        const auto script = brisquel::bridge::console_error_script(message.error());
        FUZZ_CHECK(script.starts_with("console.error(") && script.ends_with(")"));
        const bool well_formed = json_ok && !keys.repeated && value.is_object() && value.contains("cmd") &&
                                 value["cmd"].is_string() && value.contains("callback") && is_u32(value["callback"]) &&
                                 value.contains("error") && is_u32(value["error"]) && value.contains("payload") &&
                                 value.contains("__invokeKey") && value["__invokeKey"].is_string() &&
                                 !value.contains("options");
        FUZZ_CHECK(!well_formed);
        return 0;
    }

    FUZZ_CHECK(json_ok && value.is_object() && !keys.repeated);
    const auto& request = message->request;
    FUZZ_CHECK(value.at("cmd").get<std::string>() == request.command);
    FUZZ_CHECK(is_u32(value.at("callback")) && value.at("callback").get<std::uint32_t>() == request.callback);
    FUZZ_CHECK(is_u32(value.at("error")) && value.at("error").get<std::uint32_t>() == request.error);
    FUZZ_CHECK(value.at("__invokeKey").get<std::string>() == request.invoke_key);
    const auto* body = std::get_if<json>(&request.body);
    FUZZ_CHECK(body != nullptr);
    // Comparing JSON values recurses; a deeply nested payload would overflow the check's own stack.
    if (size < 65536)
        FUZZ_CHECK(*body == value.at("payload"));
    return 0;
}
