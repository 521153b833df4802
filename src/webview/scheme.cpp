/*
 * Serves a custom URI scheme. Each engine request becomes a SchemeRequest, which goes to the
 * registered handler together with a respond callback. Every copy of the callback shares one
 * PendingRequest, which keeps the engine request referenced. The first of two things, an answer or
 * destruction of the last copy, posts either a finish or a failure to the answer queue, and the
 * atomic flag turns the second into a no-op. The engine's registration owns the per-scheme label
 * and handler and frees them through its destroy notify.
 */
#include "webview/scheme.hpp"

#include "common/gobject_ptr.hpp"
#include "common/main_context.hpp"
#include "common/never_destroyed.hpp"
#include "webview/scheme_response.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>

namespace brisquel::webview {

namespace {

// The priority at which answers reach the engine: idle, after pending input and redraws.
constexpr int answer_priority = G_PRIORITY_DEFAULT_IDLE;

// Fails the request with a G_IO_ERROR_FAILED error. The std::string copy supplies the
// NUL-terminated text that the GLib call needs.
void fail_request(WebKitURISchemeRequest* request, std::string_view text) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, std::string(text).c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// g_bytes_new copies the body, so the stream does not depend on `answer` after this returns. The
// stream length tells the engine the body size. The reason phrase is passed as null.
void finish_with(WebKitURISchemeRequest* request, SchemeResponse answer) {
    const gsize length = answer.body.size();
    GBytesPtr bytes(g_bytes_new(answer.body.data(), length));
    GObjectPtr<GInputStream> stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response =
        GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
    // Only a header-safe value may become the content type.
    if (const std::string* type = find_header(answer.headers, "Content-Type"); type && is_header_text(*type))
        webkit_uri_scheme_response_set_content_type(response.get(), type->c_str());
    // Every header is appended, Content-Type included, whether or not it also became the content
    // type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Hands the answer (none: the request was dropped) to the engine on the main thread only: after
// the event loop has ended it is never finished at all. Answers that are ready together reach the
// engine from one source.
void deliver(GObjectPtr<WebKitURISchemeRequest> request, std::optional<SchemeResponse> answer) {
    // The request reference moves into the closure, which keeps it alive until the queue runs the
    // closure on the main thread.
    scheme_answer_queue().post([request = std::move(request), answer = std::move(answer)]() mutable {
        if (answer)
            finish_with(request.get(), std::move(*answer));
        else
            fail_request(request.get(), request_dropped);
    });
}

// Holds the engine's request until it is answered once; dropping it unanswered fails the request.
class PendingRequest {
  public:
    explicit PendingRequest(WebKitURISchemeRequest* request)
        : m_request(GObjectPtr<WebKitURISchemeRequest>::ref(request)) {}
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;
    // Whichever of destruction and answer() flips the flag first delivers, and only that one. A
    // request is therefore finished at most once, even if the handler answers from another thread
    // while the last copy is being dropped.
    ~PendingRequest() {
        if (!m_answered.exchange(true))
            deliver(std::move(m_request), std::nullopt);
    }
    void answer(SchemeResponse response) {
        if (m_answered.exchange(true))
            return;
        deliver(std::move(m_request), std::move(response));
    }

  private:
    std::atomic<bool> m_answered{false};
    GObjectPtr<WebKitURISchemeRequest> m_request;
};

bool read_body(WebKitURISchemeRequest* request, std::vector<std::uint8_t>& body) {
    // Having no body stream means having no body, which counts as success with an empty body.
    GObjectPtr<GInputStream> stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream)
        return true;
    // Reads in 64 KiB chunks until a read returns 0, which marks the end of the stream. A negative
    // result is an error, and handle_request then fails the request.
    std::uint8_t chunk[65536];
    for (;;) {
        GErrorPtr error;
        const gssize n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, out(error));
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        body.insert(body.end(), chunk, chunk + n);
    }
}

struct SchemeState {
    std::string webview_label;
    SchemeHandler handler;
};

// Gathers the method, URI, headers and the whole body before calling the handler. A missing URI or
// a failed body read finishes the request with an error at once, and the handler is never called.
void handle_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* state = static_cast<const SchemeState*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (uri == nullptr) {
        fail_request(request, could_not_get_uri);
        return;
    }
    SchemeRequest incoming;
    incoming.webview_label = state->webview_label;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // Falls back to "GET" when the engine reports no method.
    incoming.method = method ? method : "GET";
    incoming.uri = uri;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer list) {
                static_cast<HeaderList*>(list)->emplace_back(name, value);
            },
            &incoming.headers);
    if (!read_body(request, incoming.body)) {
        fail_request(request, could_not_create_request);
        return;
    }
    // Shared ownership lets the respond callback be copied freely. The PendingRequest dies with
    // the last copy and fails the request if no answer came.
    auto pending = std::make_shared<PendingRequest>(request);
    state->handler(std::move(incoming), [pending](SchemeResponse response) { pending->answer(std::move(response)); });
}

} // namespace

// The queue is built on first use and delivers at answer_priority.
MainContextQueue& scheme_answer_queue() {
    // Workers of page commands may still post answers while the process exits.
    static NeverDestroyed<MainContextQueue> answers(answer_priority);
    return answers.get();
}

void register_custom_scheme(WebKitWebContext* context, const char* scheme, std::string webview_label,
                            SchemeHandler handler) {
    // The scheme is marked secure before its handler is registered.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), scheme);
    // Ownership of the state passes to the engine. The lambda deletes it when the registration is
    // released.
    auto state = std::make_unique<SchemeState>(SchemeState{std::move(webview_label), std::move(handler)});
    webkit_web_context_register_uri_scheme(context, scheme, handle_request, state.release(),
                                           [](gpointer data) { std::unique_ptr<SchemeState>(static_cast<SchemeState*>(data)); });
}

} // namespace brisquel::webview
