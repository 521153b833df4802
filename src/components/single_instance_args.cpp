#include "components/single_instance_args.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace brisquel::components {

namespace {

bool is_utf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

void append_escaped_byte(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
}

} // namespace

std::string carried_argument(std::string_view bytes) {
    if (is_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 3);
    while (!bytes.empty()) {
        const char* valid_end = nullptr;
        g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), &valid_end);
        for (char c : bytes.substr(0, static_cast<std::size_t>(valid_end - bytes.data()))) {
            if (c == '%')
                out += "%25";
            else
                out += c;
        }
        bytes.remove_prefix(static_cast<std::size_t>(valid_end - bytes.data()));
        if (bytes.empty())
            break;
        // The byte at which validation stopped starts no valid sequence (a NUL never occurs in an
        // argument, but would be escaped the same way).
        append_escaped_byte(out, static_cast<unsigned char>(bytes.front()));
        bytes.remove_prefix(1);
    }
    return out;
}

std::vector<std::string> split_argument_list(std::string_view raw) {
    std::vector<std::string> arguments;
    while (!raw.empty()) {
        const auto end = raw.find('\0');
        arguments.emplace_back(raw.substr(0, end));
        if (end == std::string_view::npos)
            break;
        raw.remove_prefix(end + 1);
    }
    return arguments;
}

Result<std::vector<std::string>> process_arguments() {
    // The kernel keeps the argument list as the process received it, so the entry point need not
    // hand it down.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (!file)
        return std::unexpected(Error::from_errno("open /proc/self/cmdline"));
    const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return std::unexpected(Error::from_errno("read /proc/self/cmdline"));
    std::vector<std::string> arguments = split_argument_list(raw);
    for (auto& argument : arguments)
        argument = carried_argument(argument);
    return arguments;
}

std::string forwarded_working_directory() {
    // getcwd fails with ENOENT for a removed directory and for one outside this process's root.
    std::string buffer(256, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return is_utf8(buffer) ? buffer : std::string();
}

} // namespace brisquel::components
