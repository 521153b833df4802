/*
 * Checks how the web data directory is chosen and prepared. web_data_directory joins the
 * identifier to XDG_DATA_HOME when that is absolute, and to HOME/.local/share otherwise.
 * prepare_web_data_directory creates missing directories under the current umask and leaves any
 * existing entry as it is. It fails with an Io error naming the path when a parent is not a
 * directory. The fixture restores HOME, XDG_DATA_HOME and the umask, and gives each test a fresh
 * temporary root.
 */
#include "webview/web_data_dir.hpp"

#include "../common/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace brisquel::webview {
namespace {

namespace fs = std::filesystem;

class WebDataDir : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/webdata-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so the template must be a writable array and is
        // read back into m_root afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        // With 022, new directories come out 0755 whatever the umask of the process running the
        // tests; the old mask is kept for TearDown.
        m_umask = umask(022);
    }
    void TearDown() override {
        umask(m_umask);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    static mode_t mode_of(const fs::path& path) {
        struct stat st{};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // Keeps the permission, set-id and sticky bits and drops the file type.
        return st.st_mode & 07777;
    }

    fs::path m_root;

  private:
    const brisquel::testing::ScopedEnvironment m_environment{"HOME", "XDG_DATA_HOME"};
    mode_t m_umask = 022;
};

TEST_F(WebDataDir, IsTheIdentifierInTheUsersDataDirectory) {
    setenv("HOME", "/home/u", 1);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(web_data_directory("com.varnolux.tindral.desktop"), "/home/u/.local/share/com.varnolux.tindral.desktop");
    // A relative XDG_DATA_HOME is ignored as if it were unset.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(web_data_directory("com.varnolux.tindral.desktop"), "/home/u/.local/share/com.varnolux.tindral.desktop");
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    EXPECT_EQ(web_data_directory("com.varnolux.tindral.desktop"), "/xdg/data/com.varnolux.tindral.desktop");
}

TEST_F(WebDataDir, MissingDirectoriesAreMadeWithTheUmaskApplied) {
    const fs::path dir = m_root / "a" / "b" / "id";
    ASSERT_TRUE(prepare_web_data_directory(dir));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(mode_of(m_root / "a"), 0755u);
    EXPECT_EQ(mode_of(dir), 0755u);

    // Under 077, both the new parent and the leaf come out 0700.
    umask(077);
    const fs::path other = m_root / "c" / "id";
    ASSERT_TRUE(prepare_web_data_directory(other));
    EXPECT_EQ(mode_of(m_root / "c"), 0700u);
    EXPECT_EQ(mode_of(other), 0700u);
}

TEST_F(WebDataDir, WhateverExistsIsUsedUnchanged) {
    const fs::path dir = m_root / "existing";
    ASSERT_EQ(mkdir(dir.c_str(), 0711), 0);
    // mkdir's mode is masked by the umask, so chmod sets exactly 0711, a mode no preparation would
    // choose.
    ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
    EXPECT_TRUE(prepare_web_data_directory(dir));
    EXPECT_EQ(mode_of(dir), 0711u);

    const fs::path file = m_root / "file";
    std::ofstream(file) << "kept";
    // A regular file at the path also counts as existing; it is neither replaced nor an error.
    EXPECT_TRUE(prepare_web_data_directory(file));
    EXPECT_TRUE(fs::is_regular_file(file));
    std::ifstream in(file);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "kept");
}

TEST_F(WebDataDir, AParentThatIsAFileFailsWithAnIoError) {
    const fs::path file = m_root / "file";
    std::ofstream(file) << "x";
    const auto result = prepare_web_data_directory(file / "id");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::Io);
    EXPECT_NE(result.error().message.find((file / "id").string()), std::string::npos) << result.error().message;
}

} // namespace
} // namespace brisquel::webview
