// Hyperlinks: reading link records from Navigate icons and text marks.
#include "flow/hyperlk.h"

#include <cstring>

#include "shell/str.h"

namespace {

constexpr int LIST_PAGES = 2;

HyperlkEditor g_editor;
int g_describing = 0;   // describe() runs inside a title lookup it started

bool overlaps(const EdMark& m, int start, int end) { return m.start < end && m.end > start; }

}  // namespace

void hyperlk_decode_bytes(uint8_t byte2, uint8_t byte3, LinkRecord* link) {
    link->kind = static_cast<uint16_t>(byte2 >> 4);
    link->call = (byte2 >> 3) & 1u;
    link->framework_only = static_cast<uint16_t>((byte2 >> 2) & 1u);
    link->search_type = static_cast<uint16_t>(byte2 & 3u);
    link->search_at_once = (byte3 >> 7) & 1u;
    link->in_context = (byte3 >> 6) & 1u;
}

int hyperlk_read_icon_link(NodeId icon, LinkRecord* link) {
    *link = LinkRecord{};
    hyperlk_decode_bytes(static_cast<uint8_t>(nd_get_prop(icon, LINK_PROP_BYTE2)),
                         static_cast<uint8_t>(nd_get_prop(icon, LINK_PROP_BYTE3)), link);
    uint16_t number = static_cast<uint16_t>(nd_get_prop(icon, LINK_PROP_TARGET));
    if (link->kind == LINK_ICON && number) link->target = static_cast<int32_t>(nd_make_id(nd_file_of(icon), number));
    link->source = static_cast<int32_t>(icon);
    link->expression_icon = static_cast<int32_t>(icon);
    if (link->kind == LINK_FIND) link->expression_property = LINK_EXPR_SEARCH_TEXT;
    if (link->kind == LINK_CALCULATED) link->expression_property = LINK_EXPR_TARGET;
    return link->kind != LINK_ICON || link->target ? 1 : 0;
}

void hyperlk_set_editor(const HyperlkEditor* editor) { g_editor = editor ? *editor : HyperlkEditor{}; }

int hyperlk_read_text_link(NodeId text_icon, void* text, int start, int end, LinkRecord* link) {
    *link = LinkRecord{};
    if (!g_editor.get_mark) return 0;
    const int file = nd_file_of(text_icon);
    NodeId style_icon = 0;
    bool found = false;
    EdMark m{};
    for (int n = 1; g_editor.get_mark(text, n, &m); ++n) {
        if (!overlaps(m, start, end)) continue;
        switch (m.kind) {
            case ED_MARK_STYLE:
                if (NodeId icon = g_editor.style_link_icon ? g_editor.style_link_icon(m.data, file) : 0)
                    style_icon = icon;
                break;
            case ED_MARK_TARGET: {
                NodeId target = m.data > 0 ? nd_make_id(file, static_cast<uint16_t>(m.data)) : 0;
                link->target = static_cast<int32_t>(target);
                if (target && nd_is_valid(target)) found = true;
                break;
            }
            case ED_MARK_OPTIONS:
                hyperlk_decode_bytes(static_cast<uint8_t>(m.data & 0xFF), static_cast<uint8_t>((m.data >> 8) & 0xFF), link);
                found = true;
                break;
            case ED_MARK_PROPERTY:
                link->expression_property = static_cast<uint16_t>(m.data);
                break;
            default:
                break;
        }
    }
    if (found) {
        link->expression_icon = static_cast<int32_t>(text_icon);
    } else {
        if (!style_icon || !hyperlk_read_icon_link(style_icon, link)) return 0;
    }
    link->source = static_cast<int32_t>(text_icon);
    return 1;
}

// Ancestors are climbed by the node walk, which stops at a parent chain
// that loops back (a damaged piece).
NodeId hyperlk_enclosing_framework(NodeId icon) {
    auto not_framework = [](NodeId a, void*) { return nd_get_type(a) == ICON_FRAMEWORK ? 0 : 1; };
    return nd_walk(icon, 3, not_framework, nullptr);
}

NodeId hyperlk_page_of(NodeId icon) {
    auto not_page = [](NodeId a, void*) {
        NodeId p = nd_get_parent(a);
        return nd_get_type(p) == ICON_FRAMEWORK && nd_get_child_branch(p, a) == LIST_PAGES ? 0 : 1;
    };
    if (icon && !not_page(icon, nullptr)) return icon;
    return nd_walk(icon, 3, not_page, nullptr);
}

int hyperlk_is_page(NodeId icon) { return nd_is_valid(icon) && nd_is_framework_page(icon) ? 1 : 0; }

// The labels of untitled Navigate icons are absent from the string table,
// so only a link to another icon says something: that icon's title.  A
// target that is itself an untitled Navigate icon would describe its own
// target in turn, so a description never starts another.
int hyperlk_describe(NodeId icon, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    LinkRecord link;
    hyperlk_read_icon_link(icon, &link);
    NodeId target = static_cast<NodeId>(link.target);
    if (link.kind != LINK_ICON || !target || target == icon || g_describing) return 0;
    ++g_describing;
    nd_get_title(target, buffer, size);
    --g_describing;
    if (str_quote(buffer, size) != kStrOk) buffer[0] = 0;
    return static_cast<int>(std::strlen(buffer));
}
