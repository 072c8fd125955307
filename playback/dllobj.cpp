// Library-drawn display objects (see dllobj.h).
//
// Record after the common header (raw bytes, no pointers):
//   50 i16 owning icon number, 52 u32 library module, 56 u32 0,
//   60 entry point name (64 bytes), 124 u32 0, 128 u16 name field size,
//   130 u16 data length, 132 the name field (the name with its NUL, even,
//   at most 256 bytes; 2 bytes without a name), then the data.
#include "playback/dllobj.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "flow/sfdraw.h"
#include "flow/sfgen.h"
#include "playback/ucd.h"
#include "playback/ucdhost.h"
#include "platform/gdi/gdi.h"
#include "present/dobj.h"
#include "present/scr.h"
#include "script/lmwpost.h"
#include "shell/dll.h"
#include "store/fsp.h"

namespace {

using namespace pf;

// Offsets count from the start of the whole record, common header included. The data has no fixed
// offset: it starts at 132 plus the size stored at 128, so that size must be right before the data
// can be found.
constexpr int kIcon = 50, kModule = 52, kEntry = 60, kEntrySize = 64, kNameSize = 128, kDataLength = 130,
              kName = 132;
constexpr uint32_t kMaxData = 1024, kMaxNameField = 256;
// Travels as the key of message 28, and custom answers it itself, so the library does not receive
// it as a code.
constexpr uint32_t kInvalidate = 0x7000;
// Messages the object receives. The codes handed to the entry point are numbered separately: draw
// is message 0 but code 2, a hit test is message 1 but code 14, button down is message 4 but code
// 7.
enum : int { kDraw = 0, kHit = 1, kUp = 3, kDown = 4, kPress = 6, kMarkErase = 8, kFree = 12, kForward = 17,
             kDelete = 27, kCustom = 28, kEnter = 38, kLeave = 39, kSave = 66, kLoad = 67 };

// The path each object's library was loaded from, for the saved form.
std::map<HMODULE, std::string>& paths() {
    static std::map<HMODULE, std::string> p;
    return p;
}

// The size of the name field with its NUL and padding, not the length of the name.
uint16_t name_field(const uint8_t* r) { return mem_get_u16(r + kNameSize); }
const char* name_of(const uint8_t* r) { return reinterpret_cast<const char*>(r + kName); }
const uint8_t* data_of(const uint8_t* r) { return r + kName + name_field(r); }

L6ucObjectEntry entry_of(const uint8_t* r) {
    // One byte longer than the field and zeroed, so a name filling all 64 bytes still ends in a
    // NUL. The address is looked up again for each call because the record keeps only the module
    // and the name.
    char entry[kEntrySize + 1] = {};
    std::memcpy(entry, r + kEntry, kEntrySize);
    return reinterpret_cast<L6ucObjectEntry>(ucd_entry_address(mem_get_u32(r + kModule), entry));
}

// Calls the entry point with the object's block.
intptr_t call(uint8_t* r, int32_t code, intptr_t value, int32_t argument) {
    L6ucObjectEntry entry = entry_of(r);
    // With no entry point every code is answered with 0, and callers act on that: code 14 then
    // counts as a hit and code 12 lets the object be deleted.
    if (!entry) return 0;
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    // The block lives on this stack frame, and its name and data point straight into the record,
    // so they are good only while the entry point runs.
    L6ucObject block{};
    block.size = sizeof block;
    block.object = dml_rec_id(r);
    // The icon number is kept in 16 bits and read back signed: 0xFFFF becomes -1.
    block.icon = static_cast<int16_t>(mem_get_u16(r + kIcon));
    block.window = scr_get_window();
    block.value = value;
    block.argument = argument;
    block.bounds[0] = b.left;
    block.bounds[1] = b.top;
    block.bounds[2] = b.right;
    block.bounds[3] = b.bottom;
    block.data = data_of(r);
    block.length = mem_get_u16(r + kDataLength);
    block.name = name_of(r);
    return entry(&block, code);
}

// Packs y into the high half and x into the low half: x 10, y 20 gives 20 * 65536 + 10 = 1310730.
// The masks keep the sign bits of a negative x out of the y half.
int32_t point_of(const DisplayMessage* m) {
    return static_cast<int32_t>((static_cast<uint32_t>(m->y & 0xFFFF) << 16) | static_cast<uint32_t>(m->x & 0xFFFF));
}

bool inside(const uint8_t* r, const DisplayMessage* m) {
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    // Right and bottom are exclusive: with left 10 and right 20, x 10 is inside and x 20 is not.
    return m->x >= b.left && m->x < b.right && m->y >= b.top && m->y < b.bottom;
}

// Code 2: the library draws into a 32-bit copy of the object's area,
// which goes back to the device context.
void draw(uint8_t* r, DisplayMessage* m) {
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    Rect clip{};
    const RectList pending = mem_get_u16(r + DOBJ_OFF_DRAW);
    // Without a device context or a pending area inside the bounds nothing is drawn, and the
    // pending list stays as it was.
    if (!m || !m->dc || !pending || !rl_union_in(pending, b, &clip)) return;
    const int w = b.right - b.left, h = b.bottom - b.top;
    if (w <= 0 || h <= 0) return;
    // A bitmap info header filled by offset: size, width, height, one plane, 32 bits. The bytes
    // left at zero mean uncompressed pixels.
    uint8_t info[40] = {};
    mem_put_u32(info, 40);
    mem_put_u32(info + 4, static_cast<uint32_t>(w));
    mem_put_u32(info + 8, static_cast<uint32_t>(-h));   // top-down rows
    mem_put_u16(info + 12, 1);
    mem_put_u16(info + 14, 32);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(m->dc, info, sizeof info, DIB_RGB_COLORS, &bits);
    HDC mem = dib ? CreateCompatibleDC(m->dc) : 0;
    if (mem && bits) {
        HGDIOBJ old = SelectObject(mem, dib);
        // The copy starts with what is already on the device, so pixels the library leaves alone
        // go back unchanged.
        BitBlt(mem, 0, 0, w, h, m->dc, b.left, b.top, SRCCOPY);
        // Rows of 32-bit pixels need no padding, so the width serves as the row step too. The clip
        // moves to bitmap coordinates: bounds starting at 100 and a clip starting at 120 give 20.
        L6ucSurface s{static_cast<uint32_t*>(bits), w, w, h,
                      {clip.left - b.left, clip.top - b.top, clip.right - b.left, clip.bottom - b.top}};
        call(r, 2, reinterpret_cast<intptr_t>(&s), 0);
        BitBlt(m->dc, b.left, b.top, w, h, mem, 0, 0, SRCCOPY);
        // The bitmap must leave the memory context before it can be deleted.
        SelectObject(mem, old);
    }
    if (mem) DeleteDC(mem);
    if (dib) DeleteObject(dib);
    mem_put_u16(r + DOBJ_OFF_DRAW, 0);
}

int32_t custom(uint8_t* r, DisplayMessage* m) {
    if (!m) return 0;
    // An invalidation only notes the rectangle: mode 2 puts it on the draw list, any other mode on
    // the erase list. Every other key becomes the library's code, with x as the value and y as the
    // argument.
    if (m->key == kInvalidate) {
        dobj_add_update(r, m->mode == 2 ? DOBJ_OFF_DRAW : DOBJ_OFF_ERASE, m->rect);
        return 0;
    }
    m->result = static_cast<uint32_t>(call(r, static_cast<int32_t>(m->key), m->x, m->y));
    return static_cast<int32_t>(m->result);
}

// Folds only the letters a to z, and compares all other bytes exactly.
bool same_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    // The loop stops at the end of the shorter string, so the names match only if both ended
    // there: "ab" against "abc" compares a NUL with 'c' and fails.
    return *a == *b;
}

