// The search of one icon: its texts, then its keywords (backwards the
// other way round), each going on after the last hit.
#include "flow/fndint.h"
#include "flow/imidx.h"
#include "shell/str.h"

namespace {

// Forwards an icon goes from kBegin through kText and kKeywords to kDone; backwards kKeywords
// comes before kText.
enum Phase { kBegin = 0, kText = 1, kKeywords = 2, kDone = 3 };

// Forwards a match [5, 9) sets resume to 9, backwards to 5. An empty match at 5 gives 6, so the
// forward search still moves on.
void hit(SearchContext* c, NodeId icon, int32_t kind, int32_t start, int32_t end, int32_t ordinal) {
    c->found_icon = icon;
    c->hit_kind = kind;
    c->match_start = start;
    c->match_end = end;
    c->ordinal = ordinal;
    // The next call starts after the match (backwards: before it).
    c->resume = c->backwards ? start : (end > start ? end : start + 1);
}

// The index's answer for the icon: -1 none of it can hold the words, 1
// all words are there, 0 unknown.  Wildcard patterns are no words.
int index_answer(SearchContext* c, NodeId icon) {
    if (!c->whole_words || str_dbcs || !c->index || fndscan_has_wildcards(c->pattern)) return 0;
    // Tells the index that the words differ from those it was last asked about; index_pattern
    // keeps them from icon to icon.
    const int force = c->index_pattern != c->pattern ? 1 : 0;
    c->index_pattern = c->pattern;
    return imidx_words_possible(c->index, icon, c->pattern.c_str(), force);
}

bool text_hit(SearchContext* c, NodeId icon) {
    if (c->text_done || !c->search_text || !fndscan_text_qualifies(c, icon)) return false;
    const bool fresh = c->text_at == 0;
    if (fresh) {
        const int answer = index_answer(c, icon);
        if (answer == -1) return false;
        if (answer == 1 && !c->scan_text) {
            // The index gives no position, so the range and ordinal are 0. With text_done set, the
            // next call goes past the texts, and the icon yields one text hit.
            hit(c, icon, FND_HIT_TEXT, 0, 0, 0);
            c->text_done = 1;
            return true;
        }
    }
    const std::vector<std::string> texts = fndscan_texts(icon, 0);
    ++c->scans;
    const auto n = static_cast<int32_t>(texts.size());
    const int32_t step = c->backwards ? -1 : 1;
    for (int32_t k = fresh ? (c->backwards ? n : 1) : c->text_at; k >= 1 && k <= n; k += step) {
        // Only the text of the last hit goes on from resume; the others are searched whole (-1).
        // Backwards, a last hit at 0 leaves no starts in that text, so the loop moves to the one
        // before.
        const int32_t from = !fresh && k == c->text_at ? c->resume : -1;
        int32_t start = 0, end = 0;
        if (fndscan_match(c, texts[static_cast<size_t>(k - 1)], from, &start, &end)) {
            hit(c, icon, FND_HIT_TEXT, start, end, k);
            c->text_at = k;
            return true;
        }
    }
    c->text_done = 1;
    return false;
}

bool keyword_hit(SearchContext* c, NodeId icon) {
    if (!c->search_keywords) return false;
    const std::vector<std::string> words = fndscan_keywords(icon);
    const auto n = static_cast<int32_t>(words.size());
    const int32_t step = c->backwards ? -1 : 1;
    // A keyword gives at most one hit: the next call steps past it and does not use resume.
    int32_t k = c->keyword_at ? c->keyword_at + step : (c->backwards ? n : 1);
    for (; k >= 1 && k <= n; k += step) {
        int32_t start = 0, end = 0;
        if (fndscan_match(c, words[static_cast<size_t>(k - 1)], -1, &start, &end)) {
            hit(c, icon, FND_HIT_KEYWORDS, start, end, k);
            c->keyword_at = k;
            return true;
        }
    }
    return false;
}

}  // namespace

bool fndscan_icon(SearchContext* c, NodeId icon) {
    if (c->phase == kBegin) {
        c->phase = c->backwards ? kKeywords : kText;
        c->text_at = 0;
        c->resume = 0;
        c->keyword_at = 0;
        c->text_done = 0;
    }
    // A hit returns with the phase unchanged, so the next call enters the same phase again and
    // goes on from text_at or keyword_at.
    while (c->phase != kDone) {
        if (c->phase == kText) {
            if (text_hit(c, icon)) return true;
            c->phase = c->backwards ? kDone : kKeywords;
        } else {
            if (keyword_hit(c, icon)) return true;
            c->phase = c->backwards ? kText : kDone;
        }
    }
    return false;
}
