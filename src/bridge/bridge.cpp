/*
 * Both entry points, custom-scheme requests and script messages, turn their input into a
 * PageRequest plus a responder that answers in their own form, an HTTP response or an evaluated
 * script, and hand both to process. process checks the invocation key and then the access rule for
 * the window label, web-view label and classified origin; dispatch passes what survives to the
 * component hook named in the command. The channel store is shared with every script responder.
 */
#include "bridge/bridge.hpp"

#include "bridge/callback_script.hpp"
#include "bridge/key_check.hpp"
#include "bridge/message_parser.hpp"
#include "bridge/scheme_validation.hpp"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace brisquel::bridge {
namespace {

// Retries when interrupted and continues after partial writes; any other error or a zero-byte
// write drops the rest silently.
void write_to_stderr(std::string_view line) {
    while (!line.empty()) {
        const auto written = ::write(STDERR_FILENO, line.data(), line.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

shell::PageAnswer not_found(std::string_view what) {
    return shell::PageAnswer::error_message("Command " + std::string(what) + " not found");
}

} // namespace

// An empty store or report is replaced with a default, so m_store and m_report are never empty
// afterwards.
Bridge::Bridge(std::string invocation_key, const config::AccessGuard& access, config::Url frontend_location,
               ComponentLookup components, std::shared_ptr<ChannelDataStore> store, LineSink report)
    : m_key(std::move(invocation_key)), m_access(access), m_frontend_location(std::move(frontend_location)),
      m_components(std::move(components)), m_store(store ? std::move(store) : std::make_shared<ChannelDataStore>()),
      m_report(report ? std::move(report) : LineSink(write_to_stderr)) {}

void Bridge::handle_scheme_request(webview::SchemeRequest request, webview::SchemeRespond respond,
                                   std::shared_ptr<shell::WindowOps> window, std::string webview_label) {
    // Validation is told whether the window still exists; an HttpAnswer result goes straight back
    // with no key or access check.
    auto validated = validate_scheme_request(
        {request.method, request.uri, request.headers, request.body, static_cast<bool>(window)});
    if (auto* answer = std::get_if<HttpAnswer>(&validated)) {
        respond({answer->status, std::move(answer->headers), std::move(answer->body)});
        return;
    }
    auto responder = [respond = std::move(respond)](shell::PageAnswer answer) {
        auto http = answer_response(answer);
        respond({http.status, std::move(http.headers), std::move(http.body)});
    };
    process(std::get<PageRequest>(std::move(validated)), std::move(responder), std::move(window),
            std::move(webview_label));
}

void Bridge::handle_script_message(std::string text, std::string page_uri, std::shared_ptr<shell::WindowOps> window,
                                   std::string webview_label, EvaluateScript evaluate_script) {
    // With no window the message is dropped without even a console error.
    if (!window)
        return;
    auto message = parse_page_message(text);
    if (!message) {
        evaluate_script(console_error_script(message.error()));
        return;
    }
    // The origin is what the web view shows; a page whose address does not parse cannot be
    // classified, so its call is dropped like one from a vanished web view.
    auto origin = config::Url::parse(page_uri);
    if (!origin)
        return;
    auto request = std::move(message->request);
    request.origin = std::move(*origin);
    // Channel use is off for the channel-fetch command itself and when the parser flagged
    // custom-protocol IPC as blocked.
    const bool channels_allowed =
        request.command != config::channel_fetch_command && !message->custom_protocol_ipc_blocked;
    // The responder keeps its own share of the store, so the store stays alive for an answer that
    // arrives later.
    auto responder = [store = m_store, callback = request.callback, error = request.error, channels_allowed,
                      evaluate = std::move(evaluate_script)](shell::PageAnswer answer) {
        evaluate(answer_script(*store, answer, callback, error, channels_allowed));
    };
    process(std::move(request), std::move(responder), std::move(window), std::move(webview_label));
}

void Bridge::process(PageRequest request, shell::Responder respond, std::shared_ptr<shell::WindowOps> window,
                     std::string webview_label) {
    const auto origin = config::classify_origin(request.origin, m_frontend_location);
    if (!keys_equal(request.invoke_key, m_key)) {
        // Dropped: the responder goes out of scope uncalled, so the page gets no answer at all.
        m_report(wrong_key_line(request.invoke_key));
        return;
    }
    // The labels are handed over as a lambda that captures window and webview_label by reference,
    // so they are read only when enforce_with calls it.
    const auto decision = m_access.enforce_with(
        request.command,
        [&] { return std::pair<std::string_view, std::string_view>{window->label(), webview_label}; }, origin);
    if (!decision.granted) {
        respond(shell::PageAnswer::error_message(decision.refusal));
        return;
    }
    dispatch(std::move(request), std::move(respond), std::move(window), std::move(webview_label));
}

void Bridge::dispatch(PageRequest request, shell::Responder respond, std::shared_ptr<shell::WindowOps> window,
                      std::string webview_label) {
    // After the prefix, the text before the first separator names the component and the rest is
    // the command; with no separator the whole remainder is the component and the command is
    // empty.
    std::string_view identifier = request.command;
    if (!identifier.starts_with(config::plugin_prefix)) {
        respond(not_found(identifier));
        return;
    }
    identifier.remove_prefix(config::plugin_prefix.size());
    const auto bar = identifier.find(config::command_separator);
    const auto component = identifier.substr(0, bar);
    const auto command = bar == std::string_view::npos ? std::string_view() : identifier.substr(bar + 1);

    const auto hook = m_components(component);
    if (!hook) {
        respond(shell::PageAnswer::error_message("plugin " + std::string(component) + " not found"));
        return;
    }
    shell::Invoke invoke{std::string(command), std::move(request.body), std::move(request.headers),
                         std::move(window),   std::move(webview_label), std::move(respond)};
    // A hook that holds a function and returns true has handled the call; otherwise, unless the
    // responder has been emptied, the answer names the command after the separator, as in "Command
    // minimize not found".
    if (*hook && (*hook)(invoke))
        return;
    if (invoke.respond)
        invoke.respond(not_found(invoke.command));
}

} // namespace brisquel::bridge
