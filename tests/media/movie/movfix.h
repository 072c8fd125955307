// Bitmap-frame movies in a testkit piece: the Movie icon 2 under a root
// Map, its chunks as store objects 500-502, opened in store slot 1, and a
// 32 x 32 drawing target.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "media/fm.h"
#include "platform/gdi/gdi.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/fspec.h"
#include "store/nd.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/movie.h"
#include "testkit/storeimg.h"

namespace movfix {

using namespace pf;

constexpr NodeId kIcon = (1u << 16) | 2;

// Pixel letters: k black, r red, g green, b blue, w white, y yellow, c cyan, m magenta.
inline const std::map<char, uint32_t>& colours() {
    static const std::map<char, uint32_t> c = {{'k', 0x000000}, {'r', 0xFF0000}, {'g', 0x00FF00},
                                               {'b', 0x0000FF}, {'w', 0xFFFFFF}, {'y', 0xFFFF00},
                                               {'c', 0x00FFFF}, {'m', 0xFF00FF}};
    return c;
}
// The colour table every movie here uses: index i is the i-th letter.
constexpr const char* kLetters = "krgbwycm";
inline std::vector<uint32_t> table() {
    std::vector<uint32_t> t;
    for (const char* p = kLetters; *p; ++p) t.push_back(colours().at(*p));
    return t;
}
inline uint8_t index_of(char c) { return static_cast<uint8_t>(std::string(kLetters).find(c)); }

// Top-down indexes of rows of letters.
inline std::vector<uint8_t> pixels(const std::vector<std::string>& rows) {
    std::vector<uint8_t> px;
    for (const auto& r : rows)
        for (char c : r) px.push_back(index_of(c));
    return px;
}

// RLE8 that moves to (x, y) (top-down) and sets one pixel, leaving the
// rest of the picture as it was.
inline std::vector<uint8_t> rle_pixel(int height, int x, int y, char c) {
    return {0, 2, static_cast<uint8_t>(x), static_cast<uint8_t>(height - 1 - y), 1, index_of(c), 0, 1};
}

inline COLORREF colorref(char c) {
    const uint32_t v = colours().at(c);
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The DC's pixels as letters ('?' for any other colour).
inline std::vector<std::string> picture(HDC dc, int x0, int y0, int w, int h) {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
        std::string r;
        for (int x = x0; x < x0 + w; ++x) {
            const COLORREF got = GetPixel(dc, x, y);
            char letter = '?';
            for (const char* p = kLetters; *p; ++p)
                if (colorref(*p) == got) letter = *p;
            r += letter;
        }
        rows.push_back(r);
    }
    return rows;
}

class Movie : public ::testing::Test {
protected:
    int32_t saved_budget = 0;
    bool opened = false;
    HDC dc = 0;
    HBITMAP target = 0, old_target = 0;
    MemHandle movie = 0;

    void SetUp() override {
        gdi_reset();
        gdi_set_display_depth(32);
        ASSERT_EQ(fsp_registry_create(), 1);
        ASSERT_EQ(fs_init(), 1);
        ASSERT_EQ(rm_startup(), 0);
        saved_budget = mem_budget;
        mem_budget = 64 << 20;
        ASSERT_EQ(nd_world_create(), 0);
        dc = CreateCompatibleDC(0);
        target = CreateBitmap(32, 32, 1, 32, nullptr);
        old_target = SelectObject(dc, target);
        fill(RGB(0, 255, 255));
        fm_reset_stats();
        fm_set_mono_masks(0);
    }
    void TearDown() override {
        close_movie();
        close_piece();
        SelectObject(dc, old_target);
        DeleteObject(target);
        DeleteDC(dc);
        nd_world_free();
        rm_close_all();
        mem_budget = saved_budget;
        fs_free();
        fsp_registry_free();
        gdi_set_display_depth(32);
        gdi_reset();
    }
    void fill(COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, 32, 32};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    void close_movie() {
        if (!movie) return;
        fm_close(movie);
        mem_free(movie);
        movie = 0;
    }
    void close_piece() {
        if (!opened) return;
        nd_close_file(1);
        rm_close_store(1);
        opened = false;
    }
    // The piece holding the movie in icon 2.
    void open_piece(const tk::MovieImage& m, uint8_t draw_mode = 3, bool black_key = false) {
        close_movie();
        close_piece();
        tk::IconTree t;
        t.add(1, 6);
        tk::tk_movie_add(t, 2, 1, m, 500, draw_mode, black_key);
        std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(t, false));
        FileSpec* spec = fsp_new_memory();
        MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
        mem_free(contents);
        ASSERT_EQ(rm_open_store(spec, 1, 0, ver_store_header, ver_code("PCRS"), 0), 0);
        fsp_release(spec);
        ASSERT_EQ(nd_open_file(1, 0), 0);
        opened = true;
    }
    // fm_open on the piece's movie with a record given as bytes: 1 or 0,
    // with the error.
    int open_record(const std::vector<uint8_t>& record, int* error, HPALETTE palette = 0, uint32_t palette_id = 0) {
        FmOpenArgs a;
        a.icon = kIcon;
        a.record = record.data();
        a.record_size = static_cast<int32_t>(record.size());
        a.dc = dc;
        a.palette = palette;
        a.palette_id = palette_id;
        return fm_open(a, &movie, error);
    }
    void open(const tk::MovieSpec& s, uint8_t draw_mode = 3, bool black_key = false) {
        const tk::MovieImage m = tk::tk_movie_build(s);
        open_piece(m, draw_mode, black_key);
        int error = -1;
        ASSERT_EQ(open_record(m.record, &error), 1);
        ASSERT_EQ(error, 0);
    }
    // Draws frame f at (0, 0); the frames written by it.
    uint32_t draw(int32_t f, int expect_error = 0) {
        const uint32_t before = fm_get_stats().frames_applied;
        EXPECT_EQ(fm_draw(movie, f, dc, Rect{0, 0, 32, 32}), expect_error) << "frame " << f;
        return fm_get_stats().frames_applied - before;
    }
};

using FrameMovie = Movie;

}  // namespace movfix
