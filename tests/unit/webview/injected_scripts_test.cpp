#include "webview/injected_scripts.hpp"

#include "bridge/page_scripts.hpp"

#include <gtest/gtest.h>

namespace brisquel::webview {
namespace {

TEST(InjectedScripts, ComeInTheirOrderWithComponentsWrapped) {
    InjectedScriptInputs inputs;
    inputs.window_label = "main";
    inputs.webview_label = "main";
    inputs.bootstrap_script = "/* bootstrap */";
    inputs.component_scripts = {"const a = 1;", "", "const b = 2;"};
    inputs.page_api_scripts = {"/* page api */", "/* window state api */"};
    const auto list = injected_scripts(inputs);
    ASSERT_TRUE(list) << list.error().message;
    const std::vector<std::string> expected = {
        std::string(scripts::internals),
        "/* bootstrap */",
        scripts::label_metadata_script("main", "main").value(),
        std::string(scripts::core_bundle),
        "(function () { const a = 1; })();",
        "(function () { const b = 2; })();",
        "/* page api */",
        "/* window state api */",
    };
    EXPECT_EQ(*list, expected);
}

TEST(InjectedScripts, TheZoomScriptComesLastAndOnlyWhenAskedFor) {
    InjectedScriptInputs inputs;
    inputs.window_label = "main";
    inputs.webview_label = "main";
    inputs.page_api_scripts = {"api", "state"};
    const auto without = injected_scripts(inputs);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->back(), "state");
    inputs.zoom_hotkeys = true;
    const auto with = injected_scripts(inputs);
    ASSERT_TRUE(with);
    EXPECT_EQ(with->size(), without->size() + 1);
    EXPECT_EQ(with->back(), scripts::zoom_hotkeys);
}

} // namespace
} // namespace brisquel::webview