// Messages 54-56 name a window; an object of that name takes them.
int32_t property(uint8_t* r, int code, DisplayMessage* m) {
    auto* request = m ? static_cast<SfWindowRequest*>(m->argument) : nullptr;
    // 0 means the request is not for this object. Once the name matches the answer is 1, whatever
    // the library replied.
    if (!request || !request->window || !same_nocase(name_of(r), request->window)) return 0;
    L6ucProperty p{request->property, request->value};
    if (code == SFGEN_MSG_SET_PROPERTY) {
        call(r, 10, reinterpret_cast<intptr_t>(&p), 0);
    } else if (code == SFGEN_MSG_GET_PROPERTY) {
        const auto handle = static_cast<MemHandle>(call(r, 11, reinterpret_cast<intptr_t>(&p), 0));
        // The request holds one answer handle, so an earlier one is freed before the new one
        // replaces it.
        if (request->answer) mem_free(request->answer);
        request->answer = ucd_take_string_result(handle, name_of(r));
    } else if (call(r, 12, 0, 0) == 0) {
        dobj_send(r, kDelete, nullptr);
    }
    return 1;
}

// The saved form: u16 path length, the library's path, u32 data length,
// the data the entry point gave for code 3.
void save(uint8_t* r, DisplayMessage* m) {
    const HMODULE module = mem_get_u32(r + kModule);
    if (!module || !m || !m->io) return;
    const std::string path = paths().count(module) ? paths()[module] : std::string();
    const auto given = static_cast<MemHandle>(call(r, 3, 0, 0));
    // Starts as length, path and a zero data length, which stands if the library gives no data. A
    // 10-byte path with 3 data bytes takes 2 + 10 + 4 + 3 = 19 bytes, the data starting at offset
    // 16.
    std::vector<uint8_t> out(2 + path.size() + 4, 0);
    mem_put_u16(out.data(), static_cast<uint16_t>(path.size()));
    std::memcpy(out.data() + 2, path.data(), path.size());
    // The library's answer is used as a memory handle only if the host knows it as one. It is then
    // taken from the host and freed here, after its bytes are copied.
    if (ucdhost_holds(given)) {
        const auto* p = static_cast<const uint8_t*>(mem_lock(given));
        const int32_t n = p ? mem_get_size(given) : 0;
        mem_put_u32(out.data() + 2 + path.size(), static_cast<uint32_t>(n));
        if (p) out.insert(out.end(), p, p + n);
        if (p) mem_unlock(given);
        ucdhost_take(given);
        mem_free(given);
    }
    const MemHandle stored = mem_alloc_copy(out.data(), static_cast<int32_t>(out.size()));
    if (!stored) return;
    // The same callback serves both ways: save passes a block to store and load passes 0 to get
    // one. The block passed here is still freed by this function.
    reinterpret_cast<DobjIo>(m->io)(stored, 1, m->argument, dml_rec_id(r));
    mem_free(stored);
}

