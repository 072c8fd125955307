// Decision, Framework and Navigate icons for test pieces.
#include "testkit/flowpiece.h"

#include <string>

namespace tk {

TreeIcon& tk_add_decision(IconTree& tree, uint16_t number, uint16_t parent, const DecisionSettings& s,
                          const std::string& title, int list) {
    TreeIcon& icon = tree.add(number, 5, parent, list, title);
    uint8_t byte0 = static_cast<uint8_t>(((s.repeat & 7) << 5) | ((s.branch & 3) << 3) | (s.show_clock ? 0x04 : 0) |
                                         (s.reset_on_entry ? 0x02 : 0));
    icon.type_part = {byte0, 0};
    return icon;
}

TreeIcon& tk_add_framework(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title, int list,
                           uint8_t transition) {
    TreeIcon& icon = tree.add(number, 12, parent, list, title);
    icon.type_part = {0, 0, 0, 0, transition, 0};
    return icon;
}

uint8_t tk_link_byte2(const NavigateSettings& s) {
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
    icon.type_part = {static_cast<uint8_t>(s.target), static_cast<uint8_t>(s.target >> 8), tk_link_byte2(s),
                      tk_link_byte3(s)};
    return icon;
}

TreeAttr tk_attr_bytes(uint16_t tag, const std::vector<uint8_t>& bytes) {
    return {tag, [bytes](TkBytes& d) { d.raw(bytes.data(), bytes.size()); }};
}

std::vector<PieceVariable> tk_flow_demo_variables() {
    return {{"passes"}, {"pages"}, {"entered"}, {"left"}, {"total"}};
}

void tk_add_flow_demo(IconTree& t, uint16_t parent, uint16_t base, bool stop_on_page) {
    const std::vector<PieceVariable> vars = tk_flow_demo_variables();
    auto calc = [&](uint16_t number, uint16_t under, const std::string& title, const std::string& code,
                    int list = 2) { tk_add_calc(t, number, under, title, tk_compile(code, vars), list); };

    calc(base, parent, "Start", "passes := 0");

    const uint16_t d = static_cast<uint16_t>(base + 1);
    tk_add_decision(t, d, parent, {.repeat = 3, .branch = 0}, "Three passes")
        .attrs.push_back(tk_attr_bytes(1002, tk_compile("3", vars, 0)));
    const char* adds[] = {"1", "10", "100"};
    for (uint16_t i = 0; i < 3; ++i)
        calc(static_cast<uint16_t>(d + 1 + i), d, std::string("Path ") + char('A' + i),
             std::string("passes := passes + ") + adds[i]);

    const uint16_t f = static_cast<uint16_t>(base + 10);
    tk_add_framework(t, f, parent, "Book");
    calc(static_cast<uint16_t>(f + 1), f, "Enter", "entered := 1", 3);
    for (uint16_t p = 0; p < 3; ++p) {
        const uint16_t page = static_cast<uint16_t>(f + 2 + 3 * p);
        tk_add_map(t, page, f, "Page " + std::to_string(p + 1));
        calc(static_cast<uint16_t>(page + 1), page, "Read " + std::to_string(p + 1), "pages := pages + 1");
        if (stop_on_page && p == 1) continue;
        NavigateSettings go{.kind = p == 2 ? 5 : 1};
        tk_add_navigate(t, static_cast<uint16_t>(page + 2), page, go, p == 2 ? "Done" : "Next");
    }
    calc(static_cast<uint16_t>(f + 11), f, "Leave", "left := 1", 4);

    calc(static_cast<uint16_t>(base + 30), parent, "Finish", "total := passes + pages");
}

}  // namespace tk
