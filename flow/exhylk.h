// Following links: the Navigate icon's executor, turning a link into a
// destination page and a jump or call of the flow kernel, the notices of a
// page change, and the remembered places of the navigation dialogs.
#pragma once
#include <cstdint>
#include <string>

#include "flow/hyperlk.h"

struct KernelMessage;

// The executor (kernel slot 13): on entry the icon's link is followed.
int exhylk_navigate_handler(KernelMessage* message);

// Resolves the link and goes: 1 when the flow was redirected (or a dialog
// opened), else 0.  Kinds 7 and 8 open the Recent Pages and Find palettes
// once the page-search module is registered (exhylk_register).
int exhylk_follow(const LinkRecord* link);
// The page a link names (kinds 0-4, 6 and 9), 0 when it names none; kinds
// that name no page (5, 7, 8) and unknown kinds give 0.
NodeId exhylk_destination(const LinkRecord* link);
// Goes to a page: a call with return when asked and possible, else a jump
// (flags 3, or 11 going back, which the history does not record).
void exhylk_go(NodeId destination, int call, int back);

// The kernel made a Framework page current: the history records it
// (unless the navigation flags have 8) and the page-history events follow.
void exhylk_page_entered(NodeId page, int navigation_flags);

// Dialog kinds whose places are remembered.
constexpr int EXHYLK_DIALOG_FIND = 100;
constexpr int EXHYLK_DIALOG_FIND_CONTEXT = 101;
constexpr int EXHYLK_DIALOG_RECENT = 102;
// A dialog's place {left, top, width, height}: the one remembered in this
// run, else the root icon's stored place (attributes 50-52); 1 when there
// is one, 0 (and zeroes) when the dialog keeps its template's place.
int exhylk_get_dialog_place(NodeId root, int kind, int32_t out[4]);
void exhylk_set_dialog_place(int kind, const int32_t place[4]);
// Forgets the remembered places (a new run).
void exhylk_reset_dialog_places();

// ---- page search and found pages ----------------------------------------

struct SearchContext;
struct SfFoundPage;
struct ModuleStateMessage;

// Bytes of a stored found-page entry and the most a list keeps (one
// block of at most 65535 bytes).
constexpr int EXHYLK_FOUND_SIZE = 22;
constexpr int32_t EXHYLK_FOUND_MAX = 2978;
constexpr int EXHYLK_STATE_SIZE = 70;

// A search's per-hit callback: (context, hit, data) for each hit, answering
// 0 to stop; (context, null, data) after each batch; (null, null, data)
// when a background search ends or is cancelled.
using ExhylkHitCallback = int (*)(SearchContext* context, const SfFoundPage* hit, void* data);

// Runs a search over the piece (scope 0 or the root) or a scope icon: type
// 0 text, 1 keywords, 2 both.  The found-pages list is emptied and filled
// by the callback (the default one without a callback).  Returns the hits
// kept in this call; a search that outlives its first slice goes on in the
// background when asked.
int32_t exhylk_find_text(const char* text, NodeId scope, int type, int partial, int positions, int report_pages,
                         int background, ExhylkHitCallback callback, void* data, int report_errors);
// Ends a background search: its callback hears (null, null) and the
// highlight goes.  Nothing when none runs.
void exhylk_cancel_search();
int exhylk_search_running();
// 1 when the search now runs, -1 when it is now paused, 0 when none runs.
int exhylk_toggle_search_pause();

// Found entry n (1-based): 1, or 0 and a cleared entry when there is none
// or its icons are no longer valid.
int exhylk_get_found_page(SfFoundPage* out, int n);
// Appends an entry (the list and its record made on first use); 1 when
// appended, 0 when the list is full or cannot be made.
int exhylk_add_found(const SfFoundPage* entry);
int32_t exhylk_found_count();
// Empties the list, frees its block, deletes its record and clears the
// highlight.
void exhylk_clear_found();

int32_t exhylk_get_search_percent();
int32_t exhylk_get_match_count();
void exhylk_set_search_percent(int32_t percent);
void exhylk_set_match_count(int32_t count);
// The text of the last search (LastSearchString).
const char* exhylk_last_search_string();

// The context texts of entries first..last, each cut to an equal share of
// `length` around its match, joined by carriage returns, as a new block
// (0 when out of range or on any failure); *match_at (when given) gets the
// offset of the match in the last snippet, -1 when it has none.
MemHandle exhylk_get_text_containing(int32_t first, int32_t last, int32_t length, int32_t* match_at);
// The context of one entry cut into `room` characters; the match's offset
// in it, -1 without one.  Exposed for the hit lines and tests.
std::string exhylk_snippet(const std::string& text, int32_t first, int32_t last, int32_t room, int32_t* match_at);

// An entry's 22 stored bytes; the text object its match lies in (empty
// for a keyword hit or a hit without positions).
SfFoundPage exhylk_read_entry(const uint8_t* bytes);
void exhylk_write_entry(uint8_t* bytes, const SfFoundPage& entry);
std::string exhylk_entry_text(const SfFoundPage& entry);

// Highlighting of found words in the displayed texts.
int exhylk_highlight_on();
void exhylk_clear_highlight();
void exhylk_broadcast_highlight(int on);
uint32_t exhylk_highlight_colour();

// Module 22: the found list, the highlight and the dialog places.
int exhylk_module_state(ModuleStateMessage* message);
// Joins the module table, the system-variable owners, the system
// functions' search hooks and the dialog framework; 0 on success.
int exhylk_register();
void exhylk_unregister();
