// The system variables that text matching and scoring answer, through one
// owner: the score counters and TotalScore, and the interaction's entry
// text (EntryText; an assignment goes to the same text through the
// variable layer) with its counts (NumEntry .. CharCount).
#include <cstring>
#include <string_view>

#include "interact/exivar.h"
#include "interact/exscore.h"
#include "interact/match.h"
#include "script/exvars.h"
#include "script/sfstr.h"
#include "script/svid.h"
#include "script/svown.h"
#include "shell/str.h"

namespace {

int read_entry(int id, NodeId interaction, ScriptValue* out) {
    const char* text = exvar_lock_entry_text(interaction);
    const std::string_view s(text, std::strlen(text));
    switch (id) {
        case SVID_NumEntry: sfstr_nth_number(s, 1, out); break;
        case SVID_NumEntry2: sfstr_nth_number(s, 2, out); break;
        case SVID_NumEntry3: sfstr_nth_number(s, 3, out); break;
        case SVID_NumCount: ev_value_set_int(sfstr_count_numbers(s), out); break;
        case SVID_WordCount: ev_value_set_int(match_count_words(text), out); break;
        case SVID_CharCount: ev_value_set_int(str_char_count(text), out); break;
        case SVID_EntryText:
            ev_value_clear(out);
            if (!ev_value_set_text(out, text)) ev_set_error(EV_ERR_OUT_OF_MEMORY);
            break;
        default: break;
    }
    exvar_unlock_entry_text(interaction, text);
    return 1;
}

bool is_entry_variable(int id) {
    return id == SVID_EntryText || id == SVID_NumEntry || id == SVID_NumEntry2 || id == SVID_NumEntry3 ||
           id == SVID_NumCount || id == SVID_WordCount || id == SVID_CharCount;
}

int read(int id, NodeId icon, ScriptValue* out) {
    if (is_entry_variable(id)) return icon ? read_entry(id, icon, out) : 0;
    return exscore_get_variable(id, out);
}

const SysvarOwner kOwner{read, nullptr, nullptr, nullptr};

}  // namespace

int exivar_register() { return sysvar_add_owner(&kOwner) ? 8 : 0; }
void exivar_unregister() { sysvar_remove_owner(&kOwner); }
