// The Movie icon's object: creating it from the icon's movie, restarting
// it, and the media operations and queries (see exmovie.h).
#include <cmath>

#include "flow/exerase.h"
#include "flow/exidle.h"
#include "flow/exmovint.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/xmo.h"
#include "media/fm.h"
#include "present/color.h"
#include "script/extrig.h"
#include "shell/msg.h"
#include "store/clib.h"
#include "store/fsp.h"
#include "store/fspec.h"

namespace {

// A layer set aside for the next creation of one icon; icon 0 means none is waiting.
struct LayerOnce {
    NodeId icon = 0;
    int32_t layer = 0;
};
LayerOnce g_layer_once;
// Cleared at the start of each exmovie_show, so it describes the latest attempt only. exmovie_play
// reports it when the result is EXMOVIE_CANNOT_LOAD.
int g_last_error = 0;
// The learner silenced the driver alert for the run.
bool g_driver_alert_off = false;

constexpr int kErrMemory = 8, kErrDamaged = 5000;
constexpr int kDontShowButton = 2;

// What the creation found: the movie block and the object's size.
struct Made {
    // The block belongs to this structure until exobj_create succeeds; before that, discard has to
    // release it. external_open records that a driver was opened and must be released too.
    int16_t kind = 0;
    MemHandle block = 0;
    int32_t width = 0, height = 0, last_index = 0;
    uint16_t ref_flags = 0;
    int result = EXMOVIE_PLAYING;
    bool external_open = false;
};

bool is_movie_handler(uint32_t id) { return id == EXMOVIE_HANDLER_INTERNAL || id == EXMOVIE_HANDLER_EXTERNAL; }

// Reads a 16-bit field of a block, or 0 where the block is too short: at offset 8 a size of 10 is
// just enough, a size of 9 is not.
uint16_t u16_at(MemHandle h, int off, int32_t size) {
    if (size < off + 2) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(h));
    const uint16_t v = p ? mem_get_u16(p + off) : 0;
    if (p) mem_unlock(h);
    return v;
}

// An internal movie: the library icon's record opened as bitmap frames.
void open_internal(NodeId library, MemHandle record, Made* m) {
    const int32_t size = mem_get_size(record);
    // Tested before anything else is read; a record too short to hold the field reads as 0.
    if (u16_at(record, FM_REC_KIND, size) != FM_KIND) {
        m->result = EXMOVIE_OTHER_FORMAT;
        return;
    }
    const auto* p = static_cast<const uint8_t*>(mem_lock(record));
    if (!p) {
        g_last_error = kErrMemory;
        m->result = EXMOVIE_CANNOT_LOAD;
        return;
    }
    // The record stays locked during fm_open and while the header fields are read, since p points
    // into it.
    FmOpenArgs a;
    a.icon = library;
    a.record = p;
    a.record_size = size;
    a.palette = color_get_palette();
    a.palette_id = color_get_palette_id();
    int error = 0;
    const int opened = fm_open(a, &m->block, &error);
    if (opened) {
        m->kind = EXMOVIE_INTERNAL;
        // Sizes are signed 16-bit values in the record, hence the cast before widening. The frame
        // count becomes the index of the last frame, so 10 frames give 9.
        m->width = static_cast<int16_t>(mem_get_u16(p + FM_REC_WIDTH));
        m->height = static_cast<int16_t>(mem_get_u16(p + FM_REC_HEIGHT));
        m->last_index = static_cast<int32_t>(mem_get_u32(p + FM_REC_FRAMES)) - 1;
    }
    mem_unlock(record);
    if (opened) return;
    // A movie of no frames shows nothing and is over at once.
    if (error == 0) {
        m->result = EXMOVIE_DONE;
        return;
    }
    // Any failure other than lack of memory is reported as a damaged movie.
    g_last_error = error == kErrMemory ? kErrMemory : kErrDamaged;
    m->result = EXMOVIE_CANNOT_LOAD;
}

void driver_alert(DiskFileSpec* spec) {
    // Once the learner has chosen the button for it, no movie's driver failure brings the alert up
    // again.
    if (g_driver_alert_off) return;
    char name[260] = {};
    if (spec) fsp_get_name(spec, name, sizeof name);
    if (msg_alert(EXMOVIE_ALERT_DRIVER, static_cast<const char*>(name)) == kDontShowButton) g_driver_alert_off = true;
}

