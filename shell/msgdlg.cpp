// Showing an alert: the template is found and expanded, and dialog 229 is
// run modally with the icon, the text and the buttons laid out for their
// labels.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/text.h"
#include "platform/sys/path.h"
#include "platform/ui/dlg.h"
#include "platform/ui/msgbox.h"
#include "resources/res.h"
#include "shell/dlg.h"
#include "shell/mem.h"
#include "shell/msg.h"
#include "shell/syserr.h"
#include "shell/wnd.h"

namespace {

MsgBeforeFn g_before = nullptr;
MsgShownFn g_shown = nullptr;
pf::HWND g_owner = 0;

// This table and the next are indexed by the template's icon kind, so their order must follow that
// of MsgTemplate's icon field.
constexpr pf::UINT kBeeps[4] = {pf::MB_ICONASTERISK, pf::MB_ICONEXCLAMATION, pf::MB_ICONHAND, pf::MB_ICONQUESTION};
constexpr int kIcons[4] = {pf::IDI_ASTERISK, pf::IDI_EXCLAMATION, pf::IDI_HAND, pf::IDI_QUESTION};

// GetWindowRect answers in screen coordinates, while moving a child window takes the client
// coordinates of its parent, so both corners are converted.
pf::RECT item_rect(pf::HWND dlg, pf::HWND item) {
    pf::RECT r{};
    pf::GetWindowRect(item, &r);
    pf::POINT a{r.left, r.top}, b{r.right, r.bottom};
    pf::ScreenToClient(dlg, &a);
    pf::ScreenToClient(dlg, &b);
    return pf::RECT{a.x, a.y, b.x, b.y};
}

// The tab order is the z-order: slot 1's button first, then slot 2's.
void order_buttons(pf::HWND dlg, const MsgLayoutIn& in) {
    auto raise_slot = [&](int slot) {
        for (int i = 0; i < 3; ++i)
            if (in.shown[i] && in.slot_of[i] == slot)
                pf::SetWindowPos(pf::GetDlgItem(dlg, i + 1), 0, 0, 0, 0, 0,
                                 pf::SWP_NOMOVE | pf::SWP_NOSIZE | pf::SWP_NOACTIVATE);
    };
    // Each raise puts a button on top of the others, so the one wanted first in the tab order is
    // raised last.
    raise_slot(1);
    raise_slot(0);
    if (!in.shown[0]) {
        int first = in.shown[1] ? 1 : in.shown[2] ? 2 : -1;
        if (first > 0) raise_slot(first);
    }
}

// A label's width in the font of button 1, measured in the dialog's DC.
int label_width(pf::HWND dlg, const char* label) {
    pf::HDC dc = pf::GetDC(dlg);
    // The buttons are taken to share one font. The DC's former font is put back before the DC is
    // released.
    pf::HGDIOBJ old = pf::SelectObject(dc, static_cast<pf::HFONT>(pf::SendDlgItemMessage(dlg, 1, pf::WM_GETFONT, 0, 0)));
    pf::SIZE size{};
    pf::GetTextExtentPoint32(dc, label, static_cast<int>(std::strlen(label)), &size);
    pf::SelectObject(dc, old);
    pf::ReleaseDC(dlg, dc);
    return size.cx;
}

// Reads the buttons where the template put them, so it must run before anything moves them. Button
// i supplies the rectangle of slot i, but may itself end up in another slot.
void lay_out(pf::HWND dlg, const MsgTemplate* t) {
    MsgLayoutIn in{};
    in.unit = pf::LOWORD(pf::GetDialogBaseUnits());
    pf::RECT client{};
    pf::GetClientRect(dlg, &client);
    in.client_width = client.right - client.left;
    for (int i = 0; i < 3; ++i) {
        pf::HWND b = pf::GetDlgItem(dlg, i + 1);
        in.slot[i] = item_rect(dlg, b);
        const char* label = msg_label_text(t->label[i]);
        in.shown[i] = *label != 0;
        in.label_width[i] = in.shown[i] ? label_width(dlg, label) : 0;
        int slot = msg_label_slot(t->label[i]);
        // A leading digit overrides the button's own place: a first label stored as "2Cancel" is
        // shown as "Cancel" in slot 1, yet the button keeps id 1 and so still answers 1.
        in.slot_of[i] = slot >= 0 ? slot : i;
    }
    MsgLayoutOut out{};
    msg_layout_buttons(&in, &out);
    // The button rectangles were worked out for the widened client area, so the dialog has to grow
    // by the same amount. A widen of 16 moves the left edge 8 pixels left and adds 16 to the
    // width.
    if (out.widen > 0) {
        pf::RECT w{};
        pf::GetWindowRect(dlg, &w);
        pf::MoveWindow(dlg, w.left - out.widen / 2, w.top, w.right - w.left + out.widen, w.bottom - w.top, pf::TRUE);
    }
    for (int i = 0; i < 3; ++i) {
        if (!in.shown[i]) continue;
        const pf::RECT& r = out.rect[i];
        pf::MoveWindow(pf::GetDlgItem(dlg, i + 1), r.left, r.top, r.right - r.left, r.bottom - r.top, pf::TRUE);
    }
    order_buttons(dlg, in);
}

constexpr const char* kNameFontProp = "L6AlertNameFont";

// A file whose host name the code page cannot hold goes by an alias in the
// engine; the alert shows its real name instead, as UTF-8 text in a font
// of the same face.
void show_real_names(pf::HWND dlg, const char* text) {
    const std::string shown = pf::path_display_text(text);
    // An empty result leaves the text and font that the caller has already set.
    if (shown.empty()) return;
    pf::HWND item = pf::GetDlgItem(dlg, MSG_ITEM_TEXT);
    auto base = static_cast<pf::HFONT>(pf::SendMessage(item, pf::WM_GETFONT, 0, 0));
    pf::LOGFONTA lf{};
    // WM_GETFONT gives null when the control uses the system font, so a stock font then supplies
    // the description to copy.
    if (!pf::GetObject(base ? base : pf::GetStockObject(pf::ANSI_VAR_FONT), sizeof lf, &lf)) return;
    lf.lfCharSet = pf::UTF8_CHARSET;
    pf::HFONT font = pf::CreateFontIndirect(&lf);
    if (!font) return;
    // The control does not take ownership of a font set by WM_SETFONT. The property keeps the
    // handle until WM_DESTROY, where it is deleted; deleting it sooner would leave the control
    // drawing with a dead font.
    pf::SetProp(dlg, kNameFontProp, font);
    pf::SendMessage(item, pf::WM_SETFONT, font, 0);
    pf::SetWindowText(item, shown.c_str());
}

void centre_on_screen(pf::HWND dlg) {
    pf::RECT w{};
    pf::GetWindowRect(dlg, &w);
    int cx = pf::GetSystemMetrics(pf::SM_CXSCREEN) / 2, cy = pf::GetSystemMetrics(pf::SM_CYSCREEN) / 2;
    int width = w.right - w.left, height = w.bottom - w.top;
    pf::MoveWindow(dlg, cx - width / 2, cy - height / 2, width, height, pf::TRUE);
}

// Fills the dialog on WM_INITDIALOG and ends it with the id of the chosen button, which becomes
// the alert's result.
intptr_t alert_proc(pf::HWND dlg, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp) {
    dlg_registry_hook(dlg, msg, wp, lp);
    if (msg == pf::WM_INITDIALOG) {
        dlg_apply_dbcs_font(dlg);
        // The dialog's data is the handle of the block filled in by show, not a pointer, so it
        // must be locked before the record is read.
        MemHandle block = static_cast<MemHandle>(wnd_get_data(dlg));
        auto* rec = static_cast<const MsgAlertRecord*>(mem_lock(block));
        const MsgTemplate* t = rec->tmpl;
        pf::SendDlgItemMessage(dlg, MSG_ITEM_ICON, pf::STM_SETICON, pf::LoadIcon(0, kIcons[t->icon & 3]), 0);
        pf::SetDlgItemText(dlg, MSG_ITEM_TEXT, rec->text);
        show_real_names(dlg, rec->text);
        // A button whose label is empty once its digit is skipped gets hidden; lay_out applies the
        // same test to decide which buttons take part.
        for (int i = 0; i < 3; ++i) {
            const char* label = msg_label_text(t->label[i]);
            pf::HWND b = pf::GetDlgItem(dlg, i + 1);
            if (*label) pf::SetWindowText(b, label);
            else pf::ShowWindow(b, pf::SW_HIDE);
        }
        lay_out(dlg, t);
        mem_unlock(block);
        // Centring follows the layout because widening the dialog changes the width it is centred
        // by.
        centre_on_screen(dlg);
        return pf::TRUE;
    }
    if (msg == pf::WM_DESTROY) {
        // RemoveProp returns null when show_real_names made no font, and then there is nothing to
        // delete.
        if (auto font = static_cast<pf::HFONT>(pf::RemoveProp(dlg, kNameFontProp))) pf::DeleteObject(font);
        return pf::FALSE;
    }
    if (msg == pf::WM_COMMAND) {
        int id = pf::LOWORD(wp);
        if (id == 1 || id == 3) pf::EndDialog(dlg, id);
        // Id 2 also comes from Esc: it counts only when button 2 is shown.
        if (id == 2 && pf::IsWindowVisible(pf::GetDlgItem(dlg, 2))) pf::EndDialog(dlg, 2);
        return pf::TRUE;
    }
    return pf::FALSE;
}

// Runs the alert; -1 when the dialog could not be made.
intptr_t show(const MsgTemplate* t, const char* text) {
    // The hook runs ahead of the beep, so whatever it stops cannot take the beep with it.
    if (g_before) g_before();
    pf::MessageBeep(kBeeps[t->icon & 3]);
    MemHandle block = mem_alloc(static_cast<int32_t>(sizeof(MsgAlertRecord)), MEM_MOVEABLE | MEM_ZEROINIT);
    if (!block) return -1;
    auto* rec = static_cast<MsgAlertRecord*>(mem_lock(block));
    *rec = MsgAlertRecord{t, text};
    mem_unlock(block);
    // The call returns only when the dialog has ended, so the record may point to the template and
    // text on the caller's stack, and the block can be freed straight after.
    intptr_t result = dlg_run_modal(MSG_ALERT_DIALOG, g_owner, alert_proc, block);
    mem_free(block);
    return result;
}

}  // namespace

