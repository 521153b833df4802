#include "components/window_state_store.hpp"

#include "common/gobject_ptr.hpp"
#include "common/home_dir.hpp"
#include "components/window_state_format.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

namespace brisquel::components {

namespace {

std::string join(const std::string& directory, const std::string& name) {
    GCharPtr joined(g_build_filename(directory.c_str(), name.c_str(), nullptr));
    return std::string(joined.get());
}

// Closes the descriptor it owns.
class OwnedFd {
  public:
    explicit OwnedFd(int fd) : m_fd(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int get() const { return m_fd; }
    // The result of close(2), which can report a failed write-back.
    int reset() {
        const int result = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return result;
    }

  private:
    int m_fd;
};

// Symbolic links are followed this many times at most, like the kernel's own limit.
constexpr int max_links = 40;

// The file that a write in place would reach: a link in the last component is followed to its
// target (which need not exist yet), so the target is replaced and the link kept.
Result<std::string> resolve_last_link(std::string path) {
    for (int followed = 0; followed < max_links; ++followed) {
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return path;
            return std::unexpected(Error::from_errno("lstat " + path));
        }
        if (!S_ISLNK(info.st_mode))
            return path;
        GErrorPtr error;
        GCharPtr target(g_file_read_link(path.c_str(), out(error)));
        if (!target)
            return std::unexpected(Error::from_gerror(error.get()));
        if (g_path_is_absolute(target.get())) {
            path = target.get();
        } else {
            GCharPtr parent(g_path_get_dirname(path.c_str()));
            path = join(parent.get(), target.get());
        }
    }
    return std::unexpected(Error::from_errno("resolve " + path, ELOOP));
}

Result<> write_all(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return std::unexpected(Error::from_errno("write " + path));
        if (written == 0)
            return fail(ErrorKind::Io, "failed to write whole buffer");
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Gives the new file the old one's owner, as far as this process may, and its permission bits.
// The owner goes first: changing it clears set-id bits.
Result<> take_over_attributes(int fd, const struct stat& old, const std::string& path) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        return std::unexpected(Error::from_errno("chmod " + path));
    return {};
}

// Writes the whole text into `temporary` and renames it over `target`.
Result<> write_and_rename(const std::string& temporary, const std::string& target, const std::string& text,
                          const std::optional<struct stat>& old) {
    // A temporary file left by a save that was killed is taken over (and so removed) here.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(Error::from_errno("unlink " + temporary));
    // Until it has the old file's bits, the new file is readable by its owner only.
    OwnedFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, old ? 0600 : 0666));
    if (fd.get() < 0)
        return std::unexpected(Error::from_errno("open " + temporary));
    if (old)
        BRISQUEL_TRY_VOID(take_over_attributes(fd.get(), *old, temporary));
    BRISQUEL_TRY_VOID(write_all(fd.get(), text, temporary));
    if (::fsync(fd.get()) != 0)
        return std::unexpected(Error::from_errno("fsync " + temporary));
    if (fd.reset() != 0)
        return std::unexpected(Error::from_errno("close " + temporary));
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return std::unexpected(Error::from_errno("rename " + temporary));
    return {};
}

} // namespace

std::optional<std::string> StateFileLocation::path() const {
    auto dir = directory ? directory() : std::nullopt;
    if (!dir)
        return std::nullopt;
    return join(*dir, file_name);
}

std::optional<std::string> app_config_directory(const std::string& identifier) {
    auto config = user_config_dir();
    if (!config)
        return std::nullopt;
    return join(*config, identifier);
}

SavedStateMap load_window_state(const StateFileLocation& location) {
    const auto path = location.path();
    if (!path)
        return {};
    gchar* raw = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path->c_str(), &raw, &length, nullptr))
        return {};
    const GCharPtr contents(raw);
    return parse_window_state(std::string_view(contents.get(), length)).value_or(SavedStateMap{});
}

Result<> replace_state_file(const std::string& directory, const std::string& path, const std::string& text) {
    if (g_mkdir_with_parents(directory.c_str(), 0777) != 0)
        return std::unexpected(Error::from_errno("mkdir " + directory));
    const std::string target = BRISQUEL_TRY(resolve_last_link(path));
    std::optional<struct stat> old;
    if (struct stat info{}; ::stat(target.c_str(), &info) == 0) {
        // Renaming over the file needs only the directory's permission; a write in place needs the
        // file's, and so does this save.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return std::unexpected(Error::from_errno("access " + target));
        old = info;
    } else if (errno != ENOENT) {
        return std::unexpected(Error::from_errno("stat " + target));
    }
    // One fixed name beside the target, so a save that was killed leaves nothing that the next
    // save does not take over.
    const std::string temporary = target + ".tmp";
    auto written = write_and_rename(temporary, target, text, old);
    if (!written)
        (void)::unlink(temporary.c_str());
    return written;
}

Result<> save_geometry(WindowStateCore& core, const StateFileLocation& location,
                       const std::vector<std::shared_ptr<shell::WindowOps>>& windows, GeometryFlags flags) {
    const auto directory = location.directory ? location.directory() : std::nullopt;
    if (!directory)
        return fail(ErrorKind::NotFound, "no configuration directory for the window-state file");

    // The live windows are read before the cache is locked for the write (see the header of the
    // cache). Only windows with an entry are read; an entry whose window is gone keeps its last
    // values.
    std::vector<std::pair<std::string, std::shared_ptr<shell::WindowOps>>> tracked;
    {
        std::lock_guard lock(core.cache.mutex);
        for (const auto& window : windows) {
            auto key = core.key_for(window->label());
            if (core.cache.entries.contains(key))
                tracked.emplace_back(std::move(key), window);
        }
    }
    std::vector<std::pair<std::string, GeometryReading>> readings;
    Result<> refreshed;
    for (const auto& [key, window] : tracked) {
        auto live = read_live_geometry(*window, flags);
        readings.emplace_back(key, std::move(live.reading));
        if (!live.status) {
            refreshed = std::move(live.status);
            break;
        }
    }

    std::lock_guard lock(core.cache.mutex);
    for (const auto& [key, reading] : readings)
        if (auto it = core.cache.entries.find(key); it != core.cache.entries.end())
            apply_reading(it->second, reading);
    if (!refreshed)
        return refreshed;
    return replace_state_file(*directory, join(*directory, location.file_name),
                              serialize_window_state(core.cache.entries));
}

} // namespace brisquel::components