// An external movie: the reference record, its file, its driver.  The
// block goes into `scratch`, the record the driver fills.
void open_external(NodeId icon, MemHandle reference, uint8_t* scratch, Made* m) {
    const int32_t size = mem_get_size(reference);
    const auto* p = static_cast<const uint8_t*>(mem_lock(reference));
    if (!p || size < XMO_REFERENCE_SIZE) {
        if (p) mem_unlock(reference);
        // p is only compared with null here, not read: null means the lock failed, otherwise the
        // record was too short.
        g_last_error = p ? kErrDamaged : kErrMemory;
        m->result = EXMOVIE_CANNOT_LOAD;
        return;
    }
    const int play_mode = static_cast<int>(nd_get_prop(icon, EXMOVIE_PROP_PLAY_MODE));
    // Only play modes 5 and 6 are passed on as a variant; the others count as 0, which also leaves
    // out the controller's height at the end.
    const int16_t variant = static_cast<int16_t>(play_mode == 5 || play_mode == 6 ? play_mode : 0);
    m->block = xmo_new_movie_block(p, size, icon, variant);
    // The values are copied out while the reference is still locked, before it is known whether
    // the block could be made.
    m->width = static_cast<int16_t>(mem_get_u16(p + XMO_B_WIDTH));
    m->height = static_cast<int16_t>(mem_get_u16(p + XMO_B_HEIGHT));
    m->last_index = static_cast<int32_t>(mem_get_u32(p + XMO_B_FRAMES)) - 1;
    m->ref_flags = mem_get_u16(p + XMO_B_REF_FLAGS);
    mem_unlock(reference);
    if (!m->block) {
        g_last_error = kErrMemory;
        m->result = EXMOVIE_CANNOT_LOAD;
        return;
    }
    m->kind = EXMOVIE_EXTERNAL;
    // Must be in place before xmo_open_for_icon, which is handed only the scratch record and not
    // the block.
    mem_put_u32(scratch + MOVIE_OFF_BLOCK, m->block);
    DiskFileSpec* spec = fsp_registry_new_disk();
    int result = EXMOVIE_PLAYING;
    // The checks go from the reference to the file to the driver, and each failure has its own
    // result. The learner is alerted only for the driver; the caller learns of the others from the
    // result.
    if (!spec || xmo_get_icon_file(icon, spec) != 0) result = EXMOVIE_OTHER_FORMAT;
    else if (xmo_locate_or_ask(spec) == 0) result = EXMOVIE_FILE_MISSING;
    else if (!xmo_open_for_icon(icon, scratch, spec)) {
        driver_alert(spec);
        result = EXMOVIE_DRIVER_FAILED;
    }
    // Released on success and failure alike; only the movie's block lives on.
    if (spec) fsp_release(spec);
    if (result != EXMOVIE_PLAYING) {
        // The driver never opened, so just the block is freed, and its handle is cleared so that
        // nobody frees it a second time.
        mem_free(m->block);
        m->block = 0;
        m->result = result;
        return;
    }
    m->external_open = true;
    // A reference without a size takes the driver's.
    const int32_t block_size = mem_get_size(m->block);
    // Read again from the block, because opening the driver may have filled in the size. It is
    // used only if both sides are above 0; otherwise the reference's values stay.
    const int16_t width = static_cast<int16_t>(u16_at(m->block, XMO_B_WIDTH, block_size));
    const int16_t height = static_cast<int16_t>(u16_at(m->block, XMO_B_HEIGHT, block_size));
    if (width > 0 && height > 0) {
        m->width = width;
        m->height = height;
    }
    // A last frame that the driver put into the scratch record takes precedence over the count in
    // the reference.
    if (exmovie_i32(scratch, MOVIE_OFF_LAST) > 0) m->last_index = exmovie_i32(scratch, MOVIE_OFF_LAST);
    // The controller shown by play modes 5 and 6 sits below the picture.
    if (variant) m->height += static_cast<int16_t>(u16_at(m->block, XMO_B_CONTROLLER, mem_get_size(m->block)));
}

