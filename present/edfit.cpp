// Fitting text into a width: words, then characters, across CR and TAB,
// with tab and decimal stops, and the spreading of justified lines.
#include <algorithm>

#include "present/edlayout.h"
#include "shell/str.h"

namespace {

// The double-byte form of the space, made on first use (again when a
// test changes the code page).
const char* fullwidth_space() {
    static char space[4] = {};
    static unsigned made_for = 0;
    if (made_for != str_get_code_page()) {
        str_to_fullwidth(" ", space, sizeof space, 15);
        made_for = str_get_code_page();
    }
    return space;
}

}  // namespace

int ed_is_space_at(const char* text, int position, int end) {
    if (text[position] == ' ') return 1;
    if (!str_dbcs) return 0;
    const char* fw = fullwidth_space();
    return fw[0] != ' ' && fw[1] && position + 1 < end && text[position] == fw[0] && text[position + 1] == fw[1] ? 2 : 0;
}

int ed_next_position(const char* text, int position, int end) {
    if (!str_dbcs) return position + 1;
    const int next = static_cast<int>(str_next_char(text + position) - text);
    return std::clamp(next, position + 1, end);
}

namespace {

inline bool is_space(const EditRecord* r, int p) {
    const char c = r->text[static_cast<size_t>(p)];
    return c == ' ' || (str_dbcs && ed_is_space_at(r->text.data(), p, r->length()) != 0);
}
inline int next(const EditRecord* r, int p) { return str_dbcs ? ed_next_position(r->text.data(), p, r->length()) : p + 1; }

// Adds whole characters while the width stays below the available width.
int add_chars(EditRecord* r, int p, int end, int avail, int* used) {
    while (p < end) {
        const int q = next(r, p);
        const int w = *used + ed_text_width(r, p, q - p);
        if (w >= avail) break;
        p = q;
        *used = w;
    }
    return p;
}

// Single-byte code pages while the record is laid out with every run's
// advances at hand: words are measured as they are scanned, in one pass,
// each checked where it ends (at a space after non-space bytes, or at
// `end`).  A line starting with the word that did not fit on the line
// before takes its width from the memo.
int measure_words_summed(EditRecord* r, const int32_t* const* advances, int p, int end, int avail, int* used) {
    EdAdvanceWalk walk(r, advances, p);
    EdWordMemo* memo = ed_word_memo(r);
    const unsigned char* const text = walk.text;
    // The width up to the last break found stays in a local until the
    // scan ends: a store through `used` in the loop would make every
    // advance be read again.
    int w = *used, fitted = *used, i = p;
    bool in_word = false;   // the byte before i is a non-space byte
    int word = p, before_word = w;
    if (p < end && memo->from == p && memo->to <= end) {
        i = memo->to;
        w += memo->width;
        in_word = true;
    }
    for (;;) {
        const int limit = std::min(end, walk.run_end);
        const int32_t* const table = walk.table;
        while (i < limit) {
            unsigned char c = text[i];
            if (c == ' ') {
                if (in_word) {
                    if (w >= avail) {
                        *memo = EdWordMemo{word, i, w - before_word};
                        *used = fitted;
                        return p;
                    }
                    p = i;
                    fitted = w;
                    in_word = false;
                }
                w += table[c];
                ++i;
                continue;
            }
            if (!in_word) {
                in_word = true;
                word = i;
                before_word = w;
            }
            // The rest of the word in this run, byte by byte, with no other
            // test than for its end.
            do {
                w += table[c];
                if (++i == limit) break;
                c = text[i];
            } while (c != ' ');
        }
        if (i >= end) break;
        walk.enter(++walk.run);
    }
    if (p < end && w < avail) {
        p = end;
        fitted = w;
    }
    *used = fitted;
    return p;
}

// Single-byte code pages: a word is its leading spaces and the following
// non-space bytes.
int measure_words(EditRecord* r, int p, int end, int avail, int* used) {
    if (const int32_t* const* advances = ed_run_advances(r)) return measure_words_summed(r, advances, p, end, avail, used);
    while (p < end) {
        int q = p;
        while (q < end && is_space(r, q)) q = next(r, q);
        while (q < end && !is_space(r, q)) q = next(r, q);
        const int w = *used + ed_text_width(r, p, q - p);
        if (w >= avail) break;
        p = q;
        *used = w;
    }
    return p;
}

// Multi-byte code pages, justified paragraphs: stretch by stretch to each
// break, a space being a stretch of its own.
int measure_stretches(EditRecord* r, int p, int end, int avail, int* used) {
    while (p < end) {
        const int q = is_space(r, p) ? next(r, p) : ed_step_word(r->text.c_str(), p, end, ED_STEP_RULES | ED_STEP_STOP_AT_SPACES);
        const int w = *used + ed_text_width(r, p, q - p);
        if (w >= avail) break;
        p = q;
        *used = w;
    }
    return p;
}

// Multi-byte code pages, other paragraphs: steps of 16 characters, halved
// after each overshoot, each extended to the next allowed break.  The
// smallest overshooting break is remembered so it is not measured again.
int measure_halving(EditRecord* r, int p, int end, int avail, int* used) {
    const char* text = r->text.c_str();
    int step = 16;
    int over = end + 1;
    while (p < end && step > 0) {
        int q = p;
        for (int k = 0; k < step && q < end; ++k) q = next(r, q);
        if (q < end) {
            const char* before = str_prev_char(text, text + q, 0);
            q = ed_step_word(text, static_cast<int>(before - text), end, ED_STEP_RULES);
            q = std::max(q, next(r, p));
        }
        if (q < over) {
            const int w = *used + ed_text_width(r, p, q - p);
            if (w < avail) {
                p = q;
                *used = w;
                continue;
            }
            over = q;
        }
        step /= 2;
    }
    return p;
}

bool ends_paragraph(const EditRecord* r, int line_end) {
    return line_end >= r->length() || (line_end > 0 && r->text[static_cast<size_t>(line_end - 1)] == ED_CR);
}

// Exact position in a spread justified line: the last character whose
// right edge, gaps included, stays below the target.
int fit_justified(EditRecord* r, int start, int line_end, int avail, int justified_width, int* used, int mode) {
    int natural_end = line_end;
    while (natural_end > start && is_space(r, natural_end - 1)) --natural_end;
    const int surplus = justified_width - ed_text_width(r, start, natural_end - start);
    const int n = ed_justify_gap_count(r, start, line_end);
    int p = start, k = 0;
    *used = 0;
    while (p < line_end) {
        const int q = next(r, p);
        int w = ed_text_width(r, p, q - p);
        if (n > 0 && p < natural_end && is_space(r, p)) w += ed_justify_increment(surplus, n, ++k);
        const bool last_gap = (mode & ED_FIT_JUSTIFIED_GAP) != 0;
        if (*used + w >= avail && !(last_gap && *used + w == avail)) break;
        *used += w;
        p = q;
    }
    return p;
}

}  // namespace

