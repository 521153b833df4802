// The window-state file on disk: loading once, and saving so that a failure never destroys the
// file that was there.

#include "common/home_dir.hpp"
#include "components/window_state_format.hpp"
#include "components/window_state_store.hpp"

#include "window_state_fakes.hpp"
#include "window_state_files.hpp"
#include "../common/as_nobody.hpp"
#include "../common/refuse_file_locks.hpp"
#include "../common/scoped_environment.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace brisquel::components {
namespace {

using testing::names_in;
using testing::read_file;
using testing::ScriptedWindow;
using testing::write_file;

// The entry most tests put in the cache. The save test shows that a refresh replaces the first
// four values with the window's size and position and keeps 300, 100 and the flags. So those
// values show what a refresh leaves alone.
constexpr SavedWindowState saved{1280, 820, 320, 130, 300, 100, false, true, false, false};

// Returns only the permission bits, since masking with 07777 drops the file-type bits, so the
// result compares directly with 0644 or 0755. If stat fails, the failure is recorded and the
// zeroed struct gives 0.
mode_t permissions(const std::string& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Each test gets a fresh temporary root, a core whose cache starts empty, and one scripted window.
// `location` names the config directory whether or not it exists, so the tests can check that a
// save creates it.
class WindowStateStore : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty path would root every later path at "/config".
        ASSERT_FALSE(temp.path().empty());
        root = temp.path();
        config_dir = root + "/config/com.varnolux.tindral.desktop";
        file = config_dir + "/.window-state.json";
        // The lambda captures `this`, so the location is only valid while the fixture lives. It
        // resolves the directory each time it is asked, not once here.
        location = {[this]() -> std::optional<std::string> { return config_dir; }, ".window-state.json"};
    }
    // Needed by the tests that write or read the file before any save has created the directory.
    void make_config_dir() { ASSERT_EQ(g_mkdir_with_parents(config_dir.c_str(), 0700), 0); }
    // The list `save_geometry` refreshes entries from: here only the scripted window.
    std::vector<std::shared_ptr<shell::WindowOps>> windows() { return {window}; }

    testing::TempDir temp;
    std::string root;
    std::string config_dir;
    std::string file;
    StateFileLocation location;
    WindowStateCore core;
    std::shared_ptr<ScriptedWindow> window = std::make_shared<ScriptedWindow>();
};

// Every case that is not a valid file comes back as an empty map rather than an error: no
// directory, no file, invalid content, a directory at the path, and a location with no directory.
TEST_F(WindowStateStore, LoadsAValidFileAndTreatsEverythingElseAsEmpty) {
    EXPECT_TRUE(load_window_state(location).empty()) << "no directory";
    make_config_dir();
    EXPECT_TRUE(load_window_state(location).empty()) << "no file";

    write_file(file, serialize_window_state({{"main", saved}}));
    EXPECT_EQ(load_window_state(location), (SavedStateMap{{"main", saved}}));

    // An array of three numbers where a full entry has ten, as `old` in UserFile shows.
    const std::string invalid = R"({"main": [1, 2, 3]})";
    write_file(file, invalid);
    EXPECT_TRUE(load_window_state(location).empty());
    EXPECT_EQ(read_file(file), invalid) << "loading never touches the file";

    // Replaces the file with a directory of the same name, so the path exists but cannot be read
    // as a file.
    ASSERT_EQ(g_unlink(file.c_str()), 0);
    ASSERT_EQ(g_mkdir(file.c_str(), 0700), 0);
    EXPECT_TRUE(load_window_state(location).empty()) << "unreadable";

    // A location whose directory lookup yields nothing, so there is no path to read at all.
    const StateFileLocation nowhere{[] { return std::optional<std::string>(); }, ".window-state.json"};
    EXPECT_TRUE(load_window_state(nowhere).empty());
}

