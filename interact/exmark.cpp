// Check marks (see exmark.h).  One registry object of the interaction
// (sub-index 3) draws the marks of all its marked click areas; it has no
// bounds of its own and repaints only the marks' squares.
#include "interact/exmark.h"

#include <vector>

#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/exwind.h"
#include "interact/exans.h"
#include "interact/exjudge.h"
#include "present/scr.h"
#include "present/symbm.h"
#include "script/exstate.h"

namespace {

enum : int { kDraw = 0, kHitTest = 1, kMarkDraw = 7, kMarkErase = 8, kSetBounds = 11 };
constexpr uint32_t kPropNoAutoErase = 9;
constexpr int kOffscreen = -1000;

struct Mark {
    NodeId response;
    pf::RECT area;
};

// The interaction's marked responses with a known area, in child order.
std::vector<Mark> marks_of(NodeId interaction) {
    std::vector<Mark> out;
    nd_walk(
        interaction, 0,
        [](NodeId child, void* data) {
            // The same conditions as is_marked, so exmark_note_match and the drawing agree on
            // which responses carry a mark.
            if (nd_get_response_type(child) != RESP_CLICK_AREA || !nd_get_prop(child, EXMARK_PROP_MARK)) return 1;
            Mark m{child, {}};
            // A response whose area cannot be found is left out, and so gets no symbol and no
            // repaint square.
            if (exjudge_response_rect(child, &m.area)) static_cast<std::vector<Mark>*>(data)->push_back(m);
            return 1;
        },
        &out);
    return out;
}

bool is_marked(NodeId response) {
    return nd_get_response_type(response) == RESP_CLICK_AREA && nd_get_prop(response, EXMARK_PROP_MARK);
}

// Matched since its interaction was entered: its times-matched byte.
bool matched(NodeId response) { return (exdata_get_word2(response) & 0xFF) != 0; }

void add_to(uint8_t* r, int offset, const pf::RECT& rect) { dobj_add_update(r, offset, rect); }

// The marks are computed before the record is read: finding an area may
// move the registry's list, so the record is found again afterwards.
struct Object {
    uint8_t* r;
    explicit Object(NodeId interaction) : r(exobj_find(interaction, EXOBJ_SUB_CHECK)) {}
    ~Object() {
        if (r) dml_unlock(exobj_display_list());
    }
};

int32_t draw(NodeId interaction, DisplayMessage* m) {
    if (!m || !m->dc) return 0;
    const std::vector<Mark> marks = marks_of(interaction);
    Object o(interaction);
    // Drawing is limited to the record's draw region, which mark_all and exmark_note_match fill
    // with the marks' squares.
    if (!o.r || !rl_select_clip(mem_get_u16(o.r + DOBJ_OFF_DRAW), nullptr, m->dc)) return 0;
    for (const Mark& k : marks) {
        const pf::POINT at = exmark_point(k.area);
        // The symbol is chosen at paint time from the response's data, so a match only has to
        // request a repaint.
        symbm_draw_colored(m->dc, matched(k.response) ? EXMARK_SYMBOL_MATCHED : EXMARK_SYMBOL_OPEN, pf::RGB(0, 0, 0),
                           at.x, at.y);
    }
    // Removes the clip region again, so that later drawing on this DC is not cut to the marks.
    pf::SelectClipRgn(m->dc, 0);
    return 0;
}

// Adds each mark's square to the draw or the erase region before the default procedure sees the
// message. The message pointer may be null, as it is when exmark_show sends it.
int32_t mark_all(NodeId interaction, int code, DisplayMessage* m) {
    const std::vector<Mark> marks = marks_of(interaction);
    Object o(interaction);
    if (!o.r) return 0;
    for (const Mark& k : marks) add_to(o.r, code == kMarkDraw ? DOBJ_OFF_DRAW : DOBJ_OFF_ERASE, exmark_rect(k.area));
    scr_set_repaint_pending();
    return dobj_default_proc(o.r, code, m);
}

}  // namespace

// An area with left 100, top 40 and bottom 80 has its mark's centre at (114, 60). exmark_rect then
// gives 102 to 126 across and 48 to 72 down, starting 2 pixels inside the left edge.
pf::POINT exmark_point(const pf::RECT& area) {
    return pf::POINT{area.left + EXMARK_INSET, (area.top + area.bottom) / 2};
}

