// Variables carried over a jump: their values are taken from the piece
// that leaves before it closes, and assigned by name in the piece that
// opens.  The learner's name always goes along.  Lists are copied whole.
#include <cstring>

#include "flow/jmp.h"
#include "hostlink/inet.h"
#include "script/evsf.h"
#include "script/exvars.h"
#include "script/sflist.h"
#include "script/svid.h"
#include "script/uvar.h"
#include "store/nd.h"
#include "store/open.h"

namespace {

constexpr size_t kNameMax = 63;   // a name entry holds 64 bytes

uint32_t file_scope() { return static_cast<uint32_t>(open_current_slot()) << 16; }

// Adds the variable's current value; false out of memory.
bool add_value(JmpVariables* list, int id, const char* name) {
    ScriptValue lent;
    ev_value_clear(&lent);
    exvar_get_value(file_scope(), id, 0, &lent);
    JmpVariable v;
    v.name.assign(name, std::min(std::strlen(name), kNameMax));
    ev_value_clear(&v.value);
    // A list goes as a new list of its own, nested lists and all, so that
    // nothing the leaving piece still holds is shared with the next one.
    const int copied = ev_is_list_type(&lent) ? sflist_copy_list(&lent, &v.value) : ev_value_copy(&v.value, &lent);
    if (copied != 0) return false;
    list->push_back(v);
    return true;
}

struct Capture {
    const std::vector<std::string>* patterns;
    JmpVariables* list;
    bool failed;
};

int visit(uint32_t, int id, const char* name, void* data) {
    auto* c = static_cast<Capture*>(data);
    for (const std::string& p : *c->patterns) {
        if (!jmp_name_matches(p.c_str(), name)) continue;
        if (!add_value(c->list, id, name)) {
            c->failed = true;
            return 0;
        }
        break;
    }
    return 1;
}

}  // namespace

std::vector<std::string> jmp_split_patterns(const char* text) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = text ? text : ""; ; ++p) {
        if (*p == ',' || !*p) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (!*p) break;
            while (p[1] == ' ') ++p;
            continue;
        }
        cur += *p;
    }
    return out;
}

int jmp_name_matches(const char* pattern, const char* name) {
    auto match = evsf_services().match_wildcard;
    if (!match || !pattern || !name) return 0;
    const char* end = name + std::strlen(name);
    return match(name, end, pattern, 1, 0, 1) == end ? 1 : 0;
}

int jmp_capture_variables(const char* patterns, JmpVariables* list) {
    jmp_free_variables(list);
    const std::vector<std::string> split = jmp_split_patterns(patterns);
    Capture c{&split, list, false};
    var_enumerate(file_scope(), visit, &c);
    char name[kNameMax + 1];
    for (int id : {static_cast<int>(SVID_UserName), static_cast<int>(SVID_FirstName),
                   static_cast<int>(SVID_OrigWorkingDirectory)}) {
        if (c.failed) break;
        if (id == SVID_OrigWorkingDirectory && inet_get_trust_mode() == 1) continue;
        if (!var_name(file_scope(), id, name, sizeof name)) continue;
        c.failed = !add_value(list, id, name);
    }
    if (c.failed) {
        jmp_free_variables(list);
        return 8;
    }
    return 0;
}

void jmp_restore_variables(JmpVariables* list) {
    for (JmpVariable& v : *list) {
        const int id = var_find_in_file(file_scope(), v.name.c_str());
        if (id) exvar_set_value(file_scope(), id, 0, &v.value);
    }
    jmp_free_variables(list);
}

void jmp_free_variables(JmpVariables* list) {
    for (JmpVariable& v : *list) ev_value_free(&v.value);
    list->clear();
}
