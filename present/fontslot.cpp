// The sixteen user-interface fonts, made on first use from their type-258
// descriptors and dropped when the system settings change.
#include <cstring>
#include <new>
#include <string>

#include "platform/win/messages.h"
#include "present/font.h"
#include "resources/res.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/util.h"

using namespace pf;

namespace {

// Builds interface fonts lazily and lends them out by slot number. font_get_slot makes and
// measures a slot on its first request, keeps it in a shared block and hands out copies that do
// not own the font. When the block is absent, each request builds a font of its own that the copy
// owns, and SlotUse releases it after use. A settings change frees the block and allocates an
// empty one, so font handles taken from it earlier must not be used after that.
constexpr int kSlots = 16;
constexpr uint16_t kSlotResource = 258;
// Five 16-bit words and eight single bytes make 18. The face name starts at this offset.
constexpr int kDescriptorSize = 18;
constexpr int kMenuSlot = 14;   // five i16 and eight bytes, then the face

struct Slot {
    FontEntry entry;
    // Set even when the slot fell back to the stock font, so a failed creation is not tried again
    // on each request.
    int32_t created = 0;
};
// Null until font_slots_create succeeds. The block has kSlots + 1 elements so that slot numbers
// index it directly.
Slot* g_slots = nullptr;   // [0] unused

HFONT stock_system() { return static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

// The slot's font from its descriptor; the stock SYSTEM_FONT (not owned)
// without one.
void make_font(int slot, FontEntry* e) {
    // On the newer interface the menus' slot is the system's menu font.
    if (slot == kMenuSlot && util_has_win95_ui()) {
        NONCLIENTMETRICS m;
        if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) {
            e->font = CreateFontIndirect(&m.lfMenuFont);
            e->owned = e->font ? 1 : 0;
            // A failed query or a failed creation falls through to the slot's descriptor.
            if (e->font) return;
        }
    }
    const RcResource* r = rc_find_resource(kSlotResource, static_cast<uint16_t>(slot));
    // A resource of exactly 18 bytes passes and yields an empty face name.
    if (!r || r->size < kDescriptorSize) {
        e->font = stock_system();
        e->owned = 0;
        return;
    }
    const uint8_t* p = r->bytes;
    LOGFONTA lf;
    // The cast restores the sign: a stored 0xFFF5 becomes -11, a character height, where the plain
    // word would ask for 65525.
    lf.lfHeight = static_cast<int16_t>(mem_get_u16(p));
    lf.lfWidth = static_cast<int16_t>(mem_get_u16(p + 2));
    lf.lfEscapement = static_cast<int16_t>(mem_get_u16(p + 4));
    lf.lfOrientation = static_cast<int16_t>(mem_get_u16(p + 6));
    lf.lfWeight = static_cast<int16_t>(mem_get_u16(p + 8));
    lf.lfItalic = p[10];
    lf.lfUnderline = p[11];
    lf.lfStrikeOut = p[12];
    lf.lfCharSet = p[13];
    lf.lfOutPrecision = p[14];
    lf.lfClipPrecision = p[15];
    lf.lfQuality = p[16];
    lf.lfPitchAndFamily = p[17];
    const size_t face_room = r->size - kDescriptorSize;
    // The name may run to the end of the resource without a zero byte, so the search is bounded. A
    // 24-byte resource leaves 6 bytes; \"Arial\" and its zero give n = 5.
    const void* end = std::memchr(p + kDescriptorSize, 0, face_room);
    const size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - (p + kDescriptorSize)) : face_room;
    // The std::string supplies the terminator that the resource may lack.
    str_copy(lf.lfFaceName, std::string(reinterpret_cast<const char*>(p + kDescriptorSize), n).c_str(), sizeof lf.lfFaceName);
    // Charset 0 is the ANSI set, which does not cover double-byte text, so the system font's
    // charset replaces it on such code pages.
    if (str_is_dbcs_code_page() && lf.lfCharSet == 0) {
        LOGFONTA system;
        if (GetObject(stock_system(), sizeof system, &system)) lf.lfCharSet = system.lfCharSet;
    }
    e->font = CreateFontIndirect(&lf);
    e->owned = e->font ? 1 : 0;
    if (!e->font) e->font = stock_system();
}

