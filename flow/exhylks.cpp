// The page search: a request for the search engine built from FindText's
// or the Find dialog's arguments, hits handed to a per-hit callback, the
// search variables, and a long search going on in the background in time
// slices of the idle pump's task pass.
#include <cstring>
#include <string>

#include "flow/exhylk.h"
#include "flow/exhylkint.h"
#include "flow/fnd.h"
#include "script/evsf.h"
#include "script/extrig.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/svown.h"
#include "shell/task.h"
#include "shell/therm.h"
#include "store/open.h"

namespace {

// Runs one page search at a time, feeding each engine hit to a callback that by default fills the
// found list and raises the match count. exhylk_find_text cancels any earlier search, starts the
// engine and takes the first batch of hits itself. If a background request has more to do, the
// search moves to an idle task whose passes repeat the same steps until the walk ends; otherwise
// it finishes at once. Progress, count and last text live in shared variables that scripts read
// through the system variable owner, and setting one also marks its event.
constexpr int TYPE_KEYWORDS = 1;
constexpr uint16_t TASK_FLAGS = 2;
// Root icon-type part byte 8, bit 4: found words are highlighted.
constexpr uint32_t PROP_HIGHLIGHT = 0x2080410;

// The one search that may run: engine context, request, callback.
struct Search {
    SearchContext context;
    SearchRequest request;
    ExhylkHitCallback callback = nullptr;
    void* data = nullptr;
    int32_t type = 0;
    int32_t task = 0;   // the background task's id, 0 none
};
// Set only while a background task owns the search. A search still in its first batch is held by
// exhylk_find_text alone, so cancelling does not reach it.
Search* g_search = nullptr;

int32_t g_percent = 0;
int32_t g_matches = 0;
std::string g_last_text;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

NodeId root_of_piece(NodeId icon) { return nd_make_id(nd_file_of(icon), 1); }

// The engine's hit as the found list keeps it.
SfFoundPage hit_of(const SearchContext& c) {
    // Both ids start as the icon found; default_hit puts the real page in when pages are reported.
    SfFoundPage h;
    h.page = static_cast<int32_t>(c.found_icon);
    h.icon = static_cast<int32_t>(c.found_icon);
    if (c.positions && c.hit_kind == FND_HIT_TEXT && c.ordinal > 0) {
        // The engine counts texts from 1 and ends a match one past its last character; the list
        // counts from 0 and includes the end. Ordinal 1 with match 5 to 8 becomes ordinal 0, first
        // 5, last 7.
        h.ordinal = static_cast<int16_t>(c.ordinal - 1);
        h.first = c.match_start;
        h.last = c.match_end > c.match_start ? c.match_end - 1 : c.match_start;
    } else if (c.positions && c.hit_kind == FND_HIT_KEYWORDS) {
        h.ordinal = static_cast<int16_t>(c.ordinal - 1);
        h.first = c.match_start;
        h.last = c.match_end > c.match_start ? c.match_end - 1 : c.match_start;
    }
    h.how = c.hit_kind;
    return h;
}

// Hits until the callback stops, the walk ends or the slice runs out.
void take_hits(Search* s) {
    while (fnd_next(&s->context, &s->request)) {
        // The hit lives for this one call, so a callback that keeps it must copy it.
        const SfFoundPage hit = hit_of(s->context);
        if (!s->callback(&s->context, &hit, s->data)) break;
    }
}

// A callback sees three forms of call: context and hit for a match, context alone after a batch,
// and neither at the end.
void after_batch(Search* s) {
    s->callback(&s->context, nullptr, s->data);
    exhylk_set_search_percent(fnd_percent_done(&s->context));
}

// A finished text search lights the found words when the piece asks.
void highlight_if_asked(const Search* s) {
    if (s->type == TYPE_KEYWORDS) return;
    if (!nd_get_prop(root_of_piece(s->request.start_icon), PROP_HIGHLIGHT)) return;
    exhylk_set_highlight_flag(1);
    exhylk_broadcast_highlight(1);
}

// A cancelled search passes tell_end 0 and so neither jumps to 100 percent nor lights words. The
// last callback comes before fnd_end, while the engine context still exists. Deleting the search
// is left to the caller.
void finish(Search* s, int tell_end) {
    if (s->context.slice_status != -1 && tell_end) exhylk_set_search_percent(100);
    if (tell_end) highlight_if_asked(s);
    s->callback(nullptr, nullptr, s->data);
    fnd_end(&s->context, &s->request);
}

int background_pass(IdleTask*) {
    Search* s = g_search;
    if (!s) return kTaskDelete;
    take_hits(s);
    if (g_search != s) return kTaskDelete;   // the callback started another search
    after_batch(s);
    if (s->context.slice_status == 1 && s->context.current) return kTaskGoOn;
    // Cleared before finish, so a callback that starts or cancels a search there cannot finish
    // this one twice.
    g_search = nullptr;
    finish(s, 1);
    delete s;
    return kTaskDelete;
}

struct PausedVisit {
    int32_t id;
    int result;
};

// The result is -1 when the task is now paused and 1 when it runs again; it stays 0 if the task is
// not met.
int flip_pause(IdleTask* t, void* data) {
    auto* v = static_cast<PausedVisit*>(data);
    if (t->id != v->id) return kTaskGoOn;
    t->paused = t->paused ? 0 : 1;
    v->result = t->paused ? -1 : 1;
    return kTaskStop;
}

// The default callback: hits become pages when pages are reported, a page
// is listed once without positions, and only kept hits are counted.
int default_hit(SearchContext* c, const SfFoundPage* hit, void*) {
    if (!c || !hit) return 1;
    if (c->background) waitcurs_animate();
    SfFoundPage entry = *hit;
    if (c->report_pages) {
        // A hit that belongs to no page is passed over without being counted.
        const NodeId page = hyperlk_page_of(static_cast<NodeId>(hit->icon));
        if (!page) return 1;
        entry.page = static_cast<int32_t>(page);
    }
    // With positions on, several matches on one page are separate entries; with them off, the page
    // is the whole entry and a repeat adds nothing.
    if (!c->positions && exhylk_page_listed(entry.page)) return 1;
    if (exhylk_add_found(&entry)) exhylk_set_match_count(exhylk_get_match_count() + 1);
    return 1;
}

void set_last_text(const char* text) {
    g_last_text = text;
    extrig_mark_event(EXTRIG_EVENT_VARIABLE, SVID_LastSearchString);
}

// Fills the engine's request; false when the scope is no icon.
void build_request(SearchRequest* r, const char* text, NodeId scope, int type, int partial, int positions,
                   int report_pages, int background, int report_errors) {
    // Text longer than the request's buffer is cut to fit, with its terminator.
    std::snprintf(r->text, sizeof r->text, "%s", text);
    const NodeId root = nd_make_id(OPEN_PIECE_SLOT, 1);
    // No scope, or a file's root icon, searches the whole piece. Any other icon limits the walk,
    // with the icon after it as the end marker.
    if (!scope || scope == root_of_piece(scope)) {
        r->mode = FND_MODE_PIECE;
        r->start_icon = scope ? scope : root;
    } else {
        r->mode = FND_MODE_SCOPE;
        r->start_icon = scope;
        r->end_marker = nd_get_next(scope);
    }
    // Type 0 searches text, 1 keywords, and other values both.
    r->search_text = type != TYPE_KEYWORDS ? 1 : 0;
    r->search_keywords = type != 0 ? 1 : 0;
    r->whole_words = partial ? 0 : 1;
    r->positions = positions ? 1 : 0;
    r->report_pages = report_pages ? 1 : 0;
    r->background = background ? 1 : 0;
    r->report_errors = report_errors ? 1 : 0;
    r->boolean = 1;
    r->exclude_marked = 1;
}

int32_t find_text_hook(const char* text, NodeId scope, int type, int partial, int positions, int report_pages,
                       int background) {
    return exhylk_find_text(text, scope, type, partial, positions, report_pages, background, nullptr, nullptr, 0);
}

// Returns 1 for the three variables owned here, even when memory for the text runs out, since the
// error is then set separately.
int read_var(int id, NodeId, ScriptValue* out) {
    switch (id) {
    case SVID_SearchPercentComplete: ev_value_set_int(g_percent, out); return 1;
    case SVID_MatchCount: ev_value_set_int(g_matches, out); return 1;
    case SVID_LastSearchString:
        ev_value_clear(out);
        if (!ev_value_set_text(out, g_last_text.c_str())) ev_set_error(EV_ERR_OUT_OF_MEMORY);
        return 1;
    default: return 0;
    }
}

const SysvarOwner kOwner{read_var, nullptr, nullptr, nullptr};

}  // namespace

