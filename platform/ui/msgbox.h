// The message box: a caption, a text, an icon kind and a choice of buttons,
// run modally like any dialog (and answered by the modal hook in headless
// runs).
#pragma once
#include "platform/ui/beep.h"
#include "platform/win/win.h"

namespace pf {

constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000;

// Standard icons for STM_SETICON (LoadIcon(0, IDI_x)).
constexpr int IDI_HAND = 32513, IDI_QUESTION = 32514, IDI_EXCLAMATION = 32515, IDI_ASTERISK = 32516;
HICON LoadIcon(HINSTANCE inst, int id);

// The button chosen (IDOK ...).  Task-modal boxes with no owner disable
// every top-level window of this program while they run.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace pf
