#pragma once
// The in-memory side of the window-state component: the cache of records, the guard that keeps
// the tracking away from a running restore, applying a record to a window, recording a window,
// and following its moves and resizes. Works only through WindowOps.
//
// Lock order: the restore guard before the cache lock. No window request or query is ever made
// while the cache lock is held by a path that may run off the main thread: there a query waits
// for the main thread, which may itself be waiting for the cache lock in a close-request listener.
// So restore and save query first and take the cache lock only to read or store records.

#include "components/window_state_record.hpp"
#include "shell/api.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace brisquel::components {

using LabelMapping = std::function<std::string(const std::string&)>;

struct GeometryCache {
    std::mutex mutex;
    SavedStateMap entries;
};

// Carries no data; held by a restore for its whole run. The tracking only tries it.
struct RestoreGuard {
    std::mutex mutex;
};

// What the hooks, the listeners and the commands share for the life of the process.
struct WindowStateCore {
    GeometryCache cache;
    RestoreGuard guard;
    LabelMapping label_mapping; // empty: the label is the key

    std::string key_for(const std::string& label) const { return label_mapping ? label_mapping(label) : label; }
};

// True when one of the four corners of the record's rectangle lies on the monitor.
[[nodiscard]] bool rectangle_touches_monitor(const SavedWindowState& record, const shell::Monitor& monitor);

// Applies the window's saved record, or records the live window when there is none (or only the
// default record). Stops at the first failing request or query with its error.
[[nodiscard]] Result<> restore_geometry(WindowStateCore& core, shell::WindowOps& window, GeometryFlags flags);

// What a refresh read from the live window: each field only when it was read and is to be stored.
struct GeometryReading {
    std::optional<bool> maximized;
    std::optional<bool> fullscreen;
    std::optional<bool> decorated;
    std::optional<bool> visible;
    std::optional<shell::PhysicalSize> size;
    std::optional<shell::PhysicalPosition> position;
};
struct LiveGeometry {
    GeometryReading reading; // what was read before a failing query
    Result<> status;
};

// The queries of a refresh, in their order, stopping at the first failure. The size is kept only
// when both dimensions are non-zero; size and position are not read from a maximised or
// minimised window.
[[nodiscard]] LiveGeometry read_live_geometry(shell::WindowOps& window, GeometryFlags flags);
void apply_reading(SavedWindowState& entry, const GeometryReading& reading);
// Both of the above on one entry.
[[nodiscard]] Result<> refresh_entry(shell::WindowOps& window, SavedWindowState& entry, GeometryFlags flags);

// The window's listener: moves and resizes update its entry, a close request refreshes it.
[[nodiscard]] shell::WindowListener make_geometry_listener(std::shared_ptr<WindowStateCore> core,
                                                           std::shared_ptr<shell::WindowOps> window,
                                                           std::string key, GeometryFlags flags);

} // namespace brisquel::components
