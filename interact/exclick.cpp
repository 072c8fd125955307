// The left-button tracker (see exclick.h).  Drags, the other buttons and
// the variables are in exclickx.cpp.
#include "interact/exclick.h"
#include "interact/excurs.h"

#include "flow/exanim.h"
#include "flow/exk.h"
#include "interact/exans.h"
#include "interact/exbtn.h"
#include "interact/exclicki.h"
#include "interact/exjudge.h"
#include "interact/exques.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "present/scr.h"
#include "script/exstate.h"
#include "script/extask.h"
#include "shell/quit.h"

namespace {

enum : int { kMoved = 3, kRelease = 4, kPress = 6, kEnter = 79, kLeave = 80, kOver = 81, kDropped = 84 };

// The state of the press in progress, and of the last click once it is over. A press fills it, and
// moves and the release act on its state field.
ExclickTracker g;

bool asks_mouse_over(const ExobjKey& k) {
    if (!k.icon) return false;
    uint8_t* r = exobj_find(k.icon, k.sub);
    if (!r) return false;
    const bool asks = (dobj_flags(r) & DOBJ_MOUSE_OVER) != 0;
    dml_unlock(exobj_display_list());
    return asks;
}

bool same(const ExobjKey& a, const ExobjKey& b) { return a.icon == b.icon && a.sub == b.sub; }

// With the capture held, moves and the release still reach the window when the mouse leaves it.
void capture() { pf::SetCapture(scr_get_window()); }

void take_matched(NodeId response, NodeId object) {
    if (nd_get_response_type(response) == RESP_HOT_OBJECT) exclick_note_matched(response, object);
    exques_take_response(response, 1);
}

// The press judged against the responses: 1 when one matched.
int judge_press(int x, int y, int double_click) {
    JudgeRecord j;
    j.kind = JUDGE_CLICK;
    j.x = x;
    j.y = y;
    j.double_click = double_click;
    j.object = g.pressed.icon;
    j.sub = static_cast<int16_t>(g.pressed.sub);
    JudgeMatch match;
    if (!exjudge_judge_action(&j, &match)) return 0;
    g.matched = match.response;
    g.pressed_look = match.pressed;
    g.hot = nd_get_response_type(match.response) == RESP_HOT_OBJECT ? 1 : 0;
    if (match.pressed) {
        exans_get_response_rect(match.pressed, &g.area);
        exbtn_draw_area_pressed(match.pressed);
        g.inside = 1;
        g.state = EXCLICK_AREA;
        // Tasks stay disabled while the area is held; finish_area enables them again on both of
        // its ways out.
        extask_set_enabled(0);
        capture();
        return 1;
    }
    take_matched(match.response, g.pressed.icon);
    return 1;
}

void move_idle(int x, int y) {
    // The cursor follows what lies under the mouse; cursor-enter
    // responses match as it comes in.
    const pf::POINT at{x, y};
    excurs_update(&at, 1, 1);
    ExobjKey now;
    exobj_update_object_over(x, y, &now);
    // With nothing draggable, the object under the mouse is only recorded, and no enter, leave or
    // over message is sent.
    if (!exobj_any_draggable()) {
        g.over = now;
        return;
    }
    if (same(now, g.over)) {
        if (asks_mouse_over(now)) exclick_send_point(now, kOver, x, y);
        return;
    }
    ExobjKey old = g.over;
    // Leave goes out before enter, and each message carries the other object's key as its
    // argument. The keys are locals, so the pointers hold only during the send.
    if (asks_mouse_over(old)) exclick_send_point(old, kLeave, x, y, 0, &now);
    if (asks_mouse_over(now)) exclick_send_point(now, kEnter, x, y, 0, &old);
    g.over = now;
}

void finish_area(int x, int y) {
    (void)x, (void)y;
    // The mouse left the area before the release. exclick_move has already undone the inversion,
    // so nothing is redrawn or taken.
    if (!g.inside) {
        extask_set_enabled(1);
        return;
    }
    // Counted from the press: a release after 40 ms waits 110 ms more, a release after 200 ms does
    // not wait.
    exbtn_hold_until(g.tick, EXBTN_HOLD_MS);
    exbtn_draw_area_pressed(g.pressed_look);
    extask_set_enabled(1);
    take_matched(g.pressed_look, g.pressed.icon);
}

// A click for the flow: the waiting icon, a pause, a Decision that waits
// for a click, else the pressed object.
void to_flow(int x, int y) {
    // Here kind, a and b carry x, y and the double-click flag.
    KernelMouseEvent e;
    e.kind = x;
    e.a = y;
    e.b = g.double_click;
    // The order is the priority: the first call that accepts the click ends it, and the pressed
    // object gets its message only when all three decline.
    if (exk_send_input_to_icon(&e, 0)) return;
    if (exk_continue_from_pause(0)) return;
    if (exk_note_user_interrupt()) return;
    exclick_send_point(g.pressed, kDropped, x, y);
}

}  // namespace

