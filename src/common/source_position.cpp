/*
 * Formats a source location as file:line:column, trimming the build-time source directory prefix.
 */
#include "common/source_position.hpp"

#include <string_view>

namespace brisquel {

std::string source_position(const std::source_location& where) {
    std::string_view file = where.file_name();
    constexpr std::string_view tree = BRISQUEL_SOURCE_DIR "/";
    // Files outside that tree keep their full path.
    if (file.starts_with(tree))
        file.remove_prefix(tree.size());
    return std::string(file) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
}

} // namespace brisquel
