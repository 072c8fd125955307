// The display-object handler of external movies: drawing through the
// driver, showing and hiding, the animation step, and the mouse and key
// events a movie asked for.
#include <cstring>

#include "flow/exk.h"
#include "flow/xmoint.h"
#include "platform/gdi/gdi.h"
#include "present/scr.h"
#include "shell/key.h"

namespace {

// Message codes that xmo_display_proc tells apart; a code not listed here goes straight to
// dobj_default_proc. A record without a movie handle gets special treatment for kFree and kStep
// only, and the default handler answers the rest.
enum : int {
    kDraw = 0, kHit = 1, kDragMove = 3, kDragEnd = 4, kPress = 6, kBounds = 11, kFree = 12, kStep = 15,
    kDelete = 27, kHide = 36, kShow = 38, kPointHit = 47, kCapture1 = 50, kRelease1 = 51, kCapture2 = 52,
    kRelease2 = 53, kKeyDown = 61, kFocus = 62, kKeyUp = 63, kChar = 64, kPause = 65, kKeyMessage = 78,
};
// A property of the movie's icon; point_hit tests only its low 16 bits.
constexpr uint32_t kPropDriverWord = 0x2060430;

// The right and bottom edges lie outside: a rectangle from 10 to 20 holds x = 10 and x = 19 but
// not 20, and an empty one holds no point.
bool inside(const uint8_t* record, int32_t x, int32_t y) {
    const Rect r = dobj_get_rect(record, DOBJ_OFF_BOUNDS);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The argument of each XMO_CMD_STOP sent here: 1 while the player is suspended, else 0.
int paused_flag() { return exk_get_suspended() ? 1 : 0; }

// Command 23: the driver paints a 32-bit surface of the movie's rectangle,
// which starts as what the DC shows there and goes back onto it.
void draw(uint8_t* record, MemHandle h, pf::HDC dc) {
    const Rect r = dobj_get_rect(record, DOBJ_OFF_BOUNDS);
    const int32_t w = r.right - r.left, ht = r.bottom - r.top;
    // An empty or inverted rectangle leaves before any GDI object is made, so there is nothing to
    // free on this path.
    if (!dc || w <= 0 || ht <= 0) return;
    uint8_t info[40] = {};
    mem_put_u32(info, 40);
    mem_put_u32(info + 4, static_cast<uint32_t>(w));
    mem_put_u32(info + 8, static_cast<uint32_t>(-ht));   // top-down rows
    mem_put_u16(info + 12, 1);
    mem_put_u16(info + 14, 32);
    void* bits = nullptr;
    pf::HBITMAP bm = pf::CreateDIBSection(dc, info, sizeof info, pf::DIB_RGB_COLORS, &bits);
    if (!bm || !bits) {
        if (bm) pf::DeleteObject(bm);
        return;
    }
    pf::HDC mem = pf::CreateCompatibleDC(dc);
    pf::HGDIOBJ old = pf::SelectObject(mem, bm);
    // Pixels the driver leaves alone, or all of them if the command fails, go back to the DC as
    // they were.
    pf::BitBlt(mem, 0, 0, w, ht, dc, r.left, r.top, pf::SRCCOPY);
    // At 32 bits a pixel the rows need no padding, so the pitch is exactly w * 4: a movie 100
    // pixels wide has rows of 400 bytes. The bits belong to the bitmap, which must therefore
    // outlive the driver call.
    XmoSurface surface{static_cast<uint8_t*>(bits), w * 4, w, ht, 0, 0, w, ht};
    XmoDraw cmd{&surface, 0, 0, w, ht};
    xmo_call(h, XMO_CMD_DRAW, reinterpret_cast<intptr_t>(&cmd));
    pf::BitBlt(dc, r.left, r.top, w, ht, mem, 0, 0, pf::SRCCOPY);
    // The bitmap has to be out of the memory DC before it is deleted, hence the order of these
    // three calls.
    pf::SelectObject(mem, old);
    pf::DeleteDC(mem);
    pf::DeleteObject(bm);
}

// The mouse commands, sent only while the movie takes mouse events.
int32_t mouse(uint8_t* record, MemHandle h, int32_t command, const DisplayMessage* msg) {
    if (!xmo_block_u32(record, XMO_B_MOUSE)) return 0;
    XmoPoint p{msg->x, msg->y};
    return xmo_call(h, command, reinterpret_cast<intptr_t>(&p));
}

// The driver decides what was hit: its answer to the mouse command becomes target_id, and 0 means
// no hit. A movie that takes no mouse events is left to the default handler.
int32_t point_hit(uint8_t* record, MemHandle h, int code, DisplayMessage* msg) {
    if (!xmo_block_u32(record, XMO_B_MOUSE)) return dobj_default_proc(record, code, msg);
    if (!inside(record, msg->x, msg->y)) return 0;
    int32_t status = mouse(record, h, XMO_CMD_MOUSE_LAST, msg);
    const NodeId icon = xmo_block_u32(record, XMO_B_ICON);
    // This replaces the driver's answer, even a 0, so the point then counts as a hit with
    // target_id 0xFFFFFFFE.
    if (xmo_block_u32(record, XMO_B_OPT28) && (nd_get_prop(icon, kPropDriverWord) & 0xFFFF)) status = -2;
    msg->target_id = static_cast<uint32_t>(status);
    return msg->target_id != 0 ? 1 : 0;
}

// The key commands, sent only while the movie takes key events.
int32_t keys(uint8_t* record, MemHandle h, int code, DisplayMessage* msg) {
    if (!xmo_block_u32(record, XMO_B_KEYS)) return 0;
    if (code == kFocus) {
        // The driver is given the address of the message's own word here, not of a local copy as
        // with the keys below.
        xmo_call(h, XMO_CMD_KEY_FIRST + 1, reinterpret_cast<intptr_t>(&msg->word));
        return 1;
    }
    uint32_t key = msg->key;
    // A character message that carries an input event takes the character from it; otherwise
    // msg->key stands.
    if (code == kChar && msg->argument) key = static_cast<uint32_t>(static_cast<const InputEvent*>(msg->argument)->character);
    const int32_t command = code == kKeyDown ? XMO_CMD_KEY_FIRST : code == kKeyUp ? XMO_CMD_KEY_FIRST + 2 : XMO_CMD_KEY_LAST;
    xmo_call(h, command, reinterpret_cast<intptr_t>(&key));
    return 1;
}

// Unlike keys(), which returns 1 whatever the driver says, this hands the driver's answer back to
// the caller.
int32_t key_message(uint8_t* record, MemHandle h, DisplayMessage* msg) {
    if (!xmo_block_u32(record, XMO_B_KEYS)) return 0;
    XmoKeyMessage m{msg->word, static_cast<int32_t>(msg->target_id), static_cast<int32_t>(msg->key)};
    return xmo_call(h, XMO_CMD_KEY_MESSAGE, reinterpret_cast<intptr_t>(&m));
}

// Message 11: the driver places the movie at the new rectangle.
void new_bounds(uint8_t* record, MemHandle h, const Rect& rect) {
    const pf::POINT o = scr_get_origin();
    // The driver wants window coordinates: with the origin at x = 100, a left edge of 120 is sent
    // as 20.
    XmoPlace place{rect.left - o.x, rect.top - o.y, rect.right - o.x, rect.bottom - o.y, scr_get_window()};
    // If the driver refuses the place, the block keeps its old width and height.
    if (xmo_call(h, XMO_CMD_PLACE, reinterpret_cast<intptr_t>(&place)) != 0) return;
    int32_t height = rect.bottom - rect.top;
    // The stored height leaves out the controller: a rectangle 240 high with a controller value of
    // 16 stores 224.
    if (xmo_block_i16(record, XMO_B_VARIANT)) height -= xmo_block_i16(record, XMO_B_CONTROLLER);
    xmo_block_put_i16(record, XMO_B_WIDTH, static_cast<int16_t>(rect.right - rect.left));
    xmo_block_put_i16(record, XMO_B_HEIGHT, static_cast<int16_t>(height));
}

// Message 12: the movie goes (unless the preload table still holds it),
// then its block.
void free_movie(uint8_t* record) {
    // Hiding sends commands through the movie's handle, so it has to come before the release.
    xmo_show(record, 0);
    xmo_release_movie(record);
    const MemHandle block = mem_get_u32(record + MOVIE_OFF_BLOCK);
    if (block) mem_free(block);
    // With the field at zero, a second call finds no block and cannot free it twice.
    mem_put_u32(record + MOVIE_OFF_BLOCK, 0);
}

uint16_t u16_at(const uint8_t* record, int offset) { return mem_get_u16(record + offset); }
void put_u16_at(uint8_t* record, int offset, uint32_t v) { mem_put_u16(record + offset, static_cast<uint16_t>(v)); }

// The player stops a movie that is still playing: the frame it stopped at
// is where the next play begins.
void stop_playing(uint8_t* record, MemHandle h, bool take_back_always) {
    // Stop first, then ask for the frame, so that the number is that of the frame it rests on. If
    // the driver cannot tell, -1 is stored and xmo_step begins again at the start frame.
    xmo_call(h, XMO_CMD_STOP, paused_flag());
    int32_t frame = -1;
    if (xmo_call(h, XMO_CMD_GET_FRAME, reinterpret_cast<intptr_t>(&frame)) != 0) frame = -1;
    mem_put_u32(record + XMO_OFF_NEXT, static_cast<uint32_t>(frame));
    // Mode 2 marks a movie stopped by the player: xmo_step then neither stops it a second time nor
    // tests the repeat limit when it resumes.
    xmo_block_put_i16(record, XMO_B_PLAY_MODE, 2);
    // The interrupted pass is taken off the count, and xmo_step adds it again on resuming: 2
    // becomes 1, then 2 again. A count of 0 stays 0 instead of wrapping to 65535.
    const uint16_t done = u16_at(record, MOVIE_OFF_REPEATS);
    if (u16_at(record, MOVIE_OFF_REPEAT_LIMIT) && (take_back_always || done > 0))
        put_u16_at(record, MOVIE_OFF_REPEATS, done > 0 ? done - 1u : 0u);
}

// Whether the driver's picture changed since it last painted: always,
// for drivers that do not say.
bool picture_changed(MemHandle h) {
    if (!(xmo_driver_caps(h) & XMO_CAN_CHANGED)) return true;
    // Starting at 1 means that a driver which answers 0 without writing a value is painted; so is
    // one whose command fails.
    int32_t changed = 1;
    return xmo_call(h, XMO_CMD_CHANGED, reinterpret_cast<intptr_t>(&changed)) != 0 || changed != 0;
}

}  // namespace

// XMO_FLAG_SHOWS_ITSELF holds back only the showing; hiding always stops the movie, places it
// nowhere and makes it invisible, in that order.
void xmo_show(uint8_t* record, int on) {
    MemHandle h = xmo_handle_of(record);
    if (!h) return;
    if (on) {
        if (record[MOVIE_OFF_FLAGS] & XMO_FLAG_SHOWS_ITSELF) return;
        xmo_place(record, 1);
        xmo_call(h, XMO_CMD_VISIBLE, 1);
    } else {
        xmo_call(h, XMO_CMD_STOP, paused_flag());
        xmo_place(record, 0);
        xmo_call(h, XMO_CMD_VISIBLE, 0);
    }
}

// Runs on each step of the player: repaints, notices that the movie has stopped, counts repeats
// and starts the next pass. An answer of 0 to XMO_CMD_IS_PLAYING means still playing; any other,
// also the -1 for no bound driver, counts as stopped.
int32_t xmo_step(uint8_t* record) {
    if (!scr_get_window()) return 1;
    const uint8_t ended = record[MOVIE_OFF_ENDED];
    MemHandle h = xmo_handle_of(record);
    if (!h) return ended;
    const bool stopping = record[MOVIE_OFF_PAUSED] || ended;
    const int16_t mode = xmo_block_i16(record, XMO_B_PLAY_MODE);
    const int status = xmo_call(h, XMO_CMD_IS_PLAYING, 0);
    // Drivers paint only when asked (command 23): while the movie plays,
    // and once when it has stopped, its rectangle is painted again.  A
    // driver that says whether its picture changed is painted only then,
    // not on every step of the player's clock.
    if ((status == 0 || !ended) && picture_changed(h)) dobj_invalidate_rect(record, dobj_get_rect(record, DOBJ_OFF_BOUNDS));
    if (status == 0) {
        // Without the mode test every step of a paused movie would store the frame anew and take
        // another pass off the count.
        if (stopping && mode != 2) stop_playing(record, h, true);
        return record[MOVIE_OFF_ENDED];
    }
    // The movie has stopped by itself.
    if (stopping) {
        if (mode != 2) stop_playing(record, h, false);
        return 0;
    }
    const uint16_t limit = u16_at(record, MOVIE_OFF_REPEAT_LIMIT);
    // A limit of 0 sets no end. With a limit of 2 and a count from 0, the stops that find 0 and 1
    // go on to another pass, and the one that finds 2 raises the count to 3 and ends the movie.
    if (limit && mode != 2) {
        const uint16_t before = u16_at(record, MOVIE_OFF_REPEATS);
        put_u16_at(record, MOVIE_OFF_REPEATS, before + 1u);
        if (before >= limit) {
            xmo_get_frame(record);
            record[MOVIE_OFF_ENDED] = 1;
            return 1;
        }
    }
    // A movie resumed after stop_playing gets back the pass taken off there, without a test
    // against the limit.
    if (mode == 2) {
        xmo_block_put_i16(record, XMO_B_PLAY_MODE, 0);
        if (limit) put_u16_at(record, MOVIE_OFF_REPEATS, u16_at(record, MOVIE_OFF_REPEATS) + 1u);
    }
    if (record[MOVIE_OFF_FLAGS] & MOVIE_FLAG_HOLD) {
        xmo_call(h, XMO_CMD_STOP, paused_flag());
        return 0;
    }
    const auto start = static_cast<int32_t>(mem_get_u32(record + MOVIE_OFF_START));
    const auto end = static_cast<int32_t>(mem_get_u32(record + MOVIE_OFF_END));
    const auto next = static_cast<int32_t>(mem_get_u32(record + XMO_OFF_NEXT));
    // A frame kept by stop_playing wins over the start frame. It is cleared to -1 only once the
    // driver has accepted it, so a refused frame is tried again on the next step.
    if (xmo_call(h, XMO_CMD_SET_FRAME, next >= 0 ? next : start) == 0) {
        // The second value tells the direction: 1 for frames 0 to 99, 0 for 99 to 0 or for equal
        // ends.
        XmoPlayTo to{static_cast<uint32_t>(end), start < end ? 1u : 0u};
        xmo_call(h, XMO_CMD_PLAY_TO, reinterpret_cast<intptr_t>(&to));
        mem_put_u32(record + XMO_OFF_NEXT, static_cast<uint32_t>(-1));
    }
    return record[MOVIE_OFF_ENDED];
}

int32_t xmo_display_proc(uint8_t* record, int code, DisplayMessage* msg) {
    const MemHandle h = xmo_handle_of(record);
    if (!h) {
        // The record may still own a block though it has no handle, so the block is freed here
        // too.
        if (code == kFree) free_movie(record);
        if (code == kStep) return scr_get_window() ? record[MOVIE_OFF_ENDED] : 1;
        return dobj_default_proc(record, code, msg);
    }
    switch (code) {
    case kDraw:
        draw(record, h, msg ? msg->dc : 0);
        return 0;
    case kHit:
        if (msg && inside(record, msg->x, msg->y)) {
            // The hit record is handed back in the message itself, with -1 as the answer.
            msg->argument = record;
            return -1;
        }
        return 0;
    case kBounds:
        if (msg) new_bounds(record, h, msg->rect);
        return dobj_default_proc(record, code, msg);
    case kFree:
        free_movie(record);
        return dobj_default_proc(record, code, msg);
    case kStep:
        return xmo_step(record);
    // Unlike kFree, this keeps the record's block.
    case kDelete:
        xmo_show(record, 0);
        xmo_release_movie(record);
        return dobj_default_proc(record, code, msg);
    case kHide:
        xmo_show(record, 0);
        return dobj_default_proc(record, code, msg);
    case kShow:
        xmo_show(record, 1);
        return dobj_default_proc(record, code, msg);
    case kDragMove:
        return msg ? mouse(record, h, XMO_CMD_MOUSE_LAST, msg) : 0;
    case kPointHit:
        return msg ? point_hit(record, h, code, msg) : 0;
    case kDragEnd:
        return msg ? mouse(record, h, 28, msg) : 0;
    case kPress:
        // A nonzero word selects the other command of the pair, here and in the two capture cases.
        return msg ? mouse(record, h, msg->word ? 33 : 27, msg) : 0;
    case kCapture1:
        return msg ? mouse(record, h, msg->word ? 34 : 29, msg) : 0;
    case kRelease1:
        return msg ? mouse(record, h, 30, msg) : 0;
    case kCapture2:
        return msg ? mouse(record, h, msg->word ? 35 : 31, msg) : 0;
    case kRelease2:
        return msg ? mouse(record, h, 32, msg) : 0;
    case kKeyDown:
    case kFocus:
    case kKeyUp:
    case kChar:
        return msg ? keys(record, h, code, msg) : 0;
    case kKeyMessage:
        return msg ? key_message(record, h, msg) : 0;
    case kPause:
        // The driver hears of it only while the player is suspended or when the word is 1; the
        // default handler gets the message either way.
        if (exk_get_suspended() || (msg && msg->word == 1)) xmo_send_pause_state(record);
        return dobj_default_proc(record, code, msg);
    default:
        return dobj_default_proc(record, code, msg);
    }
}
