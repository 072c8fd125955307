// Messages 0x6000 to 0x600D: library-drawn objects, palettes,
// expressions, variables, the picture object's erase flag and the sound,
// for code in the player's process.
#include "playback/wmsg.h"

#include <cstring>

#include "flow/exobj.h"
#include "flow/exw.h"
#include "flow/exwind.h"
#include "media/include/l6usercode.h"
#include "playback/dllobj.h"
#include "playback/ucdhost.h"
#include "present/color.h"
#include "script/evname.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "script/lmwpost.h"
#include "script/sfsvc.h"
#include "store/open.h"

namespace {

using namespace pf;

// Answers a fixed range of window messages with which library code asks the player to draw
// objects, change palettes, run expressions and read or set variables. wmsg_install puts
// wmsg_dispatch first in line; it filters by range, sender and null records, then handle picks the
// work. Most requests pass a record that is both input and output, with an error number as the
// message's result and 0 for success. Blocks handed to the sender are recorded with the host
// interface, and evaluation accepts only blocks recorded there.
constexpr UINT kFirst = L6UC_MSG_CREATE_OBJECT, kLast = L6UC_MSG_STOP_SOUND;
constexpr int kNoBlock = 20, kNoMemory = 11, kNotAssignable = 12;

// ---- values --------------------------------------------------------------------------

// The value into the kind asked for (3: by what the value is); 0, else an
// error with the value zeroed.
int give_value(ScriptValue* v, int32_t* kind, L6ucValue* out) {
    std::memset(out, 0, sizeof *out);
    // The kind found is written back, so the sender learns which member of the value to read. A
    // value that is neither text, integer nor real keeps the kind as it was and ends in the
    // default error.
    if (*kind == L6UC_KIND_ANY) {
        const uint8_t t = ev_type(v);
        if (t == EV_STRING) *kind = L6UC_KIND_TEXT;
        else if (t == EV_INT) *kind = L6UC_KIND_INTEGER;
        else if (t == EV_REAL) *kind = L6UC_KIND_REAL;
    }
    switch (*kind) {
        case L6UC_KIND_TEXT: {
            // The conversion changes the value in place, which is why callers pass one of their
            // own.
            ev_value_convert(v, EV_STRING);
            const char* text = exvar_lock_text(v);
            // The size includes the closing zero, so "abc" takes 4 bytes; a missing text is handed
            // out as an empty one.
            MemHandle block = mem_alloc_copy(text ? text : "", static_cast<int32_t>(std::strlen(text ? text : "") + 1));
            exvar_unlock_text(v);
            if (!block) return kNoMemory;
            // The sender frees it through the host interface.
            ucdhost_give(block);
            out->handle = block;
            return 0;
        }
        case L6UC_KIND_INTEGER:
            ev_value_convert(v, EV_INT);
            out->integer = ev_get_int(v);
            return 0;
        case L6UC_KIND_REAL:
            ev_value_convert(v, EV_REAL);
            out->real = ev_get_real(v);
            return 0;
        default: return kNoBlock;
    }
}

// ---- expressions ---------------------------------------------------------------------

int compile(L6ucExpression* e) {
    // The results are cleared first, so a failed compile never leaves an old block handle in the
    // record.
    e->block = 0;
    e->block_size = 0;
    e->error_position = 0;
    e->error_length = 0;
    if (!e->text) return kNoBlock;
    MemHandle block = 0;
    int32_t size = 0;
    int pos = 0, len = 0;
    const int error = evp_compile(lmwpost_scope_icon(), e->text, &block, &size, 0, 0, 0, &pos, &len);
    // Copied before the error is tested, because the position and length are what the sender needs
    // when compiling fails.
    e->error_position = static_cast<uint32_t>(pos);
    e->error_length = static_cast<uint32_t>(len);
    if (error) return error;
    // Without this entry evaluate would refuse the block, since ucdhost_holds would not know it.
    ucdhost_give(block);
    e->block = block;
    e->block_size = static_cast<uint32_t>(size);
    return 0;
}

int evaluate(L6ucExpression* e) {
    // Only a block this interface gave out is run, and only within it.
    const MemHandle block = e->block;
    if (!ucdhost_holds(block) || e->block_size > static_cast<uint32_t>(mem_get_size(block))) {
        std::memset(&e->value, 0, sizeof e->value);
        return kNoBlock;
    }
    const auto* code = static_cast<const uint8_t*>(mem_lock(block));
    ScriptValue v;
    ev_value_clear(&v);
    // The size comes from the record, but has been checked above against the block's real size. A
    // block that cannot be locked counts as an error.
    const int error = code ? ev_run_block(lmwpost_scope_icon(), code, e->block_size, &v, 1) : kNoBlock;
    if (code) mem_unlock(block);
    int result = error;
    if (error) std::memset(&e->value, 0, sizeof e->value);
    else result = give_value(&v, &e->kind, &e->value);
    // Freed whether or not the run succeeded; a text result has already been copied into a block
    // of its own.
    ev_value_free(&v);
    return result;
}

int compile_and_evaluate(L6ucExpression* e) {
    // A failed compile has produced no block, so there is nothing to free on this path.
    if (int error = compile(e)) return error;
    const int result = evaluate(e);
    // Taken off the host's list before it is freed, so the list never names a dead block. The
    // handle in the record is then zeroed, leaving the sender nothing to free.
    ucdhost_take(e->block);
    mem_free(e->block);
    e->block = 0;
    return result;
}

// ---- variables -----------------------------------------------------------------------

struct Resolved {
    // Where a variable lives: the scope it was found in, the icon its reference belongs to, and
    // the reference itself.
    NodeId scope = 0, icon = 0;
    EvVarRef ref{0, 0, 0};
};

int resolve(const L6ucVariable* r, Resolved* out) {
    const LmwVariableRecord record{r->name, r->title, r->icon};
    const int e = lmwpost_resolve_variable(&record, &out->scope, &out->ref);
    // The icon is worked out only for a variable that was found; after an error the caller must
    // not use the result.
    if (!e) out->icon = lmwpost_ref_icon(&record, out->scope, out->ref);
    return e;
}

int get_variable(L6ucVariable* r) {
    Resolved v;
    if (int e = resolve(r, &v)) {
        std::memset(&r->value, 0, sizeof r->value);
        return e;
    }
    ScriptValue lent, copy;
    ev_value_clear(&lent);
    exvar_get_value(v.scope, v.ref.id, v.icon, &lent);
    // give_value may convert what it is given, so it gets a copy, and only the copy is freed here.
    if (ev_value_copy(&copy, &lent) != 0) return kNoMemory;
    const int result = give_value(&copy, &r->kind, &r->value);
    ev_value_free(&copy);
    return result;
}

int set_variable(const L6ucVariable* r) {
    Resolved v;
    int e = resolve(r, &v);
    // An unknown name becomes a new variable only if bit 0 of the flags asks for it and the record
    // names neither a title nor an icon. Other errors pass straight through.
    if (e == EVN_ERR_UNDEFINED_VAR && (r->flags & 1) && !r->title && !r->icon) {
        const int file = open_current_slot();
        // The file number goes in the high half of the id, so file 2 gives 0x00020000. Without a
        // file or a name no variable is made.
        const int id = file && r->name ? exvar_new_variable(static_cast<uint32_t>(file) << 16, r->name) : 0;
        // With no file open the original undefined error is returned; otherwise the failure is
        // reported as lack of memory.
        if (!id) return file ? kNoMemory : e;
        v.ref = EvVarRef{static_cast<uint16_t>(id), 0, 0};
        v.icon = 0;
        e = 0;
    }
    if (e) return e;
    // Tested before a value is built, so this refusal has nothing to free.
    if (!ev_is_assignable(v.ref)) return kNotAssignable;
    ScriptValue value;
    switch (r->kind) {
        case L6UC_KIND_TEXT:
            if (!ev_value_set_text(&value, r->value.text ? r->value.text : "")) return kNoMemory;
            break;
        case L6UC_KIND_INTEGER: ev_value_set_int(r->value.integer, &value); break;
        case L6UC_KIND_REAL: ev_value_set_real(r->value.real, &value); break;
        // The kind must be stated when setting: the "any" kind accepted for reading is refused
        // here.
        default: return kNoBlock;
    }
    // Success is nonzero here, the reverse of the result this function returns. The local value is
    // freed in both cases.
    const int done = exvar_set_value(v.scope, v.ref.id, v.icon, &value);
    ev_value_free(&value);
    return done ? 0 : kNoMemory;
}

// ---- the rest ------------------------------------------------------------------------

LRESULT erase_flag(WPARAM flag, LPARAM icon_number) {
    const int file = open_current_slot();
    // The number must fit in 16 bits; 70000 would otherwise be cut to 4464 and address another
    // icon.
    if (!file || icon_number <= 0 || icon_number > 0xFFFF) return -1;
    uint8_t* record = exobj_find(nd_make_id(file, static_cast<uint16_t>(icon_number)), EXOBJ_SUB_PICTURE);
    if (!record) return -1;
    exobj_set_auto_erase(record, flag ? 1 : 0);
    // Releases the display list after the record has been changed; record must not be used past
    // this point. The path that found no record does not unlock.
    dml_unlock(exobj_display_list());
    return 0;
}

bool needs_record(UINT msg) {
    // Lists the messages whose lp is the address of a record. For the others lp is a number, flags
    // or unused, and 0 is allowed. A new message with a record has to be added here, or a null
    // address would reach its handler.
    switch (msg) {
        case L6UC_MSG_CREATE_OBJECT:
        case L6UC_MSG_COMMAND:
        case L6UC_MSG_INVALIDATE:
        case L6UC_MSG_COMPILE:
        case L6UC_MSG_EVALUATE:
        case L6UC_MSG_COMPILE_EVALUATE:
        case L6UC_MSG_GET_VARIABLE:
        case L6UC_MSG_SET_VARIABLE: return true;
        default: return false;
    }
}

LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) {
    // The same lp seen as two record types; each is used only in the cases whose message carries
    // that type.
    auto* expression = reinterpret_cast<L6ucExpression*>(lp);
    auto* variable = reinterpret_cast<L6ucVariable*>(lp);
    switch (msg) {
        case L6UC_MSG_CREATE_OBJECT:
            return dllobj_create(static_cast<int32_t>(wp), reinterpret_cast<const L6ucCreate*>(lp));
        // Here lp is the object's number, not an address.
        case L6UC_MSG_DELETE_OBJECT: dllobj_delete(static_cast<uint32_t>(lp)); return 0;
        case L6UC_MSG_COMMAND: return dllobj_command(static_cast<uint32_t>(wp), reinterpret_cast<const L6ucCommand*>(lp));
        case L6UC_MSG_INVALIDATE: dllobj_invalidate(reinterpret_cast<const L6ucInvalidate*>(lp)); return 0;
        case L6UC_MSG_GET_PALETTE: return static_cast<LRESULT>(color_get_palette());
        case L6UC_MSG_SET_PALETTE:
            exwind_select_transition(0, 0, 0);
            // Bit 1 of the flags: the static colours are kept.  The palette
            // is merged into one of the player's and the sender's deleted.
            return color_set_palette(static_cast<HPALETTE>(wp), (lp & 2) ? 4 : 1, 0);
        case L6UC_MSG_PIECE_PALETTE:
            exwind_select_transition(0, 0, 0);
            color_use_piece_palette();
            return 0;
        case L6UC_MSG_COMPILE: return compile(expression);
        case L6UC_MSG_EVALUATE: return evaluate(expression);
        case L6UC_MSG_COMPILE_EVALUATE: return compile_and_evaluate(expression);
        case L6UC_MSG_ERASE_FLAG: return erase_flag(wp, lp);
        case L6UC_MSG_GET_VARIABLE: return get_variable(variable);
        case L6UC_MSG_SET_VARIABLE: return set_variable(variable);
        case L6UC_MSG_STOP_SOUND:
            // The sound service is optional; without it the message does nothing.
            if (evsf_services().exsound_stop) evsf_services().exsound_stop(1);
            return 0;
        default: return 0;
    }
}

}  // namespace

int wmsg_dispatch(HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    // A return of 0 leaves the message to the normal handling; 1 means it was dealt with here,
    // with the answer in result.
    if (msg < kFirst || msg > kLast) return 0;
    *result = 0;
    // The records are addresses in the sender's memory: only this
    // process's own messages carry records that mean anything here.
    if (win_message_sender() != GetCurrentProcessId()) return 1;
    // A missing record counts as handled, with the result left at 0.
    if (needs_record(msg) && !lp) return 1;
    *result = handle(msg, wp, lp);
    return 1;
}

void wmsg_install() { exw_set_message_first(wmsg_dispatch); }