// Reads the saved form back: the library is loaded again from its path
// and its entry point gets the data (code 4).  Whatever fails leaves the
// object inert.
void load(uint8_t* r, DisplayMessage* m) {
    // The record's module handle is another run's.
    mem_put_u32(r + kModule, 0);
    const MemHandle stored = m && m->io ? reinterpret_cast<DobjIo>(m->io)(0, 1, m->argument, dml_rec_id(r)) : 0;
    const auto* p = stored ? static_cast<const uint8_t*>(mem_lock(stored)) : nullptr;
    const size_t size = p ? static_cast<size_t>(mem_get_size(stored)) : 0;
    std::string path;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (size >= 2) {
        const size_t n = mem_get_u16(p);
        // The path must fit together with both length fields: a 10-byte path needs at least 16
        // bytes.
        if (2 + n + 4 <= size) {
            path.assign(reinterpret_cast<const char*>(p + 2), n);
            length = mem_get_u32(p + 2 + n);
            data = p + 2 + n + 4;
            // The subtraction cannot wrap, because the test above proved the size is at least that
            // large. Clearing the path is what stops the load below.
            if (length > size - (2 + n + 4)) path.clear();
        }
    }
    FileSpec* spec = nullptr;
    HMODULE module = 0;
    if (!path.empty() && fsp_new_from_path(path.c_str(), &spec) == 0 && spec) module = ucd_load_library(spec);
    fsp_release(spec);
    if (module) {
        // entry_of reads the module from the record, so it has to be stored before the test. If
        // the entry point is missing, both the field and the loaded library are undone.
        mem_put_u32(r + kModule, module);
        if (!entry_of(r)) {
            mem_put_u32(r + kModule, 0);
            dll_free(module);
            module = 0;
        }
    }
    if (module) {
        paths()[module] = path;
        // The library gets its own copy, registered with the host. If the host still holds it
        // after the call, the library did not take it over and it is freed here.
        const MemHandle block = mem_alloc_copy(data, static_cast<int32_t>(length));
        ucdhost_give(block);
        call(r, 4, static_cast<intptr_t>(block), 0);
        if (ucdhost_holds(block)) {
            ucdhost_take(block);
            mem_free(block);
        }
    }
    // The data pointer leads into this locked block, so the unlock has to wait until the copy has
    // been made.
    if (p) mem_unlock(stored);
    if (stored) mem_free(stored);
}

