#pragma once
// One page call as the bridge processes it, whichever transport brought it, and the plain HTTP
// answer of the custom-scheme transport. Plain data: nothing here touches GTK or the web engine.

#include "bridge/page_names.hpp"
#include "common/header_text.hpp"
#include "config/command_id.hpp"
#include "config/url.hpp"
#include "shell/api.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisquel::bridge {

using config::channel_component_name;
using config::channel_fetch_command_name;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct PageRequest {
    std::string command;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    config::Url origin;
    shell::InvokeBody body;
    std::map<std::string, std::string> headers;
    std::string invoke_key;
};

struct HttpAnswer {
    unsigned status = 200;
    HeaderList headers;
    std::vector<std::uint8_t> body;
    bool operator==(const HttpAnswer&) const = default;
};


} // namespace brisquel::bridge