// Step 1 of the creation: the icon's movie, after its library link.
void open_movie(NodeId icon, uint8_t* scratch, Made* m) {
    // An icon may be linked to a library icon that holds the actual movie, so the attributes below
    // are read from the resolved one.
    const NodeId library = clib_resolve_icon(icon);
    if (!library) {
        m->result = EXMOVIE_OTHER_FORMAT;
        return;
    }
    // An internal movie is preferred when the library icon has both kinds. The copy of the
    // attribute is freed here, after open_internal has finished with it.
    if (nd_get_attr_size_bytes(library, EXMOVIE_ATTR_INTERNAL)) {
        MemHandle record = nd_copy_attr(library, EXMOVIE_ATTR_INTERNAL);
        if (!record) {
            g_last_error = kErrMemory;
            m->result = EXMOVIE_CANNOT_LOAD;
            return;
        }
        open_internal(library, record, m);
        mem_free(record);
        return;
    }
    if (!nd_get_attr_size_bytes(library, EXMOVIE_ATTR_EXTERNAL)) {
        m->result = EXMOVIE_OTHER_FORMAT;
        return;
    }
    MemHandle reference = nd_copy_attr(library, EXMOVIE_ATTR_EXTERNAL);
    if (!reference) {
        g_last_error = kErrMemory;
        m->result = EXMOVIE_CANNOT_LOAD;
        return;
    }
    // Gets the original icon and not the library's, because the play mode and the file are looked
    // up by it.
    open_external(icon, reference, scratch, m);
    mem_free(reference);
}

// The waiting layer is used up by its first use, so a later creation of the same icon evaluates
// the layer expression again.
int32_t layer_for(NodeId icon) {
    if (g_layer_once.icon == icon) {
        const int32_t layer = g_layer_once.layer;
        g_layer_once = LayerOnce{};
        return layer;
    }
    return exerase_eval_layer(icon, EXMOVIE_EXPR_LAYER);
}

uint16_t mode_for(NodeId icon, const Made& m, int draw_mode) {
    // For an external movie the reference's flag alone decides. An internal one goes to
    // DOBJ_LEVEL8 only if the screen-only property is set and its draw mode is 3.
    if (m.kind == EXMOVIE_EXTERNAL) return (m.ref_flags & XMO_REF_MODE4) ? DOBJ_LEVEL4 : DOBJ_LEVEL8;
    return nd_get_prop(icon, EXMOVIE_PROP_SCREEN_ONLY) && draw_mode == 3 ? DOBJ_LEVEL8 : DOBJ_LEVEL4;
}

// Releases what an object never made would have owned.
void discard(uint8_t* scratch, const Made& m) {
    // What was opened on the block is closed first and the block itself freed last, since both
    // kinds of closing still need it.
    if (!m.block) return;
    if (m.kind == EXMOVIE_INTERNAL) fm_close(m.block);
    else if (m.external_open) xmo_release_movie(scratch);
    mem_free(m.block);
}

void register_triggers(NodeId icon) {
    // A perpetual movie follows its expressions, so each of them gets a trigger. The until
    // condition below is watched whatever the concurrency, and as a truth value.
    if (nd_get_prop(icon, EXMOVIE_PROP_CONCURRENCY) == EXMOVIE_PERPETUAL)
        for (int p : {EXMOVIE_EXPR_RATE, EXMOVIE_EXPR_FIRST, EXMOVIE_EXPR_LAST, EXMOVIE_EXPR_TIMES,
                      EXMOVIE_EXPR_PER_FRAME, EXMOVIE_EXPR_LAYER, EXMOVIE_EXPR_SOURCE})
            extrig_add(EXTRIG_KIND_MOVIE, icon, p, 0, 0);
    if (nd_get_prop(icon, EXMOVIE_PROP_PLAY_MODE) == EXMOVIE_MODE_UNTIL)
        extrig_add(EXTRIG_KIND_MOVIE, icon, EXMOVIE_EXPR_UNTIL, EXTRIG_FLAG_TRUTH, 0);
}

// The object's place: the icon's stored point (attribute 5) as its corner.
Rect bounds_for(NodeId icon, const Made& m) {
    int32_t at[2] = {0, 0};
    nd_get_attr_point(icon, EXMOVIE_ATTR_POSITION, at);
    // A stored point of (20, 30) and a movie of 320 by 240 give the rectangle 20, 30, 340, 270.
    return Rect{at[0], at[1], at[0] + m.width, at[1] + m.height};
}

