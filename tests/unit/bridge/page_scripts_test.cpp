/*
 * Tests the page scripts built into the program against the JavaScript sources in the source tree,
 * and checks that label_metadata_script writes both labels as JSON.parse literals.
 */
#include "bridge/page_scripts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace brisquel::scripts {
namespace {

std::string read_source(const std::string& relative) {
    // Binary mode keeps line endings as stored, so the bundle comparison is byte for byte.
    std::ifstream in(std::string(BRISQUEL_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bundle must be the four files joined with nothing between them.
TEST(PageScripts, TheCoreBundleIsItsFourPartsInOrder) {
    std::string expected;
    for (const char* part : {"pattern.js", "ipc.js", "core.js", "event_dispatcher.js"})
        expected += read_source(std::string("src/bridge/js/") + part);
    EXPECT_EQ(core_bundle, expected);
}

TEST(PageScripts, ComponentScriptsEndInALineBreak) {
    // They are wrapped as "(function () { " + script + " })();", which a trailing line comment
    // would swallow.
    for (const std::string_view script : {path_component, event_component, window_component}) {
        ASSERT_FALSE(script.empty());
        EXPECT_EQ(script.back(), '\n');
    }
}

// The apostrophe in the second label is escaped for the single-quoted literal; a label that is not
// valid UTF-8, such as a lone 0xff byte, yields no script.
TEST(LabelMetadata, NamesBothLabelsThroughLiterals) {
    auto script = label_metadata_script("main", "it's");
    ASSERT_TRUE(script);
    EXPECT_NE(script->find(R"(currentWindow: Object.freeze({ label: JSON.parse('"main"') }))"), std::string::npos);
    EXPECT_NE(script->find(R"(currentWebview: Object.freeze({ label: JSON.parse('"it\'s"') }))"), std::string::npos);
    EXPECT_FALSE(label_metadata_script("\xff", "main"));
}

} // namespace
} // namespace brisquel::scripts
