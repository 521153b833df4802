#include "main/second_instance.hpp"

namespace brisquel {

void on_second_instance(shell::AppHandle& app, std::vector<std::string> /*argv*/, std::string /*cwd*/) {
    auto window = app.window_of_webview("main");
    if (!window)
        return;
    // Window requests are best effort here: a launch that cannot be shown changes nothing.
    static_cast<void>(window->unminimize());
    static_cast<void>(window->set_focus());
}

} // namespace brisquel
