// Decision, Framework and Navigate icons for test pieces.
#include "testkit/flowpiece.h"

#include <string>

#include "testkit/demo.h"
#include "testkit/motion.h"
#include "testkit/pig.h"
#include "testkit/textpiece.h"

namespace tk {

// Builds icon trees for tests in memory: small helpers pack settings into an icon's type bytes and
// attributes, and larger ones combine them into a demo flowline. New icons join the end of their
// parent's list, so the order of calls is the order of the flow, and a parent must be added before
// its children. Expressions are compiled at once, while attribute bytes are written later, when
// the tree becomes store objects. The demo functions number icons at fixed offsets from a base, so
// those numbers must be free in the caller's tree.
TreeIcon& tk_add_decision(IconTree& tree, uint16_t number, uint16_t parent, const DecisionSettings& s,
                          const std::string& title, int list) {
    TreeIcon& icon = tree.add(number, 5, parent, list, title);
    // The top three bits hold repeat, the next two branch, then the two flags. The demo's repeat 3
    // with branch 0 packs to 3 << 5 = 0x60. Larger values are masked so they cannot spill into a
    // neighbouring field.
    uint8_t byte0 = static_cast<uint8_t>(((s.repeat & 7) << 5) | ((s.branch & 3) << 3) | (s.show_clock ? 0x04 : 0) |
                                         (s.reset_on_entry ? 0x02 : 0));
    icon.type_part = {byte0, 0};
    return icon;
}

TreeIcon& tk_set_time_limit(TreeIcon& icon, uint16_t tag, const std::string& seconds, int16_t x, int16_t y,
                            const std::vector<PieceVariable>& vars) {
    icon.attrs.push_back(tk_attr_bytes(tag, tk_compile(seconds, vars, 0)));
    // The position is captured by value because the writer runs only when the tree is turned into
    // objects, long after this call. The casts keep the bit pattern of negative coordinates: -1 is
    // stored as 0xFFFF.
    icon.attrs.push_back({7, [=](TkBytes& b) { b.u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y)); }});
    return icon;
}

TreeIcon& tk_add_framework(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title, int list,
                           uint8_t transition) {
    TreeIcon& icon = tree.add(number, 12, parent, list, title);
    // Bytes 0-1 and 2-3 are the heads of lists 3 and 4, which IconTree::add fills in as panes are
    // added. Replacing this vector after that would lose both panes.
    icon.type_part = {0, 0, 0, 0, transition, 0};
    return icon;
}

uint8_t tk_link_byte2(const NavigateSettings& s) {
    // Kind takes the high half of the byte, so the demo's kind 1 gives 0x10 and kind 5 gives 0x50.
    return static_cast<uint8_t>(((s.kind & 15) << 4) | (s.call ? 0x08 : 0) | (s.framework_only ? 0x04 : 0) |
                                (s.search_type & 3));
}

uint8_t tk_link_byte3(const NavigateSettings& s) {
    return static_cast<uint8_t>((s.search_at_once ? 0x80 : 0) | (s.in_context ? 0x40 : 0) |
                                (s.no_destination_title ? 0x20 : 0));
}

TreeIcon& tk_add_navigate(IconTree& tree, uint16_t number, uint16_t parent, const NavigateSettings& s,
                          const std::string& title, int list) {
    TreeIcon& icon = tree.add(number, 13, parent, list, title);
    // The target goes low byte first in either byte order, because type bytes are copied into the
    // record unchanged: 0x0102 becomes 02 01.
    icon.type_part = {static_cast<uint8_t>(s.target), static_cast<uint8_t>(s.target >> 8), tk_link_byte2(s),
                      tk_link_byte3(s)};
    return icon;
}

TreeAttr tk_attr_bytes(uint16_t tag, const std::vector<uint8_t>& bytes) {
    // The lambda keeps its own copy of the bytes, as callers pass temporaries that are gone when
    // the attribute is written.
    return {tag, [bytes](TkBytes& d) { d.raw(bytes.data(), bytes.size()); }};
}

std::vector<PieceVariable> tk_flow_demo_variables() {
    return {{"passes"}, {"pages"}, {"entered"}, {"left"}, {"total"}};
}

