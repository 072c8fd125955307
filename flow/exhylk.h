// Following links: the Navigate icon's executor, turning a link into a
// destination page and a jump or call of the flow kernel, the notices of a
// page change, and the remembered places of the navigation dialogs.
#pragma once
#include <cstdint>

#include "flow/hyperlk.h"

struct KernelMessage;

// The executor (kernel slot 13): on entry the icon's link is followed.
int exhylk_navigate_handler(KernelMessage* message);

// Resolves the link and goes: 1 when the flow was redirected (or a dialog
// opened), else 0.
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
