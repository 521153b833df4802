#pragma once
// A private bus daemon for a test suite, and plain peers on it acting as other processes.

#include "common/gobject_ptr.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace brisquel::components::testing {

class PrivateBusTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(s_bus);
    }
    static void TearDownTestSuite() {
        g_test_dbus_down(s_bus);
        g_clear_object(&s_bus);
    }

    static std::string address() { return g_test_dbus_get_bus_address(s_bus); }

    static GObjectPtr<GDBusConnection> peer() {
        GErrorPtr error;
        auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            address().c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, out(error)));
        EXPECT_TRUE(connection) << (error ? error->message : "");
        return connection;
    }

    // A call to the bus daemon itself; the reply, or null with `error` set.
    static GVariantPtr call_bus(GDBusConnection* connection, const char* method, GVariant* body,
                                GErrorPtr& error) {
        return GVariantPtr(g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, body,
            nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, out(error)));
    }

    // Whether some connection owns `name` right now.
    static bool name_has_owner(const std::string& name) {
        auto connection = peer();
        GErrorPtr error;
        auto reply = call_bus(connection.get(), "NameHasOwner", g_variant_new("(s)", name.c_str()), error);
        EXPECT_TRUE(reply) << (error ? error->message : "");
        gboolean has_owner = FALSE;
        if (reply)
            g_variant_get(reply.get(), "(b)", &has_owner);
        return has_owner;
    }

    inline static GTestDBus* s_bus = nullptr;
};

// What reached an owner's handler, from whichever thread it ran on.
struct Launch {
    std::vector<std::string> argv;
    std::string cwd;
    std::string thread_name;
};

class LaunchRecorder {
  public:
    void record(std::vector<std::string> argv, std::string cwd) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(m_mutex);
        m_launches.push_back({std::move(argv), std::move(cwd), name});
        m_changed.notify_all();
    }
    // Waits up to ten seconds for `count` launches; returns what arrived.
    std::vector<Launch> wait_for(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_launches.size() >= count; });
        return m_launches;
    }
    std::size_t count() {
        std::lock_guard lock(m_mutex);
        return m_launches.size();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Launch> m_launches;
};

} // namespace brisquel::components::testing
