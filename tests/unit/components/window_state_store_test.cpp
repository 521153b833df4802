// The window-state file on disk: loading once, and saving so that a failure never destroys the
// file that was there.

#include "components/window_state_format.hpp"
#include "components/window_state_store.hpp"

#include "window_state_fakes.hpp"
#include "window_state_files.hpp"
#include "../common/scoped_environment.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brisquel::components {
namespace {

using testing::read_file;
using testing::ScriptedWindow;
using testing::write_file;

constexpr SavedWindowState saved{1280, 820, 320, 130, 300, 100, false, true, false, false};

mode_t permissions(const std::string& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class WindowStateStore : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(temp.path().empty());
        root = temp.path();
        config_dir = root + "/config/com.varnolux.tindral.desktop";
        file = config_dir + "/.window-state.json";
        location = {[this]() -> std::optional<std::string> { return config_dir; }, ".window-state.json"};
    }
    void make_config_dir() { ASSERT_EQ(g_mkdir_with_parents(config_dir.c_str(), 0700), 0); }
    std::vector<std::shared_ptr<shell::WindowOps>> windows() { return {window}; }

    testing::TempDir temp;
    std::string root;
    std::string config_dir;
    std::string file;
    StateFileLocation location;
    WindowStateCore core;
    std::shared_ptr<ScriptedWindow> window = std::make_shared<ScriptedWindow>();
};

TEST_F(WindowStateStore, LoadsAValidFileAndTreatsEverythingElseAsEmpty) {
    EXPECT_TRUE(load_window_state(location).empty()) << "no directory";
    make_config_dir();
    EXPECT_TRUE(load_window_state(location).empty()) << "no file";

    write_file(file, serialize_window_state({{"main", saved}}));
    EXPECT_EQ(load_window_state(location), (SavedStateMap{{"main", saved}}));

    const std::string invalid = R"({"main": [1, 2, 3]})";
    write_file(file, invalid);
    EXPECT_TRUE(load_window_state(location).empty());
    EXPECT_EQ(read_file(file), invalid) << "loading never touches the file";

    ASSERT_EQ(g_unlink(file.c_str()), 0);
    ASSERT_EQ(g_mkdir(file.c_str(), 0700), 0);
    EXPECT_TRUE(load_window_state(location).empty()) << "unreadable";

    const StateFileLocation nowhere{[] { return std::optional<std::string>(); }, ".window-state.json"};
    EXPECT_TRUE(load_window_state(nowhere).empty());
}

TEST_F(WindowStateStore, SaveCreatesTheDirectoriesAndWritesTheRefreshedCache) {
    const mode_t old_mask = ::umask(022);
    window->size = {1000, 700};
    window->position = {10, 20};
    window->visible = true;
    core.cache.entries.insert_or_assign("main", saved);
    // A window that has gone keeps its last values.
    core.cache.entries.insert_or_assign("closed", SavedWindowState{1, 2, 3, 4, 5, 6, true, true, true, true});

    const auto result = save_geometry(core, location, windows(), {});
    ::umask(old_mask);
    ASSERT_TRUE(result) << result.error().message;

    const SavedStateMap expected{{"main", {1000, 700, 10, 20, 300, 100, false, true, false, false}},
                                 {"closed", {1, 2, 3, 4, 5, 6, true, true, true, true}}};
    EXPECT_EQ(core.cache.entries, expected);
    const auto written = read_file(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(parse_window_state(*written), expected);
    EXPECT_EQ(*written, serialize_window_state(core.cache.entries));
    EXPECT_EQ(permissions(file), 0644u);
    EXPECT_EQ(permissions(config_dir), 0755u);
    EXPECT_EQ(permissions(root + "/config"), 0755u);
}

TEST_F(WindowStateStore, EmptyCacheIsWrittenAsAnEmptyObject) {
    make_config_dir();
    write_file(file, "old");
    ASSERT_TRUE(save_geometry(core, location, {}, {}));
    EXPECT_EQ(read_file(file), "{}");
}

TEST_F(WindowStateStore, WindowsWithoutAnEntryAreNotAsked) {
    window->failing = {"is_maximized"};
    ASSERT_TRUE(save_geometry(core, location, windows(), {}));
    EXPECT_TRUE(window->log().empty());
    EXPECT_EQ(read_file(file), "{}");
}

TEST_F(WindowStateStore, WithoutALocationNothingIsWritten) {
    const StateFileLocation nowhere{[] { return std::optional<std::string>(); }, ".window-state.json"};
    core.cache.entries.insert_or_assign("main", saved);
    EXPECT_FALSE(save_geometry(core, nowhere, windows(), {}));
    EXPECT_TRUE(window->log().empty());
}

TEST_F(WindowStateStore, FailingRefreshWritesNothing) {
    make_config_dir();
    const std::string old = serialize_window_state({{"main", SavedWindowState{}}});
    write_file(file, old);
    core.cache.entries.insert_or_assign("main", saved);
    window->fullscreen = true;
    window->failing = {"is_decorated"};
    const auto result = save_geometry(core, location, windows(), {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "failed to send message to the webview");
    EXPECT_EQ(read_file(file), old);
    EXPECT_TRUE(core.cache.entries.at("main").fullscreen) << "what was refreshed before the failure stays";
}

TEST_F(WindowStateStore, DirectoryThatCannotBeCreatedFailsTheSave) {
    write_file(root + "/config", "a file where the directory belongs");
    core.cache.entries.insert_or_assign("main", saved);
    EXPECT_FALSE(save_geometry(core, location, windows(), {}));
    EXPECT_FALSE(read_file(file));
}

// A write that is cut off (a full disk, a size limit, the process killed on the way) must leave
// the previous file exactly as it was.
TEST_F(WindowStateStore, InterruptedWriteKeepsTheOldFileWhole) {
    make_config_dir();
    const std::string old = serialize_window_state({{"main", SavedWindowState{640, 480, 1, 2, 3, 4}}});
    core.cache.entries.insert_or_assign("main", saved);
    core.cache.entries.insert_or_assign("other", saved);

    struct Case {
        const char* name;
        bool ignore_signal; // the write fails with EFBIG instead of the process being killed
    };
    for (const Case& c : {Case{"write fails", true}, Case{"process killed in the write", false}}) {
        write_file(file, old);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::signal(SIGXFSZ, c.ignore_signal ? SIG_IGN : SIG_DFL);
            const rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const auto result = save_geometry(core, location, {}, {});
            ::_exit(result ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.ignore_signal) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.name << ": status " << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << c.name << ": status " << status;
        }
        EXPECT_EQ(read_file(file), old) << c.name;
    }
}

TEST(WindowStateLocation, ConfigurationDirectoryOfTheIdentifier) {
    const brisquel::testing::ScopedEnvironment environment{"HOME", "XDG_CONFIG_HOME"};
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", "/xdg/config", 1), 0);
    EXPECT_EQ(app_config_directory("com.varnolux.tindral.desktop"), "/xdg/config/com.varnolux.tindral.desktop");
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", "relative", 1), 0);
    ASSERT_EQ(::setenv("HOME", "/home/someone", 1), 0);
    EXPECT_EQ(app_config_directory("id"), "/home/someone/.config/id");
    const StateFileLocation location{[] { return app_config_directory("id"); }, ".window-state.json"};
    EXPECT_EQ(location.path(), "/home/someone/.config/id/.window-state.json");
}

} // namespace
} // namespace brisquel::components
