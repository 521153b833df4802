// The component's set-up and exit-event behaviour against a private bus daemon.

#include "components/single_instance_args.hpp"
#include "components/single_instance_setup.hpp"

#include "../common/scoped_environment.hpp"
#include "fake_app.hpp"
#include "private_bus.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace brisquel::components {
namespace {

using testing::FakeApp;
using testing::LaunchRecorder;

// A unix socket path that does not exist: the address parses but connecting fails, which yields
// the unprotected outcome.
constexpr const char* no_bus = "unix:path=/nonexistent/brisquel/bus";

class SingleInstanceSetup : public testing::PrivateBusTest {
  protected:
    // Settings whose callback records, and checks that it is handed the app it was set up with.
    SingleInstanceSettings settings_for(const std::string& base, LaunchRecorder& recorder,
                                        const std::shared_ptr<FakeApp>& app) {
        // The recorder is captured by reference, so it must outlive any launch the owner may still
        // forward.
        return {base, [&recorder, expected = app.get()](shell::AppHandle& got, std::vector<std::string> argv,
                                                        std::string cwd) {
                    EXPECT_EQ(&got, expected);
                    recorder.record(std::move(argv), std::move(cwd));
                }};
    }
    static shell::RunEvent event(shell::RunEvent::Kind kind) {
        shell::RunEvent e;
        e.kind = kind;
        return e;
    }
};

// The owner must keep its name through every event kind except Exit, and only Exit releases it.
TEST_F(SingleInstanceSetup, OwnerKeepsTheNameUntilTheExitEvent) {
    auto app = std::make_shared<FakeApp>();
    LaunchRecorder recorder;
    SingleInstanceState state;
    auto outcome =
        set_up_single_instance(state, settings_for("test.setup.owner", recorder, app), app, address());
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, SetupOutcome::Owner);
    EXPECT_TRUE(state.owner);
    EXPECT_EQ(state.well_known_name, "test.setup.owner.SingleInstance");

    for (auto kind : {shell::RunEvent::Kind::Ready, shell::RunEvent::Kind::ExitRequested,
                      shell::RunEvent::Kind::WindowEvent, shell::RunEvent::Kind::WebviewEvent}) {
        single_instance_run_event(state, event(kind));
        EXPECT_TRUE(name_has_owner("test.setup.owner.SingleInstance")) << static_cast<int>(kind);
    }
    single_instance_run_event(state, event(shell::RunEvent::Kind::Exit));
    EXPECT_FALSE(name_has_owner("test.setup.owner.SingleInstance"));
    // Releasing the name must not clear the app's resources; only the handing-over side does that.
    EXPECT_EQ(app->clear_resources_calls(), 0);
}

TEST_F(SingleInstanceSetup, IdentifierIsTheBaseWithoutAnOverride) {
    auto app = std::make_shared<FakeApp>();
    app->mutable_context().config.identifier = "test.setup.from-identifier";
    LaunchRecorder recorder;
    SingleInstanceState state;
    SingleInstanceSettings settings = settings_for("unused", recorder, app);
    // Without an override, the base comes from the app's config identifier, so "unused" never
    // reaches the bus.
    settings.name_override.reset();
    auto outcome = set_up_single_instance(state, settings, app, address());
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, SetupOutcome::Owner);
    EXPECT_TRUE(name_has_owner("test.setup.from-identifier.SingleInstance"));
}

// Both instances run in this test process, so the forwarded argv and cwd must equal this process's
// own.
TEST_F(SingleInstanceSetup, SecondLaunchForwardsItsArgumentsAndClearsResources) {
    auto owner_app = std::make_shared<FakeApp>();
    LaunchRecorder recorder;
    SingleInstanceState owner_state;
    ASSERT_EQ(set_up_single_instance(owner_state, settings_for("test.setup.handover", recorder, owner_app),
                                     owner_app, address()),
              SetupOutcome::Owner);

    auto second_app = std::make_shared<FakeApp>();
    LaunchRecorder never;
    SingleInstanceState second_state;
    auto outcome = set_up_single_instance(
        second_state, settings_for("test.setup.handover", never, second_app), second_app, address());
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, SetupOutcome::HandedOver);
    // The handing-over side clears its app's resources exactly once and keeps no owner or name.
    EXPECT_EQ(second_app->clear_resources_calls(), 1);
    EXPECT_FALSE(second_state.owner);
    EXPECT_FALSE(second_state.well_known_name);

    // Forwarding happens asynchronously, so the test waits for the first recorded launch instead
    // of reading at once.
    auto launches = recorder.wait_for(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].argv, process_arguments().value());
    EXPECT_EQ(launches[0].cwd, std::filesystem::current_path().string());
    // The owner's callback runs on the bus thread, not the test thread.
    EXPECT_EQ(launches[0].thread_name, "brisquel-bus");
    EXPECT_EQ(never.count(), 0u);
    EXPECT_EQ(owner_app->clear_resources_calls(), 0);
}

