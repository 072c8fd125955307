// Hyperlinks: the link record that Navigate icons and hot-text links
// carry, read from a Navigate icon's settings or from the marks of a text
// object, and the icon-tree questions that following a link asks.
#pragma once
#include <cstdint>

#include "script/embed.h"
#include "store/nd.h"

enum LinkKind : uint16_t {
    LINK_ICON = 0,          // the stored target icon
    LINK_NEXT_PAGE = 1,
    LINK_PREVIOUS_PAGE = 2,
    LINK_FIRST_PAGE = 3,
    LINK_LAST_PAGE = 4,
    LINK_EXIT_FRAMEWORK = 5,
    LINK_BACK = 6,          // back in the navigation history
    LINK_RECENT_PAGES = 7,  // the Recent Pages dialog
    LINK_FIND = 8,          // the Find dialog
    LINK_CALCULATED = 9,    // the icon an expression yields
};

struct LinkRecord {
    int32_t target = 0;              // kind 0: the destination icon
    int32_t source = 0;              // the Navigate icon or the clicked text's icon
    int32_t expression_icon = 0;     // the icon holding the link's expressions
    uint16_t expression_property = 0;   // 1045 calculated target, 1046 preset search text
    uint16_t kind = 0;
    uint32_t call = 0;               // go with return
    uint16_t framework_only = 0;     // Find: search only the source's Framework
    uint16_t search_type = 0;        // Find: 0 text and keywords, 1 keywords, 2-3 text
    uint32_t search_at_once = 0;     // Find: search for the preset text at once
    uint32_t in_context = 0;         // Find: every occurrence with its context
};

constexpr uint16_t LINK_EXPR_TARGET = 1045;
constexpr uint16_t LINK_EXPR_SEARCH_TEXT = 1046;

// The Navigate icon's stored settings (packed property keys): the target
// icon's number (bytes 0-1 of the icon-type part), the link bytes 2 and 3,
// and the flag that keeps an untitled icon from naming its destination.
constexpr uint32_t LINK_PROP_TARGET = 0x4000002;
constexpr uint32_t LINK_PROP_BYTE2 = 0x4020001;
constexpr uint32_t LINK_PROP_BYTE3 = 0x4030001;
constexpr uint32_t LINK_PROP_NO_DESTINATION_TITLE = 0x2030520;

// Fills the kind and flags from the two stored link bytes: byte 2 bits 4-7
// kind, bit 3 call, bit 2 Framework only, bits 0-1 search type; byte 3
// bit 7 search at once, bit 6 in context.
void hyperlk_decode_bytes(uint8_t byte2, uint8_t byte3, LinkRecord* link);

// A Navigate icon's link: 1 when it has a kind other than 0 or a target.
int hyperlk_read_icon_link(NodeId icon, LinkRecord* link);

// The text editor, as far as reading link marks needs it.
struct HyperlkEditor {
    // The n-th mark (1-based): 1, or 0 past the last one.
    int (*get_mark)(void* text, int n, EdMark* out) = nullptr;
    // The Navigate icon a text style of a file links to, 0 when none.
    NodeId (*style_link_icon)(int style, int file) = nullptr;
};
void hyperlk_set_editor(const HyperlkEditor* editor);

constexpr uint8_t ED_MARK_STYLE = 1;
constexpr uint8_t ED_MARK_TARGET = 2;
constexpr uint8_t ED_MARK_OPTIONS = 3;

// The link of the marks of a text object (of the text icon's file) that
// overlap [start, end): 1 when one was found.
int hyperlk_read_text_link(NodeId text_icon, void* text, int start, int end, LinkRecord* link);

// The nearest ancestor that is a Framework, 0 when none.
NodeId hyperlk_enclosing_framework(NodeId icon);
// The icon itself or its ancestor that is a page of a Framework, 0 when none.
NodeId hyperlk_page_of(NodeId icon);
// 1 when the icon is a valid page (page list member) of a Framework.
int hyperlk_is_page(NodeId icon);

// The text that stands for an untitled Navigate icon: its target's title
// in double quotes for a link to a given icon, else empty.  The length.
int hyperlk_describe(NodeId icon, char* buffer, int size);
