// Shared between the palette module's files.
#pragma once
#include <vector>

#include "platform/gdi/gdi.h"
#include "shell/mem.h"

// The system's static colours as taken by color_init.
const std::vector<pf::PALETTEENTRY>& colorpriv_snapshot();
// A LOGPALETTE block's entries; false when the block is missing or its
// count does not fit its size.
bool colorpriv_read_block(MemHandle block, std::vector<pf::PALETTEENTRY>* out);
bool colorpriv_read_bytes(const uint8_t* p, int32_t size, std::vector<pf::PALETTEENTRY>* out);
// Rewrites the block (resized) with the entries.
bool colorpriv_write_block(MemHandle block, const std::vector<pf::PALETTEENTRY>& e);
MemHandle colorpriv_new_block(const std::vector<pf::PALETTEENTRY>& e);
void color_drop_nearest(std::vector<pf::PALETTEENTRY>& e, const std::vector<pf::PALETTEENTRY>& reserved, int k);
