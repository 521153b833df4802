/*
 * Moves window geometry between live windows and the shared cache of saved records, only through
 * WindowOps. restore_geometry applies a cached record through apply_record, or records the live
 * window when the cache holds nothing useful. The listener from make_geometry_listener then
 * updates the entry on moves and resizes and refreshes it on a close request via
 * read_live_geometry and apply_reading. A restore holds the RestoreGuard for its whole run and the
 * handlers only try it, so moves caused by the restore's own requests are not recorded. Window
 * queries are made outside the cache lock, which is taken only to copy or store a record.
 */
#include "components/window_state_geometry.hpp"

#include <cstdint>

namespace brisquel::components {
namespace {

using shell::PhysicalPosition;
using shell::PhysicalSize;

bool point_on_monitor(std::int64_t x, std::int64_t y, const shell::Monitor& monitor) {
    const std::int64_t left = monitor.position.x;
    const std::int64_t top = monitor.position.y;
    // The bounds are half-open: on a 1920x1080 monitor at (0,0), x = 1919 lies on it and x = 1920
    // does not. The sums are formed in std::int64_t.
    return left <= x && x < left + monitor.size.width && top <= y && y < top + monitor.size.height;
}

// The requests that put a saved record on the window, in their fixed order.
Result<> apply_record(shell::WindowOps& window, const SavedWindowState& entry, GeometryFlags flags) {
    if (flags.has(GeometryFlags::decorations))
        BRISQUEL_TRY_VOID(window.set_decorations(entry.decorated));
    if (flags.has(GeometryFlags::position)) {
        // Queried only when position is restored. A failure here ends the restore before position,
        // size or anything later is applied.
        const auto monitors = BRISQUEL_TRY(window.available_monitors());
        // A maximised window is put back where it stood before maximising moved it.
        const PhysicalPosition target = entry.maximized ? PhysicalPosition{entry.prev_x, entry.prev_y}
                                                        : PhysicalPosition{entry.x, entry.y};
        // set_position is issued once for each monitor that the saved rectangle touches. When it
        // touches none, the window keeps the place the system gave it.
        for (const auto& monitor : monitors)
            if (rectangle_touches_monitor(entry, monitor))
                BRISQUEL_TRY_VOID(window.set_position(target));
    }
    if (flags.has(GeometryFlags::size))
        BRISQUEL_TRY_VOID(window.set_size(PhysicalSize{entry.width, entry.height}));
    // A record that is not maximised never unmaximises the window, whereas fullscreen below is set
    // either way.
    if (flags.has(GeometryFlags::maximized) && entry.maximized)
        BRISQUEL_TRY_VOID(window.maximize());
    if (flags.has(GeometryFlags::fullscreen))
        BRISQUEL_TRY_VOID(window.set_fullscreen(entry.fullscreen));
    if (flags.has(GeometryFlags::visible) && entry.visible) {
        BRISQUEL_TRY_VOID(window.show());
        BRISQUEL_TRY_VOID(window.set_focus());
    }
    return {};
}

// The live window as a new record; prev_x and prev_y stay 0.
Result<SavedWindowState> record_live_window(shell::WindowOps& window, GeometryFlags flags) {
    // Fields outside the flags keep SavedWindowState's defaults.
    SavedWindowState record;
    if (flags.has(GeometryFlags::size)) {
        const auto size = BRISQUEL_TRY(window.inner_size());
        record.width = size.width;
        record.height = size.height;
    }
    if (flags.has(GeometryFlags::position)) {
        const auto position = BRISQUEL_TRY(window.outer_position());
        record.x = position.x;
        record.y = position.y;
    }
    if (flags.has(GeometryFlags::maximized))
        record.maximized = BRISQUEL_TRY(window.is_maximized());
    if (flags.has(GeometryFlags::visible))
        record.visible = BRISQUEL_TRY(window.is_visible());
    if (flags.has(GeometryFlags::decorations))
        record.decorated = BRISQUEL_TRY(window.is_decorated());
    if (flags.has(GeometryFlags::fullscreen))
        record.fullscreen = BRISQUEL_TRY(window.is_fullscreen());
    return record;
}

Result<> read_into(shell::WindowOps& window, GeometryFlags flags, GeometryReading& reading) {
    bool maximized = false;
    bool minimized = false;
    // is_maximized serves both the maximised field and the choice of whether size and position may
    // be read; is_minimized serves only the latter. With only the position flag, the queries are
    // is_maximized, is_minimized, then outer_position if the window is normal.
    if (flags.has_any(GeometryFlags::size | GeometryFlags::position | GeometryFlags::maximized))
        maximized = BRISQUEL_TRY(window.is_maximized());
    if (flags.has_any(GeometryFlags::size | GeometryFlags::position))
        minimized = BRISQUEL_TRY(window.is_minimized());
    if (flags.has(GeometryFlags::maximized))
        reading.maximized = maximized;
    if (flags.has(GeometryFlags::fullscreen))
        reading.fullscreen = BRISQUEL_TRY(window.is_fullscreen());
    if (flags.has(GeometryFlags::decorations))
        reading.decorated = BRISQUEL_TRY(window.is_decorated());
    if (flags.has(GeometryFlags::visible))
        reading.visible = BRISQUEL_TRY(window.is_visible());
    // A maximised or minimised window's size and place say nothing about its normal geometry.
    const bool normal = !maximized && !minimized;
    if (flags.has(GeometryFlags::size) && normal) {
        const auto size = BRISQUEL_TRY(window.inner_size());
        // A size of 0 by 0 or 800 by 0 is dropped, and the stored size stays as it was.
        if (size.width != 0 && size.height != 0)
            reading.size = size;
    }
    if (flags.has(GeometryFlags::position) && normal)
        reading.position = BRISQUEL_TRY(window.outer_position());
    return {};
}

// The tracking stays away from a running restore: its own requests cause moves and resizes.
bool restore_running(RestoreGuard& guard) {
    // Getting the lock means no restore holds the guard. It is released again on return, so the
    // tracking never makes a restore wait long.
    std::unique_lock lock(guard.mutex, std::try_to_lock);
    return !lock.owns_lock();
}

void on_moved(WindowStateCore& core, shell::WindowOps& window, const std::string& key, PhysicalPosition position) {
    if (restore_running(core.guard))
        return;
    if (window.is_minimized().value_or(false))
        return;
    std::lock_guard lock(core.cache.mutex);
    auto it = core.cache.entries.find(key);
    // Only keys that window_ready or a restore put in the cache are tracked; events for other keys
    // are dropped.
    if (it == core.cache.entries.end())
        return;
    auto& entry = it->second;
    // The old x and y move into prev_x and prev_y. So after a maximise moves the window, prev
    // still holds where it stood, which apply_record uses for a maximised record.
    entry.prev_x = entry.x;
    entry.prev_y = entry.y;
    entry.x = position.x;
    entry.y = position.y;
}

void on_resized(WindowStateCore& core, shell::WindowOps& window, const std::string& key, PhysicalSize size) {
    if (restore_running(core.guard))
        return;
    const bool maximized = window.is_maximized().value_or(false);
    const bool minimized = window.is_minimized().value_or(false);
    // Failing queries count as false. The size of a maximised or minimised window is not its
    // normal size and is not stored.
    if (maximized || minimized)
        return;
    std::lock_guard lock(core.cache.mutex);
    auto it = core.cache.entries.find(key);
    if (it == core.cache.entries.end())
        return;
    it->second.width = size.width;
    it->second.height = size.height;
}

} // namespace

bool rectangle_touches_monitor(const SavedWindowState& record, const shell::Monitor& monitor) {
    const std::int64_t left = record.x;
    const std::int64_t top = record.y;
    const std::int64_t right = left + record.width;
    const std::int64_t bottom = top + record.height;
    return point_on_monitor(left, top, monitor) || point_on_monitor(right, top, monitor) ||
           point_on_monitor(left, bottom, monitor) || point_on_monitor(right, bottom, monitor);
}

Result<> restore_geometry(WindowStateCore& core, shell::WindowOps& window, GeometryFlags flags) {
    // Held for the whole restore, so the tracking ignores the move and resize events that the
    // restore's own requests cause.
    std::lock_guard guard(core.guard.mutex);
    const std::string key = core.key_for(window.label());
    std::optional<SavedWindowState> saved;
    {
        std::lock_guard lock(core.cache.mutex);
        if (auto it = core.cache.entries.find(key); it != core.cache.entries.end())
            saved = it->second;
    }
    if (saved && !saved->is_default())
        return apply_record(window, *saved, flags);

    // With no record, or only the default one, the live window becomes the record. For example, an
    // 800x600 window at (10,20) is stored as that and replaces the default entry.
    const auto record = BRISQUEL_TRY(record_live_window(window, flags));
    {
        std::lock_guard lock(core.cache.mutex);
        core.cache.entries.insert_or_assign(key, record);
    }
    if (flags.has(GeometryFlags::visible)) {
        BRISQUEL_TRY_VOID(window.show());
        BRISQUEL_TRY_VOID(window.set_focus());
    }
    return {};
}

LiveGeometry read_live_geometry(shell::WindowOps& window, GeometryFlags flags) {
    LiveGeometry live;
    live.status = read_into(window, flags, live.reading);
    return live;
}

void apply_reading(SavedWindowState& entry, const GeometryReading& reading) {
    // Only fields present in the reading overwrite the entry; prev_x and prev_y are left as they
    // are.
    if (reading.maximized)
        entry.maximized = *reading.maximized;
    if (reading.fullscreen)
        entry.fullscreen = *reading.fullscreen;
    if (reading.decorated)
        entry.decorated = *reading.decorated;
    if (reading.visible)
        entry.visible = *reading.visible;
    if (reading.size) {
        entry.width = reading.size->width;
        entry.height = reading.size->height;
    }
    if (reading.position) {
        entry.x = reading.position->x;
        entry.y = reading.position->y;
    }
}

Result<> refresh_entry(shell::WindowOps& window, SavedWindowState& entry, GeometryFlags flags) {
    auto live = read_live_geometry(window, flags);
    // The partial reading is applied even when the status reports a failure.
    apply_reading(entry, live.reading);
    return live.status;
}

shell::WindowListener make_geometry_listener(std::shared_ptr<WindowStateCore> core,
                                             std::shared_ptr<shell::WindowOps> window, std::string key,
                                             GeometryFlags flags) {
    // The captured pointers keep the core and the window alive for as long as the shell keeps the
    // listener.
    return [core = std::move(core), window = std::move(window), key = std::move(key),
            flags](const shell::WindowEvent& event) {
        switch (event.kind) {
        case shell::WindowEvent::Kind::Moved:
            if (flags.has(GeometryFlags::position))
                on_moved(*core, *window, key, event.position);
            break;
        case shell::WindowEvent::Kind::Resized:
            if (flags.has(GeometryFlags::size))
                on_resized(*core, *window, key, event.size);
            break;
        case shell::WindowEvent::Kind::CloseRequested: {
            // Never vetoes; a failing query leaves the fields read before it refreshed.
            const auto live = read_live_geometry(*window, flags);
            // The cache lock is taken only after all queries, and a key with no entry is left
            // alone.
            std::lock_guard lock(core->cache.mutex);
            if (auto it = core->cache.entries.find(key); it != core->cache.entries.end())
                apply_reading(it->second, live.reading);
            break;
        }
        default:
            break;
        }
    };
}

} // namespace brisquel::components
