// The titles of icons as the run shows them (system variables, tracking,
// the object under the pointer).
#pragma once
#include "store/nd.h"

constexpr uint16_t TITLE_ATTR_EXPRESSION = 1011;   // a conditional response's condition
constexpr int TITLE_FILE_LIMIT = 40;               // characters of a root icon's file title

// The icon's title into buffer (NUL-ended, cut to size - 1 bytes without
// splitting a character); returns its length.  An invalid icon gets the
// empty text.
// - A conditional response (response type 8) shows its condition: the
//   source rebuilt from the compiled attribute 1011.  When the attribute is
//   missing or damaged, its stored title.
// - A file's root icon shows the running piece's file title without its
//   extension, at most 40 characters.
// - Any other icon shows its stored title.
int title_get_icon_title(NodeId icon, char* buffer, int size);
