// The plug-in media store (see ixasset.h): the table of nodes sorted by
// icon, the purge list and the media total.
#include "plugin/ixasset.h"

#include <algorithm>
#include <vector>

#include "platform/sys/clock.h"
#include "plugin/xasstreg.h"
#include "store/rm.h"
#include "shell/symd.h"

namespace {

// Pairs an icon with its node so that a search compares ids without following the pointer.
struct Entry {
    NodeId icon;
    AssetNode* node;
};

// Kept in ascending icon order with one entry per icon; the nodes it points to belong to the store
// until ixasset_remove hands one out.
std::vector<Entry> g_table;
AssetNode* g_head = nullptr;   // most recently touched
AssetNode* g_tail = nullptr;
// Sum of size over the nodes, held ones included, so it can exceed what ixasset_purgeable_size
// reports.
int64_t g_total = 0;
IxassetUrlOpener g_url_opener = nullptr;

// The cast holds only while base sits at the very start of AssetNode.
AssetNode* node_of(AssetWrapper* w) { return reinterpret_cast<AssetNode*>(w); }

// Gives the first entry not below icon, which is both the match and the insertion point. With
// icons 3, 7, 9, asking for 8 yields the entry for 9, so lookups must still compare the id.
auto position(NodeId icon) {
    return std::lower_bound(g_table.begin(), g_table.end(), icon, [](const Entry& e, NodeId i) { return e.icon < i; });
}

// Changed media stays off the list because ixasset_purge frees what it finds there and makes no
// save call of its own.
bool purgeable(const AssetNode* n) {
    return n->holds <= 0 && n->base.media_loaded && !(n->base.state & XASSET_MEDIA_CHANGED);
}

void unlink(AssetNode* n) {
    if (!n->listed) return;
    (n->prev ? n->prev->next : g_head) = n->next;
    (n->next ? n->next->prev : g_tail) = n->prev;
    n->next = n->prev = nullptr;
    n->listed = 0;
}

// The node must be off the list already, or its old neighbours would keep stale links. Stamping
// the time here keeps the list ordered by touch, with the oldest at the tail.
void push_head(AssetNode* n) {
    n->prev = nullptr;
    n->next = g_head;
    (g_head ? g_head->prev : g_tail) = n;
    g_head = n;
    n->listed = 1;
    n->touched = pf::GetTickCount();
}

// ---- the node's operations ---------------------------------------------------------

void op_destroy(AssetWrapper* w) {
    AssetNode* n = node_of(w);
    unlink(n);
    g_total -= n->size;
    // With size at zero, a recompute during the teardown below would subtract nothing a second
    // time.
    n->size = 0;
    xasset_done(w);
    delete n;
}

NodeId op_icon(AssetWrapper* w) { return node_of(w)->icon; }

void op_touch(AssetWrapper* w) {
    AssetNode* n = node_of(w);
    if (!n->listed) return;
    unlink(n);
    push_head(n);
}

// A node whose listing already matches keeps its place and its touch time; only a change of state
// moves it.
void op_update_purge(AssetWrapper* w) {
    AssetNode* n = node_of(w);
    const bool can = purgeable(n);
    if (can && !n->listed) push_head(n);
    else if (!can && n->listed) unlink(n);
}

void op_hold(AssetWrapper* w) {
    if (++node_of(w)->holds == 1) op_update_purge(w);
    else op_touch(w);
}

void op_release_hold(AssetWrapper* w) {
    if (--node_of(w)->holds == 0) op_update_purge(w);
}

// An asset's answer of -1, an error or a negative count counts as 0.
void op_recompute_size(AssetWrapper* w) {
    AssetNode* n = node_of(w);
    // The old size comes out before the new one goes in. With a total of 2000 and a size falling
    // from 500 to 300, the total goes to 1500 and then 1800.
    g_total -= n->size;
    n->size = 0;
    if (w->media_loaded && w->asset) {
        int32_t bytes = 0;
        if (w->asset->vt->GetMediaSize(w->asset, &bytes) == VEA_OK && bytes > 0) n->size = static_cast<uint32_t>(bytes);
    }
    g_total += n->size;
}

VeaResult op_load_props(AssetWrapper* w) { return xasset_props_from_attr(w, node_of(w)->icon); }
VeaResult op_save_props(AssetWrapper* w) { return xasset_props_to_attr(w, node_of(w)->icon); }
VeaResult op_load_media(AssetWrapper* w) { return ixasset_load_media(node_of(w)); }
VeaResult op_save_media(AssetWrapper* w) { return ixasset_save_media(node_of(w)); }

// Starts from a copy of the base table, so operations not replaced here keep their base behaviour.
AssetOps make_ops() {
    AssetOps ops = *xasset_base_ops();
    ops.destroy = op_destroy;
    ops.icon_id = op_icon;
    ops.touch = op_touch;
    ops.update_purge = op_update_purge;
    ops.hold = op_hold;
    ops.release_hold = op_release_hold;
    ops.recompute_size = op_recompute_size;
    ops.load_props = op_load_props;
    ops.save_props = op_save_props;
    ops.load_media = op_load_media;
    ops.save_media = op_save_media;
    return ops;
}
const AssetOps kNodeOps = make_ops();

// The icon's asset type name as a symbol; 0x80040014 without one.
VeaResult type_symbol(NodeId icon, uint32_t* out) {
    *out = 0;
    const uint16_t size = nd_get_attr_size_bytes(icon, XASSET_ATTR_TYPE);
    MemHandle block = size ? nd_copy_attr(icon, XASSET_ATTR_TYPE) : 0;
    if (!block) return VEA_E_NOT_READY;
    std::string name(static_cast<const char*>(mem_lock(block)), size);
    mem_unlock(block);
    mem_free(block);
    // The attribute's size may count bytes past the terminator, which would otherwise become part
    // of the symbol's name.
    name = name.c_str();   // up to its NUL
    if (name.empty()) return VEA_E_NOT_READY;
    *out = symd_string_to_symbol(name.c_str(), 0);
    return *out ? VEA_OK : VEA_E_OUT_OF_MEMORY;
}

VeaResult set_up(AssetNode* n, const AssetTypeEntry& type, int32_t argument) {
    VeaResult r = xasset_attach_registration(&n->base, type.registration);
    if (r != VEA_OK) return r;
    // The property on the icon outlives the node, so first initialisation is not repeated when a
    // node is rebuilt. It is set only on success, so a failed attempt is tried again next time.
    if (nd_get_prop(n->icon, IXASSET_PROP_INITIALISED)) return xasset_ensure_props(&n->base);
    r = xasset_first_init(&n->base, argument);
    if (r == VEA_OK) nd_set_prop(n->icon, IXASSET_PROP_INITIALISED, 1);
    return r;
}

int32_t cache_bytes() {
    // The total is 64-bit but the callback returns 32 bits: 3,000,000,000 is reported as
    // 2,147,483,647.
    return static_cast<int32_t>(std::min<int64_t>(ixasset_total_size(), INT32_MAX));
}
void cache_release(int32_t bytes) { ixasset_purge(bytes); }

}  // namespace

