// The session-bus side against a private bus daemon, with real peers.

#include "components/single_instance_bus.hpp"
#include "components/single_instance_introspection.hpp"

#include "private_bus.hpp"

#include <chrono>
#include <future>

namespace brisquel::components {
namespace {

using namespace std::chrono_literals;
using testing::LaunchRecorder;

// Runs against the private bus. call addresses the object exported under the well-known name and
// object path in names. recording turns a LaunchRecorder into the ForwardedLaunch callback. The
// recorder is captured by reference, so it must outlive every claim that holds the callback.
class SingleInstanceBus : public testing::PrivateBusTest {
  protected:
    // Calls a method of the exported object; the reply, or null with `error` set.
    static GVariantPtr call(GDBusConnection* connection, const BusNames& names, const char* interface,
                            const char* method, GVariant* body, GErrorPtr& error) {
        return GVariantPtr(g_dbus_connection_call_sync(
            connection, names.well_known_name.c_str(), names.object_path.c_str(), interface, method, body,
            nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, out(error)));
    }
    static ForwardedLaunch recording(LaunchRecorder& recorder) {
        return [&recorder](std::vector<std::string> argv, std::string cwd) {
            recorder.record(std::move(argv), std::move(cwd));
        };
    }
};

TEST_F(SingleInstanceBus, OwnerExportsTheInterfaceAndAnswersCalls) {
    // Each test derives its names from its own prefix, so tests that share the suite's single bus
    // daemon never compete for a name.
    const BusNames names = derive_bus_names("test.brisquel.serve");
    LaunchRecorder recorder;
    Claim claim = claim_bus_name(address(), names, recording(recorder));
    ASSERT_EQ(claim.outcome, ClaimOutcome::Owner);
    ASSERT_TRUE(claim.owner);
    auto client = peer();

    GErrorPtr error;
    auto xml = call(client.get(), names, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, error);
    ASSERT_TRUE(xml) << error->message;
    const gchar* document = nullptr;
    // The reply is "(s)", and "&s" borrows the string from it, so document is valid only while xml
    // is held.
    g_variant_get(xml.get(), "(&s)", &document);
    // The interface element must appear exactly, two spaces deeper than in its own text because it
    // sits inside the node.
    EXPECT_NE(std::string_view(document).find("  <interface name=\"org.SingleInstance.DBus\">\n"
                                              "    <method name=\"ExecuteCallback\">\n"
                                              "      <arg name=\"argv\" type=\"as\" direction=\"in\"/>\n"
                                              "      <arg name=\"cwd\" type=\"s\" direction=\"in\"/>\n"
                                              "    </method>\n"
                                              "  </interface>\n"),
              std::string_view::npos)
        << document;

    // The standard interfaces answer at the same path.
    EXPECT_TRUE(call(client.get(), names, "org.freedesktop.DBus.Peer", "Ping", nullptr, error))
        << error->message;
    EXPECT_TRUE(call(client.get(), names, "org.freedesktop.DBus.Properties", "GetAll",
                     g_variant_new("(s)", "org.SingleInstance.DBus"), error))
        << error->message;

    // The reply must be an empty tuple. The callback runs on the thread named "brisquel-bus", not
    // on the test thread, so the test waits on the recorder instead of reading it at once.
    auto reply = call(client.get(), names, "org.SingleInstance.DBus", "ExecuteCallback",
                      g_variant_new_parsed("(['/usr/bin/Brisquel', '--a', ''], '/home/u')"), error);
    ASSERT_TRUE(reply) << error->message;
    EXPECT_STREQ(g_variant_get_type_string(reply.get()), "()");
    auto launches = recorder.wait_for(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].argv, (std::vector<std::string>{"/usr/bin/Brisquel", "--a", ""}));
    EXPECT_EQ(launches[0].cwd, "/home/u");
    EXPECT_EQ(launches[0].thread_name, "brisquel-bus");

