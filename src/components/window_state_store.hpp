#pragma once
// The window-state file on disk: where it lives, reading it once, and writing it at exit.

#include "components/window_state_geometry.hpp"
#include "shell/api.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::components {

// Where the file lives. The directory is asked anew by every load and save; nothing means there
// is no location (no home directory).
struct StateFileLocation {
    std::function<std::optional<std::string>()> directory;
    std::string file_name;

    [[nodiscard]] std::optional<std::string> path() const;
};

// The application's configuration directory: `identifier` inside the user's configuration
// directory, when there is one.
[[nodiscard]] std::optional<std::string> app_config_directory(const std::string& identifier);

// A state file larger than this is taken for no state file at all; a real one is a few hundred
// bytes.
inline constexpr std::size_t max_state_file_size = 1024 * 1024;

// The records of the file. A missing location, a missing, unreadable or invalid file all give an
// empty map; so does anything at the path that is no regular file (a FIFO is never waited on, a
// device never read) and a file larger than `max_state_file_size`. Nothing is reported and the
// file is not touched.
[[nodiscard]] SavedStateMap load_window_state(const StateFileLocation& location);

// Writes `text` as the whole file. The directory is created with its parents first; the text goes
// to a temporary file beside the old one, is flushed to disk and then renamed over it, and the
// directory is flushed too, so the old file stays whole whatever fails on the way and the new one
// survives a crash once the save has succeeded.
//
// Several processes may save the same file at once (instances on one home without a shared bus,
// or run as different users with one HOME). Each save creates a temporary file of its own under a
// name no other save uses (the file's name with `temporary_suffix`, created exclusively) and never
// opens, locks or removes another save's. Whatever the saves' order, the file is therefore always
// one whole text, a save reports success only when its own rename put its text in place, no save
// waits for another, and no lock is needed (file systems that refuse locks work as well).
//
// The replacement stays the user's file: a link in the last component is followed and its target
// replaced, the old file's permission bits (and owner, as far as the process may set it) are kept,
// and a file that the process may not write is left alone and fails the save, as a write in place
// would. A target that exists and is no regular file (a FIFO, a device, a directory) is never
// replaced: the save fails and makes nothing beside it.
//
// A save that is killed leaves its temporary file behind. A later save of the same file removes
// such leftovers once they are ten minutes untouched, and only regular files of the saving user
// named as its saves name them; a younger one may still be a live save's and stays. Removing an
// old one can at most make a save stopped for that long fail at its rename, never empty the file.
//
// Each save's temporary file is named after the file it replaces with `temporary_suffix`, its X's
// made unique (letters and digits) by the save.
//
// `at_step`, when set, is called at two points of the save, so that a test can hold one save there
// while another runs.
inline constexpr std::string_view temporary_suffix = ".saving-XXXXXX";

enum class SaveStep { TemporaryCreated, TextWritten };
using SaveStepHook = std::function<void(SaveStep)>;
[[nodiscard]] Result<> replace_state_file(const std::string& directory, const std::string& path,
                                          const std::string& text, const SaveStepHook& at_step = {});

// Refreshes the entries of the windows in `windows` from the live windows and writes the whole
// cache. A failing refresh ends the save before anything is written.
[[nodiscard]] Result<> save_geometry(WindowStateCore& core, const StateFileLocation& location,
                                     const std::vector<std::shared_ptr<shell::WindowOps>>& windows,
                                     GeometryFlags flags);

} // namespace brisquel::components
