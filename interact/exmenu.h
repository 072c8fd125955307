// Pull-down menu responses and the piece's one menu bar: the default
// "File" menu with "Quit", the system-menu item of a window without a
// title bar, one drop-down per interaction with pull-down responses, the
// bar's commands and shortcuts, and the shown states of the menu bar and
// the task bar.  Module 14 keeps a 10-byte block (u16 menu record, i32
// bar shown, i32 task-bar state); the menu record is a KeySet of the
// bar's top-level item ids in bar order.
#pragma once
#include <cstdint>

#include "interact/smenu.h"
#include "script/ev.h"
#include "store/exmsg.h"
#include "store/nd.h"

constexpr int EXMENU_STATE_SIZE = 10;
constexpr uint16_t EXMENU_FILE = 30000, EXMENU_QUIT = 30001, EXMENU_ABOUT = 30002;
constexpr uint32_t EXMENU_QUIT_KEY = 0x40051;   // Ctrl+Q
constexpr int EXMENU_FILE_STRING = 51, EXMENU_QUIT_STRING = 52;
// Root-icon options.
constexpr uint32_t EXMENU_PROP_BAR = 0x2000204, EXMENU_PROP_TASK_BAR = 0x20A0308,
                   EXMENU_PROP_TITLE_BAR = 0x2000102, EXMENU_PROP_KEEP_SIZE = 0x2010640;
constexpr int EXMENU_RESP_MENU = 5;
constexpr uint16_t EXMENU_EXPR_TITLE = 1011, EXMENU_EXPR_ACTIVE = 1008;

int exmenu_module_state(ModuleStateMessage* message);
// Runs a menu command: 0 when refused (ids with bit 15 set, or while the
// run is suspended), else 1.
int exmenu_command(int id);
int exmenu_handle_shortcut(uint32_t key);
int exmenu_add_interaction_menu(NodeId interaction);
int exmenu_refresh_interaction_menu(NodeId interaction, int include_all);
void exmenu_remove_interaction_menu(NodeId interaction);
int exmenu_enable_item(NodeId response, int enabled);
void exmenu_show_menu_bar(int shown, int keep_window_size, int apply);
void exmenu_set_task_bar(int state);
void exmenu_attach(int shown);
void exmenu_destroy_bar();
// The pull-down response's shortcut: its key text as one key, Ctrl added
// to a key without modifiers other than Tab and Enter.
uint32_t exmenu_item_shortcut(const char* key_text);
// The bar (tests and the key chain); null before module init.
const SmenuModel* exmenu_bar();
int exmenu_bar_overlay();
// System functions ShowMenuBar (31108) and ShowTaskBar (31181).
int32_t exmenu_sf_show_menu_bar(int argc, ScriptValue* argv);
int32_t exmenu_sf_show_task_bar(int argc, ScriptValue* argv);
