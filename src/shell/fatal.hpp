#pragma once
// Reports of failures that stop the process: one report on standard error, framed with the thread
// and the source position, then exit status 101 without tearing anything down.

#include "common/error.hpp"

#include <source_location>
#include <string>
#include <string_view>

namespace brisquel::shell {

inline constexpr int fatal_exit_status = 101;

// The report's text framed with the calling thread's name and `where`.
[[nodiscard]] std::string fatal_report(std::string_view text, const std::source_location& where);

// Writes the report and ends the process with status 101.
[[noreturn]] void fatal(std::string_view text, std::source_location where = std::source_location::current());

// The report of a failure value that the caller did not expect.
[[nodiscard]] std::string unexpected_failure_text(const Error& error);

} // namespace brisquel::shell
