/*
 * Claims the single-instance name on a bus and forwards later launches to whichever connection
 * holds it. claim_bus_name starts an executor thread and opens a connection there.
 * set_up_connection then exports the Introspectable and single-instance interfaces at the object
 * path and asks the bus for the name without queueing. Incoming calls arrive on that thread and go
 * through answer_single_instance_call and dispatch_single_instance_call to the BusOwner's stored
 * ForwardedLaunch. forward_launch opens its own connection, sends the arguments and working
 * directory, and closes it; BusOwner's destructor undoes the exports and closes the connection on
 * the executor thread.
 */
#include "components/single_instance_bus.hpp"

#include "components/single_instance_args.hpp"
#include "components/single_instance_introspection.hpp"

namespace brisquel::components {

namespace {

// Authenticates as a client and registers with the message bus, so the connection gets a unique
// name and may request well-known ones.
constexpr auto connection_flags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

constexpr const char* bus_service = "org.freedesktop.DBus";
constexpr const char* bus_path = "/org/freedesktop/DBus";
constexpr const char* bus_interface = "org.freedesktop.DBus";
constexpr const char* introspectable_interface = "org.freedesktop.DBus.Introspectable";

// Values from the D-Bus specification for RequestName: the do-not-queue flag, then the
// primary-owner and exists replies.
constexpr guint32 do_not_queue = 4;
constexpr guint32 reply_primary_owner = 1;
constexpr guint32 reply_exists = 3;

using NodeInfoPtr = GPtr<GDBusNodeInfo, g_dbus_node_info_unref>;

// user_data is the ForwardedLaunch given at registration. A success returns an empty reply; a
// NotFound error becomes UnknownMethod and any other error InvalidArgs, with the error message as
// its text.
void answer_single_instance_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                 gpointer user_data) {
    const auto& on_launch = *static_cast<const ForwardedLaunch*>(user_data);
    auto outcome = dispatch_single_instance_call(method, parameters, on_launch);
    if (outcome) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    const char* error_name = outcome.error().kind == ErrorKind::NotFound
                                 ? "org.freedesktop.DBus.Error.UnknownMethod"
                                 : "org.freedesktop.DBus.Error.InvalidArgs";
    g_dbus_method_invocation_return_dbus_error(invocation, error_name, outcome.error().message.c_str());
}

// Answers Introspect with our own document (see single_instance_introspection.cpp for why).
void answer_introspect(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer) {
    // Copied into a std::string so that a NUL-terminated pointer reaches g_variant_new, which
    // copies the text into the reply.
    const std::string document(introspection_document());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", document.c_str()));
}

constexpr GDBusInterfaceVTable single_instance_vtable = {answer_single_instance_call, nullptr, nullptr, {}};
constexpr GDBusInterfaceVTable introspectable_vtable = {answer_introspect, nullptr, nullptr, {}};

// Exports both interfaces at the path and requests the name; runs on the executor thread.
// `on_launch` must outlive the registration: calls dispatched after unregistration no longer reach it.
ClaimOutcome set_up_connection(GDBusConnection* connection, const BusNames& names, ForwardedLaunch& on_launch,
                               std::array<guint, 2>& registrations) {
    GErrorPtr error;
    const std::string document(introspection_document());
    // Parses the same document that is answered to Introspect, so the interface data used for the
    // registrations matches what peers read; a parse failure makes this claim unusable.
    NodeInfoPtr node(g_dbus_node_info_new_for_xml(document.c_str(), out(error)));
    if (!node)
        return ClaimOutcome::BusUnusable;
    GDBusInterfaceInfo* introspectable =
        g_dbus_node_info_lookup_interface(node.get(), introspectable_interface);
    GDBusInterfaceInfo* single_instance =
        g_dbus_node_info_lookup_interface(node.get(), single_instance_interface.data());

    // Ids are stored as soon as they are made, so if a later step fails the owner's destructor
    // still unregisters what was exported; a zero id is skipped there.
    registrations[0] =
        g_dbus_connection_register_object(connection, names.object_path.c_str(), introspectable,
                                          &introspectable_vtable, nullptr, nullptr, out(error));
    if (registrations[0] == 0)
        return ClaimOutcome::BusUnusable;
    // on_launch is only borrowed as user data, with no destroy notify; the BusOwner's field keeps
    // it.
    registrations[1] =
        g_dbus_connection_register_object(connection, names.object_path.c_str(), single_instance,
                                          &single_instance_vtable, &on_launch, nullptr, out(error));
    if (registrations[1] == 0)
        return ClaimOutcome::BusUnusable;

    // Blocks on the executor thread with the default timeout; with do-not-queue the bus answers at
    // once instead of queueing this connection behind the current owner.
    GVariantPtr reply(
        g_dbus_connection_call_sync(connection, bus_service, bus_path, bus_interface, "RequestName",
                                    g_variant_new("(su)", names.well_known_name.c_str(), do_not_queue),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, out(error)));
    if (!reply)
        return ClaimOutcome::BusUnusable;
    guint32 code = 0;
    g_variant_get(reply.get(), "(u)", &code);
    if (code == reply_primary_owner)
        return ClaimOutcome::Owner;
    if (code == reply_exists)
        return ClaimOutcome::NameTaken;
    // Any other reply counts as unusable.
    return ClaimOutcome::BusUnusable;
}

} // namespace

