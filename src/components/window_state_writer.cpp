// The file's layout is fixed down to the byte, so it is written by hand rather than left to a
// general serialiser's formatting.

#include "components/window_state_format.hpp"

#include <type_traits>
#include <variant>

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
            // Through unsigned char, so that a byte from 0x80 up, negative where char is signed,
            // is not taken for a control character.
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

// One record with one key per line, indented four spaces, in the order of saved_state_fields; the
// closing brace takes the label's two-space indent.
void append_record(std::string& out, const SavedWindowState& record) {
    out += "{\n";
    for (std::size_t i = 0; i < saved_state_fields.size(); ++i) {
        out += "    \"";
        out += saved_state_fields[i].key;
        out += "\": ";
        std::visit(
            [&]<typename T>(T SavedWindowState::*member) {
                if constexpr (std::is_same_v<T, bool>)
                    out += record.*member ? "true" : "false";
                else
                    out += std::to_string(record.*member);
            },
            saved_state_fields[i].member);
        // A comma follows every field but the last.
        out += i + 1 < saved_state_fields.size() ? ",\n" : "\n";
    }
    out += "  }";
}

} // namespace

// An empty map gives "{}" alone; otherwise each entry gets its own line, entries are joined by
// ",\n", and the text ends in "\n}" with no newline after it. Entries come in the map's own
// iteration order.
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
