/*
 * Checks that gtk_application_id gives an id only while the configuration's enable_app_id switch
 * is on, and that the id it gives is the configuration's current identifier.
 */
#include "config/app_context.hpp"
#include "shell/application_id.hpp"

#include <gtest/gtest.h>

namespace brisquel::shell {
namespace {

TEST(ApplicationId, TheIdentifierOnlyWhenTheSwitchIsOn) {
    auto context = config::build_app_context(config::AssetStore{});
    ASSERT_TRUE(context) << context.error().message;
    config::ProductConfig product = context->config;
    ASSERT_FALSE(product.app.enable_app_id);
    EXPECT_EQ(gtk_application_id(product), std::nullopt) << "the program's own configuration gives no id";

    // Changing the identifier afterwards changes the answer, so the id is read from the
    // configuration on each call and not fixed when the context is built.
    product.app.enable_app_id = true;
    EXPECT_EQ(gtk_application_id(product), "com.varnolux.tindral.desktop");
    product.identifier = "org.example.other";
    EXPECT_EQ(gtk_application_id(product), "org.example.other");

    product.app.enable_app_id = false;
    EXPECT_EQ(gtk_application_id(product), std::nullopt) << "switched off, whatever the identifier";
}

} // namespace
} // namespace brisquel::shell
