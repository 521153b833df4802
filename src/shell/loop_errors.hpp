#pragma once
// The two runtime failures of talking to the GUI event loop.

#include "common/error.hpp"

namespace brisquel::shell {

// The loop no longer takes requests (it has ended).
[[nodiscard]] inline Error send_failed() { return Error{ErrorKind::Runtime, "failed to send message to the webview"}; }
// The loop discarded a query without answering it (its window was gone).
[[nodiscard]] inline Error receive_failed() {
    return Error{ErrorKind::Runtime, "failed to receive message from webview"};
}

} // namespace brisquel::shell
