// BackDoor: 26 numbered diagnostic and tuning operations of the player.
// The first argument picks the operation; the others are handed to it as
// they came, and each operation tests their types itself.
#include <cstdint>

#include "flow/exasset.h"
#include "flow/sficon.h"
#include "present/cache.h"
#include "present/dobj.h"
#include "present/scr.h"
#include "script/evsf.h"
#include "script/sfsvc.h"
#include "script/uvar.h"
#include "store/clib.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

// Sizes kTable and bounds the number accepted by sf_back_door. If it is raised without a matching
// table entry, the new slot is a null pointer that the dispatcher would call.
constexpr int kOperations = 26;
constexpr int kPathMax = 260;
// Bit 3 of byte 3 of the icon-type part.
constexpr uint32_t kPropFlag3 = 0x2030308;

// The running sum of operation 7.  It wraps as a 32-bit register would
// rather than overflow.
int32_t g_sum = 0;

using Operation = ScriptValue* (*)(ScriptValue* result, int argc, ScriptValue* argv);

// Writes *out only when it answers true. The callers leave their variable unset until then, so
// each must test the answer before reading it. argc and argv no longer include the operation
// number here.
bool int_arg(int argc, const ScriptValue* argv, int32_t* out) {
    if (argc < 1 || ev_type(&argv[0]) != EV_INT) return false;
    *out = ev_get_int(&argv[0]);
    return true;
}

ScriptValue* integer(ScriptValue* result, int32_t v) {
    ev_value_set_int(v, result);
    return result;
}

// Serves both as a table entry for operations that answer no value and as the shared ending of
// others, which pass 0 and nullptr because the arguments are not read.
ScriptValue* empty(ScriptValue* result, int, ScriptValue*) {
    ev_value_clear(result);
    return result;
}
ScriptValue* zero(ScriptValue* result, int, ScriptValue*) { return integer(result, 0); }
ScriptValue* one(ScriptValue* result, int, ScriptValue*) { return integer(result, 1); }

ScriptValue* set_buffering(ScriptValue* result, int argc, ScriptValue* argv) {
    int32_t mode;
    if (!int_arg(argc, argv, &mode)) return integer(result, 0);
    // A mode outside 1 to 3 becomes 3: 0 and 7 both select 3, while 2 stays 2. A missing or
    // non-integer argument has already answered 0 without changing the buffering.
    return integer(result, scr_set_buffering(mode >= 1 && mode <= 3 ? mode : 3));
}

ScriptValue* layer_count(ScriptValue* result, int, ScriptValue*) { return integer(result, scr_layer_count()); }

ScriptValue* icon_flag(ScriptValue* result, int argc, ScriptValue* argv) {
    int32_t icon;
    if (!int_arg(argc, argv, &icon) || !nd_is_valid(static_cast<NodeId>(icon))) return integer(result, 0);
    return integer(result, nd_get_prop(static_cast<NodeId>(icon), kPropFlag3) ? 1 : 0);
}

ScriptValue* repaint_flash(ScriptValue* result, int argc, ScriptValue* argv) {
    int32_t on;
    if (int_arg(argc, argv, &on)) dobj_set_repaint_flash(on);
    return empty(result, 0, nullptr);
}

ScriptValue* lru_limit(ScriptValue* result, int argc, ScriptValue* argv) {
    int32_t n;
    // The limit is held to 0 to 1000: -5 gives 0 and 5000 gives 1000. Without an integer argument
    // the limit stays as it was.
    if (int_arg(argc, argv, &n)) rmlru_set_limit(n < 0 ? 0 : n > 1000 ? 1000 : n);
    return empty(result, 0, nullptr);
}

ScriptValue* bitmap_cache(ScriptValue* result, int argc, ScriptValue* argv) {
    int32_t n;
    // -1 marks an unusable argument, which keeps it apart from the 0 given when cache_init answers
    // zero.
    if (!int_arg(argc, argv, &n)) return integer(result, -1);
    return integer(result, cache_init(n) ? 1 : 0);
}