int ed_find_tab_stop(const EdParaFormat* f, int x, int* stop, int* decimal) {
    for (int i = 0; i < f->tab_count; ++i) {
        const int v = f->tabs[i];
        const int a = v < 0 ? -v : v;
        if (a > x - f->tab_origin) {
            *stop = f->tab_origin + a;
            *decimal = v < 0 ? 1 : 0;
            return *stop < f->right ? 1 : 0;
        }
    }
    return 0;
}

int ed_fit_line(EditRecord* r, const EdParaFormat* f, int start, int length, int look_ahead, int mode, int* width,
                int justified_width, int line_end) {
    const bool exact = (mode & ED_FIT_EXACT) != 0;
    const bool para = start == 0 || r->text[static_cast<size_t>(start - 1)] == ED_CR;
    const int x0 = f->left + (para ? f->indent : 0);
    const int target = x0 + *width;
    const int limit = std::min(start + std::max(length, 0), r->length());
    int avail = *width;
    int pos = start;
    int seg_end = start;
    bool tab_seen = false;
    for (;;) {
        seg_end = ed_next_control(r, pos, limit);
        int used = 0;
        int p;
        if (exact)
            p = add_chars(r, pos, seg_end, avail, &used);
        else if (!str_dbcs)
            p = measure_words(r, pos, seg_end, avail, &used);
        else if (f->alignment == 3)
            p = measure_stretches(r, pos, seg_end, avail, &used);
        else
            p = measure_halving(r, pos, seg_end, avail, &used);
        if (p == pos && !exact && p < seg_end) p = add_chars(r, pos, seg_end, avail, &used);
        avail -= used;
        if (p < seg_end || seg_end == limit) {
            pos = p;
            break;
        }
        pos = seg_end;
        if (r->text[static_cast<size_t>(seg_end)] == ED_CR) {
            *width = avail;
            return seg_end + 1;
        }
        tab_seen = true;
        int stop = 0, decimal = 0;
        if (!ed_find_tab_stop(f, x0, &stop, &decimal)) {
            const int w = ed_space_width(r, seg_end);   // a TAB without stops
            if (w >= avail) break;
            avail -= w;
            pos = seg_end + 1;
            continue;
        }
        const int pen = target - avail;
        if (!ed_find_tab_stop(f, pen, &stop, &decimal)) break;
        if (decimal) {
            int q = seg_end + 1;
            const int q_limit = std::min(limit, seg_end + 1 + std::max(look_ahead, 0));
            while (q < q_limit) {
                const auto c = static_cast<unsigned char>(r->text[static_cast<size_t>(q)]);
                if (c == '.' || c <= 0x20 || c > 0x7F) break;
                ++q;
            }
            const int shift = std::min(ed_text_width(r, seg_end + 1, q - seg_end - 1), stop - pen - 3);
            if (shift > 0) stop -= shift;
        }
        if (exact && target < stop) {
            *width = target - stop;
            return seg_end;
        }
        avail = target - stop;
        pos = seg_end + 1;
    }
    if (pos == start && pos < limit) {
        const int q = next(r, pos);
        avail -= ed_text_width(r, pos, q - pos);
        pos = q;
    }
    if (!exact) {
        while (pos < seg_end && is_space(r, pos)) pos = next(r, pos);
    } else if (f->alignment == 3 && !tab_seen && line_end > start && !ends_paragraph(r, line_end)) {
        int used = 0;
        pos = fit_justified(r, start, line_end, *width, justified_width, &used, mode);
        avail = *width - used;
    }
    *width = avail;
    return pos;
}