pf::RECT exmark_rect(const pf::RECT& area) {
    const pf::POINT p = exmark_point(area);
    return pf::RECT{p.x - EXMARK_HALF, p.y - EXMARK_HALF, p.x + EXMARK_HALF, p.y + EXMARK_HALF};
}

int32_t exmark_handler(uint8_t* r, int code, DisplayMessage* m) {
    const NodeId interaction = exobj_icon_of(r);
    switch (code) {
    case kDraw: return draw(interaction, m);
    // Marks are never the target of a click, and keep no bounds.
    case kHitTest:
    case kSetBounds: return 0;
    case kMarkDraw:
    case kMarkErase: return mark_all(interaction, code, m);
    default: return dobj_default_proc(r, code, m);
    }
}

void exmark_show(NodeId interaction) {
    if (!interaction || marks_of(interaction).empty()) return;
    // An existing object is used again, so a second call only refreshes the marks.
    if (!exobj_exists(interaction, EXOBJ_SUB_CHECK)) {
        exwind_clear_transition();
        uint8_t r[DOBJ_HEADER_SIZE];
        dobj_init_record(r, DOBJ_HEADER_SIZE, EXMARK_HANDLER, 0,
                         pf::RECT{kOffscreen, kOffscreen, kOffscreen, kOffscreen});
        if (!exobj_create(r, EXMARK_HANDLER, interaction, EXOBJ_SUB_CHECK, DOBJ_LEVEL2, EXOBJ_LAYER_TOP)) return;
    }
    uint8_t* r = exobj_find(interaction, EXOBJ_SUB_CHECK);
    if (!r) return;
    // Unless the interaction carries this property, the object gets the interaction's sequence
    // number and is set to erase automatically.
    if (!nd_get_prop(interaction, kPropNoAutoErase)) {
        exobj_set_seq(r, static_cast<int16_t>(exseq_get_icon_number(interaction)));
        exobj_set_auto_erase(r, 1);
    }
    // The pointer is not used after this unlock; the record is found again for the message, with
    // an unlock of its own.
    dml_unlock(exobj_display_list());
    // The marks are drawn at the next paint.
    if ((r = exobj_find(interaction, EXOBJ_SUB_CHECK))) {
        dobj_send(r, kMarkDraw, nullptr);
        dml_unlock(exobj_display_list());
    }
}

void exmark_erase(NodeId interaction) {
    if (interaction) exobj_erase(interaction, EXOBJ_SUB_CHECK);
}

// Only adds to the regions; the new symbol appears at the next paint. Without a mark object for
// the parent interaction nothing happens.
void exmark_note_match(NodeId response, const pf::RECT* area) {
    if (!is_marked(response)) return;
    pf::RECT now{};
    // Has to come before the record is found, because finding an area may move the registry's
    // list.
    const bool known = exjudge_response_rect(response, &now) != 0;
    Object o(nd_get_parent(response));
    if (!o.r) return;
    if (known) add_to(o.r, DOBJ_OFF_DRAW, exmark_rect(now));
    if (area) {
        pf::RECT wide = *area;
        // The erased area is at least 24 pixels each way and grows to the right and downwards: 100
        // to 110 becomes 100 to 124.
        if (wide.right < wide.left + 2 * EXMARK_HALF) wide.right = wide.left + 2 * EXMARK_HALF;
        if (wide.bottom < wide.top + 2 * EXMARK_HALF) wide.bottom = wide.top + 2 * EXMARK_HALF;
        add_to(o.r, DOBJ_OFF_ERASE, wide);
    }
    scr_set_repaint_pending();
}

void exmark_register() {
    // The handler is set before the kind that refers to it, and exmark_unregister goes in reverse,
    // so the kind is never registered without its handler.
    dobj_set_handler(EXMARK_HANDLER, exmark_handler);
    exobj_set_kind(EXMARK_KIND, EXMARK_HANDLER);
}

void exmark_unregister() {
    exobj_set_kind(EXMARK_KIND, 0);
    dobj_set_handler(EXMARK_HANDLER, nullptr);
}
