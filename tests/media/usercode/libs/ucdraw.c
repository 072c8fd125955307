/* A library whose entry point draws display objects: the left half in the
 * colour its data gives (0xAARRGGBB, little-endian), the right half blue.
 * It counts the codes it receives, takes a hit on the left half only,
 * answers custom code 100 with value * 2 + argument, and code 11 with its
 * name and argument as a string. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "l6usercode.h"

#define EXPORT __attribute__((visibility("default")))

static int32_t seen[32];

EXPORT int32_t ucdraw_seen(int32_t code) { return code >= 0 && code < 32 ? seen[code] : 0; }
EXPORT void ucdraw_clear(void) { memset(seen, 0, sizeof seen); }

static char restored[32];
EXPORT const char* ucdraw_restored(void) { return restored; }

static void fill(const L6ucSurface* s, uint32_t left_colour) {
    for (int y = s->clip[1]; y < s->clip[3]; ++y)
        for (int x = s->clip[0]; x < s->clip[2]; ++x)
            if (x >= 0 && y >= 0 && x < s->width && y < s->height)
                s->pixels[y * s->pitch + x] = x < s->width / 2 ? left_colour : 0xFF0000FFu;
}

EXPORT intptr_t draw_entry(L6ucObject* b, int32_t code) {
    if (code >= 0 && code < 32) ++seen[code];
    switch (code) {
    case 2: {
        uint32_t colour = 0xFF000000u;
        if (b->length >= 4) memcpy(&colour, b->data, 4);
        fill((const L6ucSurface*)b->value, colour);
        return 0;
    }
    case 14: {
        const int32_t x = b->argument & 0xFFFF;
        return x < (b->bounds[0] + b->bounds[2]) / 2 ? 0 : 1;
    }
    case 100: return b->value * 2 + b->argument;
    case 3: {
        L6ucHandle h = l6uc_mem_alloc(0, 8);
        char* out = (char*)l6uc_mem_lock(h);
        if (!out) return 0;
        memcpy(out, "state:7", 8);
        l6uc_mem_unlock(h);
        return (intptr_t)h;
    }
    case 4: {
        const char* in = (const char*)l6uc_mem_lock((L6ucHandle)b->value);
        uint32_t n = l6uc_mem_size((L6ucHandle)b->value);
        if (in && n < sizeof restored) memcpy(restored, in, n);
        l6uc_mem_unlock((L6ucHandle)b->value);
        return 0;
    }
    case 11: {
        const L6ucProperty* p = (const L6ucProperty*)b->value;
        char text[120];
        snprintf(text, sizeof text, "%s of %s", p->property ? p->property : "", b->name);
        L6ucHandle h = l6uc_mem_alloc(0, (uint32_t)strlen(text) + 1);
        char* out = (char*)l6uc_mem_lock(h);
        if (!out) return 0;
        memcpy(out, text, strlen(text) + 1);
        l6uc_mem_unlock(h);
        return (intptr_t)h;
    }
    default: return 0;
    }
}
