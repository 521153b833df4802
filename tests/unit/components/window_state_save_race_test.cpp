// Programs that save the same window-state file at once (instances on one home without a shared
// bus, quitting together): whatever the interleaving, the file always holds one whole text, and a
// save that reports success has put its whole text there.

#include "components/window_state_format.hpp"
#include "components/window_state_store.hpp"

#include "window_state_files.hpp"
#include "../common/as_nobody.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brisquel::components {
namespace {

using testing::names_in;
using testing::read_file;
using testing::write_file;

// Long enough that writing and syncing a text takes a while, so two saves overlap.
constexpr std::size_t label_length = 256 * 1024;

// A valid file, different for every `n`.
std::string text_of(int n) {
    return serialize_window_state({{std::string(label_length, static_cast<char>('a' + n)),
                                    SavedWindowState{640u + n, 480, n, n, 0, 0}}});
}

// The texts are too long to print; a failure shows their sizes.
std::size_t size_of(const std::optional<std::string>& contents) { return contents ? contents->size() : 0; }

// One-byte messages between the test and a forked save.
class Pipe {
  public:
    Pipe() { EXPECT_EQ(::pipe2(m_fds, O_CLOEXEC), 0); }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void send() {
        const char byte = '.';
        EXPECT_EQ(::write(m_fds[1], &byte, 1), 1);
    }
    // Waits up to `timeout_ms` (for ever when negative) for a byte; false on timeout or end of file.
    bool receive(int timeout_ms = -1) {
        pollfd ready{m_fds[0], POLLIN, 0};
        if (::poll(&ready, 1, timeout_ms) != 1)
            return false;
        char byte = 0;
        return ::read(m_fds[0], &byte, 1) == 1;
    }
    // True once every writer has closed its end.
    bool closed() {
        pollfd ready{m_fds[0], POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLHUP) != 0;
    }
    void close_read() { close_end(0); }
    void close_write() { close_end(1); }

