// The text edit record: every text the player shows or lets the learner
// type lives in one.  It holds the layout and view rectangles, the text
// (at most 32766 bytes), its style runs, its laid-out lines, its marks,
// the selection, the styles waiting for the next typed text and an
// optional scroll record.  It lives in memory only; its stored form is
// written and read by edpack.
//
// A record is named by a 32-bit handle (EdHandle) so that display records
// can hold it; ed_record turns a live handle into the object.  The four
// tables are locked together with a nesting count (ed_lock_tables).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "shell/keyset.h"

using EdHandle = uint32_t;

constexpr int ED_MAX_TEXT = 32766;
constexpr int16_t ED_DIRTY_ALL = -1;
constexpr int16_t ED_DIRTY_NONE = 0x7FFF;
constexpr int16_t ED_DIRTY_MOVED = -3;
constexpr int32_t ED_NO_BOTTOM = 32000;
constexpr uint16_t ED_SPACING_SINGLE = 0x7000;
constexpr uint16_t ED_RUN_HIDDEN = 0x01;
constexpr char ED_CR = '\r';

// Mark kinds.
constexpr uint8_t ED_MARK_KIND_STYLE = 1;
constexpr uint8_t ED_MARK_KIND_TARGET = 2;
constexpr uint8_t ED_MARK_KIND_OPTIONS = 3;   // its data is never byte-swapped
constexpr uint8_t ED_MARK_KIND_EXPRESSION = 4;
constexpr uint8_t ED_MARK_KIND_PROPERTY = 5;
constexpr uint8_t ED_MARK_KIND_RANGE = 6;     // a coloured background

struct EdRun {
    int16_t first = 0;
    int32_t raise = 0;       // baseline raise of super- and subscript, set by layout
    uint16_t style = 2;
    uint16_t flags = 0;      // ED_RUN_HIDDEN: takes no width, not drawn
};

struct EdLine {
    uint16_t first = 0;
    int32_t top = 0;
    int32_t x = 0;           // where the line's text begins
    int32_t baseline = 0;
};

struct EdMarkEntry {
    int16_t start = 0;
    int16_t end = 0;
    uint32_t data = 0;
    uint8_t kind = 0;
    uint8_t reserved = 0;
};

using EdScrollNotify = void (*)(EdHandle handle, void* data, const pf::RECT* area);

// The scroll record of a scrolling field.
struct EdScroll {
    uint32_t bar = 0;        // the scroll-bar control, 0 when none could be made
    int32_t added_height = 0;
    int32_t present = 1;
    int32_t position = 0;
    int32_t changed = 0;
};

struct EditRecord {
    EdHandle handle = 0;
    pf::RECT layout{};
    pf::RECT view{};
    uint16_t line_spacing = ED_SPACING_SINGLE;
    std::string text;
    std::vector<EdRun> runs;
    std::vector<EdLine> lines;       // line count + 1 entries
    std::vector<EdMarkEntry> marks;
    int16_t sel_start = 0, sel_end = 0;
    KeySet pending = 0;
    int32_t pending_set = 0;
    pf::HDC op_dc = 0;
    int32_t active = 0;
    int32_t caret_shown = 0;
    int32_t soft_end_hit = 0;
    int16_t first_dirty = ED_DIRTY_ALL;
    int16_t lock_count = 0;
    int16_t draw_mode = 4;
    int16_t anchor[2] = {0, 0};
    int32_t word_mode = 0;
    uint32_t background = 0xFFFFFF;
    int32_t pending_dx = 0, pending_dy = 0;
    pf::HWND owner = 0;
    uint16_t file = 0;
    int16_t frame_width = 1;
    std::unique_ptr<EdScroll> scroll;
    int32_t scrolling = 0;
    EdScrollNotify notify = nullptr;
    void* notify_data = nullptr;
    int32_t keep_metrics = 0;
    int32_t origin = 1;
    int32_t plugin_render = 0;
    mutable int32_t run_hint = 0;    // the run found last: lookups walk forwards

    int length() const { return static_cast<int>(text.size()); }
    int line_count() const { return static_cast<int>(lines.size()) - 1; }
};

// ---- records ----------------------------------------------------------------------------
EdHandle ed_create(const pf::RECT* layout, const pf::RECT* view, int file, pf::HWND owner);
void ed_destroy(EdHandle handle);
// The live record of a handle, null for 0 or a destroyed record.
EditRecord* ed_record(EdHandle handle);
int ed_get_file_index(EdHandle handle);
int ed_live_count();   // records not yet destroyed (tests)

// The nesting lock of the tables: the first lock makes them usable, nested
// ones count, the last unlock ends their use.
void ed_lock_tables(EditRecord* r);
void ed_unlock_tables(EditRecord* r);

