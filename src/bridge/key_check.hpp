#pragma once
// Comparing a request's invocation key and reporting a wrong one.

#include <string>
#include <string_view>

namespace brisquel::bridge {

// Byte-for-byte equality whose time does not depend on where the texts differ.
bool keys_equal(std::string_view received, std::string_view expected);

// The one standard-error line for a wrong key. Only the received value appears, escaped so that it
// cannot carry control sequences to a terminal.
std::string wrong_key_line(std::string_view received);

} // namespace brisquel::bridge
