/*
 * One Reader walks the text with a single forward cursor. read() takes the top-level object
 * through labels and members, each record through record and then record_array or record_object,
 * and each field through field_value, which relies on number, string and the boolean words. Values
 * under unknown record keys are only validated by any_value, the one step that counts depth and
 * can set the too-deep flag. Every step either moves past what it accepted or returns false, and a
 * false anywhere refuses the whole text.
 */
#pragma once
// Which texts are acceptable window-state files, and the records they hold, decided from the
// file's rules by a small recursive-descent reader of its own. It shares no code with the
// program's reader (nor its JSON library), so a quirk of either one shows up as a disagreement.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace window_state_oracle {

// The ten fields in the file's order; the booleans as 0 and 1.
using Values = std::array<std::int64_t, 10>;
using Entries = std::map<std::string, Values>;

// Three outcomes: entries present means accepted with those records; no entries with decided true
// means refused; decided false, always with no entries, means the depth limit stopped the reading.
struct Verdict {
    std::optional<Entries> entries; // nothing: the text is refused
    bool decided = true;            // false: nested too deeply for this reader to judge
};

class Reader {
  public:
    explicit Reader(std::string_view text) : m_text(text) {}

    Verdict read() {
        Entries entries;
        skip_whitespace();
        // Trailing whitespace is skipped only after the object has been read, and the cursor must
        // then be at the very end, so text after the closing brace, or an empty text, is refused.
        const bool ok = labels(entries) && (skip_whitespace(), m_at == m_text.size());
        // A too-deep value also leaves ok false, so this test comes first: an undecided text must
        // not be reported as refused.
        if (m_too_deep)
            return {std::nullopt, false};
        if (!ok)
            return {};
        return {std::move(entries), true};
    }

  private:
    enum class Kind { Unsigned32, Signed32, Boolean };
    static constexpr std::array<std::string_view, 10> keys{"width",  "height",    "x",       "y",
                                                           "prev_x", "prev_y",    "maximized", "visible",
                                                           "decorated", "fullscreen"};
    // Fields 0 and 1 are unsigned, 2 to 5 signed, and 6 to 9 booleans; for example field 4,
    // prev_x, is Signed32.
    static constexpr Kind kind(std::size_t field) {
        return field < 2 ? Kind::Unsigned32 : field < 6 ? Kind::Signed32 : Kind::Boolean;
    }
    // any_value starts at 1 for an unknown key's value and adds one per enclosing container; a
    // call at depth 513 marks the text undecided rather than refused.
    static constexpr std::size_t max_depth = 512;

