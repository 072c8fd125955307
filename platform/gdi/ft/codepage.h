// Code pages of the text the engine draws: text arrives as bytes in the code
// page of the font's character set and is decoded here, character by
// character, into Unicode for the font files.
//   1252  the Western code page (default), with its 0x80-0x9F characters
//   932   Shift-JIS, double-byte (lead bytes 0x81-0x9F, 0xE0-0xFC)
//   437   the OEM code page
//   CP_SYMBOL  symbol fonts: byte b is U+F000 + b
//   CP_UTF8    UTF-8 (UTF8_CHARSET): a character's code is its Unicode value
#pragma once
#include <cstdint>

#include "platform/win/types.h"

namespace pf {

constexpr UINT CP_SYMBOL = 42;
constexpr UINT CP_UTF8 = 65001;

// The system code page, used for DEFAULT_CHARSET fonts: 1252 unless set to
// 932 (a multi-byte system).  Other values are refused (returns nonzero).
UINT cp_acp();
int cp_set_acp(UINT codepage);

// Code page of a character set and back.  Character sets without a table
// here are read as 1252.
UINT cp_from_charset(BYTE charset);
BYTE cp_charset_of(UINT codepage);

bool cp_is_dbcs(UINT codepage);
bool cp_is_lead_byte(UINT codepage, BYTE b);

// Decode the character at s[0..len): returns the bytes it takes (0 when
// len <= 0, 2 for a lead byte followed by any byte, else 1; in UTF-8 the
// length of a well-formed sequence, else 1), its code (the byte, or
// lead << 8 | trail; in UTF-8 the Unicode value, U+FFFD for a malformed
// byte) and its Unicode value (0 when the code page has no character
// there).
int cp_next_char(UINT codepage, const uint8_t* s, int len, UINT* code, uint32_t* unicode);

// Unicode value of a character code (a byte, or lead << 8 | trail); 0 when
// unmapped.
uint32_t cp_to_unicode(UINT codepage, UINT code);

}  // namespace pf
