// The display objects of imported media: their message handler (draw
// and hit-test through the sprite actor, save and restore, reload), the
// refresh trigger of a changed file name, and the group members that the
// graphic's imported-picture records become.
#include "playback/mimpdisp.h"

#include <cstring>

#include "flow/exidle.h"
#include "playback/mimpint.h"
#include "playback/mview.h"
#include "plugin/veahost.h"
#include "plugin/vgctx.h"
#include "present/pig.h"
#include "present/pigutl.h"
#include "present/rl.h"
#include "script/extrig.h"

namespace {

constexpr uint32_t kPictureData = 46;   // the stored object starts here in record 154

// The length is tested first, because a shorter record may not reach as far as the id words.
bool attached(const uint8_t* r) { return dml_rec_length(r) >= MIMP_DISPLAY_SIZE && mimp_object_of(r); }

int32_t vea_ink(uint16_t mode) {
    switch (mode) {
        case 0: return 8;
        case 1: return 36;
        case 2: return 1000;
        case 3: return 3;
        case 7: return 9;
        case 100: return 1001;
        case 101: return 1002;
        default: return 0;
    }
}

// The lowest byte comes first: 0x112233 gives 0x33, 0x22, 0x11. The top byte is ignored and the
// fourth output is always 1.
void split(uint32_t rgb, uint8_t out[4]) {
    out[0] = rgb & 0xFF;
    out[1] = (rgb >> 8) & 0xFF;
    out[2] = (rgb >> 16) & 0xFF;
    out[3] = 1;
}

// Vertical values come first here, unlike in Rect; the point in hit follows the same order.
void put_vea_rect(int32_t* out, const Rect& r) {
    out[0] = r.top;
    out[1] = r.left;
    out[2] = r.bottom;
    out[3] = r.right;
}

// The draw parameters: ink, colours, T in the rectangle, S after it.
VeaSpriteInfo draw_info(const uint8_t* r) {
    // The record must have an object, which attached has checked for messages. Drawing and
    // hit-testing both build their parameters here, so they agree on the placement.
    VeaSpriteInfo info{};
    ImportedMedia* o = mimp_object_of(r);
    const Rect d = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    Rect s{}, t{};
    media_imported_place(o->mode, o->align, mimp_natural_rect(o, mimp_wrapper_of(r), d), d, &s, &t);
    put_vea_rect(info.rect, t);
    put_vea_rect(info.reserved, s);
    info.level = 1;
    info.ink = vea_ink(mem_get_u16(r + MIMP_D_INK));
    split(mem_get_u32(r + MIMP_D_FORE), info.fore);
    split(mem_get_u32(r + MIMP_D_BACK), info.back);
    info.window_state[0] = info.window_state[1] = 1;
    return info;
}

void draw(uint8_t* r, int code, DisplayMessage* m) {
    IVeaActor* actor = mimp_actor_of(r);
    if (!m || !m->dc || !actor) return;
    const Rect bounds = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    // Code 10 draws straight into the given context. Otherwise the record's draw word selects a
    // clip first, and nothing is drawn if that fails.
    if (code != 10 && !rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &bounds, m->dc)) return;
    const VeaSpriteInfo info = draw_info(r);
    IVeaGraphicsContext* ctx = nullptr;
    if (vea_new_graphics_context(m->dc, 0, &ctx) == VEA_OK && ctx) {
        actor->vt->Draw(actor, &info, ctx);
        ctx->vt->Release(ctx);
    }
    vea_door_rethrow();
    // Takes off the clip selected above, so that it does not limit later drawing in the same
    // context.
    if (code != 10) pf::SelectClipRgn(m->dc, 0);
}

int32_t hit(uint8_t* r, DisplayMessage* m) {
    if (!m) return 0;
    const Rect d = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    // Right and bottom edges are outside: bounds from 10 to 20 are hit at 10 through 19.
    if (m->x < d.left || m->x >= d.right || m->y < d.top || m->y >= d.bottom) return 0;
    // With an actor, the sprite must confirm the point. Without one, as when the file is missing,
    // the whole rectangle counts as hit.
    if (IVeaActor* actor = mimp_actor_of(r)) {
        const VeaSpriteInfo info = draw_info(r);
        const int32_t point[2] = {m->y, m->x};
        int32_t found = 0;
        const VeaResult e = actor->vt->HitTest(actor, &info, point, &found);
        vea_door_rethrow();
        if (e != VEA_OK || !found) return 0;
    }
    m->result = 0xFFFFFFFFu;
    m->target_id = dml_rec_id(r);
    return -1;
}

// Only clears the words; whatever the ids name must be released beforehand or belong elsewhere.
void forget(uint8_t* r) {
    mem_put_u32(r + MIMP_D_OBJECT, 0);
    mem_put_u32(r + MIMP_D_WRAPPER, 0);
    mem_put_u32(r + MIMP_D_ACTOR, 0);
}