// How `load_window_state` ended in a forked child: the number of entries it found, or nothing
// when it did not return within `timeout_ms` (the child is then killed).
std::optional<std::size_t> entries_loaded_within(const StateFileLocation& location, int timeout_ms) {
    // The pipe carries the child's count to the parent as raw bytes. Both sides are the same
    // program, so the size_t layout matches.
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    // The load runs in a child so that a load that blocks or reads without end can be killed,
    // instead of hanging or exhausting the test process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__)
        // An endless source read into memory ends here rather than in the machine's memory.
        const rlimit memory{std::size_t{2} << 30, std::size_t{2} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        // If the load is killed by the memory limit or never returns, nothing reaches the pipe.
        const std::size_t found = load_window_state(location).size();
        (void)!::write(fds[1], &found, sizeof found);
        ::_exit(0);
    }
    ::close(fds[1]);
    // Stays empty unless one whole size_t arrives within the timeout. A child that dies without
    // writing gives end of file, the read returns 0, and the result is nothing.
    std::optional<std::size_t> result;
    // Waits only for data on the read end. The parent closed its write end earlier, so the child's
    // exit also wakes the poll.
    pollfd ready{fds[0], POLLIN, 0};
    if (std::size_t found = 0; ::poll(&ready, 1, timeout_ms) == 1 && ::read(fds[0], &found, sizeof found) == sizeof found)
        result = found;
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    // The child is killed whether or not it finished, then reaped, so no stuck or zombie child
    // outlives the call.
    int status = 0;
    (void)::waitpid(child, &status, 0);
    return result;
}

// What is at `path` without following a link: its kind and, for a device, its number.
std::pair<mode_t, dev_t> node_at(const std::string& path) {
    // lstat reports a symlink as S_IFLNK with its own data, not its target's, so a link that is
    // replaced or followed shows up as a change.
    struct stat info{};
    // Nothing at the path gives {0, 0}, which compares equal only to another missing node.
    if (::lstat(path.c_str(), &info) != 0)
        return {0, 0};
    // S_IFMT keeps only the kind of node, so mode changes do not count as a change of kind.
    return {info.st_mode & S_IFMT, info.st_rdev};
}

