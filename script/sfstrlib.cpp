// Helpers of the string-function handlers.
#include <algorithm>

#include "script/exvar.h"
#include "script/sfstrint.h"
#include "shell/str.h"

std::string sfstr_arg(int argc, const ScriptValue* argv, int i) {
    if (i >= argc) return {};
    // Copied while the lock is held, so the result outlives the unlock; the copy ends at the first
    // NUL.
    std::string s = exvar_lock_text(&argv[i]);
    exvar_unlock_text(&argv[i]);
    return s;
}

SfText::SfText(int argc, const ScriptValue* argv, int i) {
    // An absent argument leaves value null and text empty, so the destructor has nothing to
    // unlock.
    if (i >= argc) return;
    value = &argv[i];
    const char* data = exvar_lock_text(value);
    // A pointer value's length is its text's own (the pointer is made
    // knowing where the NUL is): the text is not measured again.
    uint32_t length = ev_text_length(value);
    // The length counts the closing NUL: 6 for hello gives a view of 5 bytes. Any other text is
    // measured up to its first NUL.
    if (ev_type(value) == EV_STRING && ev_text_kind(value) == EV_TEXT_POINTER && length >= 1 && data[length - 1] == 0)
        text = std::string_view(data, length - 1);
    else
        text = data;
}

SfText::~SfText() {
    if (value) exvar_unlock_text(value);
}

int32_t sfstr_int_arg(int argc, const ScriptValue* argv, int i, int32_t dflt) {
    // A value of another type also gives dflt; a text such as 12 is not converted.
    if (i >= argc || ev_type(&argv[i]) != EV_INT) return dflt;
    return ev_get_int(&argv[i]);
}

size_t sfstr_next(std::string_view s, size_t i) {
    if (i >= s.size()) return s.size();
    if (!str_dbcs) return i + 1;
    bool pair = str_is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size();
    return i + (pair ? 2 : 1);
}

size_t sfstr_offset(std::string_view s, int64_t n) {
    if (!str_dbcs) return n <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(s.size())));
    size_t i = 0;
    for (; n > 0 && i < s.size(); --n) i = sfstr_next(s, i);
    return i;
}

std::string sfstr_char_at(std::string_view s, size_t i) { return std::string(s.substr(i, sfstr_next(s, i) - i)); }

namespace {
// Needs i + 1 inside the text; the bytes 0x81 0x40 give 0x4081.
uint16_t pair_of(std::string_view s, size_t i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8);
}
}  // namespace

SfCharSet sfstr_char_set(const std::string& set) {
    SfCharSet cs;
    for (size_t j = 0; j < set.size(); j = sfstr_next(set, j)) {
        if (sfstr_next(set, j) - j == 2)
            cs.pairs.insert(pair_of(set, j));
        else
            cs.single[static_cast<uint8_t>(set[j])] = true;
    }
    return cs;
}

// Needs i inside the text, since s[i] is read without a bounds check.
bool sfstr_in_set(std::string_view s, size_t i, const SfCharSet& set) {
    if (sfstr_next(s, i) - i == 2) return set.pairs.count(pair_of(s, i)) != 0;
    return set.single[static_cast<uint8_t>(s[i])];
}

size_t sfstr_bound(size_t len) { return std::max(SFSTR_GROW_LIMIT, len); }

void sfstr_cut(std::string& s, size_t bound) {
    if (s.size() <= bound) return;
    size_t i = 0;
    // Walks from the start because a trail byte cannot be recognised on its own. With bound 4,
    // characters of 1, 2 and 2 bytes are cut to 3 bytes.
    while (i < s.size()) {
        size_t next = sfstr_next(s, i);
        if (next > bound) break;
        i = next;
    }
    s.resize(i);
}

MemHandle sfstr_block(std::string_view s) {
    // The upper limit keeps the size within int for the cast below.
    if (s.empty() || s.size() >= 0x7FFFFFF0u) return 0;
    return str_dup_block_n(s.data(), static_cast<int>(s.size()));
}

// Shortens the caller's string itself before copying it.
MemHandle sfstr_bounded(std::string& s, size_t bound) {
    sfstr_cut(s, bound);
    return sfstr_block(s);
}
