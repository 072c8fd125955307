// The scroll bar's mouse tracking (see ssb.h): a loop that runs while the
// left button is held, reading the mouse each pass, stepping the arrows
// and pages with auto-repeat or dragging the thumb.  Between passes it
// sleeps on the platform's clock and queue, never spinning: until the
// next repeat is due, or for input while the thumb is dragged.
#include <algorithm>
#include <cstdlib>

#include "platform/sys/clock.h"
#include "present/scr.h"
#include "present/ssbpriv.h"
#include "shell/util.h"

using namespace pf;

namespace {

// The cursor and the button change only as input enters the queue, so the
// waiting mouse moves (which tell nothing the cursor does not) are taken
// out before the cursor is read, letting the next events in; the cursor is
// then the latest.  A waiting key would hold everything behind it, so it
// ends the tracking like a button message.
void drop_moves() {
    MSG m;
    while (PeekMessage(&m, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    while (PeekMessage(&m, 0, WM_NCMOUSEMOVE, WM_NCMOUSEMOVE, PM_REMOVE)) {
    }
}

bool held() {
    if (!util_is_button_still_down()) return false;
    MSG m;
    return !PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
}

// The mouse in the window's client coordinates, its y moved into
// presentation coordinates as the bar's DC is.
POINT mouse_point(HWND window) {
    POINT p{};
    GetCursorPos(&p);
    if (window && IsWindow(window)) ScreenToClient(window, &p);
    POINT q = p;
    scr_point_to_presentation(&q);
    p.y = q.y;
    return p;
}

// Sleeps `ms` (negative: until input comes).  A unit test's fake clock
// never moves by itself, so the wait moves it instead.
void pass_wait(int ms) {
    if (ms == 0) return;
    if (ms > 0 && clock_is_fake() && !clock_is_virtual()) {
        clock_advance(static_cast<uint32_t>(ms));
        return;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms < 0 ? INFINITE : static_cast<DWORD>(ms), QS_INPUT | QS_SENDMESSAGE);
}

bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The old arrow box's step at a speed.
int32_t box_step(const SsbRecord* r, int speed) {
    if (speed <= 0) return 0;
    if (speed <= 2) return r->small_step;
    return r->small_step + (r->large_step - r->small_step) * (speed - 2) / 7;
}

void redraw_arrows(const SsbRecord* r) {
    bool release;
    const HDC dc = ssb_get_dc(r, &release);
    if (!dc) return;
    ssb_draw_arrows(r, dc, r->pressed);
    ssb_release_dc(r, dc, release);
}

// Shows the part under the mouse pressed when it changed.
void press_part(SsbRecord* r, int part) {
    if (part == r->pressed) return;
    r->pressed = static_cast<int16_t>(part);
    redraw_arrows(r);
}

// Whether an auto-repeat step is due now; the first one always is.
bool repeat_due(SsbRecord* r) {
    const uint32_t now = GetTickCount();
    if (r->repeat_tick == 0) {
        r->repeat_tick = static_cast<int32_t>(now + SSB_REPEAT_DELAY_MS);
        if (r->repeat_tick == 0) r->repeat_tick = 1;   // 0 means no step made yet
        return true;
    }
    return static_cast<int32_t>(now - static_cast<uint32_t>(r->repeat_tick)) >= 0;
}

int repeat_wait(const SsbRecord* r) {
    const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(r->repeat_tick) - GetTickCount());
    return left > 0 ? left : static_cast<int>(SSB_PASS_MS);
}

// One pass of each mode: the position to move to (or -1 for none).
int32_t arrows_pass(SsbRecord* r, POINT p, bool due) {
    if (ssb_old(r)) {
        const RECT box = ssb_arrow_rect(r, 0);
        const int d = p.y - (box.top + (box.bottom - box.top) / 2);
        r->speed = std::min(std::abs(d), ssb_arrow_height(r));
        press_part(r, d < 0 ? SSB_PART_UP : d > 0 ? SSB_PART_DOWN : 0);
        if (!due || !r->pressed) return -1;
        const int32_t step = box_step(r, r->speed);
        return r->position + (r->pressed == SSB_PART_DOWN ? step : -step);
    }
    int part = 0;
    if (inside(ssb_arrow_rect(r, SSB_PART_DOWN), p)) part = SSB_PART_DOWN;
    else if (inside(ssb_arrow_rect(r, SSB_PART_UP), p)) part = SSB_PART_UP;
    press_part(r, part);
    if (!due || !part) return -1;
    const int32_t step = (r->large_step - r->small_step) / 2;
    return r->position + (part == SSB_PART_DOWN ? step : -step);
}

int32_t page_pass(SsbRecord* r, POINT p, bool due) {
    if (!due) return -1;
    const RECT thumb = ssb_thumb_rect(r);
    const int32_t page = static_cast<int32_t>(std::clamp<int64_t>(int64_t{r->page} * r->unit, 0, INT32_MAX));
    if (p.y >= thumb.bottom) return r->position + page;
    if (p.y < thumb.top) return std::max(r->position - page, 0);
    return -1;
}

int32_t thumb_pass(const SsbRecord* r, POINT p) {
    const int travel = ssb_travel(r);
    if (travel <= 0) return 0;   // a bar too short to move its thumb
    const int64_t y = std::clamp<int64_t>(p.y - ssb_track_start(r) - r->grab, 0, travel);
    return static_cast<int32_t>((y * r->maximum + travel - 1) / travel);
}

// What the release does: the thumb snaps to the nearest unit; the old
// arrow box glides on to the next unit in its direction.
void release(SsbBar bar) {
    int32_t target = -1, step = 0, position = 0;
    {
        SsbLock r(bar);
        if (!r) return;
        position = r->position;
        if (r->tracking == SSB_TRACK_THUMB) {
            const int32_t unit = r->unit;
            target = std::min((unit / 2 + position) / unit * unit, unit * (r->maximum / unit));
        } else if (r->tracking == SSB_TRACK_ARROWS && ssb_old(r.operator->()) && r->pressed) {
            const int32_t unit = r->unit;
            target = r->pressed == SSB_PART_DOWN ? (position + unit - 1) / unit * unit : position / unit * unit;
            target = std::min(target, r->maximum);
            step = std::max(box_step(r.operator->(), std::max(static_cast<int>(r->speed), 1)), 1);
        }
    }
    if (target < 0 || target == position) return;
    if (step == 0) {
        ssb_apply_pos(bar, target, 1);
        return;
    }
    while (position != target) {
        position = position < target ? std::min(position + step, target) : std::max(position - step, target);
        ssb_apply_pos(bar, position, 1);
    }
}

// The tracking loop.  `first` is the press point, used for the pass that
// comes at once.
void track(SsbBar bar, POINT first) {
    for (bool once = true;; once = false) {
        if (!once) drop_moves();
        int32_t to = -1;
        int wait = -1;
        {
            SsbLock r(bar);
            if (!r) return;
            SsbRecord* p = r.operator->();
            const POINT at = once ? first : mouse_point(p->window);
            if (p->tracking == SSB_TRACK_THUMB) {
                to = thumb_pass(p, at);
            } else {
                const bool due = repeat_due(p);
                to = p->tracking == SSB_TRACK_PAGE ? page_pass(p, at, due) : arrows_pass(p, at, due);
                wait = repeat_wait(p);
            }
            if (to >= 0) to = std::min(to, std::max(p->maximum, 0));
            if (to == p->position) to = -1;
        }
        if (to >= 0) ssb_apply_pos(bar, to, 1);
        if (!held()) return;
        pass_wait(wait);
        if (!held()) return;
    }
}

}  // namespace

int ssb_mouse_down(SsbBar bar, int x, int y) {
    HWND window;
    {
        SsbLock r(bar);
        if (!r) return 0;
        SsbRecord* p = r.operator->();
        if (x < p->left || x >= p->left + p->width || y < p->top || y >= ssb_bottom(p)) return 0;
        if (p->tracking == SSB_TRACK_NONE) {
            p->repeat_tick = 0;
            p->pressed = 0;
        }
        const POINT at{x, y};
        const RECT thumb = ssb_thumb_rect(p);
        if (ssb_old(p) ? inside(ssb_arrow_rect(p, 0), at)
                       : inside(ssb_arrow_rect(p, SSB_PART_UP), at) || inside(ssb_arrow_rect(p, SSB_PART_DOWN), at)) {
            p->tracking = SSB_TRACK_ARROWS;
        } else if (y < ssb_track_start(p) || y >= ssb_track_end(p)) {
            return 1;
        } else if (p->draw_thumb && y >= thumb.top && y < thumb.bottom) {
            p->tracking = SSB_TRACK_THUMB;
            p->grab = y - thumb.top;
        } else {
            p->tracking = SSB_TRACK_PAGE;
            const int line = p->top + ssb_thumb_offset(p) + (ssb_old(p) ? 0 : 15);
            p->pressed = static_cast<int16_t>(y > line ? SSB_PART_DOWN : SSB_PART_UP);
        }
        window = p->window;
    }
    // Captured, every mouse event of the press comes to the window as a
    // message, the release included, wherever the mouse goes.
    const bool capture = window && IsWindow(window) && !GetCapture();
    if (capture) SetCapture(window);
    track(bar, POINT{x, y});
    release(bar);
    if (capture) ReleaseCapture();
    SsbCallback callback = nullptr;
    void* data = nullptr;
    int units = 0;
    {
        SsbLock r(bar);
        if (!r) return 1;
        const bool arrows = r->tracking == SSB_TRACK_ARROWS;
        r->tracking = SSB_TRACK_NONE;
        r->pressed = 0;
        if (arrows) redraw_arrows(r.operator->());
        callback = r->callback;
        data = r->data;
        units = r->unit ? r->position / r->unit : 0;
    }
    if (callback) callback(bar, units, 1, data);
    return 1;
}
