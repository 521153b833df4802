#pragma once
// The id the GTK application object is created with.

#include <optional>
#include <string>

namespace brisquel::config {
struct ProductConfig;
}

namespace brisquel::shell {

// The identifier when the configuration's application-id switch is on; otherwise none, and one
// instance per session bus is left to the single-instance component alone.
[[nodiscard]] std::optional<std::string> gtk_application_id(const config::ProductConfig& config);

} // namespace brisquel::shell
