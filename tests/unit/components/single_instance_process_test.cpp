// Whole processes around the component on a private bus: the owner, later launches that hand
// over, the start-up stop and the unprotected run.

#include "private_bus.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace brisquel::components {
namespace {

// Result of one launcher run; status stays -1 unless the process exited normally.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

using SubprocessPtr = GObjectPtr<GSubprocess>;

// Spawns the launcher with all three standard streams piped, reads its stdout line by line and can
// write lines to its stdin.
class Launch {
  public:
    // `env` entries replace the inherited ones; a null value removes the variable.
    Launch(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env,
           const std::filesystem::path& cwd = std::filesystem::temp_directory_path()) {
        auto launcher = GObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(
            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                          G_SUBPROCESS_FLAGS_STDERR_PIPE)));
        // Variables missing from the map are inherited unchanged; only the listed ones are set or
        // removed.
        for (const auto& [name, value] : env) {
            if (value)
                g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value->c_str(), TRUE);
            else
                g_subprocess_launcher_unsetenv(launcher.get(), name.c_str());
        }
        g_subprocess_launcher_set_cwd(launcher.get(), cwd.c_str());
        std::vector<const gchar*> raw;
        // The launcher path goes first as argv[0], so the forwarded argument list seen by the
        // owner begins with it; the vector must end with nullptr for spawnv.
        raw.push_back(SINGLE_INSTANCE_LAUNCHER);
        for (const auto& argument : argv)
            raw.push_back(argument.c_str());
        raw.push_back(nullptr);
        GErrorPtr error;
        m_process =
            SubprocessPtr::adopt(g_subprocess_launcher_spawnv(launcher.get(), raw.data(), out(error)));
        // The streamed message is only evaluated when the check fails, which is the only time the
        // spawn error is set.
        EXPECT_TRUE(m_process) << error->message;
        m_lines = GObjectPtr<GDataInputStream>::adopt(
            g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_process.get())));
    }

    // The next line of standard output, or nullopt at its end.
    std::optional<std::string> read_line() {
        // Blocks until a full line arrives; end of stream or a read error both give nullopt.
        GCharPtr line(g_data_input_stream_read_line_utf8(m_lines.get(), nullptr, nullptr, nullptr));
        if (!line)
            return std::nullopt;
        return std::string(line.get());
    }

    void send_line(const std::string& line) {
        const std::string text = line + "\n";
        // Write errors are ignored; a later read_line shows whether the line had any effect.
        g_output_stream_write_all(g_subprocess_get_stdin_pipe(m_process.get()), text.data(), text.size(),
                                  nullptr, nullptr, nullptr);
    }

    // Closes standard input and collects the rest of both streams and the exit status.
    Finished finish() {
        GBytesPtr no_input(g_bytes_new(nullptr, 0));
        GBytes* raw_out = nullptr;
        GBytes* raw_err = nullptr;
        // Passing empty input closes the child's stdin, which ends the launcher's read loop, then
        // waits for exit while draining both pipes.
        g_subprocess_communicate(m_process.get(), no_input.get(), nullptr, &raw_out, &raw_err, nullptr);
        GBytesPtr out_bytes(raw_out);
        GBytesPtr err_bytes(raw_err);
        Finished finished;
        // A process ended by a signal, such as the launcher's own alarm, reports -1 here.
        finished.status =
            g_subprocess_get_if_exited(m_process.get()) ? g_subprocess_get_exit_status(m_process.get()) : -1;
        auto text = [](GBytes* bytes) {
            gsize size = 0;
            const auto* data = static_cast<const char*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
            return std::string(data ? data : "", size);
        };
        // Lines already consumed through read_line() do not show up here.
        finished.out = text(out_bytes.get());
        finished.err = text(err_bytes.get());
        return finished;
    }

  private:
    SubprocessPtr m_process;
    GObjectPtr<GDataInputStream> m_lines;
};

class SingleInstanceProcess : public testing::PrivateBusTest {
  protected:
    // Points a launched process at the private bus started by the fixture.
    static std::map<std::string, std::optional<std::string>> on_bus() {
        return {{"DBUS_SESSION_BUS_ADDRESS", address()}};
    }
};

