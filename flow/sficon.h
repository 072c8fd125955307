// The icon, page-context, sprite-property and authoring system functions
// and BackDoor: the handlers that walk the icon tree, redisplay and erase
// icons, read the page history and found pages, reach plug-in sprites,
// and answer for the authoring environment.  Each group joins the function
// table from the start-up step.
#pragma once
#include <cstdint>

#include "platform/win/types.h"
#include "script/ev.h"
#include "store/nd.h"

// The tree functions and the screen functions.
void sficon_install();
void sficon_install_screen();
// The page-context and sprite-property functions.
void sfctx_install();
// The authoring functions with effect (message box, objects, posts,
// icon properties).
void sfauth_install();
// GetPostPoint, GetPostSize and SetPostSize.
void sfpost_install();
// BackDoor (its running sum starts again at 0).
void sfbackdoor_install();
// Every group above, and the fixed authoring answers.
void sficon_install_all();

// The list argument at `index` of an icon function (0 when absent): 0 the
// child list (2), 1 a Framework's list 3, 2 its list 4.  1 with *list set,
// 0 for any other value.
int sf_child_walk_mode(int argc, const ScriptValue* argv, int index, int* list);

// The first of the icon and its ancestors whose parent passes `test`, or
// 0.  Damaged parent links may loop: the climb ends at the first icon met
// again, by when every icon it could reach has been tried.
using SficonParentTest = bool (*)(NodeId parent, const void* argument);
NodeId sficon_climb(NodeId icon, SficonParentTest test, const void* argument);

// Node numbers below this are not icons of the screen.
constexpr int SFICON_FIRST_SCREEN = 7;

// The icon's title as IconTitleShort shows it: response titles evaluated,
// cut at a comment start; "" for an invalid icon or a node number of 6 or
// below.  Into buffer (at most size - 1 bytes); its length.
int sficon_short_title(NodeId icon, char* buffer, int size);

// SystemMessageBox's style from its arguments (owner window, text,
// caption, buttons, icon, default button, modality) and its owner: a live
// window of this program, else the presentation window; none for a task-
// modal box.
pf::UINT sfauth_box_style(int argc, const ScriptValue* argv, pf::HWND* owner);
