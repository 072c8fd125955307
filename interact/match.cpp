// Matching a typed entry against a text-entry response's pattern.
#include "interact/match.h"

#include <cstring>
#include <string>
#include <vector>

#include "interact/matchint.h"
#include "script/exeval.h"
#include "script/exvar.h"
#include "script/sfsvc.h"
#include "script/title.h"
#include "shell/str.h"

namespace {

// Decides whether a typed entry matches a response's pattern. match_text gathers the options and
// the pattern and hands them to match_pattern, which splits the entry into words and tries the
// alternatives between unescaped bars in order until one succeeds. Pairs of entry word and pattern
// word are recorded as keys in a KeySet, either the caller's kept set or a temporary one. Spans
// point into the text they were cut from, which must stay unchanged while they are used.
struct Span {
    const char* start;
    int length;
};

// The words of [text, end) as spans.
std::vector<Span> words_of(const char* text, const char* end) {
    std::vector<Span> out;
    int len = 0;
    for (const char* w = match_next_word(text, end, &len); w; w = match_next_word(w + len, end, &len))
        out.push_back({w, len});
    return out;
}

// At most `limit` bytes of the text, never half a double-byte character.
std::string cut(const char* text, int limit) {
    const char* end = text + std::strlen(text);
    const char* p = text;
    while (p < end && p - text + match_char_len(p, end) <= limit) p += match_char_len(p, end);
    return std::string(text, static_cast<size_t>(p - text));
}

// One alternative, its marks taken off.
struct Alternative {
    int number = 0;
    bool negated = false;
    bool skipped = false;                // kept for another try
    std::vector<std::string> words;      // each a pattern word of its own
};

Alternative read_alternative(const char* start, const char* end, int number, int tries) {
    Alternative a;
    a.number = number;
    const char* p = start;
    while (p < end && match_space_at(p, end)) p += match_char_len(p, end);
    if (p < end && *p == '#') {
        ++p;
        // Only the first digit is compared with the try, and further digits are skipped: "#2cat"
        // is skipped unless tries is 2. A "#" without a digit is dropped and limits nothing.
        if (p < end && *p >= '0' && *p <= '9') {
            a.skipped = *p - '0' != tries;
            while (p < end && *p >= '0' && *p <= '9') ++p;
        }
    }
    // Recognized only directly after the "#" mark or the leading spaces; anywhere else "~" is part
    // of a word.
    if (p < end && *p == '~') {
        a.negated = true;
        ++p;
    }
    for (const Span& w : words_of(p, end)) a.words.emplace_back(w.start, static_cast<size_t>(w.length));
    return a;
}

struct Entry {
    const char* text;
    const char* end;
    std::vector<Span> words;
};

bool word_matches(const MatchOptions& o, const Span& w, const std::string& pattern_word) {
    const char* end = w.start + w.length;
    // Asks for the farthest match because the pattern word has to cover the whole entry word; only
    // ignorable punctuation may remain after it.
    const char* r = match_wildcard(w.start, end, pattern_word.c_str(), o.ignore_case, o.ignore_punct, 1);
    if (!r) return false;
    if (r == end) return true;
    return o.ignore_punct && match_is_all_punct(r, static_cast<int>(end - r));
}

// The number of pattern words the entry matched, or -1 when the
// alternative fails.  Matched words go into the set.
int match_words(const MatchOptions& o, const Alternative& a, const Entry& e, KeySet set) {
    int count = 0, last = 0;
    const int n = static_cast<int>(a.words.size());
    for (const Span& w : e.words) {
        int b = 0;
        // Takes the first pattern word that is still free and fits. Numbers start at 1, so b = 0
        // means none, and words already in a kept set are passed over.
        for (int i = 1; i <= n && !b; ++i)
            if (!set_contains(set, match_key(i, a.number)) && word_matches(o, w, a.words[static_cast<size_t>(i - 1)]))
                b = i;
        // Without any_order the numbers must rise. For pattern "red blue" and entry "blue red",
        // "blue" takes 2, then "red" finds 1 and is treated as an extra word.
        if (b && (b > last || o.any_order)) {
            ++count;
            set_add(set, match_key(b, a.number));
            last = b;
            continue;
        }
        if (o.additional_words) continue;
        if (o.ignore_punct && match_is_all_punct(w.start, w.length)) continue;
        return -1;
    }
    return count;
}

// Keys of one alternative in the set.
int keys_of(KeySet set, int alternative) {
    const int32_t n = set_get_count(set);
    int found = 0;
    // Keys are compared through six bits because alternative 64 is stored as 0.
    for (int32_t i = 1; i <= n; ++i)
        if ((set_get(set, i) >> 10) == (alternative & 63)) ++found;
    return found;
}

bool alternative_matches(const MatchOptions& o, const Alternative& a, const Entry& e, KeySet set) {
    // Alternatives past the 64th have no key bits of their own: they
    // match in a set of their own and leave the shared one alone.
    KeySet own = a.number > MATCH_KEYED_ALTERNATIVES ? set_create() : 0;
    KeySet s = own ? own : set;
    bool result = false;
    int n = s ? match_words(o, a, e, s) : -1;
    if (n >= 0) {
        // Counts the words of earlier tries too. An alternative with its own set has only this
        // call's words.
        if (o.incremental) n = keys_of(s, a.number);
        // An option of 2 lets two words of a three-word alternative suffice; 0 asks for all three.
        const int needed = o.needed ? o.needed : static_cast<int>(a.words.size());
        result = (n >= needed) != a.negated;
    }
    if (own) set_free(own);
    return result;
}

}  // namespace

