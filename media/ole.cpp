// The OLE layer with OLE off (see ole.h).
#include "media/ole.h"

#include <vector>

using namespace pf;

namespace {

struct Wrapper {
    bool used = false;
    uint32_t owner = 0;     // the display object's id while linked
    MemHandle data = 0;     // the object's saved data
    uint16_t trigger = 0;
    Rect rect{};
};

std::vector<Wrapper> g_wrappers;

Wrapper* wrapper_of(const uint8_t* r) {
    const uint32_t id = mem_get_u32(r + OLE_REC_WRAPPER);
    if (id == 0 || id > g_wrappers.size() || !g_wrappers[id - 1].used) return nullptr;
    return &g_wrappers[id - 1];
}

uint32_t new_wrapper() {
    for (size_t i = 0; i < g_wrappers.size(); ++i)
        if (!g_wrappers[i].used) {
            g_wrappers[i] = Wrapper{};
            g_wrappers[i].used = true;
            return static_cast<uint32_t>(i + 1);
        }
    g_wrappers.push_back(Wrapper{});
    g_wrappers.back().used = true;
    return static_cast<uint32_t>(g_wrappers.size());
}

Rect record_bounds(const uint8_t* r) {
    return Rect{static_cast<int32_t>(mem_get_u32(r + 12)), static_cast<int32_t>(mem_get_u32(r + 16)),
                static_cast<int32_t>(mem_get_u32(r + 20)), static_cast<int32_t>(mem_get_u32(r + 24))};
}

// The bytes of a packed DIB's header and table; 0 when the header is not
// one we read or the table lies past `size`.
size_t info_size(const uint8_t* dib, size_t size, BITMAPINFOHEADER* h) {
    if (!gdi_read_bih(dib, size, h) || h->biSize != 40 || h->biPlanes != 1) return 0;
    // Sane dimensions: a height of INT_MIN has no positive size.
    if (h->biWidth <= 0 || h->biWidth > 32768 || h->biHeight == 0 || h->biHeight < -32768 || h->biHeight > 32768)
        return 0;
    switch (h->biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return 0;
    }
    uint64_t colours = h->biClrUsed;
    if (colours == 0 && h->biBitCount <= 8) colours = uint64_t{1} << h->biBitCount;
    if (h->biBitCount > 8 && h->biClrUsed == 0) colours = 0;
    uint64_t n = 40 + 4 * colours + (h->biCompression == 3 ? 12 : 0);
    return n <= size ? static_cast<size_t>(n) : 0;
}

}  // namespace

int ole_start() { return 1; }
int ole_open_document() { return 1; }
int ole_close_document() { return 1; }
void ole_stop() {}
int ole_is_up() { return 0; }

int ole_create_object(uint8_t* r, MemHandle stored) {
    if (Wrapper* old = wrapper_of(r)) {
        mem_free(old->data);
        *old = Wrapper{};
    }
    mem_put_u32(r + OLE_REC_WRAPPER, 0);
    MemHandle copy = 0;
    if (stored) {
        const void* p = mem_lock(stored);
        copy = p ? mem_alloc_copy(p, mem_get_size(stored)) : 0;
        if (p) mem_unlock(stored);
        if (!copy) return 0;
    }
    const uint32_t id = new_wrapper();
    g_wrappers[id - 1].data = copy;
    g_wrappers[id - 1].rect = record_bounds(r);
    g_wrappers[id - 1].trigger = mem_get_u16(r + OLE_REC_SETTINGS);
    mem_put_u32(r + OLE_REC_WRAPPER, id);
    return 1;
}

void ole_free_object(uint8_t* r) {
    ole_unlink_display_object(r);
    if (const MemHandle pic = mem_get_u32(r + OLE_REC_PICTURE)) mem_free(pic);
    mem_put_u32(r + OLE_REC_PICTURE, 0);
    if (Wrapper* w = wrapper_of(r)) {
        if (w->data) mem_free(w->data);
        *w = Wrapper{};
    }
    mem_put_u32(r + OLE_REC_WRAPPER, 0);
}

int ole_draw_object(uint8_t* r, HDC dc, const Rect& rect) {
    const MemHandle pic = mem_get_u32(r + OLE_REC_PICTURE);
    if (!wrapper_of(r) || !pic) return 0;
    const auto* dib = static_cast<const uint8_t*>(mem_lock(pic));
    if (!dib) return 0;
    const size_t size = static_cast<size_t>(mem_get_size(pic));
    BITMAPINFOHEADER h;
    const size_t info = info_size(dib, size, &h);
    int drawn = 0;
    if (info) {
        const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        // The platform's reader is bounded by the bytes it is given.
        drawn = StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                              h.biWidth, height, dib + info, size - info, dib, info, DIB_RGB_COLORS, SRCCOPY) > 0;
    }
    mem_unlock(pic);
    return drawn;
}

int ole_set_object_rect(uint8_t* r, const Rect& rect) {
    Wrapper* w = wrapper_of(r);
    if (!w) return 0;
    w->rect = rect;
    return 1;
}

int ole_link_display_object(uint8_t* r) {
    Wrapper* w = wrapper_of(r);
    if (!w) return 0;
    w->owner = mem_get_u32(r + 2);
    return 1;
}

int ole_unlink_display_object(uint8_t* r) {
    Wrapper* w = wrapper_of(r);
    if (!w) return 0;
    w->owner = 0;
    return 1;
}

MemHandle ole_copy_object_data(const uint8_t* r) {
    const Wrapper* w = wrapper_of(r);
    if (!w) return 0;
    if (!w->data) return mem_alloc(0, MEM_MOVEABLE | MEM_ZEROINIT);
    const void* p = mem_lock(w->data);
    const MemHandle copy = p ? mem_alloc_copy(p, mem_get_size(w->data)) : 0;
    if (p) mem_unlock(w->data);
    return copy;
}

int ole_is_active(const uint8_t*) { return 0; }
int ole_is_in_place_active(const uint8_t*) { return 0; }
int ole_deactivate_active() { return 1; }
int ole_deactivate_object(uint8_t* r) { return wrapper_of(r) ? 1 : 0; }
int ole_get_verb_count(const uint8_t*) { return 0; }

int ole_get_trigger(const uint8_t* r) {
    const Wrapper* w = wrapper_of(r);
    return w ? w->trigger : 0;
}

int ole_set_trigger(uint8_t* r, uint16_t trigger) {
    Wrapper* w = wrapper_of(r);
    if (!w) return 0;
    w->trigger = trigger;
    mem_put_u16(r + OLE_REC_SETTINGS, trigger);
    return 1;
}

int ole_get_verb_name(const uint8_t*, int, char* buffer, int size, int) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
}

int ole_do_verb_by_name(uint8_t* r, const char*) { return wrapper_of(r) ? 1 : 0; }
int ole_set_iconic(uint8_t* r, int) { return wrapper_of(r) ? 1 : 0; }
int ole_set_auto_update(uint8_t* r, int) { return wrapper_of(r) ? 1 : 0; }
int ole_update_now(uint8_t* r) { return wrapper_of(r) ? 1 : 0; }
int ole_set_trigger_verb(uint8_t* r, const char*) { return wrapper_of(r) ? 1 : 0; }

int ole_get_trigger_verb(const uint8_t* r, char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = '\0';
    return wrapper_of(r) ? 1 : 0;
}

int ole_wrapper_count() {
    int n = 0;
    for (const Wrapper& w : g_wrappers) n += w.used;
    return n;
}
