// Bitmap-frame movies as the movie display object's frames.
#include "playback/mpframes.h"

#include "flow/exidle.h"
#include "media/fm.h"
#include "present/movieobj.h"

namespace {

// A frame that cannot be decoded is the icon's error: 5000 for damaged
// data, 8 for memory.
void draw(MemHandle movie, int32_t frame, pf::HDC dc, const Rect& bounds) {
    if (const int error = fm_draw(movie, frame, dc, bounds)) ex_report_icon_error(fm_get_icon(movie), error);
}

}  // namespace

void mpframes_install() {
    static const MovieFrameHooks hooks{draw, fm_frame_rect, fm_close};
    movieobj_set_frame_hooks(&hooks);
    fm_set_sound_poll(dobj_poll_sound);
}
