// The text both text benchmarks measure: file 1's four styles in Arial
// (the pinned font) at 12 and 14 points - plain, justified with tabs (one
// a decimal stop), bold, and larger - and testkit's 32,000-byte sample
// text in them.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "present/txtstyle.h"
#include "testkit/storedtext.h"
#include "testkit/styletab.h"

namespace textbench {

constexpr int kFile = 1, kBytes = 32000;
constexpr int kPixels = 16;   // 12 points

inline bool load_styles() {
    const auto style = tk::tk_font_style;
    tk::TkStyle justified = style(2, 1, TXS_ALIGN | TXS_TABS);
    justified.alignment = 3;
    justified.tabs = {60, 160, -300};
    tk::TkStyle bold = style(3, 1, 0x01);
    bold.face = 1;
    const tk::TkStyleTable t = tk::tk_arial_table({{12, -kPixels}, {14, -19}}, {style(1, 1, 0), justified, bold, style(4, 2, 0)});
    const std::vector<uint8_t> bytes = tk::tk_style_table(t, false);
    return txt_read_style_table(kFile, bytes.data(), static_cast<int32_t>(bytes.size())) == 0;
}

// The sample, its view and layout `width` pixels wide and 100 high.
inline tk::TkStoredText sample(int width) { return tk::tk_sample_text(kBytes, width); }

// The best time per call of `reps` calls of fn, over `rounds` rounds: the
// benchmarks compare bests measured side by side, so that a busy machine
// weighs alike on both.
template <typename Fn>
double best_seconds(int rounds, int reps, Fn fn) {
    using Clock = std::chrono::steady_clock;
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const auto t0 = Clock::now();
        for (int i = 0; i < reps; ++i) fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count() / reps);
    }
    return best;
}

}  // namespace textbench
