/*
 * Checks the helpers that pick a name base, turn it into a well-known bus name and object path,
 * and validate that pair. Valid derivations must also pass the checker, and each rejection must
 * carry ErrorKind::InvalidArgs.
 */
#include "components/single_instance_names.hpp"

#include <gtest/gtest.h>

namespace brisquel::components {
namespace {

// An override, when present, wins; with nullopt the second argument is returned unchanged.
TEST(SingleInstanceNames, BaseIsTheOverrideWhenGiven) {
    EXPECT_EQ(bus_name_base(std::nullopt, "com.varnolux.tindral.desktop"), "com.varnolux.tindral.desktop");
    EXPECT_EQ(bus_name_base(std::string("org.example.other"), "com.varnolux.tindral.desktop"),
              "org.example.other");
}

TEST(SingleInstanceNames, DerivesNameAndPath) {
    struct Case {
        std::string_view base;
        BusNames expected;
    };
    // Dots become path separators, so "x-y-z" has no dots and yields a single path element,
    // "/x_y_z/SingleInstance", while the name keeps its dashes.
    const Case cases[] = {
        {"com.varnolux.tindral.desktop",
         {"com.varnolux.tindral.desktop.SingleInstance", "/com/varnolux/tindral/desktop/SingleInstance"}},
        // The dash stays in the name and becomes an underscore in the path.
        {"a.b-c", {"a.b-c.SingleInstance", "/a/b_c/SingleInstance"}},
        {"x-y-z", {"x-y-z.SingleInstance", "/x_y_z/SingleInstance"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(derive_bus_names(c.base), c.expected) << c.base;
        EXPECT_TRUE(check_bus_names(derive_bus_names(c.base))) << c.base;
    }
}

TEST(SingleInstanceNames, RejectsInvalidNamesAndPaths) {
    struct Case {
        const char* what;
        BusNames names;
    };
    // The first six pairs come from derive_bus_names, so their base is at fault. The last three
    // pair a valid name with a hand-built path, so only the path can cause the rejection. The NUL
    // case passes an explicit length of 7 so the NUL is kept rather than ending the string.
    const Case cases[] = {
        {"element starting with a digit", derive_bus_names("com.1varnolux")},
        {"empty element", derive_bus_names("com..varnolux")},
        {"empty base", derive_bus_names("")},
        {"character outside the name alphabet", derive_bus_names("com.var nolux")},
        {"unique-name form", derive_bus_names(":1")},
        {"embedded NUL", derive_bus_names(std::string_view("com.a\0b", 7))},
        {"path with an empty element", {"com.varnolux.SingleInstance", "/com//SingleInstance"}},
        {"path with a trailing slash", {"com.varnolux.SingleInstance", "/com/SingleInstance/"}},
        {"path with a dash", {"com.varnolux.SingleInstance", "/com/var-nolux"}},
    };
    for (const auto& c : cases) {
        auto checked = check_bus_names(c.names);
        ASSERT_FALSE(checked) << c.what;
        EXPECT_EQ(checked.error().kind, ErrorKind::InvalidArgs) << c.what;
    }
}

} // namespace
} // namespace brisquel::components
