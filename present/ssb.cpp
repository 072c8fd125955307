// The scroll bar's record, geometry and drawing (see ssb.h).
#include <algorithm>
#include <new>

#include "present/scr.h"
#include "present/ssbpriv.h"
#include "present/symbm.h"
#include "shell/util.h"

using namespace pf;

namespace {

// Only held here for whoever creates bars: ssb_create takes the look as a parameter and stores it
// in the record, so a change of this flag leaves existing bars as they are.
int g_old_style = 0;

// Two arrow halves of 9 rows with one row between them: 9 + 1 + 9.
constexpr int kOldBoxHeight = 19;

}  // namespace

// A null bar is not locked, and a failed lock leaves r_ null, so callers test the lock before
// using the record; the destructor unlocks only what was locked.
SsbLock::SsbLock(SsbBar bar) : bar_(bar), r_(bar ? static_cast<SsbRecord*>(mem_lock(bar)) : nullptr) {}
SsbLock::~SsbLock() {
    if (r_) mem_unlock(bar_);
}

// ---- geometry ----

bool ssb_old(const SsbRecord* r) { return r->look == SSB_LOOK_OLD; }
int ssb_arrow_height(const SsbRecord* r) { return ssb_old(r) ? 9 : 15; }
int ssb_thumb_height(const SsbRecord* r) { return ssb_old(r) ? 7 : util_use_win95_ui() ? 6 : 16; }
int ssb_bottom(const SsbRecord* r) { return r->top + r->height; }
// The modern up arrow covers rows top + 1 to top + 15, so the track shares the arrow's last row.
// The arrows must therefore be drawn after the track and the thumb.
int ssb_track_start(const SsbRecord* r) { return r->top + (ssb_old(r) ? 1 : 15); }
int ssb_track_end(const SsbRecord* r) { return ssb_old(r) ? ssb_bottom(r) + 1 - 20 : ssb_bottom(r) - 15; }

// The rows the thumb's top can move through, chosen so that at the maximum its lower edge meets
// the down arrow, or the line above the old box. With the Windows 95 look and height 137 the
// travel is 100: the thumb then starts at bottom - 22 and its 6 rows end at bottom - 16, where the
// arrow begins. The thumb heights, arrow heights and these constants must change together. A very
// short bar gives a negative travel.
int ssb_travel(const SsbRecord* r) {
    if (ssb_old(r)) return r->height - 29;
    return r->height - 30 - 7 - (util_use_win95_ui() ? 0 : 10);
}

int ssb_thumb_offset(const SsbRecord* r) {
    // A range of one unit has maximum 0; the thumb then stays at the start and the division is
    // avoided.
    if (r->maximum <= 0) return 0;
    // The product is taken in 64 bits because a large range would overflow 32. Travel 100,
    // position 30 and maximum 120 give 25, rounded down.
    return static_cast<int>(int64_t{ssb_travel(r)} * r->position / r->maximum);
}

RECT ssb_thumb_rect(const SsbRecord* r) {
    const int top = ssb_track_start(r) + ssb_thumb_offset(r);
    // The columns stay inside the one-pixel frame, and the lower edge is cut at the bar's bottom
    // when the bar is too short for the thumb.
    return RECT{r->left + 1, top, r->left + r->width - 1, std::min(top + ssb_thumb_height(r), ssb_bottom(r))};
}

RECT ssb_arrow_rect(const SsbRecord* r, int part) {
    const int a = ssb_arrow_height(r), bottom = ssb_bottom(r);
    const int l = r->left + 1, rt = r->left + r->width - 1;
    if (ssb_old(r)) return RECT{l, bottom - 1 - kOldBoxHeight, rt, bottom - 1};
    if (part == SSB_PART_UP) return RECT{l, r->top + 1, rt, r->top + 1 + a};
    return RECT{l, bottom - 1 - a, rt, bottom - 1};
}

int ssb_bitmap(const SsbRecord* r) { return ssb_old(r) ? 1 : util_use_win95_ui() ? 6 : 7; }

// ---- drawing ----

HDC ssb_get_dc(const SsbRecord* r, bool* release) {
    *release = false;
    // A provider that answers 0 falls through to the window, and only a DC taken from the window
    // sets the release flag. Pass that flag unchanged to ssb_release_dc.
    if (r->provider.get_dc)
        if (HDC dc = r->provider.get_dc(r->provider.data)) return dc;
    if (!r->window || !IsWindow(r->window)) return 0;
    *release = true;
    return scr_get_dc(r->window);
}

void ssb_release_dc(const SsbRecord* r, HDC dc, bool release) {
    if (dc && release) scr_release_dc(r->window, dc);
}