// A record of this kind read back from a saved group may be shorter than
// the fields it claims; such a record is left to the default handling.
bool whole(const uint8_t* r) {
    const uint32_t length = dml_rec_length(r);
    // The length is tested first, since the two size fields can be read only in a record of at
    // least 134 bytes. The closing NUL keeps name_of from running past the name field.
    return length >= kName + 2u &&
           static_cast<uint32_t>(kName) + name_field(r) + mem_get_u16(r + kDataLength) <= length &&
           name_field(r) >= 2 && r[kName + name_field(r) - 1] == 0;
}

int32_t dllobj_proc(uint8_t* r, int code, DisplayMessage* m) {
    if (!whole(r)) return dobj_default_proc(r, code, m);
    switch (code) {
        case kDraw: draw(r, m); return 0;
        case kHit:
            // The library is asked only about points inside the bounds, and a nonzero answer to
            // code 14 means a miss. A hit returns -1 and leaves the record in the message.
            if (!m || !inside(r, m) || call(r, 14, 0, point_of(m)) != 0) return 0;
            m->argument = r;
            return -1;
        case kPress:
            // A nonzero word selects code 6 and zero selects code 5. The library's answer is
            // returned directly, without the default handling that follows button up and down.
            return m ? static_cast<int32_t>(call(r, m->word ? 6 : 5, 0, point_of(m))) : 0;
        case kDown: if (m) call(r, 7, 0, point_of(m)); break;
        case kUp: if (m) call(r, 13, 0, point_of(m)); break;
        case kEnter: call(r, 8, 0, 0); break;
        case kLeave: call(r, 9, 0, 0); break;
        case kFree: {
            const HMODULE module = mem_get_u32(r + kModule);
            // Code 1 must run while the library is still loaded. The module field is cleared
            // before the library is freed, so no later message can call into it.
            call(r, 1, 0, 0);
            dobj_send(r, kMarkErase, nullptr);
            mem_put_u32(r + kModule, 0);
            dll_free(module);
            break;
        }
        case kSave: save(r, m); break;
        case kLoad: load(r, m); break;
        case SFGEN_MSG_SET_PROPERTY:
        case SFGEN_MSG_GET_PROPERTY:
        case SFGEN_MSG_CLOSE_WINDOW: return property(r, code, m);
        case kCustom: {
            const int32_t answer = custom(r, m);
            // The default handling still runs, but the sender gets the library's answer.
            dobj_default_proc(r, code, m);
            return answer;
        }
        default: break;
    }
    return dobj_default_proc(r, code, m);
}

// Sends message 28 to the object of that id, wherever it is a member.
int32_t send_custom(uint32_t object, DisplayMessage* inner) {
    return static_cast<int32_t>(dobj_send_by_id(object, kCustom, inner));
}

}  // namespace

