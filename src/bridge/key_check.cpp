/*
 * Compares a received invocation key with the expected one without stopping at the first
 * difference, and formats the standard-error line for a mismatch with the received value escaped.
 */
#include "bridge/key_check.hpp"

#include <cstdio>

namespace brisquel::bridge {

bool keys_equal(std::string_view received, std::string_view expected) {
    // Walk the expected key whatever was received, so the time says nothing about its content.
    unsigned char difference = received.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto r = i < received.size() ? static_cast<unsigned char>(received[i]) : 0;
        difference |= static_cast<unsigned char>(r ^ static_cast<unsigned char>(expected[i]));
    }
    return difference == 0;
}

std::string wrong_key_line(std::string_view received) {
    std::string line = "brisquel: a page request carried a wrong invocation key: \"";
    for (char c : received) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            line += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        }
    }
    line += "\"\n";
    return line;
}

} // namespace brisquel::bridge
