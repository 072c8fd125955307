// The clipboard: in-process, one format -> bytes table, opened by one
// window at a time.  When the SDL backend runs, CF_TEXT is mirrored to the
// desktop's clipboard (code page 1252 here, UTF-8 there; CR LF here, LF
// there).  Data is passed as bytes with their size rather than as global
// memory handles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win.h"

namespace pf {

constexpr UINT CF_TEXT = 1;

// FALSE when the clipboard is already open.
BOOL OpenClipboard(HWND hwnd);
BOOL CloseClipboard();
// Drops every format; the opener becomes the owner.  Needs the clipboard open.
BOOL EmptyClipboard();
// Stores a copy of `size` bytes under `format`.  CF_TEXT keeps the bytes up
// to the first NUL and adds one.  Needs the clipboard open.
BOOL SetClipboardData(UINT format, const void* data, size_t size);
// The bytes stored under `format` (CF_TEXT with its NUL); FALSE when the
// clipboard is not open or holds no such format.
BOOL GetClipboardData(UINT format, std::vector<uint8_t>* out);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();

// Text conversions of the mirror: code page 1252 with CR LF <-> UTF-8 with
// LF.  Characters 1252 cannot hold become '?'; malformed UTF-8 bytes too.
std::string clip_utf8_from_text(const std::string& cp1252);
std::string clip_text_from_utf8(const std::string& utf8);

// Empty and closed (tests).
void clip_reset();

}  // namespace pf
