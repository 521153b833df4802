/*
 * Builds, in a fixed order, the list of scripts that each top-level document receives, mixing the
 * bridge's own scripts with the caller's inputs. A failure to build the label metadata ends the
 * build with that error.
 */
#include "webview/injected_scripts.hpp"

#include "bridge/page_scripts.hpp"

namespace brisquel::webview {

std::string wrap_component_script(std::string_view script) {
    std::string wrapped = "(function () { ";
    wrapped += script;
    wrapped += " })();";
    return wrapped;
}

Result<std::vector<std::string>> injected_scripts(const InjectedScriptInputs& inputs) {
    std::vector<std::string> list;
    list.emplace_back(scripts::internals);
    list.emplace_back(inputs.bootstrap_script);
    list.push_back(BRISQUEL_TRY(scripts::label_metadata_script(inputs.window_label, inputs.webview_label)));
    std::string core;
    // The freezing script and the core bundle become one string, so the freeze runs before any of
    // the bundle's code.
    if (inputs.freeze_prototype)
        core = scripts::freeze_prototype;
    core += scripts::core_bundle;
    list.push_back(std::move(core));
    // Each non-empty component script gets its own function scope, so its top-level declarations
    // cannot meet another component's.
    for (std::string_view script : inputs.component_scripts)
        if (!script.empty())
            list.push_back(wrap_component_script(script));
    for (std::string_view script : inputs.page_api_scripts)
        if (!script.empty())
            list.emplace_back(script);
    if (inputs.zoom_hotkeys)
        list.emplace_back(scripts::zoom_hotkeys);
    return list;
}

} // namespace brisquel::webview
