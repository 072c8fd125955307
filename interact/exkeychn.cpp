// Handling queued input: the focus object's turn, the key chain and Tab
// focus cycling.
#include <vector>

#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/exwind.h"
#include "interact/exhotkey.h"
#include "interact/exkey.h"
#include "interact/exmenu.h"
#include "interact/exques.h"
#include "present/dml.h"
#include "present/dobj.h"
#include "present/scr.h"
#include "script/extrig.h"
#include "shell/str.h"

namespace {

enum : int { kMsgKeyDown = 61, kMsgKeyUp = 63, kMsgChar = 64 };
constexpr uint16_t kTakesFocus = 0x10;
constexpr uint32_t kTab = 9, kEnter = 13;

// Display-object message 61, 63 or 64 to the object with the focus; its
// answer is whether it consumed the event.
int send_to_focus(InputEvent* e) {
    // The focus is an icon and a sub-index, and both zero means that no object holds it. The DC is
    // then fetched before the record is looked up, so the early returns leave nothing to release
    // or unlock.
    NodeId icon = 0;
    uint16_t sub = 0;
    exwind_get_focus(&icon, &sub);
    if (!icon && !sub) return 0;
    const pf::HWND w = scr_get_window();
    const pf::HDC dc = w ? scr_get_dc(w) : 0;
    if (!dc) return 0;
    int32_t consumed = 0;
    // A record that was found has to be matched by the dml_unlock below. When none is found there
    // is nothing to unlock, but the DC is still released.
    if (uint8_t* r = exobj_find(icon, sub)) {
        DisplayMessage m;
        m.dc = dc;
        m.argument = e;
        const auto key = static_cast<uint32_t>(e->code);
        // A key-up carries only the code and the virtual bit, while a key-down keeps its modifier
        // bits.
        m.key = e->kind == EXKEY_UP ? key & EXKEY_BARE : key;
        const int code = e->kind == EXKEY_DOWN ? kMsgKeyDown : e->kind == EXKEY_UP ? kMsgKeyUp : kMsgChar;
        consumed = dobj_send(r, code, &m);
        dml_unlock(exobj_display_list());
    }
    scr_release_dc(w, dc);
    return consumed != 0;
}

// The same test that the queue uses to hold back a lead byte, so both sides agree on which
// character expects a trail byte.
bool is_lead_char(int32_t character) {
    const char pair[3] = {static_cast<char>(character & 0xFF), '`', 0};
    return !str_is_single_byte(pair);
}

void fire_key_events(uint32_t bare) {
    extrig_fire(EXTRIG_EVENT_KEY, bare);
    extrig_fire(EXTRIG_EVENT_KEY_DOWN, bare);
}

// Holds copies of what the Tab search needs, so that no record pointer outlives the registry walk.
struct Candidate {
    ExobjKey key;
    bool takes_focus;
};

int collect(uint8_t* record, void* data, void*) {
    auto* out = static_cast<std::vector<Candidate>*>(data);
    out->push_back(Candidate{ExobjKey{exobj_icon_of(record), exobj_sub_of(record)},
                             (dobj_flags(record) & kTakesFocus) != 0});
    return 1;
}

bool same(const ExobjKey& a, NodeId icon, uint16_t sub) { return a.icon == icon && a.sub == sub; }

}  // namespace

