/*
 * Tests two functions. session_bus_address picks the session bus address from an environment
 * lookup and a user id. check_bus_address accepts or rejects an address by the bus address grammar
 * alone. env_of builds the lookup from a map, so each case sets exactly the variables it needs.
 * One test also binds a real Unix socket in a runtime directory whose name holds awkward bytes,
 * then connects through the derived address with GIO, so escaping is checked from both ends.
 */
#include "components/single_instance_address.hpp"
#include "window_state_files.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <map>

namespace brisquel::components {
namespace {

// A name missing from the map yields nullopt, which stands for an unset variable and differs from
// a variable set to the empty string.
EnvLookup env_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        if (auto it = values.find(name); it != values.end())
            return it->second;
        return std::nullopt;
    };
}

TEST(SessionBusAddress, FollowsTheVariablesInOrder) {
    // A path whose last bytes are not valid UTF-8; such a value must be passed over, never
    // returned.
    const std::string not_utf8 = "/tmp/\xff\xfe";
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string expected;
    };
    // The expected order is: DBUS_SESSION_BUS_ADDRESS whenever it is set and valid UTF-8, even
    // when empty; else XDG_RUNTIME_DIR with "/bus" appended as a unix path; else
    // /run/user/<uid>/bus. For example, with nothing set and uid 1234 the result is
    // "unix:path=/run/user/1234/bus".
    const Case cases[] = {
        {"bus variable wins",
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/b"}, {"XDG_RUNTIME_DIR", "/r"}},
         "unix:path=/tmp/b"},
        {"bus variable taken as it stands, even empty", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, ""},
        {"runtime directory", {{"XDG_RUNTIME_DIR", "/run/user/77"}}, "unix:path=/run/user/77/bus"},
        {"non-UTF-8 bus variable falls back",
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + not_utf8}, {"XDG_RUNTIME_DIR", "/r"}},
         "unix:path=/r/bus"},
        {"non-UTF-8 runtime directory falls back",
         {{"XDG_RUNTIME_DIR", not_utf8}},
         "unix:path=/run/user/1234/bus"},
        {"nothing set", {}, "unix:path=/run/user/1234/bus"},
    };
    // The uid passed is always 1234, which is why every fallback case expects /run/user/1234.
    for (const auto& c : cases)
        EXPECT_EQ(session_bus_address(env_of(c.env), 1234), c.expected) << c.what;
}

// A runtime directory whose name holds bytes the address grammar escapes: the fallback address
// must still pass our check, and the bus library must find the socket in that very directory.
TEST(SessionBusAddress, RuntimeDirectoryWithBytesThatNeedEscapes) {
    struct Case {
        const char* what;
        std::string dir_name;
    };
    // Each directory name holds bytes the grammar requires to be escaped, except the last, which
    // holds only bytes that may appear either escaped or as they stand.
    const Case cases[] = {
        {"space", "run time"},
        {"percent", "100%"},
        {"percent before hex digits", "a%41"},
        {"non-ASCII", "r\xc3\xa9pertoire"},
        {"address separators", "a,b;c=d:e"},
        {"every optionally escaped byte", "azAZ09-_.*\\"},
    };
    for (const auto& c : cases) {
        testing::TempDir base;
        const std::string dir = base.path() + "/" + c.dir_name;
        ASSERT_EQ(g_mkdir(dir.c_str(), 0700), 0) << c.what;
        const std::string socket_path = dir + "/bus";
        GErrorPtr error;
        // A Unix stream socket that only listens and speaks no D-Bus; opening a stream to it
        // proves the address names this exact file.
        auto listener = GObjectPtr<GSocket>::adopt(
            g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, out(error)));
        ASSERT_TRUE(listener) << error->message;
        auto where = GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(socket_path.c_str()));
        // TRUE lets the bind reuse the address.
        ASSERT_TRUE(g_socket_bind(listener.get(), where.get(), TRUE, out(error))) << c.what << ": " << error->message;
        ASSERT_TRUE(g_socket_listen(listener.get(), out(error))) << c.what << ": " << error->message;

        // Only XDG_RUNTIME_DIR is set, so the address comes from the runtime directory branch,
        // with the directory name escaped inside the path value.
        const std::string address = session_bus_address(env_of({{"XDG_RUNTIME_DIR", dir}}), 1234);
        auto checked = check_bus_address(address);
        EXPECT_TRUE(checked) << c.what << ": " << checked.error().message;
        // Connecting reaches our listening socket only if the address names that directory.
        auto stream = GObjectPtr<GIOStream>::adopt(
            g_dbus_address_get_stream_sync(address.c_str(), nullptr, nullptr, out(error)));
        EXPECT_TRUE(stream) << c.what << ": " << address << ": " << (error ? error->message : "");
    }
}

