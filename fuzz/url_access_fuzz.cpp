// The origin classification and access check on a hostile page address. The input is up to four
// lines: the request's URL, the command, the window label and the web-view label (the last three
// default to a granted command in window "main").
//
// Properties: a URL that parses serialises to a text that parses to the same URL; and the origin,
// the grants and the bridge's decision are exactly what the program's one access rule gives, worked
// out here from its fixed texts (not from the context's tables or the URL patterns): an origin is
// local for the asset scheme at the domain "localhost" or for https on the www host at the default
// port; the six window commands are granted to window "main" (the web view's label never counts,
// no grant names one) for local content and for https on the bare host at the default port.

#include "config/access.hpp"
#include "config/app_context.hpp"
#include "fuzz_check.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using brisquel::config::Url;

const brisquel::config::AppContext& context() {
    static const auto ctx = [] {
        auto built = brisquel::config::build_app_context(brisquel::config::AssetStore{});
        FUZZ_CHECK(built.has_value());
        return std::move(*built);
    }();
    return ctx;
}

constexpr std::array<std::string_view, 6> granted_commands = {
    "plugin:window|close",    "plugin:window|hide",            "plugin:window|is_maximized",
    "plugin:window|minimize", "plugin:window|start_dragging", "plugin:window|toggle_maximize"};

std::string_view next_line(std::string_view& rest, std::string_view fallback) {
    if (rest.empty())
        return fallback;
    const auto end = rest.find('\n');
    const auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
}

bool is_granted_command(std::string_view command) {
    for (const auto granted : granted_commands)
        if (command == granted)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const auto url_text = next_line(rest, "");
    const auto command = next_line(rest, "plugin:window|minimize");
    const auto window_label = next_line(rest, "main");
    const auto webview_label = next_line(rest, "main");

    const auto url = Url::parse(url_text);
    if (!url)
        return 0;
    const std::string serialised = url->to_string();
    const auto again = Url::parse(serialised);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *url);
    FUZZ_CHECK(again->to_string() == serialised);

    const auto& ctx = context();
    const bool default_port = !url->port.has_value();
    const bool domain = url->host_kind == Url::HostKind::Domain || url->host_kind == Url::HostKind::Opaque;
    const bool local = (url->scheme == "brisquel" && domain && url->host == "localhost") ||
                       (url->scheme == "https" && url->host == "www.varnolux.com" && default_port);
    const bool bare_host = url->scheme == "https" && url->host == "varnolux.com" && default_port;
    const bool granted = is_granted_command(command) && window_label == "main" && (local || bare_host);

    const auto origin = brisquel::config::classify_origin(*url, ctx.config.build.frontend_location);
    FUZZ_CHECK(origin.is_local() == local);
    FUZZ_CHECK(local || origin.url == *url);

    const auto grants = brisquel::config::check_access(ctx.access, command, window_label, webview_label, origin);
    FUZZ_CHECK(grants.has_value() == granted);
    if (grants) {
        // One grant of the three matches: the local one, or the one for the bare host.
        FUZZ_CHECK(grants->size() == 1);
        FUZZ_CHECK(grants->front().pattern_text() == (local ? "" : "https://varnolux.com"));
    }
    const bool application_command = !command.starts_with("plugin:");
    const auto decision = brisquel::config::enforce(ctx.access, command, window_label, webview_label, origin);
    FUZZ_CHECK(decision.granted ==
               (granted || command == "plugin:__brisquel|channel_data" || (local && application_command)));
    if (!decision.granted)
        FUZZ_CHECK(decision.refusal == "Command " + std::string(command) + " not allowed by ACL");
    return 0;
}
