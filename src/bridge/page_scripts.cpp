/*
 * Builds the label metadata script, embedding each label through script_literal so that it reaches
 * the page as a parsed JSON string and not as raw source.
 */
#include "bridge/page_scripts.hpp"

#include "bridge/script_literal.hpp"

namespace brisquel::scripts {

Result<std::string> label_metadata_script(std::string_view window_label, std::string_view webview_label) {
    // A label that is not valid UTF-8 fails here, and then no script is built.
    const std::string window = BRISQUEL_TRY(bridge::script_literal(window_label));
    const std::string webview = BRISQUEL_TRY(bridge::script_literal(webview_label));
    return "Object.defineProperty(window.__brisquel, 'metadata', { value: Object.freeze({ "
           "currentWindow: Object.freeze({ label: " +
           window + " }), currentWebview: Object.freeze({ label: " + webview + " }) }) });\n";
}

} // namespace brisquel::scripts