int exkey_cycle_focus(uint32_t key) {
    if ((key & EXKEY_BARE) != kTab) return 0;
    NodeId icon = 0;
    uint16_t sub = 0;
    exwind_get_focus(&icon, &sub);
    if (!icon && !sub) return 0;
    // A sprite keeps the Tab key for itself.
    if (nd_get_type(icon) == ICON_SPRITE) return 0;
    // The registry is walked first and the focus moved afterwards, since
    // moving it sends messages that may change the registry.
    std::vector<Candidate> order;
    ExobjKey stop;
    // With Shift the list is gathered in the opposite order, so the same forward search below
    // moves the focus backwards.
    if (key & kKeyShift) exobj_for_each_upward(collect, &order, nullptr, &stop);
    else exobj_for_each(collect, &order, nullptr, &stop);
    // The list size stands for "focus object not listed": the first search then finds nothing left
    // to try and the second covers the whole list. With four objects and the focus at index 2, the
    // order tried is 3, 0, 1.
    size_t start = order.size();
    for (size_t i = 0; i < order.size(); ++i)
        if (same(order[i].key, icon, sub)) start = i;
    for (size_t i = start + 1; i < order.size(); ++i)
        if (order[i].takes_focus && exwind_set_focus(order[i].key.icon, order[i].key.sub)) return 1;
    // Wrapped around: from the first object up to the focus object itself.
    for (size_t i = 0; i < start && i < order.size(); ++i)
        if (order[i].takes_focus && exwind_set_focus(order[i].key.icon, order[i].key.sub)) return 1;
    return 0;
}

// The first step that takes the key ends the chain, so the order is the priority. An answer of 0
// makes exkey_handle_next put the key back.
int exkey_key_chain(uint32_t key, int consumed) {
    if (exmenu_handle_shortcut(key)) return 1;
    if (exhotkey_handle_key(key)) return 1;
    const uint32_t c = key & 0xFFFF;
    if ((c == 'Q' || c == 'q') && (key & kKeyCtrl)) {
        exmenu_command(EXKEY_QUIT_COMMAND);
        return 1;
    }
    if (exkey_cycle_focus(key)) return 1;
    if (exk_send_input_to_icon(nullptr, static_cast<int32_t>(key))) return 1;
    // What the focus object consumed is looked at only here, so menu shortcuts, hot keys, Ctrl+Q,
    // Tab and the waiting icon still get a key that the object used.
    if (consumed) return 1;
    if (exk_continue_from_pause(1)) return 1;
    if (exk_note_user_interrupt()) return 1;
    if (exk_send_key_when_stopped(static_cast<int32_t>(key))) return 1;
    // After the flow has ended a leftover key counts as taken, otherwise it would stay at the head
    // and hold up the events behind it.
    return exk_flow_ended() ? 1 : 0;
}

int exkey_handle_next() {
    // Nothing is taken from the queue here, so the events keep their order until input is allowed
    // again.
    if (!exk_input_allowed()) {
        exkey_set_blocked(1);
        return 0;
    }
    int handled = 0;
    for (bool first = true;; first = false) {
        InputEvent e;
        if (!exkey_take_event(&e)) return handled;
        exkey_set_blocked(0);
        const auto key = static_cast<uint32_t>(e.code);
        const uint32_t bare = key & EXKEY_BARE;
        // The whole key word is compared, so Enter with a modifier bit set goes the normal way.
        if (e.kind == EXKEY_DOWN && key == kEnter && exques_judge_pressed_button()) return 1;
        const int consumed = send_to_focus(&e);
        if (e.kind == EXKEY_UP) {
            if (key_is_special(key)) extrig_fire(EXTRIG_EVENT_KEY, bare);
        } else if (e.kind == EXKEY_DOWN) {
            if (!key_is_modifier(key) && !exkey_key_chain(key, consumed)) {
                // The put-back comes before the flag is set, because exkey_input_blocked also
                // needs a non-empty queue. The next call offers the key to the focus object again.
                exkey_put_back_event(&e);
                exkey_set_blocked(1);
                return 0;
            }
            // Modifier keys skip the chain but still reach this line; repeated key-downs fire no
            // events.
            if (e.repeat == 0) fire_key_events(bare);
        } else if (e.kind == EXKEY_CHAR && str_is_dbcs_code_page() && first && !consumed &&
                   is_lead_char(e.character)) {
            // The trail byte follows in the same call.
            handled = 1;
            continue;
        }
        return 1;
    }
}
