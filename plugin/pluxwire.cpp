/*
 * Turns the Plux records of one scanned file into a flat byte string and puts such a string back
 * into the matching records of another runtime's file record. Encoding walks each Plux record,
 * then its registration records, through one recursive dictionary writer. Decoding reads the same
 * fields in the same order through a bounded reader whose failure sticks. The two halves must
 * change together, since the bytes carry no field tags: a field added on one side alone shifts all
 * that follows. The first error ends the work and is returned, with whatever was already written
 * or stored left in place.
 */
#include "plugin/pluxwire.h"

#include <cstring>

#include "plugin/pluxcache.h"
#include "plugin/pluxlib.h"
#include "plugin/veakdict.h"
#include "plugin/veaksym.h"

namespace {

// ---- writing -------------------------------------------------------------------------

struct Out {
    std::vector<uint8_t>* bytes;
    // Keeps the low byte only, which the wider writers build on: u16(0x1234) gives 34 12.
    void u8(uint32_t v) { bytes->push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes->insert(bytes->end(), b, b + n);
    }
};

// Object values and run-time keys mean nothing in another process, so they stay behind.
bool travels(VeaKey key, int32_t type) { return key && type != VEA_TYPE_OBJECT && !veak_key_is_runtime(key); }

// Two passes over the entries: the count goes out ahead of them, so the first pass must apply the
// same filter as the second, or the reader would lose its place. The outermost dictionary is depth
// 1.
VeaResult encode_dict(Out& o, VeaDict* d, int depth) {
    if (depth > PLUXWIRE_MAX_DEPTH) return VEA_E_INVALID_ARG;
    int32_t count = 0;
    d->vt->Count(d, &count);
    uint32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0, size = 0;
        VeaKey key = nullptr;
        if (d->vt->GetAt(d, i, &type, &size, &key) == VEA_OK && travels(key, type)) ++n;
    }
    if (n > PLUXWIRE_MAX_ENTRIES) return VEA_E_INVALID_ARG;
    o.u16(n);
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0, size = 0;
        VeaKey key = nullptr;
        if (d->vt->GetAt(d, i, &type, &size, &key) != VEA_OK || !travels(key, type)) continue;
        size_t length = std::strlen(key) + 1;
        if (length > VEAK_SYM_MAX) return VEA_E_INVALID_ARG;
        o.u16(static_cast<uint32_t>(length));
        o.raw(key, length);
        o.u8(static_cast<uint32_t>(type));
        if (type == VEA_TYPE_DICT) {
            VeaDict* sub = nullptr;
            if (d->vt->Get(d, type, &sub, sizeof sub, key) != VEA_OK || !sub) return VEA_E_INVALID_ARG;
            // A nested dictionary has no byte size of its own; its entry count follows at once.
            o.u16(0);
            if (VeaResult r = encode_dict(o, sub, depth + 1)) return r;
            continue;
        }
        std::vector<uint8_t> value(static_cast<size_t>(size));
        if (size < 0 || size > 0xFFFF ||
            (size > 0 && d->vt->Get(d, type, value.data(), static_cast<uint32_t>(size), key) != VEA_OK))
            return VEA_E_INVALID_ARG;
        o.u16(static_cast<uint32_t>(size));
        o.raw(value.data(), value.size());
    }
    return VEA_OK;
}

uint32_t count_of(VeaList* list) {
    uint32_t n = 0;
    plux_each(list, [&](VeaDict*) { ++n; });
    return n;
}

// ---- reading -------------------------------------------------------------------------

