// The demo's own menu (see demomenu.h).
#include "testkit/demomenu.h"

#include <string>

#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/quizpiece.h"
#include "testkit/textpiece.h"

namespace tk {

namespace {

constexpr uint16_t kItemText = 1011;   // a pull-down item's text expression

std::vector<uint8_t> note_panel() {
    const PigRect r{kDemoNoteLeft, kDemoNoteTop, kDemoNoteRight, kDemoNoteBottom};
    PigBuilder b(r);
    b.fill_on().fill_color(kDemoNoteFill).line_on().pen(1, 1).line_color(0x202020).rect(r);
    const TkRect16 v{static_cast<int16_t>(r.left + 10), static_cast<int16_t>(r.top + 6),
                     static_cast<int16_t>(r.right - 8), static_cast<int16_t>(r.bottom - 4)};
    b.text({v.left, v.top, v.right, v.bottom},
           tk_styled_text(v, {{"A note from the Demo menu", TK_STYLE_EMPHASIS},
                              {"\rFrom the bar, or with Ctrl+N.", TK_STYLE_BODY}}));
    return b.bytes();
}

}  // namespace

void tk_add_demo_menu(IconTree& t, uint16_t number, uint16_t parent, uint32_t graphic) {
    StoreObject o;
    o.number = graphic;
    o.data = note_panel();
    t.extra.push_back(std::move(o));
    tk_add_interaction(t, number, parent, "Demo");
    // A pull-down item's title is its key ("n": Ctrl+N); its text comes
    // from the text expression.  The note stays when the item's flow
    // returns (an item erasing as its flow ends would take it away at once).
    TreeIcon& item = tk_add_response(t, static_cast<uint16_t>(number + 1), number, TK_RESP_MENU,
                                     ResponseSettings{true, TK_RETURN, 0, 3}, "n");
    item.attrs.push_back(tk_attr_bytes(kItemText, tk_compile(std::string("\"") + kDemoNoteItem + "\"", {}, 0)));
    tk_add_display(t, static_cast<uint16_t>(number + 2), static_cast<uint16_t>(number + 1),
                   static_cast<uint16_t>(graphic), "Note");
}

}  // namespace tk
