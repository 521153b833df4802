/*
 * Parses version text with Reader, a forward cursor that SemVer::parse drives through the major,
 * minor and patch numbers, an optional pre-release after "-" and optional build metadata after
 * "+". Each Reader step either moves past what it accepts or returns a Parse error naming what was
 * expected and the character found. parse stops at the first error. to_string writes the parts
 * back with the same separators, so a parsed version prints exactly as its input.
 */
#include "config/semver.hpp"

#include <charconv>

namespace brisquel::config {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// Only ASCII letters, digits and "-"; any other byte ends an identifier and is left for the caller
// to reject.
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

class Reader {
  public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // Reads the longest run of digits; "01" is refused, while "0" alone is accepted.
    Result<std::uint64_t> number(std::string_view what) {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && is_digit(m_text[m_pos]))
            ++m_pos;
        const std::string_view digits = m_text.substr(start, m_pos - start);
        if (digits.empty())
            return unexpected("expected " + std::string(what) + " version number");
        if (digits.size() > 1 && digits[0] == '0')
            return fail(ErrorKind::Parse, "invalid leading zero in " + std::string(what) + " version number");
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars reports result_out_of_range for digits beyond 18446744073709551615, such as
        // "18446744073709551616".
        if (ec != std::errc{} || end != digits.data() + digits.size())
            return fail(ErrorKind::Parse,
                        "value of " + std::string(what) + " version number exceeds u64::MAX");
        return value;
    }

    Result<> expect(char c, std::string_view after) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return {};
        }
        return unexpected("expected '" + std::string(1, c) + "' after " + std::string(after));
    }

    // Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones of a pre-release may not
    // start with "0".
    Result<std::string> identifiers(std::string_view what, bool numeric_leading_zero_forbidden) {
        // Returns the text of all segments, dots included, but without the leading "-" or "+":
        // "rc.1" for "1.2.3-rc.1". A trailing or doubled dot, as in "1.0.0-rc.", yields an empty
        // segment and an error.
        const std::size_t start = m_pos;
        while (true) {
            const std::size_t id_start = m_pos;
            bool numeric = true;
            while (m_pos < m_text.size() && is_identifier_char(m_text[m_pos])) {
                numeric = numeric && is_digit(m_text[m_pos]);
                ++m_pos;
            }
            const std::string_view id = m_text.substr(id_start, m_pos - id_start);
            if (id.empty())
                return fail(ErrorKind::Parse, "empty identifier segment in " + std::string(what));
            // Only all-digit pre-release segments are checked: "01" fails, "0a" passes, and build
            // metadata accepts "001".
            if (numeric_leading_zero_forbidden && numeric && id.size() > 1 && id[0] == '0')
                return fail(ErrorKind::Parse, "invalid leading zero in " + std::string(what) + " identifier");
            if (m_pos < m_text.size() && m_text[m_pos] == '.') {
                ++m_pos;
                continue;
            }
            break;
        }
        return std::string(m_text.substr(start, m_pos - start));
    }

    bool at(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    bool done() const { return m_pos == m_text.size(); }
    void skip() { ++m_pos; }
    // Names the offending character, or the end of input when the cursor has run off the text.
    std::unexpected<Error> unexpected(std::string expectation) const {
        if (done())
            return fail(ErrorKind::Parse, "unexpected end of input while parsing version: " + expectation);
        return fail(ErrorKind::Parse, "unexpected character '" + std::string(1, m_text[m_pos]) +
                                          "' while parsing version: " + expectation);
    }

  private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    // Handled apart so that empty input gets its own message instead of "expected major version
    // number".
    if (text.empty())
        return fail(ErrorKind::Parse, "empty string, expected a semver version");
    Reader r(text);
    SemVer v;
    v.major = BRISQUEL_TRY(r.number("major"));
    // "1" fails here with "unexpected end of input while parsing version: expected '.' after major
    // version number".
    BRISQUEL_TRY_VOID(r.expect('.', "major version number"));
    v.minor = BRISQUEL_TRY(r.number("minor"));
    BRISQUEL_TRY_VOID(r.expect('.', "minor version number"));
    v.patch = BRISQUEL_TRY(r.number("patch"));
    if (r.at('-')) {
        r.skip();
        v.pre_release = BRISQUEL_TRY(r.identifiers("pre-release", true));
    }
    if (r.at('+')) {
        r.skip();
        v.build_metadata = BRISQUEL_TRY(r.identifiers("build metadata", false));
    }
    // Catches anything the optional parts left behind, such as the "x" in "1.2.3x" or a second
    // "+".
    if (!r.done())
        return r.unexpected("nothing may follow the version");
    return v;
}

// Empty pre-release and build texts are left out, so "1.2.3" prints without a trailing "-" or "+".
std::string SemVer::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty())
        out += "-" + pre_release;
    if (!build_metadata.empty())
        out += "+" + build_metadata;
    return out;
}

} // namespace brisquel::config