// The slot's metrics on the display; fixed values without it.
void measure(FontEntry* e) {
    // These values stand when there is no DC or the metrics cannot be read.
    e->ascent = 10, e->descent = 2, e->max_width = 10, e->leading = 2, e->line_height = 13;
    HDC ic = CreateCompatibleDC(0);
    if (!ic) return;
    HGDIOBJ old = SelectObject(ic, e->font);
    TEXTMETRICA tm;
    if (GetTextMetrics(ic, &tm)) {
        e->ascent = tm.tmAscent;
        e->descent = tm.tmDescent;
        e->max_width = tm.tmMaxCharWidth;
        e->leading = tm.tmExternalLeading;
        e->line_height = tm.tmAscent + tm.tmDescent + tm.tmExternalLeading;
    }
    // The entry's font must leave the DC here, because its owner deletes it later.
    SelectObject(ic, old);
    DeleteDC(ic);
}

void create_slot(int slot, FontEntry* e) {
    *e = FontEntry{};
    // The font has to exist before measure selects it.
    make_font(slot, e);
    measure(e);
}

}  // namespace

// Repeated calls keep the existing block and its fonts. On 0 the slots still work, but each
// request then makes its own font.
int font_slots_create() {
    if (!g_slots) g_slots = new (std::nothrow) Slot[kSlots + 1];
    return g_slots ? 1 : 0;
}

void font_slots_free() {
    if (!g_slots) return;
    for (int i = 1; i <= kSlots; ++i)
        if (g_slots[i].created) font_release(&g_slots[i].entry);
    delete[] g_slots;
    // The null sends later requests down the path without a block instead of into freed memory.
    g_slots = nullptr;
}

int font_init() { return font_slots_create(); }
void font_shutdown() { font_slots_free(); }

void font_get_slot(int slot, FontEntry* out) {
    *out = FontEntry{};
    // A slot outside 1 to 16 yields an empty entry: no font and zero metrics.
    if (slot < 1 || slot > kSlots) return;
    if (!g_slots) {
        // This entry may own its font, and the caller has to pass it to font_release.
        create_slot(slot, out);
        return;
    }
    Slot& s = g_slots[slot];
    if (!s.created) {
        create_slot(slot, &s.entry);
        s.created = 1;
    }
    *out = s.entry;
    // The block stays the owner; an owning copy would delete the shared font on release.
    out->owned = 0;
}

int font_window_message(HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_SETTINGCHANGE) {
        font_slots_free();
        font_slots_create();
    }
    return 0;
}

// ---- the slots in use ----

namespace {
FontEntry slot_entry(int slot) {
    FontEntry e;
    font_get_slot(slot, &e);
    return e;
}

// A slot entry that owns its font (no slot block) deletes it after use.
struct SlotUse {
    FontEntry e;
    explicit SlotUse(int slot) : e(slot_entry(slot)) {}
    ~SlotUse() { font_release(&e); }
};
}  // namespace

HFONT font_slot_handle(int slot) { return slot_entry(slot).font; }

void font_select_slot(FontEntry* previous, HDC dc, int slot) { font_select(previous, dc, font_slot_handle(slot)); }

void font_slot_text_out(HDC dc, int slot, int x, int y, const char* text, int length) {
    SlotUse use(slot);
    FontEntry previous;
    font_select(&previous, dc, use.e.font);
    font_text_out(dc, x, y, text, length);
    // The old font returns to the DC before `use` goes out of scope and deletes a font it owns.
    SelectObject(dc, previous.font);
}

int font_slot_text_width(HDC dc, int slot, const char* text, int length) {
    // Stays null when the caller brought a DC, so only a DC obtained here is released below.
    HDC screen = dc ? 0 : GetDC(0);
    HDC target = dc ? dc : screen;
    SlotUse use(slot);
    HGDIOBJ old = SelectObject(target, use.e.font);
    const int width = font_text_width(target, text, length);
    SelectObject(target, old);
    if (screen) ReleaseDC(0, screen);
    return width;
}

namespace {
// The member pointer picks the metric, and its value is copied out before `use` releases the
// entry.
int slot_metric(int slot, int32_t FontEntry::*field) {
    SlotUse use(slot);
    return use.e.*field;
}
}  // namespace

int font_slot_ascent(int slot) { return slot_metric(slot, &FontEntry::ascent); }
int font_slot_descent(int slot) { return slot_metric(slot, &FontEntry::descent); }
int font_slot_line_height(int slot) { return slot_metric(slot, &FontEntry::line_height); }
// Leaves out external leading, unlike the line height: ascent 13, descent 3 and leading 2 give 16
// here and 18 there.
int font_slot_height(int slot) { return font_slot_ascent(slot) + font_slot_descent(slot); }
int font_slot_max_width(int slot) { return slot_metric(slot, &FontEntry::max_width); }
int font_slot_leading(int slot) { return slot_metric(slot, &FontEntry::leading); }
