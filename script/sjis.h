// Japanese text replies turned into Shift-JIS: the encoding of a reply is
// guessed from its bytes, and JIS and EUC replies are converted.
//
// Encoding numbers: 1 JIS announced by ESC $ B, 2 JIS announced by ESC $ @,
// 3 JIS announced by ESC K, 4 EUC, 5 Shift-JIS, 6 EUC or Shift-JIS
// (undecided), 7 plain ASCII.
#pragma once
#include <cstdint>

constexpr int SJIS_JIS_B = 1;
constexpr int SJIS_JIS_AT = 2;
constexpr int SJIS_JIS_K = 3;
constexpr int SJIS_EUC = 4;
constexpr int SJIS_SHIFT_JIS = 5;
constexpr int SJIS_UNDECIDED = 6;
constexpr int SJIS_ASCII = 7;

// The encoding of `length` bytes.
int sjis_detect_encoding(const uint8_t* data, int32_t length);

// The converters read `length` bytes of src and write at most `size` - 1
// bytes to dst, leaving room for the NUL that the caller puts after them;
// *out gets the number written.  A two-byte character whose second byte is
// missing (the data ends) is written as its first byte alone, and one that
// would not fit ends the conversion.
void sjis_from_jis(const uint8_t* src, uint8_t* dst, int32_t length, int32_t size, int32_t* out);
void sjis_from_euc(const uint8_t* src, uint8_t* dst, int32_t length, int32_t size, int32_t* out);

// Detects the encoding and writes the Shift-JIS form of src (JIS and EUC
// converted, the others copied) as the converters do; the encoding.
int sjis_convert_reply(const uint8_t* src, uint8_t* dst, int32_t length, int32_t size, int32_t* out);

// One JIS pair (row and cell bytes 0x21..0x7E) into its Shift-JIS pair.
void sjis_jis_pair(int* c1, int* c2);
