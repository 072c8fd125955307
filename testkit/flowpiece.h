// Decision, Framework and Navigate icons for test pieces: their settings
// packed into the icon-type part the way the executors read them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testkit/calc.h"
#include "testkit/icontree.h"

namespace tk {

struct DecisionSettings {
    int repeat = 0;          // 0 one pass, 2 until all taken, 3 fixed passes, 4 until click, 5 until true
    int branch = 0;          // 0 sequential, 1 random untaken, 2 random, 3 calculated
    bool reset_on_entry = false;
    bool show_clock = false;
};

// A Decision icon as the last member of the parent's list.
TreeIcon& tk_add_decision(IconTree& tree, uint16_t number, uint16_t parent, const DecisionSettings& settings,
                          const std::string& title = "", int list = 2);

// A time limit on an icon (a Decision's expression 1005, a Wait icon's
// 1007): the expression in seconds and the countdown clock's centre
// (attribute 7, two i16).
TreeIcon& tk_set_time_limit(TreeIcon& icon, uint16_t tag, const std::string& seconds, int16_t x, int16_t y,
                            const std::vector<PieceVariable>& vars);

// A Framework icon with a page transition number (type byte 4).  Its
// entry and exit panes are lists 3 and 4, its pages list 2.
TreeIcon& tk_add_framework(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title = "",
                           int list = 2, uint8_t transition = 0);

struct NavigateSettings {
    int kind = 0;            // link kind 0-15
    uint16_t target = 0;     // kind 0: the target icon's number
    bool call = false;
    bool framework_only = false;
    int search_type = 0;
    bool search_at_once = false;
    bool in_context = false;
    bool no_destination_title = false;
};
// The two stored link bytes of the settings.
uint8_t tk_link_byte2(const NavigateSettings& s);
uint8_t tk_link_byte3(const NavigateSettings& s);

TreeIcon& tk_add_navigate(IconTree& tree, uint16_t number, uint16_t parent, const NavigateSettings& settings,
                          const std::string& title = "", int list = 2);

// An attribute holding bytes made elsewhere (a compiled expression).
TreeAttr tk_attr_bytes(uint16_t tag, const std::vector<uint8_t>& bytes);

// The user variables of the flowline below.
std::vector<PieceVariable> tk_flow_demo_variables();

// The flowline the demo piece and the end-to-end runs play, added under
// `parent` from icon number `base` on (base .. base + 30), its code
// compiled against tk_flow_demo_variables():
//   a Calculation (passes := 0);
//   a Decision of three passes taking its three paths in order, each a
//   Calculation adding 1, 10 or 100 to passes;
//   a Framework whose entry pane sets entered, whose three pages each add
//   1 to pages and lead on with a "next page" Navigate icon (the last
//   page with "exit Framework"), and whose exit pane sets left;
//   a final Calculation (total := passes + pages).
// With `stop_on_page` the second page has no Navigate icon, so the flow
// stops there.  With `page_graphics` an Erase icon of everything comes
// before the Framework, the Framework has a fourth page (icons base + 22
// to base + 24, the last one leading out), each page starts with a
// Display of object page_graphics + page index and waits before leading
// on, and each pass of the Decision waits a beat after its addition.
void tk_add_flow_demo(IconTree& tree, uint16_t parent, uint16_t base, bool stop_on_page = false,
                      uint32_t page_graphics = 0);

// A Display icon showing the graphic stored as object `content` (0: none),
// with a layer expression (empty: none) and the screen-only option.
TreeIcon& tk_add_display(IconTree& tree, uint16_t number, uint16_t parent, uint16_t content,
                         const std::string& title = "", const std::string& layer = "", bool screen_only = false,
                         int list = 2);
// An Erase icon that erases every display.
TreeIcon& tk_add_erase_all(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title = "");
// The demo's graphics as objects of the file: the welcome (a framed
// rectangle and an ellipse, a line with arrows, an 8-bit bitmap with its
// palette and a masked 24-bit bitmap) at `first`, then one panel per
// Framework page at first + 1 ... first + 3, and the last page's panel
// with its scrolling text at first + 4.
void tk_add_demo_graphics(IconTree& tree, uint32_t first);
// The flow demo with displays: the welcome Display first (dissolving in),
// a Motion icon circling it (number base + 45), each pass of the Decision
// a Map that adds and waits a beat, an Erase icon before the Framework, a
// Display and a Wait icon with its button and countdown on each page (the
// pages change with a wipe), and last the finished page (base + 47 and
// base + 48, objects first_graphic + 5 and + 6), after whatever
// `before_finish` appends to the parent's list.  See testkit/demo.h.
void tk_add_display_demo(IconTree& tree, uint16_t parent, uint16_t base, uint32_t first_graphic,
                         const std::function<void(IconTree&)>& before_finish = {});

}  // namespace tk
