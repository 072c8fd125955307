// The OLE layer with OLE off (see ole.h).
#include "media/ole.h"

#include <cstring>
#include <vector>

#include "shell/str.h"

using namespace pf;

namespace {

// Keeps a table of wrappers and serves display-object records from it, so an object's saved data
// and settings survive with no OLE behind them. A record finds its wrapper through the id stored
// at OLE_REC_WRAPPER: ole_create_object fills in both sides, ole_free_object clears both, and an
// id of 0 or of an unused slot counts as no object. Drawing works from the record's own picture
// block, not from the wrapper's data. Repaints and moves go out through the hooks in g_display.
struct Wrapper {
    bool used = false;
    uint32_t owner = 0;     // the display object's id while linked
    MemHandle data = 0;     // the object's saved data
    uint16_t trigger = 0;
    int32_t trigger_verb = -1;
    int32_t companion = 1;  // read and written with the trigger verb
    int32_t iconic = 0;
    Rect rect{};
};

std::vector<Wrapper> g_wrappers;
OleDisplayHooks g_display;

// Ids are slot numbers plus one, so id 3 is g_wrappers[2] and 0 can mean "none". The pointer holds
// only until new_wrapper grows the vector, and a slot that was freed and reused answers to its old
// id again.
Wrapper* wrapper_by_id(uint32_t id) {
    return id && id <= g_wrappers.size() && g_wrappers[id - 1].used ? &g_wrappers[id - 1] : nullptr;
}

void send(uint8_t* r, int code) {
    if (g_display.send) g_display.send(r, code);
}

// ---- the stored-picture kind's operations ----

MemHandle stored_save(uint32_t id) {
    const Wrapper* w = wrapper_by_id(id);
    if (!w) return 0;
    // Without saved data the answer is a block of zero bytes; a result of 0 is also what a missing
    // wrapper gives.
    if (!w->data) return mem_alloc(0, MEM_MOVEABLE | MEM_ZEROINIT);
    const void* p = mem_lock(w->data);
    const MemHandle copy = p ? mem_alloc_copy(p, mem_get_size(w->data)) : 0;
    if (p) mem_unlock(w->data);
    return copy;
}

int stored_set_iconic(uint32_t id, int iconic) {
    Wrapper* w = wrapper_by_id(id);
    if (!w) return 0;
    w->iconic = iconic ? 1 : 0;
    return 1;
}

// The slot stays in use and keeps its owner and rectangle; the saved data is freed and its handle
// cleared with the rest, so it can't be freed a second time.
void stored_reset(uint32_t id) {
    Wrapper* w = wrapper_by_id(id);
    if (!w) return;
    if (w->data) mem_free(w->data);
    const uint32_t owner = w->owner;
    const Rect rect = w->rect;
    *w = Wrapper{};
    w->used = true;
    w->owner = owner;
    w->rect = rect;
}

// Returns the flag itself, so 0 means either "cleared" or "no wrapper"; stored_set_iconic returns
// 1 for a found wrapper whatever the flag.
int stored_set_iconic_flag(uint32_t id, int iconic) {
    Wrapper* w = wrapper_by_id(id);
    if (!w) return 0;
    w->iconic = iconic ? 1 : 0;
    return w->iconic;
}

const OleStoredKind kStoredKind = {stored_save, stored_set_iconic, stored_reset, stored_set_iconic_flag};

Wrapper* wrapper_of(const uint8_t* r) { return r ? wrapper_by_id(mem_get_u32(r + OLE_REC_WRAPPER)) : nullptr; }

// Takes the first free slot before growing the table: with ids 1 to 3 handed out and 2 freed, the
// next id is 2. The table never shrinks, so the ids of living wrappers stay valid.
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
    // Only the 40-byte header form is read; longer and shorter header versions are turned away
    // here.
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
    // An 8-bit picture with biClrUsed 0 has 256 colours, so its bits start at 40 + 4 * 256 = 1064;
    // a 24-bit one without a table starts at 40. The 12 bytes are the three colour masks of a
    // bit-field picture. The sum is done in 64 bits, so a huge biClrUsed fails the test against
    // `size` instead of wrapping round to a small number.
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
    // Cleared before the new wrapper is made, so a failure below leaves the record without an
    // object instead of naming a freed slot that another record may take over.
    mem_put_u32(r + OLE_REC_WRAPPER, 0);
    const uint32_t id = oleobj_create_stored(stored);
    if (!id) return 0;
    // Looked up only now, since making the wrapper may have moved the table. It starts with owner
    // 0 until ole_link_display_object is called.
    Wrapper* w = wrapper_by_id(id);
    w->rect = record_bounds(r);
    // The record's copy of the settings.
    w->trigger = mem_get_u16(r + OLE_REC_SETTINGS);
    // The words are signed: 0xFFFF in the record becomes verb -1, and ole_get_settings turns it
    // back into 0xFFFF.
    w->trigger_verb = static_cast<int16_t>(mem_get_u16(r + OLE_REC_SETTINGS + 2));
    w->companion = static_cast<int16_t>(mem_get_u16(r + OLE_REC_SETTINGS + 4));
    w->iconic = mem_get_u16(r + OLE_REC_SETTINGS + 6) ? 1 : 0;
    mem_put_u32(r + OLE_REC_WRAPPER, id);
    return 1;
}

