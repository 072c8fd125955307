// Letter case of ANSI text by code page, in place, as the system converts
// it for its own locale.
//
//   1252: ASCII letters; the accented letters 0xE0-0xFE (but 0xF7, the
//         division sign) with 0xC0-0xDE (but 0xD7, the multiplication
//         sign); 0x9A/0x9C/0x9E with 0x8A/0x8C/0x8E; 0xFF with 0x9F.
//         Sharp s and the micro sign have no other case and stay.
//   932:  ASCII letters and the full-width Latin letters (0x8281-0x829A
//         with 0x8260-0x8279); every other two-byte character and the
//         half-width katakana stay.
//   other pages: ASCII letters only.
// A two-byte character is never split: its trail byte is never taken for
// a letter of its own.
#pragma once
#include <cstdint>

namespace pf {

// Each converts the NUL-terminated text in place and returns it; a code
// page of 0 is the system's (GetACP).
char* CharUpperA(char* text, uint32_t code_page = 0);
char* CharLowerA(char* text, uint32_t code_page = 0);

}  // namespace pf
