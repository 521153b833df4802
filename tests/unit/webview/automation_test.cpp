/*
 * Checks that automation_switch enables automation only for the exact string "true" on the first
 * web context; case variants, digits, padding, empty and null strings are all refused.
 */
#include "webview/automation.hpp"

#include <gtest/gtest.h>

namespace brisquel::webview {
namespace {

TEST(Automation, OnlyTheExactWordTrueForTheFirstContext) {
    EXPECT_TRUE(automation_switch("true", true));
    EXPECT_FALSE(automation_switch("true", false)) << "a later web context never gets automation";
    for (const char* value : {"TRUE", "True", "1", "yes", "", " true", "true "})
        EXPECT_FALSE(automation_switch(value, true)) << '"' << value << '"';
    EXPECT_FALSE(automation_switch(nullptr, true));
}

} // namespace
} // namespace brisquel::webview
