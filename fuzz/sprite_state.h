// The Sprite-state fuzz target's input and its world.  An input holds the
// sprite module's 4-byte state, a flag byte, its two records (the index and
// the assets' data) and the block a sprite object reads back when it is
// restored (message 67):
//
//   4 state | u8 flags | u16 index length | u16 data length |
//   index | data | object block (the rest)
//
// flags: bit 0 keeps the fuzzed index record number, bit 1 the fuzzed data
// record number (else each names the record made from the input); bit 2
// sends the object block to the second sprite, bit 3 to both.
//
// The world is a testkit piece run headless with a presentation window,
// the registry, the Display executor and the Vea host started with the
// asset test Plux (tp_sprite) as an in-process provider: root Map 1 with
// Sprite icons 20 and 21 of its type "TestSprite", 24 x 16 at (4, 4) and
// (12, 12) in a 64 x 48 window.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "flow/exdisp.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/exwind.h"
#include "hostlink/inet.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "plugin/exsprite.h"
#include "plugin/ixasset.h"
#include "plugin/veahost.h"
#include "plugin/xasset.h"
#include "plugin/xasstreg.h"
#include "present/color.h"
#include "present/dobj.h"
#include "present/kinds.h"
#include "present/pigutl.h"
#include "present/scr.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "store/exrec.h"
#include "store/open.h"
#include "testkit/flowpiece.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

extern "C" {
VeaResult tp_sprite_DllGetClassObject(const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult tp_sprite_DllGetInterface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid,
                                    void** out);
VeaResult tp_sprite_DllGetClassForm(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy);
VeaResult tp_sprite_DllCanUnloadNow(void);
VeaResult tp_sprite_DllGetClassInfo(VeaAllocator* allocator, VeaClassInfo** out);
int tp_sprite_live(void);
}

