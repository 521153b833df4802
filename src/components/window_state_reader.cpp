// The reader walks the parser's events rather than a parsed document: a document would already
// have merged repeated keys and turned number forms into plain values, and both must be refused.

#include "components/window_state_format.hpp"

#include <nlohmann/json.hpp>

#include <bitset>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>

namespace brisquel::components {
namespace {

using json = nlohmann::json;

constexpr std::size_t field_count = saved_state_fields.size();

std::optional<std::size_t> field_index(std::string_view key) {
    for (std::size_t i = 0; i < field_count; ++i)
        if (saved_state_fields[i].key == key)
            return i;
    return std::nullopt;
}

// Stores an integer into the record's field when the field holds integers and the value fits.
bool store_integer(SavedWindowState& record, std::size_t field, std::int64_t value) {
    return std::visit(
        [&]<typename T>(T SavedWindowState::*member) {
            if constexpr (std::is_same_v<T, bool>) {
                return false;
            } else {
                if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
                    return false;
                record.*member = static_cast<T>(value);
                return true;
            }
        },
        saved_state_fields[field].member);
}

bool store_boolean(SavedWindowState& record, std::size_t field, bool value) {
    auto* const member = std::get_if<bool SavedWindowState::*>(&saved_state_fields[field].member);
    if (!member)
        return false;
    record.**member = value;
    return true;
}

// Every callback answers false to stop the parse; the file is then refused as a whole.
class WindowStateHandler final : public json::json_sax_t {
  public:
    SavedStateMap take_entries() { return std::move(m_entries); }
    bool complete() const { return m_where == Where::Done; }

    bool null() override { return scalar([](SavedWindowState&, std::size_t) { return false; }); }
    bool boolean(bool value) override {
        return scalar([value](SavedWindowState& r, std::size_t f) { return store_boolean(r, f, value); });
    }
    bool number_integer(number_integer_t value) override {
        return scalar([value](SavedWindowState& r, std::size_t f) { return store_integer(r, f, value); });
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return scalar([](SavedWindowState&, std::size_t) { return false; });
        return scalar([value](SavedWindowState& r, std::size_t f) {
            return store_integer(r, f, static_cast<std::int64_t>(value));
        });
    }
    // Fractions, exponents and integers too large for the parser all arrive here: none is valid.
    bool number_float(number_float_t, const string_t&) override {
        return scalar([](SavedWindowState&, std::size_t) { return false; });
    }
    bool string(string_t&) override { return scalar([](SavedWindowState&, std::size_t) { return false; }); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        if (m_skip_depth > 0 || skipping_value())
            return enter_skipped();
        switch (m_where) {
        case Where::Start:
            m_where = Where::Labels;
            return true;
        case Where::EntryValue:
            begin_entry(Where::EntryObject);
            return true;
        default:
            return false;
        }
    }
    bool end_object() override {
        if (m_skip_depth > 0)
            return leave_skipped();
        switch (m_where) {
        case Where::Labels:
            m_where = Where::Done;
            return true;
        case Where::EntryObject:
            if (m_seen.count() != field_count)
                return false;
            finish_entry();
            return true;
        default:
            return false;
        }
    }
    bool start_array(std::size_t) override {
        if (m_skip_depth > 0 || skipping_value())
            return enter_skipped();
        if (m_where != Where::EntryValue)
            return false;
        begin_entry(Where::EntryArray);
        return true;
    }
    bool end_array() override {
        if (m_skip_depth > 0)
            return leave_skipped();
        if (m_where != Where::EntryArray || m_array_index != field_count)
            return false;
        finish_entry();
        return true;
    }
    bool key(string_t& name) override {
        if (m_skip_depth > 0)
            return true;
        if (m_where == Where::Labels) {
            m_label = name;
            m_where = Where::EntryValue;
            return true;
        }
        if (m_where != Where::EntryObject)
            return false;
        m_field = field_index(name);
        if (!m_field)
            return true; // an unknown key: its value is skipped
        if (m_seen.test(*m_field))
            return false;
        m_seen.set(*m_field);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  private:
    enum class Where { Start, Labels, EntryValue, EntryObject, EntryArray, Done };

    // Inside an entry object, after a key that is not one of the record's.
    bool skipping_value() const { return m_where == Where::EntryObject && !m_field; }

    bool enter_skipped() {
        ++m_skip_depth;
        return true;
    }
    bool leave_skipped() {
        --m_skip_depth;
        if (m_skip_depth == 0)
            m_field = std::nullopt;
        return true;
    }

    template <typename Store> bool scalar(Store store) {
        if (m_skip_depth > 0)
            return true;
        switch (m_where) {
        case Where::EntryObject:
            if (!m_field)
                return true; // the whole value of an unknown key
            return store(m_record, *std::exchange(m_field, std::nullopt));
        case Where::EntryArray:
            if (m_array_index >= field_count)
                return false;
            return store(m_record, m_array_index++);
        default:
            return false;
        }
    }

    void begin_entry(Where form) {
        m_where = form;
        m_record = SavedWindowState{};
        m_seen.reset();
        m_field = std::nullopt;
        m_array_index = 0;
    }
    void finish_entry() {
        m_entries.insert_or_assign(std::move(m_label), m_record);
        m_label.clear();
        m_where = Where::Labels;
    }

    Where m_where = Where::Start;
    SavedStateMap m_entries;
    std::string m_label;
    SavedWindowState m_record;
    std::bitset<field_count> m_seen;
    std::optional<std::size_t> m_field;
    std::size_t m_array_index = 0;
    std::size_t m_skip_depth = 0;
};

} // namespace

std::optional<SavedStateMap> parse_window_state(std::string_view text) {
    // The parser would pass over a byte-order mark, and it takes a NUL byte for the end of the
    // input, so that anything after one would go unread; the file format has neither.
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    WindowStateHandler handler;
    // Strict: nothing but whitespace may follow the top-level value.
    const bool parsed = json::sax_parse(text.begin(), text.end(), &handler, json::input_format_t::json, true);
    if (!parsed || !handler.complete())
        return std::nullopt;
    return handler.take_entries();
}

} // namespace brisquel::components
