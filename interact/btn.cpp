// Button definitions: the built-in set, the piece's stored definitions, the
// version test, borrowing between states and the byte-order converters.
#include "interact/btn.h"

#include <cstring>

#include "present/txtstyle.h"
#include "shell/mem.h"
#include "shell/msg.h"
#include "shell/tagl.h"
#include "shell/util.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/swap.h"

namespace {

// Keeps the built-in button definitions in one memory block and finds the piece's own in a stored
// group, both in the same packed record layout. btn_init comes first: it allocates the block and
// fills the strips, while the standard buttons wait for the piece to open because they take its
// default text style. btn_install hooks that step and the byte-order converters into the file
// layer. Users lock a definition by a reference, read or change the record, and unlock it with the
// same reference. The converters leave notes in a shared variable that the version test turns into
// alerts.
constexpr int kBlockSize = BTN_BUILTIN_COUNT * BTN_DEF_SIZE + 1;   // and the flag byte
constexpr uint16_t kGroupType = 31;
constexpr uint16_t kWaitAttr = 59;

// What the converters found wrong, for the version test to report.
constexpr int kNoteHeader = 1, kNoteDefinition = 2;

MemHandle g_block = 0;
int g_noted = 0;
// While this is null, button states make no sound.
BtnSoundFn g_sound = nullptr;

const uint8_t kHeaderDesc[] = {SWAP_U16, SWAP_U16, SWAP_END};
// Covers the first 10 bytes of a definition: two skipped, then width, height, source and sound
// group. The state entries follow and have their own description.
const uint8_t kDefDesc[] = {SWAP_SKIP, 2, SWAP_U16, SWAP_U16, SWAP_U16, SWAP_U16, SWAP_END};
// Kept exactly as stored files expect it: the two u32s turn an other-order
// (top, left, bottom, right) label rect into (left, top, right, bottom), and
// the last u32 swaps the image's y offset and the text style as a pair.
const uint8_t kEntryDesc[] = {SWAP_SKIP, 4, SWAP_2U32, SWAP_U16, SWAP_U32, SWAP_END};
// These fields add up to 88 bytes, which is where btn_swap_list begins with the entries.
const uint8_t kListDesc[] = {SWAP_SKIP, 2, SWAP_U16, SWAP_SKIP, 80, SWAP_U32, SWAP_END};
const uint8_t kListEntryDesc[] = {SWAP_SKIP, 2, SWAP_U16, SWAP_U16, SWAP_U32, SWAP_END};

int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(mem_get_u16(p)); }

// A result other than null leaves g_block locked, and the caller must unlock it. The number is not
// checked here, so it must already be below BTN_BUILTIN_COUNT.
uint8_t* builtin(int number) {
    auto* base = static_cast<uint8_t*>(mem_lock(g_block));
    return base ? base + number * BTN_DEF_SIZE : nullptr;
}

// ---- the built-in set ----

void set_entry(BtnDef& d, int state, uint8_t flags, uint8_t image, uint8_t align, uint16_t style) {
    d.state[state].flags = flags;
    d.state[state].image = image;
    d.state[state].align = align;
    d.state[state].style = style;
}

void put_builtin(int number, const BtnDef& d) {
    if (uint8_t* p = builtin(number)) {
        btn_write_definition(d, p);
        mem_unlock(g_block);
    }
}

