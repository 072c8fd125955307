// Any bytes as button records: the input (after a control byte) is handed to
// the byte-order converters as a button group (tagged-list mode 16) and as
// list records (mode 17), both ways; then its first 154 bytes become a
// definition of the built-in block, which is drawn in every state into a
// 64 x 64 DC (with the drawing-mode bits of the control byte, so that a run
// covers every bit), hit-tested on a grid, fitted to a label taken from the
// input's end and tracked in each mode.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interact/btn.h"
#include "platform/gdi/gdi.h"
#include "present/font.h"
#include "store/swap.h"

namespace {

constexpr int kNumber = 30;   // an empty built-in definition, overwritten per input
bool g_ready = [] {
    // The dialog font's slot is made once, as start-up makes it.
    if (!font_slots_create() || !btn_init()) return false;
    btn_install();
    return true;
}();

void convert(std::vector<uint8_t> bytes, int mode, int direction) {
    SwapScope scope(direction);
    swap_fix_tagged_list(bytes.data(), static_cast<int32_t>(bytes.size()), mode, direction);
    swap_fix_tagged_list(bytes.data(), static_cast<int32_t>(bytes.size()), mode, 1 - direction);
}

void draw_all(uint32_t ref, const char* label, int mode) {
    pf::HDC dc = pf::CreateCompatibleDC(0);
    pf::HBITMAP bm = pf::CreateBitmap(64, 64, 1, 32, nullptr);
    pf::HGDIOBJ old = pf::SelectObject(dc, bm);
    for (int state = 0; state < BTN_STATES; ++state) btn_draw(dc, ref, label, state, 4, 4, 60, 60, 1, mode, nullptr);
    pf::SelectObject(dc, old);
    pf::DeleteObject(bm);
    pf::DeleteDC(dc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready || size < 1) return 0;
    const std::vector<uint8_t> body(data + 1, data + size);
    for (int mode : {16, 17}) convert(body, mode, data[0] & 1);
    // The definition, zero-padded, and a label of the input's last bytes.
    const uint32_t ref = btn_make_ref(1, kNumber);
    uint8_t* def = btn_lock(ref);
    if (!def) std::abort();
    std::memset(def, 0, BTN_DEF_SIZE);
    if (!body.empty()) std::memcpy(def, body.data(), body.size() < BTN_DEF_SIZE ? body.size() : BTN_DEF_SIZE);
    btn_unlock(ref, def, 0);
    char label[33] = {};
    if (body.size() > BTN_DEF_SIZE) {
        size_t n = 0;
        for (size_t i = BTN_DEF_SIZE; i < body.size() && n < 32; ++i)
            if (body[i]) label[n++] = static_cast<char>(body[i]);
    }
    draw_all(ref, label, data[0] >> 1);
    const pf::RECT r{4, 4, 60, 60};
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 7) btn_hit_test(ref, (x + y) & 7, r, pf::POINT{x, y});
    btn_fit_rect(ref, data[0] & 7, label, r, 0);
    for (int mode = 0; mode < 0x20; ++mode) {
        int state = data[0] & 7, m = mode;
        btn_track_control(ref, &state, &m, pf::POINT{(mode * 5) & 63, (mode * 3) & 63}, r);
    }
    return 0;
}
