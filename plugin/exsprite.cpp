// Sprite icons (see exsprite.h): the actor table, creating the object,
// the display-object handler, redraw and capability requests, and the
// Sprite executor.
#include "plugin/exsprite.h"

#include <cstring>
#include <map>

#include "flow/exdisp.h"
#include "flow/exidle.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/exwind.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "plugin/ixasset.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/vgctx.h"
#include "plugin/viewer.h"
#include "plugin/vurgn.h"
#include "plugin/xasset.h"
#include "present/scr.h"
#include "script/exstate.h"

namespace {

// Pairs an actor with its sprite services. The table holds a reference to the services alone; the
// actor is kept as a bare pointer, so its entry must go when its asset lets go of it (actor_gone
// does this).
struct ActorEntry {
    IVeaActor* actor;
    IVeaSpriteCallback* services;
};
// Sprite records store a handle and not a pointer, so a stale record finds nothing here instead of
// reaching a dead actor.
std::map<uint32_t, ActorEntry> g_actors;
// 0 is kept free to mean "no actor" in a record.
uint32_t g_next_handle = 1;

// The one update region the redraw requests reuse.
IVeaUpdateRegion* g_region = nullptr;
// A second interface of the same object as g_region, with a reference of its own; the two are set
// and released together.
IVeaUpdateRegionSetup* g_region_setup = nullptr;

// These four read the kind data straight from the record. The actor and the node are looked up
// afresh at each call, so either may come back null.
uint32_t handle_of(const uint8_t* r) { return mem_get_u32(r + EXSPRITE_OFF_ACTOR); }
NodeId icon_of(const uint8_t* r) { return mem_get_u32(r + EXSPRITE_OFF_ICON); }
IVeaActor* actor_of(const uint8_t* r) { return exsprite_actor(handle_of(r)); }
AssetNode* node_of(const uint8_t* r) { return ixasset_find_node(icon_of(r)); }

// ---- the records handed to the actor ----------------------------------------------------

constexpr uint32_t kInkKey = 0x02070470;   // icon-type part byte 7, bits 4-6

// Maps the icon's stored ink choice to the number the actor is given, for example 1 becomes 36.
// Values without a case, such as 4 to 6, give ink 0.
int32_t ink_of(NodeId icon) {
    switch (nd_get_prop(icon, kInkKey)) {
        case 0: return 8;
        case 1: return 36;
        case 2: return 2;
        case 3: return 3;
        case 7: return 9;
        default: return 0;
    }
}

// Writes a colour as three bytes, lowest byte of the stored value first, then a constant 1:
// 0x00332211 becomes 0x11, 0x22, 0x33, 1. The fallback stays when the attribute is shorter than
// four bytes or can't be copied.
void colour_of(NodeId icon, uint16_t tag, uint32_t fallback, uint8_t out[4]) {
    uint32_t rgb = fallback;
    if (nd_get_attr_size_bytes(icon, tag) >= 4) {
        if (MemHandle h = nd_copy_attr(icon, tag)) {
            rgb = mem_get_u32(static_cast<const uint8_t*>(mem_lock(h)));
            mem_unlock(h);
            mem_free(h);
        }
    }
    out[0] = static_cast<uint8_t>(rgb);
    out[1] = static_cast<uint8_t>(rgb >> 8);
    out[2] = static_cast<uint8_t>(rgb >> 16);
    out[3] = 1;
}

// Builds the description that goes with the actor's calls. It is made anew for each call, so the
// actor sees the record's bounds and the icon's attributes as they are at that moment.
VeaSpriteInfo info_of(const uint8_t* r) {
    VeaSpriteInfo info{};
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    // The actor's rectangle runs top, left, bottom, right, unlike Rect, which is built as left,
    // top, right, bottom.
    info.rect[0] = b.top;
    info.rect[1] = b.left;
    info.rect[2] = b.bottom;
    info.rect[3] = b.right;
    info.level = (dobj_flags(r) & DOBJ_LEVEL8) ? 2 : 1;
    const NodeId icon = icon_of(r);
    // 0x40 is set for every sprite; the icon's flag 0x400 adds 4, so the result is 0x40 or 0x44.
    info.options = ((exdata_get_flags(icon) & 0x400) ? 4 : 0) | 0x40;
    info.ink = ink_of(icon);
    colour_of(icon, EXSPRITE_ATTR_FORE, 0, info.fore);
    colour_of(icon, EXSPRITE_ATTR_BACK, 0xFFFFFF, info.back);
    xasset_window_state(info.window_state);
    return info;
}

// Without a message the position stays 0, 0; the ticks and modifier keys are read now, not taken
// from the message.
VeaSpriteEvent event_of(int32_t kind, const DisplayMessage* m) {
    VeaSpriteEvent e{};
    e.kind = kind;
    if (m) {
        e.y = m->y;
        e.x = m->x;
    }
    e.ticks = pf::GetTickCount();
    e.modifiers = xasset_modifier_keys();
    return e;
}

// Returns what the actor wrote to handled. That starts at 0, so a missing actor and one that
// writes nothing both count as not handled.
int32_t send_event(uint8_t* r, const VeaSpriteEvent& e) {
    IVeaActor* a = actor_of(r);
    if (!a) return 0;
    const VeaSpriteInfo info = info_of(r);
    int32_t handled = 0;
    a->vt->Event(a, &info, &e, &handled);
    vea_door_rethrow();
    return handled;
}

void notice(uint8_t* r, int32_t code, intptr_t argument = 0) {
    if (IVeaActor* a = actor_of(r)) a->vt->Notice(a, code, argument);
    vea_door_rethrow();
}

// The right and bottom edges are outside: with left 10 and right 20, x 19 is in and x 20 is not.
bool inside(const uint8_t* r, int32_t x, int32_t y) {
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

// ---- the update region ---------------------------------------------------------------------

bool region_ready() {
    // Created on first need and then kept. After a failure g_region is still null, so the next
    // request tries again.
    if (g_region) return true;
    const VeaGuid cls = VEA_CLSID_UPDATE_REGION, iid = VEA_IID_UPDATE_REGION, setup = VEA_IID_UPDATE_REGION_SETUP;
    void* a = nullptr;
    void* b = nullptr;
    if (vea_create_and_query(&cls, &iid, &a, &setup, &b) != VEA_OK) return false;
    g_region = static_cast<IVeaUpdateRegion*>(a);
    g_region_setup = static_cast<IVeaUpdateRegionSetup*>(b);
    return true;
}

// Clearing the pointers lets region_ready make a new region if one is asked for later, and makes a
// second call harmless.
void region_free() {
    if (g_region_setup) g_region_setup->vt->Release(g_region_setup);
    if (g_region) g_region->vt->Release(g_region);
    g_region = nullptr;
    g_region_setup = nullptr;
}

// Asks the actor what it changed; true when it reported anything.
bool refresh_region(uint8_t* r) {
    IVeaActor* a = actor_of(r);
    if (!a || !region_ready()) return false;
    // One region serves all sprites, so it has to be bound to this record's id before the actor
    // reports into it.
    g_region_setup->vt->Bind(g_region_setup, dml_rec_id(r));
    // The changed mark is shared too; without this, a change reported for an earlier sprite would
    // be counted as this one's.
    vurgn_clear_changed();
    const VeaSpriteInfo info = info_of(r);
    a->vt->UpdateRegion(a, &info, g_region);
    vea_door_rethrow();
    return vurgn_changed();
}

// ---- messages ------------------------------------------------------------------------------

void draw(uint8_t* r, DisplayMessage* m) {
    IVeaActor* a = actor_of(r);
    if (!a || !m || !m->dc) return;
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    if (!rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &b, m->dc)) return;
    IVeaGraphicsContext* gc = nullptr;
    // The window is passed along only for an object with DOBJ_LEVEL8, the same flag that makes
    // info_of report level 2.
    const pf::HWND window = (dobj_flags(r) & DOBJ_LEVEL8) ? scr_get_window() : 0;
    if (vea_new_graphics_context(m->dc, window, &gc) == VEA_OK && gc) {
        const VeaSpriteInfo info = info_of(r);
        a->vt->Draw(a, &info, gc);
        gc->vt->Release(gc);
    }
    // Takes the clip off again whether or not the actor drew, as the device context goes on to be
    // used by others.
    pf::SelectClipRgn(m->dc, 0);
    // Where it was drawn before is what a move leaves to repair.
    const Rect last = dobj_get_rect(r, EXSPRITE_OFF_DRAWN);
    // If the sprite was last drawn at left 10 and is now at left 50, the old rectangle goes to the
    // repair field and the new one becomes the drawn one. Message 85 later invalidates the repair
    // field.
    if (std::memcmp(&last, &b, sizeof b) != 0) {
        // An empty last rectangle means the sprite hasn't been drawn yet, so there is nothing to
        // repair.
        if (last.right > last.left) dobj_put_rect(r, EXSPRITE_OFF_REPAIR, last);
        dobj_put_rect(r, EXSPRITE_OFF_DRAWN, b);
    }
    vea_door_rethrow();
}

// The bounds are tested first, so the actor is asked only about points within them. A hit is
// answered with -1, and a failed call counts as a miss.
int32_t hit_test(uint8_t* r, DisplayMessage* m) {
    IVeaActor* a = actor_of(r);
    if (!a || !m || !inside(r, m->x, m->y)) return 0;
    const VeaSpriteInfo info = info_of(r);
    // The actor takes the point as vertical, then horizontal.
    const int32_t point[2] = {m->y, m->x};
    int32_t hit = 0;
    const VeaResult rc = a->vt->HitTest(a, &info, point, &hit);
    vea_door_rethrow();
    return rc == VEA_OK && hit ? -1 : 0;
}

// Virtual keys that reach the actor as (character, key code).
struct KeyMap {
    // The Windows virtual key this row is looked up by.
    int vk;
    int32_t character, code;
};
// Covers Backspace, Enter, End, Home, the arrows, Delete and F1 to F12. Enter (13), for example,
// is sent as character 13 with key code 36.
constexpr KeyMap kKeys[] = {{8, 8, 51},     {13, 13, 36},   {35, 4, 119},   {36, 1, 115},   {37, 28, 123},
                            {38, 30, 126},  {39, 29, 124},  {40, 31, 125},  {46, 127, 117}, {112, 16, 122},
                            {113, 16, 120}, {114, 16, 99},  {115, 16, 118}, {116, 16, 96},  {117, 16, 97},
                            {118, 16, 98},  {119, 16, 100}, {120, 16, 101}, {121, 16, 109}, {122, 16, 103},
                            {123, 16, 111}};

int32_t key_down(uint8_t* r, DisplayMessage* m) {
    const uint32_t key = m ? m->key : 0;
    // Bit 0x10000 marks the keys handled here; exasset_sprite_proc passes keys without it to the
    // actor under message 64.
    if (!(key & 0x10000)) return 0;
    if (key & (0x20000 | 0x40000 | 0x80000)) return 1;   // with modifiers: not passed
    const int vk = static_cast<int>(key & 0xFFFF);
    VeaSpriteEvent e = event_of(9, m);
    // A key not in the table keeps its virtual key as the character and a key code of 0: key 65 is
    // sent as 65, 0.
    e.character = vk;
    for (const KeyMap& k : kKeys)
        if (k.vk == vk) {
            e.character = k.character;
            e.key_code = k.code;
        }
    return send_event(r, e);
}

// Does nothing when the handle is 0 or stale, so it may be called twice for one record.
void release_actor(uint8_t* r) {
    const uint32_t handle = handle_of(r);
    IVeaActor* a = exsprite_actor(handle);
    if (!a) return;
    // The entry goes before the asset releases the actor, so a gone hook run by that release finds
    // nothing left to drop. The pointer was fetched above because the handle no longer leads to
    // it.
    exsprite_forget_actor(handle);
    mem_put_u32(r + EXSPRITE_OFF_ACTOR, 0);
    if (AssetNode* n = node_of(r)) xasset_release_actor(&n->base, a);
}

// One animation step. The first test matches exsprite_needs_steps and the two must stay alike, or
// objects would be stepped for nothing or not at all. With quiet 1 and flags 0x01, the region is
// refreshed and a snapshot event sent, but no event 13.
void step(uint8_t* r) {
    const VeaActorCaps caps = exsprite_get_caps(r);
    if (!(caps.quiet & 1) || (caps.flags & 0x81)) refresh_region(r);
    if (caps.flags & 0x80) send_event(r, event_of(13, nullptr));
    if (caps.flags & 0x01) {
        // The actor is looked up again, since the calls above ran its code. It comes before the
        // snapshot is built, so the early return leaves no snapshot without its
        // xasset_snapshot_done.
        IVeaActor* a = actor_of(r);
        if (!a) return;
        VeaSpriteEvent e;
        xasset_build_snapshot(&e, 0);
        const VeaSpriteInfo info = info_of(r);
        int32_t handled = 0;
        a->vt->Event(a, &info, &e, &handled);
        xasset_snapshot_done(&e);
        vea_door_rethrow();
    }
}

// Turns a mouse message into the actor's event number, mostly by whether the point is inside the
// bounds. Actors without capability 0x02 leave the mouse to the default handler.
int32_t mouse(uint8_t* r, int code, DisplayMessage* m) {
    if (!(exsprite_get_caps(r).flags & 0x02)) return dobj_default_proc(r, code, m);
    const bool over = m && inside(r, m->x, m->y);
    const bool flag = m && m->word != 0;
    switch (code) {
        case 4:
        // Message 4 or 84 at a point inside gives event 3, outside gives 4; a missing message
        // counts as outside.
        case 84: return send_event(r, event_of(over ? 3 : 4, m));
        case 51: return send_event(r, event_of(over ? 7 : 8, m));
        case 6:
        case 50:
            // A sprite that takes keys gets the keyboard focus with the
            // press (an object of the presentation's registry only).
            if ((exsprite_get_caps(r).flags & 0x04) && exobj_is_registry(r))
                exwind_set_focus(icon_of(r), exobj_sub_of(r));
            // A nonzero word picks the higher number of each pair: event 2 over 1 here, 6 over 5
            // for message 50. The answer is reduced to 1 or 0.
            if (code == 6) return send_event(r, event_of(flag ? 2 : 1, m)) ? 1 : 0;
            return send_event(r, event_of(flag ? 6 : 5, m)) ? 1 : 0;
        case 79: return send_event(r, event_of(23, m));
        case 80: return send_event(r, event_of(24, m));
        default: return send_event(r, event_of(25, m));
    }
}

// Message 66: the actor's data, after its u32 length, to the save callback.
int32_t save(uint8_t* r, DisplayMessage* m) {
    auto io = reinterpret_cast<DobjIo>(m ? m->io : nullptr);
    IVeaActor* a = actor_of(r);
    if (!io || !a) return 0;
    MemHandle data = 0;
    uint32_t size = 0;
    if (vea_save_object_data(reinterpret_cast<VeaUnknown*>(a), &data, &size) != VEA_OK) return 0;
    MemHandle block = mem_alloc(static_cast<int32_t>(size + 4), MEM_MOVEABLE | MEM_ZEROINIT);
    if (block) {
        auto* p = static_cast<uint8_t*>(mem_lock(block));
        mem_put_u32(p, size);
        // With no data the handle may be 0, so it is locked only when there is something to copy.
        // The block then holds just a length of 0.
        if (size) std::memcpy(p + 4, mem_lock(data), size);
        if (size) mem_unlock(data);
        mem_unlock(block);
        io(block, 1, m->argument, dml_rec_id(r));
        mem_free(block);
    }
    if (data) mem_free(data);
    return 0;
}

// Message 67: a new actor for the restored object, given its data.
int32_t restore(uint8_t* r, DisplayMessage* m) {
    auto io = reinterpret_cast<DobjIo>(m ? m->io : nullptr);
    // A record read back holds no actor; one still live goes first.
    release_actor(r);
    // release_actor leaves the field alone when the table doesn't know the handle, so a stale
    // number read back with the record is cleared here.
    mem_put_u32(r + EXSPRITE_OFF_ACTOR, 0);
    AssetNode* node = nullptr;
    int error = ixasset_get_node(icon_of(r), 0, &node) == VEA_OK ? 0 : EXSPRITE_ERR_DAMAGED;
    if (!error) error = viewer_make_actor_object_ex(nullptr, r, node, 0, 0, 0, nullptr) == VEA_OK ? 0 : 8008;
    MemHandle block = io && !error ? io(0, 1, m->argument, dml_rec_id(r)) : 0;
    if (block) {
        const int32_t have = mem_get_size(block);
        const auto* p = static_cast<const uint8_t*>(mem_lock(block));
        const uint32_t length = have >= 4 ? mem_get_u32(p) : 0;
        // The sum is made in 64 bits: a damaged length of 0xFFFFFFFF plus 4 would wrap to 3 in 32
        // bits and pass the check.
        if (have < 4 || static_cast<uint64_t>(length) + 4 > static_cast<uint64_t>(have)) {
            error = EXSPRITE_ERR_DAMAGED;
        } else if (length) {
            MemHandle data = mem_alloc_copy(p + 4, static_cast<int32_t>(length));
            if (!data || vea_load_object_data(reinterpret_cast<VeaUnknown*>(actor_of(r)), data, length) != VEA_OK)
                error = EXSPRITE_ERR_DAMAGED;
        }
        mem_unlock(block);
        mem_free(block);
    }
    if (error) {
        // An inert deleted object that the default handler draws.
        release_actor(r);
        dobj_mark_deleted(r);
        return 0;
    }
    // The handle is read again here because the record now belongs to the new actor, whose
    // services have yet to learn their sprite and asset.
    if (IVeaSpriteCallback* s = exsprite_services(handle_of(r))) {
        s->vt->BindSprite(s, dml_rec_id(r));
        s->vt->BindAsset(s, node->base.asset);
    }
    // The counterpart of notice 15, which goes out under the same capability before an actor is
    // released.
    if (exsprite_get_caps(r).flags & 0x40) notice(r, 14);
    vea_door_rethrow();
    return 0;
}

}  // namespace