// Push buttons: renderer images 0 up, 1 down, 2 disabled, 3-5 the same
// checked, for states 0, 2, 3, 4, 6, 7; states 1 and 5 borrow.
BtnDef push_button(uint16_t kind, bool label_moves, uint16_t style) {
    BtnDef d;
    d.flags = static_cast<uint8_t>(BTN_F_STANDARD | (label_moves ? BTN_F_LABEL_MOVES : 0));
    // For a standard button the source is a renderer kind; for a strip the same field holds a
    // bitmap number.
    d.source = kind;
    const uint8_t borrow_all = BTN_S_BORROW_IMAGE | BTN_S_BORROW_SOUND | BTN_S_BORROW_LABEL;
    // States from 1 up start out borrowing everything, and the loop below then overwrites those
    // that have an image of their own.
    for (int s = 1; s < BTN_STATES; ++s) set_entry(d, s, borrow_all, 0, 0, 0);
    // The position in this list is the image number, so state 4 shows image 3 and state 7 image 5.
    // State 0 alone carries the label and its style; the others borrow them.
    const int own[] = {0, 2, 3, 4, 6, 7};
    for (int i = 0; i < 6; ++i)
        set_entry(d, own[i], static_cast<uint8_t>((i ? BTN_S_BORROW_LABEL : BTN_S_LABEL) | BTN_S_IMAGE |
                                                  BTN_S_BORROW_SOUND),
                  static_cast<uint8_t>(i), 0, i ? 0 : style);
    return d;
}

// Check boxes and radio buttons: image n for state n, the label beside it.
BtnDef mark_button(uint16_t kind, int side, uint16_t style) {
    BtnDef d;
    d.flags = BTN_F_STANDARD | BTN_F_TOGGLES | BTN_F_BESIDE | BTN_F_SHAPES;
    d.width = d.height = static_cast<int16_t>(side);
    d.source = kind;
    for (int s = 0; s < BTN_STATES; ++s)
        set_entry(d, s, static_cast<uint8_t>(BTN_S_IMAGE | BTN_S_BORROW_SOUND | (s ? BTN_S_BORROW_LABEL : BTN_S_LABEL)),
                  static_cast<uint8_t>(s), 1, s ? 0 : style);
    return d;
}

// Numbers 15-23: strips of four 24 x 22 images in bitmaps 215-223.
void fill_strips() {
    for (int i = 0; i < 9; ++i) {
        BtnDef d;
        d.flags = BTN_F_STRIP;
        d.width = 24;
        d.height = 22;
        d.source = static_cast<uint16_t>(215 + i);
        // States left out of the pairs below keep this flag and find their image through
        // btn_borrow_state: 1 uses state 0, 5 uses 4, 6 uses 2 and 7 uses 3.
        for (int s = 0; s < BTN_STATES; ++s) set_entry(d, s, BTN_S_BORROW_IMAGE, 0, 0, 0);
        // Pairs of state and image. The order is not that of the states: state 4 takes image 2 and
        // state 3 takes image 3.
        const int own[][2] = {{0, 0}, {2, 1}, {4, 2}, {3, 3}};
        for (const auto& o : own) set_entry(d, o[0], BTN_S_IMAGE, static_cast<uint8_t>(o[1]), 0, 0);
        put_builtin(15 + i, d);
    }
}

// Fills numbers 0-11 and overwrites whatever they held, so the set follows the style of the piece
// opened last. Numbers 12-14 are filled neither here nor with the strips and keep the zeros from
// btn_init.
void fill_standard(int file) {
    const uint16_t style = txt_default_style(file);
    put_builtin(0, push_button(1, true, style));
    put_builtin(1, push_button(2, false, style));
    put_builtin(2, mark_button(7, 13, style));
    put_builtin(3, mark_button(9, 12, style));
    put_builtin(4, mark_button(8, 13, style));
    put_builtin(5, mark_button(10, 12, style));
    put_builtin(6, push_button(3, true, style));
    put_builtin(7, mark_button(4, 13, style));
    put_builtin(8, mark_button(5, 12, style));
    put_builtin(9, push_button(6, true, style));
    put_builtin(10, mark_button(11, 13, style));
    put_builtin(11, mark_button(12, 13, style));
}

// ---- the stored group ----

uint32_t group_id(int file) {
    const uint16_t group = nd_get_header_word(file, BTN_GROUP_HEADER_WORD);
    // A header word of 0 means the file has no button group, and callers take the id 0 as that.
    return group ? rm_make_id(file, group) : 0;
}

