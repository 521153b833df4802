#pragma once
// The shell side of the page bridge: both transports, the key comparison, the access check and the
// dispatch to the component that owns a command. Everything up to the dispatch runs on the calling
// (GUI) thread and never blocks; components answer through the responder from any thread.

#include "bridge/channel_store.hpp"
#include "bridge/page_request.hpp"
#include "config/access.hpp"
#include "config/url.hpp"
#include "shell/api.hpp"
#include "webview/main_window.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brisquel::bridge {

class Bridge {
  public:
    using CommandHook = std::function<bool(shell::Invoke&)>;
    // Nothing when no component has the name; an empty hook when the component knows no command.
    using ComponentLookup = std::function<std::optional<CommandHook>(std::string_view component)>;
    // Receives the standard-error line of a request with a wrong key.
    using LineSink = std::function<void(std::string_view line)>;
    // Must be callable from any thread: answers arrive from the worker pool.
    using EvaluateScript = std::function<void(std::string script)>;

    // `access` must outlive the bridge. Without a store the bridge makes its own; without a sink
    // the line goes to standard error.
    Bridge(std::string invocation_key, const config::AccessGuard& access, config::Url frontend_location,
           ComponentLookup components, std::shared_ptr<ChannelDataStore> store = nullptr, LineSink report = {});

    // A custom-scheme request of the web view `webview_label`; `window` holds that web view, or is
    // null when the shell no longer has it.
    void handle_scheme_request(webview::SchemeRequest request, webview::SchemeRespond respond,
                               std::shared_ptr<shell::WindowOps> window, std::string webview_label);

    // A text posted to the web view's "ipc" message handler while it showed `page_uri`.
    void handle_script_message(std::string text, std::string page_uri, std::shared_ptr<shell::WindowOps> window,
                               std::string webview_label, EvaluateScript evaluate_script);

    // The store that the channel component (make_channel_component_hooks) must serve from.
    const std::shared_ptr<ChannelDataStore>& channel_store() const { return m_store; }

  private:
    void process(PageRequest request, shell::Responder respond, std::shared_ptr<shell::WindowOps> window,
                 std::string webview_label);
    void dispatch(PageRequest request, shell::Responder respond, std::shared_ptr<shell::WindowOps> window,
                  std::string webview_label);

    std::string m_key;
    const config::AccessGuard& m_access;
    config::Url m_frontend_location;
    ComponentLookup m_components;
    std::shared_ptr<ChannelDataStore> m_store;
    LineSink m_report;
};

} // namespace brisquel::bridge
