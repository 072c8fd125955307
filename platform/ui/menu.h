// Menus: menu objects with 32-bit handles, the window's system menu, the
// bar in the non-client strip, pop-ups and the modal menu loop.
#pragma once
#include <cstdint>

#include "platform/win/win.h"

namespace pf {

constexpr UINT MF_INSERT = 0x0000, MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002;
constexpr UINT MF_STRING = 0x0000, MF_BITMAP = 0x0004, MF_OWNERDRAW = 0x0100;
constexpr UINT MF_UNCHECKED = 0x0000, MF_CHECKED = 0x0008, MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020, MF_MENUBREAK = 0x0040, MF_HILITE = 0x0080;
constexpr UINT MF_SEPARATOR = 0x0800, MF_SYSMENU = 0x2000, MF_MOUSESELECT = 0x8000;
constexpr UINT TPM_LEFTALIGN = 0x0000, TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000, TPM_VCENTERALIGN = 0x0010, TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080, TPM_RETURNCMD = 0x0100;
constexpr UINT OBM_CLOSE = 32754;
constexpr UINT WM_MENUSELECT = 0x011F, WM_MENUCHAR = 0x0120;
constexpr int kMenuSystemClose = 0xF060;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Frees the menu and every pop-up it holds.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// `item` is the text, or the HBITMAP with MF_BITMAP; `id` is the command,
// or the pop-up's HMENU with MF_POPUP.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* item);
BOOL InsertMenu(HMENU menu, UINT pos, UINT flags, UINT_PTR id, const char* item);
// DeleteMenu frees a pop-up item's menu; RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT pos, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT pos, UINT flags);
BOOL ModifyMenu(HMENU menu, UINT pos, UINT flags, UINT_PTR id, const char* item);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED or MF_CHECKED), or
// 0xFFFFFFFF when there is no such item.
DWORD EnableMenuItem(HMENU menu, UINT id, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT id, UINT flags);
BOOL SetMenuItemBitmaps(HMENU menu, UINT pos, UINT flags, HBITMAP unchecked, HBITMAP checked);
int GetMenuItemCount(HMENU menu);
// 0xFFFFFFFF for a pop-up item or no item.
UINT GetMenuItemID(HMENU menu, int pos);
// The item's flags; for a pop-up item its item count in the high byte.
// 0xFFFFFFFF for no item.
UINT GetMenuState(HMENU menu, UINT id, UINT flags);
int GetMenuString(HMENU menu, UINT id, char* buf, int size, UINT flags);
HMENU GetSubMenu(HMENU menu, int pos);
// The window's own system menu, made on first use; `revert` puts back the
// standard one (and answers 0).
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// Runs the menu at (x, y) in screen coordinates.  With TPM_RETURNCMD the
// chosen command (0 for none); otherwise it posts WM_COMMAND and answers
// TRUE.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd, const RECT* rect);
BOOL DrawMenuBar(HWND hwnd);
// Only OBM_CLOSE exists: the system's close-box image, 2 boxes side by side.
HBITMAP LoadBitmap(HINSTANCE inst, const char* name);

// The interface look of the menus and frames: 1 for the Windows 95 style.
void ui_set_win95_look(int on);
int ui_win95_look();
// Installs the menu hooks in the window system (DefWindowProc's menu loop,
// the bar and caption painting); done by the first menu call.
void ui_menu_install();
// Drops every menu (tests use it between cases).
void ui_menu_reset();
// Frees the font the menus were drawn in; the next menu drawn makes it
// again. The program calls it as it shuts down, so nothing is left behind.
void ui_menu_release_font();

}  // namespace pf
