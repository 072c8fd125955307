// Push buttons: the short press effects of keys and the pressed look of
// click areas and hot objects (see exbtn.h).
#include "flow/exobj.h"
#include "interact/exans.h"
#include "interact/exbtn.h"
#include "interact/btn.h"
#include "platform/sys/clock.h"
#include "platform/ui/beep.h"
#include "present/scr.h"

namespace {

constexpr uint16_t kAttrHotObjects = 30;
constexpr int kHighlight = 40;
constexpr pf::COLORREF kDottedGrey = 0x7F7F7F;

// Sends message 40 with the device context to each listed object of a
// hot object that is on screen.
void highlight_hot_objects(NodeId response, pf::HDC dc) {
    uint16_t length = 0;
    uint8_t* list = nd_lock_attr(response, kAttrHotObjects, &length);
    if (!list) return;
    const int file = nd_file_of(response);
    // Entries are 4 bytes, an icon number within the response's own file and then a sub-index. A
    // length of 10 gives entries at 0 and 4, and the 2 bytes left over are not read.
    for (int at = 0; at + 4 <= length; at += 4) {
        const NodeId icon = nd_make_id(file, mem_get_u16(list + at));
        const uint16_t sub = mem_get_u16(list + at + 2);
        uint8_t* r = exobj_find(icon, sub);
        if (!r) continue;
        DisplayMessage m;
        m.dc = dc;
        dobj_send(r, kHighlight, &m);
        // Pairs with the exobj_find that succeeded; an object that is not found is skipped without
        // an unlock.
        dml_unlock(exobj_display_list());
    }
    nd_unlock_attr(response, kAttrHotObjects, 0, list);
}

}  // namespace

void exbtn_hold_until(uint32_t since, uint32_t ms) {
    // The unsigned difference stays right when the tick count wraps: since 0xFFFFFFF0 and now 0x10
    // give 32.
    const uint32_t passed = pf::GetTickCount() - since;
    if (passed < ms) pf::ui_pause(ms - passed);
}

void exbtn_press_and_release(NodeId icon, uint16_t sub) {
    // Taken before the drawing, so the time spent painting counts towards the hold.
    const uint32_t start = pf::GetTickCount();
    uint8_t* r = exobj_find(icon, sub);
    if (!r) return;
    DisplayMessage press;
    press.x = press.y = -0x7FFF;
    const uint16_t look = mem_get_u16(r + EXBTN_OFF_LOOK);
    // Keeps the checked half of the looks: look 5 has base 4 and goes to 6, look 1 has base 0 and
    // goes to 2.
    const int base = look >= EXBTN_CHECKED_LOOK ? EXBTN_CHECKED_LOOK : 0;
    int state = look;
    if (btn_set_state(&state, base + EXBTN_PRESSED)) {
        mem_put_u16(r + EXBTN_OFF_LOOK, static_cast<uint16_t>(state));
        btn_play_state_sound(mem_get_u32(r + EXBTN_OFF_DEF), state);
        dobj_invalidate_rect(r, dobj_get_rect(r, DOBJ_OFF_BOUNDS));
    }
    dml_unlock(exobj_display_list());
    scr_update_now();
    exbtn_hold_until(start, EXBTN_HOLD_MS);
    // The record was unlocked for the wait, so it is looked up afresh; the button may be gone by
    // now.
    r = exobj_find(icon, sub);
    if (!r) return;
    const int changed = exbtn_release(r, 1, 0);
    if (changed) dobj_invalidate_rect(r, dobj_get_rect(r, DOBJ_OFF_BOUNDS));
    dml_unlock(exobj_display_list());
    // Taken by icon and sub-index after the unlock, and only when the release changed the look.
    if (changed) exbtn_take(icon, sub);
}

void exbtn_flash_area(NodeId response) {
    const uint32_t start = pf::GetTickCount();
    exbtn_draw_area_pressed(response);
    exbtn_hold_until(start, EXBTN_HOLD_MS);
    // Inverting the same pixels again brings them back, so this second call removes the effect of
    // the first.
    exbtn_draw_area_pressed(response);
}

void exbtn_draw_area_pressed(NodeId response) {
    const pf::HWND window = scr_get_window();
    pf::HDC dc = scr_get_dc(window);
    if (!dc) return;
    if (nd_get_response_type(response) == RESP_HOT_OBJECT) {
        highlight_hot_objects(response, dc);
    } else {
        pf::RECT area{};
        if (exans_get_response_rect(response, &area)) {
            // The inversion leaves a one-pixel border untouched. Nothing is saved, so callers must
            // pair their calls to restore the screen.
            pf::InflateRect(&area, -1, -1);
            pf::InvertRect(dc, &area);
        }
    }
    scr_release_dc(window, dc);
}

void exbtn_draw_dotted_frame(pf::HDC dc, const pf::RECT& r, int cross) {
    pf::HPEN pen = pf::CreatePen(pf::PS_DOT, 1, kDottedGrey);
    pf::HGDIOBJ old_pen = pf::SelectObject(dc, pen);
    pf::SelectObject(dc, pf::GetStockObject(pf::HOLLOW_BRUSH));
    const int old_rop = pf::SetROP2(dc, pf::R2_COPYPEN);
    pf::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    if (cross) {
        pf::MoveToEx(dc, r.left, r.top, nullptr);
        // Rectangle leaves out the right and bottom edges, so the corners of the drawn frame lie
        // at right - 1 and bottom - 1.
        pf::LineTo(dc, r.right - 1, r.bottom - 1);
        pf::MoveToEx(dc, r.right - 1, r.top, nullptr);
        pf::LineTo(dc, r.left, r.bottom - 1);
    }
    pf::SelectObject(dc, old_pen ? old_pen : pf::GetStockObject(pf::BLACK_PEN));
    // Stock objects stay selected in the DC, because a pen cannot be deleted while it is still
    // selected.
    pf::SelectObject(dc, pf::GetStockObject(pf::BLACK_PEN));
    pf::SelectObject(dc, pf::GetStockObject(pf::WHITE_BRUSH));
    pf::SetROP2(dc, old_rop);
    pf::DeleteObject(pen);
}
