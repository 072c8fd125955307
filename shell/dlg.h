// The player's dialog framework.  Each framework dialog has a kind (100 and
// 101 the two forms of Find Word, 102 Recent Pages) whose callback gets the
// dialog's Windows messages as numbered dialog messages in a DialogMessage
// record, answers with an integer, and passes what it does not handle to
// dlg_default_proc.  Beside it, dlg_run_modal runs resource dialogs (the
// alert, the video settings) modally with their data in the dialog registry.
#pragma once
#include <cstdint>

#include "platform/ui/dlg.h"
#include "platform/win/win.h"
#include "shell/mem.h"

struct DialogMessage {
    int16_t kind;
    pf::HWND dialog;
    uint32_t context;
    int32_t first;
    int32_t second;
    int32_t item;
    int32_t notify;
    void* pointer;
    int32_t value;
};

// Dialog message codes.
enum : int {
    DLGM_PLACE = 0, DLGM_PLACE_DEFAULT = 1, DLGM_CREATE = 2, DLGM_CANCEL = 3, DLGM_FAILED = 4,
    DLGM_INIT = 5, DLGM_CLOSING = 9, DLGM_COMMAND = 10, DLGM_READY = 22, DLGM_SIZE = 23,
    DLGM_MIN_TRACK = 24, DLGM_MOVE = 25, DLGM_KEEP_OTHERS = 26, DLGM_CONFIRM = 27, DLGM_MAX_SIZE = 30,
    DLGM_CLOSE = 32, DLGM_USER_SIZE = 48, DLGM_ACTIVATE = 52, DLGM_DATA = 54, DLGM_TABS = 60,
    DLGM_SHOWN = 64, DLGM_MOUSE_MOVE = 65, DLGM_INIT2 = 67, DLGM_KEEP_TAB = 68, DLGM_BUTTON_DOWN = 69,
    DLGM_BUTTON_UP = 70, DLGM_OTHER_OPENED = 73,
};

// Notification kinds of DLGM_COMMAND.
enum : int {
    DLGN_OTHER = 0, DLGN_CLICK = 2, DLGN_DOUBLE = 3, DLGN_CHANGE = 4, DLGN_FOCUS = 5, DLGN_UNFOCUS = 6,
    DLGN_MEASURE = 8, DLGN_DRAW = 9, DLGN_CUSTOM_4 = 10, DLGN_CUSTOM_2 = 11, DLGN_CUSTOM_3 = 12,
};

// The record handed with DLGN_DRAW.
struct DlgItemDraw {
    int32_t item;       // 1-based for list and combo boxes, 0 for buttons
    int32_t whole;
    int32_t selected;
    pf::HDC dc;
    int32_t rect[4];
    uintptr_t data;
    const char* text;
    int32_t length;     // 0 when the text is 256 characters or more (then not read)
};

using DlgCallback = int (*)(int code, DialogMessage* m);

// Kinds with callbacks; the modules that own the dialogs install theirs.
constexpr int DLG_KIND_FIRST = 100, DLG_KIND_LAST = 102;
void dlg_set_callback(int kind, DlgCallback fn);
// The main window, owner of framework dialogs and the area they are placed
// in: the program's main window unless one is set here.
void dlg_set_main_window(pf::HWND main);

int dlg_register_classes();   // 1, or 0 when a class cannot be registered
pf::HWND dlg_open(int kind, uint32_t context, const pf::POINT* position, uint32_t flag);
void dlg_close(pf::HWND dialog, int item, int cancel);
void dlg_end_modal(pf::HWND dialog, int item, intptr_t result, int cancel);
int dlg_send(int code, DialogMessage* m);
void dlg_broadcast(int code, DialogMessage* m);
int dlg_default_proc(int code, DialogMessage* m);

// The active framework dialog (0 when none).  The main loop's key filter
// gives it key messages (registered with main_set_modeless_fn by
// dlg_register_classes); Tab only when it answers DLGM_KEEP_TAB with 0.
pf::HWND dlg_active();

// Resource dialogs run modally.  Their procedures call dlg_registry_hook
// first, which registers the dialog in the window registry (wnd.h) with the
// template number as its kind and `data` as its data (wnd_get_data).
intptr_t dlg_run_modal(int template_id, pf::HWND owner, pf::DLGPROC proc, uint32_t data);
void dlg_registry_hook(pf::HWND dialog, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp);

// The dialog font rule for multi-byte systems.
void dlg_apply_dbcs_font(pf::HWND dialog);

// Accessors.
void* dlg_get_user_area(pf::HWND dialog);
uint32_t dlg_get_context(pf::HWND dialog);

// Item helpers (a missing item is ignored).
void dlg_enable_item(pf::HWND d, int id, int on);
int dlg_is_item_enabled(pf::HWND d, int id);
int dlg_is_item_visible(pf::HWND d, int id);
void dlg_show_item(pf::HWND d, int id, int show);
pf::RECT dlg_get_item_rect(pf::HWND d, int id);
pf::POINT dlg_get_item_pos(pf::HWND d, int id);
void dlg_set_item_rect(pf::HWND d, int id, const pf::RECT& r);
void dlg_invalidate_item(pf::HWND d, int id, int erase);
void dlg_set_item_text(pf::HWND d, int id, const char* text);
int dlg_get_item_text(pf::HWND d, int id, char* buffer, int size);
void dlg_select_edit_text(pf::HWND d, int id, int from, int to);
void dlg_set_item_redraw(pf::HWND d, int id, int on);
int dlg_find_default_button(pf::HWND d);

// List helpers ("listbox", "buttonlistbox" and combo boxes); indexes are
// 1-based and errors read 0.
int dlg_add_list_item(pf::HWND d, int id, const char* text, uintptr_t data);
uintptr_t dlg_get_list_data(pf::HWND d, int id, int index);
int dlg_get_list_selection(pf::HWND d, int id);
void dlg_set_list_selection(pf::HWND d, int id, int index);
void dlg_clear_list(pf::HWND d, int id);

// For the video settings dialog.
void dlg_show_item_offscreen(pf::HWND d, int id, int show, int enable, int erase);
void dlg_draw_separator(pf::HDC dc, const pf::RECT& r, int vertical);
void dlg_send_user1(pf::HWND d, int id, int value);

// Forgets the callbacks and the framework's own state (tests, with the
// window system's reset).
void dlg_reset();
