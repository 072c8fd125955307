// Text layout of edit records: breaking the text into lines with the
// paragraph formats of its styles, measuring text across style runs,
// fitting text into a width, tab stops, the spreading of justified lines,
// and word stepping with line-breaking rules on multi-byte code pages.
#pragma once
#include <cstdint>

#include "present/ed.h"

// The layout view of a style.
struct EdParaFormat {
    int16_t alignment = 0;     // 0 left, 1 centre, 2 right, 3 justified
    int32_t indent = 0;        // first line of a paragraph
    int32_t left = 0;          // view left + left margin
    int32_t right = 0;         // view right - right margin
    int16_t tab_count = 0;
    int32_t tab_origin = 0;
    const int32_t* tabs = nullptr;   // pixels from the origin; negative: decimal stop
};

constexpr int ED_LAYOUT_NO_MEMORY = 8;
constexpr int ED_LAYOUT_TOO_MANY = 8002;
constexpr int ED_MAX_LINES = 4681;   // entries of 14 bytes within 65535
constexpr int ED_WAIT_CURSOR_BYTES = 5000;

constexpr int ED_FIT_EXACT = 1;
constexpr int ED_FIT_JUSTIFIED_GAP = 2;

void ed_paragraph_format(const EditRecord* r, uint16_t style, EdParaFormat* out);
void ed_paragraph_format_at(const EditRecord* r, int position, EdParaFormat* out);

// Lays out from the line before the first dirty position; the text's
// bottom.  `changed` receives the area whose drawing changed.
int ed_recalc_layout(EdHandle handle, pf::HDC dc, pf::RECT* changed, int scroll_a, int from_start, int scroll_b);
int ed_layout_error();

// ---- measuring (edmeasure) -----------------------------------------------------------------
// While a scope is open, the fonts, advances and metrics of styles are kept
// instead of being made for every measurement; the outermost scope frees
// them.  Layouts, drawings and hit tests each open one; styles must not
// change while one is open.
struct EdMeasureScope {
    EdMeasureScope();
    ~EdMeasureScope();
    EdMeasureScope(const EdMeasureScope&) = delete;
    EdMeasureScope& operator=(const EdMeasureScope&) = delete;
};

// What a layout keeps about its record's text while it runs (the text and
// runs must not change meanwhile): where the next CR and TAB were found
// and, inside a measuring scope, each run's advances.
struct EdTextIndex {
    EdTextIndex(EditRecord* r, pf::HDC dc);
    ~EdTextIndex();
    EdTextIndex(const EdTextIndex&) = delete;
    EdTextIndex& operator=(const EdTextIndex&) = delete;
};

struct EdStyleMetrics {
    int ascent = 0, descent = 0, leading = 0;
    uint16_t face = 0;
};

int ed_text_width(EditRecord* r, int position, int length);
// The width of a space in the style of the run at a position (hidden: 0):
// what a TAB without a stop takes.
int ed_space_width(EditRecord* r, int at);
// A style's metrics in the record's metric set, and its face bits.
EdStyleMetrics ed_style_metrics(const EditRecord* r, uint16_t style);
int ed_fit_line(EditRecord* r, const EdParaFormat* f, int start, int length, int look_ahead, int mode, int* width,
                int justified_width, int line_end);
int ed_find_tab_stop(const EdParaFormat* f, int x, int* stop, int* decimal);
int ed_line_of_position(const EditRecord* r, int position);
// The first CR or TAB in [position, limit), else limit.
int ed_next_control(const EditRecord* r, int position, int limit);
// While a layout of the record runs on a single-byte code page, and every
// run's font has its advances: each run's table of 256 advances (zeros
// for a hidden run), else null.  The width of text is the sum of its
// bytes' advances.
const int32_t* const* ed_run_advances(const EditRecord* r);

// Walks a record's text forwards from `from`, summing the advances of
// bytes in their runs' tables.
struct EdAdvanceWalk {
    EdAdvanceWalk(const EditRecord* r, const int32_t* const* advances, int from)
        : record(r),
          text(reinterpret_cast<const unsigned char*>(r->text.data())),
          tables(advances),
          run(ed_run_at(r, from)) {
        enter(run);
    }
    int advance(int q) {
        while (q >= run_end) enter(++run);
        return table[text[q]];
    }
    void enter(int i) {
        table = tables[i];
        run_end = i + 1 < static_cast<int>(record->runs.size()) ? record->runs[static_cast<size_t>(i + 1)].first : INT32_MAX;
    }
    const EditRecord* record;
    const unsigned char* text;
    const int32_t* const* tables;
    int run;
    int run_end = 0;
    const int32_t* table = nullptr;
};

// While a layout of the record runs: the non-space bytes [from, to) of the
// last word that did not fit (ending at a space), and their width, for the
// next line, which starts with them; else null.
struct EdWordMemo {
    int from = -1, to = -1, width = 0;
};
EdWordMemo* ed_word_memo(const EditRecord* r);
// The metrics of a run's style (ed_style_metrics), from the layout's
// table while one runs.
EdStyleMetrics ed_run_metrics(const EditRecord* r, int run);
// That table, one entry per run, while a layout of the record runs inside
// a measuring scope; else null.
const EdStyleMetrics* ed_run_metrics_table(const EditRecord* r);
int ed_line_at_y(const EditRecord* r, int y);

// The gaps of a justified line [start, end) and the increment of gap k
// (1-based) of n for a surplus.
int ed_justify_gap_count(const EditRecord* r, int start, int end);
int ed_justify_increment(int surplus, int n, int k);
// Whether a line is spread (justified, not its paragraph's last, no TAB),
// with its surplus and gap count.
int ed_line_spread(EditRecord* r, int line, int* surplus, int* gaps);
// A space or full-width space at the position (its byte count, else 0),
// and the position of the next character.
int ed_is_space_at(const char* text, int position, int end);
int ed_next_position(const char* text, int position, int end);

// ---- multi-byte stepping ----------------------------------------------------------------
constexpr int ED_STEP_RULES = 1;     // line-breaking rules
constexpr int ED_STEP_SPACES_AFTER = 2;
constexpr int ED_STEP_WORD_START = 4;
constexpr int ED_STEP_CLASSES = 8;
constexpr int ED_STEP_STOP_AT_SPACES = 0x10;
constexpr int ED_STEP_FOLD_OTHER = 0x20;

int ed_step_word(const char* text, int position, int end, int flags);
int ed_step_word_back(const char* text, int position, int end, int lower, int flags);
// Whether a break is allowed between the characters at a and b.
int ed_break_allowed(const char* a, const char* b, int flags);
// The rule tables, built from the string table on first use; tests may
// give the six rule strings instead (null: absent).
void ed_set_break_rules(const char* const strings[6]);
void ed_reset_break_rules();