// ---- the actor table ----------------------------------------------------------------------

uint32_t exsprite_add_actor(IVeaActor* actor, IVeaSpriteCallback* services) {
    if (!actor) return 0;
    // When the counter wraps round it skips 0, which is also the answer for a null actor.
    if (g_next_handle == 0) g_next_handle = 1;
    const uint32_t h = g_next_handle++;
    if (services) services->vt->AddRef(services);
    g_actors[h] = ActorEntry{actor, services};
    return h;
}

IVeaActor* exsprite_actor(uint32_t handle) {
    auto it = g_actors.find(handle);
    return it == g_actors.end() ? nullptr : it->second.actor;
}

IVeaSpriteCallback* exsprite_services(uint32_t handle) {
    auto it = g_actors.find(handle);
    return it == g_actors.end() ? nullptr : it->second.services;
}

void exsprite_forget_actor(uint32_t handle) {
    auto it = g_actors.find(handle);
    if (it == g_actors.end()) return;
    IVeaSpriteCallback* s = it->second.services;
    // The entry leaves the table before its services are released, so a lookup made during that
    // release already finds the handle gone.
    g_actors.erase(it);
    if (s) s->vt->Release(s);
    vea_door_rethrow();
}

// Stores the capabilities in 16 bytes: flags at 0, quiet at 4, the two draw methods at 8 and 12.
// The gaps are zeroed, and exsprite_get_caps must read the same offsets.
void exsprite_put_caps(uint8_t* r, const VeaActorCaps& caps) {
    uint8_t* p = r + EXSPRITE_OFF_CAPS;
    std::memset(p, 0, 16);
    p[0] = caps.flags;
    p[4] = caps.quiet;
    mem_put_u32(p + 8, static_cast<uint32_t>(caps.draw_method_a));
    mem_put_u32(p + 12, static_cast<uint32_t>(caps.draw_method_b));
}