ExclickTracker& exclick_tracker() { return g; }

// Finds the object by key and returns its handler's answer. The result is also 0 when the key has
// no icon or the object is not found, so callers can pass a key that may be stale.
int32_t exclick_send_point(const ExobjKey& k, int code, int x, int y, int16_t word, void* argument) {
    if (!k.icon) return 0;
    uint8_t* r = exobj_find(k.icon, k.sub);
    if (!r) return 0;
    DisplayMessage m;
    m.x = x;
    m.y = y;
    m.word = word;
    m.argument = argument;
    m.target_id = dml_rec_id(r);
    const int32_t answer = dobj_send(r, code, &m);
    dml_unlock(exobj_display_list());
    return answer;
}

void exclick_press(int x, int y, int double_click) {
    // A completion left from before is dropped first, so finishing an unreleased press on the next
    // line does not run it.
    g.completion = nullptr;
    if (g.state != EXCLICK_IDLE) exclick_release(x, y);
    g.double_click = double_click ? 1 : 0;
    g.tick = pf::GetTickCount();
    g.point = pf::POINT{x, y};
    g.has_click = 1;
    exclick_clear_clicked();
    exobj_update_object_over(x, y, &g.pressed);
    g.over = g.pressed;
    if (g.pressed.icon) {
        exclick_note_clicked(g.pressed.icon);
        // A nonzero answer means the object claims the press: the responses are not judged, and
        // the release goes back to the same object.
        if (exclick_send_point(g.pressed, kPress, x, y, static_cast<int16_t>(g.double_click))) {
            g.state = EXCLICK_BUTTON;
            capture();
            return;
        }
    }
    if (judge_press(x, y, g.double_click)) return;
    if (g.double_click) {
        exmotion_stop_all();
        if (g.pressed.icon && nd_get_type(g.pressed.icon) == ICON_INTERACTION) exbtn_send_display_mode(g.pressed.icon, -1);
        exclick_release_capture();
        return;
    }
    // A button that did not claim the press ends it here. The state stays idle, so the click does
    // not reach the flow.
    if (g.pressed.sub == EXOBJ_SUB_BUTTON && g.pressed.icon) return;
    const uint16_t runtime = g.pressed.icon ? exdata_get_flags(g.pressed.icon) : 0;
    // A drag needs the movable flag, a content sub-index and a successful exclick_start_drag. If
    // one of them fails, the press becomes a click for the flow.
    if (g.pressed.icon && (runtime & EXCLICK_RUNTIME_MOVABLE) && exobj_is_content_subindex(g.pressed.sub) &&
        exclick_start_drag(g.pressed, x, y)) {
        g.state = EXCLICK_DRAG;
    } else {
        g.state = (g.pressed.icon && (runtime & EXCLICK_RUNTIME_TO_FLOW)) ? EXCLICK_FLOW_OBJECT : EXCLICK_PLAIN;
    }
    capture();
}

