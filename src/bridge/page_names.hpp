#pragma once
// The header and field names the bridge shares with the page scripts. Free of other headers, so
// the build step that writes them into the bootstrap template depends on nothing else.

#include <string_view>

namespace brisquel::bridge {

inline constexpr std::string_view callback_header = "Brisquel-Callback";
inline constexpr std::string_view error_header = "Brisquel-Error";
inline constexpr std::string_view invoke_key_header = "Brisquel-Invoke-Key";
inline constexpr std::string_view result_header = "Brisquel-Result";
inline constexpr std::string_view channel_id_header = "Brisquel-Channel-Id";
inline constexpr std::string_view invoke_key_field = "__invokeKey";

} // namespace brisquel::bridge
