#pragma once
// The back and forward mouse buttons reach the page as DOM mouse events instead of history moves.

#include <cstdint>
#include <optional>
#include <string>

namespace brisquel::webview {

// One press or release of a pointer button with the state around it. The held flags describe the
// moment before the event, as the windowing layer reports modifier state.
struct PointerButtonEvent {
    enum class Phase { Press, Release };
    Phase phase = Phase::Press;
    unsigned button = 0; // the windowing layer's number: 8 back, 9 forward
    double x = 0;        // pointer position inside the web view
    double y = 0;
    int click_count = 0; // 0 when the layer reports none
    bool primary_held = false;
    bool secondary_held = false;
    bool middle_held = false;
    bool back_held = false;
    bool forward_held = false;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};

// What the windowing layer delivers for one button. It reports the second press of a double click
// twice: as a press, and at once behind it as a double press (likewise the third of a triple).
struct ButtonReport {
    enum class Kind { Press, MultiPress, Release };
    Kind kind = Kind::Press;
    unsigned button = 0;
    int click_count = 0; // what the layer reports with it; 0 when none
};

// The click counts of the page events for buttons 8 and 9. The page gets one event per press and
// one per release, as from a real mouse: a press takes its count from the double- or triple-press
// report queued right behind it, that report adds no event, and a release carries the count of
// the press it ends.
class ClickCounts {
  public:
    // The page event's click count for `report` (`queued`: the report the layer holds right behind
    // it, if any), or none when the report adds no page event.
    [[nodiscard]] std::optional<int> page_count(const ButtonReport& report, const std::optional<ButtonReport>& queued);

  private:
    int m_back = 1; // the count of the last press of button 8
    int m_forward = 1;
};

// Buttons 8 and 9 are taken from the web engine; all others go to it.
[[nodiscard]] bool is_history_button(unsigned button);

// The DOM `button` value: 3 for button 8, 4 for button 9.
[[nodiscard]] int dom_button(unsigned button);

// The DOM `buttons` bit set during the event: 1 primary, 2 secondary, 4 middle, 8 back, 16 forward.
// The event's own button counts as held in its press and no longer in its release.
[[nodiscard]] int dom_buttons(const PointerButtonEvent& event);

// A script that dispatches a "mousedown" (press) or "mouseup" (release) at the element under the
// pointer.
[[nodiscard]] std::string mouse_event_script(const PointerButtonEvent& event);

} // namespace brisquel::webview