uint32_t oleobj_create_stored(MemHandle stored) {
    MemHandle copy = 0;
    if (stored) {
        const void* p = mem_lock(stored);
        copy = p ? mem_alloc_copy(p, mem_get_size(stored)) : 0;
        if (p) mem_unlock(stored);
        // The copy comes before the slot, so running out of memory here leaves no half-made
        // wrapper in the table. The caller keeps `stored`.
        if (!copy) return 0;
    }
    const uint32_t id = new_wrapper();
    kStoredKind.reset(id);
    g_wrappers[id - 1].data = copy;
    return id;
}

const OleStoredKind* ole_stored_kind() { return &kStoredKind; }

void ole_free_object(uint8_t* r) {
    ole_unlink_display_object(r);
    // The picture belongs to the record and is freed even when there is no wrapper. Both fields
    // are zeroed afterwards, so a second call finds nothing to free.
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
        // A negative height marks a picture stored top row first. Negating it can't overflow,
        // because info_size refuses anything below -32768.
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

MemHandle ole_copy_object_data(const uint8_t* r) { return kStoredKind.save(mem_get_u32(r + OLE_REC_WRAPPER)); }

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
    // Written to the record as well, because ole_create_object takes the settings from there when
    // it makes the object anew.
    mem_put_u16(r + OLE_REC_SETTINGS, trigger);
    return 1;
}

int ole_get_verb_name(const uint8_t*, int, char* buffer, int size, int) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
}

int ole_do_verb_by_name(uint8_t* r, const char*) { return wrapper_of(r) ? 1 : 0; }
int ole_set_iconic(uint8_t* r, int iconic) {
    if (!wrapper_of(r)) return 0;
    kStoredKind.set_iconic(mem_get_u32(r + OLE_REC_WRAPPER), iconic);
    return 1;
}
int ole_set_auto_update(uint8_t* r, int) { return wrapper_of(r) ? 1 : 0; }
// No link to update: the object is redrawn from its picture.
int ole_update_now(uint8_t* r) { return ole_invalidate(r); }
int ole_set_trigger_verb(uint8_t* r, const char*) { return wrapper_of(r) ? 1 : 0; }

int ole_get_trigger_verb(const uint8_t* r, char* buffer, int size) {
    // The buffer is emptied even when the record has no wrapper and the result is 0.
    if (buffer && size > 0) buffer[0] = '\0';
    return wrapper_of(r) ? 1 : 0;
}

