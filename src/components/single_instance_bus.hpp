#pragma once
// The session-bus side of the single-instance component: claiming the well-known name with the
// exported object, forwarding a later launch to the owner, and giving the name up.

#include "common/error.hpp"
#include "common/gobject_ptr.hpp"
#include "components/bus_executor.hpp"
#include "components/single_instance_names.hpp"

#include <gio/gio.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::components {

// Receives what a later launch forwarded; runs on the owner's executor thread.
using ForwardedLaunch = std::function<void(std::vector<std::string> argv, std::string cwd)>;

// Handles one call of the exported interface: an "ExecuteCallback" whose body is an array of
// strings followed by a string goes to `on_launch` and succeeds; a body of another type fails with
// ErrorKind::InvalidArgs and another member with ErrorKind::NotFound, `on_launch` not called.
[[nodiscard]] Result<> dispatch_single_instance_call(std::string_view method, GVariant* parameters,
                                                     const ForwardedLaunch& on_launch);

class BusOwner;

enum class ClaimOutcome {
    Owner,       // the name was obtained
    NameTaken,   // another connection owns the name: this is a later launch
    BusUnusable, // no bus, refused connection or authentication, or the name refused otherwise
};

struct Claim {
    ClaimOutcome outcome = ClaimOutcome::BusUnusable;
    std::unique_ptr<BusOwner> owner; // set for Owner only
};

// The connection of the instance that owns the name. Holding it keeps the name owned and the
// object exported; calls arrive on its executor thread.
class BusOwner {
  private:
    // Only the factory can make one.
    struct PrivateTag {
        explicit PrivateTag() = default;
    };

  public:
    BusOwner(PrivateTag, std::unique_ptr<BusExecutor> executor, std::string well_known_name,
             ForwardedLaunch on_launch);
    ~BusOwner();

    BusOwner(const BusOwner&) = delete;
    BusOwner& operator=(const BusOwner&) = delete;

    // Sends the bus's ReleaseName for the name and waits for the answer, which is ignored.
    void release_name();

  private:
    friend Claim claim_bus_name(const std::string&, const BusNames&, ForwardedLaunch);

    // Declared first so that it is destroyed last: the connection is torn down on its thread.
    std::unique_ptr<BusExecutor> m_executor;
    std::string m_well_known_name;
    ForwardedLaunch m_on_launch; // the exported object's handler; lives as long as the export
    GObjectPtr<GDBusConnection> m_connection;
    std::array<guint, 2> m_registrations{};
};

// Connects to the bus at `address` from a new executor thread, exports the object at the object
// path and requests the well-known name with do-not-queue. Blocks until this has finished.
[[nodiscard]] Claim claim_bus_name(const std::string& address, const BusNames& names,
                                   ForwardedLaunch on_launch);

// Opens a new connection and calls "ExecuteCallback" on the owner with (argv, cwd), waiting for the
// reply without a time limit. Every failure is ignored. Arguments that are not UTF-8 are carried
// as carried_argument() gives them; a cwd that is not UTF-8 goes as "".
void forward_launch(const std::string& address, const BusNames& names, const std::vector<std::string>& argv,
                    const std::string& cwd);

} // namespace brisquel::components