Result<> dispatch_single_instance_call(std::string_view method, GVariant* parameters,
                                       const ForwardedLaunch& on_launch) {
    // The member is checked before the body, so an unknown method with a malformed body reports
    // NotFound; a null body fails as InvalidArgs.
    if (method != execute_callback_method)
        return fail(ErrorKind::NotFound, "no method \"" + std::string(method) + "\" in interface " +
                                             std::string(single_instance_interface));
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)")))
        return fail(ErrorKind::InvalidArgs, "ExecuteCallback takes an array of strings followed by a string");

    std::vector<std::string> argv;
    GPtr<GVariantIter, g_variant_iter_free> arguments;
    const gchar* cwd = nullptr;
    GVariantIter* raw_arguments = nullptr;
    // The iterator returned for "as" is owned and freed through arguments; "&s" borrows cwd and
    // each argument from parameters, so both are copied into std::string before on_launch sees
    // them.
    g_variant_get(parameters, "(as&s)", &raw_arguments, &cwd);
    arguments.reset(raw_arguments);
    const gchar* argument = nullptr;
    while (g_variant_iter_next(arguments.get(), "&s", &argument))
        argv.emplace_back(argument);
    // Runs synchronously on the thread that answered the call, before the reply is sent, so the
    // caller's wait covers the handler.
    on_launch(std::move(argv), std::string(cwd));
    return {};
}

BusOwner::BusOwner(PrivateTag, std::unique_ptr<BusExecutor> executor, std::string well_known_name,
                   ForwardedLaunch on_launch)
    : m_executor(std::move(executor)), m_well_known_name(std::move(well_known_name)),
      m_on_launch(std::move(on_launch)) {}

BusOwner::~BusOwner() {
    if (!m_executor)
        return;
    // Runs on the executor thread, where the connection was made, and unregisters both ids before
    // closing, so no call can reach m_on_launch during teardown.
    m_executor->run([this] {
        for (guint id : m_registrations)
            if (id != 0)
                g_dbus_connection_unregister_object(m_connection.get(), id);
        if (m_connection)
            g_dbus_connection_close_sync(m_connection.get(), nullptr, nullptr);
        m_connection.reset();
    });
}

void BusOwner::release_name() {
    if (!m_connection)
        return;
    // Sent from the caller's thread rather than the executor's, with the default timeout; the
    // reply and any error are discarded, and a missing connection makes this a no-op.
    GVariantPtr reply(g_dbus_connection_call_sync(m_connection.get(), bus_service, bus_path, bus_interface,
                                                  "ReleaseName",
                                                  g_variant_new("(s)", m_well_known_name.c_str()), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

Claim claim_bus_name(const std::string& address, const BusNames& names, ForwardedLaunch on_launch) {
    auto executor = BusExecutor::start();
    // Without an executor thread there is no connection: the default Claim is BusUnusable with no
    // owner.
    if (!executor)
        return {};
    auto owner = std::make_unique<BusOwner>(BusOwner::PrivateTag{}, std::move(*executor),
                                            names.well_known_name, std::move(on_launch));

    ClaimOutcome outcome = ClaimOutcome::BusUnusable;
    // The lambda captures locals by reference; this relies on run finishing before outcome is read
    // below.
    owner->m_executor->run([&] {
        // Made here, with the executor's context as thread-default, so that calls of the objects
        // exported on this connection are delivered on the executor thread.
        owner->m_connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            address.c_str(), connection_flags, nullptr, nullptr, nullptr));
        if (owner->m_connection)
            outcome = set_up_connection(owner->m_connection.get(), names, owner->m_on_launch,
                                        owner->m_registrations);
    });
    if (outcome != ClaimOutcome::Owner)
        return {outcome, nullptr}; // the owner's destructor unexports and disconnects
    return {outcome, std::move(owner)};
}

void forward_launch(const std::string& address, const BusNames& names, const std::vector<std::string>& argv,
                    const std::string& cwd) {
    // A fresh connection made on the calling thread, independent of any owner, and closed after
    // the single call.
    auto connection = GObjectPtr<GDBusConnection>::adopt(
        g_dbus_connection_new_for_address_sync(address.c_str(), connection_flags, nullptr, nullptr, nullptr));
    if (!connection)
        return;

    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& argument : argv)
        g_variant_builder_add(&arguments, "s", carried_argument(argument).c_str());
    const bool cwd_is_text = g_utf8_validate(cwd.data(), static_cast<gssize>(cwd.size()), nullptr);
    // The "(ass)" format ends the builder and takes its array; the floating body is consumed by
    // the call below.
    GVariant* body = g_variant_new("(ass)", &arguments, cwd_is_text ? cwd.c_str() : "");

    // G_MAXINT means no time limit; the answer, a return or an error, changes nothing here.
    GVariantPtr reply(g_dbus_connection_call_sync(connection.get(), names.well_known_name.c_str(),
                                                  names.object_path.c_str(), single_instance_interface.data(),
                                                  execute_callback_method.data(), body, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, nullptr));
    // Closed only after the reply or error arrives, so the owner has already run its handler when
    // this returns.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
}

} // namespace brisquel::components