void tk_add_flow_demo(IconTree& t, uint16_t parent, uint16_t base, bool stop_on_page, uint32_t page_graphics) {
    const std::vector<PieceVariable> vars = tk_flow_demo_variables();
    auto calc = [&](uint16_t number, uint16_t under, const std::string& title, const std::string& code,
                    int list = 2) { tk_add_calc(t, number, under, title, tk_compile(code, vars), list); };

    calc(base, parent, "Start", "passes := 0");

    const uint16_t d = static_cast<uint16_t>(base + 1);
    // Attribute 1002 carries the count of passes for repeat 3. It is attached straight to the
    // returned reference, since the next added icon may move the tree's vector and leave that
    // reference dangling.
    tk_add_decision(t, d, parent, {.repeat = 3, .branch = 0}, "Three passes")
        .attrs.push_back(tk_attr_bytes(1002, tk_compile("3", vars, 0)));
    const char* adds[] = {"1", "10", "100"};
    for (uint16_t i = 0; i < 3; ++i) {
        const uint16_t path = static_cast<uint16_t>(d + 1 + i);
        const std::string name = std::string("Path ") + char('A' + i), add = std::string("passes := passes + ") + adds[i];
        if (!page_graphics) {
            calc(path, d, name, add);
            continue;
        }
        // With graphics each pass is a Map that adds and then lets the
        // count show a while (icons base + 60 to base + 65).
        tk_add_map(t, path, d, name);
        calc(static_cast<uint16_t>(base + 60 + i), path, "Add " + std::string(adds[i]), add);
        tk_add_demo_beat(t, static_cast<uint16_t>(base + 63 + i), path);
    }

    const uint16_t f = static_cast<uint16_t>(base + 10);
    if (page_graphics) tk_add_erase_all(t, static_cast<uint16_t>(base + 41), parent, "Clear welcome");
    tk_add_framework(t, f, parent, "Book");
    calc(static_cast<uint16_t>(f + 1), f, "Enter", "entered := 1", 3);
    // With graphics a fourth page follows, numbered from f + 12 and showing
    // its Display as base + 46 (base + 45 is the welcome's Motion icon).
    const uint16_t pages = page_graphics ? 4 : 3;
    for (uint16_t p = 0; p < pages; ++p) {
        // A page uses three numbers: the Map, its Calculation and its Navigate icon. Pages 1 to 3
        // start at f + 2, f + 5 and f + 8; f + 11 is the exit pane, so page 4 has to skip to f +
        // 12.
        const uint16_t page = static_cast<uint16_t>(p < 3 ? f + 2 + 3 * p : f + 12);
        const uint16_t shown = static_cast<uint16_t>(p < 3 ? base + 42 + p : base + 46);
        tk_add_map(t, page, f, "Page " + std::to_string(p + 1));
        if (page_graphics)
            tk_add_display(t, shown, page, static_cast<uint16_t>(page_graphics + p), "Panel " + std::to_string(p + 1));
        calc(static_cast<uint16_t>(page + 1), page, "Read " + std::to_string(p + 1), "pages := pages + 1");
        // With graphics each page stays a while before the next one wipes
        // in: a Wait icon with its button and countdown (base + 50 on).
        if (page_graphics) tk_add_demo_page_wait(t, static_cast<uint16_t>(base + 50 + p), page);
        // Only the Navigate icon of page 2 is left out; its Calculation is already in place and
        // the later pages are still built.
        if (stop_on_page && p == 1) continue;
        const bool last = p + 1 == pages;
        NavigateSettings go{.kind = last ? 5 : 1};
        tk_add_navigate(t, static_cast<uint16_t>(page + 2), page, go, last ? "Done" : "Next");
    }
    // Although added after the pages, this starts list 4, whose head lies in the Framework's type
    // bytes and not in first_child.
    calc(static_cast<uint16_t>(f + 11), f, "Leave", "left := 1", 4);

    // With pages starting at 0, a full run gives 1 + 10 + 100 = 111 passes and 3 pages, so total
    // is 114, or 115 with the fourth page.
    calc(static_cast<uint16_t>(base + 30), parent, "Finish", "total := passes + pages");
}