VeaActorCaps exsprite_get_caps(const uint8_t* r) {
    const uint8_t* p = r + EXSPRITE_OFF_CAPS;
    VeaActorCaps caps{};
    caps.flags = p[0];
    caps.quiet = p[4];
    caps.draw_method_a = static_cast<int32_t>(mem_get_u32(p + 8));
    caps.draw_method_b = static_cast<int32_t>(mem_get_u32(p + 12));
    return caps;
}

// With quiet 1 and flags 0 an actor needs no steps; clearing quiet bit 0, or setting flag 0x01 or
// 0x80, asks for them.
bool exsprite_needs_steps(const VeaActorCaps& caps) { return !(caps.quiet & 1) || (caps.flags & 0x81); }

// ---- creating the object ------------------------------------------------------------------

namespace {

// Draw method 2 in either field gives mode 8 whatever the layer; otherwise a layer above 0 gives
// 4, and 0 or below gives 2.
uint16_t mode_for(const VeaActorCaps& caps, int32_t layer) {
    if (caps.draw_method_a == 2 || caps.draw_method_b == 2) return 8;
    return layer > 0 ? 4 : 2;
}

// The mode is itself a flag bit in the record, which exasset_refresh_caps relies on to see whether
// it has changed.
uint16_t flags_for(const VeaActorCaps& caps, uint16_t mode) {
    uint16_t f = static_cast<uint16_t>(DOBJ_DRAWS | mode);
    if (mode == 8) f |= DOBJ_COVERS;
    if (caps.flags & 0x02) f |= DOBJ_MOUSE_OVER;
    return f;
}

// The asset's bounds fitted into the icon's stored size (top-left at the
// origin), moved to the icon's position.
Rect bounds_for(AssetNode* node, NodeId icon) {
    AssetRect a{};
    xasset_get_bounds(&node->base, &a);
    Rect b{a.left, a.top, a.right, a.bottom};
    int32_t size[2] = {};
    // A stored size replaces the asset's own bounds entirely; without one those bounds stand.
    if (nd_get_attr_size(icon, EXSPRITE_ATTR_SIZE, size)) b = Rect{0, 0, size[0], size[1]};
    int32_t at[2] = {};
    if (nd_get_attr_point(icon, EXDISP_ATTR_POINT, at)) {
        const int32_t w = b.right - b.left, h = b.bottom - b.top;
        // Only the position changes: a 100 by 50 size placed at 20, 30 gives left 20, top 30,
        // right 120, bottom 80. An icon without a stored position skips this.
        b = Rect{at[0], at[1], at[0] + w, at[1] + h};
    }
    return b;
}

}  // namespace

