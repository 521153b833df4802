#pragma once
// The user's home, configuration and data directories.
//
// The home directory is $HOME when it is set and not empty, else the home directory of the
// password-database entry of the real user id (when that is not empty). $XDG_CONFIG_HOME and
// $XDG_DATA_HOME count only when set, not empty and absolute; otherwise ".config" and
// ".local/share" inside the home directory are used. Every call reads the environment anew.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brisquel {

[[nodiscard]] std::optional<std::string> home_directory();
[[nodiscard]] std::optional<std::string> user_config_dir();
[[nodiscard]] std::optional<std::string> user_data_dir();

// The home directory of the real user's password-database entry; nothing when there is no entry
// or its home directory is empty.
[[nodiscard]] std::optional<std::string> password_database_home();
// The same lookup starting from a buffer of `first_buffer_size` bytes.
[[nodiscard]] std::optional<std::string> password_database_home(std::size_t first_buffer_size);

// The rules above with their inputs passed in, so they can be checked without touching the
// process environment. A null `home_env` means the variable is unset; `fallback_home` is asked
// only when $HOME does not count.
[[nodiscard]] std::optional<std::string>
choose_home_directory(const char* home_env, const std::function<std::optional<std::string>()>& fallback_home);
[[nodiscard]] std::optional<std::string> choose_xdg_dir(const char* xdg_env, const std::optional<std::string>& home,
                                                        std::string_view home_relative);

} // namespace brisquel