    // A body missing cwd, a body with one extra value, and an unknown member each get an error
    // reply. The count staying at one afterwards shows none of them reached the callback.
    for (auto [method, body] : {std::pair{"ExecuteCallback", g_variant_new_parsed("('/home/u',)")},
                                std::pair{"ExecuteCallback", g_variant_new_parsed("(['a'], '/', 'x')")},
                                std::pair{"Other", g_variant_new_parsed("(['a'], '/')")}}) {
        error.reset();
        EXPECT_FALSE(call(client.get(), names, "org.SingleInstance.DBus", method, body, error)) << method;
        EXPECT_TRUE(error) << method;
    }
    EXPECT_EQ(recorder.count(), 1u);
}

TEST_F(SingleInstanceBus, LaterLaunchFindsTheNameTakenAndForwards) {
    const BusNames names = derive_bus_names("test.brisquel.forward");
    LaunchRecorder recorder;
    Claim first = claim_bus_name(address(), names, recording(recorder));
    ASSERT_EQ(first.outcome, ClaimOutcome::Owner);

    LaunchRecorder unused;
    // A second claim on a held name neither becomes owner nor yields an owner object, and its
    // recorder must never be called.
    Claim second = claim_bus_name(address(), names, recording(unused));
    EXPECT_EQ(second.outcome, ClaimOutcome::NameTaken);
    EXPECT_FALSE(second.owner);

    // Two launches in quick succession are answered one after the other.
    forward_launch(address(), names, {"/usr/bin/Brisquel", "--x", "bad\xff"}, "/tmp");
    forward_launch(address(), names, {"/usr/bin/Brisquel"}, "/not/utf8/\xfe");
    // Launches are expected in the order of the forward_launch calls.
    auto launches = recorder.wait_for(2);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].argv, (std::vector<std::string>{"/usr/bin/Brisquel", "--x", "bad%FF"}));
    EXPECT_EQ(launches[0].cwd, "/tmp");
    EXPECT_EQ(launches[1].argv, (std::vector<std::string>{"/usr/bin/Brisquel"}));
    EXPECT_EQ(launches[1].cwd, "");
    EXPECT_EQ(unused.count(), 0u);
}

TEST_F(SingleInstanceBus, ReleasedNameGoesToTheNextLaunch) {
    const BusNames names = derive_bus_names("test.brisquel.release");
    LaunchRecorder recorder;
    Claim first = claim_bus_name(address(), names, recording(recorder));
    ASSERT_EQ(first.outcome, ClaimOutcome::Owner);

    // Released while the first connection stays open: only the release frees the name.
    first.owner->release_name();
    // The same name is claimed again on the same bus, and this must succeed because release_name
    // gave the name up.
    Claim next = claim_bus_name(address(), names, recording(recorder));
    EXPECT_EQ(next.outcome, ClaimOutcome::Owner);

    // An owner that goes away frees the name as its connection closes.
    next.owner.reset();
    Claim after_close = claim_bus_name(address(), names, recording(recorder));
    EXPECT_EQ(after_close.outcome, ClaimOutcome::Owner);
}

TEST_F(SingleInstanceBus, NameHeldWithoutTheInterfaceStillEndsTheHandOver) {
    const BusNames names = derive_bus_names("test.brisquel.squatter");
    // A plain peer takes the well-known name with RequestName but exports nothing, so a forward
    // meets a holder without the interface.
    auto squatter = peer();
    GErrorPtr error;
    GVariantPtr reply(g_dbus_connection_call_sync(
        squatter.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", names.well_known_name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, out(error)));
    ASSERT_TRUE(reply) << error->message;

    LaunchRecorder recorder;
    Claim claim = claim_bus_name(address(), names, recording(recorder));
    EXPECT_EQ(claim.outcome, ClaimOutcome::NameTaken);

    auto handed_over =
        std::async(std::launch::async, [&] { forward_launch(address(), names, {"prog"}, "/"); });
    EXPECT_EQ(handed_over.wait_for(10s), std::future_status::ready);
}

TEST_F(SingleInstanceBus, NoBusAtTheAddressLeavesTheInstanceUnprotected) {
    const BusNames names = derive_bus_names("test.brisquel.nobus");
    LaunchRecorder recorder;
    // Nothing listens at this path, so the claim reports BusUnusable with no owner, and forwarding
    // to it returns without delivering anything.
    Claim claim = claim_bus_name("unix:path=/nonexistent/brisquel/bus", names, recording(recorder));
    EXPECT_EQ(claim.outcome, ClaimOutcome::BusUnusable);
    EXPECT_FALSE(claim.owner);
    forward_launch("unix:path=/nonexistent/brisquel/bus", names, {"prog"}, "/");
    EXPECT_EQ(recorder.count(), 0u);
}

} // namespace
} // namespace brisquel::components