// Works in order: the asset's node, a blank record, the actor, then the bounds and flags, and last
// the finished display object. The capabilities are read from the record, so they count only once
// the actor has been made.
uint32_t exasset_create_object(NodeId icon, uint16_t sub) {
    AssetNode* node = nullptr;
    VeaResult r = ixasset_get_node(icon, 0, &node);
    uint8_t record[EXSPRITE_RECORD_SIZE] = {};
    if (r == VEA_OK) {
        dobj_init_record(record, EXSPRITE_RECORD_SIZE, EXSPRITE_HANDLER, 0, Rect{});
        r = viewer_make_actor_object_ex(nullptr, record, node, 0, 0, 0, nullptr);
    }
    if (r != VEA_OK) {
        ex_report_icon_error(icon, vea_map_error(r));
        return 0;
    }
    // The bounds once the actor is made: its media, which may hold them,
    // is loaded by then.
    dobj_put_rect(record, DOBJ_OFF_BOUNDS, bounds_for(node, icon));
    const VeaActorCaps caps = exsprite_get_caps(record);
    const int32_t layer = exdisp_layer_of(icon);
    const uint16_t mode = mode_for(caps, layer);
    dobj_set_flags(record, flags_for(caps, mode));
    (void)sub;
    uint32_t id = 0;
    r = viewer_finish_actor_object(nullptr, record, node, mode, layer, &id);
    if (r != VEA_OK) ex_report_icon_error(icon, vea_map_error(r));
    return id;
}

