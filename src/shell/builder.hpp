#pragma once
// What run_shell fills before the shell is built: the invocation key, the rendered bootstrap
// script, the program's components and the defaults the shell runs with.

#include "shell/api.hpp"
#include "shell/component_list.hpp"

#include <functional>
#include <string>

namespace brisquel::shell {

class Shell;

struct ShellBuilder {
    ShellBuilder(std::string key, std::string script)
        : invocation_key(std::move(key)), bootstrap_script(std::move(script)) {}

    // A component of the same name added before is replaced (the new one goes to the end).
    ShellBuilder& add(ShellComponent component) {
        components.add(std::move(component));
        return *this;
    }

    std::string invocation_key;
    std::string bootstrap_script;
    ComponentList components;
    // Runs once the configured windows exist; the default does nothing.
    std::function<Result<>(AppHandle&)> setup = [](AppHandle&) -> Result<> { return {}; };
    // Off: the GUI event loop may only be created on the process's main thread.
    bool any_thread = false;
};

} // namespace brisquel::shell
