#pragma once
// The "single-instance" component: one running instance per session bus.

#include "shell/api.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brisquel::components {

// Called on the bus connection's executor thread for every later launch.
using SecondInstanceCallback =
    std::function<void(shell::AppHandle& app, std::vector<std::string> argv, std::string cwd)>;

struct SingleInstanceSettings {
    std::optional<std::string> name_override; // none: the bus name derives from the identifier
    SecondInstanceCallback callback;
};

[[nodiscard]] Result<shell::ShellComponent> make_single_instance_component(SingleInstanceSettings settings);

} // namespace brisquel::components
