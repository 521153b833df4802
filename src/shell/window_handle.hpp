#pragma once
// The shell's handle of one open window: every operation posts a WindowRequest to the GUI event
// loop. Cheap to copy around as shared_ptr<WindowOps>; usable from any thread.

#include "shell/api.hpp"
#include "shell/window_request.hpp"

#include <memory>
#include <string>

namespace brisquel::shell {

class ShellCore;

class WindowHandle final : public WindowOps {
  public:
    WindowHandle(std::shared_ptr<ShellCore> core, WindowId id, std::string label);

    WindowId id() const { return m_id; }
    const std::string& label() const override { return m_label; }

    // Runs `script` in the window's top-level page without waiting for it; from any thread.
    [[nodiscard]] Result<> evaluate_script(std::string script);

    Result<> unminimize() override;
    Result<> minimize() override;
    Result<> maximize() override;
    Result<> unmaximize() override;
    Result<> show() override;
    Result<> hide() override;
    Result<> set_focus() override;
    Result<> set_decorations(bool decorated) override;
    Result<> set_size(Size size) override;
    Result<> set_position(Position position) override;
    Result<> set_fullscreen(bool fullscreen) override;
    Result<> start_dragging() override;
    Result<> close() override;
    Result<> add_event_listener(WindowListener listener) override;

    Result<bool> is_maximized() override;
    Result<bool> is_minimized() override;
    Result<bool> is_fullscreen() override;
    Result<bool> is_decorated() override;
    Result<bool> is_visible() override;
    Result<PhysicalSize> inner_size() override;
    Result<PhysicalPosition> outer_position() override;
    Result<std::vector<Monitor>> available_monitors() override;

  private:
    Result<> post(RequestKind kind);

    std::shared_ptr<ShellCore> m_core;
    WindowId m_id;
    std::string m_label;
};

} // namespace brisquel::shell
