// Fixture of the edit-record tests: the headless display, fresh font and
// character maps, and file 1's text styles from a testkit style table
// whose fonts are "Arial" (the pinned font) at given sizes.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/clipboard.h"
#include "platform/win/win.h"
#include "present/cmap.h"
#include "present/ed.h"
#include "present/edlayout.h"
#include "present/fmap.h"
#include "present/fname.h"
#include "present/txtstyle.h"
#include "shell/str.h"
#include "testkit/styletab.h"
#include "tests/common/pinned.h"

namespace edfix {

constexpr int kFile = 1;

inline pf::RECT rect(int l, int t, int r, int b) { return pf::RECT{l, t, r, b}; }

class EditTest : public ::testing::Test {
protected:
    std::vector<EdHandle> made;

    void SetUp() override {
        pf::win_reset();
        pf::backend_install(pf::backend_create_headless(640, 480));
        pf::gdi_reset();
        pf::clip_reset();
        ASSERT_EQ(fmap_init(), 0);
        ASSERT_EQ(cmap_init(), 0);
        ASSERT_EQ(txt_styles_init(), 1);
    }
    void TearDown() override {
        for (EdHandle h : made) ed_destroy(h);
        txt_styles_shutdown();
        cmap_shutdown();
        fmap_shutdown();
        pf::clip_reset();
        pf::win_reset();
        pf::gdi_reset();
    }

    EdHandle make(const std::string& text, int width = 300) {
        const pf::RECT r = rect(0, 0, width, 100);
        EdHandle h = ed_create(&r, &r, kFile, 0);
        made.push_back(h);
        ed_insert_text(h, text.data(), static_cast<int>(text.size()));
        ed_record(h)->sel_start = ed_record(h)->sel_end = 0;
        return h;
    }

    // Styles 1..n of file 1: each a {given, face, alignment, ...} record in
    // Arial of the given size.
    void load_styles(std::vector<tk::TkStyle> styles, std::vector<int16_t> sizes) {
        std::vector<std::pair<int16_t, int16_t>> fonts;
        for (int16_t s : sizes)
            fonts.emplace_back(s, static_cast<int16_t>(-(s * 4 + 1) / 3));   // the character height in pixels
        const std::vector<uint8_t> bytes = tk::tk_style_table(tk::tk_arial_table(fonts, std::move(styles)), false);
        ASSERT_EQ(txt_read_style_table(kFile, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    }
};

// A style of the table: font 1..n (Arial at that size) and other attributes.
inline tk::TkStyle style(uint16_t id, uint16_t font, uint32_t given = 0) { return tk::tk_font_style(id, font, given); }

// The layout tests need the pinned font's widths.
class LayoutTest : public EditTest {
protected:
    void SetUp() override {
        const std::string problem = l6test::pinned_problem();
        if (!problem.empty()) GTEST_SKIP() << problem;
        EditTest::SetUp();
    }
};

inline std::string text_of(EdHandle h) { return ed_record(h)->text; }

}  // namespace edfix
