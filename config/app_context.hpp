#pragma once
// The program's complete, immutable description of itself, built once at start-up from compiled-in
// values by build_app_context (no I/O, no input besides the asset store).
//
// What the rest of the program reads:
//   ctx.config.identifier                      "com.varnolux.tindral.desktop" (bus name, data dirs)
//   ctx.config.app.windows                     the window definitions; one, label "main"
//   ctx.config.app.enable_app_id               off: the GTK application gets no id
//   ctx.config.app.security.freeze_prototype   off
//   ctx.config.build.frontend_location         https://www.varnolux.com/?app=tindral; what a
//                                              window opens: window_location (window_location.hpp)
//   ctx.info                                   name, version 1.0.0, authors, ...
//   ctx.default_window_icon                    32 x 32 RGBA, in constant data
//   ctx.access                                 catalogue and access tables; move it into an
//                                              AccessGuard (config/access.hpp) to enforce
//   ctx.page_api_scripts                       the global page API, then the window-state API
//   ctx.assets                                 the embedded-asset store handed in (empty)

#include "common/error.hpp"
#include "config/access.hpp"
#include "config/asset_store.hpp"
#include "config/permissions.hpp"
#include "config/product_config.hpp"
#include "config/product_info.hpp"
#include "config/url.hpp"
#include "config/window_definition.hpp"
#include "config/window_icon.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <string_view>

namespace brisquel::config {

namespace scripts {
extern const std::string_view page_api;
extern const std::string_view window_state_api;
} // namespace scripts

// The maker's host; the frontend location uses its "www." form, the grants both forms.
inline constexpr std::string_view maker_host = "varnolux.com";

struct AppContext {
    ProductConfig config;
    ProductInfo info;
    std::optional<std::span<const std::uint8_t>> app_icon;
    std::optional<RgbaImage> default_window_icon;
    AccessControl access;
    AssetStore assets;
    std::array<std::string_view, 2> page_api_scripts{};
};

// The compiled-in texts that are parsed while the context is built. Tests hand in a bad one to
// exercise the failure path.
struct ContextLiterals {
    std::string_view frontend_location;
    std::string_view version;
    std::string_view window_pattern;
    std::string_view local_origin_pattern;  // "https://www." + host
    std::string_view remote_origin_pattern; // "https://" + host
};

const ContextLiterals& compiled_in_literals();

// Builds the context. On a literal that does not parse, the error names the literal, the parser's
// error and `call_site` ("<file>:<line>:<column>"), the position of the caller.
[[nodiscard]] Result<AppContext>
build_app_context(AssetStore assets, std::source_location call_site = std::source_location::current());

[[nodiscard]] Result<AppContext> build_app_context_from(const ContextLiterals& literals, AssetStore assets,
                                                        std::source_location call_site);

// The definition of window "main".
WindowDefinition main_window_definition();

} // namespace brisquel::config
