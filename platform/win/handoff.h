// Handing a nameless shared block to one other process.  A block made by
// CreateFileMapping without a name can be opened by nobody else; this gives
// its descriptor to the process that owns window `to` (over that process's
// socket, or to this process's own table for a window of ours), where
// OpenFileMapping(name) opens it -- once, and only while a message from the
// process that handed it is being handled.  The block's size is sealed, so
// the receiver may map it without fearing it shrinks.
#pragma once
#include "platform/win/types.h"

namespace pf {

BOOL win_hand_mapping(HANDLE mapping, HWND to, const char* name);

}  // namespace pf
