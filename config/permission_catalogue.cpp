/*
 * Builds the permission catalogue from constant tables that hold each built-in component's
 * commands and its default commands. Compile-time checks on these tables make an edit that breaks
 * their order or their cross-references fail to build, instead of yielding a wrong catalogue. At
 * run time build_permission_catalogue turns each table row into a manifest with one "allow-" and
 * one "deny-" entry per command, plus a default set. It also adds a "core" manifest whose default
 * set names the default sets of the components in core_defaults. Each call builds a fresh
 * catalogue and shares no state.
 */
#include "config/permissions.hpp"

#include <algorithm>
#include <span>
#include <string_view>

namespace brisquel::config {
namespace {

// Each component's command names in byte order, and the commands whose "allow-" entries form its
// default set, in the set's order. A default member is written as its command, so the compiler can
// check that it names one (see below).
// clang-format off
constexpr std::string_view app_commands[] = {
    "app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
    "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
    "set_dock_visibility", "shell_version", "supports_multiple_windows", "version"
};

// Unlike the command list, a defaults list is in the order its members take in the set, not byte
// order; it may only name commands from the list above it, which defaults_are_commands checks.
constexpr std::string_view app_defaults[] = {
    "version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
    "supports_multiple_windows"
};

constexpr std::string_view event_commands[] = {
    "emit", "emit_to", "listen", "unlisten"
};

constexpr std::string_view event_defaults[] = {
    "listen", "unlisten", "emit", "emit_to"
};

constexpr std::string_view image_commands[] = {
    "from_bytes", "from_path", "new", "rgba", "size"
};

constexpr std::string_view image_defaults[] = {
    "new", "from_bytes", "from_path", "rgba", "size"
};

constexpr std::string_view menu_commands[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
    "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
    "set_text", "text"
};

constexpr std::string_view menu_defaults[] = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled",
    "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked",
    "set_checked", "set_icon"
};

constexpr std::string_view path_commands[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"
};

constexpr std::string_view path_defaults[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"
};

constexpr std::string_view resources_commands[] = {
    "close"
};

constexpr std::string_view resources_defaults[] = {
    "close"
};

constexpr std::string_view tray_commands[] = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
    "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"
};

constexpr std::string_view tray_defaults[] = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"
};

constexpr std::string_view webview_commands[] = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
    "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
    "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show", "webview_size"
};

// Only four of the eighteen webview commands are defaults; the others appear only as their own
// "allow-" and "deny-" entries.
constexpr std::string_view webview_defaults[] = {
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"
};

constexpr std::string_view window_commands[] = {
    "activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
    "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
    "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
    "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
    "request_user_attention", "scale_factor", "scene_identifier", "set_always_on_bottom", "set_always_on_top",
    "set_background_color", "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
    "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations",
    "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_icon",
    "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
    "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
    "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
    "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging",
    "theme", "title", "toggle_maximize", "unmaximize", "unminimize"
};

constexpr std::string_view window_defaults[] = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
    "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
    "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize"
};

constexpr std::string_view window_state_commands[] = {
    "filename", "restore_state", "save_window_state"
};

constexpr std::string_view window_state_defaults[] = {
    "filename", "restore_state", "save_window_state"
};
// clang-format on

struct ComponentRow {
    // Manifest key under which the row's manifest is stored, and the text core_defaults refers to.
    std::string_view key;
    // Must be strictly ascending; each name yields one allow entry and one deny entry.
    std::span<const std::string_view> commands;
    // Each member becomes "allow-" plus its dashed name in the default set, in this order.
    std::span<const std::string_view> defaults;
};

// Keys must be distinct and none may be "core": build_permission_catalogue emplaces each row, and
// emplace leaves an existing key untouched, so a repeated key would silently drop its row.
constexpr ComponentRow component_table[] = {{"core:app", app_commands, app_defaults},
                                            {"core:event", event_commands, event_defaults},
                                            {"core:image", image_commands, image_defaults},
                                            {"core:menu", menu_commands, menu_defaults},
                                            {"core:path", path_commands, path_defaults},
                                            {"core:resources", resources_commands, resources_defaults},
                                            {"core:tray", tray_commands, tray_defaults},
                                            {"core:webview", webview_commands, webview_defaults},
                                            {"core:window", window_commands, window_defaults},
                                            {"window-state", window_state_commands, window_state_defaults}};

