#pragma once
// Scripts that deliver answers to the page's callback registry, and channel messages.

#include "shell/api.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace brisquel::bridge {

// JSON text up to this size is embedded as script source unchanged.
inline constexpr std::size_t inline_json_limit = 10240;
// The longest string the page's script engine holds; an escaped literal this long or longer
// cannot be built, so such JSON text is embedded unchanged.
inline constexpr std::size_t max_script_string = 1073741822;

inline constexpr std::size_t inline_bytes_limit = 1024;      // raw bytes below this: ArrayBuffer form
inline constexpr std::size_t inline_channel_json_limit = 8191; // JSON text up to this: inline

// `text` as a JSON string; invalid UTF-8 becomes U+FFFD.
std::string json_string_of(std::string_view text);

// The data of a callback call as script source: the JSON text itself, or JSON.parse('...') for
// long objects and arrays (faster for the engine to read than an object literal).
std::string callback_data_source(std::string_view json_text, std::size_t max_string = max_script_string);

// "window.__brisquel.runCallback(<id>, <data source>)".
std::string run_callback_script(std::uint32_t id, std::string_view data_source);

// A callback call with JSON text as its data; fails when the text is not JSON.
[[nodiscard]] Result<std::string> render_callback(std::uint32_t id, std::string_view json_text);

// Bytes as a JSON array of numbers ("[1,2,3]").
std::string bytes_json_array(std::span<const std::uint8_t> bytes);

// "console.error(<text as a JSON string>)".
std::string console_error_script(std::string_view text);

class ChannelDataStore;

// Delivers message `index` of the channel whose callback is `id`: small data inline, larger data
// through the store and a fetch from the page.
std::string channel_message_script(ChannelDataStore& store, std::uint32_t id, std::uint32_t index,
                                   const std::variant<std::string, shell::RawBytes>& data);

// The end of a channel.
std::string channel_end_script(std::uint32_t id, std::uint32_t index);

} // namespace brisquel::bridge

namespace brisquel::bridge {

// The script that delivers `answer` for a script-message call: the error callback for errors, a
// channel message for objects, arrays and bytes when channels may be used, the result callback
// otherwise. An answer that cannot be rendered reaches the error callback with the failure's text.
std::string answer_script(ChannelDataStore& store, const shell::PageAnswer& answer, std::uint32_t callback,
                          std::uint32_t error, bool channels_allowed);

} // namespace brisquel::bridge
