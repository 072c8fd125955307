// The window a bench draws into: a visible popup of w x h at the screen's
// corner, of a class registered under `name`.  The screen (the backend)
// is the caller's to install, as each bench resets its own layers first.
#pragma once
#include "platform/win/win.h"

namespace benchwin {

inline pf::HWND popup(const char* name, int w, int h, pf::WNDPROC proc = pf::DefWindowProc, const char* title = "") {
    pf::WNDCLASS wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    pf::RegisterClass(&wc);
    return pf::CreateWindowEx(0, name, title, pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, w, h, 0, 0, 0, nullptr);
}

}  // namespace benchwin
