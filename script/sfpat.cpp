// String functions over patterns and words: Find, RFind, Replace,
// ReplaceWord, WordCount, GetWord and Capitalize.  The matcher and the word
// rules are the text-matching module's, reached through the hooks; without
// them nothing matches and a text has no words.
#include "platform/sys/charcase.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"
#include "shell/str.h"

namespace {

// A pattern and the character every match begins with: its first
// character when that is a literal (a backslash makes the next one
// literal), else empty.  Both view the caller's text, which a NUL ends.
struct Pattern {
    std::string_view text;
    std::string_view lead;
};

Pattern pattern_of(std::string_view text) {
    Pattern p{text.data() ? text : std::string_view(""), {}};
    size_t i = p.text.compare(0, 1, "\\") == 0 ? 1 : 0;
    if (i < p.text.size() && (i == 1 || (p.text[0] != '*' && p.text[0] != '?')))
        p.lead = p.text.substr(i, sfstr_next(p.text, i) - i);
    return p;
}

// Byte length of the pattern's match at s[i], or -1: the case-sensitive
// form, every flag 0.  An answer outside the text counts as no match.
// Positions that cannot begin a match are not offered to the matcher.
int64_t match_at(std::string_view s, size_t i, const Pattern& pattern) {
    auto match = evsf_services().match_wildcard;
    if (!match) return -1;
    if (!pattern.lead.empty() && (s[i] != pattern.lead[0] || s.compare(i, pattern.lead.size(), pattern.lead) != 0 ||
                                  sfstr_next(s, i) - i != pattern.lead.size()))
        return -1;
    const char* start = s.data() + i;
    const char* end = s.data() + s.size();
    const char* m = match(start, end, pattern.text.data(), 0, 0, 0);
    if (!m || m < start || m > end) return -1;
    return m - start;
}

// The first position from i on where a match can start: with one byte per
// character and a literal lead, the next copy of that byte; else i.
size_t next_start(std::string_view s, size_t i, const Pattern& pattern) {
    if (str_dbcs || pattern.lead.empty() || i >= s.size()) return i;
    size_t at = s.find(pattern.lead[0], i);
    return at == std::string::npos ? s.size() : at;
}

// Calls fn(byte offset, character position) for each position where the
// pattern matches, left to right; fn returns false to stop.
template <typename Fn>
void each_match_start(std::string_view s, const Pattern& pattern, Fn fn) {
    int32_t pos = 1;
    for (size_t i = 0; i < s.size(); i = sfstr_next(s, i), ++pos) {
        if (!str_dbcs) {   // one byte per character: skip the positions that cannot match
            size_t at = next_start(s, i, pattern);
            pos += static_cast<int32_t>(at - i);
            i = at;
            if (i >= s.size()) return;
        }
        if (match_at(s, i, pattern) >= 0 && !fn(i, pos)) return;
    }
}

// Find(pattern, text)
int32_t sf_find(int argc, ScriptValue* argv) {
    SfText pattern_text(argc, argv, 0);
    Pattern pattern = pattern_of(pattern_text.text);
    SfText text(argc, argv, 1);
    int32_t found = 0;
    each_match_start(text.text, pattern, [&](size_t, int32_t pos) { return found = pos, false; });
    return found;
}

// RFind(pattern, text): the last position where a match starts.
int32_t sf_rfind(int argc, ScriptValue* argv) {
    SfText pattern_text(argc, argv, 0);
    Pattern pattern = pattern_of(pattern_text.text);
    SfText text(argc, argv, 1);
    int32_t found = 0;
    each_match_start(text.text, pattern, [&](size_t, int32_t pos) { return found = pos, true; });
    return found;
}

// Replace(pattern, replacement, text): each match, left to right, by the
// replacement; the scan goes on after the match, so the inserted text is
// never scanned again.  An empty match inserts the replacement and moves
// on by one character.
MemHandle sf_replace(int argc, ScriptValue* argv) {
    std::string pattern_text = sfstr_arg(argc, argv, 0);
    Pattern pattern = pattern_of(pattern_text);
    std::string with = sfstr_arg(argc, argv, 1), s = sfstr_arg(argc, argv, 2), out;
    if (pattern.text.empty()) return sfstr_block(s);
    size_t bound = sfstr_bound(s.size());
    size_t i = 0;
    while (i < s.size() && out.size() <= bound) {
        size_t at = next_start(s, i, pattern);
        out.append(s, i, at - i);
        i = at;
        if (i >= s.size()) break;
        int64_t len = match_at(s, i, pattern);
        if (len < 0) {
            size_t next = sfstr_next(s, i);
            out.append(s, i, next - i);
            i = next;
            continue;
        }
        out += with;
        if (len == 0) {
            size_t next = sfstr_next(s, i);
            out.append(s, i, next - i);
            i = next;
        } else {
            i += static_cast<size_t>(len);
        }
    }
    if (i < s.size()) out.append(s, i, std::string::npos);
    return sfstr_bounded(out, bound);
}

// Calls fn(start, length) for each word of the text; fn returns false to stop.
template <typename Fn>
void each_word(const std::string& s, Fn fn) {
    auto next_word = evsf_services().match_next_word;
    if (!next_word) return;
    const char* base = s.c_str();
    const char* end = base + s.size();
    const char* p = base;
    while (p < end) {
        int len = 0;
        const char* w = next_word(p, end, &len);
        if (!w || w < p || len < 0 || len > end - w) return;
        if (!fn(static_cast<size_t>(w - base), static_cast<size_t>(len))) return;
        if (len == 0) return;   // a word rule that does not advance
        p = w + len;
    }
}

// ReplaceWord(pattern, replacement, text): words the pattern matches whole.
MemHandle sf_replace_word(int argc, ScriptValue* argv) {
    std::string pattern_text = sfstr_arg(argc, argv, 0);
    Pattern pattern = pattern_of(pattern_text);
    std::string with = sfstr_arg(argc, argv, 1), s = sfstr_arg(argc, argv, 2), out;
    size_t bound = sfstr_bound(s.size()), copied = 0;
    each_word(s, [&](size_t start, size_t len) {
        std::string word = s.substr(start, len);
        if (match_at(word, 0, pattern) == static_cast<int64_t>(len)) {
            out.append(s, copied, start - copied);
            out += with;
            copied = start + len;
        }
        return out.size() <= bound;
    });
    out.append(s, copied, std::string::npos);
    return sfstr_bounded(out, bound);
}

int32_t sf_word_count(int argc, ScriptValue* argv) {
    auto count = evsf_services().match_count_words;
    return count ? count(sfstr_arg(argc, argv, 0).c_str()) : 0;
}

// GetWord(n, text)
MemHandle sf_get_word(int argc, ScriptValue* argv) {
    int32_t n = sfstr_int_arg(argc, argv, 0, 0);
    std::string s = sfstr_arg(argc, argv, 1), word;
    if (n < 1) return 0;
    each_word(s, [&](size_t start, size_t len) {
        if (--n > 0) return true;
        word = s.substr(start, len);
        return false;
    });
    return n == 0 ? sfstr_block(word) : 0;
}

// Capitalize(text [, first only])
MemHandle sf_capitalize(int argc, ScriptValue* argv) {
    std::string s = sfstr_arg(argc, argv, 0);
    bool first_only = sfstr_int_arg(argc, argv, 1, 0) == 1;
    each_word(s, [&](size_t start, size_t len) {
        if (len == 0) return true;
        std::string c = sfstr_char_at(s, start);
        pf::CharUpperA(c.data(), str_get_code_page());
        s.replace(start, c.size(), c);
        return !first_only;
    });
    return sfstr_block(s);
}

}  // namespace

void sfstr_install_patterns() {
    evsf_set_handler(31025, {.integer = sf_find});
    evsf_set_handler(31026, {.integer = sf_rfind});
    evsf_set_handler(31027, {.text = sf_replace});
    evsf_set_handler(31028, {.text = sf_replace_word});
    evsf_set_handler(31029, {.integer = sf_word_count});
    evsf_set_handler(31030, {.text = sf_get_word});
    evsf_set_handler(31072, {.text = sf_capitalize});
    // Find and RFind only read their texts (the matcher keeps nothing).
    evsf_mark_reads_in_place(31025);
    evsf_mark_reads_in_place(31026);
}