// A bus that cannot be reached is not an error: set-up succeeds as Unprotected and still records
// the name it would have used.
TEST_F(SingleInstanceSetup, UnusableBusLeavesTheInstanceUnprotected) {
    auto app = std::make_shared<FakeApp>();
    LaunchRecorder recorder;
    SingleInstanceState state;
    auto outcome =
        set_up_single_instance(state, settings_for("test.setup.nobus", recorder, app), app, no_bus);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, SetupOutcome::Unprotected);
    EXPECT_FALSE(state.owner);
    EXPECT_EQ(state.well_known_name, "test.setup.nobus.SingleInstance");
    single_instance_run_event(state, event(shell::RunEvent::Kind::Exit)); // nothing to release
    EXPECT_EQ(app->clear_resources_calls(), 0);
}

// Only an address that cannot be parsed stops start-up; one that parses is handed to connecting,
// which tries its entries in turn: a later entry that reaches the bus makes this instance the owner.
TEST_F(SingleInstanceSetup, AddressStopsOnlyWhenItCannotBeParsed) {
    // Autolaunching needs a display; without one it fails like any other unreachable bus.
    const brisquel::testing::ScopedEnvironment environment{"DISPLAY"};
    // Removing DISPLAY makes the autolaunch case fail like an unreachable bus instead of trying to
    // start one.
    g_unsetenv("DISPLAY");
    enum class Expect { Stop, Owner, Unprotected };
    const std::string live = address();
    struct Case {
        std::string address;
        Expect expect;
    };
    // A parse error anywhere stops start-up, even when a live entry follows it, as in
    // "unix:path=/a b;" + live. Otherwise the first entry that reaches the bus makes this instance
    // owner, and if none does it runs unprotected.
    const Case cases[] = {
        {"this is no address", Expect::Stop},
        {"", Expect::Stop},
        {"unix:path=/a b;" + live, Expect::Stop},
        {live + ";unix:path", Expect::Stop},
        {live, Expect::Owner},
        {"nosuch:x=1;" + live, Expect::Owner},
        {"unixexec:path=/bin/true;" + live, Expect::Owner},
        {std::string(no_bus) + ";" + live, Expect::Owner},
        {";" + live + ";", Expect::Owner},
        {"nosuch:x=1", Expect::Unprotected},
        {"autolaunch:", Expect::Unprotected},
        {"unixexec:path=/bin/true", Expect::Unprotected},
        {"tcp:host=127.0.0.1,port=1,bind=*", Expect::Unprotected},
        {"unix:", Expect::Unprotected},
        {"unix:path=/nonexistent,abstract=x;nosuch:", Expect::Unprotected},
    };
    // Each case reuses the same base, so each case must leave the name free for the next one.
    for (const auto& c : cases) {
        auto app = std::make_shared<FakeApp>();
        LaunchRecorder recorder;
        SingleInstanceState state;
        auto outcome = set_up_single_instance(state, settings_for("test.setup.addresses", recorder, app), app,
                                              c.address);
        switch (c.expect) {
        case Expect::Stop:
            ASSERT_FALSE(outcome) << c.address;
            EXPECT_EQ(outcome.error().kind, ErrorKind::Parse) << c.address;
            EXPECT_FALSE(state.well_known_name) << c.address;
            break;
        case Expect::Owner:
            ASSERT_TRUE(outcome) << c.address << ": " << outcome.error().message;
            EXPECT_EQ(*outcome, SetupOutcome::Owner) << c.address;
            EXPECT_TRUE(name_has_owner("test.setup.addresses.SingleInstance")) << c.address;
            break;
        case Expect::Unprotected:
            ASSERT_TRUE(outcome) << c.address << ": " << outcome.error().message;
            EXPECT_EQ(*outcome, SetupOutcome::Unprotected) << c.address;
            EXPECT_EQ(state.well_known_name, "test.setup.addresses.SingleInstance") << c.address;
            break;
        }
        // An owner connection is kept only in the Owner case; stopped and unprotected runs keep
        // none.
        EXPECT_EQ(state.owner != nullptr, c.expect == Expect::Owner) << c.address;
        // Delivering Exit releases the name, so the next Owner case does not hand over to this
        // one.
        single_instance_run_event(state, event(shell::RunEvent::Kind::Exit));
        EXPECT_FALSE(name_has_owner("test.setup.addresses.SingleInstance")) << c.address;
    }
}

// The "invalid name" case uses the live bus, so its failure can come only from the name check,
// while the bad-address case has a valid base.
TEST_F(SingleInstanceSetup, StopsOnAnUnparsableAddressOrInvalidNames) {
    struct Case {
        const char* what;
        std::string base;
        std::string address;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"unparsable address", "test.setup.bad-address", "not an address", ErrorKind::Parse},
        {"invalid name", "test.1setup", "", ErrorKind::InvalidArgs},
    };
    for (const auto& c : cases) {
        auto app = std::make_shared<FakeApp>();
        LaunchRecorder recorder;
        SingleInstanceState state;
        auto outcome = set_up_single_instance(state, settings_for(c.base, recorder, app), app,
                                              c.address.empty() ? address() : c.address);
        ASSERT_FALSE(outcome) << c.what;
        EXPECT_EQ(outcome.error().kind, c.kind) << c.what;
        EXPECT_FALSE(state.owner) << c.what;
        // A stopped set-up must not leave the name owned on the bus.
        EXPECT_FALSE(name_has_owner(c.base + ".SingleInstance")) << c.what;
    }
}

} // namespace
} // namespace brisquel::components
