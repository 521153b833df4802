/*
 * Gives the configured identifier as the GTK application id only while the application-id switch
 * is on.
 */
#include "shell/application_id.hpp"

#include "config/product_config.hpp"

namespace brisquel::shell {

std::optional<std::string> gtk_application_id(const config::ProductConfig& config) {
    if (!config.app.enable_app_id)
        return std::nullopt;
    return config.identifier;
}

} // namespace brisquel::shell
