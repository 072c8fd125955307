// The graphics context class: one drawing target (a window's device
// context, a device-independent bitmap, a bitmap in a memory device
// context, or an image of the image library) wrapped for plug-ins, which
// read its bounds and depth and copy pixels between contexts with inks.
// Also the mask services of the host callback class, which hand masks of
// images back as contexts over memory device contexts.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "plugin/include/vea.h"
#include "present/dib.h"

// Puts the class's form and the tables of its interfaces, and the mask
// services of the host callback class, into the class table.
void vgctx_install();

// A new context on the device context: a window's (kind 1) when a window
// is given, else a memory context's (kind 3, no bitmap); not owned, locked.
// Errors of the creation leave *out null.
VeaResult vea_new_graphics_context(pf::HDC dc, pf::HWND window, IVeaGraphicsContext** out);

// The bitmap a plug-in hands in (a kind-2 target, a mask source), checked
// before any pixel is read: a header of a version picture files carry
// (12, 40, 52, 56, 108 or 124 bytes), width and height 1..32767 (rows
// bottom-up, or top-down under a negative height), 1/4/8/16/24/32 bits,
// colours within the depth, and no compression but bit fields, RLE8 at 8
// bits and RLE4 at 4 (bottom-up only); rows x height within `bits_size`
// (in 64 bits), or for a run-length stream the image size the header gives.
// The view's header part counts the masks and colour table where the
// version puts them.  0, or VEA_E_INVALID_ARG.
VeaResult vgctx_check_dib(const void* header, const void* bits, uint64_t bits_size, DibView* out);

// A one-bit mask DIB as a new context over a memory device context; the
// context deletes the bitmap and the memory context when it goes.
VeaResult vgctx_from_mask(MemHandle mask, IVeaGraphicsContext** out);

// The table of the mask services (IVeaMaskServices).
const void* vgmask_table();

// The raster operation of an ink; 0 for an ink outside the table.
pf::DWORD vgctx_ink_rop(int32_t ink);