// Steps 1-4 of the creation; the result of exmovie_show.
int create(NodeId icon) {
    // Serves while the movie is being opened, when neither its size nor its place is known. The
    // final record is built separately, once they are.
    uint8_t scratch[EXMOVIE_RECORD_SIZE] = {};
    movieobj_init(scratch, Rect{}, MovieSetup{}, 0);
    Made m;
    open_movie(icon, scratch, &m);
    if (m.result != EXMOVIE_PLAYING) return m.result;
    const NodeId library = clib_resolve_icon(icon);
    const int draw_mode = static_cast<int>(nd_get_prop(library, EXMOVIE_PROP_DRAW_MODE));
    uint8_t record[EXMOVIE_RECORD_SIZE] = {};
    if (m.kind == EXMOVIE_EXTERNAL) std::memcpy(record, scratch, sizeof record);
    MovieSetup s;
    s.block = m.block;
    s.last = m.last_index;
    s.end = m.last_index;
    s.display_mode = static_cast<uint16_t>(draw_mode);
    const Rect at = bounds_for(icon, m);
    // movieobj_init writes the record anew, so the two values set by the driver are read before it
    // and put back after it.
    const uint8_t flags_byte = record[MOVIE_OFF_FLAGS];
    const uint32_t next = mem_get_u32(record + XMO_OFF_NEXT);
    movieobj_init(record, at, s, 0);
    // The record begins with its own size in 16 bits.
    mem_put_u16(record, EXMOVIE_RECORD_SIZE);
    if (m.kind == EXMOVIE_EXTERNAL) {
        // Keep what the driver decided about drawing.
        record[MOVIE_OFF_FLAGS] = flags_byte;
        mem_put_u32(record + XMO_OFF_NEXT, next);
    }
    // -1 means that no frame has been shown yet, so exmovie_get_position answers 0 for now.
    exmovie_put_i32(record, MOVIE_OFF_CURRENT, -1);
    exmovie_put_i16(record, EXMOVIE_OFF_KIND, m.kind);
    exmovie_put_i16(record, EXMOVIE_OFF_FILE, nd_file_of(library));
    exmovie_put_i16(record, EXMOVIE_OFF_DRAW_MODE, draw_mode);
    const uint32_t handler = m.kind == EXMOVIE_INTERNAL ? EXMOVIE_HANDLER_INTERNAL : EXMOVIE_HANDLER_EXTERNAL;
    const int32_t layer = layer_for(icon);
    if (!exobj_create(record, handler, icon, EXOBJ_SUB_MAIN, mode_for(icon, m, draw_mode), layer)) {
        // The registry has reported its failure for the icon already.
        discard(record, m);
        // Leaves no error for exmovie_play to report, which would otherwise tell of the same
        // failure twice.
        g_last_error = 0;
        return EXMOVIE_CANNOT_LOAD;
    }
    // The registry now holds the record, so the local array is no longer of use and the object is
    // looked up for the remaining settings.
    if (uint8_t* r = exmovie_find(icon)) {
        exobj_set_seq(r, exseq_next_number());
        exobj_set_auto_erase(r, nd_get_prop(icon, EXMOVIE_PROP_NO_AUTO_ERASE) ? 0 : 1);
        exobj_set_shown_by(r, icon);
        exmovie_done();
    }
    register_triggers(icon);
    // Looked up again, because the earlier pointer was given up with exmovie_done and adding
    // triggers may have touched the registry. The object is drawn before the display event fires.
    if (uint8_t* r = exmovie_find(icon)) {
        DisplayMessage msg;
        dobj_send(r, 7, &msg);
        exmovie_done();
    }
    extrig_fire(EXTRIG_EVENT_DISPLAY, icon);
    return EXMOVIE_PLAYING;
}

// The setup of the icon's object; 1 when it plays, 0 when done at once
// (or gone).
int setup(NodeId icon) {
    int16_t kind = 0;
    int32_t last_index = 0;
    // Only the kind and the last frame are taken here, and the record is released before the
    // properties are read: that evaluates the icon's expressions, and no record pointer should be
    // held meanwhile.
    if (uint8_t* r = exmovie_find(icon)) {
        kind = exmovie_i16(r, EXMOVIE_OFF_KIND);
        last_index = exmovie_i32(r, MOVIE_OFF_LAST);
        exmovie_done();
    } else {
        return 0;
    }
    const ExmovieProps props = exmovie_read_props(icon, kind, last_index);
    // The object may have gone while its properties were read, which counts as not playing.
    uint8_t* r = exmovie_find(icon);
    if (!r) return 0;
    exmovie_apply_setup(r, props, exmovie_own_rate(r));
    // The driver starts only after the setup has been applied to the record. The ended flag is
    // read last, so a movie that is over at once gives 0.
    if (kind == EXMOVIE_EXTERNAL) xmo_start(r);
    const int playing = r[MOVIE_OFF_ENDED] ? 0 : 1;
    exmovie_done();
    return playing;
}

}  // namespace