// Something at the path that is no regular file (a FIFO no one writes to, an endless device) or a
// file far larger than any state file: never waited on or read whole, taken for no file, and left
// as it is.
TEST_F(WindowStateStore, LoadTakesWhatIsNoRegularFileOrTooLargeForNoFile) {
    // The file is placed in an existing directory, so only the kind and size of the node decide
    // each case.
    make_config_dir();
    // The name alone is max_state_file_size bytes, so the serialized object with its braces and
    // values is surely over the bound.
    const std::string label(max_state_file_size, 'x');
    const std::string too_large = serialize_window_state({{label, saved}});
    std::string at_the_bound = serialize_window_state({{"main", saved}});
    // Pads with spaces to exactly max_state_file_size bytes. The expected count of 1 shows that
    // the bound itself is accepted and that trailing whitespace is still valid.
    at_the_bound += std::string(max_state_file_size - at_the_bound.size(), ' ');
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::size_t entries;
    };
    // The last field is the number of entries the load must return. A 0 also means the load ended,
    // as opposed to nothing at all.
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, 0},
        {"a link to an endless device", [&] { ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0); }, 0},
        {"a valid file one entry long but larger than the bound", [&] { write_file(file, too_large); }, 0},
        {"a valid file exactly at the bound", [&] { write_file(file, at_the_bound); }, 1},
    };
    // Each case first removes what the previous one left. Unlinking a symlink removes the link,
    // not /dev/zero.
    for (const Case& c : cases) {
        (void)::unlink(file.c_str());
        c.arrange();
        // The snapshot is taken before the load, so any change the load makes to the node shows.
        const auto before = node_at(file);
        // Contents are kept only for a regular file, because reading a FIFO would block and
        // /dev/zero never ends.
        const auto contents_before = before.first == S_IFREG ? read_file(file) : std::nullopt;
        // Ten seconds is the limit. An empty optional here means the child hung, crashed or hit
        // the memory limit.
        EXPECT_EQ(entries_loaded_within(location, 10'000), std::optional<std::size_t>(c.entries))
            << c.name << " (nothing: the load did not end)";
        // The link, FIFO or file must be the same kind of node afterwards, and for a device it
        // must have the same number.
        EXPECT_EQ(node_at(file), before) << c.name;
        // Only a regular file is read here: the test would wait on the FIFO, or read for ever.
        EXPECT_TRUE(before.first != S_IFREG || read_file(file) == contents_before) << c.name << ": the file changed";
        // The load makes no temporary or other file beside the path.
        EXPECT_EQ(names_in(config_dir), std::set<std::string>{".window-state.json"}) << c.name;
    }
}

// Nothing exists under the root yet, so the save has to create both directory levels itself.
TEST_F(WindowStateStore, SaveCreatesTheDirectoriesAndWritesTheRefreshedCache) {
    // With umask 022 the file comes out 0644 and both created directories 0755. The old mask is
    // put back before any assertion can return early.
    const mode_t old_mask = ::umask(022);
    window->size = {1000, 700};
    window->position = {10, 20};
    window->visible = true;
    // "main" has a window to refresh from. "closed" has none and must be kept as it is.
    core.cache.entries.insert_or_assign("main", saved);
    // A window that has gone keeps its last values.
    core.cache.entries.insert_or_assign("closed", SavedWindowState{1, 2, 3, 4, 5, 6, true, true, true, true});

    // The refresh and the write both happen in one call. The cache is then checked as well as the
    // file.
    const auto result = save_geometry(core, location, windows(), {});
    ::umask(old_mask);
    ASSERT_TRUE(result) << result.error().message;

    const SavedStateMap expected{{"main", {1000, 700, 10, 20, 300, 100, false, true, false, false}},
                                 {"closed", {1, 2, 3, 4, 5, 6, true, true, true, true}}};
    // The cache itself holds the refreshed values, not just the file.
    EXPECT_EQ(core.cache.entries, expected);
    const auto written = read_file(file);
    ASSERT_TRUE(written);
    // The file is checked both ways: it parses back to the same map, and it is byte for byte the
    // serialization of the cache.
    EXPECT_EQ(parse_window_state(*written), expected);
    EXPECT_EQ(*written, serialize_window_state(core.cache.entries));
    EXPECT_EQ(permissions(file), 0644u);
    EXPECT_EQ(permissions(config_dir), 0755u);
    // The parent of the config directory was also created, with the same masked mode.
    EXPECT_EQ(permissions(root + "/config"), 0755u);
}

// An empty cache and no windows still make a save. It replaces "old" rather than leaving it.
TEST_F(WindowStateStore, EmptyCacheIsWrittenAsAnEmptyObject) {
    make_config_dir();
    write_file(file, "old");
    ASSERT_TRUE(save_geometry(core, location, {}, {}));
    EXPECT_EQ(read_file(file), "{}");
}

// The window has no cache entry, and any is_maximized query would fail. An empty log proves it was
// never queried, and the save succeeds with an empty object.
TEST_F(WindowStateStore, WindowsWithoutAnEntryAreNotAsked) {
    window->failing = {"is_maximized"};
    ASSERT_TRUE(save_geometry(core, location, windows(), {}));
    EXPECT_TRUE(window->log().empty());
    EXPECT_EQ(read_file(file), "{}");
}

// The save fails before refreshing: the empty log shows that the location is resolved before any
// window is queried.
TEST_F(WindowStateStore, WithoutALocationNothingIsWritten) {
    const StateFileLocation nowhere{[] { return std::optional<std::string>(); }, ".window-state.json"};
    core.cache.entries.insert_or_assign("main", saved);
    EXPECT_FALSE(save_geometry(core, nowhere, windows(), {}));
    EXPECT_TRUE(window->log().empty());
}

// The old file holds a default entry, so an accidental write of the cache would show as a
// difference.
TEST_F(WindowStateStore, FailingRefreshWritesNothing) {
    make_config_dir();
    const std::string old = serialize_window_state({{"main", SavedWindowState{}}});
    write_file(file, old);
    core.cache.entries.insert_or_assign("main", saved);
    // Fullscreen is read before is_decorated fails, as the last check proves. So the refresh is
    // not all or nothing for the cache.
    window->fullscreen = true;
    window->failing = {"is_decorated"};
    // A failed query stops the save, and the file is never written.
    const auto result = save_geometry(core, location, windows(), {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "failed to send message to the webview");
    EXPECT_EQ(read_file(file), old);
    EXPECT_TRUE(core.cache.entries.at("main").fullscreen) << "what was refreshed before the failure stays";
}

// A regular file where the config directory belongs makes creating the directories fail, and no
// state file appears.
TEST_F(WindowStateStore, DirectoryThatCannotBeCreatedFailsTheSave) {
    write_file(root + "/config", "a file where the directory belongs");
    core.cache.entries.insert_or_assign("main", saved);
    EXPECT_FALSE(save_geometry(core, location, windows(), {}));
    EXPECT_FALSE(read_file(file));
}

// A write that is cut off (a full disk, a size limit, the process killed on the way) must leave
// the previous file exactly as it was.
TEST_F(WindowStateStore, InterruptedWriteKeepsTheOldFileWhole) {
    // Two entries make the serialized cache longer than the 16-byte limit below, so every write
    // crosses it.
    make_config_dir();
    // Only six values are given; the rest take SavedWindowState's defaults.
    const std::string old = serialize_window_state({{"main", SavedWindowState{640, 480, 1, 2, 3, 4}}});
    core.cache.entries.insert_or_assign("main", saved);
    core.cache.entries.insert_or_assign("other", saved);

    struct Case {
        const char* name;
        bool ignore_signal; // the write fails with EFBIG instead of the process being killed
    };
    // With SIGXFSZ ignored, the write that crosses the limit fails with EFBIG. With the default
    // action, the process dies inside the write.
    for (const Case& c : {Case{"write fails", true}, Case{"process killed in the write", false}}) {
        // The old file is written by the parent, which has no size limit, before each fork.
        write_file(file, old);
        // The limit and the signal action are set in a child, so they never affect the test
        // process.
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::signal(SIGXFSZ, c.ignore_signal ? SIG_IGN : SIG_DFL);
            // A 16-byte file size limit, so the save's write is cut off early.
            const rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // No windows, so the cache is written as it stands.
            const auto result = save_geometry(core, location, {}, {});
            ::_exit(result ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.ignore_signal) {
            // Exit code 3 means the save noticed the failed write and reported it.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.name << ": status " << status;
        } else {
            // The child must have died of SIGXFSZ, proving the write was really cut off and not
            // skipped.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << c.name << ": status " << status;
        }
        // In both cases the file at the path still holds the old contents in full.
        EXPECT_EQ(read_file(file), old) << c.name;
    }
}

// Formats a mode for a failure message, for example 0600 as "600".
std::string octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
    return text;
}

// Gives "" when the condition holds, else the message followed by "; ". A row's checks are joined
// with +, so an empty total means every check passed.
std::string expect(bool condition, const std::string& what) { return condition ? "" : what + "; "; }

// Makes `path` look untouched for an hour.
void age(const std::string& path) {
    // Both the access and modification times are set an hour back. AT_SYMLINK_NOFOLLOW changes a
    // link's own times, not its target's.
    const timespec hour_ago{::time(nullptr) - 3600, 0};
    const timespec times[2] = {hour_ago, hour_ago};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The file stays the user's: replacing it for a whole write must not change what the user made of
// it. Each row arranges the files as the test's own user, then checks as the runner it names.
// Root passes every mode check, so a row about what an ordinary user may do runs, under root, in a
// child that has become nobody; the rows about other owners and about root itself need root.
struct UserFile {
    // Unprivileged: this process when it is not root, else a child that has become nobody.
    enum class Runner { ThisProcess, Unprivileged };
    // A row of a user-file test: who runs the check, how the files are set up, and the check that
    // returns a verdict string.
    struct Case {
        std::string name;
        Runner runner;
        std::function<void(UserFile&)> arrange; // as the test's user
        // Empty when the file stayed the user's, else what went wrong.
        std::function<std::string(UserFile&)> check;
    };
    // The testing helpers' ids for nobody, used to give files another owner.
    static constexpr uid_t nobody = brisquel::testing::nobody_uid;
    static constexpr gid_t nogroup = brisquel::testing::nobody_gid;

    // The temporary root is opened to 0755 so that nobody, in a child, can reach the config
    // directory. `written` is computed from the same cache the save writes.
    UserFile() {
        EXPECT_EQ(::chmod(temp.path().c_str(), 0755), 0);
        EXPECT_EQ(g_mkdir_with_parents(config_dir.c_str(), 0755), 0);
        core.cache.entries.insert_or_assign("main", saved);
        written = serialize_window_state(core.cache.entries);
    }

    // With no windows the cache is written unchanged, so a successful save must leave exactly
    // `written` in the file.
    Result<> save() { return save_geometry(core, location, {}, {}); }
    // lchown gives away a link itself rather than what it points to. This matters for leftovers
    // and links beside the file.
    void give_to_nobody(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), nobody, nogroup), 0) << path; }
    // Makes `path` the unprivileged runner's: already so when this process is not root.
    void give_to_unprivileged(const std::string& path) {
        // Only root can, and needs to, hand files to nobody. An ordinary user already owns what it
        // made.
        if (::geteuid() == 0)
            give_to_nobody(path);
    }

    // Under root the check moves to a child that has become nobody, because root would pass the
    // mode checks the row is about.
    std::string check_unprivileged(const Case& c) { return ::geteuid() == 0 ? check_as_nobody(c) : c.check(*this); }

    // The row's check in a child that has dropped to nobody; its verdict comes back through a pipe.
    std::string check_as_nobody(const Case& c) {
        // The pipe carries the child's verdict text back, since the check's result cannot cross
        // the fork any other way.
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0)
            return "pipe failed";
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_fds[0]);
            std::string verdict;
            // If dropping privileges fails, the check must not run as root, so that failure
            // becomes the verdict.
            if (!brisquel::testing::drop_to_nobody())
                verdict = "could not drop to nobody";
            else
                verdict = c.check(*this);
            (void)!::write(pipe_fds[1], verdict.data(), verdict.size());
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        std::string verdict;
        char buffer[256];
        // Reads until end of file. That arrives when the child exits, because the parent has
        // already closed its own copy of the write end.
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            verdict.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_fds[0]);
        int status = 0;
        // A child that was killed or crashed fails the row, even with a partial verdict. A failed
        // fork (-1) also ends here: with both write ends closed, the read loop ends at once.
        if (child == -1 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return "the child did not finish: status " + std::to_string(status);
        return verdict;
    }

    // A directory beside "config". From the config directory, "../../pinned" leads to it.
    std::string elsewhere() const { return temp.path() + "/pinned"; }
    // The name of a save's temporary file beside the state file, `unique` in place of the X's.
    static std::string leftover_name(std::string_view unique) {
        // temporary_suffix ends in six X's, as a mkstemp template. Dropping them and appending
        // `unique` gives a name a save's temporary file could have.
        return ".window-state.json" + std::string(temporary_suffix.substr(0, temporary_suffix.size() - 6)) +
               std::string(unique);
    }
    std::string leftover(std::string_view unique) const { return config_dir + "/" + leftover_name(unique); }

    testing::TempDir temp;
    // Each UserFile has its own temporary root, so rows never see each other's files.
    std::string config_dir = temp.path() + "/config/com.varnolux.tindral.desktop";
    std::string file = config_dir + "/.window-state.json";
    StateFileLocation location{[this]() -> std::optional<std::string> { return config_dir; }, ".window-state.json"};
    WindowStateCore core;
    std::string written; // what a save writes
    // Ten values, different from `written`, so a check can tell whether the save wrote.
    const std::string old = R"({"main": [640, 480, 1, 2, 3, 4, false, true, true, false]})";
};

