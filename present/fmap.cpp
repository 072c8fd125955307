// The font map object: the compiled map, mapping names and sizes, and the
// compiled map's byte order.
#include "present/fmap.h"

#include <algorithm>
#include <cstring>

#include "present/cmap.h"
#include "present/fmappriv.h"
#include "present/font.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/tagl.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/swap.h"

namespace {

// Names are held as offsets into the pool, not as pointers, so the records and the name index stay
// valid when the pool grows and its memory moves.
FontMap g_map;

// Tags of the blocks in a compiled map. The header carries the record counts of the two lists, and
// each of the last two tags holds a table of 256 bytes.
constexpr uint16_t kHeader = 1, kPool = 2, kNames = 3, kList0 = 100, kList1 = 101, kMacTable = 200, kWinTable = 201;
constexpr int kRecordSize = 16;
constexpr int32_t kReadPiece = 1024;

// The pool starts with eight bytes of its own, and the word at 4 counts the bytes in use, these
// eight included. No name can therefore have offset 0, which leaves 0 free to mean "not found".
void empty_pool(std::vector<uint8_t>* pool) {
    pool->assign(8, 0);
    mem_put_u32(pool->data() + 4, 8);
}

// One block of a compiled map: its data and length (0 when missing).
struct Block {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// A block has its 16-bit length at 2 and its data at 4. The result points into the list and is
// valid only while the list is.
Block find_block(const uint8_t* list, int32_t size, uint16_t tag) {
    const uint8_t* rec = tagl_find(list, static_cast<uint32_t>(size), tag);
    return rec ? Block{rec + 4, mem_get_u16(rec + 2)} : Block{};
}

// ---- the compiled map, checked before it is taken ----

bool name_ok(const std::vector<uint8_t>& pool, uint32_t offset) {
    const uint32_t used = mem_get_u32(pool.data() + 4);
    // Besides lying in the used part, a name must have its closing zero there, or reading it as a
    // string would run past the pool. The pool must hold at least its eight bytes before this is
    // called.
    return offset >= 8 && offset < used && std::memchr(pool.data() + offset, 0, used - offset);
}

bool read_list(Block b, uint32_t count, const std::vector<uint8_t>& pool, std::vector<FmapRecord>* out) {
    // The block must match the header's count exactly: 3 records need 48 bytes. A missing block
    // passes when the count is 0.
    if (b.size != static_cast<uint64_t>(count) * kRecordSize) return false;
    out->clear();
    for (uint32_t at = 0; at < b.size; at += kRecordSize) {
        const uint8_t* p = b.data + at;
        FmapRecord r;
        r.source = mem_get_u32(p);
        r.target = mem_get_u32(p + 4);
        r.source_size = static_cast<int16_t>(mem_get_u16(p + 8));
        r.target_size = static_cast<int16_t>(mem_get_u16(p + 10));
        // Marks found in the stored flags are dropped, so that checks made in an earlier run are
        // not taken over.
        r.flags = mem_get_u32(p + 12) & ~FMAP_REC_MARKS;
        if ((r.source != FMAP_DEFAULT_NAME && !name_ok(pool, r.source)) || !name_ok(pool, r.target)) return false;
        out->push_back(r);
    }
    return true;
}

}  // namespace

// Everything is read and checked in a local map first. Each refusal returns 0 with the current map
// unchanged; only a complete map is moved over.
int fmap_take_compiled(const uint8_t* list, int32_t size) {
    const Block header = find_block(list, size, kHeader);
    if (header.size != 16) return 0;
    FontMap m;
    const Block pool = find_block(list, size, kPool);
    m.pool.assign(pool.data, pool.data + pool.size);
    // A map without a pool block gets an empty pool, so that the reads of the used count below
    // have their eight bytes.
    if (m.pool.empty()) empty_pool(&m.pool);
    if (m.pool.size() < 8 || mem_get_u32(m.pool.data() + 4) < 8 || mem_get_u32(m.pool.data() + 4) > m.pool.size())
        return 0;
    const Block names = find_block(list, size, kNames);
    if (names.size % 4) return 0;
    for (uint32_t at = 0; at < names.size; at += 4) {
        m.names.push_back(mem_get_u32(names.data + at));
        if (!name_ok(m.pool, m.names.back())) return 0;
    }
    if (!read_list(find_block(list, size, kList0), mem_get_u32(header.data + 8), m.pool, &m.lists[0]) ||
        !read_list(find_block(list, size, kList1), mem_get_u32(header.data + 12), m.pool, &m.lists[1]))
        return 0;
    // Moved member by member, because the map's created state and flags must survive the load.
    g_map.pool = std::move(m.pool);
    g_map.names = std::move(m.names);
    g_map.lists[0] = std::move(m.lists[0]);
    g_map.lists[1] = std::move(m.lists[1]);
    return 1;
}

namespace {

// The file's compiled map and its character tables; a map that is missing
// or damaged counts as none.
void load_compiled(int file) {
    const uint32_t id = cmap_map_object(file);
    MemHandle h = id ? rm_load_object(id) : 0;
    const uint8_t* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
    const int32_t size = p ? mem_get_size(h) : 0;
    // After a failed load the lists are emptied, so no entries of an earlier piece stay behind.
    if (!p || !fmap_take_compiled(p, size)) fmap_clear_lists();
    const Block mac = find_block(p, size, kMacTable), win = find_block(p, size, kWinTable);
    // A table of any other size is passed as null. The pointers lead into the locked object, so
    // this call has to come before the unlock.
    cmap_load_piece(file, mac.size == 256 ? mac.data : nullptr, win.size == 256 ? win.data : nullptr);
    if (h) {
        mem_unlock(h);
        rm_unlock_object(id, 0);
    }
}

// "FONTMAP.TXT" beside the running piece: 0, or the file layer's error.
int read_text_file() {
    RunningFile* run = open_running_file();
    FileSpec* spec = run && run->spec ? fsp_dup(run->spec) : nullptr;
    // No running file means no text file to read, which is not an error. A missing FONTMAP.TXT
    // also gives 0.
    if (!spec) return 0;
    int rc = 0;
    if (fsp_set_name(spec, "FONTMAP.TXT") == 0 && fs_file_exists(spec)) {
        FsHandle h = fs_open(spec, FS_MODE_READ);
        std::vector<char> text;
        // A full piece means there may be more, a shorter one ends the loop: 2500 bytes come as
        // 1024, 1024 and 452. A file that could not be opened starts with -1 and skips the loop.
        for (int32_t got = h ? kReadPiece : -1; got == kReadPiece;) {
            const size_t at = text.size();
            text.resize(at + kReadPiece);
            got = fs_read_at(h, text.data() + at, kReadPiece, 0, static_cast<int32_t>(at));
            // The buffer was enlarged by a whole piece before reading; this cuts it back to what
            // arrived, and by the full piece after an error.
            text.resize(at + static_cast<size_t>(std::max(got, 0)));
            if (got < 0) rc = fs_take_last_error();
        }
        if (!h) rc = fs_take_last_error();
        if (h) fs_close(h);
        // The text is used only when all of it was read, so a read error cannot leave half a map
        // applied.
        if (!rc && h) fmap_read_text(text.data(), static_cast<int32_t>(text.size()));
    }
    // The specification is a copy made above and is released on every path that got one.
    fsp_release(spec);
    return rc;
}

// ---- mapping ----

bool installed(int target_platform, const char* name) {
    // Only fonts of this platform can be looked up. For any other target the answer is no, and the
    // mapping falls back to the source's first record.
    return target_platform == FMAP_WIN && font_face_exists(name);
}

// A source and target pair may have several records, one for each size. Marking them all together
// keeps the answer of one lookup valid for every one of them.
void mark_pair(std::vector<FmapRecord>& list, const FmapRecord& r, uint32_t bits) {
    for (FmapRecord& o : list)
        if (o.source == r.source && o.target == r.target) o.flags |= bits;
}

// The first target of the source's records that is installed, each target
// checked once per load.
const FmapRecord* installed_target(std::vector<FmapRecord>& list, uint32_t source, int target_platform) {
    for (FmapRecord& r : list) {
        if (r.source != source) continue;
        if (!(r.flags & 0x04)) {
            // Marked before the lookup, so that a font found missing is not looked up again
            // either.
            mark_pair(list, r, 0x04);
            if (installed(target_platform, fmap_name_text(r.target))) mark_pair(list, r, 0x18);
        }
        // Both bits are needed. 0x10 alone is set by fmap_map_font on a pair it used without
        // finding it installed, and that must not pass as installed here.
        if ((r.flags & 0x18) == 0x18) return &r;
    }
    return nullptr;
}

// Takes the first record whether or not its target is installed; this is the last resort of
// fmap_map_font.
const FmapRecord* first_record(std::vector<FmapRecord>& list, uint32_t source) {
    for (FmapRecord& r : list)
        if (r.source == source) return &r;
    return nullptr;
}

void take_record(const std::vector<FmapRecord>& list, const FmapRecord& r, char* name, int name_size, int* size, int* charmap) {
    str_copy(name, fmap_name_text(r.target), name_size);
    if (charmap) *charmap = (r.flags & FMAP_REC_NO_CHARMAP) ? 0 : 1;
    // A size of 0 means that the caller has none to map, so only the name and the character flag
    // are given.
    if (!size || !*size) return;
    // Sizes are mapped only on an exact match. With records 12 to 10 and 14 to 11, a size of 14
    // becomes 11, while 13 stays 13. Records with a source size of 0 say nothing about sizes.
    for (const FmapRecord& o : list)
        if (o.source == r.source && o.target == r.target && o.source_size && o.source_size == *size) {
            *size = o.target_size;
            return;
        }
}

// ---- byte order of the compiled blocks ----

void swap_records(uint8_t* data, int32_t length, int direction) {
    for (int32_t at = 0; at + kRecordSize <= length; at += kRecordSize) {
        uint8_t* p = data + at;
        // The marks can be masked only while the word is in this program's order: before the swap
        // on the way out, after it on the way in.
        if (direction == SWAP_TO_OTHER) mem_put_u32(p + 12, mem_get_u32(p + 12) & ~FMAP_REC_MARKS);
        swap_fix_u32(p);
        swap_fix_u32(p + 4);
        swap_fix_u16(p + 8);
        swap_fix_u16(p + 10);
        swap_fix_u32(p + 12);
        if (direction == SWAP_FROM_OTHER) mem_put_u32(p + 12, mem_get_u32(p + 12) & ~FMAP_REC_MARKS);
    }
}

int swap_one(uint16_t tag, uint8_t* data, int32_t length, int direction) {
    switch (tag) {
    case kHeader:
        // A 16-byte header is four 32-bit words. In one of 32 bytes or more only the words at 0,
        // 4, 24 and 28 are turned, and other lengths are left alone. fmap_take_compiled accepts
        // the 16-byte form only.
        if (length == 16) {
            swap_fix_u32_array(data, 4);
        } else if (length >= 32) {
            swap_fix_u32_array(data, 2);
            swap_fix_u32(data + 24);
            swap_fix_u32(data + 28);
        }
        return 0;
    case kPool:
        // Only the two leading words have a byte order; the names after them are plain bytes. The
        // minimum keeps a pool shorter than eight bytes from being overrun.
        swap_fix_u32_array(data, std::min<int32_t>(length / 4, 2));
        return 0;
    case kNames:
        swap_fix_u32_array(data, length / 4);
        return 0;
    case kList0:
    case kList1:
        swap_records(data, length, direction);
        return 0;
    // Other tags, the two character tables among them, stay as they are and count as success.
    default:
        return 0;
    }
}

int swap_visit(uint16_t tag, uint8_t* data, void*, int direction, int32_t length) { return swap_one(tag, data, length, direction); }

}  // namespace

// ---- shared state ----

FontMap& fmap_state() { return g_map; }

// The index into the map's lists for a direction, or -1 when there is nothing to map, as between
// equal platforms.
int fmap_list_of(int from, int to) {
    if (from == FMAP_MAC && to == FMAP_WIN) return 0;
    if (from == FMAP_WIN && to == FMAP_MAC) return 1;
    return -1;
}

// The text lies in the pool itself, so the pointer must not be kept over fmap_intern_name, which
// may move the pool. An offset that names nothing gives an empty string, not null.
const char* fmap_name_text(uint32_t offset) {
    if (offset == FMAP_DEFAULT_NAME) return "_Default_";
    if (g_map.pool.size() < 8 || !name_ok(g_map.pool, offset)) return "";
    return reinterpret_cast<const char*>(g_map.pool.data() + offset);
}

// Ignores case. An answer of 0 cannot be mistaken for a name, since names start at offset 8.
uint32_t fmap_find_name(const char* name) {
    for (uint32_t off : g_map.names)
        if (str_compare_bytes_nocase(fmap_name_text(off), name) == 0) return off;
    return 0;
}

// Returns the offset of an existing name, or appends the name. In an empty pool "Arial" goes to
// offset 8 and takes 6 bytes with its zero, so the used count rises from 8 to 14.
uint32_t fmap_intern_name(const char* name) {
    if (uint32_t off = fmap_find_name(name)) return off;
    if (g_map.pool.size() < 8) empty_pool(&g_map.pool);
    const uint32_t used = mem_get_u32(g_map.pool.data() + 4);
    const size_t n = std::strlen(name) + 1;
    g_map.pool.resize(used + n);
    std::memcpy(g_map.pool.data() + used, name, n);
    // The count must be raised before the search below: fmap_name_text refuses offsets beyond it,
    // so the new name would compare as empty and be filed in the wrong place.
    mem_put_u32(g_map.pool.data() + 4, static_cast<uint32_t>(used + n));
    auto at = std::lower_bound(g_map.names.begin(), g_map.names.end(), used, [](uint32_t a, uint32_t b) {
        return str_compare_bytes_nocase(fmap_name_text(a), fmap_name_text(b)) < 0;
    });
    // Inserted where the search points, which keeps the index in alphabetical order without regard
    // to case.
    g_map.names.insert(at, used);
    g_map.flags |= FMAP_CHANGED;
    return used;
}

// Sizes are not compared: one record of the pair at any size is enough.
int fmap_pair_listed(int list, uint32_t source, uint32_t target) {
    for (const FmapRecord& r : g_map.lists[list])
        if (r.source == source && r.target == target) return 1;
    return 0;
}

void fmap_put_record(int list, const FmapRecord& r) {
    std::vector<FmapRecord>& l = g_map.lists[list];
    size_t at = 0;
    bool pair = false;
    for (size_t i = 0; i < l.size(); ++i) {
        const bool same = l[i].source == r.source && l[i].target == r.target;
        // At most one record exists for a pair and size, so a later one takes the place of the
        // earlier.
        if (same && l[i].source_size == r.source_size) {
            l[i] = r;
            return;
        }
        // The pair's records stay together in size order; a new pair goes
        // after the records of every source offset not above its own.
        if (same) {
            // With sizes 10 and 14 listed for a pair, a record for 12 goes between them. A new
            // pair of source 20 among sources 8, 20 and 40 goes just before 40.
            if (!pair) at = i;
            pair = true;
            if (l[i].source_size < r.source_size) at = i + 1;
        } else if (!pair && l[i].source <= r.source) {
            at = i + 1;
        }
    }
    l.insert(l.begin() + static_cast<std::ptrdiff_t>(at), r);
    g_map.flags |= FMAP_CHANGED;
}

// Pool, names and lists go together, because the other three hold offsets into the pool. The
// created state and the flags stay.
void fmap_clear_lists() {
    empty_pool(&g_map.pool);
    g_map.names.clear();
    g_map.lists[0].clear();
    g_map.lists[1].clear();
}

// ---- the object ----

int fmap_init() {
    g_map = FontMap{};
    empty_pool(&g_map.pool);
    g_map.created = true;
    return 0;
}

void fmap_shutdown() { g_map = FontMap{}; }
int fmap_exists() { return g_map.created ? 1 : 0; }
int fmap_is_loaded() { return g_map.created && (g_map.flags & FMAP_LOADED) ? 1 : 0; }

void fmap_reset() {
    if (!g_map.created) return;
    // Loading sets the changed flag as well, so a reset after a load always empties the lists.
    if (g_map.flags & FMAP_CHANGED) fmap_clear_lists();
    // With the loaded flag cleared, the next fmap_load_for_piece loads again.
    g_map.flags &= ~(FMAP_CHANGED | FMAP_LOADED);
    cmap_reset();
}

// Loads once; further calls return 0 until a reset. The compiled map comes first, since taking it
// replaces the lists, and the text file is then read on top of it.
int fmap_load_for_piece(int file) {
    if (!g_map.created || (g_map.flags & FMAP_LOADED)) return 0;
    // A damaged compiled map counts as none: the text file still applies.
    load_compiled(file);
    // Set before the text file is read, so the map counts as loaded even when the file layer
    // reports an error.
    g_map.flags |= FMAP_CHANGED | FMAP_LOADED;
    return read_text_file();
}

int fmap_map_font(char* name, int name_size, int* size, int* charmap, int target_platform, const char* source,
                  int source_size, int source_platform) {
    // The outputs first receive the source's own name and size, so a caller can use them whatever
    // the answer, FMAP_NONE included.
    if (size) *size = source_size;
    if (charmap) *charmap = 1;
    str_copy(name, source ? source : "", name_size);
    const int list = fmap_list_of(source_platform, target_platform);
    if (!g_map.created || list < 0 || !source || !*source) return FMAP_NONE;
    std::vector<FmapRecord>& l = g_map.lists[list];
    const uint32_t own = fmap_find_name(source);
    int answer = FMAP_NONE;
    // Tried in this order: an installed target of the font's own records, an installed target of
    // the default records, then the font's own first record though it was not found installed. A
    // font without records can only be mapped by default.
    const FmapRecord* r = own ? installed_target(l, own, target_platform) : nullptr;
    if (r) answer = FMAP_OWN_LINE;
    if (!r && (r = installed_target(l, FMAP_DEFAULT_NAME, target_platform))) answer = FMAP_BY_DEFAULT;
    if (!r && own && (r = first_record(l, own))) {
        // Only 0x10 is set, which records the use without claiming that the font is installed.
        mark_pair(l, *r, 0x10);
        answer = FMAP_FIRST;
    }
    if (r) take_record(l, *r, name, name_size, size, charmap);
    return answer;
}

int fmap_swap_block(uint16_t tag, uint8_t* data, int32_t length, int direction) {
    if (!data || length < 0) return SWAP_ERR_DAMAGED;
    // A tag of 0 means that the data is a whole tagged list, whose blocks are then visited one by
    // one; any other tag means a single block.
    if (tag) return swap_one(tag, data, length, direction);
    return swap_walk_tagged(data, direction, swap_visit, nullptr, length);
}