// The live test comes first, so the handler id of a dead record is not looked at.
int exmovie_is_movie(const uint8_t* r) {
    return exobj_is_live(r) && is_movie_handler(mem_get_u32(exobj_tail(r) + EXOBJ_T_KIND));
}

// The record found stays locked, and each result other than null needs one exmovie_done. An object
// of another handler is released here and reported as null, so the caller has nothing to give
// back.
uint8_t* exmovie_find(NodeId icon) {
    uint8_t* r = exobj_find(icon, EXOBJ_SUB_MAIN);
    if (r && !is_movie_handler(mem_get_u32(exobj_tail(r) + EXOBJ_T_KIND))) {
        exmovie_done();
        return nullptr;
    }
    return r;
}

void exmovie_done() { dml_unlock(exobj_display_list()); }

int exmovie_last_error() { return g_last_error; }

int exmovie_show(NodeId icon) {
    g_last_error = 0;
    if (!icon || !nd_is_valid(icon)) return EXMOVIE_OTHER_FORMAT;
    if (uint8_t* r = exmovie_find(icon)) {
        // Shown again: repainted under a new number, played from the start.
        DisplayMessage msg;
        dobj_send(r, 8, &msg);
        exobj_set_seq(r, exseq_next_number());
        exmovie_done();
    } else {
        const int made = create(icon);
        if (made != EXMOVIE_PLAYING) return made;
    }
    // New and existing objects meet here; setup looks the object up itself, so it must have been
    // released by now.
    return setup(icon) ? EXMOVIE_PLAYING : EXMOVIE_DONE;
}

int exmovie_play(NodeId icon) {
    const int result = exmovie_show(icon);
    // An error of 0 means that the registry has already reported the failure.
    if (result == EXMOVIE_CANNOT_LOAD && g_last_error) ex_report_icon_error(icon, g_last_error);
    // The flow waits only for a movie that really plays; one that is done at once must not hold it
    // up. The two events below are raised whatever the result.
    if (result == EXMOVIE_PLAYING && nd_get_prop(icon, EXMOVIE_PROP_CONCURRENCY) == 0) exk_set_state(EXK_ST_WAIT);
    exmovie_raise(EXTRIG_EVENT_MEDIA_START, icon, 1);
    exmovie_raise(EXTRIG_EVENT_PLAY_STATE, icon, 1);
    return result;
}

int exmovie_restart(NodeId icon) {
    int playing = 0;
    if (uint8_t* r = exmovie_find(icon)) {
        // Back to the start: no frame counts as shown.
        exmovie_put_i32(r, MOVIE_OFF_CURRENT, -1);
        // Must come before setup, which looks the object up and releases it on its own. Without an
        // object the movie is shown from scratch instead.
        exmovie_done();
        playing = setup(icon);
    } else {
        playing = exmovie_show(icon) == EXMOVIE_PLAYING;
    }
    exmovie_raise(EXTRIG_EVENT_MEDIA_START, icon, 1);
    exmovie_raise(EXTRIG_EVENT_PLAY_STATE, icon, 1);
    return playing;
}

// Returns 0 if there is no movie or it has ended, otherwise 1, for freezing as well as for
// releasing.
int exmovie_freeze(NodeId icon, int freeze) {
    uint8_t* r = exmovie_find(icon);
    if (!r) return 0;
    DisplayMessage msg;
    if (freeze) {
        msg.word = 0;
        dobj_send(r, 65, &msg);
        exmovie_put_i32(r, EXMOVIE_OFF_FROZEN, 1);
    } else {
        exmovie_put_i32(r, EXMOVIE_OFF_FROZEN, 0);
        // The clock is set from the frame on display before the movie runs again, so that the time
        // spent frozen does not make it jump ahead.
        exmovie_clock_from_current(r);
        msg.word = 1;
        dobj_send(r, 65, &msg);
    }
    const int done = r[MOVIE_OFF_ENDED];
    exmovie_done();
    return done ? 0 : 1;
}

