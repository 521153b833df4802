/*
 * Fills the bootstrap template's four placeholders by plain text substitution: the serialiser
 * function goes in with trailing line ends and spaces removed, the other three values become
 * script literals first, and render_bootstrap_script applies this to the built-in template and
 * serialiser.
 */
#include "bridge/bootstrap.hpp"

#include "bridge/page_scripts.hpp"
#include "bridge/script_literal.hpp"

namespace brisquel::bridge {

namespace {

// The search resumes after the inserted value, so a value that itself contains the placeholder is
// not expanded again and the loop ends.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t pos = text.find(placeholder); pos != std::string::npos;
         pos = text.find(placeholder, pos + value.size()))
        text.replace(pos, placeholder.size(), value);
}

// The serialiser file holds one function expression; trailing line ends would only pad the
// script where it is inserted.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    return text;
}

} // namespace

Result<std::string> render_bootstrap_template(std::string_view template_text, std::string_view serialize_fn,
                                              std::string_view invocation_key) {
    std::string text(template_text);
    // Each later pass scans the whole text, the inserted serialiser included.
    replace_all(text, "__BRISQUEL_SERIALIZE_FN__", trimmed(serialize_fn));
    replace_all(text, "__BRISQUEL_OS_NAME__", BRISQUEL_TRY(script_literal(page_os_name)));
    replace_all(text, "__BRISQUEL_CHANNEL_FETCH_CMD__", BRISQUEL_TRY(script_literal(channel_fetch_command)));
    replace_all(text, "__BRISQUEL_INVOKE_KEY__", BRISQUEL_TRY(script_literal(invocation_key)));
    return text;
}

Result<std::string> render_bootstrap_script(std::string_view invocation_key) {
    return render_bootstrap_template(scripts::bootstrap_template, scripts::serialize_fn, invocation_key);
}

} // namespace brisquel::bridge
