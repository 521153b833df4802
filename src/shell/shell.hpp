#pragma once
// The shell: the GTK application, the GUI event loop, the component list and the open windows.
// Built once on the main thread from the builder and the application context; run() hands the
// main thread to the loop and never returns.

#include "shell/api.hpp"
#include "shell/builder.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace brisquel::config {
struct AppContext;
}

namespace brisquel::shell {

// Report texts of the failures that stop start-up (status 101).
inline constexpr std::string_view backend_failure_text = "Failed to initialize gtk backend!";
inline constexpr std::string_view startup_failure_text = "Kabuk başlatılamadı";
inline constexpr std::string_view setup_failure_text = "Failed to setup app: ";

using RunEventCallback = std::function<void(AppHandle& app, const RunEvent& event)>;

class ShellCore;

class Shell {
  public:
    // The error's message is the complete report text.
    [[nodiscard]] static Result<Shell> build(ShellBuilder builder, config::AppContext context);

    // Runs the loop on the main thread; the process ends inside, with the loop's exit code.
    [[noreturn]] void run(RunEventCallback callback);

    std::shared_ptr<AppHandle> handle() const;

  private:
    explicit Shell(std::shared_ptr<ShellCore> core) : m_core(std::move(core)) {}
    std::shared_ptr<ShellCore> m_core;
};

} // namespace brisquel::shell
