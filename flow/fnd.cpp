// The search engine's calls: start, next hit, end; the boolean terms of
// an expression searched one by one; the time slices.
#include <algorithm>
#include <cstring>

#include "flow/fndint.h"
#include "flow/imidx.h"
#include "platform/sys/clock.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/util.h"

namespace {

// Runs a search as a resumable walk over icons, with all progress kept in the SearchContext.
// fnd_start must come first; fnd_next is then called repeatedly and stays on the current icon
// until that icon gives no more hits, and fnd_end closes the index. When fnd_next returns 0,
// slice_status tells why: 1 for a used-up time slice, -1 for a user break, 0 for the end or a
// failed expression. Boolean searches test terms through fnd_match_term and fnd_match_phrase,
// which borrow the same context and put it back.
SearchRequest g_last;

// At most 409 bytes of the text, never half a double-byte character.
std::string cut_text(const char* text) {
    const size_t size = strnlen(text, FND_TEXT_SIZE);
    size_t at = 0;
    while (at < size) {
        // A lead byte at the very end counts as a single byte. With 408 bytes taken, a double-byte
        // character would make 410, so the cut stays at 408.
        const size_t w = str_dbcs && str_is_lead_byte(static_cast<unsigned char>(text[at])) && at + 1 < size ? 2 : 1;
        if (at + w > static_cast<size_t>(FND_TEXT_CHARS)) break;
        at += w;
    }
    return std::string(text, at);
}

void clear_hit(SearchContext* c) {
    c->found_icon = 0;
    c->hit_kind = FND_HIT_NONE;
    c->match_start = c->match_end = 0;
    c->found_word[0] = 0;
}

// The per-icon state that a term test must leave as it found it.
struct IconState {
    std::string pattern;
    int32_t phase, text_done, text_at, resume, keyword_at, ordinal, hit_kind, match_start, match_end;
    NodeId found_icon;
};
// The values are listed in the order of the struct's members. A new per-icon field has to be added
// to the struct, here and in restore().
IconState save(const SearchContext* c) {
    return {c->pattern, c->phase, c->text_done, c->text_at, c->resume, c->keyword_at, c->ordinal,
            c->hit_kind, c->match_start, c->match_end, c->found_icon};
}
void restore(SearchContext* c, const IconState& s) {
    c->pattern = s.pattern;
    c->phase = s.phase;
    c->text_done = s.text_done;
    c->text_at = s.text_at;
    c->resume = s.resume;
    c->keyword_at = s.keyword_at;
    c->ordinal = s.ordinal;
    c->hit_kind = s.hit_kind;
    c->match_start = s.match_start;
    c->match_end = s.match_end;
    c->found_icon = s.found_icon;
}

// The hit kind of the term in the current icon, 0 when it is not there.
int32_t term_kind(const char* text, int start, int length, SearchContext* c) {
    const IconState kept = save(c);
    c->pattern.assign(text + start, static_cast<size_t>(length));
    c->phase = 0;
    // The kind is read before restore() puts the old hit_kind back.
    const int32_t kind = fndscan_icon(c, c->current) ? c->hit_kind : 0;
    restore(c, kept);
    return kind;
}

// A quoted phrase as the raw texts hold it, at any position.
bool phrase_in_raw_text(SearchContext* c, const std::string& phrase) {
    const IconState kept = save(c);
    // These two settings are not part of IconState, so they are kept and put back by hand.
    const int32_t whole = c->whole_words, backwards = c->backwards;
    c->pattern = phrase;
    c->whole_words = 0;
    c->backwards = 0;
    bool found = false;
    for (const std::string& t : fndscan_texts(c->current, 1)) {
        int32_t s = 0, e = 0;
        if ((found = fndscan_match(c, t, -1, &s, &e))) break;
    }
    c->whole_words = whole;
    c->backwards = backwards;
    restore(c, kept);
    return found;
}

// term_at counts from 1, so 1 takes terms[0]; the caller keeps it within the list.
void take_term(SearchContext* c) {
    const FndTerm& t = c->terms[static_cast<size_t>(c->term_at - 1)];
    c->pattern = c->expression.substr(static_cast<size_t>(t.start), static_cast<size_t>(t.length));
    c->phase = 0;
}

// The expression for the icon: the icon itself is the hit, or each term
// that held is searched in turn for its occurrences.
bool search_boolean(SearchContext* c, NodeId icon) {
    // The expression is evaluated once per icon. Later calls for the same icon skip this and go on
    // with the current term.
    if (c->terms_icon != icon) {
        c->terms_icon = icon;
        c->terms.clear();
        // If the expression fails or the icon itself is the hit, -1 stays, so the next call finds
        // nothing more here and the walk moves on.
        c->term_at = -1;
        const char* text = c->expression.c_str();
        if (!fnd_eval_expression(text, c->code, fnd_match_term, fnd_match_phrase, c)) return false;
        std::vector<FndTerm> held;
        if (c->positions) fnd_collect_terms(text, c->code, fnd_match_term, fnd_match_phrase, c, &held);
        for (const FndTerm& t : held) {
            // Equal spellings are kept once, so a term written twice does not report its
            // occurrences twice. The comparison is byte by byte, so Apple and apple both stay.
            const auto same = [&](const FndTerm& u) {
                return c->expression.compare(static_cast<size_t>(u.start), static_cast<size_t>(u.length), text + t.start,
                                             static_cast<size_t>(t.length)) == 0 && u.length == t.length;
            };
            if (std::none_of(c->terms.begin(), c->terms.end(), same)) c->terms.push_back(t);
        }
        if (c->terms.empty()) {
            c->found_icon = icon;
            c->hit_kind = FND_HIT_TEXT;
            c->ordinal = 0;
            return true;
        }
        c->term_at = 1;
        take_term(c);
    }
    while (c->term_at >= 1 && c->term_at <= static_cast<int32_t>(c->terms.size())) {
        // A hit leaves term_at alone, so the next call looks for further occurrences of the same
        // term before turning to the next.
        if (fndscan_icon(c, icon)) return true;
        if (++c->term_at <= static_cast<int32_t>(c->terms.size())) take_term(c);
    }
    c->term_at = -1;
    return false;
}

bool search_current(SearchContext* c) {
    if (!c->current) return false;
    return c->bool_on ? search_boolean(c, c->current) : fndscan_icon(c, c->current);
}

void next_icon_state(SearchContext* c) {
    c->phase = 0;
    c->text_at = 0;
    c->keyword_at = 0;
    c->text_done = 0;
    // An icon met again (an icon list may repeat one) is searched anew.
    c->terms_icon = 0;
    // In a boolean search the pattern is a term left from the last icon; a plain search keeps its
    // one pattern throughout.
    if (c->bool_on) c->pattern.clear();
}

bool slice_over(const SearchContext* c) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 milliseconds.
    return static_cast<int32_t>(pf::GetTickCount() - c->slice_start) >= c->slice_length;
}

}  // namespace