// Each row gets a new UserFile. Arrangement is optional, since the password row passes nullptr.
void check_rows(const std::vector<UserFile::Case>& cases) {
    for (const UserFile::Case& c : cases) {
        UserFile files;
        if (c.arrange)
            c.arrange(files);
        // An empty verdict is a pass; otherwise the row's name labels what went wrong.
        EXPECT_EQ(c.runner == UserFile::Runner::Unprivileged ? files.check_unprivileged(c) : c.check(files), "") << c.name;
    }
}

TEST(WindowStateUserFile, SaveKeepsWhatTheUserMadeOfTheFile) {
    using Runner = UserFile::Runner;
    check_rows({
        {"a link in the last component: its target is replaced and the link stays", Runner::ThisProcess,
         [](UserFile& f) {
             // The link's target lives outside the config directory, so a save that replaced the
             // link would leave the target's old contents.
             ASSERT_EQ(g_mkdir(f.elsewhere().c_str(), 0755), 0);
             write_file(f.elsewhere() + "/state.json", f.old);
             ASSERT_EQ(::symlink("../../pinned/state.json", f.file.c_str()), 0);
         },
         [](UserFile& f) {
             // The save must write through the link: the link keeps its text, the target gets the
             // new contents, and no temporary file is left in either directory.
             const auto saved_ok = f.save();
             GCharPtr link(g_file_read_link(f.file.c_str(), nullptr));
             return expect(saved_ok.has_value(), "save failed") +
                    expect(link && std::string(link.get()) == "../../pinned/state.json", "the link is gone") +
                    expect(read_file(f.elsewhere() + "/state.json") == f.written, "the target was not written") +
                    expect(names_in(f.config_dir) == std::set<std::string>{".window-state.json"}, "files left beside the link") +
                    expect(names_in(f.elsewhere()) == std::set<std::string>{"state.json"}, "files left beside the target");
         }},
        {"a file the user may not write: the save fails and the file stays", Runner::Unprivileged,
         [](UserFile& f) {
             // The directory is the runner's, so renaming a new file over the state file would be
             // allowed. The save must still refuse, because the file itself is 0444.
             f.give_to_unprivileged(f.config_dir);
             write_file(f.file, f.old);
             f.give_to_unprivileged(f.file);
             ASSERT_EQ(::chmod(f.file.c_str(), 0444), 0);
         },
         [](UserFile& f) {
             const auto saved_ok = f.save();
             return expect(!saved_ok, "save succeeded") + expect(read_file(f.file) == f.old, "the file changed") +
                    expect(names_in(f.config_dir) == std::set<std::string>{".window-state.json"}, "files left behind");
         }},
        {"a file at the old fixed temporary name that the user may not read, and a directory at a "
         "name like a save's: both stay, and the save succeeds",
         Runner::Unprivileged,
         [](UserFile& f) {
             f.give_to_unprivileged(f.config_dir);
             write_file(f.file, f.old);
             f.give_to_unprivileged(f.file);
             // Left by a save of an earlier version run as another user (root, under root).
             write_file(f.file + ".tmp", "{\"main\": [1");
             ASSERT_EQ(::chmod((f.file + ".tmp").c_str(), 0), 0);
             // Directories at a ".tmp.d" name and at a name a save's temporary file could have
             // must not stop the save or be removed.
             ASSERT_EQ(g_mkdir((f.file + ".tmp.d").c_str(), 0755), 0);
             ASSERT_EQ(g_mkdir(f.leftover("dir123").c_str(), 0755), 0);
         },
         [](UserFile& f) {
             const auto saved_ok = f.save();
             return expect(saved_ok.has_value(), "save failed") + expect(read_file(f.file) == f.written, "not written") +
                    expect(names_in(f.config_dir) == std::set<std::string>{".window-state.json", ".window-state.json.tmp",
                                                                          ".window-state.json.tmp.d",
                                                                          UserFile::leftover_name("dir123")},
                           "names beside the file changed");
         }},
        {"a directory at the old fixed temporary name: it stays, and the save succeeds", Runner::ThisProcess,
         [](UserFile& f) {
             write_file(f.file, f.old);
             // A directory at the plain ".tmp" name must not block the save, nor be removed.
             ASSERT_EQ(g_mkdir((f.file + ".tmp").c_str(), 0755), 0);
         },
         [](UserFile& f) {
             const auto saved_ok = f.save();
             return expect(saved_ok.has_value(), "save failed") + expect(read_file(f.file) == f.written, "not written") +
                    expect(names_in(f.config_dir) == std::set<std::string>{".window-state.json", ".window-state.json.tmp"},
                           "names beside the file changed");
         }},
        {"what a save killed long ago left is removed by the next save; whatever may still be a live "
         "save's, or is no leftover of this user's, stays",
         Runner::ThisProcess, [](UserFile& f) { write_file(f.file, f.old); },
         [](UserFile& f) {
             // A child with a 16-byte limit and SIGXFSZ at its default action dies mid-write and
             // leaves its temporary file behind.
             const pid_t child = ::fork();
             if (child == 0) {
                 const rlimit limit{16, 16};
                 ::setrlimit(RLIMIT_FSIZE, &limit);
                 (void)f.save();
                 ::_exit(0);
             }
             int status = 0;
             const bool killed = ::waitpid(child, &status, 0) == child && WIFSIGNALED(status);
             // Exactly one new name is expected beside the state file: the killed save's temporary
             // file.
             auto left = names_in(f.config_dir);
             left.erase(".window-state.json");
             const bool one_left = left.size() == 1;
             if (one_left)
                 age(f.config_dir + "/" + *left.begin());
             // Kept: a young one, a directory, a name the saves do not make, another user's.
             std::set<std::string> kept{".window-state.json"};
             // Every name made here must survive the next save, so each is added to `kept`.
             const auto leave = [&](std::string_view unique, bool aged) {
                 write_file(f.leftover(unique), "{");
                 if (aged)
                     age(f.leftover(unique));
                 kept.insert(UserFile::leftover_name(unique));
             };
             // Fresh, so it may still belong to a running save.
             leave("young1", false);
             // seven77 is one character longer than the six X's, and dot.12 holds a dot. Both are
             // aged yet expected to stay.
             leave("seven77", true);
             leave("dot.12", true);
             if (::geteuid() == 0) {
                 // Only root can give a file to nobody, so this case runs only under root. It is
                 // aged again after the chown.
                 leave("other1", true);
                 f.give_to_nobody(f.leftover("other1"));
                 age(f.leftover("other1"));
             }
             // A directory at a leftover-like name, aged, which must still stay.
             EXPECT_EQ(g_mkdir(f.leftover("dir123").c_str(), 0755), 0);
             age(f.leftover("dir123"));
             kept.insert(UserFile::leftover_name("dir123"));
             // This save must remove only the killed save's aged temporary file, leaving the names
             // in `kept`.
             const auto saved_ok = f.save();
             return expect(killed, "the first save was not killed") + expect(one_left, "not one leftover") +
                    expect(saved_ok.has_value(), "save failed") + expect(read_file(f.file) == f.written, "not written") +
                    expect(names_in(f.config_dir) == kept, "not the names expected beside the file");
         }},
        {"a file system that refuses locks: the save still succeeds", Runner::ThisProcess,
         [](UserFile& f) { write_file(f.file, f.old); },
         [](UserFile& f) {
             const pid_t child = ::fork();
             if (child == 0) {
                 // Exit codes 4 and 5 mark a setup that did not refuse locks, kept apart from 3, a
                 // failed save.
                 if (!brisquel::testing::refuse_file_locks())
                     ::_exit(4);
                 // The stand-in itself: a lock on the file now fails.
                 const int fd = ::open(f.file.c_str(), O_RDONLY | O_CLOEXEC);
                 // The probe lock must fail with ENOLCK specifically, so the save meets the same
                 // refusal.
                 if (fd < 0 || ::flock(fd, LOCK_EX) == 0 || errno != ENOLCK)
                     ::_exit(5);
                 ::close(fd);
                 ::_exit(f.save() ? 0 : 3);
             }
             int status = 0;
             const bool exited = ::waitpid(child, &status, 0) == child && WIFEXITED(status);
             // A child that did not exit normally gives -1, which fails both checks.
             const int code = exited ? WEXITSTATUS(status) : -1;
             return expect(code != 4 && code != 5, "the locks were not refused (" + std::to_string(code) + ")") +
                    expect(code == 0, "save failed (" + std::to_string(code) + ")") +
                    expect(read_file(f.file) == f.written, "not written");
         }},
        {"a NUL byte after the object makes the file invalid", Runner::ThisProcess,
         [](UserFile& f) { write_file(f.file, f.written + std::string(1, '\0') + "garbage"); },
         [](UserFile& f) { return expect(load_window_state(f.location).empty(), "the file was accepted"); }},
        {"a password entry larger than the first buffer still gives the home directory", Runner::ThisProcess, nullptr,
         [](UserFile&) {
             // The expected home directory comes straight from getpwuid. An entry without a home
             // directory makes the row fail rather than pass vacuously.
             const passwd* entry = ::getpwuid(::getuid());
             const std::optional<std::string> expected =
                 entry && entry->pw_dir && entry->pw_dir[0] ? std::optional<std::string>(entry->pw_dir) : std::nullopt;
             return expect(expected.has_value(), "no entry to look up") +
                    expect(password_database_home(1) == expected, "no home directory");
         }},
    });
    // The rows have been checked; the test still counts as skipped where one of them left a part out.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the leftover of another user (nobody) that the tidying must keep";
}

