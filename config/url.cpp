#include "config/url.hpp"

#include "common/gobject_ptr.hpp"
#include "common/header_text.hpp"

#include <glib.h>

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <optional>
#include <vector>

namespace brisquel::config {
namespace {

constexpr std::string_view special_schemes[] = {"http", "https", "ws", "wss", "ftp", "file"};

bool is_special(std::string_view scheme) {
    for (std::string_view s : special_schemes)
        if (s == scheme)
            return true;
    return false;
}

bool is_c0_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Leading and trailing C0 controls and spaces go, tabs and newlines anywhere go, and in special
// schemes a backslash before the query counts as a slash. Every "%" is escaped as "%25" so that
// GUri, which would decode escaped unreserved characters, hands every part back as written;
// unescape() undoes it.
std::string preprocess(std::string_view text) {
    while (!text.empty() && is_c0_or_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back()))
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    }
    const auto colon = out.find(':');
    if (colon != std::string::npos) {
        std::string scheme;
        for (char c : std::string_view(out).substr(0, colon))
            scheme.push_back(ascii_lower(c));
        if (is_special(scheme)) {
            for (std::size_t i = colon; i < out.size() && out[i] != '?' && out[i] != '#'; ++i)
                if (out[i] == '\\')
                    out[i] = '/';
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = ascii_lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or leading-zero octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : s) {
        const int digit = hex_value(c);
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        value = value * radix + digit;
        if (value > 0xFFFFFFFFull)
            return 0x100000000ull; // too large for any part; the caller rejects it
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        parts.push_back(
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    return parts;
}

bool ends_in_a_number(std::string_view host) {
    const auto parts = split_dots(host);
    const std::string_view last = parts.back();
    if (last.empty())
        return false;
    bool all_digits = true;
    for (char c : last)
        all_digits = all_digits && c >= '0' && c <= '9';
    return all_digits || parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
    const auto parts = split_dots(host);
    if (parts.size() > 4)
        return fail(ErrorKind::Parse, "IPv4 address with more than four parts");
    std::array<std::uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto n = parse_ipv4_number(parts[i]);
        if (!n)
            return fail(ErrorKind::Parse, "invalid IPv4 address part \"" + std::string(parts[i]) + "\"");
        numbers[i] = *n;
    }
    const std::size_t count = parts.size();
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255)
            return fail(ErrorKind::Parse, "IPv4 address part out of range");
    if (numbers[count - 1] >= (1ull << (8 * (5 - count))))
        return fail(ErrorKind::Parse, "IPv4 address part out of range");
    std::uint64_t address = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i)
        address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty())
            out.push_back('.');
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

Result<std::string> parse_ipv6(std::string_view host) {
    std::string text(host);
    std::array<std::uint8_t, 16> bytes{};
    if (text.find('%') != std::string::npos || inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1)
        return fail(ErrorKind::Parse, "invalid IPv6 address \"" + text + "\"");
    std::array<unsigned, 8> pieces{};
    for (int i = 0; i < 8; ++i)
        pieces[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];
    // The longest run of two or more zero pieces (the first on a tie) is written as "::".
    int best_start = -1, best_len = 0;
    for (int i = 0; i < 8;) {
        if (pieces[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        if (j - i > best_len && j - i >= 2) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    std::string out;
    char buf[8];
    for (int i = 0; i < 8; ++i) {
        if (i == best_start) {
            out += (i == 0) ? "::" : ":";
            i += best_len - 1;
            continue;
        }
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, pieces[i], 16);
        (void)ec;
        out.append(buf, end);
        if (i != 7)
            out.push_back(':');
    }
    return out;
}

bool is_forbidden_host_char(unsigned char c) {
    if (c <= 0x20 || c == 0x7F)
        return true;
    constexpr std::string_view forbidden = "#/:<>?@[\\]^|%";
    return forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

struct Host {
    std::string text;
    Url::HostKind kind = Url::HostKind::None;
};

Result<Host> normalise_host(std::string_view raw, std::string_view scheme) {
    if (raw.empty()) {
        if (is_special(scheme) && scheme != "file")
            return fail(ErrorKind::Parse, "empty host");
        return Host{};
    }
    if (raw.find(':') != std::string_view::npos)
        return Host{BRISQUEL_TRY(parse_ipv6(raw)), Url::HostKind::Ipv6};
    if (!is_special(scheme)) {
        // An opaque host may keep percent-escapes but no other forbidden character: an "@" in it
        // would read back as the end of credentials.
        for (unsigned char c : raw)
            if (c != '%' && is_forbidden_host_char(c))
                return fail(ErrorKind::Parse, "forbidden character in host \"" + std::string(raw) + "\"");
        return Host{std::string(raw), Url::HostKind::Opaque};
    }

    std::string domain = percent_decode(raw);
    bool ascii = true;
    for (unsigned char c : domain)
        ascii = ascii && c < 0x80;
    // A NUL would cut the text handed to the IDN conversion short; it is forbidden anyway.
    if (domain.find('\0') != std::string::npos)
        return fail(ErrorKind::Parse, "forbidden character in host");
    if (!ascii) {
        // Escapes that decode to bytes which are not UTF-8 can name no domain (the decoded text
        // would hold replacement characters, which no international name may contain).
        if (!g_utf8_validate_len(domain.data(), domain.size(), nullptr))
            return fail(ErrorKind::Parse, "invalid international domain name");
        GCharPtr converted(g_hostname_to_ascii(domain.c_str()));
        if (!converted)
            return fail(ErrorKind::Parse, "invalid international domain name \"" + domain + "\"");
        domain = converted.get();
        // Characters the conversion ignores (joiners, variation selectors) can map a host to
        // nothing, which names no domain either.
        if (domain.empty())
            return fail(ErrorKind::Parse, "empty host");
    }
    for (char& c : domain)
        c = ascii_lower(c);
    for (unsigned char c : domain)
        if (is_forbidden_host_char(c))
            return fail(ErrorKind::Parse, "forbidden character in host \"" + domain + "\"");
    if (ends_in_a_number(domain))
        return Host{BRISQUEL_TRY(parse_ipv4(domain)), Url::HostKind::Ipv4};
    if (scheme == "file" && domain == "localhost")
        return Host{};
    return Host{std::move(domain), Url::HostKind::Domain};
}

std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        out.push_back(s[i]);
        if (s[i] == '%' && s.substr(i + 1, 2) == "25")
            i += 2;
    }
    return out;
}

std::string text_or_empty(const char* s) {
    return s ? unescape(s) : std::string();
}
std::optional<std::string> text_or_none(const char* s) {
    return s ? std::optional<std::string>(unescape(s)) : std::nullopt;
}

} // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

