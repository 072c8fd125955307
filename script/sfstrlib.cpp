// Helpers of the string-function handlers.
#include <algorithm>

#include "script/exvar.h"
#include "script/sfstrint.h"
#include "shell/str.h"

std::string sfstr_arg(int argc, const ScriptValue* argv, int i) {
    if (i >= argc) return {};
    std::string s = exvar_lock_text(&argv[i]);
    exvar_unlock_text(&argv[i]);
    return s;
}

int32_t sfstr_int_arg(int argc, const ScriptValue* argv, int i, int32_t dflt) {
    if (i >= argc || ev_type(&argv[i]) != EV_INT) return dflt;
    return ev_get_int(&argv[i]);
}

size_t sfstr_next(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    if (!str_dbcs) return i + 1;
    bool pair = str_is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size();
    return i + (pair ? 2 : 1);
}

size_t sfstr_offset(const std::string& s, int64_t n) {
    size_t i = 0;
    for (; n > 0 && i < s.size(); --n) i = sfstr_next(s, i);
    return i;
}

std::string sfstr_char_at(const std::string& s, size_t i) { return s.substr(i, sfstr_next(s, i) - i); }

bool sfstr_in_set(const std::string& s, size_t i, const std::string& set) {
    size_t len = sfstr_next(s, i) - i;
    for (size_t j = 0; j < set.size(); j = sfstr_next(set, j))
        if (sfstr_next(set, j) - j == len && set.compare(j, len, s, i, len) == 0) return true;
    return false;
}

size_t sfstr_bound(size_t len) { return std::max(SFSTR_GROW_LIMIT, len); }

void sfstr_cut(std::string& s, size_t bound) {
    if (s.size() <= bound) return;
    size_t i = 0;
    while (i < s.size()) {
        size_t next = sfstr_next(s, i);
        if (next > bound) break;
        i = next;
    }
    s.resize(i);
}

MemHandle sfstr_block(const std::string& s) {
    if (s.empty()) return 0;
    return str_dup_block_n(s.data(), static_cast<int>(s.size()));
}

MemHandle sfstr_bounded(std::string& s, size_t bound) {
    sfstr_cut(s, bound);
    return sfstr_block(s);
}
