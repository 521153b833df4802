/*
 * Checks the AppContext that build_app_context makes from the compiled-in literals and an empty
 * AssetStore: identity and product fields, version, the application, build and packaging sections,
 * icons, scripts and access tables, the error reported when one literal does not parse, and
 * AssetStore behaviour. built() turns a failed build into an exception, so a test never reads an
 * empty result, and each test builds its own context. The failure tests copy the compiled-in
 * literals, break one member, and pass them to build_app_context_from with a std::source_location.
 * The error must name the literal, repeat the parser's own message and start with
 * "file:line:column: ".
 */
#include "config/app_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace brisquel::config {
namespace {

// A context that fails to build ends the test that asked for it (the exception fails it with the
// message) instead of handing on an empty value.
AppContext built() {
    auto ctx = build_app_context(AssetStore{});
    if (!ctx)
        throw std::runtime_error("the context did not build: " + ctx.error().message);
    return std::move(*ctx);
}

TEST(AppContextTest, IdentityAndProductInformation) {
    const AppContext ctx = built();
    EXPECT_EQ(ctx.config.identifier, "com.varnolux.tindral.desktop");
    EXPECT_EQ(ctx.config.product_name, "Brisquel");
    EXPECT_EQ(ctx.config.main_binary_name, "Brisquel");
    EXPECT_EQ(ctx.config.version, "1.0.0");
    // No schema and no per-component settings are compiled in.
    EXPECT_FALSE(ctx.config.schema.has_value());
    EXPECT_TRUE(ctx.config.component_config.empty());

    EXPECT_EQ(ctx.info.name, "Brisquel");
    EXPECT_EQ(ctx.info.authors, "Varnolux LLC");
    EXPECT_EQ(ctx.info.description, "Quendle - Social Media AI (Varnolux)");
    EXPECT_EQ(ctx.info.package_name, "quendle-desktop");
}

TEST(AppContextTest, VersionIsExactlyOneZeroZero) {
    const AppContext ctx = built();
    EXPECT_EQ(ctx.info.version, *SemVer::parse("1.0.0"));
    EXPECT_EQ(ctx.info.version.major, 1u);
    EXPECT_EQ(ctx.info.version.minor, 0u);
    EXPECT_EQ(ctx.info.version.patch, 0u);
    EXPECT_FALSE(ctx.info.version.is_pre_release());
    EXPECT_FALSE(ctx.info.version.has_build_metadata());
    // A release candidate of the same numbers is unequal, so equality takes the pre-release part
    // into account.
    EXPECT_NE(ctx.info.version, *SemVer::parse("1.0.0-rc.1"));
}

TEST(AppContextTest, ApplicationSection) {
    const AppContext ctx = built();
    const ApplicationSection& app = ctx.config.app;
    ASSERT_EQ(app.windows.size(), 1u);
    // The single window is exactly the shared main-window definition.
    EXPECT_EQ(app.windows[0], main_window_definition());
    EXPECT_TRUE(app.with_global_page_api);
    EXPECT_FALSE(app.enable_app_id);
    EXPECT_FALSE(app.reserved_switch);
    EXPECT_FALSE(app.tray_icon.has_value());

    // Every security setting is left at its empty or off value, and capabilities are empty, while
    // the access table checked further down holds six commands.
    const SecuritySettings& s = app.security;
    EXPECT_FALSE(s.csp.has_value());
    EXPECT_FALSE(s.dev_csp.has_value());
    EXPECT_TRUE(s.extra_headers.empty());
    EXPECT_FALSE(s.freeze_prototype);
    EXPECT_EQ(s.pattern, PageBridgePattern::Plain);
    EXPECT_FALSE(s.asset_protocol.enable);
    EXPECT_TRUE(s.asset_protocol.scope.empty());
    EXPECT_TRUE(s.capabilities.empty());
}

TEST(AppContextTest, FrontendLocationKeepsPathAndQuery) {
    const AppContext ctx = built();
    const Url& url = ctx.config.build.frontend_location;
    EXPECT_EQ(url.scheme, "https");
    EXPECT_EQ(url.host, "www." + std::string(maker_host));
    EXPECT_EQ(url.host_kind, Url::HostKind::Domain);
    EXPECT_FALSE(url.port.has_value());
    EXPECT_EQ(url.path, "/");
    EXPECT_EQ(url.query, "app=tindral");
    EXPECT_FALSE(url.fragment.has_value());
    // Printing gives back the literal's exact text, with the path "/" and the query kept.
    EXPECT_EQ(url.to_string(), "https://www.varnolux.com/?app=tindral");

    const BuildSection& b = ctx.config.build;
    EXPECT_FALSE(b.dev_location.has_value());
    EXPECT_FALSE(b.before_dev_command || b.before_build_command || b.before_package_command);
    EXPECT_TRUE(b.features.empty());
    EXPECT_TRUE(b.watch_folders.empty());
}

TEST(AppContextTest, PackagingSection) {
    const AppContext ctx = built();
    const PackagingSection& p = ctx.config.packaging;
    EXPECT_EQ(p.icons, (std::vector<std::string>{"icons-tindral/32x32.png", "icons-tindral/128x128.png",
                                                 "icons-tindral/128x128@2x.png", "icons-tindral/icon.ico"}));
    EXPECT_EQ(p.formats, PackageFormats::All);
    EXPECT_TRUE(p.active);
    EXPECT_FALSE(p.sign_artifacts);
    EXPECT_FALSE(p.use_local_tools);
    EXPECT_EQ(p.rpm_release, "1");
    EXPECT_EQ(p.macos_minimum_version, "10.13");
    EXPECT_EQ(p.ios_minimum_version, "14.0");
    // Disk image window size and icon positions, in pixels.
    EXPECT_EQ(p.disk_image_window, (PixelSize{660, 400}));
    EXPECT_EQ(p.disk_image_app_position, (PixelPosition{180, 170}));
    EXPECT_EQ(p.disk_image_applications_link_position, (PixelPosition{480, 170}));
    EXPECT_TRUE(p.deb_files.empty() && p.rpm_files.empty() && p.appimage_files.empty() &&
                p.macos_files.empty());
    EXPECT_TRUE(p.foreign_installers.allow_downgrades && p.foreign_installers.start_menu_shortcut &&
                p.foreign_installers.desktop_shortcut);
    // Retry count for timestamping in the foreign installers.
    EXPECT_EQ(p.foreign_installers.timestamp_retries, 24u);
}

TEST(AppContextTest, IconsScriptsAndAccessTables) {
    const AppContext ctx = built();
    EXPECT_FALSE(ctx.app_icon.has_value());
    ASSERT_TRUE(ctx.default_window_icon.has_value());
    EXPECT_EQ(ctx.default_window_icon->width, 32u);
    EXPECT_EQ(ctx.default_window_icon->height, 32u);
    // Referred to in place, not copied.
    EXPECT_EQ(ctx.default_window_icon->rgba.data(), default_window_icon().rgba.data());

    // Both scripts are the shared constants, by address, in the order page API then window-state
    // API.
    EXPECT_EQ(ctx.page_api_scripts[0].data(), scripts::page_api.data());
    EXPECT_EQ(ctx.page_api_scripts[1].data(), scripts::window_state_api.data());

    // Only allowed commands are filled in; the denied table, the scopes and the
    // application-command switch are all empty or off. The catalogue holds its 11 manifests.
    EXPECT_EQ(ctx.access.allowed_commands.size(), 6u);
    EXPECT_TRUE(ctx.access.denied_commands.empty());
    EXPECT_TRUE(ctx.access.command_scopes.empty());
    EXPECT_TRUE(ctx.access.global_scopes.empty());
    EXPECT_TRUE(ctx.access.scope_keys.empty());
    EXPECT_TRUE(ctx.access.scope_state.empty());
    EXPECT_FALSE(ctx.access.check_application_commands);
    EXPECT_EQ(ctx.access.catalogue.size(), 11u);
}

// Each compiled-in literal, broken in turn, stops the build with an error that names the literal,
// the parser's own error and the position of the building call.
TEST(AppContextTest, ALiteralThatDoesNotParseFailsTheBuild) {
    struct Case {
        const char* name;
        ContextLiterals literals;
        std::string parser_error;
    };
    const ContextLiterals good = compiled_in_literals();
    // Copies the good literals and replaces the one member named by the member pointer, so each
    // case breaks exactly one literal.
    auto with = [&](auto member, std::string_view text) {
        ContextLiterals l = good;
        l.*member = text;
        return l;
    };
    // Each expected parser message comes from running the same parser on the same broken text, so
    // the test does not depend on the parser's wording. The window pattern holds an embedded NUL
    // and is five bytes long, which only an explicit length can express.
    const Case cases[] = {
        {"frontend location", with(&ContextLiterals::frontend_location, "www.varnolux.com/?app=tindral"),
         Url::parse("www.varnolux.com/?app=tindral").error().message},
        {"version", with(&ContextLiterals::version, "1.0"), SemVer::parse("1.0").error().message},
        {"origin pattern", with(&ContextLiterals::remote_origin_pattern, "varnolux.com"),
         UrlPattern::compile("varnolux.com").error().message},
        {"origin pattern", with(&ContextLiterals::local_origin_pattern, "https://www.varnolux.com:x"),
         UrlPattern::compile("https://www.varnolux.com:x").error().message},
        {"window pattern", with(&ContextLiterals::window_pattern, std::string_view("ma\0in", 5)),
         GlobPattern::compile(std::string_view("ma\0in", 5)).error().message},
    };
    for (const Case& c : cases) {
        // Captured just before the call and passed in explicitly; the message must begin with this
        // exact line and column.
        const auto here = std::source_location::current();
        const auto ctx = build_app_context_from(c.literals, AssetStore{}, here);
        ASSERT_FALSE(ctx.has_value()) << c.name;
        const std::string& message = ctx.error().message;
        EXPECT_EQ(ctx.error().kind, ErrorKind::Parse);
        EXPECT_NE(message.find(c.parser_error), std::string::npos) << message;
        EXPECT_NE(message.find(c.name), std::string::npos) << message;
        // The prefix is the file path as the source location reports it, relative here, followed
        // by line, column and ": ".
        EXPECT_TRUE(message.starts_with("tests/unit/config/context_test.cpp:" + std::to_string(here.line()) +
                                        ":" + std::to_string(here.column()) + ": "))
            << message;
    }
}

TEST(AppContextTest, DefaultCallSiteIsTheCaller) {
    ContextLiterals bad = compiled_in_literals();
    // A trailing "-" with nothing after it does not parse as a version, so the build fails.
    bad.version = "1.0.0-";
    const auto ctx = build_app_context_from(bad, AssetStore{}, std::source_location::current());
    // The statement on the line before made the call, so this yields the line that current()
    // recorded there.
    const int line = __LINE__ - 1;
    ASSERT_FALSE(ctx.has_value());
    EXPECT_NE(ctx.error().message.find("context_test.cpp:" + std::to_string(line) + ":"), std::string::npos)
        << ctx.error().message;
}

TEST(AssetStoreTest, EmptyStoreFindsNothing) {
    // A copy of the assets held by a freshly built context.
    AssetStore store = built().assets;
    store.setup();
    // Nothing is found for any name, including an empty one, and the hash callback is never
    // called.
    EXPECT_FALSE(store.get("index.html").has_value());
    EXPECT_FALSE(store.get("").has_value());
    EXPECT_TRUE(store.entries().empty());
    int hashes = 0;
    store.for_each_csp_hash("index.html", [&](std::string_view) { ++hashes; });
    EXPECT_EQ(hashes, 0);
}

TEST(AssetStoreTest, SetUpRunsTheStoresOwnStepEachTime) {
    int prepared = 0;
    // Entries, CSP hashes and a setup step; setup runs the step once each time it is called.
    AssetStore store({}, {}, [&] { ++prepared; });
    store.setup();
    EXPECT_EQ(prepared, 1);
    // After the move, the moved-to store still runs the same step.
    AssetStore moved = std::move(store);
    moved.setup();
    EXPECT_EQ(prepared, 2) << "the step travels with the store into the context";
}

TEST(AssetStoreTest, StoreOverConstantEntries) {
    // Static arrays, so the store can refer to them for as long as the test runs.
    static constexpr std::uint8_t page[] = {'<', 'p', '>'};
    static const AssetEntry entries[] = {{"index.html", page}};
    static const CspHash hashes[] = {
        {"index.html", "'sha256-a'"}, {"other.html", "'sha256-b'"}, {"", "'sha256-g'"}};
    const AssetStore store(entries, hashes);
    ASSERT_TRUE(store.get("index.html").has_value());
    // get returns a view of the static bytes themselves, and needs an exact name: "index.htm"
    // finds nothing.
    EXPECT_EQ(store.get("index.html")->data(), page);
    EXPECT_FALSE(store.get("index.htm").has_value());
    std::vector<std::string_view> seen;
    store.for_each_csp_hash("index.html", [&](std::string_view h) { seen.push_back(h); });
    // A hash whose name is empty applies to every page, so index.html gets its own hash and then
    // the empty-named one, in table order, and other.html's hash is skipped.
    EXPECT_EQ(seen, (std::vector<std::string_view>{"'sha256-a'", "'sha256-g'"}));
}

} // namespace
} // namespace brisquel::config
