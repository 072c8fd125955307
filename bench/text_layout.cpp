// Laying out a 32,000-byte stored text (three styles, tabs, justified
// paragraphs) at 400 pixels in the pinned font, against a plain FreeType
// layout of the same characters measured in the same run: the same face at
// the same size, advances cached per byte, greedy breaks at spaces.  The
// layout reports its best time divided by the plain layout's best
// ("x_plain"; the goal is 2 or less).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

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
constexpr const char* kPinned = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr int kWidth = 400;

// The plain layout: lines of the text broken greedily at spaces.
struct Plain {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    int advance[256] = {};
    bool ok = false;
    Plain() {
        if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kPinned, 0, &face) || FT_Set_Pixel_Sizes(face, 0, kPixels)) return;
        for (int c = 0; c < 256; ++c)
            if (!FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT)) advance[c] = static_cast<int>(face->glyph->advance.x >> 6);
        ok = true;
    }
    ~Plain() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    int lines(const std::string& text) const {
        int count = 1, x = 0, since_break = 0;
        for (unsigned char c : text) {
            if (c == '\r') {
                ++count;
                x = since_break = 0;
                continue;
            }
            const int w = advance[c];
            x += w;
            since_break += w;
            if (c == ' ') since_break = 0;
            if (x > kWidth) {
                ++count;
                x = since_break;
                since_break = x;
            }
        }
        return count;
    }
};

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
    // Each iteration times the plain layout and the real one side by side;
    // the bests of all iterations make the ratio.
    double base = 1e9, best = 1e9;
    for (auto _ : state) {
        base = std::min(base, textbench::best_seconds(3, 20, [&] { benchmark::DoNotOptimize(plain.lines(text)); }));
        best = std::min(best, textbench::best_seconds(3, 4, [&] { benchmark::DoNotOptimize(ed_recalc_layout(h, 0, nullptr, 0, 1, 0)); }));
    }
    state.counters["x_plain"] = best / base;
    state.counters["plain_us"] = base * 1e6;
    state.counters["layout_us"] = best * 1e6;
    state.counters["lines"] = ed_record(h)->line_count();
    state.counters["plain_lines"] = plain.lines(ed_record(h)->text);
    ed_destroy(h);
    txt_styles_shutdown();
    cmap_shutdown();
    fmap_shutdown();
}
BENCHMARK(BM_text_layout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