  private:
    void close_end(int end) {
        if (m_fds[end] >= 0)
            ::close(m_fds[end]);
        m_fds[end] = -1;
    }
    int m_fds[2] = {-1, -1};
};

// A forked child running `body`, whose result is its exit status. A child still running when the
// test ends is killed and reaped.
class Child {
  public:
    explicit Child(const std::function<int()>& body) : m_pid(::fork()) {
        EXPECT_NE(m_pid, -1);
        if (m_pid == 0)
            ::_exit(body());
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            (void)wait();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void kill() { EXPECT_EQ(::kill(m_pid, SIGKILL), 0); }
    void stop() { EXPECT_EQ(::kill(m_pid, SIGSTOP), 0); }
    void resume() { EXPECT_EQ(::kill(m_pid, SIGCONT), 0); }
    // The raw wait status.
    int wait() {
        int status = -1;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid)
            m_pid = -1;
        return status;
    }
    // The exit status, or -1 when the child did not exit by itself.
    int exit_status() {
        const int status = wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The exit status, or -1 when the child did not exit by itself within `timeout_ms` (it is then
    // killed when the test ends): a bound against a save that waits for ever.
    int exit_status_within(int timeout_ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (m_pid > 0) {
            int status = -1;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

  private:
    pid_t m_pid;
};

constexpr int saved_ok = 0;
constexpr int save_failed = 3;
constexpr int could_not_drop = 4;

// Who runs a save. User: the owner of the file, which is nobody when the test runs as root and
// the test's own user otherwise. OtherUser: root saving the user's file with the user's HOME,
// only when the test runs as root. ThisProcess: the test's own user on a file of its own.
enum class Runner { ThisProcess, User, OtherUser };

class WindowStateSaveRace : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(temp.path().empty());
        ASSERT_EQ(g_mkdir_with_parents(config_dir.c_str(), 0700), 0);
    }

    int save(const std::string& text, const SaveStepHook& at_step = {}) {
        return replace_state_file(config_dir, file, text, at_step) ? saved_ok : save_failed;
    }
    // In a forked child only: becomes the runner, then saves.
    int save_as(Runner runner, const std::string& text, const SaveStepHook& at_step = {}) {
        if (runner == Runner::User && ::geteuid() == 0 && !brisquel::testing::drop_to_nobody())
            return could_not_drop;
        return save(text, at_step);
    }
    static bool other_user_available() { return brisquel::testing::can_drop_to_nobody(); }
    // The file and its directory become the user's (see Runner), the file with `mode`.
    void arrange_users_file(mode_t mode) {
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(config_dir.c_str(), 0755), 0);
        (void)::unlink(file.c_str());
        write_file(file, text_of(9));
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        if (::geteuid() == 0) {
            for (const auto& path : {config_dir, file})
                ASSERT_EQ(::chown(path.c_str(), users_uid(), users_gid()), 0) << path;
        }
    }
    static uid_t users_uid() { return ::geteuid() == 0 ? brisquel::testing::nobody_uid : ::geteuid(); }
    static gid_t users_gid() { return ::geteuid() == 0 ? brisquel::testing::nobody_gid : ::getegid(); }
    // Empty when the file holds `text` with the user's ownership and `mode`, else what differs. A
    // file its owner may not read is read by lending the owner read access for the moment.
    std::string placed(const std::string& text, mode_t mode) const {
        struct stat info{};
        if (::lstat(file.c_str(), &info) != 0)
            return "no file";
        std::string wrong;
        if (!S_ISREG(info.st_mode) || (info.st_mode & 07777) != mode)
            wrong += "mode " + std::to_string(info.st_mode >> 12) + "/" + std::to_string((info.st_mode >> 6) & 7) +
                     std::to_string((info.st_mode >> 3) & 7) + std::to_string(info.st_mode & 7) + "; ";
        if (info.st_uid != users_uid() || info.st_gid != users_gid())
            wrong += "owner " + std::to_string(info.st_uid) + "; ";
        const bool lend = ::geteuid() != 0 && (mode & S_IRUSR) == 0;
        if (lend)
            (void)::chmod(file.c_str(), mode | S_IRUSR);
        const auto contents = read_file(file);
        if (lend)
            (void)::chmod(file.c_str(), mode);
        if (contents != text)
            wrong += std::to_string(size_of(contents)) + " bytes, not the text; ";
        return wrong;
    }
    // Removes what killed saves left beside the file.
    void remove_leftovers() const {
        for (const auto& name : names_in(config_dir)) {
            if (name != ".window-state.json") {
                EXPECT_EQ(g_remove((config_dir + "/" + name).c_str()), 0) << name;
            }
        }
    }
    std::set<std::string> only_the_file() const { return {".window-state.json"}; }
    // Stops a save at `step`: tells `reached`, then waits for a word from `go`.
    static SaveStepHook hold_at(SaveStep step, Pipe& reached, Pipe& go) {
        return [step, &reached, &go](SaveStep at) {
            if (at == step) {
                reached.send();
                (void)go.receive();
            }
        };
    }

    // A save in a forked child, held at `step` until the test sends `go`.
    struct HeldSave {
        HeldSave(WindowStateSaveRace& test, Runner runner, const std::string& text, SaveStep step)
            : child([&test, runner, &text, step, this] { return test.save_as(runner, text, hold_at(step, reached, go)); }) {}
        Pipe reached;
        Pipe go;
        Child child;
    };

    testing::TempDir temp;
    std::string config_dir = temp.path() + "/com.varnolux.tindral.desktop";
    std::string file = config_dir + "/.window-state.json";
};

TEST_F(WindowStateSaveRace, SavesAtOnceAlwaysLeaveOneWholeText) {
    // Three rather than two, so that a rename can fall between the other two saves' steps.
    const std::array texts{text_of(0), text_of(1), text_of(2)};
    const auto whole = [&](const std::optional<std::string>& contents) {
        return std::find(texts.begin(), texts.end(), contents) != texts.end();
    };

    // Another program reads the file all the while; it must never find it empty or cut short.
    Pipe stop;
    Child reader([&] {
        stop.close_write();
        int torn = 0;
        while (!stop.closed())
            if (const auto contents = read_file(file); contents && !whole(contents))
                ++torn;
        return torn > 0 ? 1 : 0;
    });

    constexpr int rounds = 30;
    int failed_saves = 0;
    for (int round = 0; round < rounds; ++round) {
        Pipe start;
        std::vector<std::unique_ptr<Child>> savers;
        for (int n = 0; n < static_cast<int>(texts.size()); ++n)
            savers.push_back(std::make_unique<Child>([&, n] {
                start.close_write();
                (void)start.receive(); // all start when the test closes its end
                return save(texts[n]);
            }));
        start.close_write();
        for (const auto& saver : savers)
            failed_saves += saver->exit_status() != saved_ok;
        const auto contents = read_file(file);
        ASSERT_TRUE(whole(contents)) << "round " << round << ": " << size_of(contents)
                                     << " bytes, not one whole text";
        ASSERT_EQ(names_in(config_dir), only_the_file()) << "round " << round;
    }
    EXPECT_EQ(failed_saves, 0) << "of " << texts.size() * rounds << " saves";
    stop.close_write();
    EXPECT_EQ(reader.exit_status(), 0) << "the reader found the file empty or cut short";
}

// Saves that overlap in every order that once went wrong, run by the user or by another user
// (root with the user's HOME): each save that reports success has just put its whole text in
// place, with the file's mode and owner, and no save waits for another.
TEST_F(WindowStateSaveRace, OverlappingSavesEachPutTheirWholeTextInPlace) {
    struct Case {
        const char* name;
        mode_t mode;
        Runner first;
        SaveStep first_held; // the first is held here while the second starts
        Runner second;
        std::optional<SaveStep> second_held; // held here while the first finishes; none: runs through
    };
    const std::array cases{
        Case{"two of the user's saves on a file its owner may write but not read", 0200, Runner::User,
             SaveStep::TextWritten, Runner::User, SaveStep::TemporaryCreated},
        Case{"the second save runs through while the first holds its written text", 0644, Runner::User,
             SaveStep::TextWritten, Runner::User, std::nullopt},
        Case{"another user's save holds its new temporary file while the user's makes one", 0644,
             Runner::OtherUser, SaveStep::TemporaryCreated, Runner::User, SaveStep::TemporaryCreated},
        Case{"another user's save runs through while the user's holds its written text", 0640, Runner::User,
             SaveStep::TextWritten, Runner::OtherUser, std::nullopt},
    };
    const std::string first_text = text_of(0);
    const std::string second_text = text_of(1);
    std::string not_run;
    for (const Case& c : cases) {
        if ((c.first == Runner::OtherUser || c.second == Runner::OtherUser) && !other_user_available()) {
            not_run += std::string(" \"") + c.name + "\"";
            continue;
        }
        arrange_users_file(c.mode);
        const auto in_place = [&](const std::string& text) { return placed(text, c.mode); };

        HeldSave first(*this, c.first, first_text, c.first_held);
        ASSERT_TRUE(first.reached.receive(10'000)) << c.name << ": the first save did not get to its step";
        std::optional<HeldSave> second_held;
        if (c.second_held) {
            second_held.emplace(*this, c.second, second_text, *c.second_held);
            EXPECT_TRUE(second_held->reached.receive(10'000)) << c.name << ": the second save waited for the first";
        } else {
            Child second([&] { return save_as(c.second, second_text); });
            EXPECT_EQ(second.exit_status_within(10'000), saved_ok) << c.name << ": the second save";
            EXPECT_EQ(in_place(second_text), "") << c.name << ", after the second save";
        }

        first.go.send();
        EXPECT_EQ(first.child.exit_status_within(10'000), saved_ok) << c.name << ": the first save";
        EXPECT_EQ(in_place(first_text), "") << c.name << ", after the first save reported success";
        if (second_held) {
            second_held->go.send();
            EXPECT_EQ(second_held->child.exit_status_within(10'000), saved_ok) << c.name << ": the second save";
            EXPECT_EQ(in_place(second_text), "") << c.name << ", after the second save reported success";
        }
        EXPECT_EQ(names_in(config_dir), only_the_file()) << c.name;
    }
    // The rows that ran have been checked; the test still counts as skipped, so that a run that
    // left rows out says so.
    if (!not_run.empty())
        GTEST_SKIP() << "needs root, to save as another user than the file's owner:" << not_run;
}

// A save killed part of the way leaves the old file whole; one stopped part of the way (a
// debugger, SIGSTOP, a frozen scope) holds up no other save, and still finishes once it goes on.
TEST_F(WindowStateSaveRace, ASaveKilledOrStoppedMidWayNeitherSpoilsNorHoldsUpTheNext) {
    const std::string old = text_of(0);
    const std::string held_text = text_of(1);
    // Shorter than the held save's text, so that what is left of that text shows.
    const std::string next_text = serialize_window_state({});
    for (const bool killed : {true, false}) {
        for (const SaveStep step : {SaveStep::TemporaryCreated, SaveStep::TextWritten}) {
            const std::string name = std::string(killed ? "killed" : "stopped") +
                                     (step == SaveStep::TemporaryCreated ? " with its temporary file made"
                                                                         : " with its text written");
            write_file(file, old);
            HeldSave held(*this, Runner::ThisProcess, held_text, step);
            ASSERT_TRUE(held.reached.receive(10'000)) << name;
            if (killed)
                held.child.kill();
            else
                held.child.stop();
            EXPECT_TRUE(read_file(file) == old) << name << ": " << size_of(read_file(file)) << " bytes";

            Child next([&] { return save(next_text); });
            EXPECT_EQ(next.exit_status_within(10'000), saved_ok) << name << ": the next save";
            EXPECT_TRUE(read_file(file) == next_text) << name << ": " << size_of(read_file(file)) << " bytes";

            if (killed) {
                (void)held.child.wait();
                remove_leftovers();
            } else {
                held.child.resume();
                held.go.send();
                EXPECT_EQ(held.child.exit_status_within(10'000), saved_ok) << name << ": the stopped save";
                EXPECT_TRUE(read_file(file) == held_text) << name << ": " << size_of(read_file(file)) << " bytes";
            }
            EXPECT_EQ(names_in(config_dir), only_the_file()) << name;
        }
    }
}

} // namespace
} // namespace brisquel::components
