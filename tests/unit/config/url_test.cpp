#include "config/url.hpp"

#include <gtest/gtest.h>

namespace brisquel::config {
namespace {

using Kind = Url::HostKind;

TEST(UrlTest, NormalisesToTheComparedForm) {
    struct Case {
        const char* input;
        const char* serialised;
        Kind host_kind;
        const char* host;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {
        {"https://www.varnolux.com/?app=tindral", "https://www.varnolux.com/?app=tindral", Kind::Domain,
         "www.varnolux.com", std::nullopt},
        {"HTTPS://WWW.Varnolux.COM", "https://www.varnolux.com/", Kind::Domain, "www.varnolux.com",
         std::nullopt},
        {"https://www.varnolux.com:443/a", "https://www.varnolux.com/a", Kind::Domain, "www.varnolux.com",
         std::nullopt},
        {"https://www.varnolux.com:8443/", "https://www.varnolux.com:8443/", Kind::Domain, "www.varnolux.com",
         8443},
        {"http://example.com:80", "http://example.com/", Kind::Domain, "example.com", std::nullopt},
        {"http://example.com:443", "http://example.com:443/", Kind::Domain, "example.com", 443},
        {"ws://example.com:80/s", "ws://example.com/s", Kind::Domain, "example.com", std::nullopt},
        {"ftp://example.com:21/f", "ftp://example.com/f", Kind::Domain, "example.com", std::nullopt},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", Kind::Ipv4, "127.0.0.1", 8080},
        {"http://0x7f.1/", "http://127.0.0.1/", Kind::Ipv4, "127.0.0.1", std::nullopt},
        {"http://2130706433/", "http://127.0.0.1/", Kind::Ipv4, "127.0.0.1", std::nullopt},
        {"http://0177.0.0.1/", "http://127.0.0.1/", Kind::Ipv4, "127.0.0.1", std::nullopt},
        {"http://[0:0::1]/", "http://[::1]/", Kind::Ipv6, "::1", std::nullopt},
        {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/", Kind::Ipv6, "2001:db8::1:0:0:1",
         std::nullopt},
        {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/", Kind::Ipv6, "::ffff:7f00:1", std::nullopt},
        {"brisquel://localhost/index.html", "brisquel://localhost/index.html", Kind::Opaque, "localhost",
         std::nullopt},
        {"Brisquel://LocalHost/x", "brisquel://LocalHost/x", Kind::Opaque, "LocalHost", std::nullopt},
        {"  https://a.example/\tp\n ", "https://a.example/p", Kind::Domain, "a.example", std::nullopt},
        {"https://a.example\\p\\q?x\\y", "https://a.example/p/q?x\\y", Kind::Domain, "a.example",
         std::nullopt},
        {"https://user:pw@a.example/#frag", "https://user:pw@a.example/#frag", Kind::Domain, "a.example",
         std::nullopt},
        {"https://a.example?", "https://a.example/?", Kind::Domain, "a.example", std::nullopt},
        {"https://B\u00fccher.Example/", "https://xn--bcher-kva.example/", Kind::Domain,
         "xn--bcher-kva.example", std::nullopt},
        {"https://%77ww.varnolux.com/", "https://www.varnolux.com/", Kind::Domain, "www.varnolux.com",
         std::nullopt},
        {"mailto:someone@example.com", "mailto:someone@example.com", Kind::None, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto url = Url::parse(c.input);
        ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error().message;
        EXPECT_EQ(url->to_string(), c.serialised) << c.input;
        EXPECT_EQ(url->host_kind, c.host_kind) << c.input;
        EXPECT_EQ(url->host, c.host) << c.input;
        EXPECT_EQ(url->port, c.port) << c.input;
    }
}

TEST(UrlTest, ComponentsAreKeptApart) {
    // Percent-escapes stay as written, even those of unreserved characters and broken ones.
    const auto url = Url::parse("https://u%41:p%zz@x.example:9/a%41/./b/../c%2525?q=%41&r#%41");
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->username, "u%41");
    EXPECT_EQ(url->password, "p%zz");
    EXPECT_EQ(url->path, "/a%41/c%2525");
    EXPECT_EQ(url->query, "q=%41&r");
    EXPECT_EQ(url->fragment, "%41");
    EXPECT_EQ(url->port, 9);
    EXPECT_FALSE(Url::parse("https://x.example/")->query.has_value());
    EXPECT_EQ(Url::parse("https://x.example/?")->query, "");
}

TEST(UrlTest, EqualAfterNormalisation) {
    EXPECT_EQ(*Url::parse("https://WWW.varnolux.com:443"), *Url::parse("https://www.varnolux.com/"));
    EXPECT_NE(*Url::parse("https://www.varnolux.com:8443"), *Url::parse("https://www.varnolux.com/"));
}

TEST(UrlTest, RejectsInvalidAddresses) {
    const char* rejected[] = {
        "",
        "index.html",
        "/relative/path",
        "https://",
        "https://exa mple.com/",
        "https://a.example:99999/",
        "https://a.example:port/",
        "http://1.2.3.4.5/",
        "http://256.0.0.1/",
        "http://1.2.3.09/",
        "http://[1::2::3]/",
        "http://[fe80::1%25eth0]/",
        "https://a%2Fb.example/",
        "http://\u034F/",          // the name conversion drops the joiner: nothing is left
        "http://%CD%8F%E2%80%8D/", // the same, written as escapes
    };
    for (const char* text : rejected) {
        const auto url = Url::parse(text);
        EXPECT_FALSE(url.has_value()) << '"' << text << "\" gave " << (url ? url->to_string() : "");
        if (!url) {
            EXPECT_EQ(url.error().kind, ErrorKind::Parse);
        }
    }
}

TEST(UrlTest, DefaultPorts) {
    EXPECT_EQ(default_port("http"), 80);
    EXPECT_EQ(default_port("https"), 443);
    EXPECT_EQ(default_port("ws"), 80);
    EXPECT_EQ(default_port("wss"), 443);
    EXPECT_EQ(default_port("ftp"), 21);
    EXPECT_EQ(default_port("file"), std::nullopt);
    EXPECT_EQ(default_port("brisquel"), std::nullopt);
}

} // namespace
} // namespace brisquel::config
