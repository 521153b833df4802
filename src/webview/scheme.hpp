#pragma once
// Custom URI schemes on a web context: requests read completely, answers from any thread.

#include "webview/main_window.hpp"

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace brisquel {
class MainContextQueue;
}

namespace brisquel::webview {

inline constexpr std::string_view could_not_get_uri = "Could not get uri.";
inline constexpr std::string_view could_not_create_request = "Internal server error: could not create request.";
// A request whose responder was dropped without an answer is failed with this text, so the
// engine never waits for it forever.
inline constexpr std::string_view request_dropped = "Internal server error: the request was not answered.";

// The queue through which every answer, from whichever thread, reaches the engine.
[[nodiscard]] MainContextQueue& scheme_answer_queue();

// Registers `scheme` as secure with the context's security manager, then its handler. Requests
// are handed to `handler` on the main thread, with their body read.
void register_custom_scheme(WebKitWebContext* context, const char* scheme, std::string webview_label,
                            SchemeHandler handler);

} // namespace brisquel::webview
