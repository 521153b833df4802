#pragma once
// A temporary directory removed with everything in it, whole-file reads and directory listings,
// for the tests that touch the window-state file.

#include "common/gobject_ptr.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace brisquel::components::testing {

class TempDir {
  public:
    TempDir() {
        GErrorPtr error;
        GCharPtr dir(g_dir_make_tmp("brisquel-window-state-XXXXXX", out(error)));
        EXPECT_TRUE(dir) << (error ? error->message : "");
        if (dir)
            m_path = dir.get();
    }
    ~TempDir() {
        if (m_path.empty())
            return;
        const std::string command = "rm -rf '" + m_path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

inline std::optional<std::string> read_file(const std::string& path) {
    gchar* raw = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &raw, &length, nullptr))
        return std::nullopt;
    GCharPtr owned(raw);
    return std::string(raw, length);
}

inline void write_file(const std::string& path, const std::string& text) {
    ASSERT_TRUE(g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr)) << path;
}

// The names in `directory`, to show what a save left beside the file.
inline std::set<std::string> names_in(const std::string& directory) {
    std::set<std::string> names;
    if (GDir* dir = g_dir_open(directory.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir))
            names.insert(name);
        g_dir_close(dir);
    }
    return names;
}

} // namespace brisquel::components::testing
