// Laying out a 32,000-byte stored text (three styles, tabs, justified
// paragraphs) at 400 pixels in the pinned font, against a plain layout of
// the same text measured in the same run.  The plain layout does the same
// work written straight: the same faces at the same sizes (each style's
// advances read from FreeType once), the same width, and the same rules -
// words (leading spaces and the bytes up to the next space) added while the
// line stays narrower than the width, a word wider than a line broken
// between characters, spaces hanging past a break, CR ending a paragraph,
// TAB to the paragraph style's next stop (a decimal stop pulling the next
// word left), a space's width where the style has no stops - and each line
// placed under the tallest run it touches.  Both line counts are printed
// ("lines", "plain_lines"); they agree when the two do the same work.  The
// layout reports the median, over 9 rounds, of its time divided by the
// plain layout's in the same round ("x_plain"; the goal is 2 or less).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "present/cmap.h"
#include "present/edlayout.h"
#include "present/edpack.h"
#include "present/fmap.h"
#include "present/txtstyle.h"
#include "textbench.h"

namespace {

using textbench::kPixels;
constexpr const char* kRegular = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
constexpr int kWidth = 400;

// One style as the plain layout sees it: advances, line height parts and
// the paragraph's tab stops (negative: a decimal stop).
struct PlainStyle {
    int advance[256] = {};
    int ascent = 0, descent = 0;
    std::vector<int> tabs;
};

struct PlainRun {
    int first = 0;
    const PlainStyle* style = nullptr;
};

struct PlainLine {
    int first = 0, top = 0;
};

// The plain layout over one text and its runs.
class Plain {
public:
    bool ok = false;
    PlainStyle styles[5];   // by style number (2: tabs, 3: bold, 4: larger)

    Plain() {
        if (FT_Init_FreeType(&lib_)) return;
        ok = load(styles[2], kRegular, kPixels) && load(styles[3], kBold, kPixels) && load(styles[4], kRegular, 19);
        styles[2].tabs = {60, 160, -300};
    }
    ~Plain() {
        if (lib_) FT_Done_FreeType(lib_);
    }

    // The lines of `text` laid out in `runs`; their count.
    int lay_out(const std::string& text, const std::vector<PlainRun>& runs, std::vector<PlainLine>& lines) {
        text_ = reinterpret_cast<const unsigned char*>(text.data());
        n_ = static_cast<int>(text.size());
        runs_ = &runs;
        lines.clear();
        int pos = 0, top = 0, run = 0;
        const PlainStyle* para = runs.front().style;
        for (;;) {
            if (pos == 0 || text_[pos - 1] == '\r') para = style_at(pos);
            const int next = fit(pos, *para);
            int ascent = 0, descent = 0;
            const int last = run_index(next);
            for (int j = run; j <= last; ++j) {
                ascent = std::max(ascent, runs[static_cast<size_t>(j)].style->ascent);
                descent = std::max(descent, runs[static_cast<size_t>(j)].style->descent);
            }
            run = last;
            lines.push_back(PlainLine{pos, top});
            top += ascent + descent;
            const bool final_cr = next == n_ && next > pos && text_[next - 1] == '\r';
            pos = next;
            if (pos < n_ || final_cr) continue;
            break;
        }
        return static_cast<int>(lines.size());
    }

private:
    FT_Library lib_ = nullptr;
    const unsigned char* text_ = nullptr;
    int n_ = 0;
    const std::vector<PlainRun>* runs_ = nullptr;
    int cursor_ = 0;   // the run found last

    bool load(PlainStyle& st, const char* file, int pixels) {
        FT_Face face = nullptr;
        if (FT_New_Face(lib_, file, 0, &face)) return false;
        const bool ok = !FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
        for (int c = 0; ok && c < 256; ++c)
            if (!FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT)) st.advance[c] = static_cast<int>(face->glyph->advance.x >> 6);
        st.ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        st.descent = static_cast<int>(-face->size->metrics.descender >> 6);
        FT_Done_Face(face);
        return ok;
    }

    int run_index(int p) {
        const std::vector<PlainRun>& r = *runs_;
        if (cursor_ >= static_cast<int>(r.size()) || r[static_cast<size_t>(cursor_)].first > p) cursor_ = 0;
        while (cursor_ + 1 < static_cast<int>(r.size()) && r[static_cast<size_t>(cursor_ + 1)].first <= p) ++cursor_;
        return cursor_;
    }
    const PlainStyle* style_at(int p) { return (*runs_)[static_cast<size_t>(run_index(p))].style; }
    int width_of(int a, int b) {
        int w = 0;
        for (int i = a; i < b; ++i) w += style_at(i)->advance[text_[i]];
        return w;
    }