void ole_show_active() {}
void ole_on_in_place_activation(uint8_t*, int) {}
void ole_fit_extent(uint8_t*) {}
int ole_focus_active() { return 0; }
int ole_do_verb(uint8_t* r, int) { return wrapper_of(r) ? 1 : 0; }
int ole_do_default_verb(uint8_t* r) { return wrapper_of(r) ? 1 : 0; }
HPALETTE ole_create_palette(const uint8_t*) { return 0; }
void ole_delete_palette(HPALETTE palette) {
    if (palette) DeleteObject(palette);
}
void* ole_get_object_interface(const uint8_t*) { return nullptr; }
int ole_is_shown(const uint8_t* r) { return wrapper_of(r) ? 1 : 0; }
int ole_palette_changed(HWND, UINT, WPARAM, LPARAM, int* handled) {
    if (handled) *handled = 0;
    return 0;
}
int ole_translate_accelerator(const MSG*) { return 0; }

int ole_invalidate(uint8_t* r) {
    if (!wrapper_of(r)) return 0;
    send(r, 8);
    return 1;
}

int ole_set_display_rect(uint8_t* r, const Rect& rect) {
    Wrapper* w = wrapper_of(r);
    if (!w) return 0;
    // Sent while the record still has its old bounds, so that the area being left is the one
    // marked; message 7 follows once the new bounds are in place. The hooks must not create a
    // wrapper, since `w` is used again after them and a growing table would move it.
    send(r, 8);
    if (g_display.set_bounds) g_display.set_bounds(r, rect);
    w->rect = rect;
    send(r, 7);
    return 1;
}

int ole_get_settings(const uint8_t* r, uint8_t* out) {
    const Wrapper* w = wrapper_of(r);
    if (!w || !out) return 0;
    mem_put_u16(out, w->trigger);
    mem_put_u16(out + 2, static_cast<uint16_t>(w->trigger_verb));
    mem_put_u16(out + 4, static_cast<uint16_t>(w->companion));
    mem_put_u16(out + 6, static_cast<uint16_t>(w->iconic));
    return 1;
}

int ole_set_settings(uint8_t* r, const uint8_t* in) {
    Wrapper* w = wrapper_of(r);
    if (!w || !in) return 0;
    w->trigger = mem_get_u16(in);
    w->trigger_verb = static_cast<int16_t>(mem_get_u16(in + 2));
    w->companion = static_cast<int16_t>(mem_get_u16(in + 4));
    // Goes through the kind's operation to be reduced to 0 or 1, while the record below receives
    // the bytes as given. An iconic word of 5 is thus 1 in the wrapper and 5 in the record.
    kStoredKind.set_iconic(mem_get_u32(r + OLE_REC_WRAPPER), mem_get_u16(in + 6));
    std::memcpy(r + OLE_REC_SETTINGS, in, OLE_SETTINGS_SIZE);
    return 1;
}

// "&Open(&O)..." becomes "Open...". Writing in place works because `out` never passes the
// character being read. A "(" that is never closed drops the rest of the text, a ")" outside
// brackets is kept, and nesting isn't counted: the first ")" ends the part.
void ole_strip_menu_marks(char* text) {
    if (!text) return;
    char* out = text;
    bool inside = false;
    for (const char* p = text; *p;) {
        // Stepping by whole characters keeps the second byte of a double-byte character from being
        // taken for a bracket or "&".
        const char* next = str_next_char(p);
        if (*p == '(') inside = true;
        else if (inside && *p == ')') inside = false;
        else if (!inside && *p != '&')
            while (p < next) *out++ = *p++;
        p = next;
    }
    *out = 0;
}

// The hooks are copied, so the caller's structure need not outlive the call; null removes them.
void ole_set_display_hooks(const OleDisplayHooks* hooks) { g_display = hooks ? *hooks : OleDisplayHooks{}; }

int ole_wrapper_count() {
    int n = 0;
    for (const Wrapper& w : g_wrappers) n += w.used;
    return n;
}
