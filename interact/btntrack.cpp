// The one button tracker: a custom-button control's drawn state follows
// the mouse by the mode byte its caller hands in.
#include "interact/btn.h"

int btn_track_control(uint32_t ref, int* state, int* mode, pf::POINT p, const pf::RECT& r) {
    if (!state || !mode) return 0;
    const bool checked = (*mode & BTN_TRACK_CHECKED) != 0;
    const int base = checked ? 4 : 0;
    const bool inside = btn_hit_test(ref, *state >= 0 && *state < BTN_STATES ? *state : 0, r, p) != 0;
    int next = base;   // up, and always up outside or on a release
    if (inside && (*mode & BTN_TRACK_PRESS)) next = base + 2;
    else if (inside && (*mode & BTN_TRACK_HOVER)) next = base + 1;
    *mode = inside ? (*mode | BTN_TRACK_INSIDE) : (*mode & ~BTN_TRACK_INSIDE);
    if (!btn_set_state(state, next)) return 0;
    if (*mode & BTN_TRACK_SOUND) btn_play_state_sound(ref, next);
    return 1;
}
