// The program's wiring of edit records (see winedit.h).
#include "app/winedit.h"

#include <string>

#include "flow/hyperlk.h"
#include "flow/sfpreload.h"
#include "present/ed.h"
#include "present/edpack.h"
#include "present/pig.h"
#include "present/tobj.h"
#include "present/txtstyle.h"
#include "script/svid.h"
#include "script/svown.h"
#include "store/rm.h"
#include "store/swap.h"

namespace {

// The editor tables pass edit records as untyped pointers. The cast checks nothing, so the caller
// must hand over an EditRecord and not null; winedit_get_mark tests for null before it comes here.
EditRecord* record_of(void* text) { return static_cast<EditRecord*>(text); }

void replace_range(void* text, const char* replacement, int start, int end) {
    ed_replace_range(record_of(text)->handle, replacement, start, end);
}

uint32_t number_format_at(void* text, int position) {
    return ed_get_number_format_at(record_of(text)->handle, position);
}

// The style yields only an icon number, which is joined with the file to make a full node id. A
// style without a linked icon gives 0.
NodeId style_link_icon(int style, int file) {
    const uint16_t icon = txt_style_linked_icon(static_cast<uint16_t>(style), file);
    return icon ? nd_make_id(file, icon) : 0;
}

// Text objects bring their embedded values up to date through these.
void update_text(EditRecord* text, uint32_t icon, int mode) { embed_update_text(text, icon, mode); }
void set_value(EditRecord* text, int id, const void* value) {
    embed_set_value(text, id, static_cast<const ScriptValue*>(value));
}
TobjEmbedOps embed_ops() {
    TobjEmbedOps o;
    o.update_text = update_text;
    o.set_value = set_value;
    return o;
}

const EmbedEditor kEmbedEditor{winedit_get_mark, replace_range, number_format_at};
const HyperlkEditor kLinkEditor{winedit_get_mark, style_link_icon};

// The direction shrinks to a flag that is true only for SWAP_FROM_OTHER; the data is converted in
// place.
int swap_stored_text(uint16_t, uint8_t* data, int32_t length, int direction) {
    return ed_swap_stored_text(data, length, direction == SWAP_FROM_OTHER);
}

// The text records of a graphic, gathered by a scan.
int gather_text(PigStream* s) {
    auto* out = static_cast<std::string*>(static_cast<PigScan*>(s->reader)->user);
    constexpr uint32_t kStoredAt = 14;
    // A record of 14 bytes or fewer has no stored text. Leaving here also keeps the length passed
    // below above zero: a record of 20 bytes passes 6.
    if (s->record_size <= kStoredAt) return 0;
    int length = 0;
    auto* stored = const_cast<uint8_t*>(s->record + kStoredAt);
    if (const char* text = ed_stored_text_chars(stored, static_cast<int32_t>(s->record_size - kStoredAt), &length)) {
        // The CR depends on what is already gathered, not on the record's position: "A", "", "B"
        // give "A\r\rB", but "", "A" give just "A".
        if (!out->empty()) out->push_back('\r');
        out->append(text, static_cast<size_t>(length));
    }
    return 0;
}

// Answering 0 declines every other variable.
int read_sysvar(int id, NodeId icon, ScriptValue* out) {
    if (id != SVID_DisplayText) return 0;
    return winedit_display_text(icon, out);
}

const SysvarOwner kDisplayText{read_sysvar, nullptr, nullptr, nullptr};

}  // namespace

// Answers 0 and leaves `out` untouched for a null record or a mark that cannot be read.
int winedit_get_mark(void* text, int n, EdMark* out) {
    EdMarkEntry m;
    if (!text || !ed_get_mark(record_of(text)->handle, n, &m)) return 0;
    out->start = m.start;
    out->end = m.end;
    // One 32-bit value carries two signed halves: 0x0002FFFF gives data -1 and data2 2.
    out->data = static_cast<int16_t>(m.data & 0xFFFF);
    out->data2 = static_cast<int16_t>(m.data >> 16);
    out->kind = m.kind;
    out->spare = m.reserved;
    return 1;
}

// Answers 1 in every case: no icon, another icon type or a graphic that does not load gives an
// empty text.
int winedit_display_text(NodeId icon, ScriptValue* out) {
    const int type = icon ? nd_get_type(icon) : 0;
    std::string text;
    const uint32_t object = (type == ICON_DISPLAY || type == ICON_INTERACTION) ? sfpreload_graphic_object(icon) : 0;
    if (MemHandle block = object ? rm_load_object(object) : 0) {
        PigScan scan;
        if (pig_scan_open(&scan, block, 0) == 0) {
            scan.user = &text;
            scan.table.slot[PIG_OP_TEXT] = gather_text;
            pig_scan_run(&scan);
            pig_scan_close(&scan);
        }
        // Balances the load even when the scan could not be opened.
        rm_unlock_object(object, 0);
    }
    ev_value_set_text(out, text.c_str());
    return 1;
}

int winedit_install() {
    embed_set_editor(&kEmbedEditor);
    hyperlk_set_editor(&kLinkEditor);
    const TobjEmbedOps ops = embed_ops();
    tobj_set_embed_ops(&ops);
    swap_set_external(SWAP_EXT_STORED_TEXT, swap_stored_text);
    // sysvar_add_owner answers 0 on success, turned here into 1. On failure the hooks set above
    // stay until winedit_remove.
    return sysvar_add_owner(&kDisplayText) == 0 ? 1 : 0;
}

// Clears each registration winedit_install makes, so a hook added there needs its counterpart
// here.
void winedit_remove() {
    sysvar_remove_owner(&kDisplayText);
    embed_set_editor(nullptr);
    hyperlk_set_editor(nullptr);
    tobj_set_embed_ops(nullptr);
    swap_set_external(SWAP_EXT_STORED_TEXT, nullptr);
}
