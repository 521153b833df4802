#include "config/permissions.hpp"

#include <string_view>

namespace brisquel::config {
namespace {

// One row per component: its manifest key, its command names and the members of its default set
// (dashed command names; each stands for the "allow-" entry of that command). The shell's own
// "core" manifest lists the default sets of the built-in components instead.
struct ComponentRow {
    std::string_view key;
    std::string_view commands;
    std::string_view defaults;
};

constexpr std::string_view core_defaults = "path event window webview app image resources menu tray";

constexpr ComponentRow component_table[] = {
    {"core:app",
     "app_hide app_show bundle_type default_window_icon fetch_data_store_identifiers identifier name "
     "register_listener remove_data_store remove_listener set_app_theme set_dock_visibility shell_version "
     "supports_multiple_windows version",
     "version name shell-version identifier bundle-type register-listener remove-listener "
     "supports-multiple-windows"},
    {"core:event", "emit emit_to listen unlisten", "listen unlisten emit emit-to"},
    {"core:image", "from_bytes from_path new rgba size", "new from-bytes from-path rgba size"},
    {"core:menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp "
     "set_checked set_enabled set_icon set_text text",
     "new append prepend insert remove remove-at items get popup create-default set-as-app-menu "
     "set-as-window-menu "
     "text set-text is-enabled set-enabled set-accelerator set-as-windows-menu-for-nsapp "
     "set-as-help-menu-for-nsapp "
     "is-checked set-checked set-icon"},
    {"core:path", "basename dirname extname is_absolute join normalize resolve resolve_directory",
     "resolve-directory resolve normalize join dirname extname basename is-absolute"},
    {"core:resources", "close", "close"},
    {"core:tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
     "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible",
     "new get-by-id remove-by-id set-icon set-menu set-tooltip set-title set-visible set-temp-dir-path "
     "set-icon-as-template set-icon-with-as-template set-show-menu-on-left-click"},
    {"core:webview",
     "clear_all_browsing_data create_webview create_webview_window get_all_webviews internal_toggle_devtools "
     "print "
     "reparent set_webview_auto_resize set_webview_background_color set_webview_focus set_webview_position "
     "set_webview_size set_webview_zoom webview_close webview_hide webview_position webview_show "
     "webview_size",
     "get-all-webviews webview-position webview-size internal-toggle-devtools"},
    {"core:window",
     "activity_name available_monitors center close create current_monitor cursor_position destroy "
     "get_all_windows "
     "hide inner_position inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated "
     "is_enabled "
     "is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable "
     "is_visible "
     "maximize minimize monitor_from_point outer_position outer_size primary_monitor request_user_attention "
     "scale_factor scene_identifier set_always_on_bottom set_always_on_top set_background_color "
     "set_badge_count "
     "set_badge_label set_closable set_content_protected set_cursor_grab set_cursor_icon set_cursor_position "
     "set_cursor_visible set_decorations set_effects set_enabled set_focus set_focusable set_fullscreen "
     "set_icon "
     "set_ignore_cursor_events set_max_size set_maximizable set_min_size set_minimizable set_overlay_icon "
     "set_position set_progress_bar set_resizable set_shadow set_simple_fullscreen set_size "
     "set_size_constraints "
     "set_skip_taskbar set_theme set_title set_title_bar_style set_visible_on_all_workspaces show "
     "start_dragging "
     "start_resize_dragging theme title toggle_maximize unmaximize unminimize",
     "get-all-windows scale-factor inner-position outer-position inner-size outer-size is-fullscreen "
     "is-minimized "
     "is-maximized is-focused is-decorated is-resizable is-maximizable is-minimizable is-closable is-visible "
     "is-enabled title current-monitor primary-monitor monitor-from-point available-monitors cursor-position "
     "theme "
     "is-always-on-top activity-name scene-identifier internal-toggle-maximize"},
    {"window-state", "filename restore_state save_window_state", "filename restore-state save-window-state"},
};

template <typename Visit> void for_each_word(std::string_view words, Visit&& visit) {
    while (!words.empty()) {
        const auto space = words.find(' ');
        visit(words.substr(0, space));
        if (space == std::string_view::npos)
            break;
        words.remove_prefix(space + 1);
    }
}

std::string dashed(std::string_view command) {
    std::string out(command);
    for (char& c : out)
        if (c == '_')
            c = '-';
    return out;
}

PermissionSet default_set(std::vector<std::string> members) {
    return PermissionSet{"default", "", std::move(members)};
}

} // namespace

PermissionCatalogue build_permission_catalogue() {
    PermissionCatalogue catalogue;

    std::vector<std::string> core_members;
    for_each_word(core_defaults,
                  [&](std::string_view c) { core_members.push_back("core:" + std::string(c) + ":default"); });
    catalogue["core"].default_set = default_set(std::move(core_members));

    for (const ComponentRow& row : component_table) {
        ComponentManifest manifest;
        std::vector<std::string> members;
        for_each_word(row.defaults,
                      [&](std::string_view d) { members.push_back("allow-" + std::string(d)); });
        manifest.default_set = default_set(std::move(members));
        for_each_word(row.commands, [&](std::string_view command) {
            const std::string name = dashed(command);
            PermissionEntry allow;
            allow.identifier = "allow-" + name;
            allow.allowed_commands = {std::string(command)};
            PermissionEntry deny;
            deny.identifier = "deny-" + name;
            deny.denied_commands = {std::string(command)};
            manifest.permissions.emplace(allow.identifier, std::move(allow));
            manifest.permissions.emplace(deny.identifier, std::move(deny));
        });
        catalogue.emplace(std::string(row.key), std::move(manifest));
    }
    return catalogue;
}

} // namespace brisquel::config
