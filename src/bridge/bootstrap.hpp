#pragma once
// The page bootstrap script: the page-side sender of bridge messages, rendered once per process
// with the invocation key.

#include "common/error.hpp"
#include "config/command_id.hpp"

#include <string>
#include <string_view>

namespace brisquel::bridge {

using config::channel_fetch_command;
// The operating-system name the page scripts see.
inline constexpr std::string_view page_os_name = "linux";

// Replaces, in this order, every occurrence of the serialiser, operating-system name,
// channel-fetch command and invocation-key placeholders of `template_text`; the first raw, the
// other three as script literals.
[[nodiscard]] Result<std::string> render_bootstrap_template(std::string_view template_text,
                                                            std::string_view serialize_fn,
                                                            std::string_view invocation_key);

// The shell's template rendered with `invocation_key`.
[[nodiscard]] Result<std::string> render_bootstrap_script(std::string_view invocation_key);

} // namespace brisquel::bridge
