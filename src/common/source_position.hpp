#pragma once
// Where in the program something happened, as reports print it.

#include <source_location>
#include <string>

namespace brisquel {

// "<file>:<line>:<column>" with the file relative to the source tree ("src/main/run_shell.cpp"),
// so a report reads the same wherever the tree was checked out and built.
[[nodiscard]] std::string source_position(const std::source_location& where);

} // namespace brisquel
