// Any bytes as a stored text record: the first byte says the byte order
// (bit 0: the other order, converted first as the store would), the rest
// is the record.  It is read with its length, laid out at two widths,
// packed, read again and packed again: the second round trip must give
// the same bytes, and converting them to the other order and back too.
// The record read back is then drawn in every draw mode into a 64 x 64
// DC and hit-tested over a grid in every hit mode, with the points of the
// positions found; file 24 has styles in the test font, so that runs have
// fonts, heights and raises.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win/win.h"
#include "present/eddraw.h"
#include "present/cmap.h"
#include "present/edlayout.h"
#include "present/edpack.h"
#include "present/fmap.h"
#include "present/txtstyle.h"
#include "store/swap.h"
#include "testkit/styletab.h"

namespace {

constexpr int kFile = 24;

pf::HWND g_owner = 0;
pf::HDC g_dc = 0;

// Styles 1-6 in Arial at two sizes: plain, bold, italic underlined,
// superscript, subscript with tabs (one a decimal stop), and justified.
bool load_styles() {
    tk::TkStyleTable t;
    t.names = {{"", "Arial", 0}};
    tk::TkStoredFont small, large;
    small.height = -12;
    large.points = 20;
    large.height = -27;
    t.fonts = {small, large};
    auto style = [](uint16_t id, uint16_t font, uint32_t given, uint16_t face) {
        tk::TkStyle s;
        s.id = id;
        s.given = given | TXS_FONT | TXS_SIZE | face;
        s.font_name = 1;
        s.font = font;
        s.face = face;
        return s;
    };
    tk::TkStyle tabs = style(5, 1, TXS_TABS, 0x40);
    tabs.tabs = {20, -40};
    tk::TkStyle justified = style(6, 2, TXS_ALIGN, 0);
    justified.alignment = 3;
    t.styles = {style(1, 1, 0, 0), style(2, 2, 0, 1), style(3, 1, 0, 2 | 4), style(4, 1, 0, 0x20), tabs, justified};
    const std::vector<uint8_t> bytes = tk::tk_style_table(t, false);
    return txt_read_style_table(kFile, bytes.data(), static_cast<int32_t>(bytes.size())) == 0;
}

bool g_ready = [] {
    pf::backend_install(pf::backend_create_headless(64, 64));
    return fmap_init() == 0 && cmap_init() == 0 && txt_styles_init() == 1 && load_styles();
}();

// The owner window and the DC, made on the first input: the window system
// is not to be started while static objects are still being made.
bool drawing_ready() {
    static bool made = false;
    if (made) return g_owner && g_dc;
    made = true;
    pf::WNDCLASS wc;
    wc.lpfnWndProc = pf::DefWindowProc;
    wc.lpszClassName = "FuzzText";
    pf::RegisterClass(&wc);
    g_owner = pf::CreateWindowEx(0, "FuzzText", "t", pf::WS_POPUP, 0, 0, 64, 64, 0, 0, 0, nullptr);
    g_dc = pf::CreateCompatibleDC(0);
    pf::SelectObject(g_dc, pf::CreateBitmap(64, 64, 1, 32, nullptr));
    return g_owner && g_dc;
}

// Every draw mode (all but mode 0 clipped to the DC), then a grid of hit
// tests and the points of what they found.
void draw_and_hit(EdHandle h) {
    EditRecord* r = ed_record(h);
    const pf::RECT clip{0, 0, 64, 64};
    for (int mode = 0; mode <= 9; ++mode) {
        r->draw_mode = static_cast<int16_t>(mode);
        ed_draw(h, g_dc, mode == 0 ? nullptr : &clip);
    }
    // One measuring scope over the grid, as one operation of the program
    // would keep its fonts for all its measuring.
    EdMeasureScope measuring;
    for (int y = -8; y < 72; y += 13)
        for (int x = -8; x < 72; x += 13)
            for (int mode = 0; mode <= 2; ++mode) {
                int justified = 0;
                const int p = ed_hit_test(h, g_dc, x, y, mode, &justified);
                if (p < -1 || p > r->length()) std::abort();
                pf::RECT at{};
                ed_point_of_position(r, p < 0 ? 0 : p, &at, mode == 2);
                if (at.right != at.left + 1) std::abort();
            }
}

std::vector<uint8_t> pack(EdHandle h) {
    int32_t size = 0;
    MemHandle b = ed_pack(h, 0, ed_get_length(h), &size);
    if (!b) std::abort();
    const auto* p = static_cast<const uint8_t*>(mem_lock(b));
    std::vector<uint8_t> out(p, p + size);
    mem_unlock(b);
    mem_free(b);
    return out;
}

void lay_out_at(EdHandle h, int width) {
    pf::RECT r;
    ed_get_layout_rect(h, &r);
    r.right = r.left + width;
    ed_set_layout_rect(h, &r);
    ed_get_view_rect(h, &r);
    r.right = r.left + width;
    ed_set_view_rect(h, &r);
    ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready || size < 1 || size > 1 << 16) return 0;
    std::vector<uint8_t> rec(data + 1, data + size);
    const auto n = static_cast<int32_t>(rec.size());
    if (data[0] & 1) {
        SwapScope s(SWAP_FROM_OTHER);
        if (ed_swap_stored_text(rec.data(), n, 1) != 0) return 0;
    }
    const EdHandle h = ed_unpack_record(rec.data(), n, kFile, 0);
    if (!h) return 0;
    lay_out_at(h, 300);
    lay_out_at(h, 97);
    // The stored form keeps 16-bit coordinates: geometry beyond them (a
    // huge line spacing) cannot come back the same.
    bool fits_16_bits = true;
    const EditRecord* r = ed_record(h);
    auto fits = [&](int32_t v) { fits_16_bits = fits_16_bits && v >= -32768 && v <= 32767; };
    for (const EdLine& l : r->lines) fits(l.top), fits(l.x), fits(l.baseline);
    fits(r->view.bottom), fits(r->layout.top), fits(r->layout.bottom);
    if (r->scroll) fits(r->scroll->added_height);
    std::vector<uint8_t> first = pack(h);
    ed_destroy(h);
    const EdHandle again = ed_unpack_record(first.data(), static_cast<int32_t>(first.size()), kFile, 0);
    if (!again) std::abort();
    const std::vector<uint8_t> second = pack(again);
    ed_destroy(again);
    if (second != first && fits_16_bits) {
        for (size_t i = 0; i < first.size() && i < second.size(); ++i)
            if (first[i] != second[i]) {
                std::fprintf(stderr, "byte %zu: %d then %d\n", i, first[i], second[i]);
                break;
            }
        std::abort();
    }
    std::vector<uint8_t> other = second;
    {
        SwapScope s(SWAP_TO_OTHER);
        if (ed_swap_stored_text(other.data(), static_cast<int32_t>(other.size()), 0) != 0) std::abort();
    }
    {
        SwapScope s(SWAP_FROM_OTHER);
        if (ed_swap_stored_text(other.data(), static_cast<int32_t>(other.size()), 1) != 0) std::abort();
    }
    if (other != second || ed_live_count() != 0) std::abort();
    if (!drawing_ready()) return 0;
    std::vector<uint8_t> shown = second;
    const EdHandle drawn = ed_unpack_record(shown.data(), static_cast<int32_t>(shown.size()), kFile, g_owner);
    if (!drawn) std::abort();
    lay_out_at(drawn, 60);
    draw_and_hit(drawn);
    ed_destroy(drawn);
    return 0;
}
