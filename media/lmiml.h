// The bridge to the maker's image library.  This platform has no such
// library, so the bridge stays inactive: its start succeeds without
// loading anything, and the graphics context that plug-ins draw through
// does without it.  Blits and image questions are refused with the
// library's refusal (0x80040014); setting the context, disposing of a
// library context and stopping do nothing.
#pragma once
#include <cstdint>

#include "shell/rect.h"

constexpr int32_t LMIML_E_REFUSED = static_cast<int32_t>(0x80040014u);

// 1, the bridge inactive.
int lmiml_start();
// The Vea runtime, once the host has started.
void lmiml_set_context(void* runtime);
void lmiml_stop();
// 1 when the library is loaded and started (never here).
int lmiml_is_active();

int32_t lmiml_blit(const void* source, const void* destination, const Rect* source_rect, const Rect* dest_rect,
                   int32_t ink, const uint8_t* ink_record, const uint8_t* quad, const void* mask, uint32_t pass);
// (0, 0, width, height) of a library image; here a zero rectangle.
int32_t lmiml_image_bounds(const void* image, Rect* out);
int32_t lmiml_image_depth(const void* image, int32_t* out);
void lmiml_gc_dispose(void** context);