void msg_set_owner(pf::HWND owner) { g_owner = owner; }

void msg_set_before_fn(MsgBeforeFn fn) { g_before = fn; }

void msg_set_shown_fn(MsgShownFn fn) { g_shown = fn; }

int msg_alert_args(int number, const LmprArg* args, int count) {
    // The hook is told before the template is looked up, so it also hears of alerts that then
    // cannot be shown. A first argument that is not a number is reported as variant 0.
    if (g_shown) {
        bool numbered = count > 0 && args[0].kind == LmprArg::kNumber;
        g_shown(number, numbered ? static_cast<int>(static_cast<int32_t>(args[0].word)) : 0);
    }
    const RcResource* res = rc_find_resource(RC_TYPE_ALERT, static_cast<uint16_t>(number));
    MsgTemplate t;
    intptr_t result = -1;
    if (res && msg_parse_template(res->bytes, res->size, &t) == 0) {
        // An argument that is not a number becomes 0 instead of being left out, so that positions
        // in ints and args agree and used can index args below.
        std::vector<int32_t> ints;
        for (int i = 0; i < count; ++i)
            ints.push_back(args[i].kind == LmprArg::kNumber ? static_cast<int32_t>(args[i].word) : 0);
        char expanded[MSG_TEXT_SIZE], text[MSG_TEXT_SIZE];
        int used = msg_expand_text(&t, ints.data(), count, expanded);
        // used counts missing arguments too: one argument and two "%m"s give used 2, and the limit
        // of 0 keeps args + used from being formed past the end.
        int rest = std::max(count - used, 0);
        // Formatting comes after the expansion, so placeholders inside the chosen variants are
        // filled as well, in the order they appear in the expanded text.
        lmpr_vformat(text, sizeof text, expanded, rest ? args + used : nullptr, rest);
        result = show(&t, text);
    }
    // Button ids start at 1, so anything lower means that no answer was given. Alert 207 then
    // reports the failed number; the test on 207 below stops that alert from calling itself
    // without end when it fails too.
    if (result >= 1) return static_cast<int>(result);
    // No template, a damaged one, or no dialog: say so, and give up the
    // run when that cannot be said either.
    if (number != 207 && msg_alert(207, number) == 1) return 1;
    syserr_internal_error("%s, %d", "message", 284);
}
