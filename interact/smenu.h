// The menu bar model: a native menu mirrored by item records that keep
// what the native menu cannot give back cheaply (state, shortcut, text and
// the extent on the bar) and the items of every drop-down.  The pull-down
// responses build and change the bar only through it.
//
// The item list is a tagged list (shell/tagl.h): an item's record under
// its id (1..0x7FFF), the item list of the drop-down it opens under the
// negated id (as a u16).  Item record, 74 bytes: u16 state (bit 0
// disabled, bit 1 checked), u32 shortcut key word, u32 left, u32 right,
// char[60] text (NUL-terminated, the shortcut's text after a tab).
#pragma once
#include <cstdint>

#include "platform/ui/menu.h"
#include "shell/mem.h"

constexpr int SMENU_RECORD_SIZE = 74;
constexpr int SMENU_TEXT_SIZE = 60;
constexpr int SMENU_SHORTCUT_ROOM = 55;   // texts this long get no shortcut text
constexpr uint16_t SMENU_DISABLED = 0x1, SMENU_CHECKED = 0x2;
constexpr uint16_t SMENU_SYSTEM_ITEM = 0x7FFF;
constexpr int SMENU_FONT_SLOT = 14;

using SmenuCommand = int (*)(int id);

struct SmenuModel {
    pf::HMENU menu = 0;
    MemHandle items = 0;
    SmenuCommand command = nullptr;
    int32_t width = 0;
};

// A new bar (a drop-down: a new popup menu) with an empty list.  1, or 0
// when the menu or the list cannot be had.
int smenu_create(SmenuModel* model, SmenuCommand command);
int smenu_create_popup(SmenuModel* model);
void smenu_destroy(SmenuModel* model);
void smenu_clear(SmenuModel* model);
// Appends an item; with a drop-down, the drop-down's menu and list move
// into this model (the drop-down model is left empty).  1 when appended.
int smenu_append_item(SmenuModel* model, uint16_t id, uint16_t state, const char* text, uint32_t shortcut,
                      SmenuModel* dropdown);
int smenu_delete_item(SmenuModel* model, uint16_t id);
int smenu_has_item(const SmenuModel* model, uint16_t id);
int smenu_find_position(const SmenuModel* model, uint16_t id);
uint16_t smenu_get_state(const SmenuModel* model, uint16_t id);
int smenu_set_state(SmenuModel* model, uint16_t id, uint16_t state);
// The item's text and edges; 0 when it is not a top-level item.
int smenu_get_item(const SmenuModel* model, uint16_t id, char* text, int size, int32_t* left, int32_t* right);
int smenu_copy_submenu(const SmenuModel* model, uint16_t id, SmenuModel* out);
int smenu_replace_submenu(SmenuModel* model, uint16_t id, SmenuModel* dropdown);
// The first enabled item, drop-downs searched where they stand, whose
// shortcut is the key (letters match in either case); 0 when none.
uint16_t smenu_find_shortcut(const SmenuModel* model, uint32_t key);
void smenu_enumerate(const SmenuModel* model, void (*visit)(uint16_t id, void* data), void* data);
// The window's system menu as item 0x7FFF, a bitmap item.
int smenu_add_system_menu(SmenuModel* model);
void smenu_attach(SmenuModel* model, pf::HWND window);
void smenu_detach(SmenuModel* model, pf::HWND window);
void smenu_redraw(SmenuModel* model, pf::HWND window);
// Records and applies whether the bar shows.
void smenu_show_bar(int shown, int keep_window_size);
int smenu_bar_shown();
int smenu_system_item_width();
// The item padding on each side (from the menu font, made once).
int smenu_padding();
// For tests: forget the padding and the shown state.
void smenu_reset();
