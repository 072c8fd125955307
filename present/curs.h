// The mouse cursor of the presentation: seven built-in cursors (0 to 6),
// a file's own cursors (numbers above 50, number - 50 being the index of
// the cursor among the file's cursor resources; 7 to 50 mean the arrow),
// the cursor the piece asked for (SetCursor), the one shown now (others
// may show another for a while), and the hide count of ShowCursor.
#pragma once
#include <cstdint>

#include "platform/win/types.h"
#include "store/nd.h"

// A cursor reference: kind 0 built in (value: the number), kind 1 a
// file's own (value: file << 16 | number - 50).
struct CursRef {
    int32_t kind = 0;
    int32_t value = 0;
    bool operator==(const CursRef&) const = default;
};

int curs_init();
void curs_shutdown();
CursRef curs_make_ref(int file, int number);
// The cursor a response asks for: for a click area, push button or hot
// object (response types 3, 7, 11), the number in its response part, in
// the icon's file; the arrow for anything else.
constexpr uint32_t CURS_PROP_RESPONSE_CURSOR = 0x3090002;
CursRef curs_ref_of_icon(NodeId icon);
int curs_ref_to_number(int32_t kind, int32_t value);
int curs_ref_equal(const CursRef& a, const CursRef& b);

// Shows built-in n (another n: the cursor of that id); the current
// reference becomes (0, n).  The previous current cursor's number.
int curs_set_builtin(int n);
CursRef curs_set_ref(int32_t kind, int32_t value);
CursRef curs_get_current();
CursRef curs_get_requested();
CursRef curs_swap_requested(const CursRef& ref);
// Hidden while the count is negative, else the requested cursor shown.
void curs_restore_requested();
void curs_hide_once();
void curs_show_once();
int curs_hide_count();

// A file's cursors: made from one cursor resource each (i16 hot x, hot y,
// width, height, unused, then the AND and XOR planes of height x width / 8
// bytes each).  A resource of no sane size, or whose planes do not lie
// inside it, is skipped: its number then shows the arrow.
int curs_add_file_cursor(int file, int index, const uint8_t* data, uint32_t length);
// The word of a file's header that names its group of cursor resources.
constexpr int CURS_HEADER_WORD = 24;
// Makes the cursors of every resource of the file's cursor group (the
// item's tag is the cursor's index); called as a file opens.
void curs_load_file_cursors(int file);
void curs_free_file_cursors(int file);
int curs_file_cursor_count(int file);

// The system functions SetCursor, ShowCursor and MoveCursor.
int32_t curs_sf_set_cursor(int32_t number);
int32_t curs_sf_show_cursor(int32_t flag);
int32_t curs_sf_move_cursor(int32_t x, int32_t y);