// The group's version: its header item's first word (a 2-byte header is
// version 1, a missing header or group version 6).
int group_version(int file) {
    const uint32_t id = group_id(file);
    if (!id) return BTN_DATA_VERSION;
    MemHandle block = rm_load_object(id);
    if (!block) return BTN_DATA_VERSION;
    int version = BTN_DATA_VERSION;
    if (const auto* data = static_cast<const uint8_t*>(mem_lock(block))) {
        const uint32_t size = static_cast<uint32_t>(mem_get_size(block));
        // A found record has its length at offset 2 and its data at offset 4.
        const uint8_t* rec = tagl_find(data, size, 1);
        const uint16_t length = rec ? mem_get_u16(rec + 2) : 0;
        // A length of 2 means version 1 whatever the word says; a longer record gives its version
        // in the first word. A shorter one leaves the default.
        if (rec && length == 2) version = 1;
        else if (rec && length >= 2) version = mem_get_u16(rec + 4);
        mem_unlock(block);
    }
    rm_unlock_object(id, 0);
    return version;
}


}  // namespace

// ---- the record layout ----

void btn_read_definition(const uint8_t* b, BtnDef* out) {
    out->flags = b[0];
    out->width = get_i16(b + 2);
    out->height = get_i16(b + 4);
    out->source = mem_get_u16(b + 6);
    out->sound_group = mem_get_u16(b + 8);
    for (int s = 0; s < BTN_STATES; ++s) {
        const uint8_t* e = b + 10 + s * BTN_ENTRY_SIZE;
        BtnEntry& x = out->state[s];
        x.flags = e[0];
        x.image = e[1];
        x.align = e[2];
        for (int i = 0; i < 4; ++i) x.label[i] = get_i16(e + 4 + 2 * i);
        x.image_x = get_i16(e + 12);
        x.image_y = get_i16(e + 14);
        x.style = mem_get_u16(e + 16);
    }
}

void btn_write_definition(const BtnDef& d, uint8_t* b) {
    std::memset(b, 0, BTN_DEF_SIZE);
    b[0] = d.flags;
    mem_put_u16(b + 2, static_cast<uint16_t>(d.width));
    mem_put_u16(b + 4, static_cast<uint16_t>(d.height));
    mem_put_u16(b + 6, d.source);
    mem_put_u16(b + 8, d.sound_group);
    for (int s = 0; s < BTN_STATES; ++s) {
        uint8_t* e = b + 10 + s * BTN_ENTRY_SIZE;
        const BtnEntry& x = d.state[s];
        e[0] = x.flags;
        e[1] = x.image;
        e[2] = x.align;
        for (int i = 0; i < 4; ++i) mem_put_u16(e + 4 + 2 * i, static_cast<uint16_t>(x.label[i]));
        mem_put_u16(e + 12, static_cast<uint16_t>(x.image_x));
        mem_put_u16(e + 14, static_cast<uint16_t>(x.image_y));
        mem_put_u16(e + 16, x.style);
    }
}

// ---- start-up and the file open ----

int btn_init() {
    // A second call keeps the block and the definitions already in it.
    if (g_block) return 1;
    g_block = mem_alloc(kBlockSize, 0);
    if (!g_block) return 0;
    if (auto* p = static_cast<uint8_t*>(mem_lock(g_block))) {
        std::memset(p, 0, kBlockSize);
        mem_unlock(g_block);
    }
    // Has to follow the allocation, since put_builtin writes into g_block and does nothing when it
    // cannot lock it.
    fill_strips();
    return 1;
}

void btn_shutdown() {
    g_block = mem_free(g_block);
    g_block = 0;
}

