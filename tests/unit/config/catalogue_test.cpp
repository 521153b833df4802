/*
 * Checks the permission catalogue returned by build_permission_catalogue: the manifest keys and
 * their order, entry and default-set counts, each manifest's commands and default members against
 * a hand-written reference table, the allow-/deny- naming rule, and the content of the default
 * sets. The catalogue is built once through catalogue() and only read afterwards. Command names
 * use underscores, while entry identifiers and default members use the dashed form behind an
 * "allow-" or "deny-" prefix. Several tests convert one form into the other to match them.
 */
#include "config/permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace brisquel::config {
namespace {

// Built once on first call and shared by every test in this file.
const PermissionCatalogue& catalogue() {
    static const PermissionCatalogue c = build_permission_catalogue();
    return c;
}

TEST(PermissionCatalogueTest, CountsPerManifestInKeyOrder) {
    struct Row {
        const char* key;
        std::size_t entries;
        std::size_t defaults;
    };
    // Rows follow the catalogue's key order. "core" has no entries of its own, only a default set.
    // Every other count of entries is twice its number of commands: core:window's 156 entries are
    // 78 commands.
    const Row rows[] = {
        {"core", 0, 9},          {"core:app", 30, 8},      {"core:event", 8, 4},     {"core:image", 10, 5},
        {"core:menu", 44, 22},   {"core:path", 16, 8},     {"core:resources", 2, 1}, {"core:tray", 24, 12},
        {"core:webview", 36, 4}, {"core:window", 156, 28}, {"window-state", 6, 3},
    };
    ASSERT_EQ(catalogue().size(), std::size(rows));
    std::size_t i = 0, entries = 0;
    std::set<std::string> commands;
    // Rows are consumed by position, so any change in the key order of the catalogue fails the
    // test.
    for (const auto& [key, manifest] : catalogue()) {
        const Row& row = rows[i++];
        EXPECT_EQ(key, row.key);
        EXPECT_EQ(manifest.permissions.size(), row.entries) << key;
        ASSERT_TRUE(manifest.default_set.has_value()) << key;
        EXPECT_EQ(manifest.default_set->members.size(), row.defaults) << key;
        EXPECT_TRUE(manifest.permission_sets.empty()) << key;
        EXPECT_FALSE(manifest.scope_schema.has_value()) << key;
        entries += manifest.permissions.size();
        // Commands are keyed as "manifest|command", so a name found in several manifests, such as
        // set_icon, counts once for each manifest.
        for (const auto& [id, entry] : manifest.permissions)
            for (const auto& c : entry.allowed_commands)
                commands.insert(key + "|" + c);
    }
    // 332 entries over 166 distinct commands: each command carries exactly one allow entry and one
    // deny entry.
    EXPECT_EQ(entries, 332u);
    EXPECT_EQ(commands.size(), 166u);
}

// Written out by hand from the product's list of component commands, independently of the
// catalogue's own table: each manifest's command names in byte order, and its default set's members
// as dashed command names in the set's order.
struct ReferenceManifest {
    const char* key;
    // Checked against both the allow side and the deny side, since each command appears once on
    // each side.
    std::vector<std::string> commands;
    std::vector<std::string> defaults;
};

// clang-format off
const ReferenceManifest reference[] = {
    {"core:app",
     {
        "app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
        "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
        "set_dock_visibility", "shell_version", "supports_multiple_windows", "version"},
     {
        "version", "name", "shell-version", "identifier", "bundle-type", "register-listener",
        "remove-listener", "supports-multiple-windows"}},
    {"core:event",
     {
        "emit", "emit_to", "listen", "unlisten"},
     {
        "listen", "unlisten", "emit", "emit-to"}},
    {"core:image",
     {
        "from_bytes", "from_path", "new", "rgba", "size"},
     {
        "new", "from-bytes", "from-path", "rgba", "size"}},
    {"core:menu",
     {
        "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
        "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
        "set_text", "text"},
     {
        "new", "append", "prepend", "insert", "remove", "remove-at", "items", "get", "popup", "create-default",
        "set-as-app-menu", "set-as-window-menu", "text", "set-text", "is-enabled", "set-enabled",
        "set-accelerator", "set-as-windows-menu-for-nsapp", "set-as-help-menu-for-nsapp", "is-checked",
        "set-checked", "set-icon"}},
    {"core:path",
     {
        "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
     {
        "resolve-directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is-absolute"}},
    {"core:resources",
     {
        "close"},
     {
        "close"}},
    {"core:tray",
     {
        "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
     {
        "new", "get-by-id", "remove-by-id", "set-icon", "set-menu", "set-tooltip", "set-title", "set-visible",
        "set-temp-dir-path", "set-icon-as-template", "set-icon-with-as-template",
        "set-show-menu-on-left-click"}},
    {"core:webview",
     {
        "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
        "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show",
        "webview_size"},
     {
        "get-all-webviews", "webview-position", "webview-size", "internal-toggle-devtools"}},
    {"core:window",
     {
        "activity_name", "available_monitors", "center", "close", "create", "current_monitor",
        "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
        "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
        "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
        "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "request_user_attention", "scale_factor", "scene_identifier",
        "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count",
        "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
        "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects", "set_enabled",
        "set_focus", "set_focusable", "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size",
        "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon", "set_position",
        "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size",
        "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
        "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme", "title",
        "toggle_maximize", "unmaximize", "unminimize"},
     {
        "get-all-windows", "scale-factor", "inner-position", "outer-position", "inner-size", "outer-size",
        "is-fullscreen", "is-minimized", "is-maximized", "is-focused", "is-decorated", "is-resizable",
        "is-maximizable", "is-minimizable", "is-closable", "is-visible", "is-enabled", "title",
        "current-monitor", "primary-monitor", "monitor-from-point", "available-monitors", "cursor-position",
        "theme", "is-always-on-top", "activity-name", "scene-identifier", "internal-toggle-maximize"}},
    {"window-state",
     {
        "filename", "restore_state", "save_window_state"},
     {
        "filename", "restore-state", "save-window-state"}},
};
// clang-format on

// Every "allow-" entry's allowed command and every "deny-" entry's denied command, in map order,
// is the reference list; the default set is the reference members, in order.
TEST(PermissionCatalogueTest, EveryManifestMatchesTheReferenceTable) {
    // "core" is the one manifest missing from the reference table, because it holds no commands.
    ASSERT_EQ(catalogue().size(), std::size(reference) + 1) << "the reference plus \"core\"";
    for (const ReferenceManifest& ref : reference) {
        // Adds the manifest key to every failure reported in this iteration.
        SCOPED_TRACE(ref.key);
        ASSERT_TRUE(catalogue().contains(ref.key));
        const ComponentManifest& manifest = catalogue().at(ref.key);
        std::vector<std::string> allowed, denied;
        // The map iterates identifiers in byte order, so every allow- entry comes before every
        // deny- entry. Each half is expected to produce the reference names in the same byte
        // order.
        for (const auto& [id, entry] : manifest.permissions) {
            const bool allow = id.starts_with("allow-");
            const auto& named = allow ? entry.allowed_commands : entry.denied_commands;
            auto& list = allow ? allowed : denied;
            list.insert(list.end(), named.begin(), named.end());
        }
        EXPECT_EQ(allowed, ref.commands);
        EXPECT_EQ(denied, ref.commands);
        std::vector<std::string> members;
        // Reference defaults are dashed names without the prefix; the catalogue stores them as
        // "allow-" identifiers.
        for (const std::string& d : ref.defaults)
            members.push_back("allow-" + d);
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->members, members);
    }
}

TEST(PermissionCatalogueTest, CoreDefaultSetNamesTheBuiltInComponents) {
    const ComponentManifest& core = catalogue().at("core");
    EXPECT_TRUE(core.permissions.empty());
    // The nine built-in core manifests, in the set's declared order, which is not sorted.
    // window-state is not in this set.
    EXPECT_EQ(core.default_set->members,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
    for (const std::string& member : core.default_set->members) {
        // Strips the last ":" segment, so "core:path:default" gives "core:path". Every member must
        // name a manifest that exists.
        const std::string key = member.substr(0, member.rfind(':'));
        EXPECT_TRUE(catalogue().contains(key)) << member;
    }
}

// Rule: for each command C exactly "allow-C'" (allowing [C]) and "deny-C'" (denying [C]), with C'
// the dashed form; nothing optional set; the key held twice.
TEST(PermissionCatalogueTest, EntriesFollowTheNamingRule) {
    for (const auto& [key, manifest] : catalogue()) {
        std::size_t allows = 0;
        bool seen_deny = false;
        for (const auto& [id, entry] : manifest.permissions) {
            // Each entry also stores its own key.
            EXPECT_EQ(entry.identifier, id);
            EXPECT_FALSE(entry.description.has_value()) << id;
            EXPECT_FALSE(entry.allowed_scope || entry.denied_scope || entry.platforms) << id;
            const bool allow = id.starts_with("allow-");
            EXPECT_TRUE(allow || id.starts_with("deny-")) << id;
            // Once a deny- entry has been seen, no allow- entry may follow, which holds under byte
            // order because "allow-" sorts first.
            EXPECT_FALSE(allow && seen_deny) << key << ": " << id << " after a deny- entry";
            seen_deny = seen_deny || !allow;
            const auto& named = allow ? entry.allowed_commands : entry.denied_commands;
            const auto& other = allow ? entry.denied_commands : entry.allowed_commands;
            // An entry names exactly one command, on the side that matches its prefix; the other
            // side stays empty.
            ASSERT_EQ(named.size(), 1u) << id;
            EXPECT_TRUE(other.empty()) << id;
            std::string dashed = named[0];
            // For example, "set_as_windows_menu_for_nsapp" becomes
            // "allow-set-as-windows-menu-for-nsapp".
            std::replace(dashed.begin(), dashed.end(), '_', '-');
            EXPECT_EQ(id, (allow ? "allow-" : "deny-") + dashed);
            // Every entry has its partner with the opposite prefix.
            EXPECT_TRUE(manifest.permissions.contains((allow ? "deny-" : "allow-") + dashed)) << id;
            allows += allow;
        }
        // Together with the partner check, this leaves no unpaired entry: for example core:event
        // has 4 allows and 8 entries.
        EXPECT_EQ(allows * 2, manifest.permissions.size()) << key;
    }
}

TEST(PermissionCatalogueTest, DefaultSetsKeepTheirOrderAndNameOwnAllowEntries) {
    for (const auto& [key, manifest] : catalogue()) {
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        // Core's members point to other manifests, so the own-entry check below does not apply to
        // them.
        if (key == "core")
            continue;
        for (const std::string& member : manifest.default_set->members) {
            EXPECT_TRUE(member.starts_with("allow-")) << member;
            EXPECT_TRUE(manifest.permissions.contains(member)) << key << ": " << member;
        }
    }
    // Default members keep their declared order, not sorted order: core:path starts with
    // resolve-directory, and the third member of core:app is shell-version.
    EXPECT_EQ(catalogue().at("core:path").default_set->members.front(), "allow-resolve-directory");
    EXPECT_EQ(catalogue().at("core:app").default_set->members[2], "allow-shell-version");
    EXPECT_EQ(catalogue().at("window-state").default_set->members,
              (std::vector<std::string>{"allow-filename", "allow-restore-state", "allow-save-window-state"}));
}

TEST(PermissionCatalogueTest, WindowManifestBoundsAndDashedNames) {
    const auto& window = catalogue().at("core:window").permissions;
    // With 78 commands, identifiers 0 to 77 are allow- entries and 78 onward are deny- entries;
    // the first and last keys bound the sorted range.
    EXPECT_EQ(window.begin()->first, "allow-activity-name");
    EXPECT_EQ(window.rbegin()->first, "deny-unminimize");
    EXPECT_EQ(std::next(window.begin(), 77)->first.substr(0, 6), "allow-");
    EXPECT_EQ(std::next(window.begin(), 78)->first.substr(0, 5), "deny-");
    // The six commands granted by the app's access table each have an allow entry here.
    for (const char* granted : {"allow-close", "allow-hide", "allow-is-maximized", "allow-minimize",
                                "allow-start-dragging", "allow-toggle-maximize"})
        EXPECT_TRUE(window.contains(granted)) << granted;

    const auto& menu = catalogue().at("core:menu").permissions;
    // The longest menu name keeps its exact underscore form on both sides of the pair.
    EXPECT_EQ(menu.at("allow-set-as-windows-menu-for-nsapp").allowed_commands,
              std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
    EXPECT_EQ(menu.at("deny-set-as-windows-menu-for-nsapp").denied_commands,
              std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
}

} // namespace
} // namespace brisquel::config
