#include "components/single_instance_address.hpp"

#include <gtest/gtest.h>

#include <map>

namespace brisquel::components {
namespace {

EnvLookup env_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        if (auto it = values.find(name); it != values.end())
            return it->second;
        return std::nullopt;
    };
}

TEST(SessionBusAddress, FollowsTheVariablesInOrder) {
    const std::string not_utf8 = "/tmp/\xff\xfe";
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string expected;
    };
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
    for (const auto& c : cases)
        EXPECT_EQ(session_bus_address(env_of(c.env), 1234), c.expected) << c.what;
}

TEST(SessionBusAddress, ChecksParsability) {
    for (const char* good : {"unix:path=/run/user/0/bus", "unix:path=/nonexistent/bus", "unix:abstract=x",
                             "tcp:host=localhost,port=1", "unix:path=/a;unix:path=/b"})
        EXPECT_TRUE(check_bus_address(good)) << good;

    for (const char* bad : {"", "garbage", "unix:", "unix:path", "nosuchtransport:key=value",
                            "unix:path=/a,abstract=b", "unix:nokey=1", "tcp:host=h,port=x"}) {
        auto checked = check_bus_address(bad);
        ASSERT_FALSE(checked) << bad;
        EXPECT_EQ(checked.error().kind, ErrorKind::Parse) << bad;
        EXPECT_NE(checked.error().message.find(std::string("\"") + bad + "\""), std::string::npos)
            << checked.error().message;
    }
    EXPECT_FALSE(check_bus_address(std::string("unix:path=/a\0b", 14)));
}

} // namespace
} // namespace brisquel::components
