// The origin classification and access check on a hostile page address. The input is up to four
// lines: the request's URL, the command, the window label and the web-view label (the last three
// default to a granted command in window "main").
//
// Properties: a URL that parses serialises to a text that parses to the same URL; an origin is
// local only for the asset scheme at localhost or the frontend's scheme, host and port; only the six
// window commands are ever granted, only for label "main", and to a remote page only on the maker's
// bare host over https.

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
    const Url& frontend = ctx.config.build.frontend_location;
    const auto origin = brisquel::config::classify_origin(*url, frontend);
    const bool same_site = url->scheme == frontend.scheme && url->host == frontend.host && url->port == frontend.port;
    const bool asset = url->scheme == "brisquel" && url->host == "localhost";
    FUZZ_CHECK(origin.is_local() == (same_site || asset));

    const auto grants = brisquel::config::check_access(ctx.access, command, window_label, webview_label, origin);
    if (grants) {
        FUZZ_CHECK(!grants->empty());
        FUZZ_CHECK(is_granted_command(command));
        FUZZ_CHECK(window_label == "main" || webview_label == "main");
        if (!origin.is_local())
            FUZZ_CHECK(url->scheme == "https" && url->host == "varnolux.com");
    }
    const auto decision = brisquel::config::enforce(ctx.access, command, window_label, webview_label, origin);
    FUZZ_CHECK(decision.granted == (grants.has_value() || command == "plugin:__brisquel|channel_data" ||
                                    (origin.is_local() && !command.starts_with("plugin:"))));
    if (!decision.granted)
        FUZZ_CHECK(decision.refusal == "Command " + std::string(command) + " not allowed by ACL");
    return 0;
}
