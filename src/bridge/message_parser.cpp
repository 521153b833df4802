/*
 * Parses the JSON text posted by the page into a PageMessage and returns the first problem as a
 * message string. A DuplicateTracker runs as the parser callback and rejects keys repeated in the
 * message object or its options object. After that, cmd, callback, error, payload, options and the
 * key field are checked in that order. The payload is moved into the request body last.
 */
#include "bridge/message_parser.hpp"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace brisquel::bridge {
namespace {

using nlohmann::json;

// Produces texts such as "missing field `cmd`" and "invalid type for field `cmd`, expected a
// string".
std::string field_name(std::string_view name) { return "`" + std::string(name) + "`"; }

std::string missing(std::string_view name) { return "missing field " + field_name(name); }

std::string wrong_type(std::string_view name, std::string_view expected) {
    return "invalid type for field " + field_name(name) + ", expected " + std::string(expected);
}

// Keys given twice in the message object or in its "options" object. Deeper objects (the payload,
// the header map) keep the last value like any JSON reader.
class DuplicateTracker {
  public:
    // Used as the parser callback; returning true keeps every value.
    bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start: {
            const bool message = m_frames.empty();
            // An object is tracked if the stack is empty (the message itself) or it is the value
            // of "options" directly inside it; in {"options":{"headers":{"a":"1","a":"2"}}} the
            // headers object is untracked.
            const bool options = m_frames.size() == 1 && m_frames.back().last_key == "options";
            m_frames.push_back({message || options, {}, {}});
            break;
        }
        case json::parse_event_t::array_start:
            // Arrays get untracked frames so that the pops on object_end and array_end stay
            // paired.
            m_frames.push_back({false, {}, {}});
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            if (!m_frames.empty())
                m_frames.pop_back();
            break;
        case json::parse_event_t::key:
            if (!m_frames.empty() && parsed.is_string()) {
                auto& frame = m_frames.back();
                frame.last_key = parsed.get<std::string>();
                // Only the first repeated key is kept for the error text.
                if (frame.tracked && !frame.keys.insert(frame.last_key).second && !m_duplicate)
                    m_duplicate = frame.last_key;
            }
            break;
        case json::parse_event_t::value:
            break;
        }
        return true;
    }
    const std::optional<std::string>& duplicate() const { return m_duplicate; }

  private:
    struct Frame {
        bool tracked;
        std::set<std::string> keys;
        std::string last_key;
    };
    std::vector<Frame> m_frames;
    std::optional<std::string> m_duplicate;
};

std::optional<std::uint32_t> as_u32(const json& value) {
    // The library treats unsigned numbers as integers too, so a signed integer here is a negative
    // one, and floats such as 1.0 are rejected.
    if (!value.is_number_unsigned() && !value.is_number_integer())
        return std::nullopt;
    if (value.is_number_integer() && !value.is_number_unsigned())
        return std::nullopt; // a negative integer
    const auto number = value.get<std::uint64_t>();
    // Example: 4294967296 is rejected, while 4294967295 is accepted.
    if (number > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

std::expected<void, std::string> read_options(const json& options, PageMessage& message) {
    // A null options value is treated like a missing one.
    if (options.is_null())
        return {};
    if (!options.is_object())
        return std::unexpected(wrong_type("options", "an object"));
    if (const auto it = options.find("headers"); it != options.end() && !it->is_null()) {
        if (!it->is_object())
            return std::unexpected(wrong_type("headers", "an object of strings"));
        for (const auto& [name, value] : it->items()) {
            if (!value.is_string())
                return std::unexpected(wrong_type("headers", "an object of strings"));
            // Repeated header names were already merged by the parser, with the last value kept.
            message.request.headers[name] = value.get<std::string>();
        }
    }
    if (const auto it = options.find("customProtocolIpcBlocked"); it != options.end() && !it->is_null()) {
        if (!it->is_boolean())
            return std::unexpected(wrong_type("customProtocolIpcBlocked", "a boolean"));
        message.custom_protocol_ipc_blocked = it->get<bool>();
    }
    return {};
}

} // namespace

std::expected<PageMessage, std::string> parse_page_message(std::string_view text) {
    DuplicateTracker tracker;
    json value;
    try {
        // Syntax errors arrive as exceptions and are returned as their text.
        value = json::parse(text, std::ref(tracker));
    } catch (const json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    // Duplicates are reported before any field check, even when the top level is not an object.
    if (tracker.duplicate())
        return std::unexpected("duplicate field " + field_name(*tracker.duplicate()));
    if (!value.is_object())
        return std::unexpected(std::string("invalid type: expected a message object"));

    PageMessage message;
    const auto field = [&](std::string_view name) -> const json* {
        const auto it = value.find(name);
        return it == value.end() ? nullptr : &*it;
    };

    const auto* cmd = field("cmd");
    if (!cmd)
        return std::unexpected(missing("cmd"));
    if (!cmd->is_string())
        return std::unexpected(wrong_type("cmd", "a string"));
    message.request.command = cmd->get<std::string>();

    for (const auto& [name, target] : {std::pair{"callback", &message.request.callback},
                                       std::pair{"error", &message.request.error}}) {
        const auto* id = field(name);
        if (!id)
            return std::unexpected(missing(name));
        const auto number = as_u32(*id);
        if (!number)
            return std::unexpected(wrong_type(name, "an unsigned 32-bit number"));
        *target = *number;
    }

    const auto* payload = field("payload");
    // The payload is required but may be any JSON value, including null.
    if (!payload)
        return std::unexpected(missing("payload"));

    if (const auto* options = field("options")) {
        if (auto read = read_options(*options, message); !read)
            return std::unexpected(std::move(read).error());
    }

    const auto* key = field(invoke_key_field);
    if (!key)
        return std::unexpected(missing(invoke_key_field));
    if (!key->is_string())
        return std::unexpected(wrong_type(invoke_key_field, "a string"));
    message.request.invoke_key = key->get<std::string>();

    // The payload is moved only after every check has passed; the earlier `payload` pointer refers
    // to the moved-from value from here on.
    message.request.body = std::move(value.at("payload"));
    return message;
}

} // namespace brisquel::bridge
