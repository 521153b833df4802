#pragma once
// Embedding a text value in page script source as JSON.parse('<JSON string>').

#include "common/error.hpp"

#include <string>
#include <string_view>

namespace brisquel::bridge {

// `value` as a JSON string (quotation marks, reverse solidus and control characters escaped;
// control characters without a short escape as \u00xx with lowercase hex). Fails for text that is
// not valid UTF-8.
[[nodiscard]] Result<std::string> json_string(std::string_view value);

// "JSON.parse('" + json_string(value) with a backslash before every \ and ' + "')".
[[nodiscard]] Result<std::string> script_literal(std::string_view value);

} // namespace brisquel::bridge
