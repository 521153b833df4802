// The GTK application on a real display and a session bus of its own: run under
// tests/run-headless.sh.

#include "common/gobject_ptr.hpp"
#include "shell/application_registration.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace brisquel::shell {
namespace {

volatile std::sig_atomic_t terminations = 0;

void count_termination(int) {
    terminations = terminations + 1;
}

// Counts SIGTERM instead of dying of it, for the life of the object.
class SigtermCounter {
  public:
    SigtermCounter() {
        struct sigaction action = {};
        action.sa_handler = count_termination;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &m_previous);
        terminations = 0;
    }
    ~SigtermCounter() { sigaction(SIGTERM, &m_previous, nullptr); }
    SigtermCounter(const SigtermCounter&) = delete;
    SigtermCounter& operator=(const SigtermCounter&) = delete;

  private:
    struct sigaction m_previous = {};
};

// A bus daemon of the test's own, without service activation; stopped at the latest with the object.
class PrivateBus {
  public:
    PrivateBus() {
        m_daemon = GObjectPtr<GSubprocess>::adopt(g_subprocess_new(
            G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "dbus-daemon", "--config-file=" PRIVATE_BUS_CONFIG,
            "--nofork", "--nopidfile", "--print-address=1", nullptr));
        if (!m_daemon)
            return;
        auto lines = GObjectPtr<GDataInputStream>::adopt(
            g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_daemon.get())));
        if (const GCharPtr line{g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr)})
            m_address = line.get();
    }
    ~PrivateBus() { stop(); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return m_address; }
    // Kills the daemon, as a crash would, and waits for it to be gone.
    void stop() {
        if (!m_daemon)
            return;
        g_subprocess_force_exit(m_daemon.get());
        g_subprocess_wait(m_daemon.get(), nullptr, nullptr);
        m_daemon.reset();
    }

  private:
    GObjectPtr<GSubprocess> m_daemon;
    std::string m_address;
};

// The bus library ends a process whose shared session connection closes, by SIGTERM, unless
// told otherwise: the registered application must have told it, whatever else in the program
// also uses that connection.
TEST(ApplicationOnDisplay, OutlivesTheSessionBusItRegisteredOn) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run this under tests/run-headless.sh";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "the bus daemon reported no address";
    g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
    const SigtermCounter counter;
    {
        // As the shell makes it: no id, so nothing on the bus but the connection itself.
        auto app = GObjectPtr<GtkApplication>::adopt(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
        auto registered = register_application(G_APPLICATION(app.get()));
        ASSERT_TRUE(registered) << registered.error().message;
        GDBusConnection* connection = g_application_get_dbus_connection(G_APPLICATION(app.get()));
        ASSERT_NE(connection, nullptr) << "the application did not connect to the session bus";
        ASSERT_FALSE(g_dbus_connection_is_closed(connection));
        bool closed = false;
        const gulong handler = g_signal_connect_swapped(
            connection, "closed", G_CALLBACK(+[](bool* flag) { *flag = true; }), &closed);

        bus.stop();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!closed && std::chrono::steady_clock::now() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        g_signal_handler_disconnect(connection, handler);
        ASSERT_TRUE(closed) << "the connection never saw the bus go";
        EXPECT_EQ(terminations, 0) << "the bus's death would have ended the program without an exit event";
    }
}

} // namespace
} // namespace brisquel::shell
