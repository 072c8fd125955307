/* A user code library for the player's tests: one function per type
 * letter, string results through the host API, an ordinal export, and
 * headers that map, describe and redirect functions. */
#include <stdint.h>
#include <string.h>

#include "l6usercode.h"

#define EXPORT __attribute__((visibility("default")))

/* Returns its argument, so the result letter alone decides what comes back. */
EXPORT int32_t uc_echo(int32_t v) { return v; }
EXPORT double uc_half(double d) { return d / 2; }
EXPORT float uc_fhalf(float f) { return f / 2; }
EXPORT int32_t uc_strlen(const char* s) { return (int32_t)strlen(s); }
/* The upper half of an address-sized argument: -1 when it was sign extended. */
EXPORT int32_t uc_upper(intptr_t p) { return (int32_t)((int64_t)p >> 32); }
EXPORT void* uc_address(void) { return (void*)(uintptr_t)0x1234567887654321ull; }

static int32_t touched;
EXPORT void uc_touch(void) { ++touched; }
EXPORT int32_t uc_touched(void) { return touched; }

/* 1000 x the record's size, plus 1 when its reserved words are zero. */
EXPORT int32_t uc_runtime(const L6ucRuntime* r, int32_t window) {
    int32_t v = (int32_t)r->size * 1000;
    if (!r->reserved[0] && !r->reserved[1] && !r->reserved[2]) v += 1;
    return r->window == (uint32_t)window ? v : -v;
}

EXPORT int32_t uc_sum(int32_t a, int32_t b) { return a + b; }
EXPORT int32_t uc_ls(int32_t n, const char* s) { return n * 100 + (int32_t)strlen(s); }

static L6ucHandle text_block(const char* text, uint32_t size) {
    L6ucHandle h = l6uc_mem_alloc(0, size);
    char* p = (char*)l6uc_mem_lock(h);
    if (!p) return 0;
    memcpy(p, text, size);
    l6uc_mem_unlock(h);
    return h;
}

EXPORT L6ucHandle uc_greet(const char* name) {
    char text[200];
    size_t n = strlen(name);
    if (n > 150) n = 150;
    memcpy(text, "Hello, ", 7);
    memcpy(text + 7, name, n);
    memcpy(text + 7 + n, "!", 2);
    return text_block(text, (uint32_t)(n + 9));
}

/* A block of `size` bytes of 'x' without a NUL. */
EXPORT L6ucHandle uc_unended(int32_t size) {
    L6ucHandle h = l6uc_mem_alloc(0, (uint32_t)size);
    char* p = (char*)l6uc_mem_lock(h);
    if (!p) return 0;
    memset(p, 'x', (size_t)size);
    l6uc_mem_unlock(h);
    return h;
}

EXPORT L6ucHandle uc_handle(int32_t h) { return (L6ucHandle)h; }
/* The size the host API reports for a handle: 0 for one not user code's. */
EXPORT int32_t uc_size_of(int32_t h) { return (int32_t)l6uc_mem_size((L6ucHandle)h); }

EXPORT int32_t ordinal_5(void) { return 5005; }
EXPORT int32_t uc_mapped_impl(int32_t v) { return v * 3; }
EXPORT int32_t hdrfn(int32_t a, int32_t b) { return a * b; }

/* Function "mapped" is the export uc_mapped_impl; "plain" is itself. */
EXPORT const char DLL_HEADER_1[] = "mapped=\t uc_mapped_impl\0plain\0";
/* hdrfn: this library, result L, arguments LL. */
EXPORT const char DLL_HEADER_HDRFN[] = "\0L\0LL";
/* elsewhere: in the library at that path. */
EXPORT const char DLL_HEADER_ELSEWHERE[] = "C:\\UCOTHER.UCD\0L\0L";
/* Its last text runs past the object's end: no header at all. */
EXPORT const char DLL_HEADER_BROKEN[5] = {'\0', 'L', '\0', 'L', 'L'};

/* Asks the player for a display object that the drawing library draws:
 * 160 x 80 at (left, 40), left half red; its id, or what the player
 * answered. */
EXPORT int32_t uc_make_chart(const L6ucRuntime* rt, int32_t left) {
    static const uint32_t red = 0xFFFF0000u;
    L6ucCreate c;
    memset(&c, 0, sizeof c);
    c.size = sizeof c;
    c.path = "C:\\UCDRAW.UCD";
    c.entry = "draw_entry";
    c.bounds[0] = left;
    c.bounds[1] = 40;
    c.bounds[2] = left + 160;
    c.bounds[3] = 120;
    c.data = &red;
    c.length = sizeof red;
    c.name = "Chart";
    return (int32_t)l6uc_send_message(rt->window, L6UC_MSG_CREATE_OBJECT, 0, (intptr_t)&c);
}
