/*
 * Checks the helpers behind custom-scheme replies. is_header_text accepts only visible ASCII,
 * space and tab. find_header returns the first value whose name matches regardless of case.
 * asset_response answers a URI from an asset store with 200 and the bytes, or with a plain-text
 * 404.
 */
#include "webview/scheme_response.hpp"

#include <gtest/gtest.h>

#include <array>

namespace brisquel::webview {
namespace {

TEST(SchemeResponse, ContentTypeMustBeVisibleAsciiOrTab) {
    for (const char* ok : {"", "text/html; charset=utf-8", "a\tb", " ~"})
        EXPECT_TRUE(is_header_text(ok)) << ok;
    // CR LF would let a content type start a new header; non-ASCII, DEL and other control bytes
    // are refused as well.
    for (const char* bad : {"text/html\r\nX-Evil: 1", "caf\u00e9", "a\x7f", "a\x1f"})
        EXPECT_FALSE(is_header_text(bad)) << bad;
    // The explicit length keeps the NUL inside the view, where a C string would stop before it.
    EXPECT_FALSE(is_header_text(std::string_view("a\0b", 3)));
}

TEST(SchemeResponse, HeadersAreFoundWithoutRegardToCase) {
    // Two entries name the content type; the first in list order wins.
    const HeaderList headers = {{"X-One", "1"}, {"content-type", "text/plain"}, {"Content-Type", "second"}};
    ASSERT_NE(find_header(headers, "Content-Type"), nullptr);
    EXPECT_EQ(*find_header(headers, "Content-Type"), "text/plain");
    ASSERT_NE(find_header(headers, "x-one"), nullptr);
    EXPECT_EQ(*find_header(headers, "x-one"), "1");
    // A prefix of a header name is not a match; null means absent.
    EXPECT_EQ(find_header(headers, "X-On"), nullptr);
}

TEST(SchemeResponse, TheAssetSchemeServesTheStoreOrNotFound) {
    const SchemeResponse empty = asset_response(config::AssetStore{}, "brisquel://localhost/index.html");
    EXPECT_EQ(empty.status, 404u);
    ASSERT_TRUE(find_header(empty.headers, "Content-Type"));
    EXPECT_EQ(*find_header(empty.headers, "Content-Type"), "text/plain");

    static constexpr std::array<std::uint8_t, 3> page = {'<', 'p', '>'};
    static const std::array<config::AssetEntry, 1> entries = {config::AssetEntry{"index.html", page}};
    const config::AssetStore store(entries, {});
    // The root, with or without its slash, serves index.html.
    for (const char* uri : {"brisquel://localhost/index.html", "brisquel://localhost/", "brisquel://localhost"}) {
        const SchemeResponse found = asset_response(store, uri);
        EXPECT_EQ(found.status, 200u) << uri;
        EXPECT_EQ(found.body, std::vector<std::uint8_t>(page.begin(), page.end())) << uri;
    }
    EXPECT_EQ(asset_response(store, "brisquel://localhost/other.js").status, 404u);
}

} // namespace
} // namespace brisquel::webview
