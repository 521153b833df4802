#include "components/window_state_store.hpp"

#include "common/gobject_ptr.hpp"
#include "common/home_dir.hpp"
#include "components/window_state_format.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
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

// A leftover is a temporary file whose save is gone. One untouched this long cannot belong to a
// save still under way (a save writes its whole text within moments); removing it even so could
// only make a save stopped for that long find its file gone and fail.
constexpr auto leftover_age_seconds = 10 * 60;

// The letters that g_mkstemp_full puts in place of the X's.
bool unique_part(std::string_view part) {
    return std::ranges::all_of(part, [](char c) { return g_ascii_isalnum(c); });
}

// Removes the temporary files that killed saves left beside `target`: only a regular file of this
// user's, named as a save of `target` names its temporary file, untouched for long. Best effort:
// whatever fails here leaves a file behind and nothing else.
void remove_leftovers(const std::string& target) {
    GCharPtr parent(g_path_get_dirname(target.c_str()));
    GCharPtr base(g_path_get_basename(target.c_str()));
    const std::string prefix = std::string(base.get()) +
                               std::string(temporary_suffix.substr(0, temporary_suffix.find('X')));
    const std::size_t unique_length = temporary_suffix.size() - temporary_suffix.find('X');
    OwnedFd directory(::open(parent.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const GPtr<GDir, g_dir_close> entries(g_dir_open(parent.get(), 0, nullptr));
    if (directory.get() < 0 || !entries)
        return;
    const time_t now = ::time(nullptr);
    while (const char* entry = g_dir_read_name(entries.get())) {
        const std::string_view name(entry);
        if (!name.starts_with(prefix) || name.size() != prefix.size() + unique_length ||
            !unique_part(name.substr(prefix.size())))
            continue;
        struct stat info{};
        if (::fstatat(directory.get(), entry, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || now - info.st_mtime < leftover_age_seconds)
            continue;
        (void)::unlinkat(directory.get(), entry, 0);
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

// Writes the whole text into a temporary file of this save's own beside `target` and renames it
// over `target`. No other save makes, opens or removes a file under that name, so whatever other
// saves do at the same time, this one renames only its own whole text.
Result<> write_and_rename(const std::string& target, const std::string& text, const std::optional<struct stat>& old,
                          const SaveStepHook& at_step) {
    std::string temporary = target + std::string(temporary_suffix);
    // Created anew (a name already taken is never opened), without following a link. Until it has
    // the old file's bits, the new file is readable by its owner only; a first file gets the
    // mode a write in place would give it.
    OwnedFd fd(g_mkstemp_full(temporary.data(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC, old ? 0600 : 0666));
    if (fd.get() < 0)
        return std::unexpected(Error::from_errno("create " + temporary));
    if (at_step)
        at_step(SaveStep::TemporaryCreated);
    if (auto placed = fill_and_rename(fd.get(), temporary, target, text, old, at_step); !placed) {
        // Only while the name is still this save's file: a file removed as a leftover may have
        // made room for another save's.
        struct stat held{};
        struct stat named{};
        if (::fstat(fd.get(), &held) == 0 && ::lstat(temporary.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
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
    // Only a regular file is opened: opening a device can act by itself (a terminal, a tape), and a
    // FIFO nobody writes to would block the start. What the name points to may change between the
    // two looks, so the open neither blocks nor takes a terminal, and what was opened is checked
    // again; the read stops past the bound, so that even an endless file ends.
    const auto readable = [](const struct stat& info) {
        return S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= max_state_file_size;
    };
    struct stat named{};
    if (::stat(path->c_str(), &named) != 0 || !readable(named))
        return {};
    OwnedFd fd(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened{};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !readable(opened))
        return {};
    std::string contents;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {};
        if (got == 0)
            break;
        // A file that grew past the bound since it was looked at.
        if (contents.size() + static_cast<std::size_t>(got) > max_state_file_size)
            return {};
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return parse_window_state(contents).value_or(SavedStateMap{});
}

Result<> replace_state_file(const std::string& directory, const std::string& path, const std::string& text,
                            const SaveStepHook& at_step) {
    if (g_mkdir_with_parents(directory.c_str(), 0777) != 0)
        return std::unexpected(Error::from_errno("mkdir " + directory));
    const std::string target = BRISQUEL_TRY(resolve_last_link(path));
    std::optional<struct stat> old;
    if (struct stat info{}; ::lstat(target.c_str(), &info) == 0) {
        // A FIFO, a device (a link to the null device keeps no state), a directory: no state file
        // to replace, and nothing is made beside it.
        if (!S_ISREG(info.st_mode))
            return fail(ErrorKind::Io, target + " is not a regular file");
        // Renaming over the file needs only the directory's permission; a write in place needs the
        // file's, and so does this save.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return std::unexpected(Error::from_errno("access " + target));
        old = info;
    } else if (errno != ENOENT) {
        return std::unexpected(Error::from_errno("stat " + target));
    }
    remove_leftovers(target);
    return write_and_rename(target, text, old, at_step);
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