VeaResult ixasset_init() {
    ixasset_clear_store();
    RmOuterCache c;
    c.bytes = cache_bytes;
    c.oldest_use = ixasset_oldest_touch;
    c.release = cache_release;
    rm_set_outer_cache(RM_CACHE_MEDIA, &c);
    return VEA_OK;
}

void ixasset_shutdown() {
    ixasset_clear_store();
    rm_set_outer_cache(RM_CACHE_MEDIA, nullptr);
}

// Returns the existing node or builds one; argument matters only when the icon has not been
// initialised before. On failure out stays null.
VeaResult ixasset_get_node(NodeId icon, int32_t argument, AssetNode** out) {
    *out = ixasset_find_node(icon);
    if (*out) return VEA_OK;
    uint32_t symbol = 0;
    VeaResult r = type_symbol(icon, &symbol);
    if (r != VEA_OK) return r;
    AssetTypeEntry type;
    if (!xasstreg_find_actor_type(symbol, &type)) return VEA_E_TYPE_UNKNOWN;
    auto* n = new AssetNode{};
    xasset_init(&n->base);
    n->base.ops = &kNodeOps;
    n->icon = icon;
    // Entered before set-up, so a lookup by icon made during set-up finds this node. A failed
    // set-up must therefore take it out again before destroying it.
    g_table.insert(position(icon), Entry{icon, n});
    r = set_up(n, type, argument);
    if (r != VEA_OK) {
        ixasset_remove(icon);
        ixasset_destroy(n);
        return r;
    }
    *out = n;
    return VEA_OK;
}

AssetNode* ixasset_find_node(NodeId icon) {
    auto at = position(icon);
    return at != g_table.end() && at->icon == icon ? at->node : nullptr;
}

AssetActor* ixasset_get_sprite(AssetNode* node) { return node ? node->base.actors : nullptr; }

void ixasset_destroy(AssetNode* node) {
    if (node) node->base.ops->destroy(&node->base);
}

