// A testkit piece whose variable objects (names, initial values, name
// index, an icon's attribute 87) and the records of a saved variable store
// come from the input: open the piece, restore the store, read and assign
// every variable, save, and delete the store again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostlink/inet.h"
#include "script/evsf.h"
#include "script/exarray.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/svid.h"
#include "script/svset.h"
#include "script/sysvar.h"
#include "script/uvar.h"
#include "shell/symd.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/icontree.h"
#include "testkit/runworld.h"
#include "var_state.h"

namespace {

using varfuzz::Input;

// The tree for one input: a map, a display icon 7, an interaction 8 and a calculation 9 beneath
// it. The order of words[] must follow the first three values of varfuzz::Part, because k indexes
// both. An empty part gets neither a header word nor an object, so the piece then lacks it
// altogether; otherwise part k becomes object 20 + k.
tk::IconTree piece(const Input& in) {
    tk::IconTree t;
    t.add(1, ICON_MAP).type_part = {0x08};
    auto& icon = t.add(7, ICON_DISPLAY, 1, 2, "Intro");
    std::vector<uint8_t> icon_vars = in.parts[varfuzz::ICON_VARS];
    icon.attrs.push_back({VAR_ATTR_ICON_VARS, [icon_vars](TkBytes& b) { b.raw(icon_vars.data(), icon_vars.size()); }});
    t.add(8, ICON_INTERACTION, 1, 2, "Quiz");
    t.add(9, ICON_CALC, 8, 2, "Right").response = 1;
    const int words[] = {VAR_HEADER_NAMES, VAR_HEADER_INITIALS, VAR_HEADER_INDEX};
    for (int k = 0; k < 3; ++k) {
        if (in.parts[k].empty()) continue;
        t.header_words.push_back({words[k], static_cast<uint16_t>(20 + k)});
        t.extra.push_back({static_cast<uint32_t>(20 + k), 0xFFFF, in.parts[k]});
    }
    t.extra.push_back({23, 0xFFFF, {'1', '+', '2', 0}});
    return t;
}

// Opens the built piece as file 1 and stops at the first step that fails. The caller does the
// closing in both cases, so nothing is undone here.
bool open_piece(const Input& in) {
    tk::IconTree tree = piece(in);
    std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, false));
    if (tk::tk_open_store_bytes(bytes, 1) || nd_open_file(1, 0)) return false;
    open_running_file()->slot = 1;
    var_load_name_index(1);
    return true;
}

// The saved records, each in a record of its own, named in the state.
void store_records(Input* in) {
    // Part k owns the state word at byte 2 * (k - FIRST_RECORD): ARRAY is part 15 and the first
    // record part 4, so its word is at 22. The thirteen records fill bytes 0 to 25, and the last
    // six state bytes stay as the input gave them.
    for (int k = varfuzz::FIRST_RECORD; k < varfuzz::PART_COUNT; ++k) {
        uint8_t* word = in->state + 2 * (k - varfuzz::FIRST_RECORD);
        const auto& part = in->parts[k];
        // An odd low byte lets a restore meet a record number straight from the input. With an
        // even one, an empty part still gets a new record number but no contents.
        if (part.empty() && (word[0] & 1)) continue;   // keep the fuzzed number
        uint16_t number = exrec_new_record();
        if (number && !part.empty()) {
            MemHandle block = mem_alloc_copy(part.data(), static_cast<int32_t>(part.size()));
            exrec_store_record(number, block, static_cast<int32_t>(part.size()));
            exrec_release_record(number);
        }
        word[0] = static_cast<uint8_t>(number);
        word[1] = static_cast<uint8_t>(number >> 8);
    }
}

// Goes through the restored variables under three scopes: 0, icon 7 and icon 8. The cap of 300 ids
// keeps one input to at most 900 rounds of the inner loop.
void exercise() {
    const NodeId scopes[] = {0, nd_make_id(1, 7), nd_make_id(1, 8)};
    int max = var_max_id(1u << 16);
    if (max > 300) max = 300;
    for (int id = 1; id <= max; ++id) {
        for (NodeId at : scopes) {
            ScriptValue v;
            exvar_get_value(0, id, at, &v);
            // The assignment gets a copy of the value just read, and the copy is freed here
            // afterwards. If copying fails, the variable is left as it was.
            ScriptValue copy;
            if (ev_value_copy(&copy, &v) == 0) {
                exvar_set_value(0, id, at, &copy);
                ev_value_free(&copy);
            }
            char text[128];
            var_reference_text(1u << 16, id, at, 0, text, sizeof text);
        }
    }
    for (int id = EXVAR_FIRST_RUNTIME; id < EXVAR_FIRST_RUNTIME + 8; ++id) {
        ScriptValue v;
        exvar_get_value(0, id, 0, &v);
        exvar_set_int(0, id, 0, id);
    }
    // The first and last system variable ids test both ends of the range. The int{} casts give the
    // braced list a single element type, which the loop needs to compile.
    for (int id : {SV_FIRST_ID, int{SVID_UserName}, int{SVID_GlobalTempo}, SV_FIRST_ID + SV_COUNT - 1}) {
        ScriptValue v;
        exvar_get_value(0, id, 0, &v);
    }
    exvar_append_response(nd_make_id(1, 8), nd_make_id(1, 9));
    ScriptValue index, out;
    for (int i : {0, 1, 2500}) {
        ev_value_set_int(i, &index);
        sf_array_get(&out, 1, &index);
        ev_value_free(&out);
    }
}

}  // namespace

// libFuzzer calls this once before the first input, so the tables made here are shared by all
// inputs, and each run must put back what it changes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Exit handlers run in reverse order of registration, so this one runs after those registered
    // later in the process.
    std::atexit([] {
        list_store_free();
        symd_free_global();
        evsf_free_table();
        sysvar_free_table();
        nd_world_free();
        rm_close_all();
        fs_free();
        fsp_registry_free();
    });
    fsp_registry_create();
    fs_init();
    inet_test_set_trust_mode(0);
    rm_startup();
    mem_budget = 256 << 20;
    nd_world_create();
    sysvar_init_table();
    // Both name indexes are built on first use and live for the run: make
    // them now, so the leak check counts only what one input leaves behind.
    evsf_init_table();
    evsf_find("Abs");
    sysvar_find("Pi");
    symd_create_global();
    list_store_init();
    exvar_register();
    return 0;
}

// Decodes the input, opens the piece, then the record store, and only then restores. The closing
// calls stand outside the conditions because a failure halfway still leaves something open, and
// the next input uses file 1 again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in = varfuzz::decode(data, size);
    if (open_piece(in) && exrec_open(nullptr, 0) == 0) {
        store_records(&in);
        ModuleStateMessage m;
        m.operation = EXOP_RESTORE;
        m.state = in.state;
        // The module is handed in.state with this size, so EXVAR_STATE_SIZE must not exceed the 32
        // bytes of varfuzz::STATE_SIZE.
        m.state_size = EXVAR_STATE_SIZE;
        if (exvar_module_state(&m) == 0) {
            exercise();
            // Saving goes to a separate buffer, so the state that was restored is not overwritten.
            uint8_t saved[EXVAR_STATE_SIZE];
            ModuleStateMessage s;
            s.operation = EXOP_SAVE;
            s.state = saved;
            s.state_size = EXVAR_STATE_SIZE;
            exvar_module_state(&s);
            ModuleStateMessage d;
            d.operation = EXOP_DELETE;
            exvar_module_state(&d);
        }
    }
    exarray_free();
    exrec_close();
    var_drop_name_index(1);
    nd_close_file_and_store(1);
    open_running_file()->slot = 0;
    return 0;
}
