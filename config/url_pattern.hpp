#pragma once
// URL patterns compiled from constructor strings ("https://www.example.com", "https://*.x.org/a/*").
// Each of the eight components (scheme, user name, password, host, port, path, query, fragment)
// becomes one glob; a URL matches when every component does. Texts that leave out a component are
// widened: no path, an empty one or "/" matches any path; no query or fragment matches any; a host
// without a port matches only the scheme's default port; no user name or password matches any.

#include "common/error.hpp"
#include "config/glob.hpp"
#include "config/url.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace brisquel::config {

class UrlPattern {
  public:
    enum Component { Scheme, Username, Password, Host, Port, Path, Query, Fragment, ComponentCount };

    [[nodiscard]] static Result<std::shared_ptr<const UrlPattern>> compile(std::string_view text);

    // Allocates nothing.
    bool matches(const Url& url) const;
    const std::string& text() const { return m_text; }
    // The glob text of one component after widening ("*" for a widened component).
    const std::string& component_text(Component c) const { return m_components[c].text(); }

  private:
    struct Token {
        explicit Token() = default;
    };

  public:
    UrlPattern(Token, std::string text, std::array<GlobPattern, ComponentCount> components)
        : m_text(std::move(text)), m_components(std::move(components)) {}

  private:
    std::string m_text;
    std::array<GlobPattern, ComponentCount> m_components;
};

} // namespace brisquel::config
