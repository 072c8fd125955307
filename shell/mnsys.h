// The main window's system menu: its "About..." command, the pop-up copy
// a menu bar can show, its items enabled to match the window; the about
// box; and the version text.
#pragma once
#include <cstdint>

#include "platform/win/win.h"

constexpr int MNSYS_ABOUT_COMMAND = 30002;

int mnsys_init();
void mnsys_shutdown();
// The right half of the system's close-box image, as a menu bitmap; 0 on
// any failure.
pf::HBITMAP mnsys_make_menu_bitmap();
void mnsys_enable_items(pf::HMENU menu);
int mnsys_is_mouse_select(uint32_t flags);
int mnsys_popup_owned();
// The pop-up copy (0 before mnsys_init or after mnsys_shutdown).
pf::HMENU mnsys_popup();
// A menu bar takes the pop-up (it then destroys it).
void mnsys_set_popup_owned(int owned);

// Shows the about box modally, owned by the main window; as a splash it
// stays the layout's splash time.  Its result, or 0 after a beep.
intptr_t about_show(int splash);
// For tests: the box reads `bytes` as its layout while `active` (null
// for none).
void about_use_layout_for_test(const uint8_t* bytes, uint32_t size, int active);

void config_get_version_text(char* buffer, int size);
