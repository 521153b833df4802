#include "config/permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace brisquel::config {
namespace {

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
    const Row rows[] = {
        {"core", 0, 9},          {"core:app", 30, 8},      {"core:event", 8, 4},     {"core:image", 10, 5},
        {"core:menu", 44, 22},   {"core:path", 16, 8},     {"core:resources", 2, 1}, {"core:tray", 24, 12},
        {"core:webview", 36, 4}, {"core:window", 156, 28}, {"window-state", 6, 3},
    };
    ASSERT_EQ(catalogue().size(), std::size(rows));
    std::size_t i = 0, entries = 0;
    std::set<std::string> commands;
    for (const auto& [key, manifest] : catalogue()) {
        const Row& row = rows[i++];
        EXPECT_EQ(key, row.key);
        EXPECT_EQ(manifest.permissions.size(), row.entries) << key;
        ASSERT_TRUE(manifest.default_set.has_value()) << key;
        EXPECT_EQ(manifest.default_set->members.size(), row.defaults) << key;
        EXPECT_TRUE(manifest.permission_sets.empty()) << key;
        EXPECT_FALSE(manifest.scope_schema.has_value()) << key;
        entries += manifest.permissions.size();
        for (const auto& [id, entry] : manifest.permissions)
            for (const auto& c : entry.allowed_commands)
                commands.insert(key + "|" + c);
    }
    EXPECT_EQ(entries, 332u);
    EXPECT_EQ(commands.size(), 166u);
}

TEST(PermissionCatalogueTest, CoreDefaultSetNamesTheBuiltInComponents) {
    const ComponentManifest& core = catalogue().at("core");
    EXPECT_TRUE(core.permissions.empty());
    EXPECT_EQ(core.default_set->members,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
    for (const std::string& member : core.default_set->members) {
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
            EXPECT_EQ(entry.identifier, id);
            EXPECT_FALSE(entry.description.has_value()) << id;
            EXPECT_FALSE(entry.allowed_scope || entry.denied_scope || entry.platforms) << id;
            const bool allow = id.starts_with("allow-");
            EXPECT_TRUE(allow || id.starts_with("deny-")) << id;
            EXPECT_FALSE(allow && seen_deny) << key << ": " << id << " after a deny- entry";
            seen_deny = seen_deny || !allow;
            const auto& named = allow ? entry.allowed_commands : entry.denied_commands;
            const auto& other = allow ? entry.denied_commands : entry.allowed_commands;
            ASSERT_EQ(named.size(), 1u) << id;
            EXPECT_TRUE(other.empty()) << id;
            std::string dashed = named[0];
            std::replace(dashed.begin(), dashed.end(), '_', '-');
            EXPECT_EQ(id, (allow ? "allow-" : "deny-") + dashed);
            EXPECT_TRUE(manifest.permissions.contains((allow ? "deny-" : "allow-") + dashed)) << id;
            allows += allow;
        }
        EXPECT_EQ(allows * 2, manifest.permissions.size()) << key;
    }
}

TEST(PermissionCatalogueTest, DefaultSetsKeepTheirOrderAndNameOwnAllowEntries) {
    for (const auto& [key, manifest] : catalogue()) {
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        if (key == "core")
            continue;
        for (const std::string& member : manifest.default_set->members) {
            EXPECT_TRUE(member.starts_with("allow-")) << member;
            EXPECT_TRUE(manifest.permissions.contains(member)) << key << ": " << member;
        }
    }
    EXPECT_EQ(catalogue().at("core:path").default_set->members.front(), "allow-resolve-directory");
    EXPECT_EQ(catalogue().at("core:app").default_set->members[2], "allow-shell-version");
    EXPECT_EQ(catalogue().at("window-state").default_set->members,
              (std::vector<std::string>{"allow-filename", "allow-restore-state", "allow-save-window-state"}));
}

TEST(PermissionCatalogueTest, WindowManifestBoundsAndDashedNames) {
    const auto& window = catalogue().at("core:window").permissions;
    EXPECT_EQ(window.begin()->first, "allow-activity-name");
    EXPECT_EQ(window.rbegin()->first, "deny-unminimize");
    EXPECT_EQ(std::next(window.begin(), 77)->first.substr(0, 6), "allow-");
    EXPECT_EQ(std::next(window.begin(), 78)->first.substr(0, 5), "deny-");
    for (const char* granted : {"allow-close", "allow-hide", "allow-is-maximized", "allow-minimize",
                                "allow-start-dragging", "allow-toggle-maximize"})
        EXPECT_TRUE(window.contains(granted)) << granted;

    const auto& menu = catalogue().at("core:menu").permissions;
    EXPECT_EQ(menu.at("allow-set-as-windows-menu-for-nsapp").allowed_commands,
              std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
    EXPECT_EQ(menu.at("deny-set-as-windows-menu-for-nsapp").denied_commands,
              std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
}

} // namespace
} // namespace brisquel::config
