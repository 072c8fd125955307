// The Find Word (kinds 100 and 101) and Recent Pages (kind 102) palettes:
// their dialog procedures, labels, layout helpers, remembered places, the
// Find dialog's per-hit callback and its owner-drawn hit lines.
#pragma once
#include <cstdint>
#include <string>

#include "flow/hyperlk.h"
#include "platform/win/win.h"
#include "shell/wbs.h"

struct DialogMessage;
struct DlgItemDraw;
struct SearchContext;
struct SfFoundPage;

// The Find dialog's record, kept in the dialog's user area (memory only).
struct FindArea {
    int32_t last_width = 0, last_height = 0;   // client size last laid out
    int32_t min_width = 0, min_height = 0;
    ElementTable hits{};                       // 22-byte found-page entries by page title
    int32_t shown = 0;                         // the list box takes hits directly
    int32_t drawing = 0;
    int32_t last_percent = -1;
    int32_t fixed_height = 0;                  // client height not taken by the list
};

// The dialog procedures (registered for their kinds by exhsdlg_install).
int exhsdlg_find_proc(int code, DialogMessage* m);
int exhsdlg_find_word_proc(int code, DialogMessage* m);
int exhsdlg_recent_proc(int code, DialogMessage* m);
void exhsdlg_install();

// Opens the Find dialog for a link (101 for every occurrence, else 100),
// closing the other one; an open one is only raised.  The window or 0.
pf::HWND exhsdlg_open_find(const LinkRecord* link);
// Opens the Recent Pages dialog, or raises it.
pf::HWND exhsdlg_open_recent(NodeId root);

// Labels: the root's attribute whose tag is the key character, else
// string 7164 + n; the length.
int exhsdlg_get_label(NodeId root, int key, char* buffer, int size);
// Sets an item's text to a label and widens it (or with shrink also
// narrows it) to the text's width plus 16 pixels; the width change.
int exhsdlg_set_label(pf::HWND dialog, int item, int key, int shrink, pf::RECT* out);
void exhsdlg_move_item(pf::HWND dialog, int item, int dx, int dy);
void exhsdlg_grow_item(pf::HWND dialog, int item, int dx, int dy);
int exhsdlg_get_line_height(pf::HWND item);
int exhsdlg_list_min_height(pf::HWND dialog);

// Fills the Recent Pages list (item 3) from the history; refreshes an
// open Recent Pages dialog.
void exhsdlg_fill_recent(pf::HWND dialog, int item, int set_title);
void exhsdlg_refresh_recent();
// Goes to the page selected in a list.
void exhsdlg_go_to_selection(pf::HWND dialog, int item, int call, int back);
// Placement: a remembered place on message 0 (1 when the dialog was put
// there), the rectangle kept on 9.
int exhsdlg_place(int kind, DialogMessage* m, int code);

// The Find dialog's per-hit callback (data: the dialog window).
int exhsdlg_hit_callback(SearchContext* context, const SfFoundPage* hit, void* data);
// Draws one hit line: the title from x, the context from the indent.
void exhsdlg_draw_hit_line(const DlgItemDraw* draw, int x, int indent, FindArea* area);
// The part of a context that fits `width` pixels in UI font slot 1 with
// the match [match_at, match_at + match_length) kept whole; words at the
// ends go first.  *match_at is moved with the cut.
std::string exhsdlg_fit_snippet(pf::HDC dc, const std::string& text, int32_t* match_at, int32_t match_length,
                                int width);
// One run of a hit line; returns the new x.
int exhsdlg_draw_run(const DlgItemDraw* draw, int x, int width, int slot, const char* text, int length);
void exhsdlg_resize_find(pf::HWND dialog, int dx, int dy, FindArea* area);

// The Find dialog's set-up, minimum size and search.
int exhsdlg_min_size(pf::HWND dialog, int32_t size[2], int store, FindArea* area);
void exhsdlg_layout_find(pf::HWND dialog, int kind, const LinkRecord* request, FindArea* area);
void exhsdlg_run_search(pf::HWND dialog, const LinkRecord* request, FindArea* area);
// The request of the open Find dialog (null when none).
const LinkRecord* exhsdlg_request();