// Routes display messages to the actor, using the capability bits in the record to decide what it
// hears about. Messages it didn't ask for mostly fall to the default handler.
int32_t exasset_sprite_proc(uint8_t* r, int code, DisplayMessage* m) {
    // An object with no live actor behaves as a plain one. Message 67 is let through because a
    // restored record has no actor until restore makes it.
    if (!actor_of(r) && code != 67) return dobj_default_proc(r, code, m);
    const VeaActorCaps caps = exsprite_get_caps(r);
    switch (code) {
        case 0:
            draw(r, m);
            return 0;
        case 1: return hit_test(r, m);
        case 4:
        case 6:
        case 50:
        case 51:
        case 79:
        case 80:
        case 81:
        case 84: return mouse(r, code, m);
        case 61: return (caps.flags & 0x04) ? key_down(r, m) : dobj_default_proc(r, code, m);
        case 63: {
            if (!(caps.flags & 0x04)) return dobj_default_proc(r, code, m);
            VeaSpriteEvent e = event_of(10, m);
            e.character = m ? static_cast<int32_t>(m->key & 0xFFFF) : 0;
            return send_event(r, e);
        }
        // Takes keys without bit 0x10000, where key_down takes those with it, so both send event 9
        // but for separate keys. The character is passed as it is and the key code stays 0.
        case 64: {
            if (!(caps.flags & 0x04) || !m || (m->key & 0x10000)) return dobj_default_proc(r, code, m);
            VeaSpriteEvent e = event_of(9, m);
            e.character = static_cast<int32_t>(m->key & 0xFFFF);
            return send_event(r, e);
        }
        case 62:
            if (!(caps.flags & 0x04)) return dobj_default_proc(r, code, m);
            return send_event(r, event_of(m && m->word ? 11 : 12, m)) ? 1 : 0;
        case 65:
            if (caps.flags & 0x20) notice(r, m && m->word ? 16 : 17);
            return 0;
        case 38:
            if (caps.flags & 0x10) notice(r, 18);
            return dobj_default_proc(r, code, m);
        // An actor with both capabilities hears 17 before 19, and both before the default handler
        // acts.
        case 39:
            if (caps.flags & 0x20) notice(r, 17);
            if (caps.flags & 0x10) notice(r, 19);
            return dobj_default_proc(r, code, m);
        case 82:
            if (caps.flags & 0x01) notice(r, 0);
            return 0;
        case 83:
            if (caps.flags & 0x10) notice(r, 20);
            return 0;
        case 12:
        case 27:
            // The notice has to come before release_actor, after which the record no longer leads
            // to an actor.
            if (caps.flags & 0x40) notice(r, 15);
            release_actor(r);
            return dobj_default_proc(r, code, m);
        case 15:
            step(r);
            return 0;
        case 66: return save(r, m);
        case 67: return restore(r, m);
        case 85: {
            const Rect repair = dobj_get_rect(r, EXSPRITE_OFF_REPAIR);
            if (repair.right > repair.left) {
                dobj_invalidate_rect(r, repair);
                // Emptied once used, so the same area isn't invalidated again until the sprite
                // moves.
                dobj_put_rect(r, EXSPRITE_OFF_REPAIR, Rect{});
            }
            return 0;
        }
        default: return dobj_default_proc(r, code, m);
    }
}