// The check is the address grammar alone: whether a transport exists or a bus answers is for
// connecting to find out.
TEST(SessionBusAddress, ParsesByTheAddressGrammar) {
    struct Case {
        const char* what;
        std::string address;
        bool parses;
    };
    // Entries are separated by ';' and each has the form "transport:key=value,...". Values hold
    // either bytes from a fixed set or %XX escapes. The accepted cases show that meaning is never
    // checked: unknown transports, keys or repeated keys all parse. The rejected cases cover an
    // empty list, a missing colon, an empty transport, key or pair, unescaped bytes outside the
    // set, malformed escapes and '%' in a key.
    const Case cases[] = {
        {"one entry", "unix:path=/run/user/0/bus", true},
        {"several keys", "unix:path=/tmp/b,guid=0123456789abcdef0123456789ABCDEF", true},
        {"list", "unix:path=/a;tcp:host=localhost,port=1", true},
        {"unknown transport", "nosuch:x=1", true},
        {"transport with no keys", "autolaunch:", true},
        {"transport without keys in a list", "unix:;unix:path=/b", true},
        {"keys the transport does not know", "unix:nokey=1", true},
        {"meaningless combination", "unix:path=/a,abstract=b", true},
        {"listen-only key", "tcp:host=localhost,port=1,bind=*", true},
        {"value that is not a number", "tcp:host=h,port=x", true},
        {"repeated key", "unix:path=/a,path=/b", true},
        {"empty value", "unix:path=", true},
        {"every optionally escaped byte", "x:k=azAZ09-_/.*\\", true},
        {"escapes, both cases", "unix:path=/a%20b%3d%3B%2c%FF%e9", true},
        {"escaped optionally escaped bytes", "unix:path=%2F%61", true},
        {"empty entries are skipped", ";unix:path=/a;;unix:path=/b;", true},

        {"empty", "", false},
        {"only separators", ";;", false},
        {"no colon", "garbage", false},
        {"words", "this is no address", false},
        {"empty transport", ":path=/a", false},
        {"pair without '='", "unix:path", false},
        {"empty key", "unix:=/a", false},
        {"empty pair", "unix:path=/a,,guid=1", false},
        {"trailing comma", "unix:path=/a,", false},
        {"bad entry later in the list", "unix:path=/a;garbage", false},
        {"unescaped space", "unix:path=/a b", false},
        {"unescaped '='", "unix:path=a=b", false},
        {"unescaped ':'", "unix:path=/a:b", false},
        {"unescaped non-ASCII", "unix:path=/\xc3\xa9", false},
        {"unescaped NUL", std::string("unix:path=/a\0b", 14), false},
        {"'%' without digits", "unix:path=/a%", false},
        {"'%' with one digit", "unix:path=/a%4", false},
        {"'%' with a non-hex digit", "unix:path=/a%4g", false},
        {"'%' in a key", "unix:p%61th=/a", false},
        {"space in the transport", "un ix:path=/a", false},
        {"':' in a key", "unix:pa:th=/a", false},
    };
    // Every rejected address must fail with kind Parse. Its message must begin with the quoted
    // address, and rfind(..., 0) == 0 tests exactly that prefix.
    for (const auto& c : cases) {
        auto checked = check_bus_address(c.address);
        EXPECT_EQ(checked.has_value(), c.parses) << c.what << ": " << c.address;
        if (checked)
            continue;
        EXPECT_EQ(checked.error().kind, ErrorKind::Parse) << c.what;
        EXPECT_EQ(checked.error().message.rfind("invalid session bus address \"" + c.address + "\"", 0), 0u)
            << checked.error().message;
    }
}

} // namespace
} // namespace brisquel::components
