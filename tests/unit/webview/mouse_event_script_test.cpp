/*
 * Checks how the back and forward buttons become page mouse events. is_history_button selects
 * buttons 8 and 9. dom_button and dom_buttons map a button to the DOM's button number and buttons
 * mask. ClickCounts derives the click count each press or release carries from the layer's
 * reports. mouse_event_script writes the script that dispatches the event at the pointer. A
 * ClickCounts keeps per-button state between calls, so each sequence feeds a fresh one in order.
 */
#include "webview/mouse_event_script.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace brisquel::webview {
namespace {

using Phase = PointerButtonEvent::Phase;

// Sets only the phase and the button; every other field keeps its default value.
PointerButtonEvent event(Phase phase, unsigned button) {
    PointerButtonEvent e;
    e.phase = phase;
    e.button = button;
    return e;
}

TEST(MouseEventScript, OnlyTheBackAndForwardButtonsAreTaken) {
    for (unsigned button : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u})
        EXPECT_FALSE(is_history_button(button)) << button;
    EXPECT_TRUE(is_history_button(8));
    EXPECT_TRUE(is_history_button(9));
    // DOM numbering: back is button 3 and forward is button 4.
    EXPECT_EQ(dom_button(8), 3);
    EXPECT_EQ(dom_button(9), 4);
}

TEST(MouseEventScript, ButtonsCountTheOwnButtonInItsPressOnly) {
    struct Case {
        PointerButtonEvent event;
        int buttons;
    };
    auto with = [](PointerButtonEvent e, auto change) {
        change(e);
        return e;
    };
    // buttons is the DOM bit mask: primary 1, secondary 2, middle 4, back 8, forward 16. The
    // pressed button's own bit is set on press and cleared on release, whatever its held flag
    // says. So release 8 with back and forward held gives 16, and press 8 with primary, secondary
    // and middle held gives 1+2+4+8 = 15.
    const Case cases[] = {
        {event(Phase::Press, 8), 8},
        {event(Phase::Release, 8), 0},
        {event(Phase::Press, 9), 16},
        {event(Phase::Release, 9), 0},
        {with(event(Phase::Press, 8), [](auto& e) { e.primary_held = e.secondary_held = e.middle_held = true; }), 15},
        // Forward held while back is pressed and released.
        {with(event(Phase::Press, 8), [](auto& e) { e.forward_held = true; }), 24},
        {with(event(Phase::Release, 8), [](auto& e) { e.forward_held = e.back_held = true; }), 16},
        {with(event(Phase::Release, 9), [](auto& e) { e.secondary_held = e.forward_held = true; }), 2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(dom_buttons(cases[i].event), cases[i].buttons) << "case " << i;
}

// One line of a button sequence: what the layer delivers, what it has queued right behind it,
// and the click count of the page event (none: no page event).
struct Step {
    ButtonReport report;
    std::optional<ButtonReport> queued;
    std::optional<int> page_count;
};

// A plain press or release reports a count of 1; only a multi-press carries the layer's count.
ButtonReport press(unsigned button) { return {ButtonReport::Kind::Press, button, 1}; }
ButtonReport multi(unsigned button, int count) { return {ButtonReport::Kind::MultiPress, button, count}; }
ButtonReport release(unsigned button) { return {ButtonReport::Kind::Release, button, 1}; }

TEST(MouseEventScript, ThePageGetsOneEventPerPressWithTheLayersClickCount) {
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    // How the sequences read. A press takes the count of a multi-press of the same button queued
    // right behind it, and 1 otherwise. The multi-press itself dispatches nothing, and a release
    // repeats its own button's last press count. A queued multi-press of another button, or a
    // count of 0, leaves the press at 1.
    const Sequence sequences[] = {
        {"single click", {{press(8), release(8), 1}, {release(8), {}, 1}}},
        {"double click",
         {{press(8), {}, 1}, {release(8), {}, 1}, {press(8), multi(8, 2), 2}, {multi(8, 2), release(8), {}},
          {release(8), {}, 2}}},
        {"triple click, then a fresh one",
         {{press(9), {}, 1}, {release(9), {}, 1}, {press(9), multi(9, 2), 2}, {multi(9, 2), {}, {}},
          {release(9), {}, 2}, {press(9), multi(9, 3), 3}, {multi(9, 3), {}, {}}, {release(9), {}, 3},
          {press(9), {}, 1}, {release(9), {}, 1}}},
        {"a double press of another button queued behind",
         {{press(8), multi(9, 2), 1}, {release(8), {}, 1}}},
        {"each button keeps its own count",
         {{press(8), multi(8, 2), 2}, {multi(8, 2), {}, {}}, {press(9), {}, 1}, {release(9), {}, 1},
          {release(8), {}, 2}}},
        {"no count reported", {{press(8), multi(8, 0), 1}, {multi(8, 0), {}, {}}, {release(8), {}, 1}}},
    };
    for (const Sequence& sequence : sequences) {
        // A fresh object for each sequence, because counts carry over from one call to the next.
        ClickCounts counts;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            EXPECT_EQ(counts.page_count(step.report, step.queued), step.page_count)
                << sequence.name << ", step " << i;
        }
    }
}

TEST(MouseEventScript, TheScriptDispatchesAtThePointerWithTheEventsFields) {
    PointerButtonEvent e = event(Phase::Press, 9);
    // Halves round away from zero, like every other coordinate the shell turns into a whole number.
    e.x = 12.5;
    e.y = 39.5;
    e.ctrl = true;
    e.meta = true;
    const std::string script = mouse_event_script(e);
    // A press becomes mousedown, aimed at the element found at the rounded point. Its screen
    // coordinates are offset from window.screenX, and the modifiers come from the event's flags,
    // with the unset ones false.
    for (const char* part : {"new MouseEvent('mousedown'", "const x = 13, y = 40;", "document.elementFromPoint(x, y)",
                             "button: 4,", "buttons: 16,", "detail: 1,", "ctrlKey: true", "shiftKey: false",
                             "altKey: false", "metaKey: true", "bubbles: true", "cancelable: true", "composed: true",
                             "view: window", "screenX: window.screenX + x", "'pageX'", "'layerY'",
                             "target.dispatchEvent(event)"})
        EXPECT_NE(script.find(part), std::string::npos) << part << "\n" << script;

    // Button 8 released on a second click, so detail carries 2.
    PointerButtonEvent release = event(Phase::Release, 8);
    release.click_count = 2;
    // Coordinates far outside the int range are clamped to its limits instead of wrapping.
    release.x = 1e12;
    release.y = -1e12;
    const std::string up = mouse_event_script(release);
    EXPECT_NE(up.find("new MouseEvent('mouseup'"), std::string::npos);
    EXPECT_NE(up.find("detail: 2,"), std::string::npos);
    EXPECT_NE(up.find("const x = 2147483647, y = -2147483648;"), std::string::npos) << up;
}

} // namespace
} // namespace brisquel::webview