    // The end of the line starting at `start`.
    int fit(int start, const PlainStyle& para) {
        int avail = kWidth, pos = start, seg_end = start;
        for (;;) {
            // Words of the segment up to the next CR or TAB, summed as scanned.
            int used = 0, p = pos, i = pos, w = 0;
            bool in_word = false, over = false;
            int boundary = -1;
            const int* adv = nullptr;
            for (;; ++i) {
                if (i == n_ || text_[i] == '\r' || text_[i] == '\t') break;
                if (i >= boundary) {
                    const int k = run_index(i);
                    adv = (*runs_)[static_cast<size_t>(k)].style->advance;
                    boundary = k + 1 < static_cast<int>(runs_->size()) ? (*runs_)[static_cast<size_t>(k + 1)].first : n_;
                }
                const unsigned char c = text_[i];
                if (c == ' ') {
                    if (in_word) {
                        if (w >= avail) {
                            over = true;
                            break;
                        }
                        p = i;
                        used = w;
                        in_word = false;
                    }
                } else {
                    in_word = true;
                }
                w += adv[c];
            }
            // A word that overflows ends the scan: the line ends before it,
            // and nothing past it is looked at.
            seg_end = i;
            if (!over && p < seg_end && w < avail) {
                p = seg_end;
                used = w;
            }
            if (p == pos && p < seg_end) {   // not one word: characters
                used = 0;
                while (p < seg_end) {
                    const int cw = style_at(p)->advance[text_[p]];
                    if (used + cw >= avail) break;
                    used += cw;
                    ++p;
                }
            }
            avail -= used;
            if (over || p < seg_end || seg_end == n_) {
                pos = p;
                break;
            }
            pos = seg_end;
            if (text_[seg_end] == '\r') return seg_end + 1;
            const std::vector<int>& tabs = para.tabs;
            if (tabs.empty()) {   // a TAB without stops: a space
                const int sw = style_at(seg_end)->advance[' '];
                if (sw >= avail) break;
                avail -= sw;
                pos = seg_end + 1;
                continue;
            }
            const int pen = kWidth - avail;
            int stop = -1;
            bool decimal = false;
            for (const int v : tabs)
                if ((v < 0 ? -v : v) > pen) {
                    stop = v < 0 ? -v : v;
                    decimal = v < 0;
                    break;
                }
            if (stop < 0 || stop >= kWidth) break;
            if (decimal) {
                int q = seg_end + 1;
                while (q < n_ && text_[q] != '.' && text_[q] > 0x20 && text_[q] <= 0x7F) ++q;
                const int shift = std::min(width_of(seg_end + 1, q), stop - pen - 3);
                if (shift > 0) stop -= shift;
            }
            avail = kWidth - stop;
            pos = seg_end + 1;
        }
        if (pos == start && pos < n_) ++pos;
        while (pos < seg_end && text_[pos] == ' ') ++pos;
        return pos;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_text_layout(benchmark::State& state) {
    pf::backend_install(pf::backend_create_headless(640, 480));
    if (fmap_init() || cmap_init() || txt_styles_init() != 1 || !textbench::load_styles()) {
        state.SkipWithError("no text styles");
        return;
    }
    Plain plain;
    if (!plain.ok) {
        state.SkipWithError("the pinned font is missing");
        return;
    }
    std::vector<uint8_t> stored = tk::tk_stored_text(textbench::sample(kWidth), false);
    const EdHandle h = ed_unpack_record(stored.data(), static_cast<int32_t>(stored.size()), textbench::kFile, 0);
    if (!h) {
        state.SkipWithError("the sample did not unpack");
        return;
    }
    const std::string& text = ed_record(h)->text;
    std::vector<PlainRun> runs;
    for (const EdRun& run : ed_record(h)->runs) {
        if (run.style < 2 || run.style > 4) {
            state.SkipWithError("a style the plain layout does not know");
            ed_destroy(h);
            return;
        }
        runs.push_back(PlainRun{run.first, &plain.styles[run.style]});
    }
    std::vector<PlainLine> lines;
    // Each iteration times the plain layout and the real one side by side;
    // each round's ratio is kept, and the median reported.
    std::vector<double> ratios, bases, bests;
    for (auto _ : state) {
        const double base = textbench::best_seconds(3, 20, [&] { benchmark::DoNotOptimize(plain.lay_out(text, runs, lines)); });
        const double best = textbench::best_seconds(3, 4, [&] { benchmark::DoNotOptimize(ed_recalc_layout(h, 0, nullptr, 0, 1, 0)); });
        ratios.push_back(best / base);
        bases.push_back(base);
        bests.push_back(best);
    }
    state.counters["x_plain"] = median(ratios);
    state.counters["plain_us"] = median(bases) * 1e6;
    state.counters["layout_us"] = median(bests) * 1e6;
    state.counters["lines"] = ed_record(h)->line_count();
    state.counters["plain_lines"] = plain.lay_out(text, runs, lines);
    ed_destroy(h);
    txt_styles_shutdown();
    cmap_shutdown();
    fmap_shutdown();
}
BENCHMARK(BM_text_layout)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
