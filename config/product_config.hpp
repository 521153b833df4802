#pragma once
// The configuration record: identity, the application section (windows, security), the build
// section (frontend location) and the packaging section. Only the identifier, the window
// definitions, the frontend location, the prototype-freezing switch and the application-id switch
// are read at run time; the rest is carried for the packaging step.

#include "config/url.hpp"
#include "config/window_definition.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brisquel::config {

enum class PageBridgePattern { Plain, Isolation };

struct AssetProtocolSettings {
    bool enable = false;
    std::vector<std::string> scope;
    bool operator==(const AssetProtocolSettings&) const = default;
};

struct SecuritySettings {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    std::map<std::string, std::string> extra_headers;
    bool freeze_prototype = false;
    PageBridgePattern pattern = PageBridgePattern::Plain;
    AssetProtocolSettings asset_protocol;
    std::vector<std::string> capabilities;
    bool operator==(const SecuritySettings&) const = default;
};

struct TrayIconSettings {
    std::optional<std::string> id;
    std::string icon_path;
    bool operator==(const TrayIconSettings&) const = default;
};

struct ApplicationSection {
    std::vector<WindowDefinition> windows;
    SecuritySettings security;
    std::optional<TrayIconSettings> tray_icon;
    bool with_global_page_api = false;
    bool enable_app_id = false;
    bool reserved_switch = false; // consulted by nothing
};

struct BuildSection {
    // Absolute https address of the hosted application: the base of application paths and the
    // definition of local content.
    Url frontend_location;
    std::optional<Url> dev_location;
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> before_package_command;
    std::vector<std::string> features;
    std::vector<std::string> watch_folders;
};

enum class PackageFormats { All };
enum class InstallerMode { CurrentUser, PerMachine, Both };

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};
struct PixelPosition {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    bool operator==(const PixelPosition&) const = default;
};

// Settings of installers for other operating systems; the packaging step's defaults.
struct ForeignInstallerSettings {
    bool allow_downgrades = true;
    bool start_menu_shortcut = true;
    bool desktop_shortcut = true;
    std::uint32_t timestamp_retries = 24;
    InstallerMode mode = InstallerMode::CurrentUser;
};

using ExtraFiles = std::map<std::string, std::string>;

struct PackagingSection {
    std::vector<std::string> icons;
    PackageFormats formats = PackageFormats::All;
    bool active = false;
    bool sign_artifacts = false;
    bool use_local_tools = false;
    std::optional<std::string> rpm_release;
    std::optional<std::string> macos_minimum_version;
    std::optional<std::string> ios_minimum_version;
    PixelSize disk_image_window;
    PixelPosition disk_image_app_position;
    PixelPosition disk_image_applications_link_position;
    ExtraFiles deb_files;
    ExtraFiles rpm_files;
    ExtraFiles appimage_files;
    ExtraFiles macos_files;
    ForeignInstallerSettings foreign_installers;
};

struct ProductConfig {
    std::string identifier;
    std::optional<std::string> product_name;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> version;
    std::optional<std::string> schema;
    ApplicationSection app;
    BuildSection build;
    PackagingSection packaging;
    std::map<std::string, nlohmann::json, std::less<>> component_config;
};

} // namespace brisquel::config