// Users link the file to a device to keep no state; anything at the path that is no regular file
// is no state file to replace. The save fails and makes nothing beside it.
TEST(WindowStateUserFile, SaveLeavesATargetThatIsNoRegularFileAlone) {
    // needs_root marks nodes an ordinary user cannot create.
    struct Node {
        std::string name;
        bool needs_root;
        std::function<void(const std::string&)> make;
    };
    // Three kinds of node that are no regular file, each tried both at the path and behind a link.
    const Node nodes[] = {
        {"a FIFO", false, [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a directory", false, [](const std::string& path) { ASSERT_EQ(g_mkdir(path.c_str(), 0755), 0); }},
        // A node of the test's own, never one in /dev: the null device's numbers.
        {"a character device", true,
         [](const std::string& path) { ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); }},
    };
    std::vector<UserFile::Case> cases;
    std::string not_run;
    for (const Node& node : nodes) {
        // Rows that cannot run are named in the skip message instead of passing silently.
        if (node.needs_root && ::geteuid() != 0) {
            not_run += " \"" + node.name + "\"";
            continue;
        }
        for (const bool linked : {false, true}) {
            // The lambda copies `node`, because it is stored in `cases` and runs after this loop
            // iteration has ended.
            const auto arrange = [node, linked](UserFile& f) {
                ASSERT_EQ(g_mkdir(f.elsewhere().c_str(), 0755), 0);
                if (linked) {
                    // The node sits in the pinned directory, and a relative link to it replaces
                    // the state file.
                    node.make(f.elsewhere() + "/node");
                    ASSERT_EQ(::symlink("../../pinned/node", f.file.c_str()), 0);
                } else {
                    node.make(f.file);
                }
            };
            const auto check = [linked](UserFile& f) {
                // The node is checked where it really lives: the link's target when linked, else
                // the path itself.
                const std::string node_path = linked ? f.elsewhere() + "/node" : f.file;
                const auto before = node_at(node_path);
                const auto saved_ok = f.save();
                // The save must fail, the node and the link must stay, and nothing may be created
                // in either directory.
                return expect(!saved_ok, "save succeeded") + expect(node_at(node_path) == before, "the node changed") +
                       expect(!linked || node_at(f.file).first == S_IFLNK, "the link is gone") +
                       expect(names_in(f.config_dir) == std::set<std::string>{".window-state.json"}, "files made beside it") +
                       expect(names_in(f.elsewhere()) == (linked ? std::set<std::string>{"node"} : std::set<std::string>{}),
                              "files made beside the link's target");
            };
            // A linked row is named after its node with "a link to " in front.
            cases.push_back({(linked ? "a link to " : "") + node.name, UserFile::Runner::ThisProcess, arrange, check});
        }
    }
    check_rows(cases);
    // The rows that ran have been checked; the test still counts as skipped, so that a run that
    // left rows out says so.
    if (!not_run.empty())
        GTEST_SKIP() << "making a device node needs root:" << not_run;
}

TEST(WindowStateUserFile, SaveKeepsTheOwnerAndWhoMayWriteTheFile) {
    // Both rows give files to nobody or rely on root writing a read-only file, so they need root.
    if (!brisquel::testing::can_drop_to_nobody())
        GTEST_SKIP() << "needs root: the file gets another owner (nobody), and root writes a file its owner made read-only";
    using Runner = UserFile::Runner;
    constexpr uid_t nobody = UserFile::nobody;
    constexpr gid_t nogroup = UserFile::nogroup;
    check_rows({
        {"permission bits and owner are kept", Runner::ThisProcess,
         [](UserFile& f) {
             // The file is 0600 and owned by nobody, while root performs the save.
             write_file(f.file, f.old);
             ASSERT_EQ(::chmod(f.file.c_str(), 0600), 0);
             f.give_to_nobody(f.file);
         },
         [](UserFile& f) {
             // Mode and owner are read back after the save. A save that replaced the file would
             // have to carry both over.
             const auto saved_ok = f.save();
             struct stat info{};
             ::stat(f.file.c_str(), &info);
             return expect(saved_ok.has_value(), "save failed") + expect(read_file(f.file) == f.written, "not written") +
                    expect((info.st_mode & 07777) == 0600, "mode " + octal(info.st_mode & 07777)) +
                    expect(info.st_uid == nobody && info.st_gid == nogroup, "owner changed");
         }},
        {"the same file is written by root, as writing in place would", Runner::ThisProcess,
         [](UserFile& f) {
             // The file stays root's but is made read-only. Root may still write it, and the save
             // must succeed.
             write_file(f.file, f.old);
             ASSERT_EQ(::chmod(f.file.c_str(), 0444), 0);
         },
         [](UserFile& f) {
             // The mode must stay 0444 after the new contents are written.
             const auto saved_ok = f.save();
             struct stat info{};
             ::stat(f.file.c_str(), &info);
             return expect(saved_ok.has_value(), "save failed") + expect(read_file(f.file) == f.written, "not written") +
                    expect((info.st_mode & 07777) == 0444, "mode " + octal(info.st_mode & 07777));
         }},
    });
}

TEST(WindowStateLocation, ConfigurationDirectoryOfTheIdentifier) {
    // HOME and XDG_CONFIG_HOME are restored when the test ends, whatever it sets them to.
    const brisquel::testing::ScopedEnvironment environment{"HOME", "XDG_CONFIG_HOME"};
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", "/xdg/config", 1), 0);
    // An absolute XDG_CONFIG_HOME is used as the base, with the identifier appended.
    EXPECT_EQ(app_config_directory("com.varnolux.tindral.desktop"), "/xdg/config/com.varnolux.tindral.desktop");
    // A relative XDG_CONFIG_HOME is ignored, and the base falls back to HOME with ".config"
    // appended.
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", "relative", 1), 0);
    ASSERT_EQ(::setenv("HOME", "/home/someone", 1), 0);
    EXPECT_EQ(app_config_directory("id"), "/home/someone/.config/id");
    const StateFileLocation location{[] { return app_config_directory("id"); }, ".window-state.json"};
    // path() joins the directory the lookup gives and the file name with a "/".
    EXPECT_EQ(location.path(), "/home/someone/.config/id/.window-state.json");
}

} // namespace
} // namespace brisquel::components
