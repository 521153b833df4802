/*
 * Small parsers for the custom-scheme request: a bounded decimal id, an HTTP media type, lossy
 * UTF-8 repair, percent decoding and taking the path out of an address. The media-type parser is
 * built from helpers that consume from the front of a view passed by reference. Each helper either
 * advances the view past what it accepted or signals failure with an empty token or false, and the
 * parser then returns nullopt.
 */
#include "bridge/text_rules.hpp"

#include <limits>

namespace brisquel::bridge {
namespace {

// This is the HTTP token set; separators such as '/', ';', '=' and '"' are outside it, and that is
// what stops take_token at them.
bool is_token_char(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Only space and tab count, so a newline anywhere in a media type makes it fail.
bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Consumes a token at the front of `text`; empty when there is none.
std::string_view take_token(std::string_view& text) {
    std::size_t n = 0;
    while (n < text.size() && is_token_char(text[n]))
        ++n;
    auto token = text.substr(0, n);
    text.remove_prefix(n);
    return token;
}

void skip_space(std::string_view& text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
}

// A quoted string at the front of `text` (with backslash escapes); false when malformed.
bool take_quoted(std::string_view& text) {
    if (text.empty() || text.front() != '"')
        return false;
    // A backslash skips the character after it, so \" does not close the string; an opening quote
    // with no closing quote is malformed. Only the view is advanced, and the quoted value itself
    // is not kept.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            text.remove_prefix(i + 1);
            return true;
        }
    }
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void append_replacement(std::string& out) { out += "\xEF\xBF\xBD"; }

} // namespace

// The plus is removed before the empty check, so "+" alone fails, and "++1" fails on its second
// plus. The running value is 64-bit and is checked after each digit, so it cannot wrap:
// "4294967296" fails on its last digit. Leading zeros are accepted, e.g. "007" gives 7.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Parameters are checked but not stored; only whether any exist is recorded. For example, "
// Application/JSON ; charset=\"utf-8\" " gives the essence "application/json" with has_parameters
// true.
std::optional<MediaType> parse_media_type(std::string_view text) {
    text = trim(text);
    const auto type = take_token(text);
    // No whitespace may stand between type, slash and subtype: "text /plain" fails here.
    if (type.empty() || text.empty() || text.front() != '/')
        return std::nullopt;
    text.remove_prefix(1);
    const auto subtype = take_token(text);
    if (subtype.empty())
        return std::nullopt;
    MediaType media;
    for (char c : type)
        media.essence += ascii_lower(c);
    media.essence += '/';
    for (char c : subtype)
        media.essence += ascii_lower(c);
    skip_space(text);
    while (!text.empty()) {
        if (text.front() != ';')
            return std::nullopt;
        text.remove_prefix(1);
        skip_space(text);
        // A parameter name must be followed directly by '=', so "charset =x" fails, and so does a
        // trailing ";".
        if (take_token(text).empty() || text.empty() || text.front() != '=')
            return std::nullopt;
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '"') {
            if (!take_quoted(text))
                return std::nullopt;
        } else if (take_token(text).empty()) {
            return std::nullopt;
        }
        skip_space(text);
        media.has_parameters = true;
    }
    return media;
}

// Valid sequences are copied byte for byte. Each invalid stretch becomes one U+FFFD, covering the
// longest prefix that could still have started a valid sequence.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        int continuation = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead == 0xE0) {
            continuation = 2;
            low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            continuation = 2;
        } else if (lead == 0xED) {
            continuation = 2;
            high = 0x9F;
        } else if (lead == 0xF0) {
            continuation = 3;
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            continuation = 3;
        } else if (lead == 0xF4) {
            continuation = 3;
            high = 0x8F;
        } else {
            // Lead bytes 80 to C1 and F5 to FF cannot start a sequence, so each one becomes its
            // own U+FFFD.
            append_replacement(out);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int seen = 0;
        while (seen < continuation && j < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[j]);
            if (byte < low || byte > high)
                break;
            // The narrowed bounds hold for the first continuation byte only; later ones accept the
            // full range 80 to BF.
            low = 0x80;
            high = 0xBF;
            ++j;
            ++seen;
        }
        // A broken sequence gives one replacement, and reading resumes at the byte that failed,
        // which is then treated as a new lead: E2 82 41 gives U+FFFD followed by "A".
        if (seen == continuation)
            out.append(bytes.substr(i, j - i));
        else
            append_replacement(out);
        i = j;
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two more characters that are both hex digits, so "%4" at the end, or "%zz",
        // is copied literally. Decoding is a single pass: "%2541" gives "%41". The result can hold
        // any byte, NUL included.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string_view uri_path(std::string_view uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end != std::string_view::npos) {
        uri.remove_prefix(scheme_end + 3);
        const auto path_start = uri.find_first_of("/?#");
        uri.remove_prefix(path_start == std::string_view::npos ? uri.size() : path_start);
    }
    return uri.substr(0, uri.find_first_of("?#"));
}

} // namespace brisquel::bridge
