// The found-pages list and module 22.  The list is one block of 22-byte
// entries of our own; a save stores a copy in the list's record of the user
// record file and a restore copies the record back, so the block never
// changes owner.  The 70-byte state carries the three dialog places, the
// list's counts and record, and the highlight flag.
#include <cstring>

#include "flow/exhylk.h"
#include "flow/exhylkint.h"
#include "flow/exobj.h"
#include "flow/fndint.h"
#include "platform/win/win.h"
#include "present/dobj.h"
#include "script/exstate.h"
#include "script/sfsvc.h"
#include "shell/dlg.h"
#include "shell/mem.h"
#include "shell/wnd.h"
#include "store/exrec.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

// Keeps the hits of a page search as packed entries in one memory block, cuts context strings out
// of the texts they point at, and turns the display's highlight on and off. Entries are appended
// one at a time and read back by 1-based number; an entry whose icons are gone stays in the block
// but is refused on reading. The record number is taken at the first append, and the stored flag
// tells a save whether the record has fallen behind. Module messages drive the rest: startup, init
// and close forget the list, while restore checks and reloads it.
constexpr int32_t kListLimit = EXHYLK_FOUND_MAX * EXHYLK_FOUND_SIZE;   // 65,516 bytes
constexpr int kHighlightMessage = 48;
constexpr uint16_t ATTR_HIGHLIGHT_COLOUR = 60;
constexpr uint32_t kDefaultColour = 0x00FF00;
constexpr int32_t kDefaultLength = 50, kMaxLength = 32767;

// State offsets.
constexpr int S_PLACES = 0, S_HANDLE = 48, S_USED = 52, S_COUNT = 56, S_RECORD = 60, S_FROM_RECORD = 62,
              S_HIGHLIGHT = 66;

// Entries lie packed, so entry n starts at byte (n - 1) * 22. A count above zero goes with a block
// and a record number.
struct FoundList {
    MemHandle block = 0;
    int32_t count = 0;
    // Zero until the first append. It can be set while count is still 0, when the record was made
    // but memory for the entry ran out.
    uint16_t record = 0;
    int32_t stored = 0;   // the record holds the list as it is
};
FoundList g_list;
int32_t g_highlight = 0;

// The offsets are the stored form: the 2-byte ordinal at 8 is followed by first at 10, with no
// padding. get_entry_bytes must change together with it, and lists already saved depend on the
// same layout.
void put_entry_bytes(uint8_t* p, const SfFoundPage& e) {
    mem_put_u32(p, static_cast<uint32_t>(e.page));
    mem_put_u32(p + 4, static_cast<uint32_t>(e.icon));
    mem_put_u16(p + 8, static_cast<uint16_t>(e.ordinal));
    mem_put_u32(p + 10, static_cast<uint32_t>(e.first));
    mem_put_u32(p + 14, static_cast<uint32_t>(e.last));
    mem_put_u32(p + 18, static_cast<uint32_t>(e.how));
}

SfFoundPage get_entry_bytes(const uint8_t* p) {
    SfFoundPage e;
    e.page = static_cast<int32_t>(mem_get_u32(p));
    e.icon = static_cast<int32_t>(mem_get_u32(p + 4));
    // The 16-bit cast brings back the sign: 0xFFFF is read as -1, not 65535, and exhylk_entry_text
    // refuses negative ordinals.
    e.ordinal = static_cast<int16_t>(mem_get_u16(p + 8));
    e.first = static_cast<int32_t>(mem_get_u32(p + 10));
    e.last = static_cast<int32_t>(mem_get_u32(p + 14));
    e.how = static_cast<int32_t>(mem_get_u32(p + 18));
    return e;
}

