// Shared state of the menu objects, their drawing and the menu loop (not
// for the engine).
#pragma once
#include <string>
#include <vector>

#include "platform/ui/menu.h"

namespace pf {

struct MenuItem {
    UINT flags = 0;          // MF_ state and kind bits
    UINT id = 0;             // command (0 for a separator)
    HMENU sub = 0;           // pop-up's menu
    std::string text;
    HBITMAP bitmap = 0;      // MF_BITMAP
    HBITMAP checked = 0, unchecked = 0;
};

struct Menu {
    bool popup = false;
    bool system = false;     // a window's system menu
    std::vector<MenuItem> items;
};

// The live menu of a handle, or null.
Menu* menu_get(HMENU h);
// The item by command (searched through the pop-ups, with the menu that
// holds it) or by position; null when there is none.
MenuItem* menu_find(HMENU h, UINT pos, UINT flags, HMENU* holder = nullptr);

// Geometry and drawing (menudraw.cpp).  The font is the menu font of the
// non-client metrics.
HFONT menu_font();
// The text shown (without "&") and the mnemonic letter (0 for none).
std::string menu_plain_text(const std::string& text, char* mnemonic);
// The bar items' rectangles in window coordinates, laid out in the strip.
std::vector<RECT> menu_bar_layout(HWND hwnd, HMENU menu);
// A pop-up's size and each item's rectangle in client coordinates.
SIZE menu_popup_layout(HMENU menu, std::vector<RECT>* items);
void menu_draw_bar(HWND hwnd, int hot);
void menu_draw_popup(HDC dc, HMENU menu, int hot);

// The menu loop (menuloop.cpp).  `bar_item` opens that bar item's pop-up
// (-1 only selects the bar; kSystemItem the system menu).
constexpr int kSystemItem = -2;
UINT menu_loop_bar(HWND hwnd, int bar_item, bool by_mouse);
UINT menu_loop_popup(HWND hwnd, HMENU menu, POINT at, UINT flags);
// The bar item lit by a running loop of the window, or -1.
int menu_loop_bar_hot(HWND hwnd);
void ui_menu_forget_hooks();
void menu_window_destroyed(HWND hwnd);
void menu_drop_font();
// The frame's own parts: the bar, the caption's text and boxes.
void menu_paint_frame(HWND hwnd);

}  // namespace pf
