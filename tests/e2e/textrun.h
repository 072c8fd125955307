// Runs that look at text drawn in the pinned fonts, whose glyphs are
// counted by their ink.
#pragma once
#include <string>

#include "e2efix.h"
#include "tests/common/pinned.h"

namespace e2e {

// Pixels near a COLORREF (each channel within 90): a glyph's ink.
inline int ink(const Surface& s, uint32_t colorref, int l, int t, int r, int b) {
    const int cr = colorref & 0xFF, cg = (colorref >> 8) & 0xFF, cb = (colorref >> 16) & 0xFF;
    auto near = [](int a, int c) { return a - c < 90 && c - a < 90; };
    int n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            const uint32_t p = s.at(x, y);
            n += near(static_cast<int>((p >> 16) & 0xFF), cr) && near(static_cast<int>((p >> 8) & 0xFF), cg) &&
                 near(static_cast<int>(p & 0xFF), cb);
        }
    return n;
}

// Without the pinned fonts the run cannot look at its text: it fails,
// naming what is missing.
class PinnedTextRun : public SnapshotRun {
public:
    void SetUp() override {
        const std::string problem = l6test::pinned_problem();
        if (!problem.empty()) FAIL() << problem;
        SnapshotRun::SetUp();
        set_up = true;
    }
    void TearDown() override {
        if (set_up) SnapshotRun::TearDown();
    }

private:
    bool set_up = false;
};

}  // namespace e2e
