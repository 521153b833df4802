#pragma once
// Command grants, the access tables and the access check the page bridge runs for every request.
//
// Lock order: the access lock (AccessGuard) is taken before a window's own lock. The window label
// reader handed to AccessGuard::enforce runs while the access lock is held, so it may take the
// window's lock but must never reach back into the access tables.

#include "common/error.hpp"
#include "config/command_id.hpp"
#include "config/glob.hpp"
#include "config/permissions.hpp"
#include "config/url.hpp"
#include "config/url_pattern.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace brisquel::config {

// The shell's own asset scheme (brisquel://localhost/...).
inline constexpr std::string_view asset_scheme = "brisquel";

// Where a request comes from: local content, or a remote page with its whole URL. An origin
// nobody classified is neither, so it matches no grant and never passes as local content.
struct Origin {
    enum class Kind { Unclassified, Local, Remote };
    Kind kind = Kind::Unclassified;
    Url url; // meaningful for Remote only

    static Origin local() { return {Kind::Local, {}}; }
    static Origin remote(Url url) { return {Kind::Remote, std::move(url)}; }
    bool is_local() const { return kind == Kind::Local; }
};

// The origins one grant applies to. A remote context shares its compiled pattern.
struct OriginContext {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    std::shared_ptr<const UrlPattern> pattern; // set for Remote; pattern->text() is its URL text

    static OriginContext local() { return {}; }
    static OriginContext remote(std::shared_ptr<const UrlPattern> p) { return {Kind::Remote, std::move(p)}; }
    bool matches(const Origin& origin) const;
};

using ScopeKey = std::uint64_t;

struct CommandGrant {
    OriginContext origin;
    std::vector<GlobPattern> window_patterns;
    std::vector<GlobPattern> webview_patterns;
    std::optional<ScopeKey> scope;

    // The URL text of a remote grant's pattern; empty for a local grant.
    std::string pattern_text() const { return origin.pattern ? origin.pattern->text() : std::string(); }
};

using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct ResolvedScope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

// Scope state built while the program runs, under a lock of its own.
class ScopeStateCache {
  public:
    ScopeStateCache() = default;
    // Moving is only for handing the empty cache along before any thread uses it.
    ScopeStateCache(ScopeStateCache&& other) noexcept : m_state(std::move(other.m_state)) {}
    ScopeStateCache& operator=(ScopeStateCache&& other) noexcept {
        m_state = std::move(other.m_state);
        return *this;
    }
    bool empty() const {
        std::lock_guard lock(m_mutex);
        return m_state.empty();
    }

  private:
    mutable std::mutex m_mutex;
    std::unordered_map<ScopeKey, nlohmann::json> m_state;
};

// The access-control block: the catalogue and the access tables, kept together behind the access
// lock once the shell owns them.
struct AccessControl {
    PermissionCatalogue catalogue;
    GrantMap allowed_commands;
    GrantMap denied_commands;
    std::map<ScopeKey, ResolvedScope> command_scopes;
    std::map<std::string, ResolvedScope, std::less<>> global_scopes;
    std::map<std::string, ScopeKey, std::less<>> scope_keys;
    ScopeStateCache scope_state;
    // On: commands without the "plugin:" prefix are checked for local content too.
    bool check_application_commands = false;
};

// Local content, or remote with the URL: the asset scheme at the domain "localhost", or the
// frontend location's scheme, host and port.
// `custom_schemes` are the schemes the application registered itself (none in this program).
Origin classify_origin(const Url& request_url, const Url& frontend_location,
                       std::span<const std::string_view> custom_schemes = {});

// The matching grants in map order (copies), or nothing when refused. Allocates nothing beyond
// the returned copies.
std::optional<std::vector<CommandGrant>> check_access(const AccessControl& access, std::string_view command,
                                                      std::string_view window_label,
                                                      std::string_view webview_label, const Origin& origin);

// "Command <identifier> not allowed by ACL".
std::string refusal_message(std::string_view command);

// The page bridge's decision. Granted with no grants means the command passed without a check (the
// channel-fetch command, or an application command from local content with the switch off).
struct AccessDecision {
    bool granted = false;
    std::vector<CommandGrant> grants;
    std::string refusal; // the refusal message when not granted
};

AccessDecision enforce(const AccessControl& access, std::string_view command, std::string_view window_label,
                       std::string_view webview_label, const Origin& origin);

// Owns the access-control block behind the access lock.
class AccessGuard {
  public:
    explicit AccessGuard(AccessControl access) : m_access(std::move(access)) {}

    AccessDecision enforce(std::string_view command, std::string_view window_label,
                           std::string_view webview_label, const Origin& origin) const {
        std::lock_guard lock(m_mutex);
        return config::enforce(m_access, command, window_label, webview_label, origin);
    }
    // `read_labels` runs under the access lock and returns {window label, web-view label}; it may
    // take the window's own lock (that lock comes second).
    template <typename ReadLabels>
    AccessDecision enforce_with(std::string_view command, ReadLabels&& read_labels,
                                const Origin& origin) const {
        std::lock_guard lock(m_mutex);
        const auto [window_label, webview_label] = read_labels();
        return config::enforce(m_access, command, window_label, webview_label, origin);
    }
    template <typename Read> decltype(auto) read(Read&& reader) const {
        std::lock_guard lock(m_mutex);
        return reader(static_cast<const AccessControl&>(m_access));
    }

  private:
    mutable std::mutex m_mutex;
    AccessControl m_access;
};

} // namespace brisquel::config
