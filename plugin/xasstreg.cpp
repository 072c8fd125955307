// The asset type registry (see xasstreg.h): a table sorted by the type's
// symbol.
#include "plugin/xasstreg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugin/pluxcache.h"
#include "plugin/veahost.h"
#include "plugin/veakalloc.h"
#include "shell/symd.h"

namespace {

// Builds and serves a table of actor-type asset registrations. xasstreg_init empties it and
// enumerates the Plux folders; on_registration passes each registration it is given to
// xasstreg_add, which filters it, turns its name into a symbol and inserts it in order. The
// lookups copy entries out without adding references, so the registry's own references cover a
// copy's pointers only until xasstreg_free.
constexpr uint32_t kNameMax = 32;

// Ascending by symbol number with no symbol twice, which the binary search in position relies on;
// each entry owns one reference to its registration and one to its Plux record if it has one.
std::vector<AssetTypeEntry> g_types;

// Gives the first entry not below symbol, or the end, so callers must still compare the symbol.
// With 10, 20 and 30 stored, 25 gives the entry 30, which is also where 25 would be inserted.
auto position(uint32_t symbol) {
    return std::lower_bound(g_types.begin(), g_types.end(), symbol,
                            [](const AssetTypeEntry& e, uint32_t s) { return e.symbol < s; });
}

template <class T>
void add_ref(T* p) {
    if (p) p->vt->AddRef(p);
}
template <class T>
void release(T* p) {
    if (p) p->vt->Release(p);
}

int32_t on_registration(PluxLibrary*, const char*, const uint32_t*, VeaDict* plux, VeaDict* reg, const VeaGuid*,
                        const VeaGuid* iid, void*) {
    xasstreg_add(plux, reg, iid);
    return 0;
}

}  // namespace

void xasstreg_add(VeaDict* plux, VeaDict* reg, const VeaGuid* iid) {
    const VeaGuid asset = VEA_IID_ASSET;
    if (!reg || !iid || !veak_guid_equal(iid, &asset)) return;
    int32_t actor = 0;
    if (reg->vt->Get(reg, VEA_TYPE_INT32, &actor, 4, "actorType") != VEA_OK || actor != VEA_ASSET_ACTOR_TYPE)
        return;
    // The name: a C string of up to 32 bytes, raw or text.
    char name[kNameMax + 1] = {};
    plux_get_text(reg, "symbolString", VEA_TYPE_TEXT, name, sizeof name);
    if (!name[0]) plux_get_text(reg, "symbolString", VEA_TYPE_BYTES, name, sizeof name);
    name[kNameMax] = '\0';
    if (!name[0]) return;
    const uint32_t symbol = symd_string_to_symbol(name, 0);
    if (!symbol) return;
    auto at = position(symbol);
    if (at != g_types.end() && at->symbol == symbol) return;   // the first of a name stays
    AssetTypeEntry e;
    e.symbol = symbol;
    e.registration = reg;
    e.file = plux;
    e.actor_type = actor;
    // Taken only here, past every early return, so a rejected or duplicate registration gains no
    // reference.
    add_ref(reg);
    add_ref(plux);
    g_types.insert(at, e);
}

VeaResult xasstreg_init() {
    xasstreg_free();
    return vea_enum_plux_folders(on_registration, nullptr, 3);
}

void xasstreg_free() {
    while (!g_types.empty()) {
        AssetTypeEntry e = g_types.back();
        g_types.pop_back();
        release(e.file);
        release(e.registration);
    }
}

bool xasstreg_find(uint32_t symbol, AssetTypeEntry* out) {
    auto at = position(symbol);
    if (at == g_types.end() || at->symbol != symbol) return false;
    if (out) *out = *at;
    return true;
}

bool xasstreg_find_actor_type(uint32_t symbol, AssetTypeEntry* out) {
    AssetTypeEntry e;
    if (!xasstreg_find(symbol, &e) || e.actor_type != VEA_ASSET_ACTOR_TYPE) return false;
    if (out) *out = e;
    return true;
}

int xasstreg_count() { return static_cast<int>(g_types.size()); }

// Positions follow symbol order: with three entries, n from 1 to 3 reads index 0 to 2, while 0 and
// 4 return 0 and leave out alone.
int xasstreg_entry_at(int n, AssetTypeEntry* out) {
    if (n < 1 || n > xasstreg_count()) return 0;
    *out = g_types[static_cast<size_t>(n) - 1];
    return 1;
}

int xasstreg_get_at(int n, SfAssetType* out) {
    AssetTypeEntry e;
    if (!out || !xasstreg_entry_at(n, &e)) return 0;
    *out = SfAssetType{};
    out->symbol = e.symbol;
    out->actor_type = e.actor_type;
    out->local = static_cast<int>(e.reserved);
    VeaGuid id{};
    plux_get_guid(e.registration, pluxkey::ClassId, &id);
    // The id is laid out field by field in 16 bytes: data1 at 0, data2 at 4, data3 at 6 and data4
    // from 8.
    mem_put_u32(out->class_id, id.data1);
    mem_put_u16(out->class_id + 4, id.data2);
    mem_put_u16(out->class_id + 6, id.data3);
    std::memcpy(out->class_id + 8, id.data4, 8);
    plux_get_text(e.registration, "displayNameString", VEA_TYPE_TEXT, out->display_name, sizeof out->display_name);
    return 1;
}
