/*
 * Resolves the home, configuration and data directories: $HOME first, else a getpwuid_r lookup for
 * the real user id whose buffer doubles on ERANGE; XDG variables count only when absolute, else a
 * path is joined under the home.
 */
#include "common/home_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace brisquel {

namespace {

std::string join_path(std::string_view dir, std::string_view name) {
    std::string path(dir);
    // Adds a slash only when one is missing, so "/home/u" and "/home/u/" both give
    // "/home/u/.config".
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace

std::optional<std::string> password_database_home() {
    const long reported = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 or 0 when it suggests no size; 512 bytes is the starting guess then.
    return password_database_home(reported > 0 ? static_cast<std::size_t>(reported) : 512);
}

std::optional<std::string> password_database_home(std::size_t first_buffer_size) {
    // An entry larger than the buffer is reported as ERANGE: the lookup is repeated with twice the
    // room, up to a bound that no real entry reaches.
    constexpr std::size_t largest_buffer = std::size_t{1} << 20;
    // At least one byte, so doubling always grows the buffer.
    std::vector<char> buffer(std::max<std::size_t>(first_buffer_size, 1));
    passwd entry{};
    passwd* found = nullptr;
    int status = 0;
    // With 512 bytes an ERANGE retries at 1024, 2048 and so on; once the buffer reaches 1 MiB an
    // ERANGE ends the loop and the lookup returns nothing.
    while ((status = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < largest_buffer)
        buffer.resize(buffer.size() * 2);
    if (status != 0 || found == nullptr)
        return std::nullopt;
    if (found->pw_dir == nullptr || found->pw_dir[0] == '\0')
        return std::nullopt;
    return std::string(found->pw_dir);
}

std::optional<std::string> choose_home_directory(const char* home_env,
                                                 const std::function<std::optional<std::string>()>& fallback_home) {
    if (home_env != nullptr && home_env[0] != '\0')
        return std::string(home_env);
    return fallback_home();
}

std::optional<std::string> choose_xdg_dir(const char* xdg_env, const std::optional<std::string>& home,
                                          std::string_view home_relative) {
    // A relative value such as "cfg" is ignored like an unset one.
    if (xdg_env != nullptr && xdg_env[0] == '/')
        return std::string(xdg_env);
    if (!home)
        return std::nullopt;
    return join_path(*home, home_relative);
}

std::optional<std::string> home_directory() {
    // The lambda defers the password lookup until $HOME proves unset or empty.
    return choose_home_directory(std::getenv("HOME"), [] { return password_database_home(); });
}

std::optional<std::string> user_config_dir() {
    return choose_xdg_dir(std::getenv("XDG_CONFIG_HOME"), home_directory(), ".config");
}

std::optional<std::string> user_data_dir() {
    return choose_xdg_dir(std::getenv("XDG_DATA_HOME"), home_directory(), ".local/share");
}

} // namespace brisquel