// Frames count from 1 here and from 0 in the record: a last index of 9 allows 1 to 10, and frame
// 10 is set as 9. A frame outside the range returns 0 and changes nothing.
int exmovie_seek(NodeId icon, int32_t frame) {
    uint8_t* r = exmovie_find(icon);
    if (!r) return 0;
    const int32_t count = exmovie_i32(r, MOVIE_OFF_LAST) + 1;
    if (frame < 1 || frame > count) {
        exmovie_done();
        return 0;
    }
    if (exmovie_i16(r, EXMOVIE_OFF_KIND) == EXMOVIE_EXTERNAL) {
        // The driver seeks while the movie stands still.
        const bool was_frozen = exmovie_i32(r, EXMOVIE_OFF_FROZEN) != 0;
        DisplayMessage hold;
        // A movie that was already frozen is neither held nor started again, so a seek does not
        // end the freeze.
        if (!was_frozen) dobj_send(r, 65, &hold);
        xmo_seek_frame(r, frame - 1);
        if (!was_frozen) {
            exmovie_clock_from_current(r);
            DisplayMessage go;
            go.word = 1;
            dobj_send(r, 65, &go);
        }
    } else {
        dobj_movie_set_frame(r, frame - 1);
        exmovie_clock_from_current(r);
    }
    const int done = r[MOVIE_OFF_ENDED];
    exmovie_done();
    return done ? 0 : 1;
}

// Without an object the answer is 1, the first frame; an object that has shown nothing yet holds
// -1 and gives 0.
int32_t exmovie_get_position(NodeId icon) {
    uint8_t* r = exmovie_find(icon);
    if (!r) return 1;
    const int32_t current = exmovie_i32(r, MOVIE_OFF_CURRENT);
    exmovie_done();
    return current + 1;
}

namespace {
// Ended, paused and frozen are separate marks, and any one of them means the movie is not playing.
bool playing_record(const uint8_t* r) {
    return !r[MOVIE_OFF_ENDED] && !r[MOVIE_OFF_PAUSED] && !exmovie_i32(r, EXMOVIE_OFF_FROZEN);
}
}  // namespace

int exmovie_is_playing(NodeId icon) {
    if (icon) {
        uint8_t* r = exmovie_find(icon);
        if (!r) return 0;
        const bool playing = playing_record(r);
        exmovie_done();
        return playing ? 1 : 0;
    }
    // With icon 0 the question is whether any movie plays. The visitor returns 0 at the first one,
    // which stops the walk and leaves its key in found; otherwise found.icon stays 0.
    ExobjKey found;
    exobj_for_each([](uint8_t* r, void*, void*) { return exmovie_is_movie(r) && playing_record(r) ? 0 : 1; }, nullptr,
                   nullptr, &found);
    return found.icon ? 1 : 0;
}

// For an external movie on display the record is asked, since opening the driver may have changed
// the count. In the other cases the count comes from the library icon's stored movie.
int32_t exmovie_get_length(NodeId icon) {
    if (uint8_t* r = exmovie_find(icon)) {
        if (exmovie_i16(r, EXMOVIE_OFF_KIND) == EXMOVIE_EXTERNAL) {
            const int32_t last = exmovie_i32(r, MOVIE_OFF_LAST);
            exmovie_done();
            return last + 1;
        }
        exmovie_done();
    }
    const NodeId library = clib_resolve_icon(icon);
    for (uint16_t tag : {EXMOVIE_ATTR_INTERNAL, EXMOVIE_ATTR_EXTERNAL}) {
        // The frame count takes bytes 2 to 5 of either attribute, so at least 6 are needed. The
        // first attribute long enough decides, even when its count turns out to be 0.
        if (!library || nd_get_attr_size_bytes(library, tag) < 6) continue;
        MemHandle h = nd_copy_attr(library, tag);
        const auto* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
        const int32_t frames = p ? static_cast<int32_t>(mem_get_u32(p + 2)) : 0;
        if (p) mem_unlock(h);
        if (h) mem_free(h);
        return frames;
    }
    return 0;
}

int32_t exmovie_get_rate(NodeId icon) {
    uint8_t* r = exmovie_find(icon);
    if (!r) return 0;
    const double rate = exmovie_rate_of(r);
    exmovie_done();
    // NaN has to be caught before the conversion to an integer, which is undefined for it. Other
    // rates lose their fraction, so 12.9 gives 12.
    if (std::isnan(rate)) return 0;
    return static_cast<int32_t>(std::trunc(rate));
}

// There is room for one waiting layer, so a second call replaces the first, even for another icon.
void exmovie_set_layer_once(NodeId icon, int32_t layer) { g_layer_once = LayerOnce{icon, layer}; }

// With now set the event fires during the call; otherwise it is only marked.
void exmovie_raise(int event, NodeId icon, int now) {
    if (now) extrig_fire(event, icon);
    else extrig_mark_event(event, icon);
}