int ed_justify_gap_count(const EditRecord* r, int start, int end) {
    int last = end;
    while (last > start && is_space(r, last - 1)) --last;   // after the last non-space character
    int n = 0;
    const char* text = r->text.c_str();
    for (int p = start; p < last; p = next(r, p)) {
        if (is_space(r, p)) {
            ++n;
        } else if (str_dbcs) {
            const int q = next(r, p);
            if (q < last && !is_space(r, q) && ed_break_allowed(text + p, text + q, ED_STEP_RULES)) ++n;
        }
    }
    return n;
}

int ed_justify_increment(int surplus, int n, int k) {
    if (n <= 0 || k < 1 || k > n) return 0;
    auto c = [&](int j) -> int64_t { return (static_cast<int64_t>(surplus) * 1024 / n * j + 512) / 1024; };
    const int64_t inc = k == n ? surplus - c(n - 1) : c(k) - c(k - 1);
    return static_cast<int>(std::max<int64_t>(inc, 0));
}

int ed_line_spread(EditRecord* r, int line, int* surplus, int* gaps) {
    *surplus = *gaps = 0;
    if (line < 0 || line >= r->line_count()) return 0;
    const int start = r->lines[static_cast<size_t>(line)].first;
    const int end = r->lines[static_cast<size_t>(line + 1)].first;
    EdParaFormat f;
    ed_paragraph_format_at(r, start, &f);
    if (f.alignment != 3 || ends_paragraph(r, end)) return 0;
    for (int p = start; p < end; ++p)
        if (r->text[static_cast<size_t>(p)] == '\t') return 0;
    int natural_end = end;
    while (natural_end > start && is_space(r, natural_end - 1)) --natural_end;
    const bool para = start == 0 || r->text[static_cast<size_t>(start - 1)] == ED_CR;
    const int usable = f.right - f.left - (para ? f.indent : 0);
    *surplus = usable - ed_text_width(r, start, natural_end - start);
    *gaps = ed_justify_gap_count(r, start, end);
    return *gaps > 0 ? 1 : 0;
}