namespace {

// The main object of a Sprite icon, with the list locked; null otherwise.
uint8_t* sprite_object(uint32_t object) {
    uint8_t* r = exobj_find_by_id(object);
    if (!r) return nullptr;
    // exobj_find_by_id can return objects of other kinds. For those the list is unlocked here, so
    // callers unlock only after a non-null answer.
    if (mem_get_u32(exobj_tail(r) + EXOBJ_T_KIND) != EXSPRITE_HANDLER ||
        exobj_sub_of(r) != EXOBJ_SUB_MAIN || nd_get_type(exobj_icon_of(r)) != ICON_SPRITE) {
        dml_unlock(exobj_display_list());
        return nullptr;
    }
    return r;
}

bool is_quicktime(NodeId icon) {
    char name[32] = {};
    const uint16_t n = nd_get_attr_size_bytes(icon, XASSET_ATTR_TYPE);
    // At most 31 bytes are taken, so the zeroed buffer always ends the name for strcmp.
    if (!n || n >= sizeof name) return false;
    MemHandle h = nd_copy_attr(icon, XASSET_ATTR_TYPE);
    if (!h) return false;
    std::memcpy(name, mem_lock(h), n);
    mem_unlock(h);
    mem_free(h);
    return std::strcmp(name, "QuickTimeMedia") == 0;
}

}  // namespace