void ixasset_clear_store() {
    while (!g_table.empty()) {
        AssetNode* n = g_table.back().node;
        // The entry goes first, so no lookup can return a node that is being destroyed.
        g_table.pop_back();
        ixasset_destroy(n);
    }
}

void ixasset_drop_idle() {
    // Icons are collected first because removing entries while walking the table would invalidate
    // the iteration.
    std::vector<NodeId> idle;
    for (const Entry& e : g_table)
        if (!e.node->base.actors) idle.push_back(e.icon);
    for (NodeId icon : idle) ixasset_destroy(ixasset_remove(icon));
}

int ixasset_count() { return static_cast<int>(g_table.size()); }

// Positions count from 1: with three nodes, 1 to 3 are valid, while 0 and 4 give null.
AssetNode* ixasset_node_at(int position) {
    if (position < 1 || position > ixasset_count()) return nullptr;
    return g_table[static_cast<size_t>(position) - 1].node;
}

// Only takes the entry out; the caller then owns the node and must pass it to ixasset_destroy.
AssetNode* ixasset_remove(NodeId icon) {
    auto at = position(icon);
    if (at == g_table.end() || at->icon != icon) return nullptr;
    AssetNode* n = at->node;
    g_table.erase(at);
    return n;
}

AssetNode* ixasset_find_by_asset(const IVeaAsset* asset) {
    // Without this check, null would match the first node that has no asset.
    if (!asset) return nullptr;
    for (const Entry& e : g_table)
        if (e.node->base.asset == asset) return e.node;
    return nullptr;
}

NodeId ixasset_icon_of_asset(const IVeaAsset* asset) {
    AssetNode* n = ixasset_find_by_asset(asset);
    return n ? n->icon : 0;
}

int64_t ixasset_total_size() { return g_total; }

int64_t ixasset_purgeable_size() {
    int64_t sum = 0;
    for (AssetNode* n = g_head; n; n = n->next) sum += n->size;
    return sum;
}

// The tail holds the earliest touch. An empty list answers with the largest 32-bit value, so it
// does not look old.
uint32_t ixasset_oldest_touch() { return g_tail ? g_tail->touched : 0xFFFFFFFFu; }

int64_t ixasset_purge(int64_t bytes) {
    int64_t counted = 0;
    while (g_tail && counted < bytes) {
        AssetNode* n = g_tail;
        // Read before the media is freed, since freeing may recompute the size.
        counted += n->size;
        xasset_free_media(&n->base);   // its update takes it off the list
        // Does nothing if the node is already off the list; otherwise it guarantees that the loop
        // moves on.
        unlink(n);
    }
    return counted;
}

void ixasset_ensure_free(int32_t bytes) {
    for (;;) {
        const int32_t available = mem_get_available();
        if (available >= bytes || !g_tail) return;
        // Asks only for the shortfall: wanting 1000 with 400 available purges 600. Memory is then
        // measured again, as the sizes counted need not equal the memory gained. Each pass takes
        // at least one node off the list, so the loop ends.
        if (ixasset_purge(static_cast<int64_t>(bytes) - available) <= 0 && !g_tail) return;
    }
}

// Returns 8 when the allowance is too small or loading runs out of memory, and 0 otherwise, even
// for other failures. With an allowance of 100, a 40-byte object leaves 60; a following 70-byte
// one returns 8 and leaves the 60 untouched.
int ixasset_preload_icon(NodeId icon, int64_t* allowance) {
    AssetNode* n = nullptr;
    if (ixasset_get_node(icon, 0, &n) != VEA_OK) return n ? 0 : 0;
    if (n->base.media_loaded) return 0;
    const uint32_t object = ixasset_content_object(icon);
    const int32_t expanded = object ? rm_get_object_size(object, 1) : 0;
    if (allowance && expanded > 0) {
        if (*allowance < expanded) return 8;
        *allowance -= expanded;
    }
    return xasset_ensure_media(&n->base) == VEA_E_OUT_OF_MEMORY ? 8 : 0;
}

void ixasset_unload_icon(NodeId icon) {
    AssetNode* n = ixasset_find_node(icon);
    // A node that still has actors is kept.
    if (n && !n->base.actors) ixasset_destroy(ixasset_remove(icon));
    const uint32_t object = ixasset_content_object(icon);
    // Users are counted after the node has gone, so a use it gave up no longer blocks the purge.
    if (object && rm_get_users(object) <= 0) rmlru_purge_object(object);
}

void ixasset_set_url_opener(IxassetUrlOpener opener) { g_url_opener = opener; }
IxassetUrlOpener ixasset_url_opener() { return g_url_opener; }
