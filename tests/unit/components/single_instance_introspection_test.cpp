/*
 * Tests the introspection text and the method dispatch of the single-instance interface without a
 * bus. element_lines is the expected interface element. One test checks that
 * introspection_document holds that element indented one level inside <node>, parses with GIO, and
 * declares the three standard interfaces beside it. dispatch_single_instance_call is driven with
 * parsed GVariant bodies to show that the callback runs once for a well-formed ExecuteCallback and
 * never otherwise.
 */
#include "components/single_instance_bus.hpp"
#include "components/single_instance_introspection.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>

namespace brisquel::components {
namespace {

// Two-space indent, with a newline after every line including the last.
constexpr std::string_view element_lines = "<interface name=\"org.SingleInstance.DBus\">\n"
                                           "  <method name=\"ExecuteCallback\">\n"
                                           "    <arg name=\"argv\" type=\"as\" direction=\"in\"/>\n"
                                           "    <arg name=\"cwd\" type=\"s\" direction=\"in\"/>\n"
                                           "  </method>\n"
                                           "</interface>\n";

TEST(Introspection, ElementIsExactlyTheInterfaceLines) {
    EXPECT_EQ(single_instance_interface_xml(), element_lines);
}

TEST(Introspection, DocumentHoldsTheElementAtItsDepthAndParses) {
    const std::string document(introspection_document());
    std::string indented;
    // Each piece keeps its newline because find('\n') + 1 includes it, which works only because
    // every line ends in '\n'. For example, "</interface>\n" becomes "  </interface>\n".
    for (std::string_view rest = element_lines; !rest.empty();) {
        const auto end = rest.find('\n') + 1;
        indented += "  " + std::string(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    EXPECT_NE(document.find("<node>\n"), std::string::npos);
    // The leading newline and the directly following "</node>\n" require the element to start on
    // its own line and to be the node's last child.
    EXPECT_NE(document.find("\n" + indented + "</node>\n"), std::string::npos) << document;

    GErrorPtr error;
    GPtr<GDBusNodeInfo, g_dbus_node_info_unref> parsed(
        g_dbus_node_info_new_for_xml(document.c_str(), out(error)));
    ASSERT_TRUE(parsed) << error->message;
    GDBusNodeInfo* node = parsed.get();
    for (const char* standard : {"org.freedesktop.DBus.Introspectable", "org.freedesktop.DBus.Peer",
                                 "org.freedesktop.DBus.Properties"})
        EXPECT_NE(g_dbus_node_info_lookup_interface(node, standard), nullptr) << standard;

    GDBusInterfaceInfo* iface = g_dbus_node_info_lookup_interface(node, "org.SingleInstance.DBus");
    ASSERT_NE(iface, nullptr);
    // GIO's info arrays end with null, so a null first entry means none. A null methods[1] means
    // exactly one method, a null in_args[2] means exactly two inputs, and a null out_args[0] means
    // the reply carries no values.
    EXPECT_EQ(iface->signals[0], nullptr);
    EXPECT_EQ(iface->properties[0], nullptr);
    ASSERT_NE(iface->methods[0], nullptr);
    ASSERT_EQ(iface->methods[1], nullptr);
    GDBusMethodInfo* method = iface->methods[0];
    EXPECT_STREQ(method->name, "ExecuteCallback");
    ASSERT_NE(method->in_args[0], nullptr);
    ASSERT_NE(method->in_args[1], nullptr);
    EXPECT_EQ(method->in_args[2], nullptr);
    EXPECT_STREQ(method->in_args[0]->name, "argv");
    EXPECT_STREQ(method->in_args[0]->signature, "as");
    EXPECT_STREQ(method->in_args[1]->name, "cwd");
    EXPECT_STREQ(method->in_args[1]->signature, "s");
    EXPECT_EQ(method->out_args[0], nullptr);
}

struct Received {
    // The call count lets a rejected case show that the callback never ran.
    int calls = 0;
    std::vector<std::string> argv;
    std::string cwd;
};

TEST(ExecuteCallbackDispatch, CallsBackOnlyForTheRightMemberAndBody) {
    struct Case {
        const char* what;
        const char* method;
        const char* body; // GVariant text form, nullptr for no body
        std::optional<ErrorKind> error;
    };
    // The body must be exactly (as, s): no body, an empty body, a short body, swapped values, an
    // extra value or an array of object paths all give InvalidArgs. Any other member name gives
    // NotFound, and the comparison is case-sensitive.
    const Case cases[] = {
        {"valid", "ExecuteCallback", "(['/usr/bin/Brisquel', '--x'], '/home/u')", std::nullopt},
        {"empty argv and cwd", "ExecuteCallback", "(@as [], '')", std::nullopt},
        {"no body", "ExecuteCallback", nullptr, ErrorKind::InvalidArgs},
        {"empty body", "ExecuteCallback", "()", ErrorKind::InvalidArgs},
        {"cwd missing", "ExecuteCallback", "(['a'],)", ErrorKind::InvalidArgs},
        {"arguments swapped", "ExecuteCallback", "('/home/u', ['a'])", ErrorKind::InvalidArgs},
        {"one more argument", "ExecuteCallback", "(['a'], '/', '')", ErrorKind::InvalidArgs},
        {"array of object paths", "ExecuteCallback", "([objectpath '/a'], '/')", ErrorKind::InvalidArgs},
        {"other member", "Execute", "(['a'], '/')", ErrorKind::NotFound},
        {"member differing in case", "executecallback", "(['a'], '/')", ErrorKind::NotFound},
    };
    for (const auto& c : cases) {
        Received received;
        ForwardedLaunch record = [&](std::vector<std::string> argv, std::string cwd) {
            ++received.calls;
            received.argv = std::move(argv);
            received.cwd = std::move(cwd);
        };
        GVariantPtr body(c.body
                             ? g_variant_ref_sink(g_variant_parse(nullptr, c.body, nullptr, nullptr, nullptr))
                             : nullptr);
        // A body text that failed to parse would give null and pass for the no-body case; this
        // assertion keeps the two apart.
        ASSERT_TRUE(!c.body || body) << c.what;
        auto outcome = dispatch_single_instance_call(c.method, body.get(), record);
        if (c.error) {
            ASSERT_FALSE(outcome) << c.what;
            EXPECT_EQ(outcome.error().kind, *c.error) << c.what;
            EXPECT_EQ(received.calls, 0) << c.what;
        } else {
            EXPECT_TRUE(outcome) << c.what;
            EXPECT_EQ(received.calls, 1) << c.what;
        }
    }
}

TEST(ExecuteCallbackDispatch, HandsOverArgvInOrderAndCwd) {
    Received received;
    GVariantPtr body(g_variant_ref_sink(g_variant_parse(
        nullptr, "(['/usr/bin/Brisquel', '', 'b c'], '/tmp/k\u00f6ln')", nullptr, nullptr, nullptr)));
    ASSERT_TRUE(body);
    auto outcome = dispatch_single_instance_call("ExecuteCallback", body.get(),
                                                 [&](std::vector<std::string> argv, std::string cwd) {
                                                     received.argv = std::move(argv);
                                                     received.cwd = std::move(cwd);
                                                 });
    ASSERT_TRUE(outcome);
    // Empty arguments and arguments with spaces keep their place in argv.
    EXPECT_EQ(received.argv, (std::vector<std::string>{"/usr/bin/Brisquel", "", "b c"}));
    EXPECT_EQ(received.cwd, "/tmp/k\xc3\xb6ln");
}

} // namespace
} // namespace brisquel::components
