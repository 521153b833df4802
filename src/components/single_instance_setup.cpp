/*
 * Decides at start-up whether this process owns the single-instance name, runs without it, or
 * forwards its launch and must end, and gives the name up at exit. The names are validated before
 * the bus is touched, and state keeps the first owner and name for the life of the process.
 */
#include "components/single_instance_setup.hpp"

#include "components/single_instance_address.hpp"
#include "components/single_instance_args.hpp"
#include "config/app_context.hpp"

namespace brisquel::components {

namespace {

void hand_over(const std::string& address, const BusNames& names, shell::AppHandle& app) {
    // The owner discards what it gets, so a list that cannot be read goes as an empty one.
    forward_launch(address, names, process_arguments().value_or(std::vector<std::string>{}),
                   forwarded_working_directory());
    // Cleared only after forward_launch returns, that is after the owner has answered or the call
    // failed.
    app.clear_resources();
}

} // namespace

Result<SetupOutcome> set_up_single_instance(SingleInstanceState& state,
                                            const SingleInstanceSettings& settings,
                                            const std::shared_ptr<shell::AppHandle>& app,
                                            const std::string& address) {
    // For example, a base "my-app" gives "my-app.SingleInstance" and the object path
    // "/my_app/SingleInstance".
    const BusNames names =
        derive_bus_names(bus_name_base(settings.name_override, app->context().config.identifier));
    // The exported object: the callback with a handle of its own.
    ForwardedLaunch on_launch = [app, callback = settings.callback](std::vector<std::string> argv,
                                                                    std::string cwd) {
        // The handle captured by copy lives as long as the export; with no callback, a forwarded
        // launch is dropped.
        if (callback)
            callback(*app, std::move(argv), std::move(cwd));
    };
    // Both checks return their error before any connection is opened.
    BRISQUEL_TRY_VOID(check_bus_address(address));
    BRISQUEL_TRY_VOID(check_bus_names(names));

    Claim claim = claim_bus_name(address, names, std::move(on_launch));
    if (claim.outcome == ClaimOutcome::NameTaken) {
        hand_over(address, names, *app);
        return SetupOutcome::HandedOver;
    }
    const bool owner = claim.outcome == ClaimOutcome::Owner;
    // Only the first owner is kept; a claimed owner not moved here is destroyed on return, which
    // unexports its object and closes its connection.
    if (owner && !state.owner)
        state.owner = std::move(claim.owner);
    // Recorded for Owner and Unprotected alike, and the first value wins.
    if (!state.well_known_name)
        state.well_known_name = names.well_known_name;
    return owner ? SetupOutcome::Owner : SetupOutcome::Unprotected;
}

void single_instance_run_event(SingleInstanceState& state, const shell::RunEvent& event) {
    if (event.kind == shell::RunEvent::Kind::Exit && state.owner)
        state.owner->release_name();
}

} // namespace brisquel::components
