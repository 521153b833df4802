#include "components/single_instance_address.hpp"

#include "common/gobject_ptr.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ranges>
#include <string_view>

namespace brisquel::components {

namespace {

std::optional<std::string> utf8_variable(const EnvLookup& env, const char* name) {
    auto value = env(name);
    if (value && g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr))
        return value;
    return std::nullopt;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The bytes a value may carry without a %XX escape. The backslash counts too, so that
// Windows-style paths need no escapes.
bool optionally_escaped(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
           c == '/' || c == '.' || c == '*' || c == '\\';
}

// Transport names and keys are never escaped; they are words of the same bytes.
std::optional<std::string> word_problem(std::string_view word, std::string_view what) {
    if (word.empty())
        return "empty " + std::string(what);
    if (!std::ranges::all_of(word, optionally_escaped))
        return std::string(what) + " \"" + std::string(word) + "\" holds a byte that is not allowed there";
    return std::nullopt;
}

std::optional<std::string> value_problem(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%') {
            if (i + 2 >= value.size() || !is_hex_digit(value[i + 1]) || !is_hex_digit(value[i + 2]))
                return "'%' not followed by two hexadecimal digits";
            i += 2;
        } else if (!optionally_escaped(value[i])) {
            return "a byte that must be escaped stands unescaped in a value";
        }
    }
    return std::nullopt;
}

// One "transport:key=value,..." entry; the list after the colon may be empty.
std::optional<std::string> entry_problem(std::string_view entry) {
    const auto colon = entry.find(':');
    if (colon == std::string_view::npos)
        return "an entry without a ':' after its transport";
    if (auto problem = word_problem(entry.substr(0, colon), "transport name"))
        return problem;
    std::string_view pairs = entry.substr(colon + 1);
    if (pairs.empty())
        return std::nullopt;
    for (auto pair_range : std::views::split(pairs, ',')) {
        const std::string_view pair(pair_range.begin(), pair_range.end());
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos)
            return "a key without '=' and a value";
        if (auto problem = word_problem(pair.substr(0, equals), "key"))
            return problem;
        if (auto problem = value_problem(pair.substr(equals + 1)))
            return problem;
    }
    return std::nullopt;
}

// Entries are separated by ';'; empty ones are skipped, but one at least must be there.
std::optional<std::string> address_grammar_problem(std::string_view address) {
    bool any_entry = false;
    for (auto entry_range : std::views::split(address, ';')) {
        const std::string_view entry(entry_range.begin(), entry_range.end());
        if (entry.empty())
            continue;
        any_entry = true;
        if (auto problem = entry_problem(entry))
            return problem;
    }
    if (!any_entry)
        return "no entry";
    return std::nullopt;
}

} // namespace

std::string session_bus_address(const EnvLookup& env, uid_t euid) {
    if (auto address = utf8_variable(env, "DBUS_SESSION_BUS_ADDRESS"))
        return *address;
    auto runtime_dir = utf8_variable(env, "XDG_RUNTIME_DIR");
    const std::string path = (runtime_dir ? *runtime_dir : "/run/user/" + std::to_string(euid)) + "/bus";
    // A value in an address carries every byte outside [-0-9A-Za-z_/.\*] as %XX, so a directory
    // with a space, a '%' or a non-ASCII name still makes an address that names it.
    const GCharPtr escaped(g_dbus_address_escape_value(path.c_str()));
    return "unix:path=" + std::string(escaped.get());
}

std::string session_bus_address() {
    auto from_environment = [](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name))
            return std::string(value);
        return std::nullopt;
    };
    return session_bus_address(from_environment, geteuid());
}

Result<> check_bus_address(const std::string& address) {
    if (auto problem = address_grammar_problem(address))
        return fail(ErrorKind::Parse, "invalid session bus address \"" + address + "\": " + *problem);
    return {};
}

} // namespace brisquel::components
