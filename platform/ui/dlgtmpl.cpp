// Dialog templates: the compiled byte layout (resources/res.h) read field by
// field with bounds checks, and written back for dialogs built at run time.
#include <cstring>

#include "platform/ui/dlg.h"

namespace pf {
namespace {

// Turns a packed block of bytes into a DlgTemplate and back. Numbers are stored low byte first and
// texts end in a NUL; a header comes first, followed by as many items as its count says. Reader
// moves one offset through the block, and its ok flag, once false, stays false, so
// dlg_parse_template can read a run of fields and check them together. dlg_build_template has to
// write the fields in the very order in which the parser reads them.
struct Reader {
    const uint8_t* p;
    size_t size;
    size_t off = 0;
    bool ok = true;

    uint32_t u16() {
        // Testing off first keeps size - off from wrapping below zero.
        if (off > size || size - off < 2) return ok = false, 0;
        uint32_t v = p[off] | (p[off + 1] << 8);
        off += 2;
        return v;
    }
    int i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        uint32_t lo = u16();
        // The low half comes first: bytes 78 56 34 12 give 0x12345678.
        return lo | (u16() << 16);
    }
    std::string str() {
        if (off >= size) return ok = false, std::string();
        const void* nul = std::memchr(p + off, 0, size - off);
        if (!nul) return ok = false, std::string();
        size_t n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (p + off));
        std::string s(reinterpret_cast<const char*>(p + off), n);
        off += n + 1;
        return s;
    }
};

void put16(std::vector<uint8_t>& b, int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, static_cast<int>(v & 0xFFFF));
    put16(b, static_cast<int>(v >> 16));
}
void put_str(std::vector<uint8_t>& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

}  // namespace

int dlg_parse_template(const uint8_t* bytes, size_t size, DlgTemplate* out) {
    *out = DlgTemplate{};
    if (!bytes) return 5000;
    Reader r{bytes, size};
    out->style = r.u32();
    out->exstyle = r.u32();
    uint32_t count = r.u16();
    out->x = r.i16();
    out->y = r.i16();
    out->cx = r.i16();
    out->cy = r.i16();
    out->points = static_cast<int>(r.u16());
    out->caption = r.str();
    out->cls = r.str();
    out->face = r.str();
    // A count larger than the data ends at the first item that runs short.
    for (uint32_t i = 0; r.ok && i < count; ++i) {
        DlgItemTemplate it;
        it.style = r.u32();
        it.exstyle = r.u32();
        it.x = r.i16();
        it.y = r.i16();
        it.cx = r.i16();
        it.cy = r.i16();
        // Ids are read unsigned: an item built with id -1 is stored as FF FF and comes back as
        // 65535.
        it.id = static_cast<int>(r.u16());
        it.cls = r.str();
        it.text = r.str();
        if (r.ok) out->items.push_back(std::move(it));
    }
    // One failed read discards everything, so the caller gets either a whole template or an empty
    // one with 5000.
    if (!r.ok || out->cx < 0 || out->cy < 0) {
        *out = DlgTemplate{};
        return 5000;
    }
    return 0;
}

std::vector<uint8_t> dlg_build_template(const DlgTemplate& t) {
    std::vector<uint8_t> b;
    put32(b, t.style);
    put32(b, t.exstyle);
    put16(b, static_cast<int>(t.items.size()));
    put16(b, t.x);
    put16(b, t.y);
    put16(b, t.cx);
    put16(b, t.cy);
    put16(b, t.points);
    put_str(b, t.caption);
    put_str(b, t.cls);
    put_str(b, t.face);
    for (const DlgItemTemplate& it : t.items) {
        put32(b, it.style);
        put32(b, it.exstyle);
        put16(b, it.x);
        put16(b, it.y);
        put16(b, it.cx);
        put16(b, it.cy);
        put16(b, it.id);
        put_str(b, it.cls);
        put_str(b, it.text);
    }
    return b;
}

}  // namespace pf
