/*
 * Builds the web engine's data directory from the user data directory plus `identifier`, and
 * creates it only when stat cannot examine the path.
 */
#include "webview/web_data_dir.hpp"

#include "common/home_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace brisquel::webview {

std::optional<std::string> web_data_directory(std::string_view identifier) {
    std::optional<std::string> data_dir = user_data_dir();
    if (!data_dir)
        return std::nullopt;
    // Adds one separator only when it is missing, so a data directory with or without a trailing
    // '/' yields the same path.
    if (data_dir->empty() || data_dir->back() != '/')
        *data_dir += '/';
    *data_dir += identifier;
    return data_dir;
}

Result<> prepare_web_data_directory(const std::string& path) {
    struct stat st{};
    // Any stat failure, not only absence, falls through to create_directories, whose error text is
    // then reported with the path.
    if (::stat(path.c_str(), &st) == 0)
        return {};
    std::error_code ec;
    // create_directories asks for perms::all, so each new directory gets 0777 less the umask.
    std::filesystem::create_directories(path, ec);
    if (ec)
        return fail(ErrorKind::Io, path + ": " + ec.message());
    return {};
}

} // namespace brisquel::webview
