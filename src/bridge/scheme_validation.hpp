#pragma once
// The custom-scheme transport's own checks: a request either gets an immediate plain answer or
// becomes a PageRequest. Pure: no engine, no threads, no I/O.

#include "bridge/page_request.hpp"
#include "shell/api.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace brisquel::bridge {

struct SchemeInput {
    std::string_view method;
    std::string_view uri;
    const HeaderList& headers;
    std::span<const std::uint8_t> body;
    bool webview_present = true;
};

using SchemeValidation = std::variant<HttpAnswer, PageRequest>;

// Checks in a fixed order; the first failing one answers.
SchemeValidation validate_scheme_request(const SchemeInput& input);

// The answer to a processed call: 200 with the result header, and the cross-origin headers.
HttpAnswer answer_response(const shell::PageAnswer& answer);

} // namespace brisquel::bridge
