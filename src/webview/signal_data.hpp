#pragma once
// Shared state handed to GLib signal handlers: each connection holds its own reference, dropped
// when the handler is disconnected (at the latest when the instance is disposed).

#include <glib-object.h>

#include <memory>

namespace brisquel::webview {

template <typename T> gulong connect_shared(gpointer instance, const char* signal, GCallback callback,
                                            const std::shared_ptr<T>& state) {
    auto held = std::make_unique<std::shared_ptr<T>>(state);
    return g_signal_connect_data(
        instance, signal, callback, held.release(),
        [](gpointer data, GClosure*) { std::unique_ptr<std::shared_ptr<T>>(static_cast<std::shared_ptr<T>*>(data)); },
        GConnectFlags{});
}

// The state behind a handler's user data.
template <typename T> T& shared_state(gpointer data) { return **static_cast<std::shared_ptr<T>*>(data); }

} // namespace brisquel::webview