int32_t exhylk_find_text(const char* text, NodeId scope, int type, int partial, int positions, int report_pages,
                         int background, ExhylkHitCallback callback, void* data, int report_errors) {
    // Comes before the text is checked, so a null or blank text still stops a running search,
    // though it leaves the found list as it is.
    exhylk_cancel_search();
    if (!text) return 0;
    while (is_space(*text)) ++text;
    if (!*text) return 0;
    exhylk_set_search_percent(0);
    exhylk_set_match_count(0);
    set_last_text(text);
    auto* s = new (std::nothrow) Search;
    if (!s) return 0;
    build_request(&s->request, text, scope, type, partial, positions, report_pages, background, report_errors);
    s->type = type;
    s->callback = callback ? callback : default_hit;
    s->data = data;
    if (!fnd_start(&s->context, &s->request)) {
        delete s;
        return 0;
    }
    // The old list goes only once the engine has accepted the request.
    exhylk_empty_found();
    // A search of FindText's in the foreground shows the wait cursor.
    const bool cursor = !callback && !s->request.background;
    if (cursor) waitcurs_begin();
    take_hits(s);
    after_batch(s);
    if (cursor) waitcurs_end();
    // Read before finish, whose last callback could change the count. For a background search this
    // is only the first batch's count.
    const int32_t kept = g_matches;
    if (s->request.background && s->context.slice_status == 1 && s->context.current) {
        IdleTask record{};
        s->task = task_set(0, &record, sizeof record, background_pass, 0, TASK_FLAGS);
        if (s->task) {
            g_search = s;
            return kept;
        }
    }
    // Also reached when no task could be set up: the search then ends with what the first batch
    // found.
    finish(s, 1);
    delete s;
    return kept;
}

