#include "components/single_instance.hpp"

#include "components/single_instance_address.hpp"
#include "components/single_instance_setup.hpp"
#include "shell/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace brisquel::components {

namespace {

// A second launch ends here, after the hand-over: status 0, nothing printed, no run-event hook.
[[noreturn]] void end_second_launch() {
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

Result<shell::ShellComponent> make_single_instance_component(SingleInstanceSettings settings) {
    auto state = std::make_shared<SingleInstanceState>();
    shell::ComponentHooks hooks;
    hooks.setup = [state, settings = std::move(settings)](std::shared_ptr<shell::AppHandle> app,
                                                          const nlohmann::json&) -> Result<> {
        auto outcome = set_up_single_instance(*state, settings, app, session_bus_address());
        // Start-up cannot go on: one report, status 101, nothing torn down and no exit event.
        if (!outcome)
            shell::fatal("single-instance set-up failed: " + outcome.error().message);
        if (*outcome == SetupOutcome::HandedOver)
            end_second_launch();
        return {};
    };
    hooks.run_event = [state](shell::AppHandle&, const shell::RunEvent& event) {
        single_instance_run_event(*state, event);
    };
    return shell::ShellComponent::create("single-instance", std::move(hooks));
}

} // namespace brisquel::components
