/*
 * WindowHandle implements WindowOps for one window by turning each operation into a request for
 * the shell core, always addressed to the id it was built with. Commands post a WindowRequest and
 * return the post's result without waiting for the loop to act on it. Queries go through the
 * core's query template with the window id and the request type, and the loop answers through that
 * request's reply sender. Holding a shared_ptr keeps the core alive for as long as any handle
 * exists.
 */
#include "shell/window_handle.hpp"

#include "shell/shell_core.hpp"

namespace brisquel::shell {

WindowHandle::WindowHandle(std::shared_ptr<ShellCore> core, WindowId id, std::string label)
    : m_core(std::move(core)), m_id(id), m_label(std::move(label)) {}

// Every command passes through here, so each one targets m_id and returns the post's own result
// unchanged.
Result<> WindowHandle::post(RequestKind kind) { return m_core->post(WindowRequest{m_id, std::move(kind)}); }

Result<> WindowHandle::evaluate_script(std::string script) { return post(request::EvaluateScript{std::move(script)}); }

Result<> WindowHandle::unminimize() { return post(request::Unminimize{}); }
Result<> WindowHandle::minimize() { return post(request::Minimize{}); }
Result<> WindowHandle::maximize() { return post(request::Maximize{}); }
Result<> WindowHandle::unmaximize() { return post(request::Unmaximize{}); }
Result<> WindowHandle::show() { return post(request::Show{}); }
Result<> WindowHandle::hide() { return post(request::Hide{}); }
Result<> WindowHandle::set_focus() { return post(request::SetFocus{}); }
Result<> WindowHandle::set_decorations(bool decorated) { return post(request::SetDecorations{decorated}); }
Result<> WindowHandle::set_size(Size size) { return post(request::SetSize{size}); }
Result<> WindowHandle::set_position(Position position) { return post(request::SetPosition{position}); }
Result<> WindowHandle::set_fullscreen(bool fullscreen) { return post(request::SetFullscreen{fullscreen}); }
Result<> WindowHandle::start_dragging() { return post(request::StartDragging{}); }
// Success means only that the request was queued. Close-requested handling may still be vetoed by
// a listener, and then the window stays open.
Result<> WindowHandle::close() { return post(request::Close{}); }
Result<> WindowHandle::add_event_listener(WindowListener listener) {
    // The listener is added when the loop handles the request, so events delivered before that do
    // not reach it.
    return post(request::AddEventListener{std::move(listener)});
}

// The minimised, maximised and fullscreen answers come from the marks the loop records. The
// decorated and visible answers come from GTK when the query is handled.
Result<bool> WindowHandle::is_maximized() { return m_core->query<bool, request::IsMaximized>(m_id); }
Result<bool> WindowHandle::is_minimized() { return m_core->query<bool, request::IsMinimized>(m_id); }
Result<bool> WindowHandle::is_fullscreen() { return m_core->query<bool, request::IsFullscreen>(m_id); }
Result<bool> WindowHandle::is_decorated() { return m_core->query<bool, request::IsDecorated>(m_id); }
Result<bool> WindowHandle::is_visible() { return m_core->query<bool, request::IsVisible>(m_id); }
Result<PhysicalSize> WindowHandle::inner_size() { return m_core->query<PhysicalSize, request::InnerSize>(m_id); }
Result<PhysicalPosition> WindowHandle::outer_position() {
    return m_core->query<PhysicalPosition, request::OuterPosition>(m_id);
}
// The result lists the monitors of the window's display, each converted with that monitor's own
// scale factor.
Result<std::vector<Monitor>> WindowHandle::available_monitors() {
    return m_core->query<std::vector<Monitor>, request::AvailableMonitors>(m_id);
}

} // namespace brisquel::shell