// The second launch must find the name owned, forward its arguments and cwd to the owner, and exit
// without printing anything, since handing over ends inside the set-up step.
TEST_F(SingleInstanceProcess, LaterLaunchHandsOverAndEndsQuietly) {
    Launch owner({"test.process.handover"}, on_bus());
    ASSERT_EQ(owner.read_line(), "set up");
    ASSERT_TRUE(name_has_owner("test.process.handover.SingleInstance"));

    const auto cwd = std::filesystem::canonical(std::filesystem::temp_directory_path());
    // The empty argument and the byte 0xff, which is not valid UTF-8, check that odd arguments
    // survive: the owner sees an empty field and "b%FF".
    Launch second({"test.process.handover", "--flag", "", "b\xff"}, on_bus(), cwd);
    Finished handed_over = second.finish();
    EXPECT_EQ(handed_over.status, 0);
    EXPECT_EQ(handed_over.out, "");
    EXPECT_EQ(handed_over.err, "");

    // The forwarded list starts with the launcher path, then the name base, then the extra
    // arguments in order.
    EXPECT_EQ(owner.read_line(), "launch\t" + cwd.string() + "\t" + SINGLE_INSTANCE_LAUNCHER +
                                     "\ttest.process.handover\t--flag\t\tb%FF");

    // The exit event gives the name up while the owner's connection is still open.
    owner.send_line("exit");
    ASSERT_EQ(owner.read_line(), "exit delivered");
    // Releasing on the exit event is what lets the next launch become owner while this process
    // still runs.
    EXPECT_FALSE(name_has_owner("test.process.handover.SingleInstance"));
    Launch next({"test.process.handover"}, on_bus());
    EXPECT_EQ(next.read_line(), "set up");
    EXPECT_TRUE(name_has_owner("test.process.handover.SingleInstance"));

    EXPECT_EQ(owner.finish().status, 0);
    EXPECT_EQ(next.finish().status, 0);
}

TEST_F(SingleInstanceProcess, UnparsableAddressStopsStartUp) {
    // Both a malformed string and an empty address stop start-up with status 101 and nothing on
    // stdout.
    for (const char* address : {"this is no address", ""}) {
        Launch launch({"test.process.bad"}, {{"DBUS_SESSION_BUS_ADDRESS", address}});
        Finished stopped = launch.finish();
        EXPECT_EQ(stopped.status, 101) << address;
        EXPECT_EQ(stopped.out, "") << address;
        // The message on stderr quotes the offending address and ends with a newline.
        EXPECT_NE(stopped.err.find(std::string("\"") + address + "\""), std::string::npos) << stopped.err;
        EXPECT_EQ(stopped.err.back(), '\n');
    }
}

TEST_F(SingleInstanceProcess, InvalidNameStopsStartUp) {
    Launch launch({"test.1invalid"}, on_bus());
    Finished stopped = launch.finish();
    EXPECT_EQ(stopped.status, 101);
    EXPECT_NE(stopped.err.find("test.1invalid.SingleInstance"), std::string::npos) << stopped.err;
}

// The socket path does not exist, so neither launch can reach a bus; both must run unprotected,
// with no error output.
TEST_F(SingleInstanceProcess, AddressWithoutABusLeavesEveryLaunchUnprotected) {
    const std::map<std::string, std::optional<std::string>> env = {
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brisquel/bus"}};
    Launch first({"test.process.nobus"}, env);
    Launch second({"test.process.nobus"}, env);
    EXPECT_EQ(first.read_line(), "set up");
    EXPECT_EQ(second.read_line(), "set up");
    Finished first_done = first.finish();
    Finished second_done = second.finish();
    EXPECT_EQ(first_done.status, 0);
    EXPECT_EQ(first_done.err, "");
    EXPECT_EQ(second_done.status, 0);
    EXPECT_EQ(second_done.err, "");
}

TEST_F(SingleInstanceProcess, UnsetAddressUsesTheRuntimeDirectorySocket) {
    // A runtime directory whose "bus" leads to the private bus.
    const std::string bus_address = address();
    const auto start = bus_address.find("unix:path=");
    ASSERT_EQ(start, 0u) << bus_address;
    // The socket is the text between "unix:path=" (10 characters) and the first comma, e.g.
    // "unix:path=/tmp/b,guid=1" gives "/tmp/b"; with no comma, npos - 10 is huge and substr takes
    // the rest.
    const std::string socket = bus_address.substr(10, bus_address.find(',') - 10);
    const auto runtime =
        std::filesystem::temp_directory_path() / ("brisquel-runtime-" + std::to_string(getpid()));
    std::filesystem::create_directories(runtime);
    // The symlink lets the launcher find the private bus as the "bus" entry of its runtime
    // directory.
    std::filesystem::create_symlink(socket, runtime / "bus");

    // The nullopt value removes the inherited session address, so only the runtime directory can
    // lead to the bus.
    Launch owner({"test.process.runtime"},
                 {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"XDG_RUNTIME_DIR", runtime}});
    EXPECT_EQ(owner.read_line(), "set up");
    EXPECT_TRUE(name_has_owner("test.process.runtime.SingleInstance"));
    EXPECT_EQ(owner.finish().status, 0);
    // The per-process directory name keeps concurrent test runs apart; it is removed after the
    // owner has finished.
    std::filesystem::remove_all(runtime);
}

} // namespace
} // namespace brisquel::components
