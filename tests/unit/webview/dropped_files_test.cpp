#include "webview/dropped_files.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>

namespace brisquel::webview {
namespace {

using Paths = std::vector<std::string>;

TEST(DroppedFiles, OnlyAListNamingALocalFileIsTheShells) {
    const std::string own_host = std::string("file://") + g_get_host_name() + "/srv/own%20host";
    struct Case {
        std::vector<const char*> uris;
        std::optional<Paths> taken;
    };
    const Case cases[] = {
        // What a file manager offers: escapes decoded, order kept.
        {{"file:///tmp/a%20b.txt", "file:///home/u/%C3%A9t%C3%A9"}, Paths{"/tmp/a b.txt", "/home/u/\u00e9t\u00e9"}},
        {{"file://localhost/etc/hosts"}, Paths{"/etc/hosts"}},
        {{own_host.c_str()}, Paths{"/srv/own host"}},
        // What a link or an image dragged inside a page offers.
        {{"https://www.example.com/page?x=1"}, std::nullopt},
        {{"http://example.com/image.png", "data:image/png;base64,AAAA"}, std::nullopt},
        // One local file among other addresses is enough; the others are left out.
        {{"https://example.com/x", "file:///tmp/x", "not a uri"}, Paths{"/tmp/x"}},
        {{}, std::nullopt},
        // Addresses that name no local file.
        {{"file://other.example/tmp/x"}, std::nullopt},
        {{"file://"}, std::nullopt},
        {{"file:relative/path"}, std::nullopt},
        {{"/tmp/plain-path"}, std::nullopt},
        {{""}, std::nullopt},
        {{"file:///tmp/x#part"}, std::nullopt},
        // Escapes that cannot be part of a path: a broken one, a slash inside a name, a NUL.
        {{"file:///tmp/%zz", "file:///tmp/a%2Fb", "file:///tmp/a%00b", "file:///tmp/%4"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<const char*> list = c.uris;
        list.push_back(nullptr);
        EXPECT_EQ(shell_drop_paths(list.data()), c.taken) << (c.uris.empty() ? "(empty)" : c.uris.front());
    }
    EXPECT_EQ(shell_drop_paths(nullptr), std::nullopt) << "a drag whose list could not be read";
}

} // namespace
} // namespace brisquel::webview
