/*
 * Checks the ordered list of scripts injected into every page. The order is internals, the
 * bootstrap, the label metadata, the core bundle, each non-empty component wrapped in its own
 * function, then the page API scripts. The zoom script is appended at the end and the freezing
 * script is prepended to the core bundle, each only when its switch is on.
 */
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
    // The empty middle component is dropped instead of being wrapped, so the expected list has two
    // wrappers, not three.
    inputs.component_scripts = {"const a = 1;", "", "const b = 2;"};
    inputs.page_api_scripts = {"/* page api */", "/* window state api */"};
    const auto list = injected_scripts(inputs);
    // The result is either the list or an error whose message is printed on failure.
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

// Window "main" with two page API scripts and every switch off.
InjectedScriptInputs main_inputs() {
    InjectedScriptInputs inputs;
    inputs.window_label = "main";
    inputs.webview_label = "main";
    inputs.page_api_scripts = {"api", "state"};
    return inputs;
}

TEST(InjectedScripts, TheZoomScriptComesLastAndOnlyWhenAskedFor) {
    InjectedScriptInputs inputs = main_inputs();
    const auto without = injected_scripts(inputs);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->back(), "state");
    inputs.zoom_hotkeys = true;
    const auto with = injected_scripts(inputs);
    ASSERT_TRUE(with);
    EXPECT_EQ(with->size(), without->size() + 1);
    EXPECT_EQ(with->back(), scripts::zoom_hotkeys);
}

TEST(InjectedScripts, PrototypeFreezingOpensTheCoreBundleOnlyWhenSwitchedOn) {
    InjectedScriptInputs inputs = main_inputs();
    const auto off = injected_scripts(inputs);
    inputs.freeze_prototype = true;
    const auto on = injected_scripts(inputs);
    ASSERT_TRUE(off && on);
    ASSERT_EQ(on->size(), off->size()) << "the freezing script is part of the core bundle, not a script of its own";
    // Index 3 is the core bundle's place, after internals, bootstrap and label metadata, as in the
    // first test.
    const std::size_t core = 3;
    EXPECT_EQ(off->at(core), scripts::core_bundle);
    EXPECT_EQ(on->at(core), std::string(scripts::freeze_prototype) + std::string(scripts::core_bundle));
    // Looks into the freezing script's text as well, so that a script which does not freeze
    // Object.prototype fails here.
    EXPECT_NE(scripts::freeze_prototype.find("Object.freeze(Object.prototype)"), std::string_view::npos);
    // Every other script is identical in both lists, so the switch changes only the core bundle.
    for (std::size_t i = 0; i < on->size(); ++i) {
        if (i != core) {
            EXPECT_EQ(on->at(i), off->at(i)) << "script " << i;
        }
    }
}

} // namespace
} // namespace brisquel::webview
