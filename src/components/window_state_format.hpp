#pragma once
// Text of the window-state file: the strict reader and the writer of its one layout. No I/O.

#include "components/window_state_record.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace brisquel::components {

// The records of a file's text, or nothing when the text is not an acceptable window-state file:
// one JSON object of labels, each value an object with the ten keys exactly once (other keys are
// skipped) or an array of exactly ten values; integers only, within each field's range. A label
// given twice keeps its later value.
[[nodiscard]] std::optional<SavedStateMap> parse_window_state(std::string_view text);

// The file's text: two-space indent, ": " between key and value, the record's keys in field order,
// no newline at the end; "{}" when there is no entry.
[[nodiscard]] std::string serialize_window_state(const SavedStateMap& entries);

} // namespace brisquel::components