// The word sits in the low ten bits and the alternative in the upper six: word 3 of alternative 2
// is 3 + 2048 = 2051. Patterns are cut to 409 bytes, so a word number cannot reach the upper bits.
uint16_t match_key(int word, int alternative) { return static_cast<uint16_t>(word | (alternative << 10)); }

int match_pattern(const MatchOptions& o, const char* pattern, const char* entry, int tries, KeySet kept) {
    if (!pattern || !entry) return 0;
    std::string text = entry;
    if (o.ignore_spaces) match_remove_char(text.data(), ' ');
    // The removal only moves the terminator, so the string's length is brought into line here,
    // before spans are taken into its buffer.
    text.resize(std::strlen(text.c_str()));
    Entry e{text.c_str(), text.c_str() + text.size(), {}};
    e.words = words_of(e.text, e.end);
    const std::string pat = cut(pattern, MATCH_PATTERN_LIMIT);
    // Only a set made here is freed below; the kept set stays with the caller.
    KeySet fresh = o.incremental && kept ? 0 : set_create();
    KeySet set = fresh ? fresh : kept;
    int matched = 0;
    const char* p = pat.c_str();
    for (int number = 1; !matched; ++number) {
        const char* bar = match_find_unescaped(p, '|');
        const char* end = bar ? bar : p + std::strlen(p);
        Alternative a = read_alternative(p, end, number, tries);
        // A skipped alternative still uses up its number, so keys in the kept set mean the same
        // alternative in the next try.
        if (!a.skipped && alternative_matches(o, a, e, set)) matched = 1;
        if (!bar) break;
        p = bar + 1;
    }
    if (fresh) set_free(fresh);
    return matched;
}

int match_text(NodeId response, const char* entry, int tries, KeySet kept) {
    MatchOptions o;
    o.ignore_case = nd_get_prop(response, MATCH_PROP_IGNORE_CASE) != 0;
    o.ignore_punct = nd_get_prop(response, MATCH_PROP_IGNORE_PUNCT) != 0;
    o.additional_words = nd_get_prop(response, MATCH_PROP_ADDITIONAL_WORDS) != 0;
    o.any_order = nd_get_prop(response, MATCH_PROP_ANY_ORDER) != 0;
    o.ignore_spaces = nd_get_prop(response, MATCH_PROP_IGNORE_SPACES) != 0;
    o.incremental = nd_get_prop(response, MATCH_PROP_INCREMENTAL) != 0;
    o.needed = exeval_eval_int(response, MATCH_EXPR_NEEDED, 0);
    std::string pattern;
    ScriptValue v;
    // The title serves only when there is no pattern expression; an expression that yields empty
    // text is used as an empty pattern.
    if (exeval_eval_property(response, MATCH_EXPR_PATTERN, &v, response) != EXEVAL_NO_EXPRESSION) {
        // cut copies the text, so the pattern outlives the unlock and the freeing of the value.
        pattern = cut(exvar_lock_text(&v), MATCH_PATTERN_LIMIT);
        exvar_unlock_text(&v);
    } else {
        char title[MATCH_PATTERN_LIMIT + 2] = {};
        title_get_icon_title(response, title, sizeof title);
        match_strip_comment(title);
        pattern = title;
    }
    ev_value_free(&v);
    return match_pattern(o, pattern.c_str(), entry, tries, kept);
}

void match_install() {
    SfServices s;
    s.match_wildcard = match_wildcard;
    s.match_next_word = match_next_word;
    s.match_count_words = match_count_words;
    s.match_is_boundary = match_is_boundary;
    s.match_is_whole_word = match_is_whole_word;
    s.match_strip_comment = match_strip_comment;
    evsf_set_services(&s);
}