int fnd_start(SearchContext* c, const SearchRequest* r) {
    if (!c || !r) return 0;
    // Remembered before anything can fail, so a start that returns 0 also replaces the last
    // request.
    g_last = *r;
    *c = SearchContext{};
    c->case_sensitive = r->case_sensitive;
    c->whole_words = r->whole_words;
    c->search_text = r->search_text;
    c->search_keywords = r->search_keywords;
    c->backwards = r->backwards;
    c->start_offset = r->start_offset;
    c->length_limit = r->length_limit;
    c->exclude = r->exclude_marked;
    c->background = r->background;
    c->positions = r->positions || r->positions_again;
    c->report_pages = r->report_pages;
    c->scan_text = c->positions || str_dbcs ? 1 : 0;
    if (!fndwalk_start(c, r)) return 0;
    c->index = imidx_open();
    // A missing index ends the start, except with double-byte text, where scan_text has been set
    // above.
    if (!c->index && !str_dbcs) return 0;
    const std::string text = cut_text(r->text);
    if (r->boolean) {
        c->bool_on = 1;
        c->report_errors = r->report_errors;
        c->expression = text;
        const int error = fnd_parse_expression(c->expression.c_str(), &c->code);
        c->parsed = 1;
        if (error) {
            // The start still returns 1 after a parse error; `failed` then makes fnd_next return 0
            // without searching.
            c->failed = 1;
            if (c->report_errors) msg_alert(FND_ALERT_FAILED, error);
        }
    } else {
        c->pattern = text;
    }
    c->slice_start = pf::GetTickCount();
    c->slice_length = FND_FIRST_SLICE;
    return 1;
}

int fnd_next(SearchContext* c, const SearchRequest* r) {
    if (!c || !r) return 0;
    clear_hit(c);
    // A slice that ran out ends; this call starts the next one.
    if (c->slice_status == 1) c->slice_start = pf::GetTickCount();
    c->slice_status = 0;
    int found = 0;
    while (!c->failed && c->current) {
        if (!c->background && util_check_user_break()) {
            c->slice_status = -1;
            break;
        }
        if (search_current(c)) {
            found = 1;
            break;
        }
        clear_hit(c);
        if (!fndwalk_next(c, r)) break;
        next_icon_state(c);
        // Tested after moving on, so a background call finishes at least one icon and the next
        // call begins with a fresh one.
        if (c->background && slice_over(c)) {
            c->slice_status = 1;
            break;
        }
    }
    c->slice_length = FND_SLICE;
    return found;
}

// The last hit's fields are left alone and can still be read afterwards.
void fnd_end(SearchContext* c, const SearchRequest*) {
    if (!c) return;
    imidx_close(c->index);
    c->index = nullptr;
    c->stack.clear();
    c->terms.clear();
    c->code.clear();
}

// Points to the one shared copy, whose contents change with the next fnd_start.
const SearchRequest* fnd_last_request() { return &g_last; }

int fnd_match_term(const char* text, int start, int length, SearchContext* c, int) {
    return c && term_kind(text, start, length, c) ? 1 : 0;
}

int fnd_match_phrase(const char* text, int start, int length, SearchContext* c, int quoted) {
    if (!c) return 0;
    const int32_t kind = term_kind(text, start, length, c);
    // The raw texts are checked just for a quoted phrase found as text; other kinds of hit count
    // as they are.
    if (kind != FND_HIT_TEXT || !quoted) return kind ? 1 : 0;
    return phrase_in_raw_text(c, std::string(text + start, static_cast<size_t>(length))) ? 1 : 0;
}

int32_t fnd_percent_done(const SearchContext* c) {
    if (!c || c->total <= 0) return 100;
    // The product is formed in 64 bits, as 30 million icons times 100 would overflow 32. 3 of 8
    // gives 37, and 9 of 8 gives 112, cut to 100.
    const int64_t p = static_cast<int64_t>(c->visited) * 100 / c->total;
    return static_cast<int32_t>(p > 100 ? 100 : p);
}
