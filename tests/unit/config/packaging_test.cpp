// The packaging step takes its facts from packaging/product.cmake; they must be the ones the
// running program carries, or the package would install under another name, version or icon list.

#include "config/app_context.hpp"
#include "packaging/product_facts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel::config {
namespace {

std::vector<std::string> split(std::string_view joined) {
    std::vector<std::string> parts;
    while (!joined.empty()) {
        auto end = joined.find(';');
        parts.emplace_back(joined.substr(0, end));
        joined = end == std::string_view::npos ? std::string_view{} : joined.substr(end + 1);
    }
    return parts;
}

TEST(PackagingFacts, MatchTheCompiledInConfiguration) {
    auto ctx = build_app_context(AssetStore{});
    ASSERT_TRUE(ctx) << ctx.error().message;
    EXPECT_EQ(ctx->config.identifier, packaging::identifier);
    EXPECT_EQ(ctx->config.product_name.value_or(""), packaging::product_name);
    EXPECT_EQ(ctx->config.version.value_or(""), packaging::version);
    EXPECT_EQ(ctx->info.authors, packaging::authors);
    EXPECT_EQ(ctx->info.description, packaging::description);
    EXPECT_EQ(ctx->info.package_name, packaging::package_name);
    EXPECT_EQ(ctx->config.packaging.icons, split(packaging::icon_files_joined));
}

} // namespace
} // namespace brisquel::config
