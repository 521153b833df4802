#include "shell/app_handle.hpp"

#include "shell/shell_core.hpp"

namespace brisquel::shell {

namespace {

// Holds the core for as long as a component keeps the handle; the core lives for the whole process
// anyway, since the process ends inside the loop.
class ShellAppHandle final : public AppHandle {
  public:
    explicit ShellAppHandle(std::shared_ptr<ShellCore> core) : m_core(std::move(core)) {}

    const config::AppContext& context() const override { return m_core->context(); }

    std::shared_ptr<WindowOps> window(std::string_view label) override {
        auto listing = m_core->find_by_label(label);
        return listing ? m_core->window_ops(*listing) : nullptr;
    }

    std::shared_ptr<WindowOps> window_of_webview(std::string_view webview_label) override {
        auto listing = m_core->find_by_webview(webview_label);
        return listing ? m_core->window_ops(*listing) : nullptr;
    }

    std::vector<std::shared_ptr<WindowOps>> windows() override {
        std::vector<std::shared_ptr<WindowOps>> all;
        for (const auto& listing : m_core->listings())
            all.push_back(m_core->window_ops(listing));
        return all;
    }

    // The shell registers no resources of its own for the application, its windows or web views,
    // so there is nothing to drop.
    void clear_resources() override {}

  private:
    std::shared_ptr<ShellCore> m_core;
};

} // namespace

std::shared_ptr<AppHandle> make_app_handle(std::shared_ptr<ShellCore> core) {
    return std::make_shared<ShellAppHandle>(std::move(core));
}

} // namespace brisquel::shell
