// System variables: assigning, resetting and their start values.  Values
// that the player keeps for a variable itself are stored under the current
// file's scope in the variable store, where the getters' default case reads
// them back.
#include "script/svset.h"

#include <cctype>
#include <cstring>
#include <string>

#include "script/exstate.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/sysvar.h"
#include "shell/msg.h"
#include "store/open.h"

namespace {

constexpr int ALERT_UNAVAILABLE = 48;

SysvarSetters g_setters;

// Variables that keep their value when the store resets its variables.
constexpr uint16_t kKeepOnReset[] = {
    SVID_EntryText, SVID_BranchPath, SVID_UserName, SVID_Movable, SVID_Resume, SVID_ObjectMatched,
    SVID_TimeOutLimit, SVID_ForceCaps, SVID_ResumeIcon, SVID_Layer, SVID_IconLog, SVID_Checked,
    SVID_DirectToScreen, SVID_CMITrackAllInteractions, SVID_CMITrackInteraction, SVID_ExitIcon,
    SVID_ObjectMatchedID,
};

bool is_score_variable(int id) {
    return id >= SVID_JudgedInteractions && id <= SVID_FirstTryWrong;
}

// An entry that answers the id, or false (alert 48 for unavailable ones).
bool usable(int id, SystemVariableEntry* e) {
    if (!sysvar_get_entry(id, e)) return false;
    if (e->category == SVC_UNAVAILABLE) {
        msg_alert(ALERT_UNAVAILABLE);
        return false;
    }
    return true;
}

// The given name of a full name: the first word, taken after the first
// comma when there is one, with its first letter in upper case.
std::string first_name_of(const char* full) {
    const char* p = std::strchr(full, ',');
    p = p ? p + 1 : full;
    while (*p == ' ' || *p == '\t') ++p;
    std::string word;
    while (*p && *p != ' ' && *p != '\t' && *p != ',') word.push_back(*p++);
    if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
}

void store_plain(int id, const ScriptValue* v) { exvar_store_value(0, id, v); }

// Setters of the owners built so far; false sends the value to the store.
bool set_by_owner(int id, NodeId icon, const ScriptValue* v) {
    if (sysvar_owner_write(id, icon, v)) return true;
    switch (id) {
        case SVID_EntryText: {
            const char* text = exvar_lock_text(v);
            exvar_set_entry_text(icon, text);
            exvar_unlock_text(v);
            return true;
        }
        case SVID_Preroll:
            exvar_set_preroll(icon, v);
            return true;
        case SVID_UserName: {
            store_plain(id, v);
            const char* text = exvar_lock_text(v);
            std::string first = first_name_of(text);
            exvar_unlock_text(v);
            ScriptValue f;
            ev_value_set_pointer(&f, first.c_str());
            store_plain(SVID_FirstName, &f);
            return true;
        }
        case SVID_PresetEntry:
            exmisc_set_entry_flag(0);
            store_plain(id, v);
            return true;
        case SVID_EventsSuspended:
            store_plain(id, v);
            if (g_setters.events_suspended) g_setters.events_suspended();
            return true;
        case SVID_GlobalTempo:
            store_plain(id, v);
            if (g_setters.tempo_changed) g_setters.tempo_changed();
            return true;
        default:
            return is_score_variable(id) && g_setters.score_set && g_setters.score_set(id, v);
    }
}

}  // namespace

void sysvar_set_setters(const SysvarSetters* setters) { g_setters = setters ? *setters : SysvarSetters{}; }
const SysvarSetters* sysvar_get_setters() { return &g_setters; }

void sysvar_set_value(NodeId scope, int id, NodeId at_icon, const ScriptValue* value) {
    SystemVariableEntry e;
    if (!usable(id, &e)) return;
    int kind = e.flags & SV_KIND_MASK;
    NodeId icon = 0;
    if (kind != SVK_NONE) {
        icon = sysvar_resolve_icon(id, scope, at_icon);
        if (!icon && kind != SVK_OPTIONAL) return;
    }
    ScriptValue v;
    if (ev_value_copy(&v, value) == EV_ERR_NO_MEMORY) return;
    uint8_t type = e.type == SV_LOGICAL ? EV_INT : e.type;
    if (!ev_type_is_list(type)) ev_value_convert(&v, type);
    if (!set_by_owner(id, icon, &v)) store_plain(id, &v);
    ev_value_free(&v);
}

void sysvar_reset(int id) {
    SystemVariableEntry e;
    if (!usable(id, &e)) return;
    for (uint16_t keep : kKeepOnReset)
        if (keep == id) return;
    if (is_score_variable(id) && g_setters.score_reset && g_setters.score_reset(id)) return;
    exvar_delete_stored(0, id);
    if (id == SVID_GlobalTempo && g_setters.tempo_changed) g_setters.tempo_changed();
}

void sysvar_start_value(int id, ScriptValue* out) {
    ev_value_set_int(0, out);
    if (id == SVID_Resume) {
        ev_value_set_int(open_piece_resumes() ? 1 : 0, out);
    } else if (id == SVID_CMITrackAllInteractions && g_setters.piece_setting) {
        ev_value_set_int(g_setters.piece_setting(id), out);
    }
}
