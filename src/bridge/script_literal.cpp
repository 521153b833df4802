/*
 * Turns text into a JSON string and wraps that in a single-quoted JSON.parse call, so any valid
 * UTF-8 text can sit inside generated page script. json_string checks each non-ASCII sequence with
 * utf8_sequence_length and copies valid sequences unchanged, escaping only the ASCII that JSON
 * requires. script_literal then escapes backslashes and apostrophes once more for the outer script
 * string.
 */
#include "bridge/script_literal.hpp"

#include <cstdint>

namespace brisquel::bridge {

namespace {

// Length of the well-formed UTF-8 sequence starting at `pos`, or 0 when it is malformed
// (overlong forms, surrogates and values above U+10FFFF count as malformed).
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    std::size_t length = 0;
    // The second-byte bounds narrow for E0, ED, F0 and F4, which excludes overlong forms,
    // surrogates and values above U+10FFFF: ED A0 80 fails because A0 exceeds 9F.
    std::uint8_t low = 0x80, high = 0xBF; // range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        // C0, C1, F5 to FF and lone continuation bytes 80 to BF can never lead a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed, which also keeps the byte
    // reads below in range.
    if (pos + length > text.size())
        return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF)
            return 0;
    return length;
}

} // namespace

Result<std::string> json_string(std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size() + 2);
    out.push_back('"');
    for (std::size_t pos = 0; pos < value.size();) {
        const auto c = static_cast<unsigned char>(value[pos]);
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(value, pos);
            if (length == 0)
                return fail(ErrorKind::Parse, "invalid UTF-8 byte at index " + std::to_string(pos));
            out.append(value.substr(pos, length));
            pos += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
        ++pos;
    }
    out.push_back('"');
    return out;
}

Result<std::string> script_literal(std::string_view value) {
    const std::string json = BRISQUEL_TRY(json_string(value));
    std::string out = "JSON.parse('";
    out.reserve(json.size() + 16);
    // Backslashes are doubled after JSON encoding: a newline is \n in the JSON and \\n in the
    // single-quoted script string, which the script reads back as \n before JSON.parse turns it
    // into a newline.
    for (const char c : json) {
        if (c == '\\' || c == '\'')
            out.push_back('\\');
        out.push_back(c);
    }
    out += "')";
    return out;
}

} // namespace brisquel::bridge
