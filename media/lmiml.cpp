// The image-library bridge, inactive (see lmiml.h).
#include "media/lmiml.h"

// Keeps no state, so the calls may come in any order. The two image questions zero a non-null
// output before refusing, so a caller that ignores the result reads an empty rectangle or depth 0.
int lmiml_start() { return 1; }
void lmiml_set_context(void*) {}
void lmiml_stop() {}
int lmiml_is_active() { return 0; }

int32_t lmiml_blit(const void*, const void*, const Rect*, const Rect*, int32_t, const uint8_t*, const uint8_t*,
                   const void*, uint32_t) {
    return LMIML_E_REFUSED;
}

int32_t lmiml_image_bounds(const void*, Rect* out) {
    if (out) *out = Rect{0, 0, 0, 0};
    return LMIML_E_REFUSED;
}

int32_t lmiml_image_depth(const void*, int32_t* out) {
    if (out) *out = 0;
    return LMIML_E_REFUSED;
}

void lmiml_gc_dispose(void**) {}
