// String functions that cut, copy and convert characters: SubStr, the
// letter cases, CharCount, Strip, Reduce, RepeatString, ReplaceString,
// Char, Code and the URL codings.
#include <algorithm>
#include <vector>

#include "platform/sys/charcase.h"
#include "script/evname.h"
#include "script/sfstrint.h"
#include "script/urlcode.h"
#include "shell/key.h"
#include "shell/str.h"

namespace {

constexpr int32_t kRepeatMax = 32767;

// SubStr(text, first, last)
MemHandle sf_substr(int argc, ScriptValue* argv) {
    SfText t(argc, argv, 0);
    std::string_view s = t.text;
    int64_t first = sfstr_int_arg(argc, argv, 1, 1), last = sfstr_int_arg(argc, argv, 2, 0);
    if (first < 1) first = 1;
    if (last < first) return 0;
    size_t from = sfstr_offset(s, first - 1);
    size_t to = sfstr_offset(s, last);
    return sfstr_block(s.substr(from, to - from));
}

// The text is copied once, into the result's block, and converted there.
MemHandle letter_case(int argc, ScriptValue* argv, bool upper) {
    MemHandle block;
    {
        SfText t(argc, argv, 0);
        block = sfstr_block(t.text);
    }
    auto* p = static_cast<char*>(mem_lock(block));
    if (!p) return block;
    if (upper)
        pf::CharUpperA(p, str_get_code_page());
    else
        pf::CharLowerA(p, str_get_code_page());
    mem_unlock(block);
    return block;
}

MemHandle sf_upper(int argc, ScriptValue* argv) { return letter_case(argc, argv, true); }
MemHandle sf_lower(int argc, ScriptValue* argv) { return letter_case(argc, argv, false); }

int32_t sf_char_count(int argc, ScriptValue* argv) {
    std::string s = sfstr_arg(argc, argv, 0);
    int32_t n = 0;
    for (size_t i = 0; i < s.size(); i = sfstr_next(s, i)) ++n;
    return n;
}

// Strip(characters, text)
MemHandle sf_strip(int argc, ScriptValue* argv) {
    std::string s = sfstr_arg(argc, argv, 1), out;
    SfCharSet set = sfstr_char_set(sfstr_arg(argc, argv, 0));
    for (size_t i = 0; i < s.size(); i = sfstr_next(s, i))
        if (!sfstr_in_set(s, i, set)) out += sfstr_char_at(s, i);
    return sfstr_block(out);
}

// Reduce(characters, text): a run of one character of the set becomes one.
MemHandle sf_reduce(int argc, ScriptValue* argv) {
    std::string s = sfstr_arg(argc, argv, 1), out, prev;
    SfCharSet set = sfstr_char_set(sfstr_arg(argc, argv, 0));
    for (size_t i = 0; i < s.size(); i = sfstr_next(s, i)) {
        std::string c = sfstr_char_at(s, i);
        if (c == prev && sfstr_in_set(s, i, set)) continue;
        out += c;
        prev = c;
    }
    return sfstr_block(out);
}

// RepeatString(text, n): the copies stop at the grow limit.
MemHandle sf_repeat(int argc, ScriptValue* argv) {
    std::string s = sfstr_arg(argc, argv, 0), out;
    int32_t n = sfstr_int_arg(argc, argv, 1, 0);
    if (n < 1 || s.empty()) return 0;
    if (n > kRepeatMax) n = kRepeatMax;
    size_t bound = sfstr_bound(s.size());
    out.reserve(std::min(static_cast<size_t>(n) * s.size(), bound + s.size()));
    for (int32_t i = 0; i < n && out.size() <= bound; ++i) out += s;
    return sfstr_bounded(out, bound);
}

// ReplaceString(text, start, count, new text)
MemHandle sf_replace_string(int argc, ScriptValue* argv) {
    std::string s = sfstr_arg(argc, argv, 0), with = sfstr_arg(argc, argv, 3);
    int64_t start = sfstr_int_arg(argc, argv, 1, 1), count = sfstr_int_arg(argc, argv, 2, 0);
    if (start < 1) start = 1;
    if (count < 0) count = 0;
    size_t from = sfstr_offset(s, start - 1);
    size_t to = sfstr_offset(s, start - 1 + count);
    std::string out = s.substr(0, from) + with + s.substr(to);
    return sfstr_bounded(out, sfstr_bound(s.size()));
}

// Char(text): the character of a code read from the text's first character.
uint32_t char_code_of(const std::string& s) {
    if (s.empty()) return 0;
    auto c = static_cast<unsigned char>(s[0]);
    if (sfstr_next(s, 0) == 2) return 0;   // a two-byte character
    if (c >= '0' && c <= '9') {
        uint32_t v = 0;   // unsigned: a long run wraps, its low 8 bits stay right
        for (size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + static_cast<uint32_t>(s[i] - '0');
        return v & 0xFF;
    }
    if (c < 0x20) return c;
    return key_get_char_code(key_parse_combo(s.c_str())) & 0xFF;
}

MemHandle sf_char(int argc, ScriptValue* argv) {
    uint32_t code = char_code_of(sfstr_arg(argc, argv, 0));
    return code ? sfstr_block(std::string(1, static_cast<char>(code))) : 0;
}

int32_t sf_code(int argc, ScriptValue* argv) {
    std::string s = sfstr_arg(argc, argv, 0);
    if (s.empty() || sfstr_next(s, 0) == 2) return 0;
    return static_cast<unsigned char>(s[0]);
}

MemHandle sf_url_encode(int argc, ScriptValue* argv) {
    return url_encode(sfstr_arg(argc, argv, 0).c_str(), URL_MASK_DEFAULT);
}

MemHandle sf_url_decode(int argc, ScriptValue* argv) {
    std::string s = sfstr_arg(argc, argv, 0);
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back(0);
    return sfstr_block(url_decode(buf.data()));
}

// Character sets of MapChars: 0 and 1 are set 1, 2 is set 2, others none.
int char_set_of(int32_t n) { return n == 0 || n == 1 ? 1 : n == 2 ? 2 : 0; }

// MapChars(text, from [, to]): a copy translated through the piece's
// character map when both sets are valid and differ.
MemHandle sf_map_chars(int argc, ScriptValue* argv) {
    std::string s = sfstr_arg(argc, argv, 0);
    const int from = char_set_of(sfstr_int_arg(argc, argv, 1, 1));
    const int to = char_set_of(sfstr_int_arg(argc, argv, 2, 1));
    const EvCharMap* map = ev_char_map();
    if (from && to && from != to && map && map->translate && !s.empty()) {
        std::vector<char> buf(s.begin(), s.end());
        buf.push_back(0);
        map->translate(buf.data(), from, to);
        s = buf.data();
    }
    return sfstr_block(s);
}

}  // namespace

void sfstr_install_basic() {
    struct Entry {
        int id;
        SfHandler handler;
    };
    const Entry entries[] = {
        {31012, {.text = sf_substr}},       {31019, {.text = sf_upper}},
        {31020, {.text = sf_lower}},        {31021, {.integer = sf_char_count}},
        {31022, {.text = sf_strip}},        {31023, {.text = sf_reduce}},
        {31024, {.text = sf_repeat}},       {31062, {.text = sf_char}},
        {31118, {.text = sf_replace_string}}, {31171, {.integer = sf_code}},
        {31358, {.text = sf_url_encode}},   {31359, {.text = sf_url_decode}},
        {31196, {.text = sf_map_chars}},
    };
    for (const Entry& e : entries) evsf_set_handler(e.id, e.handler);
    // SubStr, the letter cases and CharCount only read their text.
    for (int id : {31012, 31019, 31020, 31021}) evsf_mark_reads_in_place(id);
}
