// IVeaPiece.
#include "plugin/veapiece.h"

#include <cstring>
#include <vector>

#include "flow/eevthost.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/path.h"
#include "plugin/veahost.h"
#include "plugin/veaslots.h"
#include "plugin/veautil.h"
#include "plugin/veaval.h"
#include "plugin/xfsp.h"
#include "present/color.h"
#include "present/pigutl.h"
#include "present/scr.h"
#include "script/evname.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/exvars.h"
#include "script/lmwpost.h"
#include "script/uvar.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

// Fills one function table with methods that look up the current file, scope or window afresh at
// each call. Expressions are compiled in evaluate and then run and freed in run_compiled, while
// named variables go through resolve before they are read or written. Script errors are turned
// into plug-in results by vea_map_script_error, and values cross over through the vea_value
// functions. Handles and specs taken along the way are given back before a method returns, unless
// they are the result. The table takes effect once veapiece_install has registered it.
constexpr int kDisplayIcon = 1;
// Errors of name lookup, as the expression compiler numbers them.
constexpr int kBadName = 28;
constexpr int kNoVariable = 23;
constexpr int kNotAssignable = 12;

// Validity comes first, so the type is asked only of an icon that exists.
bool display_icon(uint32_t icon) { return nd_is_valid(icon) && nd_get_type(icon) == kDisplayIcon; }

// ---- graphics -------------------------------------------------------------------------

VeaResult graphic_as_bitmap(IVeaPiece*, uint32_t* block, uint32_t palette, uint32_t icon) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!block) return VEA_E_INVALID_ARG;
        *block = 0;
        if (!display_icon(icon)) return VEA_E_INVALID_ARG;
        // An icon without a graphic, or one that cannot be drawn, gives no
        // block and still succeeds.
        const uint32_t object = pig_graphic_object(icon);
        // No graphic object and a failed load both end as 0, which is why the next line can answer
        // for both.
        const MemHandle data = object ? rm_load_object(object) : 0;
        if (!data) return VEA_OK;
        *block = pig_render_to_dib(data, object >> 16, icon, 0, palette);
        // Unlocked only after the bitmap is made, because drawing reads the loaded data.
        rm_unlock_object(object, 0);
        return VEA_OK;
    });
}

// There are no metafile pictures: the path where drawing failed.
VeaResult graphic_as_picture(IVeaPiece*, uint32_t* block, uint32_t icon) {
    // Bad arguments are refused as in graphic_as_bitmap, but a valid icon always comes back with
    // block 0, so a caller has to test the block and not just the result.
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!block) return VEA_E_INVALID_ARG;
        *block = 0;
        return display_icon(icon) ? VEA_OK : VEA_E_INVALID_ARG;
    });
}

// ---- expressions and variables -------------------------------------------------------------

VeaResult run_compiled(NodeId scope, MemHandle block, int32_t size, int allow_assign, VeaValue* out) {
    ScriptValue result;
    // Cleared first, so that it can be freed even if the run stops before it has set a result.
    ev_value_clear(&result);
    const auto* code = static_cast<const uint8_t*>(mem_lock(block));
    const int e = ev_run_block(scope, code, static_cast<uint32_t>(size), &result, allow_assign);
    // The compiled block belongs to this function, which frees it before looking at the outcome.
    // The caller must not touch it afterwards.
    mem_unlock(block);
    mem_free(block);
    // Without out the code is run for its effects alone and its result is dropped; e is then 0
    // when the run went well.
    if (e || !out) {
        ev_value_free(&result);
        return vea_map_script_error(e);
    }
    const VeaResult r = vea_value_from_runtime(&result, out, 1);
    // Once converted, the result belongs to out; only a failed conversion leaves it to be freed
    // here.
    if (r != VEA_OK) ev_value_free(&result);
    return r;
}