    bool at_end() const { return m_at >= m_text.size(); }
    unsigned char peek() const { return at_end() ? 0 : static_cast<unsigned char>(m_text[m_at]); }
    bool eat(char c) {
        if (at_end() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    // substr clamps at the end of the text, so a word cut short, such as "tru" at the end, simply
    // fails to match.
    bool eat_word(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }
    void skip_whitespace() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }

    // An object at the cursor: each member's key is decoded and handed to `member`, which reads
    // the value after the colon.
    template <typename Member> bool members(Member member) {
        if (!eat('{'))
            return false;
        skip_whitespace();
        if (eat('}'))
            return true;
        for (;;) {
            std::string key;
            skip_whitespace();
            if (!string(key))
                return false;
            skip_whitespace();
            if (!eat(':'))
                return false;
            skip_whitespace();
            // A repeated key is handed to member each time; labels replaces the earlier record,
            // record_object refuses.
            if (!member(std::move(key)))
                return false;
            skip_whitespace();
            if (eat('}'))
                return true;
            if (!eat(','))
                return false;
        }
    }

    // The top-level object: labels and their records. A later label replaces an earlier one.
    bool labels(Entries& entries) {
        return members([&](std::string label) {
            Values values{};
            if (!record(values))
                return false;
            entries.insert_or_assign(std::move(label), values);
            return true;
        });
    }

    // Only an array or an object counts as a record; null, numbers and strings are refused.
    bool record(Values& values) {
        if (peek() == '[')
            return record_array(values);
        if (peek() == '{')
            return record_object(values);
        return false;
    }

    bool record_array(Values& values) {
        eat('[');
        for (std::size_t field = 0; field < keys.size(); ++field) {
            skip_whitespace();
            if (!field_value(field, values[field]))
                return false;
            skip_whitespace();
            // Exactly ten values: with nine, the ninth is followed by ']' where a comma is
            // expected; with eleven, the tenth is followed by a comma where ']' is expected.
            if (!eat(field + 1 < keys.size() ? ',' : ']'))
                return false;
        }
        return true;
    }

    // Each of the ten keys exactly once; any other key's value is only checked.
    bool record_object(Values& values) {
        std::array<bool, 10> seen{};
        const bool read = members([&](std::string key) {
            std::size_t field = 0;
            while (field < keys.size() && keys[field] != key)
                ++field;
            if (field == keys.size())
                return any_value(1);
            // Any known key given twice refuses the record, unlike a repeated label at the top
            // level.
            if (seen[field] || !field_value(field, values[field]))
                return false;
            seen[field] = true;
            return true;
        });
        // Runs even when members failed; the result is false either way, and a missing key
        // refuses, so {} is no record.
        for (bool s : seen)
            if (!s)
                return false;
        return read;
    }

    bool field_value(std::size_t field, std::int64_t& value) {
        if (kind(field) == Kind::Boolean) {
            // Booleans must be the words true or false; 0 and 1 are refused here although they are
            // stored as 1 and 0.
            if (eat_word("true"))
                return value = 1, true;
            if (eat_word("false"))
                return value = 0, true;
            return false;
        }
        bool integer = false;
        std::optional<std::int64_t> parsed;
        // Fractions and exponents are refused even when whole, so 1.0 and 1e2 fail, as does a
        // magnitude past INT64_MAX.
        if (!number(integer, parsed) || !integer || !parsed)
            return false;
        // width and height take 0 to 4294967295, and the four positions -2147483648 to 2147483647;
        // -0 reads as 0 and is accepted.
        const std::int64_t low = kind(field) == Kind::Unsigned32 ? 0 : INT32_MIN;
        const std::int64_t high = kind(field) == Kind::Unsigned32 ? std::int64_t{UINT32_MAX} : INT32_MAX;
        if (*parsed < low || *parsed > high)
            return false;
        value = *parsed;
        return true;
    }

    // Any JSON value, only checked.
    bool any_value(std::size_t depth) {
        // The flag outlives the return: read() checks it after the failure has unwound every
        // enclosing call.
        if (depth > max_depth) {
            m_too_deep = true;
            return false;
        }
        const unsigned char c = peek();
        if (c == '{')
            return members([&](std::string) { return any_value(depth + 1); });
        if (c == '[') {
            ++m_at;
            skip_whitespace();
            if (eat(']'))
                return true;
            for (;;) {
                skip_whitespace();
                if (!any_value(depth + 1))
                    return false;
                skip_whitespace();
                if (eat(']'))
                    return true;
                if (!eat(','))
                    return false;
            }
        }
        if (c == '"') {
            std::string ignored;
            return string(ignored);
        }
        if (eat_word("true") || eat_word("false") || eat_word("null"))
            return true;
        bool integer = false;
        std::optional<std::int64_t> ignored;
        return number(integer, ignored);
    }

    // A JSON number. `value` is set for an integer that fits 64 bits.
    bool number(bool& integer, std::optional<std::int64_t>& value) {
        // JSON's grammar: an optional minus but no plus, a lone 0 or digits without a leading
        // zero, then an optional fraction and exponent, each needing at least one digit.
        const bool negative = eat('-');
        if (!is_digit(peek()))
            return false;
        // Magnitudes are gathered as unsigned; anything past 2^63 is out of every field's range.
        std::uint64_t magnitude = 0;
        bool overflow = false;
        if (eat('0')) {
            if (is_digit(peek()))
                return false; // no leading zeros
        } else {
            while (is_digit(peek())) {
                const unsigned digit = peek() - '0';
                // magnitude * 10 + digit fits 64 bits exactly when magnitude is at most
                // (UINT64_MAX - digit) / 10; past that the digits are still consumed but magnitude
                // stops growing.
                if (magnitude > (UINT64_MAX - digit) / 10)
                    overflow = true;
                else
                    magnitude = magnitude * 10 + digit;
                ++m_at;
            }
        }
        integer = true;
        if (eat('.')) {
            integer = false;
            if (!digits())
                return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            integer = false;
            ++m_at;
            if (!eat('+'))
                eat('-');
            if (!digits())
                return false;
        }
        if (integer && !overflow && magnitude <= std::uint64_t{INT64_MAX})
            value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return true;
    }
    static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
    bool digits() {
        if (!is_digit(peek()))
            return false;
        while (is_digit(peek()))
            ++m_at;
        return true;
    }

    // A JSON string, decoded to UTF-8; the text itself must be well-formed UTF-8.
    bool string(std::string& out) {
        if (!eat('"'))
            return false;
        for (;;) {
            if (at_end())
                return false;
            const unsigned char c = peek();
            if (c == '"') {
                ++m_at;
                return true;
            }
            // Raw control characters must be escaped; a literal tab or line end inside a string
            // refuses the text.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                ++m_at;
                if (!escape(out))
                    return false;
                continue;
            }
            const std::size_t length = utf8_sequence_length();
            if (length == 0)
                return false;
            out.append(m_text.substr(m_at, length));
            m_at += length;
        }
    }

