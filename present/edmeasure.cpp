// Measuring the text of edit records (see edlayout.h): widths across style
// runs, the fonts and metrics of styles kept while a measuring scope is
// open, and the index a layout builds over its record's text.
#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "present/edlayout.h"
#include "present/font.h"
#include "present/txtstyle.h"
#include "shell/str.h"

using namespace pf;

namespace {

// A style's font and metrics, kept while a scope is open, so that a
// layout, a drawing or a hit test does not make and free a font for every
// piece of text it measures.  On single-byte code pages the entry keeps
// the font's 256 advances: widths of text are sums of advances (there is
// no kerning), so a width is a table walk.
struct MeasureFont {
    uint32_t key = 0;
    bool font_made = false;
    FontEntry font;
    bool have_widths = false;
    int32_t widths[256] = {};
    int metric_set = -1;
    EdStyleMetrics metrics;
};
int g_measuring = 0;
// The entries stay where they are while more are added, and are kept
// between scopes for the next one: the first g_used are in use.
std::deque<MeasureFont> g_fonts;
size_t g_used = 0;
MeasureFont* g_last = nullptr;   // the entry found last: runs repeat their style

std::unordered_map<uint32_t, MeasureFont*> g_by_key;   // the entries in use

MeasureFont& entry(uint16_t style, int file) {
    const uint32_t key = (static_cast<uint32_t>(file) << 16) | style;
    if (g_last && g_last->key == key) return *g_last;
    if (const auto it = g_by_key.find(key); it != g_by_key.end()) return *(g_last = it->second);
    if (g_used == g_fonts.size()) g_fonts.emplace_back();
    MeasureFont& m = g_fonts[g_used++];
    g_by_key.emplace(key, &m);
    m.key = key;
    m.font_made = m.have_widths = false;
    m.font = FontEntry{};
    m.metric_set = -1;
    return *(g_last = &m);
}

MeasureFont& with_font(MeasureFont& m, HDC dc, uint16_t style, int file) {
    if (m.font_made) return m;
    m.font_made = true;
    txt_style_make_font(style, file, &m.font);
    if (!str_dbcs) {
        HGDIOBJ previous = m.font.font ? SelectObject(dc, m.font.font) : 0;
        m.have_widths = GetCharWidth32(dc, 0, 255, m.widths) != 0;
        if (previous) SelectObject(dc, previous);
    }
    return m;
}

MeasureFont& measure_font(HDC dc, uint16_t style, int file) { return with_font(entry(style, file), dc, style, file); }

int piece_width(HDC dc, uint16_t style, int file, const char* text, int length) {
    if (!g_measuring) return txt_style_text_width(dc, style, file, text, length);
    MeasureFont& m = measure_font(dc, style, file);
    if (m.have_widths) {
        int w = 0;
        for (int i = 0; i < length; ++i) w += m.widths[static_cast<unsigned char>(text[i])];
        return w;
    }
    if (!m.font.font) return font_text_width(dc, text, length);
    HGDIOBJ previous = SelectObject(dc, m.font.font);
    const int w = font_text_width(dc, text, length);
    SelectObject(dc, previous);
    return w;
}

EdStyleMetrics style_metrics(uint16_t style, int file, int set) {
    return EdStyleMetrics{txt_style_ascent(style, file, set), txt_style_descent(style, file, set),
                          txt_style_leading(style, file, set), txt_style_face(style, file)};
}

// What a layout keeps about its record while it runs.  The next CR and the
// next TAB are remembered with the position they were searched from, so
// that the search for a segment's end goes over each byte once in all
// rather than once per line of a long paragraph.  On single-byte code
// pages, when runs start at 0 and rise and every run's font has its
// advances, each run's advance table (zeros for a hidden run) too.
struct Index {
    const EditRecord* r = nullptr;
    int cr_from = 0, cr_at = -1;
    int tab_from = 0, tab_at = -1;
    int control_from = 0, control_at = -1;   // the nearer of the two
    std::vector<const int32_t*> advances;   // per run; empty when not every run has them
    std::vector<EdStyleMetrics> metrics;    // per run, inside a measuring scope
    EdWordMemo word;
};
Index g_index;
const int32_t kNoAdvances[256] = {};

// Each run's metrics and, when every run's font has them, advances; a
// text's runs cycle through a few styles, which a small table of the
// entries found keeps at hand.
void index_runs(EditRecord* r, HDC dc) {
    const int runs = static_cast<int>(r->runs.size());
    MeasureFont* found[16] = {};
    g_index.metrics.resize(static_cast<size_t>(runs));
    std::vector<const int32_t*> tables(static_cast<size_t>(runs), kNoAdvances);
    bool advances = !str_dbcs && runs > 0 && r->runs.front().first == 0;
    const int set = ed_metric_set(r);
    const uint32_t file = static_cast<uint32_t>(r->file) << 16;
    for (int i = 0; i < runs; ++i) {
        const EdRun& run = r->runs[static_cast<size_t>(i)];
        MeasureFont*& m = found[run.style % 16];
        if (!m || m->key != (file | run.style)) {
            m = &entry(run.style, r->file);
            if (m->metric_set != set) {
                m->metrics = style_metrics(run.style, r->file, set);
                m->metric_set = set;
            }
        }
        g_index.metrics[static_cast<size_t>(i)] = m->metrics;
        if (i > 0 && run.first < r->runs[static_cast<size_t>(i - 1)].first) advances = false;
        if (!advances || (run.flags & ED_RUN_HIDDEN)) continue;
        if (!with_font(*m, dc, run.style, r->file).have_widths) advances = false;
        tables[static_cast<size_t>(i)] = m->widths;
    }
    if (advances) g_index.advances = std::move(tables);
}

// The first c at or after `from`, else the text's length, remembered.
int next_of(const EditRecord* r, char c, int from, int* memo_from, int* memo_at) {
    if (from >= *memo_from && from <= *memo_at) return *memo_at;
    const int n = r->length();
    const void* hit = from < n ? std::memchr(r->text.data() + from, c, static_cast<size_t>(n - from)) : nullptr;
    *memo_from = from;
    *memo_at = hit ? static_cast<int>(static_cast<const char*>(hit) - r->text.data()) : n;
    return *memo_at;
}

}  // namespace

