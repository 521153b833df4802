// The file's layout is fixed down to the byte, so it is written by hand rather than left to a
// general serialiser's formatting.

#include "components/window_state_format.hpp"

#include <array>

namespace brisquel::components {
namespace {

void append_label(std::string& out, std::string_view label) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : label) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xf];
            } else {
                out += c;
            }
        }
        }
    }
    out += '"';
}

void append_record(std::string& out, const SavedWindowState& record) {
    const std::array<std::string, 10> values{std::to_string(record.width),
                                             std::to_string(record.height),
                                             std::to_string(record.x),
                                             std::to_string(record.y),
                                             std::to_string(record.prev_x),
                                             std::to_string(record.prev_y),
                                             record.maximized ? "true" : "false",
                                             record.visible ? "true" : "false",
                                             record.decorated ? "true" : "false",
                                             record.fullscreen ? "true" : "false"};
    out += "{\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += "    \"";
        out += saved_state_keys[i];
        out += "\": ";
        out += values[i];
        out += i + 1 < values.size() ? ",\n" : "\n";
    }
    out += "  }";
}

} // namespace

std::string serialize_window_state(const SavedStateMap& entries) {
    if (entries.empty())
        return "{}";
    std::string out = "{\n";
    bool first = true;
    for (const auto& [label, record] : entries) {
        if (!first)
            out += ",\n";
        first = false;
        out += "  ";
        append_label(out, label);
        out += ": ";
        append_record(out, record);
    }
    out += "\n}";
    return out;
}

} // namespace brisquel::components