int btn_check_version(int file, int quiet) {
    // Drops notes left by earlier loads, so the alerts concern this file alone.
    g_noted = 0;
    const int version = group_version(file);   // loading converts, and notes what was wrong
    if (!quiet) {
        if (g_noted & kNoteHeader) msg_alert(117, 12);
        if (g_noted & kNoteDefinition) msg_alert(117, 11);
        if (version < 4) msg_alert(122, 1);
    }
    g_noted = 0;
    return version;
}

// The version test runs for libraries too, for its alerts. Its result is not used, so an old
// version does not stop the fill.
void btn_fill_standard_set(int file, int quiet) {
    btn_check_version(file, quiet);
    // The main piece opens in its own slot; libraries open in the others.
    if (g_block && file == OPEN_PIECE_SLOT) fill_standard(file);
}

void btn_install() {
    // Works on a copy with one entry changed, so the other file services stay as they were.
    NdFileServices f = *nd_get_file_services();
    f.load_buttons = [](int file) { btn_fill_standard_set(file, 0); };
    nd_set_file_services(&f);
    swap_set_external(SWAP_EXT_BUTTONS, btn_swap_definition);
    swap_set_external(SWAP_EXT_BUTTON_LIST, btn_swap_list);
}

void btn_remove() {
    NdFileServices f = *nd_get_file_services();
    f.load_buttons = nullptr;
    nd_set_file_services(&f);
    swap_set_external(SWAP_EXT_BUTTONS, nullptr);
    swap_set_external(SWAP_EXT_BUTTON_LIST, nullptr);
}

// ---- locking ----

uint8_t* btn_lock(uint32_t ref) {
    // The low word is the number and the high word the file: 0x00020105 is number 261 in file 2.
    // Built-in numbers ignore the file half.
    const int number = static_cast<int>(ref & 0xFFFF), file = static_cast<int>(ref >> 16);
    if (number < BTN_BUILTIN_COUNT) return g_block ? builtin(number) : nullptr;
    const uint32_t id = group_id(file);
    if (!id) return nullptr;
    MemHandle block = rm_load_object(id);
    auto* data = block ? static_cast<uint8_t*>(mem_lock(block)) : nullptr;
    // Definitions are filed under their number as the tag. Tag 1 is the version header, but number
    // 1 is built in and so is never looked up here.
    const uint8_t* rec = data ? tagl_find(data, static_cast<uint32_t>(mem_get_size(block)), static_cast<uint16_t>(number))
                              : nullptr;
    // A definition of another size cannot be read as one: it draws nothing.
    if (rec && mem_get_u16(rec + 2) == BTN_DEF_SIZE) return data + (rec - data) + 4;
    if (data) mem_unlock(block);
    if (block) rm_unlock_object(id, 0);
    return nullptr;
}

void btn_unlock(uint32_t ref, uint8_t* def, int changed) {
    if (!def) return;
    const int number = static_cast<int>(ref & 0xFFFF), file = static_cast<int>(ref >> 16);
    if (number < BTN_BUILTIN_COUNT) {
        // Built-in definitions are changed in place in memory, so the changed flag has no effect
        // on them.
        mem_unlock(g_block);
        return;
    }
    const uint32_t id = group_id(file);
    MemHandle block = rm_get_loaded_block(id);
    // Stores the whole group, not just the one definition, and does so while the block is still
    // locked and loaded.
    if (changed && block) rm_store_object(id, kGroupType, block, mem_get_size(block));
    mem_unlock(block);
    rm_unlock_object(id, 0);
}

// ---- states ----

int btn_borrow_state(const BtnDef& d, int state, uint8_t borrow_bit) {
    if (state < 0 || state >= BTN_STATES) return 0;
    if (!(d.state[state].flags & borrow_bit)) return state;
    if (state <= 4) return 0;
    // The "has" bit of each aspect sits just above its borrow bit.
    const uint8_t has = static_cast<uint8_t>(borrow_bit << 1);
    if (d.state[state - 4].flags & has) return state - 4;
    return (d.state[4].flags & has) ? 4 : 0;
}

