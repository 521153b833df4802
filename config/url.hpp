#pragma once
// URLs in the normalised form the access check compares: lower-cased domain hosts, IP hosts by
// value, the scheme's default port dropped. Parsing is done by GLib's GUri; the WHATWG details it
// does not give (host case, default ports, IPv4/IPv6 canonical forms) are applied here.

#include "common/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisquel::config {

struct Url {
    enum class HostKind { None, Domain, Ipv4, Ipv6, Opaque };

    std::string scheme;   // lower case, without ":"
    std::string username; // percent-encoded as given
    std::string password;
    std::string host; // normalised; IPv6 without brackets
    HostKind host_kind = HostKind::None;
    std::optional<std::uint16_t> port;   // absent when not given or equal to the scheme's default
    std::string path;                    // "/" for special schemes with an empty path
    std::optional<std::string> query;    // without "?"
    std::optional<std::string> fragment; // without "#"

    [[nodiscard]] static Result<Url> parse(std::string_view text);
    // The serialised URL ("https://www.example.com/?a=b").
    std::string to_string() const;
    bool operator==(const Url&) const = default;
};

// The default port of a special scheme (http 80, https 443, ws 80, wss 443, ftp 21), if any.
std::optional<std::uint16_t> default_port(std::string_view scheme);

} // namespace brisquel::config
