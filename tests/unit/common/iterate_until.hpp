#pragma once
// Turning the default main context of the calling thread until something has happened, with a
// time limit so that a test that waits for a callback which never comes fails instead of hanging.

#include <glib.h>

#include <chrono>
#include <thread>

namespace brisquel::testing {

// Turns the default main context until `done()` holds; false when `limit` passes first.
template <typename Done>
bool iterate_until(Done done, std::chrono::steady_clock::duration limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace brisquel::testing
