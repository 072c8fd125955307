// Styled text for test pieces and the demo: a piece's style table (a
// store object named by header word 25), stored texts made of styled
// pieces with embedded values, and the live values themselves (a compiled
// expression under a tag and a trigger that re-evaluates it when a
// variable changes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/icontree.h"
#include "testkit/storedtext.h"
#include "testkit/styletab.h"

namespace tk {

// Styles in Arial (the pinned font): 2 body 14 pt, 3 emphasis 14 pt italic
// blue, 4 value 14 pt bold red, 5 title 24 pt bold, 6 heading 18 pt bold.
constexpr uint16_t TK_STYLE_BODY = 2, TK_STYLE_EMPHASIS = 3, TK_STYLE_VALUE = 4, TK_STYLE_TITLE = 5,
                   TK_STYLE_HEADING = 6;
TkStyleTable tk_demo_styles();
// The table as store object `number` and header word 25 naming it.
void tk_add_style_table(IconTree& tree, uint32_t number, const TkStyleTable& table);

// A piece of styled text; `tag` nonzero makes it an embedded value whose
// compiled expression the icon keeps under that tag.
struct TkTextPiece {
    std::string text;
    uint16_t style = TK_STYLE_BODY;
    uint16_t tag = 0;
};
// A stored text at `view` (mode: the draw mode) made of the pieces.
std::vector<uint8_t> tk_styled_text(TkRect16 view, const std::vector<TkTextPiece>& pieces, int16_t mode = 1);
// A scrolling text of `text_height` pixels in the field `field` (its
// visible area with the 16-pixel scroll bar at the right), stored as the
// authoring system stores one: the view as tall as the text, the added
// height the field's height less the text's, scrolled to the top, framed
// (frame width 2: a one-pixel outline just outside the field).  The
// player lays the text out again, so a height other than its own layout's
// only makes the visible area that much taller or shorter.
std::vector<uint8_t> tk_scrolling_text(TkRect16 field, int16_t text_height, const std::vector<TkTextPiece>& pieces,
                                       int16_t mode = 4);

// An embedded value on a Display icon: `compiled` under `tag`, and its
// trigger (attribute tag + 2000) listening to changes of the variable.
void tk_add_live_value(TreeIcon& icon, uint16_t tag, const std::vector<uint8_t>& compiled, uint16_t variable_id);

// The demo's text: the welcome's title, its body in two styles and the
// live number of passes (tag 1100, variable 1); each page's name.
class PigBuilder;
struct PigRect;
void tk_demo_welcome_text(PigBuilder& graphic);
void tk_demo_page_text(PigBuilder& graphic, PigRect panel, int page);
// The demo's last page: a panel naming itself and, below, a long text in
// the demo's styles scrolling in a field with its scroll bar.
std::vector<uint8_t> tk_demo_scrolling_page();
// The demo's style table and the welcome icon's live value.
void tk_add_demo_text_styles(IconTree& tree, TreeIcon& welcome);

}  // namespace tk