// The shell's own "core" manifest lists the default sets of these built-in components, in order.
constexpr std::string_view core_defaults[] = {"core:path",      "core:event", "core:window",
                                              "core:webview",   "core:app",   "core:image",
                                              "core:resources", "core:menu",  "core:tray"};

// adjacent_find with greater_equal stops at the first pair where the earlier name is not below the
// later one, so reaching the end means strictly ascending; this also rules out duplicate names.
consteval bool commands_ascend(const ComponentRow& row) {
    return std::ranges::adjacent_find(row.commands, std::ranges::greater_equal{}) == row.commands.end();
}

// A linear search per member is fine here because consteval runs it only while compiling.
consteval bool defaults_are_commands(const ComponentRow& row) {
    return std::ranges::all_of(row.defaults, [&](std::string_view member) {
        return std::ranges::find(row.commands, member) != row.commands.end();
    });
}

// Finds each key by projecting rows onto ComponentRow::key; "window-state" is a component but not
// a core default, and that is allowed.
consteval bool core_defaults_are_components() {
    return std::ranges::all_of(core_defaults, [](std::string_view key) {
        return std::ranges::find(component_table, key, &ComponentRow::key) != std::end(component_table);
    });
}

// These assertions fail the build as soon as a table edit breaks a rule, so the run-time builder
// below can assume the rules hold.
static_assert(std::ranges::all_of(component_table, commands_ascend),
              "every component's commands are unique and in byte order");
static_assert(std::ranges::all_of(component_table, defaults_are_commands),
              "every default-set member names a command of its own component");
static_assert(core_defaults_are_components(), "the core default set names the built-in components");

// Permission identifiers use hyphens where command names use underscores: "remove_at" becomes
// "remove-at".
std::string dashed(std::string_view command) {
    std::string out(command);
    std::ranges::replace(out, '_', '-');
    return out;
}

// Every default set has the identifier "default", an empty description and its members in the
// given order.
PermissionSet default_set(std::vector<std::string> members) {
    return PermissionSet{"default", "", std::move(members)};
}

} // namespace

// The "core" manifest gets only a default set, with no permissions of its own; each table row then
// becomes a full manifest.
PermissionCatalogue build_permission_catalogue() {
    PermissionCatalogue catalogue;

    std::vector<std::string> core_members;
    // "core:path" becomes "core:path:default", which refers to that component's default set by its
    // manifest key.
    for (std::string_view key : core_defaults)
        core_members.push_back(std::string(key) + ":default");
    // operator[] inserts an empty manifest under "core" before its default set is assigned.
    catalogue["core"].default_set = default_set(std::move(core_members));

    for (const ComponentRow& row : component_table) {
        ComponentManifest manifest;
        std::vector<std::string> members;
        // "register_listener" becomes "allow-register-listener", the identifier of the allow entry
        // created below.
        for (std::string_view command : row.defaults)
            members.push_back("allow-" + dashed(command));
        manifest.default_set = default_set(std::move(members));
        // For "set_always_on_top" this yields "allow-set-always-on-top", which allows the command,
        // and "deny-set-always-on-top", which denies it; the command keeps its underscores.
        for (std::string_view command : row.commands) {
            const std::string name = dashed(command);
            PermissionEntry allow;
            allow.identifier = "allow-" + name;
            allow.allowed_commands = {std::string(command)};
            PermissionEntry deny;
            deny.identifier = "deny-" + name;
            deny.denied_commands = {std::string(command)};
            // Identifiers cannot collide within a manifest, because the commands strictly ascend
            // (checked above) and no command contains a hyphen.
            manifest.permissions.emplace(allow.identifier, std::move(allow));
            manifest.permissions.emplace(deny.identifier, std::move(deny));
        }
        // Each manifest is moved in once it is complete; the map sorts the keys, so "core" comes
        // before "core:app".
        catalogue.emplace(std::string(row.key), std::move(manifest));
    }
    return catalogue;
}

} // namespace brisquel::config
