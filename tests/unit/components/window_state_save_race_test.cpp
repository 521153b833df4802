// Programs that save the same window-state file at once (instances on one home without a shared
// bus, quitting together): whatever the interleaving, the file always holds one whole text, and a
// save that reports success has put its whole text there.

#include "components/window_state_format.hpp"
#include "components/window_state_store.hpp"

#include "window_state_files.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <memory>
#include <set>
#include <string>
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

  private:
    pid_t m_pid;
};

constexpr int saved_ok = 0;
constexpr int save_failed = 3;

class WindowStateSaveRace : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(temp.path().empty());
        ASSERT_EQ(g_mkdir_with_parents(config_dir.c_str(), 0700), 0);
    }

    int save(const std::string& text, const SaveStepHook& at_step = {}) {
        return replace_state_file(config_dir, file, text, at_step) ? saved_ok : save_failed;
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

    testing::TempDir temp;
    std::string config_dir = temp.path() + "/com.varnolux.tindral.desktop";
    std::string file = config_dir + "/.window-state.json";
};

TEST_F(WindowStateSaveRace, SavesAtOnceAlwaysLeaveOneWholeText) {
    // Three rather than two: the third finds the temporary file taken over by the second just as
    // the first has let it go.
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

// The interleaving of two saves quitting together: the first has written its temporary file and
// is about to sync it when the second starts. The second may not take that temporary away from
// it; it gets its own once the first has put its text in place.
TEST_F(WindowStateSaveRace, ASaveInProgressKeepsItsTemporaryFile) {
    const std::string first_text = text_of(0);
    const std::string second_text = text_of(1);
    Pipe first_written;
    Pipe first_go;
    Child first([&] { return save(first_text, hold_at(SaveStep::TextWritten, first_written, first_go)); });
    ASSERT_TRUE(first_written.receive(10'000)) << "the first save did not write its text";

    Pipe second_created;
    Pipe second_go;
    Child second(
        [&] { return save(second_text, hold_at(SaveStep::TemporaryCreated, second_created, second_go)); });
    // Long enough for the second save to get that far if nothing holds it back.
    const bool second_went_ahead = second_created.receive(1'000);
    EXPECT_FALSE(second_went_ahead)
        << "the second save made its temporary file while the first was still using it";

    first_go.send();
    EXPECT_EQ(first.exit_status(), saved_ok);
    EXPECT_TRUE(read_file(file) == first_text)
        << size_of(read_file(file)) << " bytes: the first save reported success without its text in place";

    if (!second_went_ahead) {
        ASSERT_TRUE(second_created.receive(10'000)) << "the second save never got its temporary file";
    }
    second_go.send();
    EXPECT_EQ(second.exit_status(), saved_ok);
    EXPECT_TRUE(read_file(file) == second_text) << size_of(read_file(file)) << " bytes";
    EXPECT_EQ(names_in(config_dir), only_the_file());
}

// A save killed part of the way leaves the old file whole, and the next save takes over the
// temporary file it left.
TEST_F(WindowStateSaveRace, ASaveKilledMidWayLeavesTheOldFileAndTheNextSaveSucceeds) {
    const std::string old = text_of(0);
    const std::string killed_text = text_of(1);
    // Shorter than the text of the killed save, so that what is left of that text shows.
    const std::string next_text = serialize_window_state({});
    for (const SaveStep step : {SaveStep::TemporaryCreated, SaveStep::TextWritten}) {
        const auto name = step == SaveStep::TemporaryCreated ? "killed with its temporary file made"
                                                             : "killed with its text written";
        write_file(file, old);
        Pipe reached;
        Pipe never;
        Child killed([&] { return save(killed_text, hold_at(step, reached, never)); });
        ASSERT_TRUE(reached.receive(10'000)) << name;
        killed.kill();
        (void)killed.wait();
        EXPECT_TRUE(read_file(file) == old) << name << ": " << size_of(read_file(file)) << " bytes";

        EXPECT_EQ(save(next_text), saved_ok) << name;
        EXPECT_TRUE(read_file(file) == next_text) << name << ": " << size_of(read_file(file)) << " bytes";
        EXPECT_EQ(names_in(config_dir), only_the_file()) << name;
    }
}

} // namespace
} // namespace brisquel::components
