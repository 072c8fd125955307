// Fixtures of the button tests: the headless display with the built-in
// button set, a 32-bit memory DC to draw into, and stored button groups
// written in either byte order.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interact/btn.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/dlg.h"
#include "platform/win/win.h"
#include "shell/util.h"
#include "testkit/tkbytes.h"

namespace btnfix {

constexpr pf::COLORREF kFace = pf::RGB(0xC0, 0xC0, 0xC0), kShadow = pf::RGB(0x80, 0x80, 0x80);
constexpr pf::COLORREF kWhite = pf::RGB(255, 255, 255), kBlack = pf::RGB(0, 0, 0), kBack = pf::RGB(0, 128, 0);

// A memory DC on a fresh 32-bit bitmap filled with `fill`.
struct Canvas {
    pf::HDC dc = 0;
    pf::HBITMAP bm = 0;
    pf::HGDIOBJ old = 0;
    int w, h;
    Canvas(int width, int height, pf::COLORREF fill = kBack) : w(width), h(height) {
        dc = pf::CreateCompatibleDC(0);
        bm = pf::CreateBitmap(w, h, 1, 32, nullptr);
        old = pf::SelectObject(dc, bm);
        pf::HBRUSH b = pf::CreateSolidBrush(fill);
        pf::RECT r{0, 0, w, h};
        pf::FillRect(dc, &r, b);
        pf::DeleteObject(b);
    }
    ~Canvas() {
        pf::SelectObject(dc, old);
        pf::DeleteObject(bm);
        pf::DeleteDC(dc);
    }
    pf::COLORREF at(int x, int y) const { return pf::GetPixel(dc, x, y); }
};

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::win_reset();
        pf::ui_reset();
        pf::backend_install(pf::backend_create_headless(320, 240));
        pf::gdi_reset();
        pf::gdi_set_display_depth(32);
        util_set_win95_ui_for_test(1);
        ASSERT_EQ(btn_init(), 1);
    }
    void TearDown() override {
        btn_shutdown();
        util_set_win95_ui_for_test(-1);
        pf::win_reset();
        pf::ui_reset();
        pf::gdi_reset();
    }
};

// A state entry's 18 bytes in one byte order: the label rect as stored
// there (an other-order file keeps it as top, left, bottom, right within
// its two u32s, which is what the swap descriptor undoes).
struct Entry {
    uint8_t flags = 0, image = 0, align = 0;
    int16_t label[4] = {};   // left, top, right, bottom
    int16_t image_x = 0, image_y = 0;
    uint16_t style = 0;
};

inline void put_entry(TkBytes& b, const Entry& e) {
    b.u8(e.flags).u8(e.image).u8(e.align).u8(0);
    if (b.other_order()) {
        // Each u32 reversed whole: (left, top) is stored as top then left.
        b.u16(static_cast<uint16_t>(e.label[1])).u16(static_cast<uint16_t>(e.label[0]));
        b.u16(static_cast<uint16_t>(e.label[3])).u16(static_cast<uint16_t>(e.label[2]));
        b.u16(static_cast<uint16_t>(e.image_x));
        b.u16(e.style).u16(static_cast<uint16_t>(e.image_y));
    } else {
        for (int16_t v : e.label) b.u16(static_cast<uint16_t>(v));
        b.u16(static_cast<uint16_t>(e.image_x)).u16(static_cast<uint16_t>(e.image_y)).u16(e.style);
    }
}

struct Def {
    uint8_t flags = 0;
    int16_t width = 0, height = 0;
    uint16_t source = 0, sound_group = 0;
    Entry state[8];
};

inline std::vector<uint8_t> definition_bytes(const Def& d, bool other) {
    TkBytes b(other);
    b.u8(d.flags).u8(0).u16(static_cast<uint16_t>(d.width)).u16(static_cast<uint16_t>(d.height));
    b.u16(d.source).u16(d.sound_group);
    for (const Entry& e : d.state) put_entry(b, e);
    return b.bytes();
}

// A button group: item 1 the header (its bytes as given), then the
// definitions by number.
inline std::vector<uint8_t> group_bytes(const std::vector<uint8_t>& header,
                                        const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& defs,
                                        bool other) {
    TkBytes b(other);
    auto item = [&](uint16_t tag, const std::vector<uint8_t>& data) {
        b.u16(tag).u16(static_cast<uint16_t>(data.size())).raw(data.data(), data.size());
        if (data.size() % 2) b.u8(0);
    };
    if (!header.empty()) item(1, header);
    for (const auto& [n, bytes] : defs) item(n, bytes);
    b.u16(0);
    return b.bytes();
}

inline std::vector<uint8_t> header_bytes(uint16_t version, bool other, size_t size = 4) {
    TkBytes b(other);
    b.u16(version).u16(0);
    std::vector<uint8_t> v = b.bytes();
    v.resize(size);
    return v;
}

}  // namespace btnfix
