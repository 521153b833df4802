/*
 * Builds the program's AppContext from compiled-in constants: product details, one window
 * definition, the packaging section and the access table. The three URL texts are joined at
 * compile time from maker_host. build_app_context_from parses each literal and stops at the first
 * one that fails, with a Parse error naming it and the caller's position. It then gives each
 * window command in the list the same three grants: local content and the two remote origin
 * patterns, each limited to windows that match the window pattern.
 */
#include "config/app_context.hpp"

#include "common/source_position.hpp"

#include <string>

namespace brisquel::config {
namespace {

constexpr std::string_view product_name = "Brisquel";
constexpr std::string_view product_version = "1.0.0";
constexpr std::string_view product_identifier = "com.varnolux.tindral.desktop";
constexpr std::string_view product_authors = "Varnolux LLC";
constexpr std::string_view product_description = "Quendle - Social Media AI (Varnolux)";
constexpr std::string_view product_package_name = "quendle-desktop";
constexpr std::string_view main_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 "
    "Safari/537.36 VarnoluxApp/tindral VarnoluxDesktop/1.0";

// The frontend location and both grant origins derive from the one maker host.
template <std::size_t N> struct FixedText {
    // The array is zero-initialised; size counts the bytes appended so far, and the view returned
    // below covers only those bytes.
    char data[N + 1]{};
    std::size_t size = 0;
    constexpr void append(std::string_view s) {
        for (char c : s)
            data[size++] = c;
    }
    // This conversion lets the joined constants go where a string_view is expected, as in the
    // ContextLiterals below.
    constexpr operator std::string_view() const { return {data, size}; }
};
// c defaults to empty, so two parts make a join too. The bytes are held inside the returned
// FixedText, so views into the namespace constants stay valid for the whole run.
constexpr auto join(std::string_view a, std::string_view b, std::string_view c = {}) {
    FixedText<96> t;
    t.append(a);
    t.append(b);
    t.append(c);
    return t;
}
constexpr auto frontend_text = join("https://www.", maker_host, "/?app=tindral");
constexpr auto www_origin_text = join("https://www.", maker_host);
constexpr auto bare_origin_text = join("https://", maker_host);

// The window commands the hosted page may run: those its own title bar and controls need.
constexpr std::string_view granted_window_commands[] = {"close",    "hide",           "is_maximized",
                                                        "minimize", "start_dragging", "toggle_maximize"};

PackagingSection packaging_section() {
    PackagingSection p;
    p.icons = {"icons-tindral/32x32.png", "icons-tindral/128x128.png", "icons-tindral/128x128@2x.png",
               "icons-tindral/icon.ico"};
    p.formats = PackageFormats::All;
    p.active = true;
    p.rpm_release = "1";
    p.macos_minimum_version = "10.13";
    p.ios_minimum_version = "14.0";
    p.disk_image_window = {660, 400};
    p.disk_image_app_position = {180, 170};
    p.disk_image_applications_link_position = {480, 170};
    return p;
}

std::unexpected<Error> literal_failed(const std::source_location& where, std::string_view what,
                                      std::string_view literal, const Error& error) {
    return fail(ErrorKind::Parse, source_position(where) + ": the compiled-in " + std::string(what) + " \"" +
                                      std::string(literal) + "\" does not parse: " + error.message);
}

} // namespace

const ContextLiterals& compiled_in_literals() {
    // The fields are set by position and follow the order of ContextLiterals: frontend location,
    // version, window pattern, then the www and bare origin patterns. The window pattern "main" is
    // the label of the one window defined below.
    static constexpr ContextLiterals literals{frontend_text, product_version, "main", www_origin_text,
                                              bare_origin_text};
    return literals;
}

WindowDefinition main_window_definition() {
    WindowDefinition w;
    w.label = "main";
    w.title = std::string(product_name);
    w.userAgent = std::string(main_user_agent);
    w.width = 1280;
    w.height = 820;
    w.minWidth = 900;
    w.minHeight = 600;
    w.center = true;
    // Without decorations the hosted page draws its own title bar, which is why the window
    // commands are granted below.
    w.decorations = false;
    w.backgroundColor = Rgba{0x00, 0x72, 0xCE, 0xFF};
    return w;
}

Result<AppContext> build_app_context(AssetStore assets, std::source_location call_site) {
    return build_app_context_from(compiled_in_literals(), std::move(assets), call_site);
}

Result<AppContext> build_app_context_from(const ContextLiterals& literals, AssetStore assets,
                                          std::source_location call_site) {
    AppContext ctx{};
    ProductConfig& config = ctx.config;
    config.product_name = std::string(product_name);
    config.main_binary_name = std::string(product_name);
    config.version = std::string(literals.version);
    config.identifier = std::string(product_identifier);

    config.app.windows.push_back(main_window_definition());
    config.app.with_global_page_api = true;

    // The literals are checked in this order (frontend location, version, window pattern, then the
    // two origin patterns), so a context with several bad literals reports only the first.
    auto frontend = Url::parse(literals.frontend_location);
    if (!frontend)
        return literal_failed(call_site, "frontend location", literals.frontend_location, frontend.error());
    config.build.frontend_location = std::move(*frontend);

    config.packaging = packaging_section();
    ctx.assets = std::move(assets);

    auto version = SemVer::parse(literals.version);
    if (!version)
        return literal_failed(call_site, "version", literals.version, version.error());
    ctx.info = ProductInfo{std::string(product_name), std::move(*version), product_authors,
                           product_description, product_package_name};

    ctx.access.catalogue = build_permission_catalogue();

    auto window_pattern = GlobPattern::compile(literals.window_pattern);
    if (!window_pattern)
        return literal_failed(call_site, "window pattern", literals.window_pattern, window_pattern.error());
    auto www = UrlPattern::compile(literals.local_origin_pattern);
    if (!www)
        return literal_failed(call_site, "origin pattern", literals.local_origin_pattern, www.error());
    auto bare = UrlPattern::compile(literals.remote_origin_pattern);
    if (!bare)
        return literal_failed(call_site, "origin pattern", literals.remote_origin_pattern, bare.error());

    // The web-view pattern lists are empty, so only the window label can make these grants apply.
    const std::vector<CommandGrant> grants = {
        {OriginContext::local(), {*window_pattern}, {}, std::nullopt},
        {OriginContext::remote(*www), {*window_pattern}, {}, std::nullopt},
        {OriginContext::remote(*bare), {*window_pattern}, {}, std::nullopt},
    };
    // Each id is built from the window component name, so each entry is checked against the tables
    // by enforce. emplace leaves an entry already present unchanged.
    for (std::string_view command : granted_window_commands)
        ctx.access.allowed_commands.emplace(component_command_id(window_component_name, command), grants);
    // With the switch off, commands without the plugin prefix from local content pass without a
    // table check.
    ctx.access.check_application_commands = false;

    ctx.app_icon = std::nullopt;
    ctx.default_window_icon = default_window_icon();
    // The page API script comes first, then the window-state API.
    ctx.page_api_scripts = {scripts::page_api, scripts::window_state_api};
    return ctx;
}

} // namespace brisquel::config
