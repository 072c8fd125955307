// The perpetual list: the icon numbers of the perpetual responses that
// stay active after their interaction was left, front first (judging walks
// it in that order).  Module 5 keeps it in a user record: u16 count, then
// count u16 icon numbers.
#include <vector>

#include "flow/exk.h"
#include "flow/extextq.h"
#include "interact/exansi.h"
#include "interact/exmark.h"
#include "interact/exmenu.h"
#include "script/exstate.h"
#include "shell/keyset.h"
#include "shell/mem.h"
#include "store/exrec.h"
#include "store/open.h"

namespace {

// Also the answer when the list or its record is missing, or when the stored record cannot be
// loaded or is shorter than its own count, so it does not only mean that memory ran out.
constexpr int kErrNoMemory = 8;
// Exists from a successful init or restore until close or delete. Outside that span it is 0, and
// the list functions below then do nothing or answer 0.
KeySet g_list = 0;
uint16_t g_record = 0;

// The list holds bare icon numbers, so this choice of file decides which icons they name. The
// current icon's file comes first; the open slot only serves when no icon is current.
int current_file() {
    const NodeId current = exk_get_current_icon();
    return current ? nd_file_of(current) : open_current_slot();
}

// Keeps the low 16 bits: an id of 0x00020015 is listed as 0x0015. nd_make_id with current_file()
// turns the number back into an id.
uint16_t number_of(NodeId icon) { return static_cast<uint16_t>(icon & 0xFFFF); }

void forget_list() {
    if (g_list) set_free(g_list);
    g_list = 0;
}

// The list as its record holds it, written field by field.
int store_list() {
    // Both are needed, the set as the source and the record as the place to write. A failed init
    // can leave either one 0.
    if (!g_list || !g_record) return kErrNoMemory;
    const int32_t count = set_get_count(g_list);
    // Three entries take 2 + 2 * 3 = 8 bytes. Positions count from 1, so entry n sits at offset 2
    // * n, right behind the count at offset 0.
    const int32_t size = 2 + 2 * count;
    const MemHandle h = mem_alloc(size, 0);
    auto* p = static_cast<uint8_t*>(h ? mem_lock(h) : nullptr);
    if (!p) {
        if (h) mem_free(h);
        return kErrNoMemory;
    }
    mem_put_u16(p, static_cast<uint16_t>(count));
    for (int32_t n = 1; n <= count; ++n) mem_put_u16(p + 2 * n, set_get(g_list, n));
    mem_unlock(h);
    const int rc = exrec_store_record(g_record, h, size);
    if (rc) {
        // The block is freed here only when storing failed. After a success it belongs to the
        // record, which is released instead, so freeing it as well would pull it from under the
        // record.
        mem_free(h);
        return rc;
    }
    exrec_release_record(g_record);
    return 0;
}

// A stored entry stays when it names a perpetual response of the running
// piece that is not listed already.
bool keeps(KeySet list, uint16_t number, int file) {
    const NodeId icon = nd_make_id(file, number);
    // Validity is tested before the type and the perpetual option are read, because a stored
    // number may name an icon that is no longer there. The last test drops repeats, so the first
    // occurrence fixes the position.
    return number && nd_is_valid(icon) && nd_get_response_type(icon) != 0 && exans_perpetual(icon) &&
           !set_contains(list, number);
}

int load_list() {
    const int32_t size = exrec_record_size(g_record);
    const MemHandle h = g_record && size >= 2 ? exrec_load_record(g_record) : 0;
    const auto* p = static_cast<const uint8_t*>(h ? mem_lock(h) : nullptr);
    if (!p) return kErrNoMemory;
    // Read as signed: a stored 0xFFFF becomes -1 and is refused on the next line, before it can
    // serve as a loop limit.
    const int32_t count = static_cast<int16_t>(mem_get_u16(p));
    // The size must fit exactly: a count of 3 needs 8 bytes, and both 6 and 10 are refused. This
    // keeps the reads in the loop inside the block.
    int rc = count < 0 || size != 2 + 2 * count ? EX_ERR_STATE_SIZE : 0;
    const KeySet list = rc ? 0 : set_create();
    if (!rc && !list) rc = kErrNoMemory;
    const int file = current_file();
    for (int32_t n = 1; !rc && n <= count; ++n) {
        const uint16_t number = mem_get_u16(p + 2 * n);
        // An entry that keeps() turns down is skipped without an error, and later ones close up in
        // their old order. Only a failed add stops the load.
        if (keeps(list, number, file) && !set_add(list, number)) rc = kErrNoMemory;
    }
    mem_unlock(h);
    exrec_release_record(g_record);
    if (rc) {
        if (list) set_free(list);
        return rc;
    }
    // Published only once it is complete. On any failure above, g_list stays 0, as restore_module
    // left it.
    g_list = list;
    return 0;
}

// The module's state block: four zero bytes, then the record number at offset 4, where
// restore_module reads it back. The list itself lives in the record.
void write_block(uint8_t* p) {
    mem_put_u32(p, 0);
    mem_put_u16(p + 4, g_record);
}

int init_module(ModuleStateMessage* m) {
    forget_list();
    m->state_size = EXANS_STATE_SIZE;
    g_list = set_create();
    g_record = g_list ? exrec_new_record() : 0;
    // The block is filled in before the failure check, so it holds a defined record number,
    // possibly 0, even when init fails.
    if (m->state) write_block(m->state);
    if (!g_list || !g_record) return kErrNoMemory;
    // Stores the empty list at once, two bytes with a count of 0. A record without contents would
    // fail the size test in load_list.
    return store_list();
}

int restore_module(ModuleStateMessage* m) {
    // Checked before anything is dropped, so a block of the wrong size leaves the present list and
    // record as they were.
    if (m->state_size != EXANS_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    forget_list();
    g_record = mem_get_u16(m->state + 4);
    return load_list();
}

void set_field_state(int active) {
    // The entry field belongs to an interaction; with any other icon current there is nothing to
    // switch.
    if (exk_get_current_type() == ICON_INTERACTION) extextq_set_field_state(exk_get_current_icon(), active);
}

// Deactivation leaves the response's menu item and check mark with it.
void deactivate(NodeId response) {
    ResponseMessage m;
    m.code = RMSG_LEAVE;
    m.interaction = nd_get_parent(response);
    // The type handler gets the same leave message as when an interaction is left, so areas,
    // triggers and buttons are taken down by the code that set them up. The response goes off the
    // list after that.
    exans_send_to_response_type(response, &m);
    exans_list_remove(response);
    const int type = nd_get_response_type(response);
    if (type == RESP_CLICK_AREA && nd_get_prop(response, EXANS_PROP_MARKED)) exmark_erase(m.interaction);
    if (type == RESP_MENU) exmenu_remove_interaction_menu(m.interaction);
}

}  // namespace

NodeId exans_icon_of_number(int number) { return nd_make_id(current_file(), static_cast<uint16_t>(number)); }

void exans_list_insert(NodeId response, int position) {
    if (!g_list || !response) return;
    const uint16_t n = number_of(response);
    // Entered again, a perpetual response moves rather than being listed twice.
    set_delete(g_list, n);
    // Counted after the delete, so moving an entry leaves no gap. With four listed, this one among
    // them, three remain: position 9 becomes 4, the end, and position 0 becomes 1.
    const int32_t count = set_get_count(g_list);
    set_insert_at(g_list, position < 1 ? 1 : (position > count + 1 ? count + 1 : position), n);
}

void exans_list_remove(NodeId response) {
    if (g_list && response) set_delete(g_list, number_of(response));
}

int exans_is_perpetual_active(NodeId response) {
    return g_list && response && set_contains(g_list, number_of(response)) ? 1 : 0;
}

int exans_perpetual_count() { return g_list ? set_get_count(g_list) : 0; }
int exans_perpetual_at(int position) { return g_list ? set_get(g_list, position) : 0; }

// Passes icon numbers, not ids, front first, until the callback returns 0. Because a copy is
// walked, a number can still arrive after its response has left the list.
void exans_for_each_perpetual(int (*fn)(int icon_number, void* data), void* data) {
    if (!g_list || !fn) return;
    // A copy: the callback may take a response, which changes the list.
    const KeySet copy = set_duplicate(g_list);
    if (!copy) return;
    const int32_t count = set_get_count(copy);
    for (int32_t n = 1; n <= count; ++n)
        if (!fn(set_get(copy, n), data)) break;
    set_free(copy);
}

void exans_deactivate_within(NodeId icon) {
    if (!g_list || !icon) return;
    // Gathered first and deactivated afterwards: deactivate() takes entries off g_list, which
    // would shift the positions this loop counts through and make it skip some.
    std::vector<NodeId> within;
    const int32_t count = set_get_count(g_list);
    for (int32_t n = 1; n <= count; ++n) {
        const NodeId r = exans_icon_of_number(set_get(g_list, n));
        if (nd_is_valid(r) && nd_is_within(r, icon)) within.push_back(r);
    }
    for (NodeId r : within) deactivate(r);
}

int exans_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT: return init_module(m);
    case EXOP_RESTORE: return restore_module(m);
    case EXOP_SAVE:
        if (m->state) write_block(m->state);
        return store_list();
    case EXOP_CLOSE:
        // Closing lets go of the record but leaves it stored for a later restore, while
        // EXOP_DELETE removes it and zeroes its number.
        exrec_release_record(g_record);
        forget_list();
        return 0;
    case EXOP_DELETE:
        if (g_record) exrec_delete_record(g_record);
        g_record = 0;
        forget_list();
        return 0;
    case EXOP_SUSPEND: set_field_state(0); return 0;
    case EXOP_RESUME: set_field_state(1); return 0;
    default: return 0;
    }
}