void exhylk_cancel_search() {
    Search* s = g_search;
    if (!s) return;
    // The pointer and the task go before finish, so its callback finds no search running.
    g_search = nullptr;
    if (s->task) task_delete(s->task);
    finish(s, 0);
    delete s;
    exhylk_clear_highlight();
}

int exhylk_search_running() { return g_search ? 1 : 0; }

int exhylk_toggle_search_pause() {
    if (!g_search || !g_search->task) return 0;
    PausedVisit v{g_search->task, 0};
    task_enumerate(flip_pause, &v);
    return v.result;
}

int32_t exhylk_get_search_percent() { return g_percent > 100 ? 100 : g_percent; }
int32_t exhylk_get_match_count() { return g_matches; }

void exhylk_set_search_percent(int32_t percent) {
    g_percent = percent;
    extrig_mark_event(EXTRIG_EVENT_VARIABLE, SVID_SearchPercentComplete);
}

void exhylk_set_match_count(int32_t count) {
    g_matches = count;
    extrig_mark_event(EXTRIG_EVENT_VARIABLE, SVID_MatchCount);
}

// The pointer holds only until the next search or reset changes the text.
const char* exhylk_last_search_string() { return g_last_text.c_str(); }

void exhylk_search_reset() {
    exhylk_cancel_search();
    // Set directly, not through the setters, so a reset marks no variable events.
    g_percent = 0;
    g_matches = 0;
    g_last_text.clear();
}

int exhylk_install_search() {
    SfServices s;
    s.exhylk_find_text = find_text_hook;
    s.exhylk_get_found_page = exhylk_get_found_page;
    s.exhylk_get_match_count = exhylk_get_match_count;
    s.exhylk_get_text_containing = [](int32_t first, int32_t last, int32_t length) {
        return exhylk_get_text_containing(first, last, length, nullptr);
    };
    evsf_set_services(&s);
    return sysvar_add_owner(&kOwner) ? 8 : 0;
}

void exhylk_remove_search() {
    // Ends any background task before the variables lose their owner.
    exhylk_search_reset();
    sysvar_remove_owner(&kOwner);
}