VeaResult exasset_invalidate(uint32_t object) {
    uint8_t* r = sprite_object(object);
    if (!r) return VEA_E_NO_DISPLAY_OBJECT;
    // The whole rectangle is the fallback when the actor reported no change or no region could be
    // made, and for this asset type alone.
    if (!refresh_region(r) && is_quicktime(icon_of(r))) dobj_invalidate_rect(r, dobj_get_rect(r, DOBJ_OFF_BOUNDS));
    dml_unlock(exobj_display_list());
    return VEA_OK;
}

VeaResult exasset_refresh_caps(uint32_t object) {
    uint8_t* r = sprite_object(object);
    if (!r) return VEA_E_NO_DISPLAY_OBJECT;
    IVeaActor* a = actor_of(r);
    VeaActorCaps caps = exsprite_get_caps(r);
    // Worked out before GetCaps overwrites caps, so that animation is switched only when the need
    // for it really changes.
    const bool stepped = exsprite_needs_steps(caps);
    if (a) a->vt->GetCaps(a, &caps);
    exsprite_put_caps(r, caps);
    if (exsprite_needs_steps(caps) != stepped) exobj_set_animated(r, exsprite_needs_steps(caps) ? 1 : 0);
    const uint16_t mode = mode_for(caps, exobj_get_layer_of(r));
    uint16_t f = dobj_flags(r);
    f = static_cast<uint16_t>(mode == 8 ? (f | DOBJ_COVERS) : (f & ~DOBJ_COVERS));
    dobj_set_flags(r, f);
    // A record in mode 2 whose actor now uses draw method 2 has no bit 8, so message 77 is sent
    // with word 8 to change it.
    const bool change = !(f & mode);
    if (change) {
        DisplayMessage m;
        m.word = static_cast<int16_t>(mode);
        dobj_send(r, 77, &m);
    }
    dml_unlock(exobj_display_list());
    // Waits until the list is unlocked, and runs only when the mode changed.
    if (change) scr_update_now();
    vea_door_rethrow();
    return VEA_OK;
}