namespace {

void copy_part(const SsbRecord* r, HDC dc, const RECT& to, int sx, int sy, int sw, int sh) {
    symbm_stretch(dc, ssb_bitmap(r), to.left, to.top, to.right - to.left, to.bottom - to.top, sx, sy, sw, sh, 3);
}

void draw_thumb(const SsbRecord* r, HDC dc) {
    const RECT t = ssb_thumb_rect(r);
    FrameRect(dc, &t, GetSysColorBrush(COLOR_WINDOWFRAME));
    const RECT face{t.left + 1, t.top + 1, t.right - 1, t.bottom - 1};
    // The face lies inside the thumb's own frame, hence the height less 2. A thumb cut short by
    // the bar's bottom still takes the full source rows, so the picture is squeezed, and nothing
    // is copied when no row is left.
    if (face.bottom > face.top) copy_part(r, dc, face, 1, ssb_old(r) ? 41 : 62, 12, ssb_thumb_height(r) - 2);
}

}  // namespace

void ssb_draw_arrow(const SsbRecord* r, HDC dc, int part, int pressed) {
    const int a = ssb_arrow_height(r);
    const RECT to = ssb_arrow_rect(r, part);
    if (ssb_old(r)) {
        // The whole box, then the pressed half over it.
        copy_part(r, dc, to, 0, 0, 14, kOldBoxHeight);
        if (!pressed) return;
        // The lower half starts after the middle row: with 9-row halves it is 10 rows down, copied
        // from source row 20 + 10 = 30.
        const int half = part == SSB_PART_UP ? 0 : a + 1;
        const RECT h{to.left, to.top + half, to.right, to.top + half + a};
        copy_part(r, dc, h, 0, 20 + half, 14, a);
        return;
    }
    // The bitmap holds the released pair from row 0 and the pressed pair from row 31, up above
    // down, so a pressed down arrow comes from row 31 + 15 = 46.
    const int pair = pressed ? 31 : 0;
    copy_part(r, dc, to, 0, pair + (part == SSB_PART_UP ? 0 : a), 14, a);
}

void ssb_draw_arrows(const SsbRecord* r, HDC dc, int pressed) {
    if (ssb_old(r)) {
        // One box for both parts: the pressed part's half drawn over it.
        ssb_draw_arrow(r, dc, pressed ? pressed : SSB_PART_UP, pressed != 0);
        return;
    }
    ssb_draw_arrow(r, dc, SSB_PART_UP, pressed == SSB_PART_UP);
    ssb_draw_arrow(r, dc, SSB_PART_DOWN, pressed == SSB_PART_DOWN);
}

