// The window-message interface: code running inside the player's process
// (user code, the libraries behind library-drawn display objects) reaches
// back into the player with messages 0x6000 to 0x600D to the presentation
// window.  Their lParam points into the sender's memory, so only messages
// sent from this process are taken; another process's are answered 0.
#pragma once
#include "platform/win/win.h"

// 1 when the message is one of 0x6000 to 0x600D (its answer in *result),
// else 0.
int wmsg_dispatch(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* result);
// The presentation window offers every message here first.
void wmsg_install();