VeaResult evaluate(IVeaPiece*, const char* text, VeaValue* out, int32_t options, int32_t* error_start,
                   int32_t* error_end) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!text) return VEA_E_INVALID_ARG;
        const NodeId scope = lmwpost_scope_icon();
        // Option bit 0 compiles a statement list, whose assignments run.
        const int statements = options & 1;
        MemHandle block = 0;
        int32_t size = 0;
        int pos = 0, len = 0;
        const int e = evp_compile(scope, text, &block, &size, statements, 0, 0, &pos, &len);
        // A compile that reports no error but gives no block is also treated as a failure, since
        // there is nothing to run.
        if (e || !block) {
            if (block) mem_free(block);
            if (error_start) *error_start = pos;
            // The end is one past the faulty text: an error at 4 with length 3 is reported as 4
            // and 7. Both outputs are left alone when compiling succeeds, even if the run then
            // fails.
            if (error_end) *error_end = pos + len;
            return vea_map_script_error(e);
        }
        // The same flag that chose a statement list now permits assignments during the run.
        return run_compiled(scope, block, size, statements, out);
    });
}

VeaResult variable_id(IVeaPiece*, const char* name, uint32_t* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!name || !out) return VEA_E_INVALID_ARG;
        *out = 0;
        // The limit counts characters and not bytes, so a double-byte name may be longer in bytes.
        if (!name[0] || str_char_count(name) > EXVAR_NAME_MAX) return vea_map_script_error(kBadName);
        const int file = open_current_slot();
        int id = file ? var_find_in_file(static_cast<uint32_t>(file) << 16, name) : 0;
        // Tried only when the first lookup found nothing.
        if (!id && file) id = exvar_find_variable(static_cast<uint32_t>(file) << 16, name);
        // Having no current file also ends here, because id is then 0. Otherwise the file goes
        // into the upper 16 bits of the answer and the variable into the lower: file 2 and id 5
        // give 0x00020005.
        if (!id) return vea_map_script_error(kNoVariable);
        *out = (static_cast<uint32_t>(file) << 16) | static_cast<uint16_t>(id);
        return VEA_OK;
    });
}

// A resolved variable: where it is read and written.
struct Variable {
    NodeId scope = 0;
    NodeId icon = 0;
    EvVarRef ref{0, 0, 0};
};

// Returns 0 or a script error. The icon is worked out from the resolved scope and reference, so it
// is set only on success.
int resolve(const char* name, uint32_t icon, Variable* v) {
    const LmwVariableRecord record{name, nullptr, icon};
    const int e = lmwpost_resolve_variable(&record, &v->scope, &v->ref);
    if (!e) v->icon = lmwpost_ref_icon(&record, v->scope, v->ref);
    return e;
}

VeaResult get_variable(IVeaPiece*, const char* name, uint32_t icon, VeaValue* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!name || !out) return VEA_E_INVALID_ARG;
        *out = VeaValue{VEA_VALUE_EMPTY, 0};
        Variable v;
        if (int e = resolve(name, icon, &v)) return vea_map_script_error(e);
        // Not freed in this method. The 0 passed to the conversion, where run_compiled passes 1
        // for a result it gives away, goes with that: the value still belongs to the variable.
        ScriptValue lent;
        ev_value_clear(&lent);
        exvar_get_value(v.scope, v.ref.id, v.icon, &lent);
        return vea_value_from_runtime(&lent, out, 0);
    });
}