struct In {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    // After one failed read all later ones fail too and the number readers return 0, so a caller
    // may read several fields and test `ok` once, before it uses them.
    bool take(void* out, size_t n) {
        if (!ok || n > left) return ok = false;
        if (n) std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    uint32_t u8() {
        uint8_t b = 0;
        take(&b, 1);
        return b;
    }
    uint32_t u16() {
        uint8_t b[2] = {};
        take(b, 2);
        return b[0] | (b[1] << 8);
    }
    uint32_t u32() {
        uint8_t b[4] = {};
        take(b, 4);
        // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an
        // int.
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
};

// The stored types a value may travel as, with their sizes.
bool value_fits(uint32_t type, uint32_t size, const uint8_t* bytes) {
    if (type < 3 || type > 12) return false;
    int32_t fixed = veak_type_size(static_cast<int32_t>(type));
    // A type of fixed size must come with exactly that size.
    if (fixed > 0) return size == static_cast<uint32_t>(fixed);
    // An empty value is refused here, which also keeps the index of the last byte below in range.
    if (size < 1) return false;
    return type != VEA_TYPE_TEXT || bytes[size - 1] == 0;
}

VeaResult decode_dict(In& in, VeaDict* d, int depth) {
    uint32_t n = in.u16();
    // An entry takes at least six bytes: two lengths, a name byte, a type.
    if (!in.ok || n > PLUXWIRE_MAX_ENTRIES || n > in.left / 6) return VEA_E_DAMAGED;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t length = in.u16();
        char name[VEAK_SYM_MAX];
        // The length is checked before the copy, as `name` holds only VEAK_SYM_MAX bytes.
        if (!in.ok || length < 1 || length > VEAK_SYM_MAX || !in.take(name, length)) return VEA_E_DAMAGED;
        // The first NUL must be the last byte: "ab" travels with length 3, and strnlen gives 2. A
        // name with a NUL inside stops short and is refused, as is one with the run-time prefix.
        if (strnlen(name, length) != length - 1 || (length > 4 && std::memcmp(name, "_rt_", 4) == 0))
            return VEA_E_DAMAGED;
        uint32_t type = in.u8();
        uint32_t size = in.u16();
        if (!in.ok) return VEA_E_DAMAGED;
        if (type == VEA_TYPE_DICT) {
            VeaDict* sub = nullptr;
            // Tested before the step down, so the deepest dictionary accepted is at
            // PLUXWIRE_MAX_DEPTH, the same limit the writer keeps.
            if (size != 0 || depth >= PLUXWIRE_MAX_DEPTH) return VEA_E_DAMAGED;
            if (VeaResult r = d->vt->NewSubDict(d, &sub, name)) return r;
            if (VeaResult r = decode_dict(in, sub, depth + 1)) return r;
            continue;
        }
        if (size > in.left) return VEA_E_DAMAGED;
        std::vector<uint8_t> value(size);
        in.take(value.data(), size);
        if (!value_fits(type, size, value.data())) return VEA_E_DAMAGED;
        if (VeaResult r = d->vt->Put(d, static_cast<int32_t>(type), value.data(), size, name)) return r;
    }
    return VEA_OK;
}

VeaResult decode_plux(In& in, PluxCacheManager* m, VeaDict* plux) {
    uint32_t registered = in.u8();
    if (!in.ok || registered > 1) return VEA_E_DAMAGED;
    plux_clear_registrations(plux);
    // The old class-info table goes first, so that the check after the dictionary is read can only
    // be met by a table the bytes brought.
    plux->vt->Remove(plux, PLUX_CLASS_INFO_KEY);
    if (VeaResult r = decode_dict(in, plux, 1)) return r;
    if (!plux_record_has_class_info(plux)) return VEA_E_DAMAGED;
    uint32_t n = in.u32();
    // A registration takes at least its two-byte entry count.
    if (!in.ok || n > PLUXWIRE_MAX_REGS || n > in.left / 2) return VEA_E_DAMAGED;
    VeaList* list = plux_list_of(plux, pluxkey::RegList);
    if (!list) return VEA_E_OUT_OF_MEMORY;
    for (uint32_t i = 0; i < n; ++i) {
        VeaDict* reg = nullptr;
        if (VeaResult r = plux_new_record(m, list, PLUX_CAP_REG, &reg)) return r;
        if (VeaResult r = decode_dict(in, reg, 1)) return r;
    }
    // New records go in at the head: back into the order they came in.
    list->vt->Reverse(list);
    // Set after the dictionary is read, so these values win over any that travelled under the same
    // keys.
    VeaResult r = plux_put_flag(plux, pluxkey::Needs, 0);
    if (!r) r = plux_put_flag(plux, pluxkey::CalledOnce, static_cast<uint8_t>(registered));
    return r;
}

}  // namespace

VeaResult pluxwire_encode(VeaDict* file, std::vector<uint8_t>* out) {
    out->clear();
    Out o{out};
    VeaList* pluxes = plux_get_list(file, pluxkey::PluxList);
    uint32_t n = count_of(pluxes);
    if (n > PLUXWIRE_MAX_PLUX) return VEA_E_INVALID_ARG;
    o.u32(n);
    VeaResult r = VEA_OK;
    plux_each(pluxes, [&](VeaDict* plux) {
        // The walk goes on after an error, so later records are passed over and the first error is
        // kept.
        if (r) return;
        // Must come before the dictionary is written, as the reader refuses a Plux without its
        // class-info table.
        if (auto* node = static_cast<PluxLibrary*>(plux_get_object(plux, pluxkey::PluxRef)))
            if (node->class_table) node->vt->SaveClassInfo(node, plux);
        o.u8(plux_get_flag(plux, pluxkey::CalledOnce) ? 1 : 0);
        if ((r = encode_dict(o, plux, 1))) return;
        VeaList* regs = plux_get_list(plux, pluxkey::RegList);
        uint32_t m = count_of(regs);
        if (m > PLUXWIRE_MAX_REGS) {
            r = VEA_E_INVALID_ARG;
            return;
        }
        o.u32(m);
        plux_each(regs, [&](VeaDict* reg) {
            if (!r) r = encode_dict(o, reg, 1);
        });
    });
    return r;
}

VeaResult pluxwire_decode(PluxCacheManager* m, VeaDict* file, const uint8_t* data, size_t size) {
    // Null data counts as empty, so the first read fails and the answer is VEA_E_DAMAGED.
    In in{data, data ? size : 0};
    VeaList* pluxes = plux_get_list(file, pluxkey::PluxList);
    uint32_t n = in.u32();
    if (!in.ok || n != count_of(pluxes) || n == 0) return VEA_E_DAMAGED;
    VeaResult r = VEA_OK;
    plux_each(pluxes, [&](VeaDict* plux) {
        if (!r) r = decode_plux(in, m, plux);
    });
    if (!r && (!in.ok || in.left != 0)) r = VEA_E_DAMAGED;
    return r;
}
