#pragma once
// The script-message transport: one JSON text from the page, parsed strictly into a PageRequest.
// Pure: the origin is filled in by the caller from the address the web view reports.

#include "bridge/page_request.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace brisquel::bridge {

struct PageMessage {
    PageRequest request; // origin left empty
    bool custom_protocol_ipc_blocked = false;
};

// The message, or the text of its failure (a parse error, a missing field, a field given twice or
// a field of the wrong type).
std::expected<PageMessage, std::string> parse_page_message(std::string_view text);

} // namespace brisquel::bridge
