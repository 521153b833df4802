#include "components/window_state_store.hpp"

#include "common/gobject_ptr.hpp"
#include "common/home_dir.hpp"
#include "components/window_state_format.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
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
    OwnedFd(OwnedFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }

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

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Creates `temporary` for this save alone and returns it locked; the lock lasts until the
// descriptor is closed. Two programs may save the same file at once (two instances on one home
// without a shared session bus): a save that finds the name taken waits for the lock of the save
// that holds it, and only the holder writes, renames or removes the file under that name. A
// regular file there whose lock nobody holds was left by a save that was killed, and anything but
// a regular file is no save's; either is removed and the file made anew, so that every save starts
// from an empty file of its own. (A file another save has just made and not yet locked looks like
// a leftover too; that save then finds its file gone once it has the lock, and starts again.)
Result<OwnedFd> take_temporary(const std::string& temporary, mode_t mode) {
    for (;;) {
        OwnedFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        const bool created = fd.get() >= 0;
        if (!created) {
            if (errno != EEXIST)
                return std::unexpected(Error::from_errno("open " + temporary));
            struct stat found{};
            if (::lstat(temporary.c_str(), &found) != 0) {
                if (errno == ENOENT)
                    continue; // renamed by the save that held it
                return std::unexpected(Error::from_errno("lstat " + temporary));
            }
            if (!S_ISREG(found.st_mode)) {
                if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
                    return std::unexpected(Error::from_errno("unlink " + temporary));
                continue;
            }
            // Read access is all a lock needs; a leftover this user may not even read (left by a save
            // run as another user) is no save's of ours, and is removed like any other leftover.
            fd = OwnedFd(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (fd.get() < 0) {
                if (errno == ENOENT)
                    continue;
                if (errno == EACCES || errno == EPERM) {
                    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
                        return std::unexpected(Error::from_errno("unlink " + temporary));
                    continue;
                }
                return std::unexpected(Error::from_errno("open " + temporary));
            }
        }
        int locked = 0;
        while ((locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0)
            return std::unexpected(Error::from_errno("lock " + temporary));
        // The save that held the lock before may have renamed or removed the file meanwhile, and
        // another may have made a new one under the name.
        struct stat held{};
        struct stat named{};
        if (::fstat(fd.get(), &held) != 0)
            return std::unexpected(Error::from_errno("fstat " + temporary));
        if (::lstat(temporary.c_str(), &named) != 0) {
            if (errno == ENOENT)
                continue;
            return std::unexpected(Error::from_errno("lstat " + temporary));
        }
        if (!same_file(held, named))
            continue;
        if (created)
            return fd;
        if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
            return std::unexpected(Error::from_errno("unlink " + temporary));
    }
}

// Writes the whole text into the temporary file that `fd` holds and renames it over `target`.
Result<> fill_and_rename(int fd, const std::string& temporary, const std::string& target,
                         const std::string& text, const std::optional<struct stat>& old,
                         const SaveStepHook& at_step) {
    if (old)
        BRISQUEL_TRY_VOID(take_over_attributes(fd, *old, temporary));
    BRISQUEL_TRY_VOID(write_all(fd, text, temporary));
    if (at_step)
        at_step(SaveStep::TextWritten);
    if (::fsync(fd) != 0)
        return std::unexpected(Error::from_errno("fsync " + temporary));
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return std::unexpected(Error::from_errno("rename " + temporary));
    return {};
}

// Makes the rename itself survive a crash: until the directory is synced, the old name may come
// back.
Result<> sync_directory_of(const std::string& path) {
    GCharPtr directory(g_path_get_dirname(path.c_str()));
    OwnedFd fd(::open(directory.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(Error::from_errno(std::string("open ") + directory.get()));
    // EINVAL: a file system that cannot sync a directory; the rename is as safe as it gets there.
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        return std::unexpected(Error::from_errno(std::string("fsync ") + directory.get()));
    return {};
}

// Writes the whole text into `temporary` and renames it over `target`, holding the temporary
// file's name from its creation until it is renamed or removed.
Result<> write_and_rename(const std::string& temporary, const std::string& target, const std::string& text,
                          const std::optional<struct stat>& old, const SaveStepHook& at_step) {
    // Until it has the old file's bits, the new file is readable by its owner only.
    OwnedFd fd = BRISQUEL_TRY(take_temporary(temporary, old ? 0600 : 0666));
    if (at_step)
        at_step(SaveStep::TemporaryCreated);
    if (auto placed = fill_and_rename(fd.get(), temporary, target, text, old, at_step); !placed) {
        // Still this save's file: the lock keeps every other save away from the name.
        (void)::unlink(temporary.c_str());
        return placed;
    }
    BRISQUEL_TRY_VOID(sync_directory_of(target));
    if (fd.reset() != 0)
        return std::unexpected(Error::from_errno("close " + temporary));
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

Result<> replace_state_file(const std::string& directory, const std::string& path, const std::string& text,
                            const SaveStepHook& at_step) {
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
    return write_and_rename(target + ".tmp", target, text, old, at_step);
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
