/*
 * Keeps the shell's components in one vector whose order is the order every hook runs in. Adding a
 * component replaces any entry with the same name by erasing it and appending the new one, so a
 * replacement moves to the end. Each set-up step is taken out of its component before it runs, so
 * a later pass, or run_setup_of_last after run_setups, skips it. Each step gets its own entry from
 * the configuration map, or a shared null value.
 */
#include "shell/component_list.hpp"

#include <algorithm>

namespace brisquel::shell {

Result<ShellComponent> ShellComponent::create(std::string name, ComponentHooks hooks) {
    // Only outside callers come through here; make_own skips this check for the shell's own
    // components.
    if (name == core_component_name || name == reserved_component_name)
        return fail(ErrorKind::InvalidArgs, "the component name \"" + name + "\" is reserved by the shell");
    return ShellComponent(std::move(name), std::move(hooks));
}

ShellComponent ComponentList::make_own(std::string name, ComponentHooks hooks) {
    return ShellComponent(std::move(name), std::move(hooks));
}

void ComponentList::add(ShellComponent component) {
    // Erasing first keeps names unique: adding "window-state" twice leaves one entry, the later
    // one, at the end.
    std::erase_if(m_items, [&](const ShellComponent& c) { return c.name() == component.name(); });
    m_items.push_back(std::move(component));
}

namespace {

// The component's configuration value: its entry in the configuration's component settings, or
// null when there is none.
const nlohmann::json& config_for(const ComponentConfigs& config_of_all, const std::string& name) {
    // This is static so that the returned reference stays valid after the call when there is no
    // entry.
    static const nlohmann::json null_value;
    auto it = config_of_all.find(name);
    return it == config_of_all.end() ? null_value : it->second;
}

Result<> run_one(ShellComponent& component, const std::shared_ptr<AppHandle>& app,
                 const ComponentConfigs& config_of_all) {
    // The step is taken rather than copied, so it runs at most once even when it fails.
    auto setup = component.take_setup();
    if (!setup)
        return {};
    return setup(app, config_for(config_of_all, component.name()));
}

} // namespace

Result<> ComponentList::run_setups(const std::shared_ptr<AppHandle>& app, const ComponentConfigs& config_of_all) {
    // Indexes, not iterators: a set-up step may not add components, but it must not be able to
    // invalidate the loop if it ever does.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        BRISQUEL_TRY_VOID(run_one(m_items[i], app, config_of_all));
    return {};
}

Result<> ComponentList::run_setup_of_last(const std::shared_ptr<AppHandle>& app,
                                          const ComponentConfigs& config_of_all) {
    if (m_items.empty())
        return {};
    // add appends, so the last item is the component added most recently.
    return run_one(m_items.back(), app, config_of_all);
}

void ComponentList::deliver_window_ready(const std::shared_ptr<WindowOps>& window) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (auto& hook = m_items[i].hooks().window_ready)
            hook(window);
    }
}

void ComponentList::deliver_run_event(AppHandle& app, const RunEvent& event) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (auto& hook = m_items[i].hooks().run_event)
            hook(app, event);
    }
}

ShellComponent* ComponentList::find(std::string_view name) {
    // Names are unique after add, so the first match is the only one.
    auto it = std::ranges::find_if(m_items, [&](const ShellComponent& c) { return c.name() == name; });
    return it == m_items.end() ? nullptr : &*it;
}

std::vector<std::string_view> ComponentList::page_scripts() const {
    std::vector<std::string_view> scripts;
    for (const auto& c : m_items) {
        if (!c.hooks().page_script.empty())
            scripts.push_back(c.hooks().page_script);
    }
    return scripts;
}

} // namespace brisquel::shell