// The object pointer is fetched before its id is dropped. The actor and wrapper go before the
// object, which owns the source they were made from. The record's memory stays, so a caller can
// still step on from it.
void destroy_all(uint8_t* r) {
    ImportedMedia* o = mimp_object_of(r);
    extrig_remove_kind(mem_get_u32(r + MIMP_D_ICON), EXTRIG_KIND_MEDIA_OBJECT);
    mimp_release_asset(r);
    mimp_handle_drop(mem_get_u32(r + MIMP_D_OBJECT));
    forget(r);
    if (o) o->ops->destroy(o, 1);
}

// Attaches the record's object again and tells the object its new place.
void attach_again(uint8_t* r) {
    ImportedMedia* o = mimp_object_of(r);
    if (!o) return;
    // The status is not passed on: after a failure the record has no actor, and draw then does
    // nothing.
    o->ops->attach_to_display(o, 0, r);
    DisplayMessage m;
    dobj_send(r, 8, &m);
    // In mode 2 the attach has rewritten the bounds to T, so the new rectangle is sent out as a
    // message of its own.
    if (o->mode == 2) {
        DisplayMessage place;
        place.rect = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        dobj_send(r, 11, &place);
        DisplayMessage again;
        dobj_send(r, 8, &again);
    }
}

// Size and contents are both asked for with mode 0, so they must agree. The block is freed
// straight after the callback, which has to be done with it by then. The outcome goes into the
// message's word.
void save(uint8_t* r, DisplayMessage* m) {
    ImportedMedia* o = mimp_object_of(r);
    const uint32_t n = o->ops->write_size(o, 0);
    MemHandle block = mem_alloc(static_cast<int32_t>(n), 0);
    if (!block) {
        m->word = MOBJ_ERR_NO_MEMORY;
        return;
    }
    auto* bytes = static_cast<uint8_t*>(mem_lock(block));
    std::memset(bytes, 0, n);
    const int e = o->ops->write(o, bytes, 0);
    mem_unlock(block);
    if (!e && m->io) reinterpret_cast<DobjIo>(m->io)(block, 1, m->argument, dml_rec_id(r));
    mem_free(block);
    m->word = static_cast<int16_t>(e);
}

// The saved ids belonged to another run: they are dropped, never used.
void restore(uint8_t* r, DisplayMessage* m) {
    if (dml_rec_length(r) < MIMP_DISPLAY_SIZE) return;
    forget(r);
    // Passing block 0 asks the callback for the saved bytes, where save passes a block to be
    // stored. The block returned is freed here.
    const MemHandle block = m->io ? reinterpret_cast<DobjIo>(m->io)(0, 1, m->argument, dml_rec_id(r)) : 0;
    if (!block) {
        m->word = MOBJ_ERR_NO_MEMORY;
        return;
    }
    ImportedMedia* o = media_imported_new();
    if (!o) {
        mem_free(block);
        m->word = MOBJ_ERR_NO_MEMORY;
        return;
    }
    // The display table goes in before the load, so that the attach below already uses the failure
    // hook that tolerates a missing file.
    o->ops = mimp_display_ops();
    o->ops->set_icon(o, mem_get_u32(r + MIMP_D_ICON));
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    const uint32_t size = static_cast<uint32_t>(mem_get_size(block));
    // A stored size of 0 means that the header does not fit, so load is not tried at all.
    const int e = o->ops->stored_size(o, p, size) ? o->ops->load(o, p, size) : MOBJ_ERR_DAMAGED;
    mem_unlock(block);
    mem_free(block);
    // The object is registered even when loading failed, so that destroy_all can find and free it
    // later. Only a loaded one is attached.
    mem_put_u32(r + MIMP_D_OBJECT, mimp_handle_put(o));
    if (!e) attach_again(r);
}

}  // namespace

int32_t media_imported_display_proc(uint8_t* r, int code, DisplayMessage* m) {
    // Handled before the attached test, since a saved record's ids say nothing about objects in
    // this run.
    if (code == 67) {
        restore(r, m);
        return dobj_default_proc(r, code, m);
    }
    if (!attached(r)) return dobj_default_proc(r, code, m);
    switch (code) {
        case 0:
        case 10:
            draw(r, code, m);
            // The draw word chose the clip for this drawing; it is cleared so that the next
            // drawing does not reuse it.
            mem_put_u16(r + DOBJ_OFF_DRAW, 0);
            return 0;
        case 1:
        case 47:
            return hit(r, m);
        case 12:
        case 27:
            // The media goes first; the default handler then still gets the message for the record
            // itself.
            destroy_all(r);
            return dobj_default_proc(r, code, m);
        case 66:
            save(r, m);
            return 0;
        case 68:
            if (m) m->rect = mimp_natural_rect(mimp_object_of(r), mimp_wrapper_of(r), dobj_get_rect(r, DOBJ_OFF_BOUNDS));
            return 0;
        // Reload keeps the object and its id and renews only wrapper and actor. Message 8 goes out
        // once with the old bounds, and attach_again sends it for the new ones.
        case 74: {
            DisplayMessage q;
            dobj_send(r, 8, &q);
            mimp_release_asset(r);
            attach_again(r);
            return 0;
        }
        default:
            return dobj_default_proc(r, code, m);
    }
}