    bool escape(std::string& out) {
        if (at_end())
            return false;
        const char c = m_text[m_at++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t code = 0;
        if (!hex4(code))
            return false;
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false; // a low surrogate on its own
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!eat('\\') || !eat('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        return true;
    }

    // Adds four hex digits of either case onto code, which both callers pass in as 0; a non-hex
    // character or the end of text refuses.
    bool hex4(std::uint32_t& code) {
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = peek();
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            code = code * 16 + digit;
            ++m_at;
        }
        return true;
    }

    // code is at most 0x10FFFF and never a surrogate here, so these branches cover every value
    // escape passes; for example 0xE9 becomes C3 A9.
    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The length of the well-formed UTF-8 sequence at the cursor, or 0 (no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    std::size_t utf8_sequence_length() const {
        // Bytes past the end read as 0, which fails every continuation range, so a sequence cut
        // off by the end of text gives 0.
        auto byte = [this](std::size_t i) {
            return m_at + i < m_text.size() ? static_cast<unsigned char>(m_text[m_at + i]) : 0u;
        };
        auto in = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
        const unsigned b0 = byte(0);
        if (b0 < 0x80)
            return 1;
        if (in(b0, 0xC2, 0xDF))
            return in(byte(1), 0x80, 0xBF) ? 2 : 0;
        if (in(b0, 0xE0, 0xEF)) {
            // After E0 the second byte must be at least A0 (shorter forms are overlong), and after
            // ED at most 9F (higher ones encode surrogates).
            const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
            return in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
        }
        if (in(b0, 0xF0, 0xF4)) {
            // After F0 the second byte must be at least 90, after F4 at most 8F; leads above F4
            // fall through to 0.
            const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
            const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
            return in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    // A view: the text must outlive the Reader.
    std::string_view m_text;
    std::size_t m_at = 0;
    // Set only by any_value; once set, read() reports undecided whatever else happened.
    bool m_too_deep = false;
};

// A fresh Reader per call, so the cursor and the depth flag start clean.
inline Verdict read(std::string_view text) { return Reader(text).read(); }

} // namespace window_state_oracle
