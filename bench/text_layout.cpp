// Laying out a 32,000-byte stored text (three styles, tabs, justified
// paragraphs) at 400 pixels in the pinned font, against a plain FreeType
// layout of the same characters measured in the same run: the same face at
// the same size, advances cached per byte, greedy breaks at spaces.  The
// layout reports its time per iteration divided by the plain layout's
// ("x_plain"; the goal is 2 or less).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "present/cmap.h"
#include "present/edlayout.h"
#include "present/edpack.h"
#include "present/fmap.h"
#include "present/txtstyle.h"
#include "testkit/storedtext.h"
#include "testkit/styletab.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPinned = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr int kFile = 1, kWidth = 400, kBytes = 32000, kPixels = 16;   // 12 points

tk::TkStoredText sample() { return tk::tk_sample_text(kBytes, kWidth); }

bool load_styles() {
    tk::TkStyleTable t;
    t.names = {{"", "Arial", 0}};
    tk::TkStoredFont twelve, fourteen;
    twelve.height = -kPixels;
    fourteen.points = 14;
    fourteen.height = -19;
    t.fonts = {twelve, fourteen};
    auto style = [](uint16_t id, uint16_t font, uint32_t given) {
        tk::TkStyle s;
        s.id = id;
        s.given = given | TXS_FONT | TXS_SIZE;
        s.font_name = 1;
        s.font = font;
        return s;
    };
    tk::TkStyle justified = style(2, 1, TXS_ALIGN | TXS_TABS);
    justified.alignment = 3;
    justified.tabs = {60, 160, -300};
    tk::TkStyle bold = style(3, 1, 0x01);
    bold.face = 1;
    t.styles = {style(1, 1, 0), justified, bold, style(4, 2, 0)};
    const std::vector<uint8_t> bytes = tk::tk_style_table(t, false);
    return txt_read_style_table(kFile, bytes.data(), static_cast<int32_t>(bytes.size())) == 0;
}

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

double plain_seconds(const Plain& p, const std::string& text) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const int reps = 20;
        auto t0 = Clock::now();
        for (int i = 0; i < reps; ++i) benchmark::DoNotOptimize(p.lines(text));
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count() / reps);
    }
    return best;
}

void BM_text_layout(benchmark::State& state) {
    pf::backend_install(pf::backend_create_headless(640, 480));
    if (fmap_init() || cmap_init() || txt_styles_init() != 1 || !load_styles()) {
        state.SkipWithError("no text styles");
        return;
    }
    Plain plain;
    if (!plain.ok) {
        state.SkipWithError("the pinned font is missing");
        return;
    }
    std::vector<uint8_t> stored = tk::tk_stored_text(sample(), false);
    const EdHandle h = ed_unpack_record(stored.data(), static_cast<int32_t>(stored.size()), kFile, 0);
    if (!h) {
        state.SkipWithError("the sample did not unpack");
        return;
    }
    const double base = plain_seconds(plain, ed_record(h)->text);
    // Each iteration times a few layouts; the best of them makes the ratio,
    // as the best of the plain rounds does, so that a busy machine weighs
    // alike on both.
    double best = 1e9;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < 4; ++i) benchmark::DoNotOptimize(ed_recalc_layout(h, 0, nullptr, 0, 1, 0));
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count() / 4);
    }
    state.counters["x_plain"] = best / base;
    state.counters["plain_us"] = base * 1e6;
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