EdMeasureScope::EdMeasureScope() { ++g_measuring; }

EdMeasureScope::~EdMeasureScope() {
    if (--g_measuring) return;
    for (size_t i = 0; i < g_used; ++i) font_release(&g_fonts[i].font);
    g_used = 0;
    g_by_key.clear();
    g_last = nullptr;
}

EdTextIndex::EdTextIndex(EditRecord* r, HDC dc) {
    g_index.r = r;
    g_index.cr_from = g_index.tab_from = 0;
    g_index.cr_at = g_index.tab_at = -1;
    g_index.control_from = 0;
    g_index.control_at = -1;
    g_index.word = EdWordMemo{};
    g_index.advances.clear();
    g_index.metrics.clear();
    if (g_measuring) index_runs(r, dc);
}

EdTextIndex::~EdTextIndex() { g_index.r = nullptr; }

namespace {

// The search behind ed_next_control, kept out of its line so that the
// common answer (from what was found last) stays a few instructions.
[[gnu::noinline]] int search_control(const EditRecord* r, int position, int limit) {
    if (r != g_index.r) {
        int p = position;
        while (p < limit && r->text[static_cast<size_t>(p)] != ED_CR && r->text[static_cast<size_t>(p)] != '\t') ++p;
        return p;
    }
    Index& x = g_index;
    x.control_at = std::min(next_of(r, ED_CR, position, &x.cr_from, &x.cr_at), next_of(r, '\t', position, &x.tab_from, &x.tab_at));
    x.control_from = position;
    return std::min(x.control_at, limit);
}

}  // namespace

int ed_next_control(const EditRecord* r, int position, int limit) {
    if (position >= limit) return position;
    const Index& x = g_index;
    if (r == x.r && position >= x.control_from && position <= x.control_at) return std::min(x.control_at, limit);
    return search_control(r, position, limit);
}

// The index's tables hold every run's entry or none (index_runs), and the
// runs do not change while it lives.
const int32_t* const* ed_run_advances(const EditRecord* r) {
    return r == g_index.r && !g_index.advances.empty() ? g_index.advances.data() : nullptr;
}

EdWordMemo* ed_word_memo(const EditRecord* r) { return r == g_index.r ? &g_index.word : nullptr; }

const EdStyleMetrics* ed_run_metrics_table(const EditRecord* r) {
    return r == g_index.r && !g_index.metrics.empty() ? g_index.metrics.data() : nullptr;
}

EdStyleMetrics ed_run_metrics(const EditRecord* r, int run) {
    if (const EdStyleMetrics* table = ed_run_metrics_table(r)) return table[run];
    return ed_style_metrics(r, r->runs[static_cast<size_t>(run)].style);
}

int ed_text_width(EditRecord* r, int position, int length) {
    if (length <= 0) return 0;
    const int n = r->length();
    if (const int32_t* const* advances = ed_run_advances(r)) {
        const int a = std::clamp(position, 0, n);
        const int b = std::clamp(position + length, a, n);
        EdAdvanceWalk walk(r, advances, a);
        int width = 0;
        for (int q = a; q < b; ++q) width += walk.advance(q);
        return width;
    }
    EdDc dc(r);
    const int end = std::min(position + length, n);
    int width = 0;
    for (int i = ed_run_at(r, position); i < static_cast<int>(r->runs.size()); ++i) {
        const EdRun& run = r->runs[static_cast<size_t>(i)];
        const int a = std::max<int>(run.first, position);
        const int b = i + 1 < static_cast<int>(r->runs.size()) ? std::min<int>(r->runs[static_cast<size_t>(i + 1)].first, end) : end;
        if (a >= end) break;
        if (b > a && !(run.flags & ED_RUN_HIDDEN)) width += piece_width(dc.dc, run.style, r->file, r->text.data() + a, b - a);
    }
    return width;
}

int ed_space_width(EditRecord* r, int at) {
    if (at < 0 || at >= r->length()) return 0;
    if (const int32_t* const* advances = ed_run_advances(r)) return advances[ed_run_at(r, at)][static_cast<unsigned char>(' ')];
    const char saved = r->text[static_cast<size_t>(at)];
    r->text[static_cast<size_t>(at)] = ' ';
    const int w = ed_text_width(r, at, 1);
    r->text[static_cast<size_t>(at)] = saved;
    return w;
}

EdStyleMetrics ed_style_metrics(const EditRecord* r, uint16_t style) {
    const int set = ed_metric_set(r);
    if (!g_measuring) return style_metrics(style, r->file, set);
    MeasureFont& m = entry(style, r->file);
    if (m.metric_set != set) {
        m.metrics = style_metrics(style, r->file, set);
        m.metric_set = set;
    }
    return m.metrics;
}
