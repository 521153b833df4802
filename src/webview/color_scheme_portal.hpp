#pragma once
// The desktop's colour-scheme preference, followed through the settings portal.

namespace brisquel::webview {

// Reads the preference and then follows the portal's announcements of changes for the rest of the
// process, setting GTK's dark-theme preference each time: prefer dark for 1, not for any other
// number. Without a bus, without a portal or without the setting nothing is set. The start-up read
// holds the caller back a short, bounded time at most, connecting included; an answer that comes
// later is applied when it arrives, unless the portal has announced a change before it. Only the
// first call does anything. Main thread only.
void follow_portal_color_scheme();

} // namespace brisquel::webview