Result<Url> Url::parse(std::string_view text) {
    // Addresses are text: bytes that are not UTF-8 (an overlong NUL in a host, say) would come back
    // from serialising as something else, so they are refused here rather than half-normalised.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        return fail(ErrorKind::Parse, "the address is not valid UTF-8");
    const std::string input = preprocess(text);
    GErrorPtr error;
    // Kept encoded and not treated as DNS, so the host and the other parts arrive as written and
    // the normalisation below is the only one applied.
    GPtr<GUri, g_uri_unref> uri(g_uri_parse(
        input.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_NON_DNS),
        out(error)));
    if (!uri)
        return fail(ErrorKind::Parse, Error::from_gerror(error.get()).message);

    Url url;
    for (char c : std::string_view(g_uri_get_scheme(uri.get())))
        url.scheme.push_back(ascii_lower(c));
    url.username = text_or_empty(g_uri_get_user(uri.get()));
    url.password = text_or_empty(g_uri_get_password(uri.get()));
    const char* host = g_uri_get_host(uri.get());
    if (host || is_special(url.scheme)) {
        Host h = BRISQUEL_TRY(normalise_host(host ? unescape(host) : std::string(), url.scheme));
        url.host = std::move(h.text);
        url.host_kind = h.kind;
    }
    const int port = g_uri_get_port(uri.get());
    if (port > 65535)
        return fail(ErrorKind::Parse, "port out of range");
    // Credentials or a port need a host to belong to ("x://user@/" is no URL).
    if (url.host_kind == Url::HostKind::None && (!url.username.empty() || !url.password.empty() || port >= 0 ||
                                                  g_uri_get_user(uri.get()) != nullptr))
        return fail(ErrorKind::Parse, "credentials or port without a host");
    if (port >= 0 && default_port(url.scheme) != static_cast<std::uint16_t>(port))
        url.port = static_cast<std::uint16_t>(port);
    url.path = text_or_empty(g_uri_get_path(uri.get()));
    // A special URL's path always starts with "/" ("file:x" is "file:///x"); without it the
    // serialised form would read the path back as a host.
    if (is_special(url.scheme) && !url.path.starts_with('/'))
        url.path.insert(0, "/");
    url.query = text_or_none(g_uri_get_query(uri.get()));
    url.fragment = text_or_none(g_uri_get_fragment(uri.get()));
    return url;
}

std::string Url::to_string() const {
    std::string out = scheme + ":";
    if (host_kind != HostKind::None || scheme == "file") {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty())
                out += ":" + password;
            out += "@";
        }
        out += host_kind == HostKind::Ipv6 ? "[" + host + "]" : host;
        if (port)
            out += ":" + std::to_string(*port);
    } else if (path.starts_with("//")) {
        // Without an authority such a path would read back as one; "/." keeps it a path.
        out += "/.";
    }
    out += path;
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

} // namespace brisquel::config
