// The system's ANSI code page and what is known of each code page: how many
// bytes a character may take and which bytes lead a two-byte character.
//
// The system code page is a setting: the environment variable L6_CODE_PAGE
// (a code page number this layer knows), else 1252.  Tests and programs may
// set it explicitly with codepage_set_system.
#pragma once
#include <cstdint>

#include "platform/sys/handle.h"

namespace pf {

struct CPINFO {
    uint32_t MaxCharSize;     // 1 or 2
    uint8_t DefaultChar[2];   // the character that replaces an unmappable one
    uint8_t LeadByte[12];     // lead-byte ranges as pairs, ended by 0, 0
};

uint32_t GetACP();
// 0 (with ERROR_INVALID_PARAMETER) for a code page this layer does not know.
BOOL GetCPInfo(uint32_t code_page, CPINFO* info);

// Sets the system code page (0 goes back to the setting).  A code page
// GetCPInfo does not know is refused: 0 and nothing changes.
BOOL codepage_set_system(uint32_t code_page);

}  // namespace pf
