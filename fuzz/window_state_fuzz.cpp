// The window-state file's reader on hostile text, and the round trip through the writer.
//
// Properties: the reader accepts exactly the texts that an independent reader of the file's rules
// accepts, with the same records; whatever it accepts, once written, reads back (by both readers)
// as the same records, and writing those again gives text of the same length.

#include "components/window_state_format.hpp"
#include "fuzz_check.hpp"
#include "window_state_oracle.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using brisquel::components::SavedStateMap;

// The records in the oracle's terms; the fields in the file's order, listed here on their own.
window_state_oracle::Entries as_oracle_entries(const SavedStateMap& entries) {
    window_state_oracle::Entries out;
    for (const auto& [label, r] : entries)
        out[label] = {r.width, r.height, r.x, r.y, r.prev_x, r.prev_y, r.maximized, r.visible, r.decorated,
                      r.fullscreen};
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = brisquel::components::parse_window_state(text);
    const auto verdict = window_state_oracle::read(text);
    if (verdict.decided) {
        FUZZ_CHECK(entries.has_value() == verdict.entries.has_value());
        if (entries)
            FUZZ_CHECK(as_oracle_entries(*entries) == *verdict.entries);
    }
    if (!entries)
        return 0;

    const auto written = brisquel::components::serialize_window_state(*entries);
    const auto written_verdict = window_state_oracle::read(written);
    FUZZ_CHECK(written_verdict.entries.has_value());
    FUZZ_CHECK(*written_verdict.entries == as_oracle_entries(*entries));
    const auto again = brisquel::components::parse_window_state(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *entries);
    // The entries' order may differ between two maps, their written length may not.
    FUZZ_CHECK(brisquel::components::serialize_window_state(*again).size() == written.size());
    return 0;
}