namespace {

// A panel: a filled rectangle with a dark frame, and the page's name.
std::vector<uint8_t> panel(PigRect r, uint32_t fill, int page) {
    PigBuilder b(r);
    b.fill_on().fill_color(fill).line_on().pen(2, 2).line_color(0x202020).rect(r);
    tk_demo_page_text(b, r, page);
    return b.bytes();
}

std::vector<uint8_t> welcome() {
    // 8 x 8, four bands of palette colours.
    const std::vector<uint32_t> palette = {0xFFFF00, 0x00C0C0, 0xC000C0, 0xFFFFFF};
    std::vector<uint32_t> idx;
    // x / 2 gives 0 0 1 1 2 2 3 3 along a row, so the bands are vertical and the indexes stay
    // within the four palette entries.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) idx.push_back(static_cast<uint32_t>(x / 2));
    // 8 x 8 of 24 bits: a green diamond, white around it as masked
    // images are kept, and its mask, laid over the blue rectangle.
    const std::vector<std::string> diamond = {"...##...", "..####..", ".######.", "########",
                                              "########", ".######.", "..####..", "...##..."};
    std::vector<uint32_t> rgb;
    for (const std::string& row : diamond)
        for (char c : row) rgb.push_back(c == '#' ? 0x00A000 : 0xFFFFFF);
    // The palette has to be set before the 8-bit bitmap that uses it. Both bitmaps are enlarged
    // from 8 to 64 units a side, and the masked one starts at x 220, inside the blue rectangle
    // that ends at 260.
    PigBuilder b({20, 20, 420, 260});
    b.fill_on().fill_color(0xFFFFFF).line_on().pen(1, 1).line_color(0x000000).rect({20, 20, 420, 260})
        .fill_color(0xE04040).ellipse({40, 40, 140, 120})
        .fill_color(0x4040E0).rect({160, 40, 260, 120})
        .pen(3, 3).arrows(3).line({40, 160}, {260, 160}).no_arrows()
        .palette(palette)
        .bitmap({0, 0, 8, 8}, {290, 40, 354, 104}, tk_dib_image(8, 8, 8, idx))
        .mode(0)
        .bitmap({0, 0, 8, 8}, {220, 70, 284, 134}, tk_dib_image(8, 8, 24, rgb), tk_dib_mask(diamond));
    tk_demo_welcome_text(b);
    return b.bytes();
}

void add_object(IconTree& t, uint32_t number, std::vector<uint8_t> bytes) {
    StoreObject o;
    o.number = number;
    o.data = std::move(bytes);
    t.extra.push_back(std::move(o));
}

}  // namespace

TreeIcon& tk_add_display(IconTree& t, uint16_t number, uint16_t parent, uint16_t content, const std::string& title,
                         const std::string& layer, bool screen_only, int list) {
    TreeIcon& d = t.add(number, 1, parent, list, title);
    // The object number is in bytes 4 and 5, low byte first: 300 is stored as 2C 01. Byte 2 stays
    // 0 here and is where tk_add_display_demo puts its transition.
    d.type_part = {0, 0, 0, 0, static_cast<uint8_t>(content & 0xFF), static_cast<uint8_t>(content >> 8),
                   static_cast<uint8_t>(screen_only ? 0x04 : 0), 0};
    if (!layer.empty()) d.attrs.push_back(tk_attr_bytes(1044, tk_compile(layer, {}, 0)));
    return d;
}

TreeIcon& tk_add_erase_all(IconTree& t, uint16_t number, uint16_t parent, const std::string& title) {
    TreeIcon& e = t.add(number, 3, parent, 2, title);
    e.type_part = {0, 0x40, 0, 0, 0, 0, 0, 0};   // what is erased: 2, everything
    return e;
}

void tk_add_demo_graphics(IconTree& t, uint32_t first) {
    add_object(t, first, welcome());
    const uint32_t fills[3] = {0xF0C060, 0x60C0F0, 0xA0F0A0};
    // Each panel sits 40 units right of the one before: 60 to 300, 100 to 340, 140 to 380.
    for (uint32_t p = 0; p < 3; ++p)
        add_object(t, first + 1 + p, panel({static_cast<int16_t>(60 + 40 * p), 300, static_cast<int16_t>(300 + 40 * p), 400},
                                          fills[p], static_cast<int>(p) + 1));
    add_object(t, first + 4, tk_demo_scrolling_page());
}

void tk_add_display_demo(IconTree& t, uint16_t parent, uint16_t base, uint32_t first_graphic,
                         const std::function<void(IconTree&)>& before_finish) {
    tk_add_demo_graphics(t, first_graphic);
    // The welcome dissolves in (transition 18); the Framework's pages wipe
    // to the right (10).
    TreeIcon& welcome =
        tk_add_display(t, static_cast<uint16_t>(base + 40), parent, static_cast<uint16_t>(first_graphic), "Welcome");
    welcome.type_part[2] = 18;
    tk_add_demo_text_styles(t, welcome);
    tk_add_welcome_motion(t, static_cast<uint16_t>(base + 45), parent, static_cast<uint16_t>(base + 40));
    // Passing first_graphic + 1 switches the graphics on and makes page index p show object
    // first_graphic + 1 + p, as tk_add_demo_graphics numbered them.
    tk_add_flow_demo(t, parent, base, false, first_graphic + 1);
    // The Framework is looked up by number because the flow demo returns nothing. Only byte 4 is
    // changed, so the pane heads in bytes 0 to 3 survive.
    t.find(static_cast<uint16_t>(base + 10))->type_part[4] = 10;
    if (before_finish) before_finish(t);
    tk_add_demo_finish(t, static_cast<uint16_t>(base + 47), parent, first_graphic + 5);
}

}  // namespace tk
