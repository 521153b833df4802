#include "components/window_state_store.hpp"

#include "common/gobject_ptr.hpp"
#include "common/home_dir.hpp"
#include "components/window_state_format.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <utility>

namespace brisquel::components {

namespace {

std::string join(const std::string& directory, const std::string& name) {
    GCharPtr joined(g_build_filename(directory.c_str(), name.c_str(), nullptr));
    return std::string(joined.get());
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
    GErrorPtr error;
    if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                     G_FILE_SET_CONTENTS_DURABLE),
                                  0666, out(error)))
        return std::unexpected(Error::from_gerror(error.get()));
    return {};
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
