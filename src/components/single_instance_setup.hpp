#pragma once
// What the "single-instance" component's hooks do, apart from ending the process: the set-up
// decides between owner, unprotected and second launch; the exit event gives the name up.

#include "components/single_instance.hpp"
#include "components/single_instance_bus.hpp"

#include <memory>
#include <optional>
#include <string>

namespace brisquel::components {

// Kept by the component for the life of the process.
struct SingleInstanceState {
    std::unique_ptr<BusOwner> owner;            // only when the name was obtained
    std::optional<std::string> well_known_name; // whenever start-up goes on
};

enum class SetupOutcome {
    Owner,       // this instance owns the name and answers later launches
    Unprotected, // the bus could not be used; this instance runs on its own
    HandedOver,  // another instance owns the name: the launch was forwarded, the process must end
};

// Derives the names, checks `address` and the names, claims the name and, when it is taken,
// forwards this launch and clears the application's resource tables. Fails (start-up must stop)
// on an address that cannot be parsed or an invalid name or path.
[[nodiscard]] Result<SetupOutcome> set_up_single_instance(SingleInstanceState& state,
                                                          const SingleInstanceSettings& settings,
                                                          const std::shared_ptr<shell::AppHandle>& app,
                                                          const std::string& address);

// Ignores every event but the final exit, at which it releases the name if this instance owns it.
void single_instance_run_event(SingleInstanceState& state, const shell::RunEvent& event);

} // namespace brisquel::components
