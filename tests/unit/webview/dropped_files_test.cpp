#include "webview/dropped_files.hpp"

#include <gtest/gtest.h>

namespace brisquel::webview {
namespace {

TEST(DroppedFiles, KeepsLocalFilesDecodedAndSkipsOtherAddresses) {
    const char* uris[] = {"file:///tmp/a%20b.txt", "https://example.com/x", "file:///home/u/%C3%A9t%C3%A9", "not a uri",
                          nullptr};
    EXPECT_EQ(paths_from_uris(uris), (std::vector<std::string>{"/tmp/a b.txt", "/home/u/\u00e9t\u00e9"}));
    EXPECT_TRUE(paths_from_uris(nullptr).empty());
}

} // namespace
} // namespace brisquel::webview