// Entry n (1-based) as stored, valid or not.
bool raw_entry(int n, SfFoundPage* out) {
    // Number 1 is byte 0 and number 3 is byte 44. A number outside the list answers false and
    // leaves out as it was.
    if (n < 1 || n > g_list.count || !g_list.block) return false;
    const auto* p = static_cast<const uint8_t*>(mem_lock(g_list.block));
    if (!p) return false;
    *out = get_entry_bytes(p + (n - 1) * EXHYLK_FOUND_SIZE);
    mem_unlock(g_list.block);
    return true;
}

bool entry_valid(const SfFoundPage& e) {
    return nd_is_valid(static_cast<NodeId>(e.page)) && nd_is_valid(static_cast<NodeId>(e.icon));
}

// With delete_record 0 only the memory goes, and the record stays in the file for a later restore.
// The struct is reset last because the delete still needs the record number.
void free_list(int delete_record) {
    if (g_list.block) mem_free(g_list.block);
    if (delete_record && g_list.record) exrec_delete_record(g_list.record);
    g_list = FoundList{};
}

void write_state(uint8_t* s) {
    int32_t(*places)[4] = exhylk_places();
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i) mem_put_u32(s + S_PLACES + 16 * k + 4 * i, static_cast<uint32_t>(places[k][i]));
    mem_put_u32(s + S_HANDLE, 0);   // a handle means nothing in another run
    // restore refuses a state in which this is not the count times 22; a count of 3 needs 66.
    mem_put_u32(s + S_USED, static_cast<uint32_t>(g_list.count * EXHYLK_FOUND_SIZE));
    mem_put_u32(s + S_COUNT, static_cast<uint32_t>(g_list.count));
    mem_put_u16(s + S_RECORD, g_list.record);
    mem_put_u32(s + S_FROM_RECORD, g_list.record ? 1 : 0);
    mem_put_u32(s + S_HIGHLIGHT, static_cast<uint32_t>(g_highlight));
}

// Leaves the list's record in the file and sends no highlight message, so the display must be
// cleared before this zeroes the flag.
void forget() {
    free_list(0);
    g_highlight = 0;
    int32_t(*places)[4] = exhylk_places();
    std::memset(places, 0, sizeof(int32_t) * 12);
}

// Places of a saved state: a place with no size is none; the others are
// moved onto the screen.
void restore_places(const uint8_t* s) {
    int32_t(*places)[4] = exhylk_places();
    for (int k = 0; k < 3; ++k) {
        int32_t v[4];
        for (int i = 0; i < 4; ++i) v[i] = static_cast<int32_t>(mem_get_u32(s + S_PLACES + 16 * k + 4 * i));
        // The bounds are tested before the sums below, which keeps left + width at 65534 or less.
        if (v[2] <= 0 || v[3] <= 0 || v[2] > 32767 || v[3] > 32767 || v[0] < -32768 || v[0] > 32767 ||
            v[1] < -32768 || v[1] > 32767) {
            for (int32_t& x : places[k]) x = 0;
            continue;
        }
        pf::RECT r{v[0], v[1], v[0] + v[2], v[1] + v[3]};
        wnd_keep_on_screen(&r);
        // Only the corner comes from the adjusted rectangle; the size stays as saved. A place of
        // 100, 50, 300, 200 is tried as the rectangle 100, 50, 400, 250.
        places[k][0] = r.left;
        places[k][1] = r.top;
        places[k][2] = v[2];
        places[k][3] = v[3];
    }
}