VeaResult set_variable(IVeaPiece*, const char* name, uint32_t icon, int32_t create, const VeaValue* value) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!name || !value) return VEA_E_INVALID_ARG;
        Variable v;
        int e = resolve(name, icon, &v);
        // Only an undefined name can lead to a new variable; any other error is reported even when
        // create is set.
        if (e == EVN_ERR_UNDEFINED_VAR && create) {
            const int file = open_current_slot();
            const int id = file ? exvar_new_variable(static_cast<uint32_t>(file) << 16, name) : 0;
            // Without a current file the lookup's own error is returned; with one, the variable
            // could not be made.
            if (!id) return file ? VEA_E_OUT_OF_MEMORY : vea_map_script_error(e);
            // A new variable is addressed by its id alone, so the other parts of the reference and
            // the icon are 0.
            v.ref = EvVarRef{static_cast<uint16_t>(id), 0, 0};
            v.icon = 0;
            e = 0;
        }
        if (e) return vea_map_script_error(e);
        // Also reached by a variable that was just made, so both ways pass the same test.
        if (!ev_is_assignable(v.ref)) return vea_map_script_error(kNotAssignable);
        // The plug-in keeps its value: the variable gets a copy.
        VeaValue copy = *value;
        ScriptValue sv;
        if (VeaResult r = vea_value_to_runtime(&copy, &sv, 0)) return r;
        const int done = exvar_set_value(v.scope, v.ref.id, v.icon, &sv);
        // The converted copy is freed whether or not the variable took it, so the outcome is kept
        // in done first.
        ev_value_free(&sv);
        return done ? VEA_OK : VEA_E_OUT_OF_MEMORY;
    });
}

// ---- palettes ----------------------------------------------------------------------------

VeaResult get_palette(IVeaPiece*, uint32_t* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!out) return VEA_E_INVALID_ARG;
        *out = 0;
        pf::HPALETTE copy = 0;
        // An installed palette is copied, so the plug-in's handle is not the one in use; without
        // one, the piece's palette is asked for.
        if (pf::HPALETTE installed = color_get_palette())
            copy = pal_copy(installed);
        else
            color_get_piece_palette(&copy);
        *out = copy;
        return copy ? VEA_OK : VEA_E_OUT_OF_MEMORY;
    });
}

VeaResult set_palette(IVeaPiece*, uint32_t palette, int32_t mode, int32_t flags) {
    return vea_door(VEA_E_NOT_READY, [&] {
        // Only the low byte of mode counts, so 0x102 acts as 2. The flags go before the mode here,
        // the reverse of this method's own parameters.
        return color_set_palette(palette, flags, mode & 0xFF) ? VEA_OK : VEA_E_OUT_OF_MEMORY;
    });
}

VeaResult use_piece_palette(IVeaPiece*) {
    return vea_door(VEA_E_NOT_READY, [&] { return color_use_piece_palette() ? VEA_OK : VEA_E_OUT_OF_MEMORY; });
}

// ---- files ---------------------------------------------------------------------------------

// A spec of the normalised name, made with the running piece's folder
// current (names relative to it are taken against it).
FileSpec* spec_in_piece_folder(const char* name) {
    char saved[FSP_PATH_BUFFER] = {};
    const pf::DWORD n = pf::GetCurrentDirectoryA(sizeof saved, saved);
    // On success the call returns the length without the NUL; for a buffer that is too small it
    // returns the size needed, and on failure 0. In the last two cases saved holds no usable
    // folder and must not be restored.
    const bool restore = n > 0 && n < sizeof saved;
    const std::string& folder = fsp_piece_folder();
    // The current folder belongs to the whole process, so it is changed only for the few steps
    // below.
    if (!folder.empty()) pf::SetCurrentDirectoryA(folder.c_str());
    // The working buffer is sized by the name, not by the caller's output.
    char path[VEAPIECE_NAME_MAX + 1] = {};
    xfsp_normalize_path(name, path, sizeof path);
    FileSpec* spec = nullptr;
    if (fsp_new_from_path(path, &spec) != 0) {
        // A spec left by a failed call is released too, so the caller gets either a spec it must
        // release or null.
        fsp_release(spec);
        spec = nullptr;
    }
    // Reached on success and failure alike; an early return added above would leave the program in
    // the piece's folder.
    if (restore) pf::SetCurrentDirectoryA(saved);
    return spec;
}

