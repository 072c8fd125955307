// SetPalette's reading of palette files, for the handler, its tests and
// its fuzz target.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// SetPalette's results.
constexpr int SFPAL_NO_WINDOW = 1, SFPAL_BAD = 2, SFPAL_MISSING = 3, SFPAL_NO_PALETTE = 4;

// The palette of a file's first bytes as a LOGPALETTE (u16 0x300, u16
// count, count entries of red, green, blue, flags): first as a RIFF
// palette, else as a bitmap file's colour table (red and blue swapped).
// Counts are kept to 256; 0, or SFPAL_NO_PALETTE when neither form gives
// an entry or its entries run past the bytes.
int sfpal_read_palette(const uint8_t* data, size_t size, std::vector<uint8_t>* out);
// Reads the palette and installs it as the presentation palette (flags: 1
// only black and white reserved, 4 the statics kept, 8 the piece decides,
// 2 adopt the palette as made): 0, SFPAL_NO_PALETTE or SFPAL_BAD.
int sfpal_install_bytes(const uint8_t* data, size_t size, int32_t flags);