void exclick_move(int x, int y) {
    g.last = pf::POINT{x, y};
    switch (g.state) {
    case EXCLICK_IDLE: move_idle(x, y); break;
    case EXCLICK_BUTTON: exclick_send_point(g.pressed, kMoved, x, y); break;
    case EXCLICK_AREA: {
        const int inside = pf::PtInRect(&g.area, pf::POINT{x, y}) ? 1 : 0;
        // Drawing toggles the inversion, so it is done only when the mouse crosses the edge;
        // drawing on each move would make the area flicker.
        if (inside != g.inside) {
            exbtn_draw_area_pressed(g.pressed_look);
            g.inside = inside;
        }
        break;
    }
    case EXCLICK_DRAG: exmotion_drag_to(x, y); break;
    case EXCLICK_CUSTOM:
        if (g.custom_move) g.custom_move(x, y, g.custom_data);
        break;
    case EXCLICK_PLAIN: {
        const int dx = x - g.point.x, dy = y - g.point.y;
        // A move of (3, 4) gives 25 and is still a click, while (4, 4) gives 32 and gives it up.
        // The release then finds the idle state and sends the drop message to released_over
        // instead of offering a click to the flow. EXCLICK_FLOW_OBJECT has no such limit.
        if (dx * dx + dy * dy > EXCLICK_SLOP_SQUARED) {
            g.state = EXCLICK_IDLE;
            g.released_over = g.pressed;
        }
        break;
    }
    default: break;
    }
}

void exclick_release(int x, int y) {
    const int state = g.state;
    // Idle is set before anything is called: exclick_release_capture refuses in another state, and
    // a handler may start a new custom mode, which also needs idle.
    g.state = EXCLICK_IDLE;
    exclick_release_capture();
    switch (state) {
    case EXCLICK_IDLE:
        if (g.released_over.icon) exclick_send_point(g.released_over, kDropped, x, y);
        g.released_over = ExobjKey{};
        break;
    case EXCLICK_BUTTON: {
        exclick_send_point(g.pressed, kRelease, x, y);
        // Read after the release message, so a completion set by that handler runs too. The slot
        // is emptied before the call, so the callback can set another without losing it.
        auto completion = g.completion;
        g.completion = nullptr;
        if (completion) completion(g.completion_a, g.completion_b);
        break;
    }
    case EXCLICK_AREA: finish_area(x, y); break;
    case EXCLICK_DRAG: exclick_drop(x, y); break;
    case EXCLICK_FLOW_OBJECT:
    case EXCLICK_PLAIN: to_flow(x, y); break;
    case EXCLICK_CUSTOM: {
        auto release = g.custom_release;
        // Cleared before the call, so a release callback that starts a new custom mode keeps its
        // new pointers.
        g.custom_move = g.custom_release = nullptr;
        if (release) release(x, y, g.custom_data);
        break;
    }
    default: break;
    }
}

int exclick_release_capture() {
    // The three buttons share one capture, so it is kept while another button still needs it.
    if (g.state != EXCLICK_IDLE || g.right.captured || g.middle.captured) return 0;
    if (pf::GetCapture()) pf::ReleaseCapture();
    return 1;
}

// A result of 0 means either a single click or no click yet; exclick_has_click tells them apart.
int exclick_get_last_click(pf::POINT* point, uint32_t* tick, ExobjKey* object) {
    if (!g.has_click) return 0;
    if (point) *point = g.point;
    if (tick) *tick = g.tick;
    if (object) *object = g.pressed;
    return g.double_click;
}

int exclick_has_click() { return g.has_click; }

// Refused with 0 while another press is tracked. Only the data pointer is stored, so what it
// points to must last until the release callback has run.
int exclick_start_custom(ExclickMove move, ExclickMove release, void* data) {
    if (g.state != EXCLICK_IDLE) return 0;
    g.custom_move = move;
    g.custom_release = release;
    g.custom_data = data;
    g.state = EXCLICK_CUSTOM;
    capture();
    return 1;
}

// There is one slot, so a later call replaces an earlier one. It runs only when a press claimed by
// an object is released; the next press discards it otherwise.
void exclick_set_completion(void (*completion)(int32_t, int32_t), int32_t a, int32_t b) {
    g.completion = completion;
    g.completion_a = a;
    g.completion_b = b;
}

int exclick_state() { return g.state; }

void exclick_reset() {
    // Must come before the tracker is overwritten, which loses drag_id.
    if (g.drag_id) exmotion_drop_drag_state(g.drag_id);
    g = ExclickTracker{};
}
