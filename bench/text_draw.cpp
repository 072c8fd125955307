// Drawing the 640 x 480 view of a 32,000-byte stored text (three styles,
// tabs, justified paragraphs) with ed_draw in mode 0, against ExtTextOut
// of the same stretches at the same positions in the same fonts, after
// the same background fill, measured in the same run.  The stretches are
// gathered once, outside the timing, by walking the laid-out lines as
// drawing does.  Reports ed_draw's time divided by the peer's
// ("x_exttextout"; the goal is 1.5 or less).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win/win.h"
#include "present/cmap.h"
#include "present/eddraw.h"
#include "present/edlayout.h"
#include "present/edpack.h"
#include "present/fmap.h"
#include "present/font.h"
#include "present/txtstyle.h"
#include "textbench.h"

namespace {

using textbench::kFile;
constexpr int kWidth = 640, kHeight = 480;

struct Stretch {
    int x, y, style;
    std::string text;
};

// The visible stretches: runs split at run boundaries and TABs, placed as
// drawing places them (justified gaps left out: the peer draws whole
// stretches, the fairer side of the ratio for it).
std::vector<Stretch> gather(EditRecord* r, pf::HDC dc) {
    std::vector<Stretch> out;
    const int n = r->line_count();
    for (int line = 0; line < n && r->lines[static_cast<size_t>(line)].top < kHeight; ++line) {
        const EdLine& l = r->lines[static_cast<size_t>(line)];
        int end = r->lines[static_cast<size_t>(line + 1)].first;
        while (end > l.first && r->text[static_cast<size_t>(end - 1)] == ED_CR) --end;
        EdParaFormat f;
        ed_paragraph_format_at(r, l.first, &f);
        const bool para = l.first == 0 || r->text[static_cast<size_t>(l.first - 1)] == ED_CR;
        const int offset = l.x - (f.left + (para ? f.indent : 0));
        int pen = l.x, from = l.first;
        auto flush = [&](int to) {
            while (from < to) {
                const int run = ed_run_at(r, from);
                const int stop = run + 1 < static_cast<int>(r->runs.size())
                                     ? std::min<int>(to, r->runs[static_cast<size_t>(run + 1)].first)
                                     : to;
                Stretch s{pen, l.baseline, r->runs[static_cast<size_t>(run)].style, r->text.substr(from, stop - from)};
                pen += ed_text_width(r, from, stop - from);
                out.push_back(std::move(s));
                from = stop;
            }
        };
        for (int q = l.first; q < end; ++q) {
            if (r->text[static_cast<size_t>(q)] != '\t') continue;
            flush(q);
            pen = ed_tab_pen(r, f, pen, offset, q, end);
            from = q + 1;
        }
        flush(end);
    }
    (void)dc;
    return out;
}

void BM_text_draw(benchmark::State& state) {
    pf::win_reset();
    pf::backend_install(pf::backend_create_headless(kWidth, kHeight));
    if (fmap_init() || cmap_init() || txt_styles_init() != 1 || !textbench::load_styles()) {
        state.SkipWithError("no text styles");
        return;
    }
    pf::WNDCLASS wc;
    wc.lpfnWndProc = pf::DefWindowProc;
    wc.lpszClassName = "BenchText";
    pf::RegisterClass(&wc);
    const pf::HWND owner = pf::CreateWindowEx(0, "BenchText", "b", pf::WS_POPUP, 0, 0, kWidth, kHeight, 0, 0, 0, nullptr);
    const pf::HDC dc = pf::CreateCompatibleDC(0);
    const pf::HBITMAP bm = pf::CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    const pf::HGDIOBJ old = pf::SelectObject(dc, bm);
    tk::TkStoredText sample = textbench::sample(kWidth);
    sample.view = {0, 0, kWidth, kHeight};
    sample.layout = {0, 0, kWidth, 32000};
    sample.mode = 0;
    std::vector<uint8_t> stored = tk::tk_stored_text(sample, false);
    const EdHandle h = ed_unpack_record(stored.data(), static_cast<int32_t>(stored.size()), kFile, owner);
    if (!h || !owner) {
        state.SkipWithError("the sample did not unpack");
        return;
    }
    EditRecord* r = ed_record(h);
    r->draw_mode = 0;
    ed_recalc_layout(h, dc, nullptr, 0, 1, 0);
    const std::vector<Stretch> stretches = gather(r, dc);
    std::vector<FontEntry> fonts(8);
    for (int s = 1; s <= 4; ++s) txt_style_make_font(static_cast<uint16_t>(s), kFile, &fonts[static_cast<size_t>(s)]);
    const pf::RECT all{0, 0, kWidth, kHeight};
    auto peer = [&] {
        pf::SetBkColor(dc, 0x02FFFFFF);
        pf::ExtTextOut(dc, 0, 0, pf::ETO_OPAQUE, &all, "", 0, nullptr);
        pf::SetTextAlign(dc, pf::TA_BASELINE);
        pf::SetBkMode(dc, pf::TRANSPARENT);
        for (const Stretch& s : stretches) {
            pf::SelectObject(dc, fonts[static_cast<size_t>(s.style)].font);
            pf::SetTextColor(dc, 0x02000000);
            pf::ExtTextOut(dc, s.x, s.y, 0, nullptr, s.text.data(), static_cast<pf::UINT>(s.text.size()), nullptr);
        }
    };
    // Each iteration times the peer and ed_draw side by side; the bests of
    // all iterations make the ratio.
    double base = 1e9, best = 1e9;
    for (auto _ : state) {
        base = std::min(base, textbench::best_seconds(5, 4, peer));
        best = std::min(best, textbench::best_seconds(5, 4, [&] { ed_draw(h, dc, nullptr); }));
    }
    state.counters["x_exttextout"] = best / base;
    state.counters["exttextout_us"] = base * 1e6;
    state.counters["ed_draw_us"] = best * 1e6;
    state.counters["stretches"] = static_cast<double>(stretches.size());
    ed_destroy(h);
    for (FontEntry& f : fonts) font_release(&f);
    pf::SelectObject(dc, old);
    pf::DeleteObject(bm);
    pf::DeleteDC(dc);
    txt_styles_shutdown();
    cmap_shutdown();
    fmap_shutdown();
}
BENCHMARK(BM_text_draw)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