void media_imported_refresh(NodeId, int, const ScriptValue*, int32_t data) {
    // Sound icons' own triggers are the sound module's.
    DisplayMessage m;
    dobj_send_by_id(static_cast<uint32_t>(data), 74, &m);
}

// ---- members of a graphic -----------------------------------------------------------

namespace {

// A new object of the record's stored picture for the icon; null when
// the record is damaged (error in *error).
ImportedMedia* object_of_record(PigStream* s, uint32_t icon, int* error) {
    *error = 0;
    // Both the fields and the start of the stored object must lie inside the record; this also
    // keeps the length subtraction below from wrapping.
    if (!pig_field_ok(s, 6, 18) || s->record_size < kPictureData) {
        *error = MOBJ_ERR_DAMAGED;
        return nullptr;
    }
    ImportedMedia* o = media_imported_new();
    if (!o) {
        *error = MOBJ_ERR_NO_MEMORY;
        return nullptr;
    }
    o->ops = mimp_display_ops();
    o->ops->set_icon(o, icon);
    *error = o->ops->load(o, s->record + kPictureData, s->record_size - kPictureData);
    if (*error) {
        o->ops->destroy(o, 1);
        return nullptr;
    }
    // The frame becomes the object's own rectangle, which mimp_natural_rect prefers to the asset's
    // bounds.
    if (pig_u16(s, 14) && o->record_word > 1) {
        const Rect frame = pig_rect(s, 16);
        media_imported_set_rect(o, &frame);
    }
    return o;
}

// Returns 8 only when memory runs out. A damaged or unreadable picture returns 0 and is left out,
// so the rest of the graphic can still be built.
int build_member(PigStream* s, DisplayList* members, uint32_t icon, uint16_t flags, Rect* bounds) {
    int e = 0;
    ImportedMedia* o = object_of_record(s, icon, &e);
    if (!o) return e == MOBJ_ERR_NO_MEMORY ? 8 : 0;
    uint8_t record[MIMP_DISPLAY_SIZE] = {};
    dobj_init_record(record, MIMP_DISPLAY_SIZE, DOBJ_HANDLER_MEDIA, flags, pig_rect(s, 6));
    mem_put_u32(record + MIMP_D_ICON, icon);
    mem_put_u32(record + MIMP_D_OBJECT, mimp_handle_put(o));
    e = o->ops->attach_to_display(o, 0, record);
    if (e) {
        // A picture that cannot be read or decoded says so (once a run)
        // rather than leaving a blank.
        destroy_all(record);
        ex_report_display_error(icon, pig_map_media_error(e));
        return 0;
    }
    // The copy carries the same ids, so from here the list's record answers for the object and the
    // local one must not be destroyed. If the append fails, the local record is still the only
    // holder.
    const uint32_t made = dml_append_copy(members, record);
    if (!made) {
        destroy_all(record);
        return 8;
    }
    mimp_watch_file(o, made);
    // Read after the attach, which may have resized or moved the bounds. Empty ones do not widen
    // the group's rectangle.
    const Rect b = dobj_get_rect(record, DOBJ_OFF_BOUNDS);
    if (!rect_is_empty(b)) pf::UnionRect(bounds, bounds, &b);
    return 0;
}

// A graphic drawn without members: the picture drawn once, then let go.
int draw_record(PigStream* s, pf::HDC dc, uint32_t icon) {
    DisplayList list{};
    Rect bounds{};
    if (build_member(s, &list, icon, DOBJ_DRAWS, &bounds) || !list.block) return 0;
    dml_lock(&list);
    // The list holds only ids, so each record's media must be destroyed before the block is freed.
    // destroy_all leaves the record in place, so dml_next can still step from it.
    for (uint8_t* p = dml_first(&list); p; p = dml_next(p)) {
        DisplayMessage m;
        m.dc = dc;
        media_imported_display_proc(p, 10, &m);
        destroy_all(p);
    }
    dml_unlock(&list);
    mem_free(list.block);
    return 0;
}

// The object exists only for the preload call. A damaged record counts as nothing to preload and
// gives 0.
int preload_record(PigStream* s, uint32_t icon) {
    int e = 0;
    ImportedMedia* o = object_of_record(s, icon, &e);
    if (!o) return e == MOBJ_ERR_NO_MEMORY ? e : 0;
    e = o->ops->preload(o, 1);
    o->ops->destroy(o, 1);
    return e;
}

}  // namespace

// Connects both ends: records that build_member marks DOBJ_HANDLER_MEDIA reach the message
// handler, and triggers added by mimp_watch_file reach media_imported_refresh.
void mimp_install() {
    dobj_set_handler(DOBJ_HANDLER_MEDIA, media_imported_display_proc);
    extrig_set_handler(EXTRIG_KIND_MEDIA_OBJECT, media_imported_refresh);
    PigMediaHooks h;
    h.member = build_member;
    h.draw = draw_record;
    h.preload = preload_record;
    pig_set_media_hooks(&h);
}
