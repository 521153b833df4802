#pragma once
// The catalogue of every component's page commands and the permissions that name them. It is
// reference data: nothing consults it to decide an access (the command grants do that).
//
// Maps order their keys byte by byte, a key that is a prefix of another first.

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brisquel::config {

enum class PlatformKind { Linux, Windows, MacOs, Android, Ios };

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members; // in the given order, not sorted
    bool operator==(const PermissionSet&) const = default;
};

struct PermissionEntry {
    std::string identifier; // the same text as the entry's key
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::vector<nlohmann::json>> allowed_scope;
    std::optional<std::vector<nlohmann::json>> denied_scope;
    std::optional<std::vector<PlatformKind>> platforms;
    bool operator==(const PermissionEntry&) const = default;
};

struct ComponentManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, PermissionEntry, std::less<>> permissions;
    std::map<std::string, PermissionSet, std::less<>> permission_sets;
    std::optional<nlohmann::json> scope_schema;
};

// Manifest key ("core", "core:window", "window-state") to manifest.
using PermissionCatalogue = std::map<std::string, ComponentManifest, std::less<>>;

// Builds the program's catalogue from its compiled-in command table.
PermissionCatalogue build_permission_catalogue();

} // namespace brisquel::config