// A saved state is taken only as this module writes it; anything else
// starts the run afresh.
int restore(const ModuleStateMessage* m) {
    // Tested before forget, so a state of the wrong size leaves the present list alone. Refusals
    // further down leave the empty list that forget made.
    if (m->state_size != EXHYLK_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    const uint8_t* s = m->state;
    forget();
    const auto used = static_cast<int32_t>(mem_get_u32(s + S_USED));
    const auto count = static_cast<int32_t>(mem_get_u32(s + S_COUNT));
    const uint16_t record = mem_get_u16(s + S_RECORD);
    const uint32_t from_record = mem_get_u32(s + S_FROM_RECORD), highlight = mem_get_u32(s + S_HIGHLIGHT);
    if (count < 0 || count > EXHYLK_FOUND_MAX || used != count * EXHYLK_FOUND_SIZE || from_record > 1 ||
        highlight > 1 || (record != 0 && record <= EXREC_DIRECTORY) || (count > 0 && record == 0))
        return EX_ERR_STATE_SIZE;
    if (count > 0) {
        if (!exrec_slot() || rmdir_find(exrec_slot(), record) < 0 || exrec_record_size(record) < used)
            return EX_ERR_STATE_SIZE;
        MemHandle stored = exrec_load_record(record);
        if (!stored) return RM_ERR_NO_MEMORY;
        // Each step of the copy needs the one before it, so a non-null "to" is the sign of
        // success, and the unlocks undo just the locks that were made.
        MemHandle own = mem_get_size(stored) >= used ? mem_alloc(used, 0) : 0;
        const void* from = own ? mem_lock(stored) : nullptr;
        void* to = from ? mem_lock(own) : nullptr;
        if (to) std::memcpy(to, from, static_cast<size_t>(used));
        if (to) mem_unlock(own);
        if (from) mem_unlock(stored);
        exrec_release_record(record);
        if (!to) {
            if (own) mem_free(own);
            return mem_get_size(stored) >= used ? RM_ERR_NO_MEMORY : EX_ERR_STATE_SIZE;
        }
        g_list.block = own;
        // Block and record now hold the same bytes, so a save can skip the record until an entry
        // is added.
        g_list.stored = 1;
    }
    g_list.count = count;
    g_list.record = record;
    g_highlight = static_cast<int32_t>(highlight);
    restore_places(s);
    return 0;
}

int save(ModuleStateMessage* m) {
    if (m->state_size != EXHYLK_STATE_SIZE || !m->state) return 0;
    // Written even when the record is up to date, since the places and the highlight may have
    // changed.
    write_state(m->state);
    if (!g_list.record || g_list.stored) return 0;
    const int32_t used = g_list.count * EXHYLK_FOUND_SIZE;
    // A list with a record but no block still needs something to store, so a small block goes in
    // with a length of 0.
    MemHandle copy = g_list.block ? mem_duplicate(g_list.block) : mem_alloc(2, 0);
    if (!copy) return RM_ERR_NO_MEMORY;
    const int rc = exrec_store_record(g_list.record, copy, used);
    if (rc) {
        // A refused store leaves the copy to be freed here, and stored stays 0, so the next save
        // tries again.
        mem_free(copy);
        return rc;
    }
    exrec_release_record(g_list.record);
    g_list.stored = 1;
    return 0;
}

bool is_word_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

SfFoundPage exhylk_read_entry(const uint8_t* bytes) { return get_entry_bytes(bytes); }
void exhylk_write_entry(uint8_t* bytes, const SfFoundPage& entry) { put_entry_bytes(bytes, entry); }

// The list keeps positions, not text, so the icon's texts are read again at each call. The ordinal
// counts from 0; one past the texts the icon has now gives an empty string, as does a keyword hit.
std::string exhylk_entry_text(const SfFoundPage& e) {
    if (e.how != FND_HIT_TEXT || e.ordinal < 0 || !nd_is_valid(static_cast<NodeId>(e.icon))) return std::string();
    const std::vector<std::string> texts = fndscan_texts(static_cast<NodeId>(e.icon), 0);
    return static_cast<size_t>(e.ordinal) < texts.size() ? texts[static_cast<size_t>(e.ordinal)] : std::string();
}

// ---- the list --------------------------------------------------------------

int exhylk_get_found_page(SfFoundPage* out, int n) {
    if (!out) return 0;
    *out = SfFoundPage{};
    SfFoundPage e;
    if (!raw_entry(n, &e) || !entry_valid(e)) return 0;
    *out = e;
    return 1;
}

// The count goes up only once the bytes are in, so a failure on the way leaves the visible list
// unchanged. The 0 returned then, or for a full list, keeps default_hit from counting the hit.
int exhylk_add_found(const SfFoundPage* entry) {
    if (!entry || g_list.count >= EXHYLK_FOUND_MAX) return 0;
    if (!g_list.record) {
        g_list.record = exrec_new_record();
        if (!g_list.record) return 0;
    }
    const int32_t used = g_list.count * EXHYLK_FOUND_SIZE;
    MemHandle grown = g_list.block ? mem_realloc(g_list.block, used + EXHYLK_FOUND_SIZE, 0)
                                   : mem_alloc(EXHYLK_FOUND_SIZE, 0);
    if (!grown) return 0;
    g_list.block = grown;
    auto* p = static_cast<uint8_t*>(mem_lock(grown));
    if (!p) return 0;
    put_entry_bytes(p + used, *entry);
    mem_unlock(grown);
    g_list.count += 1;
    g_list.stored = 0;
    return 1;
}

int32_t exhylk_found_count() { return g_list.count; }

void exhylk_empty_found() { free_list(1); }

void exhylk_clear_found() {
    free_list(1);
    exhylk_clear_highlight();
}

// Compares the first four bytes of each entry, where put_entry_bytes puts the page.
int exhylk_page_listed(int32_t page) {
    if (!g_list.block || g_list.count <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(g_list.block));
    if (!p) return 0;
    int found = 0;
    for (int32_t i = 0; i < g_list.count && !found; ++i)
        if (static_cast<int32_t>(mem_get_u32(p + i * EXHYLK_FOUND_SIZE)) == page) found = 1;
    mem_unlock(g_list.block);
    return found;
}

// ---- context texts -----------------------------------------------------------

std::string exhylk_snippet(const std::string& text, int32_t first, int32_t last, int32_t room, int32_t* match_at) {
    if (match_at) *match_at = -1;
    const auto size = static_cast<int32_t>(text.size());
    if (room < 1 || first < 0 || first >= size) return std::string();
    if (last < first) last = first;
    if (last >= size) last = size - 1;
    int32_t length = last - first + 1;
    // A match longer than the room loses its end, not its beginning.
    if (length > room) length = room;
    int32_t start = first, end = first + length;
    // Spare room is split round the match. It takes 4 spare characters to show any context: 4 / 2
    // - 1 is 1, but 3 / 2 - 1 is 0 and the bare match is returned.
    const int32_t before = (room - length) / 2 - 1;
    if (before >= 1) {
        start = first - before < 0 ? 0 : first - before;
        // Room the front cannot use goes to the back. In "the quick brown fox jumps" with match 10
        // to 14 and room 20, start is 4, after is 9 and end is 24; the end cuts "jumps", so it
        // moves back to 20, then to 19 past the blank. The result is "quick brown fox" with the
        // match at 6.
        const int32_t after = room - length - (first - start);
        end = end + after > size ? size : end + after;
        // The ends move inwards to whole words, never into the match.
        if (start > 0 && !is_word_space(text[static_cast<size_t>(start - 1)])) {
            int32_t s = start;
            while (s < first && !is_word_space(text[static_cast<size_t>(s)])) ++s;
            start = s;
        }
        if (end < size && !is_word_space(text[static_cast<size_t>(end)])) {
            int32_t e = end;
            while (e > first + length && !is_word_space(text[static_cast<size_t>(e - 1)])) --e;
            end = e;
        }
        while (start < first && is_word_space(text[static_cast<size_t>(start)])) ++start;
        while (end > first + length && is_word_space(text[static_cast<size_t>(end - 1)])) --end;
    }
    std::string out = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    // One blank for each line-end character keeps match_at right and leaves '\r' free to separate
    // entries in exhylk_get_text_containing.
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    if (match_at) *match_at = first - start;
    return out;
}

// Returns a new zero-terminated block, or 0 when the range does not lie within the list. match_at
// is an offset into the last entry's own snippet, not into the whole text.
MemHandle exhylk_get_text_containing(int32_t first, int32_t last, int32_t length, int32_t* match_at) {
    if (match_at) *match_at = -1;
    if (first < 1 || last < first || last > g_list.count) return 0;
    if (length <= 0) length = kDefaultLength;
    if (length > kMaxLength) length = kMaxLength;
    // The length is shared equally; a share below 2 leaves no room at all.
    const int32_t share = length / (last - first + 1);
    // A length of 50 for five entries gives a share of 10: 9 characters of text and one for the
    // separator.
    std::string out;
    for (int32_t n = first; n <= last; ++n) {
        // Added before an entry can be skipped, so the lines still match the entry numbers when a
        // deleted icon gives no text.
        if (n > first) out += '\r';
        SfFoundPage e;
        if (share < 2 || !raw_entry(n, &e) || !entry_valid(e)) continue;
        out += exhylk_snippet(exhylk_entry_text(e), e.first, e.last, share - 1, n == last ? match_at : nullptr);
    }
    return mem_alloc_copy(out.c_str(), static_cast<int32_t>(out.size() + 1));
}

// ---- highlighting ---------------------------------------------------------------

int exhylk_highlight_on() { return g_highlight; }
void exhylk_set_highlight_flag(int on) { g_highlight = on ? 1 : 0; }

// The copied attribute block is freed here. A missing block, a failed lock or fewer than 4 bytes
// gives the default green.
uint32_t exhylk_highlight_colour() {
    MemHandle block = nd_copy_attr(nd_make_id(OPEN_PIECE_SLOT, 1), ATTR_HIGHLIGHT_COLOUR);
    if (!block) return kDefaultColour;
    uint32_t colour = kDefaultColour;
    if (const auto* p = static_cast<const uint8_t*>(mem_lock(block))) {
        if (mem_get_size(block) >= 4) colour = mem_get_u32(p);
        mem_unlock(block);
    }
    mem_free(block);
    return colour;
}

// Sends the state without recording it; callers keep the flag themselves.
void exhylk_broadcast_highlight(int on) {
    DisplayList* list = exobj_display_list();
    if (!list) return;
    DisplayMessage m;
    m.word = static_cast<int16_t>(on ? 1 : 0);
    m.key = exhylk_highlight_colour();
    dobj_broadcast(list, 0, kHighlightMessage, &m);
}

void exhylk_clear_highlight() {
    if (!g_highlight) return;
    exhylk_broadcast_highlight(0);
    g_highlight = 0;
}

// ---- module 22 -------------------------------------------------------------------

int exhylk_module_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_STARTUP:
        // The search goes first: cancelling one may have to clear the highlight, which needs the
        // flag that forget zeroes.
        exhylk_search_reset();
        forget();
        return 0;
    case EXOP_INIT:
        exhylk_search_reset();
        forget();
        m->state_size = EXHYLK_STATE_SIZE;
        if (m->state) write_state(m->state);
        return 0;
    case EXOP_RESTORE:
        exhylk_search_reset();
        return restore(m);
    case EXOP_SAVE:
        return save(m);
    case EXOP_CLOSE:
        exhylk_search_reset();
        forget();
        return 0;
    case EXOP_DELETE:
        exhylk_search_reset();
        // Must come before forget, which drops the record number and would leave the record in the
        // file.
        free_list(1);
        forget();
        return 0;
    case EXOP_SUSPEND:
        exhylk_cancel_search();
        for (int kind = EXHYLK_DIALOG_FIND; kind <= EXHYLK_DIALOG_RECENT; ++kind)
            if (pf::HWND d = wnd_find_by_kind(static_cast<uint16_t>(kind))) dlg_close(d, 2, 0);
        return 0;
    default:
        return 0;
    }
}