VeaResult locate_file(IVeaPiece*, const char* name, char* buffer, int32_t size) {
    return vea_door(VEA_E_NOT_READY, [&] {
        // The length is checked here because spec_in_piece_folder normalises the name in a buffer
        // of VEAPIECE_NAME_MAX bytes and a NUL.
        if (!name || !buffer || size <= 0 || std::strlen(name) > static_cast<size_t>(VEAPIECE_NAME_MAX))
            return VEA_E_INVALID_ARG;
        FileSpec* spec = spec_in_piece_folder(name);
        if (!spec) return VEA_E_OUT_OF_MEMORY;
        FileSpec* found = nullptr;
        char path[FSP_PATH_BUFFER] = {};
        const bool located = open_locate_file(spec, &found) != 0;
        // A file can be located without a new spec being given; the spec that was asked for is
        // then the answer.
        if (located) fsp_get_full_path(found ? found : spec, path, sizeof path);
        fsp_release(found);
        fsp_release(spec);
        // The caller's buffer is not written on any failure. An empty path counts as not found.
        if (!located || !path[0]) return VEA_E_NOT_FOUND;
        str_copy(buffer, path, size);
        return VEA_OK;
    });
}

// ---- the screen --------------------------------------------------------------------------------

VeaResult screen_context(IVeaPiece*, void** out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!out) return VEA_E_INVALID_ARG;
        *out = nullptr;
        const pf::HWND window = scr_get_window();
        if (!window) return VEA_E_NO_WINDOW;
        // The context owns the DC (it gives it back when released) and
        // cannot be pointed elsewhere.
        const pf::HDC dc = scr_get_dc(window);
        if (!dc) return VEA_E_NOT_READY;
        const VeaDrawTarget target{1, dc, window, 0, 0};
        const VeaResult r = veautil_setup_context(&target, 1, 1, out);
        // No context was made to give the DC back, so it is released here.
        if (r != VEA_OK) scr_release_dc(window, dc);
        return r;
    });
}

// ---- events ------------------------------------------------------------------------------------

VeaResult post(uint32_t symbol, IVeaEventSender* sender, int32_t count, const VeaValue* args, int32_t reference,
               int reply_wanted) {
    // A negative count has to be stopped here: as a size_t below it would become a huge vector
    // size.
    if (count < 0 || (count > 0 && !args)) return VEA_E_INVALID_ARG;
    std::vector<EevtValue> values(static_cast<size_t>(count));
    // Type and payload are carried over as they stand; what a payload refers to is not duplicated
    // here.
    for (int32_t i = 0; i < count; ++i) values[static_cast<size_t>(i)] = {args[i].type, args[i].payload};
    // The queued event holds a reference of its own; the plug-in keeps its.
    if (sender) sender->vt->AddRef(sender);
    return eevt_host_post(symbol, reinterpret_cast<EevtSender*>(sender), values.data(), count, reference,
                          reply_wanted, 0);
}

VeaResult send_event(IVeaPiece*, uint32_t symbol, IVeaEventSender* sender, int32_t count, const VeaValue* args) {
    // A plain event carries reference 0 and asks for no reply; send_event_reply passes the
    // caller's reference and asks for one.
    return vea_door(VEA_E_NOT_READY, [&] { return post(symbol, sender, count, args, 0, 0); });
}

VeaResult send_event_reply(IVeaPiece*, uint32_t symbol, IVeaEventSender* sender, int32_t count,
                           const VeaValue* args, int32_t reference) {
    return vea_door(VEA_E_NOT_READY, [&] { return post(symbol, sender, count, args, reference, 1); });
}

const IVeaPieceVtbl kPiece = {VEA_GENERIC_SLOTS(IVeaPiece), graphic_as_bitmap, graphic_as_picture, evaluate,
                              variable_id, get_variable, set_variable, get_palette, set_palette, use_piece_palette,
                              locate_file, screen_context, send_event, send_event_reply};

}  // namespace

// Call this before plug-ins ask for the interface. The table is static, so the pointer registered
// here stays valid after the return.
void veapiece_install() {
    const VeaGuid cls = VEA_CLSID_PIECE_ACCESS, iid = VEA_IID_PIECE;
    vea_set_interface_table(&cls, &iid, &kPiece);
}
