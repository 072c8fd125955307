// Small shared services: splicing bytes in a block, queue polls, the beep,
// the running 64-bit millisecond counter, the block checksum, the operating-system version record and the placeholder titles.
#pragma once
#include <cstdint>

#include "platform/win/types.h"
#include "shell/fix.h"
#include "shell/mem.h"

// Replaces old_length bytes at offset in a movable block by new_length bytes
// from src (zeros when src is null); the bytes behind move along.  size is
// the used length, or -1 for the block's size; an offset beyond it counts as
// the size, and old_length is cut to what lies behind the offset.  The block
// is grown before a longer replacement and shrunk after a shorter one, within
// the bounded size.  Returns offset + new_length, or -1 (nothing changed)
// when the block cannot be grown or an argument is negative.
int32_t util_splice_block(MemHandle block, int32_t size, int32_t offset, int32_t old_length,
                          const void* src, int32_t new_length);

// Polls of the message queue, used inside long operations.
int util_check_user_break();
int util_close_pending(pf::HWND hwnd);
int util_take_escape(pf::HWND hwnd);
int util_is_button_still_down();
int util_has_message();
void util_get_cursor_pos(pf::HWND hwnd, pf::POINT* out);

// The beep: the playing sound is stopped first, then the system beep of the
// message-box type is given (util_beep: type 0xFFFFFFFF, the plain beep).
void util_beep_type(uint32_t type);
// Stops the playing sound through the same hook (nothing without one).
void util_stop_sound();
void util_beep();
// The sound module sets the function that stops the playing sound; until
// it does (or after it sets null), a beep stops nothing.
using UtilSoundStop = void (*)();
void util_set_sound_stop(UtilSoundStop stop);

void util_counter_start();
// The total milliseconds since util_counter_start (started at that tick),
// counting across the wrap of the 32-bit tick count.  Reads must come less
// than 2^32 ms (49.7 days) apart: whole turns of the tick count between two
// reads cannot be seen.
Counter64 util_counter_read();

// Folds `length` bytes into one value: it starts with the length and, while
// more than 4 bytes remain, adds the next little-endian u32 and ORs in the
// remaining length; the last 1 to 4 bytes are not read.
uint32_t util_block_sum(const uint8_t* bytes, uint16_t length);

struct OsVersion {
    int32_t win95;
    int32_t win98;
    int32_t nt;
    int32_t win32s;
    int32_t major;
    int32_t minor;
    char description[256];
    int32_t description_length;
};

const OsVersion* util_get_os_version();
int util_is_nt();
int util_has_win95_ui();
// For tests: 1 or 0 fixes the interface look (the platform's menus follow
// it); -1 goes back to the platform's version.
void util_set_win95_ui_for_test(int on);
int util_use_win95_ui();

// A resource compiled into the program (resources/), by number and type:
// its bytes, with their count in *size_out when asked, or null (size 0) when
// there is none.  Only the program's own resources exist, so any instance
// names the program.
const uint8_t* res_load(pf::HINSTANCE instance, uint16_t id, uint16_t type, uint32_t* size_out = nullptr);

// 1 when the text is, ignoring case, one of the titles that stand for no
// real title ("Untitled", "DeletedIcon" ...).
int title_is_placeholder(const char* text);
