/*
 * Turns back and forward button reports into page events. ClickCounts decides whether a report
 * adds an event, and with what click count. dom_button and dom_buttons map the windowing layer's
 * numbers and held state to DOM values. mouse_event_script writes the JavaScript that builds the
 * MouseEvent and dispatches it at the element under the pointer.
 */
#include "webview/mouse_event_script.hpp"

#include "common/saturate.hpp"

#include <algorithm>
#include <string>

namespace brisquel::webview {

namespace {

const char* js_bool(bool value) { return value ? "true" : "false"; }

} // namespace

std::optional<int> ClickCounts::page_count(const ButtonReport& report, const std::optional<ButtonReport>& queued) {
    // Button 8 uses the back counter, and every other button uses the forward counter.
    int& last = report.button == 8 ? m_back : m_forward;
    switch (report.kind) {
    case ButtonReport::Kind::MultiPress:
        return std::nullopt;
    case ButtonReport::Kind::Release:
        // A release reports the count stored by the press it ends, for example 2 after the second
        // press of a double click.
        return last;
    case ButtonReport::Kind::Press:
        break;
    }
    int count = report.click_count;
    // If a double-press report for the same button waits right behind this press, the press takes
    // that report's count, say 2. The double-press report itself returns nullopt above.
    if (queued && queued->kind == ButtonReport::Kind::MultiPress && queued->button == report.button)
        count = queued->click_count;
    // A count of 0 or below is stored as 1, so neither a press nor a later release reports 0.
    last = count > 0 ? count : 1;
    return last;
}

bool is_history_button(unsigned button) { return button == 8 || button == 9; }

int dom_button(unsigned button) { return button == 8 ? 3 : button == 9 ? 4 : 0; }

int dom_buttons(const PointerButtonEvent& event) {
    const bool pressing = event.phase == PointerButtonEvent::Phase::Press;
    bool back = event.back_held;
    bool forward = event.forward_held;
    // The held flags describe the moment before the event, so the event's own button is set here.
    // Pressing 8 sets bit 8, and releasing 8 clears it.
    if (event.button == 8)
        back = pressing;
    if (event.button == 9)
        forward = pressing;
    return (event.primary_held ? 1 : 0) | (event.secondary_held ? 2 : 0) | (event.middle_held ? 4 : 0) |
           (back ? 8 : 0) | (forward ? 16 : 0);
}

std::string mouse_event_script(const PointerButtonEvent& event) {
    const std::int32_t x = saturate_i32(event.x);
    const std::int32_t y = saturate_i32(event.y);
    const char* type = event.phase == PointerButtonEvent::Phase::Press ? "mousedown" : "mouseup";
    // DOM detail is never 0. A missing count becomes 1.
    const int detail = event.click_count > 0 ? event.click_count : 1;
    const auto num = [](auto v) { return std::to_string(v); };
    // MouseEventInit cannot set the page and layer coordinates, so they are defined on the event.
    return "(function () {"
           " const x = " + num(x) + ", y = " + num(y) + ";"
           " const target = document.elementFromPoint(x, y);"
           " if (!target) return;"
           " const event = new MouseEvent('" + type + "', {"
           " button: " + num(dom_button(event.button)) + ", buttons: " + num(dom_buttons(event)) + ","
           " clientX: x, clientY: y, screenX: window.screenX + x, screenY: window.screenY + y,"
           " detail: " + num(detail) + ", ctrlKey: " + js_bool(event.ctrl) + ", shiftKey: " + js_bool(event.shift) +
           ", altKey: " + js_bool(event.alt) + ", metaKey: " + js_bool(event.meta) + ","
           " view: window, bubbles: true, cancelable: true, composed: true });"
           " for (const name of ['x', 'layerX', 'pageX']) Object.defineProperty(event, name, { value: x });"
           " for (const name of ['y', 'layerY', 'pageY']) Object.defineProperty(event, name, { value: y });"
           " target.dispatchEvent(event);"
           " })();";
}

} // namespace brisquel::webview