ScriptValue* running_sum(ScriptValue* result, int argc, ScriptValue* argv) {
    if (argc < 1) return integer(result, 0);
    ScriptValue v;
    ev_value_clear(&v);
    // The conversion runs on a copy, so the caller's argument keeps its type and value.
    ev_value_copy(&v, &argv[0]);
    ev_value_convert(&v, EV_INT);
    // Adding as unsigned is what makes the wrap defined: 2147483647 plus 1 gives -2147483648.
    g_sum = static_cast<int32_t>(static_cast<uint32_t>(g_sum) + static_cast<uint32_t>(ev_get_int(&v)));
    ev_value_free(&v);
    return integer(result, g_sum);
}

ScriptValue* stop_sound(ScriptValue* result, int, ScriptValue*) {
    if (evsf_services().exsound_stop) evsf_services().exsound_stop(1);
    return empty(result, 0, nullptr);
}

ScriptValue* name_index(ScriptValue* result, int argc, ScriptValue* argv) {
    int32_t on;
    if (argc != 1 || !int_arg(argc, argv, &on)) return empty(result, 0, nullptr);
    // A non-zero argument builds the index and answers 1 or 0; zero drops it and answers no value.
    if (on) return integer(result, var_build_name_index(OPEN_PIECE_SLOT) ? 1 : 0);
    var_drop_name_index(OPEN_PIECE_SLOT);
    return empty(result, 0, nullptr);
}

ScriptValue* external_events(ScriptValue* result, int argc, ScriptValue* argv) {
    if (!evsf_services().eevt_catalogue) return empty(result, 0, nullptr);
    ScriptValue* r = evsf_services().eevt_catalogue(result, argc, argv);
    // The hook may answer null; the cleared result stands in, so the dispatcher still returns a
    // value.
    return r ? r : empty(result, 0, nullptr);
}

ScriptValue* sprite_types(ScriptValue* result, int, ScriptValue*) {
    ev_value_take_text(result, exasset_type_list());
    return result;
}

// The full path of the library numbered by the argument's low 16 bits.
ScriptValue* library_path(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    if (argc < 1) return result;
    FileSpec* spec = nullptr;
    // The low 16 bits pick the library, so 0x10002 asks for library 2. Past this test a FileSpec
    // is held, and both outcomes of the path lookup run on to the release below.
    if (!libs_get_file(static_cast<int>(ev_get_word(&argv[0]) & 0xFFFF), &spec) || !spec) return result;
    char path[kPathMax + 1] = {};
    if (fsp_get_full_path(spec, path, sizeof path) == 0 && path[0]) ev_value_set_text(result, path);
    fsp_release(spec);
    return result;
}

ScriptValue* entry_count(ScriptValue* result, int argc, ScriptValue* argv) {
    int32_t slot;
    if (!int_arg(argc, argv, &slot)) return integer(result, 0);
    return integer(result, rm_get_entry_count(slot));
}

// An operation's number is its position plus one: number 18 reads index 17, library_path.
// Inserting or removing an entry would renumber the ones after it, so unused numbers keep a
// placeholder.
const Operation kTable[kOperations] = {
    set_buffering, layer_count, icon_flag, repaint_flash, lru_limit, bitmap_cache, running_sum,   // 1-7
    empty, empty, stop_sound, name_index, external_events, sprite_types,                           // 8-13
    zero, empty, one, empty, library_path, empty, one, zero, entry_count,                          // 14-22
    zero, zero, empty, empty,                                                                       // 23-26
};

ScriptValue* sf_back_door(ScriptValue* result, int argc, ScriptValue* argv) {
    // A missing or non-integer number becomes 0, which the range test then refuses with the
    // integer 0.
    int32_t n = argc >= 1 && ev_type(&argv[0]) == EV_INT ? ev_get_int(&argv[0]) : 0;
    if (n < 1 || n > kOperations) return integer(result, 0);
    // The operation number is dropped here, so an operation's argv[0] is the script's second
    // argument. The range test has already ensured argc is at least 1.
    return kTable[n - 1](result, argc - 1, argv + 1);
}

}  // namespace

void sfbackdoor_install() {
    // Installing again restarts the running sum of operation 7 from zero.
    g_sum = 0;
    evsf_set_handler(31126, {.value = sf_back_door});
}