namespace sprfuzz {

enum { INDEX, DATA, RECORDS };
constexpr uint8_t KEEP_INDEX = 1, KEEP_DATA = 2, BLOCK_SECOND = 4, BLOCK_BOTH = 8;
constexpr uint16_t kFirstSprite = 20, kSprites = 2;

struct Input {
    uint8_t state[EXSPRITE_STATE_SIZE] = {};
    uint8_t flags = 0;
    std::vector<uint8_t> records[RECORDS];
    std::vector<uint8_t> block;   // empty: the objects read nothing back
};

inline Input decode(const uint8_t* data, size_t size) {
    Input in;
    size_t at = 0;
    auto take = [&](uint8_t* out, size_t n) {
        for (size_t k = 0; k < n; ++k) out[k] = at < size ? data[at++] : 0;
    };
    take(in.state, sizeof in.state);
    take(&in.flags, 1);
    uint8_t len[4];
    take(len, 4);
    for (int r = 0; r < RECORDS; ++r) {
        const size_t n = static_cast<size_t>(len[2 * r] | (len[2 * r + 1] << 8));
        const size_t end = at + n < size ? at + n : size;
        in.records[r].assign(data + at, data + end);
        at = end;
    }
    in.block.assign(data + at, data + size);
    return in;
}

inline std::vector<uint8_t> encode(const Input& in) {
    std::vector<uint8_t> out(in.state, in.state + sizeof in.state);
    out.push_back(in.flags);
    for (const auto& rec : in.records) {
        out.push_back(static_cast<uint8_t>(rec.size()));
        out.push_back(static_cast<uint8_t>(rec.size() >> 8));
    }
    for (const auto& rec : in.records) out.insert(out.end(), rec.begin(), rec.end());
    out.insert(out.end(), in.block.begin(), in.block.end());
    return out;
}

inline NodeId id(uint16_t number) { return nd_make_id(OPEN_PIECE_SLOT, number); }
inline NodeId sprite(int k) { return id(static_cast<uint16_t>(kFirstSprite + k)); }

inline int send(int operation, uint8_t* state = nullptr, int16_t size = EXSPRITE_STATE_SIZE) {
    ModuleStateMessage m;
    m.operation = operation;
    m.state = state;
    m.state_size = size;
    return exasset_module_state(&m);
}

// Sends a message to the sprite's object; -999 when it has none.
inline int32_t dispatch(int k, int code, DisplayMessage* m) {
    uint8_t* r = exobj_find(sprite(k), 0);
    if (!r) return -999;
    const int32_t answer = exobj_dispatch(r, code, m);
    dml_unlock(exobj_display_list());
    return answer;
}

// A record's bytes; empty for record 0 or one that cannot be read.
inline std::vector<uint8_t> record_bytes(uint16_t number) {
    std::vector<uint8_t> out;
    MemHandle b = number ? exrec_load_record(number) : 0;
    const int32_t n = b ? exrec_record_size(number) : 0;
    if (b && n > 0) {
        const auto* p = static_cast<const uint8_t*>(mem_lock(b));
        out.assign(p, p + n);
        mem_unlock(b);
    }
    if (b) exrec_release_record(number);
    return out;
}

// The bytes an object reads back on restore, and those it saved.
inline std::vector<uint8_t>& io_block() {
    static std::vector<uint8_t> bytes;
    return bytes;
}
inline MemHandle io(MemHandle block, int, void*, uint32_t) {
    std::vector<uint8_t>& b = io_block();
    if (block) {
        const auto* p = static_cast<const uint8_t*>(mem_lock(block));
        b.assign(p, p + mem_get_size(block));
        mem_unlock(block);
        return 0;
    }
    return b.empty() ? 0 : mem_alloc_copy(b.data(), static_cast<int32_t>(b.size()));
}

// The object's saved block (message 66); empty when it saved none.
inline std::vector<uint8_t> save_object(int k) {
    io_block().clear();
    DisplayMessage m;
    m.io = reinterpret_cast<void*>(io);
    dispatch(k, 66, &m);
    return io_block();
}
inline void restore_object(int k, const std::vector<uint8_t>& bytes) {
    io_block() = bytes;
    DisplayMessage m;
    m.io = reinterpret_cast<void*>(io);
    dispatch(k, 67, &m);
}

inline void show_sprites() {
    for (int k = 0; k < kSprites; ++k) exdisp_show_icon(sprite(k), EXDISP_ERASE_FIRST | EXDISP_RELAYER);
}

// The sprites' objects and the store's asset nodes go, with the module's
// records.
inline void clear_run() {
    for (int k = 0; k < kSprites; ++k) exobj_erase(sprite(k), 0);
    send(EXOP_DELETE);
    ixasset_clear_store();
}

inline bool open_world() {
    pf::win_reset();
    pf::backend_install(pf::backend_create_headless(64, 48));
    pf::gdi_reset();
    pf::gdi_set_display_depth(32);
    tk::tk_world_up({exbr_register, exseq_register, exobj_register, exwind_register}, 256 << 20);
    if (color_init() != 1) return false;
    pf::WNDCLASS wc;
    wc.lpfnWndProc = pf::DefWindowProc;
    wc.lpszClassName = "SpriteStateFuzz";
    pf::RegisterClass(&wc);
    pf::HWND w = pf::CreateWindowEx(0, "SpriteStateFuzz", "s", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 64, 48, 0, 0,
                                    0, nullptr);
    if (!w) return false;
    scr_set_window(w);
    dobj_kinds_init();
    pig_utl_init(nullptr);
    exdisp_register();
    if (vea_register_builtin_provider(tp_sprite_DllGetClassObject, tp_sprite_DllGetInterface,
                                      tp_sprite_DllGetClassForm, tp_sprite_DllCanUnloadNow,
                                      tp_sprite_DllGetClassInfo) != VEA_OK)
        return false;
    inet_test_set_trust_mode(1);   // no cache file
    if (vea_start_host() != VEA_OK) return false;
    // The in-process provider's registrations, as the folder walk lists
    // those of Plux on disk.
    VeaPluxManager* m = vea_get_plux_manager();
    if (!m) return false;
    m->vt->EnumRegistrations(
        m,
        [](VeaDict* reg, const VeaGuid*, const VeaGuid* iid, void*) -> int32_t {
            xasstreg_add(nullptr, reg, iid);
            return 0;
        },
        nullptr);
    tk::PieceOptions o;
    o.title = "Sprites";
    tk::IconTree t = tk::tk_flow_piece_tree(o, {{{"n", 0}}, {}});
    const std::string type = "TestSprite";
    std::vector<uint8_t> name(type.begin(), type.end());
    name.push_back(0);
    for (int k = 0; k < kSprites; ++k) {
        tk::TreeIcon& s = t.add(static_cast<uint16_t>(kFirstSprite + k), ICON_SPRITE, 1, 2, "S" + std::to_string(k));
        s.type_part.assign(8, 0);
        s.attrs.push_back(tk::tk_attr_bytes(XASSET_ATTR_TYPE, name));
        // Small and overlapping, so that a paint costs little.
        const uint8_t at = static_cast<uint8_t>(4 + 8 * k);
        s.attrs.push_back(tk::tk_attr_bytes(EXDISP_ATTR_POINT, {at, 0, at, 0}));
        s.attrs.push_back(tk::tk_attr_bytes(EXSPRITE_ATTR_SIZE, {24, 0, 16, 0}));
    }
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(t, false)))) return false;
    return ex_new_state(nullptr) == 0;
}

// Everything open_world made, so that the leak check at exit sees none of it.
inline void close_world() {
    clear_run();
    exasset_clear();
    vea_stop_host();
    vea_clear_builtin_providers();
    exdisp_unregister();
    pig_utl_exit();
    exwind_unregister();
    exobj_unregister();
    tk::tk_world_down();
    scr_shutdown();
    dobj_free_background_brush();
    color_shutdown();
    inet_test_set_trust_mode(-1);
    pf::win_reset();
    pf::gdi_reset();
}

// The whole presentation painted at once.
inline void paint() {
    exwind_redraw_all();
    scr_update_now();
}

}  // namespace sprfuzz