// ---- changing the text ------------------------------------------------------------------
// Inserts at the selection start, cut to the 32766-byte limit.
void ed_insert_text(EdHandle handle, const char* text, int length);
void ed_delete_selection(EdHandle handle);
void ed_replace_selection(EdHandle handle, const char* text, int length);
// Replaces [start, end) by a NUL-terminated text; an empty one leaves a
// hidden placeholder "{".
void ed_replace_range(EdHandle handle, const char* text, int start, int end);
// Drops runs past the text and merges neighbours that start together or
// look alike.
void ed_normalize_runs(EditRecord* r);
// Lowers the first dirty position to `position` (a pending move is laid
// out first, so that the shift is not lost).
void ed_mark_dirty(EditRecord* r, int position);

// ---- marks ------------------------------------------------------------------------------
int ed_add_mark(EdHandle handle, const EdMarkEntry* mark);
int ed_get_mark_count(EdHandle handle);
int ed_get_mark(EdHandle handle, int n, EdMarkEntry* out);
void ed_delete_mark(EdHandle handle, int n);
void ed_set_range_mark(EdHandle handle, int start, int end, int add, uint32_t data);
uint32_t ed_get_number_format_at(EdHandle handle, int position);
int ed_get_render_flag(EdHandle handle);

// ---- clipboard (CF_TEXT only) ------------------------------------------------------------
// 1 when the selection was put on the clipboard.
int ed_copy_selection(EdHandle handle);
void ed_paste(EdHandle handle);

// ---- style runs ---------------------------------------------------------------------------
// The last run starting at or before a position.  Measuring asks for the
// run found last nearly always, so that one is tried here before the
// search.
int ed_run_search(const EditRecord* r, int position);
inline int ed_run_at(const EditRecord* r, int position) {
    const size_t h = static_cast<size_t>(r->run_hint);
    const size_t n = r->runs.size();
    if (h < n && r->runs[h].first <= position && (h + 1 == n || r->runs[h + 1].first > position)) return r->run_hint;
    return ed_run_search(r, position);
}
uint16_t ed_style_at(EdHandle handle, int position);
int ed_hot_style_range(EdHandle handle, int position, int* start, int* end);
// The metric set a record's fonts are measured in.
int ed_metric_set(const EditRecord* r);
int ed_run_ascent(const EditRecord* r, int run);
int ed_run_descent(const EditRecord* r, int run);
uint16_t ed_run_face(const EditRecord* r, int run);
// Translates the bytes of runs whose font asks for it from the origin
// platform's character set to this system's.
void ed_translate_runs(EditRecord* r, int origin, int file);

// ---- accessors ----------------------------------------------------------------------------
int ed_get_length(EdHandle handle);
// A new block holding [start, end) and a NUL; 0 when out of memory.
MemHandle ed_copy_text(EdHandle handle, int start, int end);
// [start, end) into a buffer of `size` bytes, cut to fit and terminated;
// the number of bytes copied.
int ed_get_text(EdHandle handle, int start, int end, char* buffer, int size);
void ed_get_selection(EdHandle handle, int* start, int* end);
void ed_get_layout_rect(EdHandle handle, pf::RECT* out);
void ed_get_view_rect(EdHandle handle, pf::RECT* out);
void ed_set_view_rect(EdHandle handle, const pf::RECT* rect);
void ed_set_layout_rect(EdHandle handle, const pf::RECT* rect);
void ed_invalidate_layout(EdHandle handle);
void ed_get_outer_rect(EdHandle handle, pf::RECT* out);
// 1 when a one-pixel frame lies around the view, outside it, and the outer
// rectangle grows by a pixel on every side to hold it: a frame wider than 1,
// or a scrolling text's outline (with its bar's ends, a pixel above and
// below the field).
int ed_frame_outside(EdHandle handle);
int ed_get_added_height(EdHandle handle);
void ed_set_added_height(EdHandle handle, int height);
void ed_get_field_rect(EdHandle handle, pf::RECT* out);
void ed_set_field_rect(EdHandle handle, const pf::RECT* rect);
int ed_get_frame_width(EdHandle handle);
int ed_get_mode(EdHandle handle);
int ed_is_active(EdHandle handle);
int ed_is_scrolling(EdHandle handle);
pf::HDC ed_get_operation_dc(EdHandle handle);
int ed_get_indent_at_selection(EdHandle handle);
void ed_set_owner_window(EdHandle handle, pf::HWND window);
int ed_ensure_window(EditRecord* r);
void ed_set_scroll_notify(EdHandle handle, EdScrollNotify notify, void* data);
void ed_set_scroll_notify_data(EdHandle handle, void* data);

// The DC an operation measures and draws through: the operation DC, else a
// screen DC of the owner window taken for the operation's duration.
struct EdDc {
    explicit EdDc(EditRecord* r);
    ~EdDc();
    EdDc(const EdDc&) = delete;
    EdDc& operator=(const EdDc&) = delete;
    EditRecord* record;
    pf::HDC dc;
    pf::HWND taken_from;
    bool taken;
};
