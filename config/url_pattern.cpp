/*
 * Compiles a constructor string into one glob per component. split cuts the text at "://", then
 * the last "#", the first "?" and the first "/" of what is left, and the last "@". The host and
 * port are normalised to the forms Url::parse gives, most absent components are widened to "*",
 * and each text is checked for refused syntax before GlobPattern compiles it. matches hands the
 * components of a parsed Url to the globs in the same order.
 */
#include "config/url_pattern.hpp"

#include <cctype>
#include <charconv>
#include <optional>

namespace brisquel::config {
namespace {

// An absent optional means the delimiter never appeared; an empty string means it appeared with
// nothing after it, e.g. "a:@h" gives user name "a" and an empty password.
struct Parts {
    std::string scheme;
    std::optional<std::string> username, password, host, port, path, query, fragment;
};

// ASCII only and independent of the locale; other bytes pass through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Splits a constructor string of the shape scheme://[user[:password]@]host[:port][/path][?query][#fragment].
Result<Parts> split(std::string_view text) {
    Parts p;
    const auto sep = text.find("://");
    // A separator at position 0 means an empty scheme, so "://h" is refused.
    if (sep == std::string_view::npos || sep == 0)
        return fail(ErrorKind::Parse,
                    "URL pattern \"" + std::string(text) + "\" has no scheme followed by \"://\"");
    p.scheme = lower(text.substr(0, sep));
    std::string_view rest = text.substr(sep + 3);

    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        p.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        p.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos)
        p.path = std::string(rest.substr(slash));

    // The last "@" ends the user info, so "a@b@h" gives user info "a@b" and host "h"; the password
    // runs from the first colon and may hold more colons.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const auto colon = userinfo.find(':');
        p.username = std::string(userinfo.substr(0, colon));
        if (colon != std::string_view::npos)
            p.password = std::string(userinfo.substr(colon + 1));
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return fail(ErrorKind::Parse,
                        "URL pattern \"" + std::string(text) + "\" has an unclosed IPv6 host");
        // The brackets stay in the host text; a port is taken only after "]:".
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return fail(ErrorKind::Parse,
                            "URL pattern \"" + std::string(text) + "\" has text after its host");
            p.port = std::string(after.substr(1));
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        // Only the first colon splits, so "h:1:2" yields port "1:2", which normalise_port then
        // refuses.
        host = authority.substr(0, colon);
        p.port = std::string(authority.substr(colon + 1));
    }
    if (host.empty())
        return fail(ErrorKind::Parse, "URL pattern \"" + std::string(text) + "\" has no host");
    p.host = std::string(host);
    return p;
}

// Only literal text and the "*" wildcard are understood; named groups, regular-expression groups,
// group braces, modifiers and escapes are refused rather than matched literally. The colons of an
// IPv6 host (which the URL parser has already checked) are no group names.
Result<> check_syntax(std::string_view component, std::string_view name, bool ipv6_host) {
    for (std::size_t i = 0; i < component.size(); ++i) {
        const char c = component[i];
        const bool group_start =
            !ipv6_host && c == ':' && i + 1 < component.size() &&
            (std::isalpha(static_cast<unsigned char>(component[i + 1])) || component[i + 1] == '_');
        if (c == '(' || c == ')' || c == '{' || c == '}' || c == '\\' || c == '?' || c == '+' || group_start)
            return fail(ErrorKind::Parse,
                        "unsupported pattern syntax in the " + std::string(name) + " of a URL pattern");
    }
    return {};
}

Result<std::string> normalise_host(const Parts& p) {
    const std::string& host = *p.host;
    // A wildcard host is only lower-cased, since Url::parse would refuse the "*"; "*.EXAMPLE.com"
    // becomes "*.example.com".
    if (host.find('*') != std::string::npos)
        return lower(host);
    // Any other host goes through the real URL parser, so a bracketed IPv6 host comes back without
    // brackets.
    auto url = Url::parse(p.scheme + "://" + host + "/");
    if (!url)
        return fail(ErrorKind::Parse, "invalid host in URL pattern: " + url.error().message);
    return url->host;
}

Result<std::string> normalise_port(const Parts& p) {
    if (!p.port || p.port->empty())
        return std::string();
    const std::string& port = *p.port;
    if (port == "*")
        return port;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc{} || end != port.data() + port.size() || value > 65535)
        return fail(ErrorKind::Parse, "invalid port \"" + port + "\" in URL pattern");
    if (default_port(p.scheme) == value)
        return std::string();
    return std::to_string(value);
}

// Both "?" with nothing after it and no "?" at all match any query.
std::string widened(const std::optional<std::string>& component) {
    return component && !component->empty() ? *component : std::string("*");
}

} // namespace

Result<std::shared_ptr<const UrlPattern>> UrlPattern::compile(std::string_view text) {
    const Parts p = BRISQUEL_TRY(split(text));
    std::array<std::string, ComponentCount> texts;
    texts[Scheme] = p.scheme;
    // Unlike the query, a user name given as empty stays "" and matches only an empty user name.
    texts[Username] = p.username ? *p.username : "*";
    texts[Password] = p.password ? *p.password : "*";
    texts[Host] = BRISQUEL_TRY(normalise_host(p));
    texts[Port] = BRISQUEL_TRY(normalise_port(p));
    texts[Path] = (!p.path || *p.path == "/") ? std::string("*") : *p.path;
    texts[Query] = widened(p.query);
    texts[Fragment] = widened(p.fragment);

    // Must follow the order of the Component enum.
    constexpr std::string_view names[] = {"scheme", "user name", "password", "host",
                                          "port",   "path",      "query",    "fragment"};
    std::array<GlobPattern, ComponentCount> globs;
    for (int c = 0; c < ComponentCount; ++c) {
        BRISQUEL_TRY_VOID(
            check_syntax(texts[c], names[c], c == Host && texts[c].find(':') != std::string::npos));
        globs[c] = BRISQUEL_TRY(GlobPattern::compile(texts[c]));
    }
    // Token is private, so only compile can construct a UrlPattern; the text is kept as given.
    return std::make_shared<const UrlPattern>(Token{}, std::string(text), std::move(globs));
}

bool UrlPattern::matches(const Url& url) const {
    // A uint16_t prints as at most five digits, so eight bytes always hold it; no port leaves the
    // view empty.
    char port_buffer[8];
    std::string_view port;
    if (url.port) {
        const auto [end, ec] = std::to_chars(port_buffer, port_buffer + sizeof port_buffer, *url.port);
        (void)ec;
        port = std::string_view(port_buffer, end - port_buffer);
    }
    // An absent query and an empty one both reach the glob as an empty view, so a pattern cannot
    // tell them apart.
    return m_components[Scheme].matches(url.scheme) && m_components[Username].matches(url.username) &&
           m_components[Password].matches(url.password) && m_components[Host].matches(url.host) &&
           m_components[Port].matches(port) && m_components[Path].matches(url.path) &&
           m_components[Query].matches(url.query ? std::string_view(*url.query) : std::string_view()) &&
           m_components[Fragment].matches(url.fragment ? std::string_view(*url.fragment)
                                                       : std::string_view());
}

} // namespace brisquel::config
