#include "webview/dropped_files.hpp"

#include "common/gobject_ptr.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>

namespace brisquel::webview {
namespace {

using Paths = std::vector<std::string>;

// A drag that carries any file address is the shell's, so the page never learns of files on this
// machine or any other; only the files of this machine are reported as dropped.
TEST(DroppedFiles, AListWithAFileAddressIsTheShellsAndNamesOnlyLocalFiles) {
    const std::string host = g_get_host_name();
    const std::string own_host = "file://" + host + "/srv/own%20host";
    const std::string own_host_upper = "file://" + std::string(GCharPtr(g_ascii_strup(host.c_str(), -1)).get()) + "/srv/x";
    const std::string own_domain = "file://" + host + ".example.org/srv/x";
    struct Case {
        std::vector<const char*> uris;
        std::optional<Paths> taken;
    };
    const Case cases[] = {
        // What a file manager offers: escapes decoded, order kept.
        {{"file:///tmp/a%20b.txt", "file:///home/u/%C3%A9t%C3%A9"}, Paths{"/tmp/a b.txt", "/home/u/\u00e9t\u00e9"}},
        {{"file:/tmp/one-slash"}, Paths{"/tmp/one-slash"}},
        // This machine by name; scheme and host names are compared ignoring case.
        {{"file://localhost/etc/hosts"}, Paths{"/etc/hosts"}},
        {{"FILE://localhost/x"}, Paths{"/x"}},
        {{"File://LocalHost/x"}, Paths{"/x"}},
        {{own_host.c_str()}, Paths{"/srv/own host"}},
        {{own_host_upper.c_str()}, Paths{"/srv/x"}},
        // What a link or an image dragged inside a page offers.
        {{"https://www.example.com/page?x=1"}, std::nullopt},
        {{"http://example.com/image.png", "data:image/png;base64,AAAA"}, std::nullopt},
        {{}, std::nullopt},
        {{"/tmp/plain-path"}, std::nullopt},
        {{""}, std::nullopt},
        {{"not a uri"}, std::nullopt},
        // One file address among other addresses is enough; the others are left out.
        {{"https://example.com/x", "file:///tmp/x", "not a uri"}, Paths{"/tmp/x"}},
        {{"file:///x", "https://example.com/y"}, Paths{"/x"}},
        // Files of other hosts: the drag is still the shell's, and they are left out. A full
        // domain name of this machine would take a name look-up to recognise; it counts as
        // another host.
        {{"file://another-host/x"}, Paths{}},
        {{"FILE://another-host/x", "https://example.com/y"}, Paths{}},
        {{own_domain.c_str()}, Paths{}},
        {{"file://another-host/a", "file:///b"}, Paths{"/b"}},
        // File addresses that name no file: the drag stays the shell's.
        {{"file://"}, Paths{}},
        {{"file:relative/path"}, Paths{}},
        {{"file://bad_host/x"}, Paths{}},
        {{"file:///tmp/x#part"}, Paths{}},
        // Escapes that cannot be part of a path: a broken one, a slash inside a name, a NUL.
        {{"file:///tmp/%zz", "file:///tmp/a%2Fb", "file:///tmp/a%00b", "file:///tmp/%4"}, Paths{}},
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
