/*
 * Builds the script text the shell evaluates in the page to hand answers and channel messages to
 * window.__brisquel.runCallback. Short JSON goes in unchanged, long JSON objects and arrays are
 * wrapped as JSON.parse over a single-quoted literal, and channel data too big to inline is put
 * into the ChannelDataStore. In that last case the page gets a script that invokes the channel
 * fetch command with the store id in a header, then runs the callback with the fetched data.
 * answer_script chooses among these by error or success, bytes or text, and whether channels are
 * allowed, and sends any rendering failure to the error callback.
 */
#include "bridge/callback_script.hpp"

#include "bridge/channel_store.hpp"
#include "bridge/page_request.hpp"

#include <nlohmann/json.hpp>

#include "config/access.hpp"

namespace brisquel::bridge {
namespace {

constexpr std::string_view not_json_text = "the answer is not valid JSON text";

bool starts_structured(std::string_view json_text) {
    // Only text that opens with an object or array bracket qualifies, so a long JSON string or
    // number always stays inline.
    return !json_text.empty() && (json_text.front() == '{' || json_text.front() == '[');
}

// The body of a single-quoted script literal that JSON.parse reads back as `json_text`. Raw line
// breaks can only be whitespace between JSON tokens, but they would end the literal, so they are
// written as escapes too.
std::string escape_for_single_quotes(std::string_view json_text) {
    std::string out;
    // The reserve is only an estimate; the string still grows if the text needs more escapes.
    out.reserve(json_text.size() + json_text.size() / 16 + 2);
    for (char c : json_text) {
        switch (c) {
        // A JSON escape such as \" becomes \\" here, so the script literal yields \" again and
        // JSON.parse sees the original text; 'it's' inside a value becomes it\'s.
        case '\\':
        case '\'':
            out += '\\';
            out += c;
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// `message_source` is inserted unquoted, so it must already be a valid script expression.
std::string object_literal(std::string_view message_source, std::uint32_t index) {
    return "{ message: " + std::string(message_source) + ", index: " + std::to_string(index) + " }";
}

std::string fetch_script(std::uint32_t id, std::uint32_t index, std::uint32_t data_id) {
    // The id travels as a decimal header string, which the channel component reads back with
    // parse_u32_decimal; if the fetch fails, the error only reaches the console and the callback
    // is not run.
    return "window.__brisquel.invoke(" + json_string_of(config::channel_fetch_command) +
           ", null, { headers: { " + json_string_of(channel_id_header) + ": \"" + std::to_string(data_id) +
           "\" } }).then((data) => { window.__brisquel.runCallback(" + std::to_string(id) +
           ", { message: data, index: " + std::to_string(index) +
           " }); }).catch((failure) => { console.error(failure); })";
}

} // namespace

std::string json_string_of(std::string_view text) {
    // Indent -1 gives compact output, ensure_ascii false keeps non-ASCII as UTF-8, and the replace
    // handler substitutes U+FFFD instead of throwing on bad UTF-8.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string callback_data_source(std::string_view json_text, std::size_t max_string) {
    // Example: a 10240-byte array is returned as is, a 20000-byte array becomes JSON.parse('...'),
    // and any long string stays unchanged.
    if (json_text.size() <= inline_json_limit || !starts_structured(json_text))
        return std::string(json_text);
    auto escaped = escape_for_single_quotes(json_text);
    // If escaping pushes the literal to the engine's string limit, the raw JSON text is embedded
    // instead.
    if (escaped.size() >= max_string)
        return std::string(json_text);
    return "JSON.parse('" + escaped + "')";
}

std::string run_callback_script(std::uint32_t id, std::string_view data_source) {
    return "window.__brisquel.runCallback(" + std::to_string(id) + ", " + std::string(data_source) + ")";
}

Result<std::string> render_callback(std::uint32_t id, std::string_view json_text) {
    // The text becomes script source, so only input that parses as JSON is embedded.
    if (!nlohmann::json::accept(json_text))
        return fail(ErrorKind::Parse, std::string(not_json_text));
    return run_callback_script(id, callback_data_source(json_text));
}

std::string bytes_json_array(std::span<const std::uint8_t> bytes) {
    std::string out = "[";
    // Example: bytes 1, 2, 3 give "[1,2,3]"; an empty span gives "[]".
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(bytes[i]);
    }
    out += ']';
    return out;
}

std::string console_error_script(std::string_view text) { return "console.error(" + json_string_of(text) + ")"; }

std::string channel_message_script(ChannelDataStore& store, std::uint32_t id, std::uint32_t index,
                                   const std::variant<std::string, shell::RawBytes>& data) {
    if (const auto* bytes = std::get_if<shell::RawBytes>(&data)) {
        // 1023 bytes are inlined as an ArrayBuffer, while 1024 bytes go through the store; JSON
        // text is inlined up to 8191 bytes.
        if (bytes->bytes.size() < inline_bytes_limit)
            return run_callback_script(
                id, object_literal("new Uint8Array(" + bytes_json_array(bytes->bytes) + ").buffer", index));
    } else if (const auto& text = std::get<std::string>(data); text.size() <= inline_channel_json_limit) {
        return run_callback_script(id, object_literal(text, index));
    }
    // put takes its argument by value, so the data is copied into the store here.
    return fetch_script(id, index, store.put(data));
}

std::string channel_end_script(std::uint32_t id, std::uint32_t index) {
    // The page tells this marker from a message by its `end` field; the index follows the last
    // message.
    return run_callback_script(id, "{ end: true, index: " + std::to_string(index) + " }");
}

} // namespace brisquel::bridge

namespace brisquel::bridge {

std::string answer_script(ChannelDataStore& store, const shell::PageAnswer& answer, std::uint32_t callback,
                          std::uint32_t error, bool channels_allowed) {
    const auto render_failure = [&](const Error& failure) {
        // The failure text is sent as a JSON string, which is always valid JSON.
        return run_callback_script(error, json_string_of(failure.message));
    };
    if (const auto* bytes = std::get_if<shell::RawBytes>(&answer.body)) {
        // Bytes in an error answer go to the error callback as a JSON array of numbers.
        const auto id = answer.ok ? callback : error;
        if (answer.ok && channels_allowed)
            return channel_message_script(store, id, 0, answer.body);
        // Written as JSON text, the bytes follow the same rule as every other long answer.
        return run_callback_script(id, callback_data_source(bytes_json_array(bytes->bytes)));
    }
    const auto& text = std::get<std::string>(answer.body);
    if (!answer.ok) {
        // Error text must be JSON as well; otherwise the error callback gets the not-JSON message
        // as a string.
        auto script = render_callback(error, text);
        return script ? std::move(*script) : render_failure(script.error());
    }
    if (channels_allowed && starts_structured(text)) {
        // Checked here because channel_message_script embeds text of up to 8191 bytes without
        // parsing it.
        if (!nlohmann::json::accept(text))
            return render_failure(Error(ErrorKind::Parse, std::string(not_json_text)));
        return channel_message_script(store, callback, 0, answer.body);
    }
    auto script = render_callback(callback, text);
    return script ? std::move(*script) : render_failure(script.error());
}

} // namespace brisquel::bridge
