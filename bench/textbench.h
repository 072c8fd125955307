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