// Returns 1 only on a real change, so a caller can tell whether there is anything to redraw.
int btn_set_state(int* var, int state) {
    if (!var || *var == state) return 0;
    *var = state;
    return 1;
}

void btn_get_wait_definition(int file, uint32_t* out) {
    const NodeId root = nd_get_root(file);
    uint16_t length = 0;
    uint16_t number = 0;
    if (uint8_t* a = nd_lock_attr(root, kWaitAttr, &length)) {
        // A missing or too short attribute leaves the number at 0.
        if (length >= 2) number = mem_get_u16(a);
        nd_unlock_attr(root, kWaitAttr, 0, a);
    }
    bool exists = false;
    const uint32_t ref = btn_make_ref(file, number);
    if (uint8_t* d = btn_lock(ref)) {
        // A zero flags byte marks an empty slot, such as a built-in number that was not filled.
        exists = d[0] != 0;
        btn_unlock(ref, d, 0);
    }
    if (!exists) {
        number = util_use_win95_ui() ? 6 : 0;
        uint8_t bytes[4] = {};
        mem_put_u16(bytes, number);
        // The replacement is written back to the root, so the next call finds a number to look up.
        // An attribute of four bytes or more is rewritten as four with the last two zero, any
        // other as two.
        if (length >= 4) nd_set_attr(root, kWaitAttr, bytes, 4);
        else nd_set_attr(root, kWaitAttr, bytes, 2);
    }
    if (out) *out = btn_make_ref(file, number);
}

// ---- sounds ----

void btn_set_sound_player(BtnSoundFn fn) { g_sound = fn; }

void btn_play_state_sound(uint32_t ref, int state) {
    if (state < 0 || state >= BTN_STATES) return;
    uint8_t* bytes = btn_lock(ref);
    if (!bytes) return;
    BtnDef d;
    // Copied out first, because the locked bytes may not be used after the unlock.
    btn_read_definition(bytes, &d);
    btn_unlock(ref, bytes, 0);
    const int s = btn_borrow_state(d, state, BTN_S_BORROW_SOUND);
    // The flag is tested on the state that lends the sound, since btn_borrow_state can fall back
    // to state 0 even when that has none.
    if (g_sound && d.sound_group && (d.state[s].flags & BTN_S_SOUND))
        g_sound(static_cast<int>(ref >> 16), d.sound_group, s + 1, s + 8);
}

// ---- byte order ----

int btn_swap_definition(uint16_t tag, uint8_t* data, int32_t length, int direction) {
    const uint8_t* end = data + length;
    if (tag == 1) {
        // A header of another size stays unconverted, and the note makes the version test report
        // it.
        if (length != 4) {
            g_noted |= kNoteHeader;
            return 0;
        }
        // The version is read in our order: after converting when reading.
        if (direction == SWAP_TO_OTHER && mem_get_u16(data) != BTN_DATA_VERSION) g_noted |= kNoteHeader;
        swap_fix_records(data, kHeaderDesc, 1, end);
        if (direction == SWAP_FROM_OTHER && mem_get_u16(data) != BTN_DATA_VERSION) g_noted |= kNoteHeader;
        return 0;
    }
    if (length != BTN_DEF_SIZE) {   // left unconverted
        g_noted |= kNoteDefinition;
        return 0;
    }
    swap_fix_records(data, kDefDesc, 1, end);
    return swap_fix_records(data + 10, kEntryDesc, BTN_STATES, end);
}

int btn_swap_list(uint16_t /*tag*/, uint8_t* data, int32_t length, int /*direction*/) {
    // A list of another size stays as it is, and unlike a definition it leaves no note.
    if (length != BTN_LIST_SIZE) return 0;
    const uint8_t* end = data + length;
    swap_fix_records(data, kListDesc, 1, end);
    return swap_fix_records(data + 88, kListEntryDesc, 8, end);
}
