// The saved state of scripting plug-in objects: for each plug-in that has
// its own object or instances, its class id and name, the own object's
// data and each instance's id and data, ended by a zero word.  The block
// comes back from the user record file and may be damaged: every count,
// length and tag is checked against the bytes left before it is used.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "plugin/qplux.h"
#include "plugin/qpluxint.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"

namespace {

constexpr uint16_t TAG_RECORD = 1;
constexpr uint16_t TAG_END = 0;

struct Writer {
    std::vector<uint8_t> out;
    void u16(uint16_t v) { out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
    void u32(uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void guid(const VeaGuid& g) {
        u32(g.data1);
        u16(g.data2);
        u16(g.data3);
        bytes(g.data4, 8);
    }
};

// An object's data item: N and N bytes; N = 0 without data.
void write_item(Writer& w, VeaUnknown* object) {
    MemHandle block = 0;
    uint32_t size = 0;
    if (vea_save_object_data(object, &block, &size) != VEA_OK || !block || size > 0x7FFFFFFFu ||
        mem_get_size(block) < static_cast<int32_t>(size)) {
        if (block) mem_free(block);
        w.u32(0);
        return;
    }
    const void* p = mem_lock(block);
    w.u32(p ? size : 0);
    if (p) w.bytes(p, size);
    mem_unlock(block);
    mem_free(block);
}

struct Reader {
    const uint8_t* p;
    uint32_t left;
    bool take(void* out, uint32_t n) {
        if (n > left) return false;
        if (out) std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    bool u16(uint16_t* v) {
        uint8_t b[2];
        if (!take(b, 2)) return false;
        *v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool i32(int32_t* v) {
        uint8_t b[4];
        if (!take(b, 4)) return false;
        *v = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
};

// A data item in place: its bytes and size.  false for damage.
bool read_item(Reader& r, const uint8_t** bytes, uint32_t* size) {
    int32_t n = 0;
    if (!r.i32(&n) || n < 0 || static_cast<uint32_t>(n) > r.left) return false;
    *bytes = r.p;
    *size = static_cast<uint32_t>(n);
    return r.take(nullptr, *size);
}

// Loads an object from a copy of the item's bytes.
void load_item(VeaUnknown* object, const uint8_t* bytes, uint32_t size) {
    if (size == 0) return;
    MemHandle block = mem_alloc(static_cast<int32_t>(size), MEM_MOVEABLE);
    void* p = block ? mem_lock(block) : nullptr;
    if (!p) {
        if (block) mem_free(block);
        return;
    }
    std::memcpy(p, bytes, size);
    mem_unlock(block);
    vea_load_object_data(object, block, size);
}

// One record; false when the block is damaged.
bool restore_record(Reader& r) {
    uint8_t id[16];
    uint16_t length = 0;
    if (!r.take(id, 16) || !r.u16(&length) || length > QPLUX_NAME_MAX || length > r.left) return false;
    std::string name(reinterpret_cast<const char*>(r.p), length);
    r.take(nullptr, length);
    QpluxPlugin* p = qplux_plugin_named(name.c_str());
    bool reported = false;
    auto report = [&] {
        if (!reported) qplux_alert(12, name.c_str());
        reported = true;
    };
    if (!p) report();
    uint16_t has_own = 0;
    if (!r.u16(&has_own) || has_own > 1) return false;
    bool creating = p != nullptr;
    if (has_own) {
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        if (!read_item(r, &bytes, &size)) return false;
        if (p && !p->own_flag) {
            if (VeaUnknown* own = qplux_obtain_own(p)) {
                load_item(own, bytes, size);
            } else {
                report();
                creating = false;
            }
        }
    }
    int32_t count = 0;
    // Each instance takes at least its id and its item's size.
    if (!r.i32(&count) || count < 0 || static_cast<uint64_t>(count) * 8 > r.left) return false;
    for (int32_t k = 0; k < count; ++k) {
        int32_t object_id = 0;
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        if (!r.i32(&object_id) || !read_item(r, &bytes, &size)) return false;
        if (!creating || p == nullptr || object_id == 0 || qplux_plugin_of_object(object_id, nullptr)) continue;
        VeaUnknown* object = qplux_create_instance(p);
        if (!object) {
            report();
            creating = false;
            continue;
        }
        p->instances.push_back({object_id, object});
        load_item(object, bytes, size);
        // The plug-in may have re-entered and changed the tables.
        p = qplux_plugin_named(name.c_str());
    }
    return true;
}

}  // namespace

void qplux_save_objects(MemHandle* block, uint32_t* size) {
    *block = 0;
    *size = 0;
    Writer w;
    bool any = false;
    try {
        for (size_t k = 0; k < g_qplux_plugins.size(); ++k) {
            QpluxPlugin& p = g_qplux_plugins[k];
            if (!p.own_flag && p.instances.empty()) continue;
            any = true;
            w.u16(TAG_RECORD);
            w.guid(p.class_id);
            size_t length = std::strlen(p.name);
            w.u16(static_cast<uint16_t>(length));
            w.bytes(p.name, length);
            w.u16(p.own_flag && p.own ? 1 : 0);
            if (p.own_flag && p.own) write_item(w, p.own);
            // Saving runs plug-in code: the ids are taken first.
            std::vector<QpluxInstance> objects = g_qplux_plugins[k].instances;
            for (const QpluxInstance& i : objects) i.object->vt->AddRef(i.object);
            w.u32(static_cast<uint32_t>(objects.size()));
            for (const QpluxInstance& i : objects) {
                w.u32(static_cast<uint32_t>(i.id));
                write_item(w, i.object);
                i.object->vt->Release(i.object);
            }
        }
        w.u16(TAG_END);
    } catch (const std::bad_alloc&) {
        return;
    }
    vea_door_rethrow();
    if (!any || w.out.size() > 0x7FFFFFFFu) return;
    MemHandle b = mem_alloc(static_cast<int32_t>(w.out.size()), MEM_MOVEABLE);
    void* p = b ? mem_lock(b) : nullptr;
    if (!p) {
        if (b) mem_free(b);
        return;
    }
    std::memcpy(p, w.out.data(), w.out.size());
    mem_unlock(b);
    *block = b;
    *size = static_cast<uint32_t>(w.out.size());
}

void qplux_restore_objects(const uint8_t* block, uint32_t size) {
    if (!block) return;
    Reader r{block, size};
    for (;;) {
        uint16_t tag = 0;
        if (!r.u16(&tag) || tag != TAG_RECORD) break;
        if (!restore_record(r)) break;
    }
    vea_door_rethrow();
}
