#pragma once
// What a later launch forwards to the running instance: its argument list and working directory,
// both as UTF-8 text (bus strings must be valid UTF-8).

#include "common/error.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace brisquel::components {

// One argument as UTF-8 text. A valid UTF-8 argument is carried unchanged. An argument that is not
// valid UTF-8 is carried with every byte that belongs to no valid UTF-8 sequence written as "%XX"
// (two upper-case hex digits) and every "%" of it written as "%25"; replacing each "%XX" of that
// form by its byte gives back the exact original.
[[nodiscard]] std::string carried_argument(std::string_view bytes);

// Splits the kernel's NUL-terminated argument list into its arguments (empty ones included).
[[nodiscard]] std::vector<std::string> split_argument_list(std::string_view raw);

// This process's complete argument list, argument 0 first, each as carried_argument() gives it.
[[nodiscard]] Result<std::vector<std::string>> process_arguments();

// The current working directory, or "" when it cannot be determined (removed, unreachable) or is
// not valid UTF-8.
[[nodiscard]] std::string forwarded_working_directory();

} // namespace brisquel::components
