/*
 * Decides whether a page request may run a command. classify_origin sorts a request URL into local
 * content or a remote origin. enforce lets the channel-fetch command through, lets commands
 * without the plugin prefix from local content pass while the switch is off, and otherwise defers
 * to check_access. check_access reads the deny table before the allow table. The functions only
 * read a const AccessControl, so the caller does the locking.
 */
#include "config/access.hpp"

#include <algorithm>

namespace brisquel::config {
namespace {

// An empty pattern list matches nothing, so a grant with neither window nor web-view patterns
// never applies.
bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns, [&](const GlobPattern& p) { return p.matches(label); });
}

} // namespace

// A local context accepts only Local origins, and an Unclassified origin matches neither kind. A
// remote context without a compiled pattern matches nothing; with one, it is tested against the
// whole request URL.
bool OriginContext::matches(const Origin& origin) const {
    if (kind == Kind::Local)
        return origin.is_local();
    return origin.kind == Origin::Kind::Remote && pattern && pattern->matches(origin.url);
}

Origin classify_origin(const Url& request_url, const Url& frontend_location,
                       std::span<const std::string_view> custom_schemes) {
    const bool domain_like =
        request_url.host_kind == Url::HostKind::Domain || request_url.host_kind == Url::HostKind::Opaque;
    // The asset scheme counts as local only at the host name "localhost", given as a domain or
    // opaque host.
    if (request_url.scheme == asset_scheme && domain_like && request_url.host == "localhost")
        return Origin::local();
    if (request_url.scheme == frontend_location.scheme &&
        request_url.host_kind == frontend_location.host_kind && request_url.host == frontend_location.host &&
        request_url.port == frontend_location.port)
        return Origin::local();
    if (std::ranges::find(custom_schemes, std::string_view(request_url.scheme)) != custom_schemes.end())
        return Origin::local();
    return Origin::remote(request_url);
}

std::optional<std::vector<CommandGrant>> check_access(const AccessControl& access, std::string_view command,
                                                      std::string_view window_label,
                                                      std::string_view webview_label, const Origin& origin) {
    // A deny entry refuses as soon as its origin matches, whatever the labels, and before any
    // allow entry is looked at.
    if (const auto denied = access.denied_commands.find(command); denied != access.denied_commands.end()) {
        if (std::ranges::any_of(denied->second,
                                [&](const CommandGrant& g) { return g.origin.matches(origin); }))
            return std::nullopt;
    }
    const auto allowed = access.allowed_commands.find(command);
    if (allowed == access.allowed_commands.end())
        return std::nullopt;
    std::vector<CommandGrant> kept;
    for (const CommandGrant& grant : allowed->second) {
        if (!grant.origin.matches(origin))
            continue;
        // A grant applies when either its web-view patterns or its window patterns match the
        // label.
        if (any_matches(grant.webview_patterns, webview_label) ||
            any_matches(grant.window_patterns, window_label))
            kept.push_back(grant);
    }
    // A command that is listed but has no grant matching this request is refused the same way as
    // an unlisted one.
    if (kept.empty())
        return std::nullopt;
    return kept;
}

std::string refusal_message(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

AccessDecision enforce(const AccessControl& access, std::string_view command, std::string_view window_label,
                       std::string_view webview_label, const Origin& origin) {
    // Granted for every origin, local or remote, with no table lookup.
    if (command == channel_fetch_command)
        return {true, {}, {}};
    const bool component_command = command.starts_with(plugin_prefix);
    // Remote requests and prefixed commands always go through the tables.
    if (!component_command && origin.is_local() && !access.check_application_commands)
        return {true, {}, {}};
    if (auto grants = check_access(access, command, window_label, webview_label, origin))
        return {true, std::move(*grants), {}};
    return {false, {}, refusal_message(command)};
}

} // namespace brisquel::config
