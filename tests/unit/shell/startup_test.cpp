#include "main/context_thread.hpp"
#include "main/program_components.hpp"
#include "main/runtime_start.hpp"
#include "shell/fatal.hpp"

#include "../common/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace brisquel {
namespace {

// A registered component: its name and which hooks it carries.
struct Registered {
    std::string name;
    bool setup, window_ready, run_event, command;
    bool operator==(const Registered&) const = default;
    friend void PrintTo(const Registered& r, std::ostream* os) {
        *os << r.name << " (setup " << r.setup << ", window-ready " << r.window_ready << ", run-event "
            << r.run_event << ", command " << r.command << ")";
    }
};

std::vector<Registered> program_components() {
    shell::ShellBuilder builder("key", "script");
    add_program_components(builder);
    std::vector<Registered> registered;
    for (const auto& component : builder.components.items()) {
        const auto& hooks = component.hooks();
        registered.push_back({component.name(), bool(hooks.setup), bool(hooks.window_ready), bool(hooks.run_event),
                              bool(hooks.command)});
    }
    return registered;
}

const Registered single_instance{"single-instance", true, false, true, false};
const Registered window_state{"window-state", true, true, true, true};

// The run-event hooks run in list order, so this order is also the order of the exit hooks: the
// bus name is given up before the window-state file is written.
TEST(ProgramComponentsTest, SingleInstanceThenWindowStateWithTheirHooks) {
    testing::ScopedEnvironment saved({"BRISQUEL_AUTOMATION"});
    for (const char* value : {static_cast<const char*>(nullptr), "TRUE", "1", "", "true "}) {
        if (value)
            ::setenv("BRISQUEL_AUTOMATION", value, 1);
        else
            ::unsetenv("BRISQUEL_AUTOMATION");
        EXPECT_EQ(program_components(), (std::vector<Registered>{single_instance, window_state}))
            << (value ? value : "(unset)");
    }
}

// A driven launch neither hands over to a running instance nor takes the name from the user's
// own later launches; its window state is read and saved as usual.
TEST(ProgramComponentsTest, UnderAutomationOnlyWindowState) {
    testing::ScopedEnvironment saved({"BRISQUEL_AUTOMATION"});
    ::setenv("BRISQUEL_AUTOMATION", "true", 1);
    EXPECT_EQ(program_components(), std::vector<Registered>{window_state});
}

TEST(ContextThreadTest, StackIsEightMebibytesUnlessTheSystemNeedsMore) {
    EXPECT_EQ(context_stack_size(16384), 8388608u);
    EXPECT_EQ(context_stack_size(16 * 1024 * 1024), 16u * 1024 * 1024);
    EXPECT_EQ(round_up_to_page(8388608, 4096), 8388608u);
    EXPECT_EQ(round_up_to_page(8388609, 4096), 8388608u + 4096);
    EXPECT_EQ(round_up_to_page(8388608, 65536 * 3), 65536u * 3 * 43);
}

TEST(ContextThreadTest, BuildsOnANamedThreadOfItsOwnWithTheLargeStack) {
    std::string name;
    std::size_t stack = 0;
    bool other_thread = false;
    const pthread_t caller = pthread_self();
    auto context = build_context_on_thread([&]() -> Result<config::AppContext> {
        std::array<char, 32> buffer{};
        pthread_getname_np(pthread_self(), buffer.data(), buffer.size());
        name = buffer.data();
        other_thread = !pthread_equal(caller, pthread_self());
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        return build_program_context();
    });
    ASSERT_TRUE(context.has_value()) << context.error().message;
    EXPECT_EQ(context->config.identifier, "com.varnolux.tindral.desktop");
    EXPECT_EQ(name, "context-build");
    EXPECT_TRUE(other_thread);
    EXPECT_GE(stack, 8388608u);
}

TEST(ContextThreadDeathTest, AFailedBuildReportsOnItsThreadThenTheFixedLineAndExits101) {
    auto literals = config::compiled_in_literals();
    literals.frontend_location = "https://exa mple.com/";
    EXPECT_EXIT(
        {
            (void)build_context_on_thread([&] {
                return config::build_app_context_from(literals, config::AssetStore{}, std::source_location::current());
            });
        },
        ::testing::ExitedWithCode(101),
        "thread 'context-build' stopped at src/main/context_thread\\.cpp:.*\n"
        "tests/unit/shell/startup_test\\.cpp:[0-9]+:[0-9]+: .*frontend location.*\n"
        "building the application context failed\n$");
}

TEST(FatalTest, ReportNamesTheThreadTheTreePositionAndTheText) {
    const std::string report = shell::fatal_report("Failed to setup app: no", std::source_location::current());
    EXPECT_TRUE(report.starts_with("thread '")) << report;
    EXPECT_NE(report.find("' stopped at tests/unit/shell/startup_test.cpp:"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with(":\nFailed to setup app: no\n")) << report;
}

TEST(FatalDeathTest, FatalWritesTheReportAndExits101) {
    EXPECT_EXIT(shell::fatal("Kabuk başlatılamadı: x"), ::testing::ExitedWithCode(101), "Kabuk başlatılamadı: x\n$");
}

// Runs `start_runtime` in a child whose descriptors 0 to 2 were closed beforehand, and reports what
// the child found afterwards through its exit status: bit 0 set when SIGPIPE is ignored, bits 1 to
// 3 when descriptors 0, 1 and 2 are open on /dev/null.
int runtime_start_in_child(bool close_standard) {
    pid_t child = fork();
    if (child == 0) {
        if (close_standard) {
            close(0);
            close(1);
            close(2);
        }
        start_runtime();
        int found = 0;
        struct sigaction current {};
        sigaction(SIGPIPE, nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            found |= 1;
        struct stat null_stat {};
        stat("/dev/null", &null_stat);
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat fd_stat {};
            if (fstat(fd, &fd_stat) == 0 && fd_stat.st_rdev == null_stat.st_rdev && S_ISCHR(fd_stat.st_mode))
                found |= 2 << fd;
        }
        _exit(found);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RuntimeStartTest, IgnoresSigpipeAndOpensClosedStandardDescriptorsOnDevNull) {
    EXPECT_EQ(runtime_start_in_child(true), 0b1111);
    // Open descriptors are left alone: the test's own are not /dev/null (at least not all of them
    // under CTest, which pipes stdout), and SIGPIPE is ignored all the same.
    EXPECT_EQ(runtime_start_in_child(false) & 1, 1);
}

TEST(RuntimeStartTest, LeavesSigintAndSigtermAtTheirDefaults) {
    pid_t child = fork();
    if (child == 0) {
        start_runtime();
        struct sigaction interrupt {};
        struct sigaction terminate {};
        sigaction(SIGINT, nullptr, &interrupt);
        sigaction(SIGTERM, nullptr, &terminate);
        _exit(interrupt.sa_handler == SIG_DFL && terminate.sa_handler == SIG_DFL ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace brisquel
