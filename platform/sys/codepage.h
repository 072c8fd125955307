// The system's ANSI code page and what is known of each code page: how many
// bytes a character may take and which bytes lead a two-byte character.
//
// The system code page is a setting: the environment variable L6_CODE_PAGE
// (a code page number this layer knows), else 1252.  Tests and programs may
// set it explicitly with codepage_set_system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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

// In the functions below a code page of 0 is the system's (GetACP).

// True when `b` leads a two-byte character of the code page.
BOOL IsDBCSLeadByteEx(uint32_t code_page, uint8_t b);
// The index just past the character that starts at s[i]: a lead byte with
// no byte after it stands alone.
size_t codepage_next(const std::string& s, size_t i, uint32_t code_page = 0);
// Compares two texts character by character, letters without regard to
// case (as lower case, by the code page's rules: CharLowerA's, charcase.h)
// and every other character by its bytes.
int codepage_compare_nocase(const std::string& a, const std::string& b, uint32_t code_page = 0);

// Text of a code page to UTF-8 and back.  A character the other side cannot
// hold (or a malformed byte or sequence) becomes the code page's default
// character, '?', and *lossless is set to false (true otherwise).  Only
// exact equivalents are used, never a look-alike: so text that converts
// without loss converts back to itself (but for the characters 932 holds
// twice, which come back in their usual form).  1252's five unassigned bytes
// stand for the control characters of the same number, as do the other
// pages' unassigned bytes in 0x80-0x9F; a code page this layer does not
// know holds ASCII only.
// The length of the well-formed UTF-8 sequence at s[0..len) with its code
// point in *out; 0 for a byte that starts none (a stray continuation byte,
// a cut sequence, an overlong form, a surrogate, a value past U+10FFFF).
size_t utf8_char(const uint8_t* s, size_t len, uint32_t* out);

std::string codepage_from_utf8(const std::string& utf8, uint32_t code_page = 0,
                               bool* lossless = nullptr);
std::string codepage_to_utf8(const std::string& text, uint32_t code_page = 0,
                             bool* lossless = nullptr);

}  // namespace pf
