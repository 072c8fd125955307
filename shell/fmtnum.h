// Number text under a flag word: decimals, separators, grouping, padding.
#pragma once
#include <cstdint>

constexpr uint32_t kFmtDecimalsMask = 0x1F;     // number of decimals (with kFmtFixed)
constexpr uint32_t kFmtKeepZeros = 0x80;        // keep trailing zeros of the decimals
constexpr uint32_t kFmtDecimalMask = 0x300;     // 0x200 ',', 0x100/0x300 '.', 0 the setting
constexpr uint32_t kFmtFixed = 0x800;           // print bits 0-4 decimals
constexpr uint32_t kFmtThousandMask = 0x3000;   // 0x1000 '.', 0x2000/0x3000 ',', 0 the setting
constexpr uint32_t kFmtGroup = 0x8000;          // group integer digits by threes
constexpr uint32_t kFmtPadShift = 16;           // bits 16-20: zero-padding width
constexpr uint32_t kFmtPad = 0x600000;          // either bit pads the integer part

// Longest text a number can take, without the NUL; anything longer is "#".
constexpr int kFmtMaxText = 90;

// Formats into buffer (size bytes with the NUL); a text that would not fit
// gives "#" (nothing when size is below 2).  Returns the buffer.
char* fmtnum_format_real(double value, uint32_t flags, char* buffer, int size);
char* fmtnum_format_int(int32_t value, uint32_t flags, char* buffer, int size);
