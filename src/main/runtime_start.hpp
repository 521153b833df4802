#pragma once
// What the process sets up before anything else runs.

namespace brisquel {

// Ignores SIGPIPE (a write to a closed pipe fails instead of ending the process) and opens any of
// the descriptors 0, 1 and 2 that is closed on /dev/null, so that reports meant for standard error
// never land in a file opened later. SIGINT and SIGTERM keep their default actions.
void start_runtime();

} // namespace brisquel
