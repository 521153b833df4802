#pragma once
// The ordered list of components a shell runs, and the rules for adding to it and calling its
// hooks. Plain C++: the GUI event loop calls into it from the main thread.

#include "config/command_id.hpp"
#include "shell/api.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::shell {

// Names no component made from outside the shell may carry.
inline constexpr std::string_view core_component_name = "core";
inline constexpr std::string_view reserved_component_name = config::channel_component_name;

// Each component's configuration value by component name; a component without an entry gets null.
using ComponentConfigs = std::map<std::string, nlohmann::json, std::less<>>;

class ComponentList {
  public:
    // Removes any component of the same name, then appends `component` at the end.
    void add(ShellComponent component);

    // The shell's own components, which may carry a reserved name.
    [[nodiscard]] static ShellComponent make_own(std::string name, ComponentHooks hooks);

    // Calls the set-up step of every component in list order, each at most once over the life of
    // the list; the first failure stops the pass.
    [[nodiscard]] Result<> run_setups(const std::shared_ptr<AppHandle>& app, const ComponentConfigs& config_of_all);
    // Same for one component (the last one added).
    [[nodiscard]] Result<> run_setup_of_last(const std::shared_ptr<AppHandle>& app,
                                             const ComponentConfigs& config_of_all);

    void deliver_window_ready(const std::shared_ptr<WindowOps>& window);
    void deliver_run_event(AppHandle& app, const RunEvent& event);

    ShellComponent* find(std::string_view name);
    const std::vector<ShellComponent>& items() const { return m_items; }
    // The own page scripts of the components, in list order; components without one are skipped.
    std::vector<std::string_view> page_scripts() const;

  private:
    std::vector<ShellComponent> m_items;
};

} // namespace brisquel::shell