int32_t dllobj_create(int32_t layer, const L6ucCreate* c) {
    const NodeId icon = lmwpost_scope_icon();
    if (c->length > kMaxData) return -3;
    // The name is read only if the caller's record is large enough to contain that member.
    const bool named = c->size >= sizeof(L6ucCreate) && c->name;
    uint32_t field = 2;
    std::string name;
    if (named) {
        name.assign(c->name, strnlen(c->name, kMaxNameField - 1));
        // Adds the NUL and rounds up to an even size: 4 or 5 characters give 6, and the longest
        // name, cut to 255, gives 256.
        field = (static_cast<uint32_t>(name.size()) + 2) & ~1u;
    }
    const uint32_t length = kName + field + c->length;
    std::vector<uint8_t> r(length, 0);
    if (!c->path || !c->path[0]) return 0;
    if (!c->entry || !c->entry[0]) return -1;
    FileSpec* spec = nullptr;
    if (fsp_new_from_path(c->path, &spec) != 0 || !spec) return -2;
    const HMODULE module = ucd_load_library(spec);
    fsp_release(spec);
    if (!module) return 0;
    // The entry point is checked before any object exists, so a failure only has to free the
    // library.
    if (!ucd_entry_address(module, c->entry)) {
        dll_free(module);
        return -1;
    }
    const uint16_t flags = c->kind == 1 ? 0x14 : c->kind == 2 ? 0x18 : 0x12;
    const Rect bounds{c->bounds[0], c->bounds[1], c->bounds[2], c->bounds[3]};
    dobj_init_record(r.data(), static_cast<uint16_t>(length), DOBJ_HANDLER_DLL, flags, bounds);
    mem_put_u16(r.data() + kIcon, static_cast<uint16_t>(icon & 0xFFFF));
    mem_put_u32(r.data() + kModule, module);
    // At most 63 bytes are copied into a zeroed record, so the stored name keeps its NUL.
    std::memcpy(r.data() + kEntry, c->entry, strnlen(c->entry, kEntrySize - 1));
    mem_put_u16(r.data() + kNameSize, static_cast<uint16_t>(field));
    mem_put_u16(r.data() + kDataLength, static_cast<uint16_t>(c->length));
    std::memcpy(r.data() + kName, name.data(), name.size());
    if (c->length && c->data) std::memcpy(r.data() + kName + field, c->data, c->length);
    // Without a calling icon there is no picture to join. Once added, the object owns the library
    // and frees it on message 12; until then it must be freed here.
    const uint32_t id = icon ? sf_add_drawn_object(r.data(), icon, 0, layer) : 0;
    if (id == 0) {
        dll_free(module);
        return 0;
    }
    paths()[module] = c->path;
    DisplayMessage start;
    // Key 0 reaches the library as code 0. It is sent last, when the object has its id and its
    // path is recorded, so the library can already act on the object.
    start.key = 0;
    send_custom(id, &start);
    return static_cast<int32_t>(id);
}

intptr_t dllobj_command(uint32_t code, const L6ucCommand* c) {
    DisplayMessage m;
    m.key = code;
    // Only the low 16 bits of the value are used, and they are signed: 0xFFFF arrives as -1.
    m.x = static_cast<int16_t>(c->value & 0xFFFF);
    m.y = c->argument;
    return send_custom(c->object, &m);
}

void dllobj_invalidate(const L6ucInvalidate* c) {
    DisplayMessage m;
    m.key = kInvalidate;
    // Any list other than 2 is treated as 0, which custom turns into the erase list.
    m.mode = c->list == 2 ? 2 : 0;
    m.rect = Rect{c->rect[0], c->rect[1], c->rect[2], c->rect[3]};
    send_custom(c->object, &m);
}

void dllobj_delete(uint32_t object) { dobj_send_by_id(object, kDelete, nullptr); }

void dllobj_install() { dobj_set_handler(DOBJ_HANDLER_DLL, dllobj_proc); }