// The shared region goes after the assets; a later refresh makes a new one.
void exasset_clear() {
    ixasset_clear_store();
    region_free();
}

// ---- the executor and start-up ----------------------------------------------------------------

namespace {

// Only entering the icon does anything: it shows the icon, erasing first and placing it in its
// layer again.
int sprite_executor(KernelMessage* m) {
    if (m->code == EXK_ENTER) exdisp_show_icon(static_cast<NodeId>(m->icon), EXDISP_ERASE_FIRST | EXDISP_RELAYER);
    return 0;
}

}  // namespace

namespace {

// An actor its asset let go of: its handle goes stale.
void actor_gone(IVeaActor* actor) {
    // The table is keyed by handle, so it is searched in full, and every entry for this actor
    // goes. Sprite records still holding such a handle then get null and fall to the default
    // handler.
    for (auto it = g_actors.begin(); it != g_actors.end();) {
        if (it->second.actor != actor) {
            ++it;
            continue;
        }
        IVeaSpriteCallback* s = it->second.services;
        // erase returns the next entry, which keeps the walk valid; the services are released
        // after it.
        it = g_actors.erase(it);
        if (s) s->vt->Release(s);
    }
}

// The stored copy of a sprite record: its actor handle means nothing in
// another run (message 67 makes a new actor).
void stored_form(uint8_t* r) { mem_put_u32(r + EXSPRITE_OFF_ACTOR, 0); }

}  // namespace

// Connects sprites to the rest of the player: the handler and kind for display objects, the
// executor and maker for icons, and the hooks that drop actors and assets. exsprite_remove must
// undo each of these.
void exsprite_install() {
    xasset_set_actor_gone_hook(actor_gone);
    dobj_set_handler(EXSPRITE_HANDLER, exasset_sprite_proc);
    exobj_set_kind(EXSPRITE_KIND, EXSPRITE_HANDLER);
    exobj_set_kind_saver(EXSPRITE_KIND, stored_form);
    exk_set_executor(ICON_SPRITE, sprite_executor);
    exdisp_set_sprite_maker(exasset_create_object);
    ex_register_module(EXMOD_SPRITES, exasset_module_state);
    exwindst_set_close_hook(exasset_clear);
}

void exsprite_remove() {
    xasset_set_actor_gone_hook(nullptr);
    exwindst_set_close_hook(nullptr);
    ex_register_module(EXMOD_SPRITES, nullptr);
    exdisp_set_sprite_maker(nullptr);
    exk_set_executor(ICON_SPRITE, nullptr);
    exobj_set_kind_saver(EXSPRITE_KIND, nullptr);
    exobj_set_kind(EXSPRITE_KIND, 0);
    dobj_set_handler(EXSPRITE_HANDLER, nullptr);
    // The region is also freed here, since the close hook that would do it has just been taken
    // off.
    region_free();
}
