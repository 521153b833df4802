// Gives the page-script tests what the program itself would inject, so they never render a script
// with a copy of the shell's code:
//
//   page_script_tool <invocation key> <window label> <web-view label>
//
// writes one JSON object to standard output: the message bridge, the internals object, the
// bootstrap script rendered with the key, the label metadata script, the core bundle (each as the
// program holds it), and the command names of every built-in component's manifest in the
// permission catalogue ("core:window" as "window").
#include "bridge/bootstrap.hpp"
#include "bridge/page_scripts.hpp"
#include "config/permissions.hpp"

#include <nlohmann/json.hpp>

#include <iostream>

namespace {

int report(const std::string& what) {
    std::cerr << "page_script_tool: " << what << '\n';
    return 1;
}

nlohmann::json component_commands() {
    nlohmann::json out = nlohmann::json::object();
    constexpr std::string_view prefix = "core:";
    for (const auto& [key, manifest] : brisquel::config::build_permission_catalogue()) {
        if (!key.starts_with(prefix))
            continue;
        nlohmann::json& commands = out[key.substr(prefix.size())] = nlohmann::json::array();
        for (const auto& [id, entry] : manifest.permissions)
            for (const std::string& command : entry.allowed_commands)
                commands.push_back(command);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    using namespace brisquel;
    if (argc != 4)
        return report("usage: page_script_tool <invocation key> <window label> <web-view label>");
    const auto bootstrap = bridge::render_bootstrap_script(argv[1]);
    if (!bootstrap)
        return report("bootstrap script: " + bootstrap.error().message);
    const auto metadata = scripts::label_metadata_script(argv[2], argv[3]);
    if (!metadata)
        return report("label metadata script: " + metadata.error().message);
    const nlohmann::json out = {
        {"message_bridge", scripts::message_bridge},
        {"internals", scripts::internals},
        {"bootstrap", *bootstrap},
        {"label_metadata", *metadata},
        {"core_bundle", scripts::core_bundle},
        {"freeze_prototype", scripts::freeze_prototype},
        {"commands", component_commands()},
    };
    std::cout << out.dump() << '\n';
    return std::cout.flush() ? 0 : 1;
}