void ssb_draw(SsbBar bar, HDC dc) {
    SsbLock lock(bar);
    if (!lock || !dc) return;
    const SsbRecord* p = lock.operator->();
    const RECT whole{p->left, p->top, p->left + p->width, ssb_bottom(p)};
    FrameRect(dc, &whole, GetSysColorBrush(COLOR_WINDOWFRAME));
    const RECT track{p->left + 1, ssb_track_start(p), p->left + p->width - 1, ssb_track_end(p)};
    FillRect(dc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
    if (ssb_old(p)) {
        // A line in the frame colour above the arrow box.
        const RECT line{track.left, ssb_bottom(p) - 2 - kOldBoxHeight, track.right, ssb_bottom(p) - 1 - kOldBoxHeight};
        FillRect(dc, &line, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    if (p->draw_thumb) draw_thumb(p, dc);
    // Paging also sets `pressed`, to remember its direction, so the arrows show it only while they
    // are what is being tracked.
    ssb_draw_arrows(p, dc, p->tracking == SSB_TRACK_ARROWS ? p->pressed : 0);
}

// ---- the record ----

SsbBar ssb_create(HWND window, int left, int top, int width, int height, SsbCallback callback, void* data,
                  const ScrollDcProvider* provider, int look) {
    const SsbBar bar = mem_alloc(static_cast<int32_t>(sizeof(SsbRecord)), 0);
    if (!bar) return 0;
    SsbLock r(bar);
    if (!r) {
        mem_free(bar);
        return 0;
    }
    // Gives every field a defined start whatever the block held; position, maximum and tracking
    // begin at 0, so the bar has a single position until ssb_set_range is called.
    new (r.operator->()) SsbRecord{};
    r->left = left;
    r->top = top;
    r->width = width;
    r->height = height;
    r->unit = 1;
    r->small_step = r->large_step = 1;
    r->window = window;
    r->callback = callback;
    r->data = data;
    r->self = bar;
    r->draw_thumb = 1;
    if (provider) r->provider = *provider;
    r->look = look ? SSB_LOOK_OLD : SSB_LOOK_MODERN;
    return bar;
}

void ssb_free(SsbBar bar) {
    if (bar) mem_free(bar);
}

// The common end of every position change, from the setters and from mouse tracking alike. The
// callback is told even when the clamped position is the same or the thumb did not move by a
// pixel.
void ssb_apply_pos(SsbBar bar, int32_t position, int redraw) {
    SsbCallback callback;
    void* data;
    int units;
    {
        SsbLock r(bar);
        if (!r) return;
        SsbRecord* p = r.operator->();
        const RECT before = ssb_thumb_rect(p);
        p->position = std::clamp(position, 0, std::max(p->maximum, 0));
        const RECT after = ssb_thumb_rect(p);
        // In a long range several positions share one pixel row; nothing is drawn unless the
        // thumb's top changes.
        if (redraw && p->draw_thumb && after.top != before.top) {
            bool release;
            if (HDC dc = ssb_get_dc(p, &release)) {
                // Move the thumb's pixels within the track and paint the
                // strip it left.
                const RECT track{p->left + 1, ssb_track_start(p), p->left + p->width - 1,
                                 std::min(ssb_track_end(p), ssb_bottom(p))};
                // The clip reaches down to the old thumb's lower edge, which can pass the track's
                // end on a short bar.
                const RECT clip{track.left, track.top, track.right, std::max(track.bottom, before.bottom)};
                HRGN strip = CreateRectRgn(0, 0, 0, 0);
                // ScrollDC puts the area it uncovers into `strip`, which must already exist as a
                // region, so an empty one is made first.
                ScrollDC(dc, 0, after.top - before.top, &before, &clip, strip, nullptr);
                FillRgn(dc, strip, GetSysColorBrush(COLOR_SCROLLBAR));
                DeleteObject(strip);
                // The track begins on the up arrow's last row: the thumb and
                // the arrows go on top again, as a whole draw leaves them.
                draw_thumb(p, dc);
                ssb_draw_arrows(p, dc, p->tracking == SSB_TRACK_ARROWS ? p->pressed : 0);
                ssb_release_dc(p, dc, release);
            }
        }
        // Copied out while the record is locked, since the pointer must not be used after the
        // scope ends. The units round down: position 29 with unit 10 is reported as 2.
        callback = p->callback;
        data = p->data;
        units = p->unit ? p->position / p->unit : 0;
    }
    // Unlocked: the callback may call the bar again.
    if (callback) callback(bar, units, redraw, data);
}

void ssb_set_range(SsbBar bar, int count, int unit, int page, int small_step, int large_step) {
    int32_t position;
    {
        SsbLock r(bar);
        if (!r) return;
        r->unit = std::max(unit, 1);
        r->small_step = std::max(small_step, 1);
        // Compared with the small step already raised to 1, so large_step is never below it.
        r->large_step = std::max(large_step, r->small_step);
        r->count_less_1 = std::max(count, 1) - 1;
        r->page = page;
        // Count 5 with unit 10 gives maximum 40; a count of 0 or less counts as 1 and gives 0. The
        // product is capped to fit the 32-bit field.
        r->maximum = static_cast<int32_t>(std::min<int64_t>(int64_t{r->unit} * r->count_less_1, INT32_MAX));
        position = r->position;
    }
    // The scaled position carries over as it is, so a new unit changes what it means: 40 is 4
    // units of 10 but 2 of 20. Applying it again clamps it to the new maximum, after the lock is
    // released because the callback runs.
    ssb_apply_pos(bar, position, 0);
}

int ssb_set_pos(SsbBar bar, int position, int redraw) {
    int previous;
    int32_t scaled;
    {
        SsbLock r(bar);
        if (!r) return 0;
        previous = r->unit ? r->position / r->unit : 0;
        // Only fits the product into 32 bits and lifts negatives to 0; ssb_apply_pos does the
        // clamp to the bar's maximum.
        scaled = static_cast<int32_t>(std::clamp<int64_t>(int64_t{position} * r->unit, 0, INT32_MAX));
    }
    ssb_apply_pos(bar, scaled, redraw);
    return previous;
}

int ssb_get_pos(SsbBar bar) {
    SsbLock r(bar);
    return r && r->unit ? r->position / r->unit : 0;
}

// Draws nothing itself. The position needs no change, as the thumb's place is worked out from the
// height each time it is needed.
void ssb_set_rect(SsbBar bar, int left, int top, int width, int height) {
    SsbLock r(bar);
    if (!r) return;
    r->left = left;
    r->top = top;
    r->width = width;
    r->height = height;
}

void ssb_get_rect(SsbBar bar, RECT* out) {
    SsbLock r(bar);
    *out = r ? RECT{r->left, r->top, r->left + r->width, r->top + r->height} : RECT{};
}

// Takes effect at the next draw. While the thumb is hidden, ssb_mouse_down treats a press anywhere
// on the track as paging.
void ssb_show_thumb(SsbBar bar, int shown) {
    SsbLock r(bar);
    if (r) r->draw_thumb = shown ? 1 : 0;
}

// The window serves as the fallback source of a DC and is also the one whose coordinates and
// capture the mouse tracking uses.
void ssb_set_window(SsbBar bar, HWND window) {
    SsbLock r(bar);
    if (r) r->window = window;
}

int ssb_get_minimum(SsbBar) { return 1; }

void ssb_set_old_style(int old) { g_old_style = old ? 1 : 0; }
int ssb_get_old_style() { return g_old_style; }

int ssb_drag_in_progress() { return util_is_button_still_down(); }
