#include "webview/background_style.hpp"

#include <charconv>
#include <string>

namespace brisquel::webview {

std::string css_rgba(const config::Rgba& colour) {
    char alpha[32];
    // to_chars without a precision gives the shortest text that reads back as the same double.
    const auto result = std::to_chars(alpha, alpha + sizeof alpha, colour.alpha / 255.0);
    return "rgba(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
           std::to_string(colour.blue) + "," + std::string(alpha, result.ptr) + ")";
}

std::string window_background_style(const config::Rgba& colour) {
    return "window { background-color: " + css_rgba(colour) + "; }";
}

} // namespace brisquel::webview
