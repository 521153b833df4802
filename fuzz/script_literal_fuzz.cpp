// Embedding arbitrary text in page script source. The JSON form must succeed exactly for valid
// UTF-8 and parse back to the same text; the script literal must be one single-quoted JavaScript
// string that cannot be closed early or broken over lines, and that unescapes to the JSON form.

#include "bridge/script_literal.hpp"
#include "fuzz_check.hpp"
#include "utf8_oracle.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The body of a single-quoted JavaScript string literal with \\ and \' undone; fails when an
// unescaped quotation mark, a line break or any other escape appears.
bool unescape_single_quoted(std::string_view body, std::string& out) {
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\'' || c == '\n' || c == '\r')
            return false;
        if (c == '\\') {
            if (i + 1 == body.size() || (body[i + 1] != '\\' && body[i + 1] != '\''))
                return false;
            out.push_back(body[++i]);
            continue;
        }
        out.push_back(c);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool valid = valid_utf8(text);

    const auto json = brisquel::bridge::json_string(text);
    FUZZ_CHECK(json.has_value() == valid);
    const auto literal = brisquel::bridge::script_literal(text);
    FUZZ_CHECK(literal.has_value() == valid);
    if (!valid)
        return 0;

    FUZZ_CHECK(nlohmann::json::parse(*json).get<std::string>() == text);
    // No raw control character survives: the literal must stay on one line of script.
    for (const char c : *json)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);

    constexpr std::string_view head = "JSON.parse('", tail = "')";
    const std::string_view lit(*literal);
    FUZZ_CHECK(lit.starts_with(head) && lit.ends_with(tail) && lit.size() >= head.size() + tail.size());
    std::string unescaped;
    FUZZ_CHECK(unescape_single_quoted(lit.substr(head.size(), lit.size() - head.size() - tail.size()), unescaped));
    FUZZ_CHECK(unescaped == *json);
    return 0;
}
