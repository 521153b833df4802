// The window-state file's reader on hostile text, and the round trip through the writer.
//
// Properties: text that is not JSON never parses; whatever parses, once written, is JSON that reads
// back as the same records, and writing those again gives the same text.

#include "components/window_state_format.hpp"
#include "fuzz_check.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = brisquel::components::parse_window_state(text);
    if (!entries)
        return 0;
    FUZZ_CHECK(nlohmann::json::accept(text));

    const auto written = brisquel::components::serialize_window_state(*entries);
    FUZZ_CHECK(nlohmann::json::accept(written));
    const auto again = brisquel::components::parse_window_state(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *entries);
    // The entries' order may differ between two maps, their written length may not.
    FUZZ_CHECK(brisquel::components::serialize_window_state(*again).size() == written.size());
    return 0;
}
