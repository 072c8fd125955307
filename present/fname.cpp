// The font-name and font tables (see fname.h).
#include "present/fname.h"

#include <cstring>
#include <vector>

#include "present/fmap.h"
#include "shell/hash.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "store/swap.h"

namespace {

// One font under its two platform names. An empty name is one not known yet, which derive may fill
// in. The hash must match the name as stored, so names are changed through store_name.
struct NameEntry {
    char name[2][FONT_FACE_SIZE] = {};   // [0] kind 1, [1] kind 2
    uint32_t hash[2] = {};
    uint16_t flags = 0;
};

struct FontTableEntry {
    FontRecord record;
    uint16_t name_id = 0;
};

// An id is the position plus one, with 0 for none. Entries are removed only all together, so ids
// stay valid until fname_free_all, but adding one can move the entries and end pointers to them.
std::vector<NameEntry> g_names;
std::vector<FontTableEntry> g_fonts;

constexpr uint16_t kCurrentForm = 0xFFFF;
constexpr int kCurrentHeader = 128, kCurrentEntry = 128, kOlderHeader = 4, kOlderEntry = 64;
constexpr int kFlagsAt = 64;

NameEntry* entry(uint16_t id) { return id >= 1 && id <= g_names.size() ? &g_names[id - 1] : nullptr; }
int slot(int kind) { return kind == FNAME_THIS ? 0 : 1; }

void store_name(NameEntry* e, int kind, const char* name) {
    str_copy(e->name[slot(kind)], name ? name : "", FONT_FACE_SIZE);
    e->hash[slot(kind)] = hash_string_nocase(e->name[slot(kind)]);
}

// Derives the missing name of one kind through the font map.
void derive(NameEntry* e, int kind) {
    const int other = kind == FNAME_THIS ? FNAME_OTHER : FNAME_THIS;
    // Nothing is done when the name is known, when there is no name to map from, or while the map
    // is absent; in the last case a later call tries again.
    if (e->name[slot(kind)][0] || !e->name[slot(other)][0] || !fmap_exists()) return;
    char mapped[FONT_FACE_SIZE];
    int charmap = 1;
    const int target = kind == FNAME_THIS ? FMAP_WIN : FMAP_MAC;
    // Size 0 asks for the name alone. When the map has no match it answers with the source's own
    // name, so the missing name becomes the same as the known one.
    fmap_map_font(mapped, sizeof mapped, nullptr, &charmap, target, e->name[slot(other)], 0, target == FMAP_WIN ? FMAP_MAC : FMAP_WIN);
    e->flags = static_cast<uint16_t>((e->flags | FNAME_LOOKED_UP) & ~FNAME_CHARMAP);
    if (charmap) e->flags |= FNAME_CHARMAP;
    if (mapped[0]) store_name(e, kind, mapped);
}

// A stored table's form: where entry `id` lies and how long it is.
struct StoredForm {
    bool current = false;
    uint16_t version = 0, count = 0, entry_size = 0;
    int32_t first = 0, stride = 0;
};

bool read_form(const uint8_t* t, int32_t size, StoredForm* f) {
    if (size < 2) return false;
    f->current = mem_get_u16(t) == kCurrentForm;
    if (f->current) {
        if (size < kCurrentHeader) return false;
        f->version = mem_get_u16(t + 2);
        f->count = mem_get_u16(t + 4);
        f->entry_size = mem_get_u16(t + 6);
        f->first = kCurrentHeader;
        f->stride = kCurrentEntry;
        return true;
    }
    if (size < kOlderHeader) return false;
    f->count = mem_get_u16(t);
    f->entry_size = mem_get_u16(t + 2);
    f->first = kOlderHeader;
    f->stride = f->entry_size;
    return f->entry_size > 0 && f->entry_size <= kOlderEntry;
}

// A stored 32-byte name field, which need not hold its NUL: cut to end
// within the field.
void name_field(const uint8_t* field, char* out) {
    const void* end = std::memchr(field, 0, FONT_FACE_SIZE);
    const size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - field) : FONT_FACE_SIZE - 1;
    std::memcpy(out, field, n);
    out[n] = 0;
}

uint16_t add_entry(int kind, const char* name, uint16_t flags) {
    NameEntry e;
    store_name(&e, kind, name);
    e.flags = flags;
    g_names.push_back(e);
    return static_cast<uint16_t>(g_names.size());
}

}  // namespace

// ---- font names ----

uint16_t fname_find(int kind, const char* name) {
    // Entries added under the other platform's name alone get this platform's name first; without
    // that, a search by this platform's name would miss them and the font could be added twice.
    for (NameEntry& e : g_names) derive(&e, FNAME_THIS);
    const uint32_t h = hash_string_nocase(name ? name : "");
    for (size_t i = 0; i < g_names.size(); ++i) {
        const NameEntry& e = g_names[i];
        if (e.hash[slot(kind)] == h && e.name[slot(kind)][0] && str_compare_bytes_nocase(e.name[slot(kind)], name) == 0)
            return static_cast<uint16_t>(i + 1);
    }
    return 0;
}

uint16_t fname_add(int kind, const char* name) {
    // Duplicates are not looked for here, so search with fname_find first. The limit keeps the new
    // id within 16 bits.
    if (!name || !*name || g_names.size() >= 0xFFFF) return 0;
    return add_entry(kind, name, kind == FNAME_THIS ? FNAME_FROM_THIS : FNAME_FROM_OTHER);
}

void fname_set(uint16_t id, int kind, const char* name, uint16_t flags) {
    if (NameEntry* e = entry(id)) {
        store_name(e, kind, name);
        // Flags of 0 leave the entry's flags alone here, whereas fname_set_flags stores whatever
        // it is given, 0 included.
        if (flags) e->flags = flags;
    }
}

void fname_get(uint16_t id, int kind, char* buffer, int size) {
    if (size > 0) buffer[0] = 0;
    NameEntry* e = entry(id);
    if (!e) return;
    derive(e, kind);
    str_copy(buffer, e->name[slot(kind)], size);
}

uint16_t fname_flags(uint16_t id) {
    NameEntry* e = entry(id);
    if (!e) return 0;
    derive(e, FNAME_THIS);
    return e->flags;
}

void fname_set_flags(uint16_t id, uint16_t bits) {
    if (NameEntry* e = entry(id)) e->flags = bits;
}

int fname_count() { return static_cast<int>(g_names.size()); }

int fname_map_stored(uint16_t stored_id, const uint8_t* table, int32_t size) {
    if (stored_id == 0) return 0;
    StoredForm f;
    if (!table || !read_form(table, size, &f) || stored_id > f.count) return FNAME_DAMAGED;
    // Ids count from 1: in the current form id 3 starts at 128 + 2 * 128 = 384, and the table must
    // reach 512 to hold it.
    const int64_t at = f.first + static_cast<int64_t>(stored_id - 1) * f.stride;
    if (at + f.stride > size) return FNAME_DAMAGED;
    // Zeroed because an older entry can be shorter than both names: with 32-byte entries the
    // second name then reads as empty.
    uint8_t e[kCurrentEntry] = {};
    std::memcpy(e, table + at, static_cast<size_t>(f.stride));
    char other[FONT_FACE_SIZE], mine[FONT_FACE_SIZE];
    name_field(e, other);
    name_field(e + FONT_FACE_SIZE, mine);
    const uint16_t stored_flags = f.current && f.version >= 1 ? mem_get_u16(e + kFlagsAt) : 0;
    // This platform's name is the key when there is one; the other is used only in its absence.
    // With neither, the answer is 0, not damage.
    const bool by_mine = mine[0] != 0;
    const char* key = by_mine ? mine : other;
    if (!*key) return 0;
    if (uint16_t id = fname_find(by_mine ? FNAME_THIS : FNAME_OTHER, key)) return id;
    const uint16_t flags = by_mine ? stored_flags : FNAME_FROM_OTHER;
    const uint16_t id = fname_add(by_mine ? FNAME_THIS : FNAME_OTHER, key);
    if (!id) return 0;
    const char* second = by_mine ? other : mine;
    if (*second)
        fname_set(id, by_mine ? FNAME_OTHER : FNAME_THIS, second, flags);
    else
        fname_set_flags(id, flags);
    return id;
}

int fname_swap_stored(uint8_t* table, int32_t size, int to_native) {
    if (size < 2) return SWAP_ERR_DAMAGED;
    // The marker 0xFFFF reads the same in both byte orders, so the form is known before any word
    // is swapped.
    const bool current = mem_get_u16(table) == kCurrentForm;
    const int words = current ? 4 : 2;
    if (size < (current ? kCurrentHeader : kOlderHeader)) return SWAP_ERR_DAMAGED;
    // read_form needs native words, so the header is swapped before it when converting to native
    // and after it otherwise.
    if (to_native) swap_fix_u16_array(table, words);
    StoredForm f;
    const bool ok = read_form(table, size, &f);
    if (!to_native) swap_fix_u16_array(table, words);
    if (!ok) return SWAP_ERR_DAMAGED;
    // Names are bytes and need no swapping; only entries of version 1 and up hold a flags word, so
    // other tables are finished with the header.
    if (!f.current || f.version < 1) return 0;
    for (int32_t i = 0; i < f.count; ++i) {
        const int64_t at = f.first + static_cast<int64_t>(i) * f.stride;
        if (at + f.stride > size) return SWAP_ERR_DAMAGED;
        swap_fix_u16(table + at + kFlagsAt);
    }
    return 0;
}

void fname_free_all() {
    g_names.clear();
    g_names.shrink_to_fit();
}

// ---- fonts ----

uint16_t tfont_add(uint16_t font_name_id, const FontRecord* record) {
    if (g_fonts.size() >= 0xFFFF) return 0;
    g_fonts.push_back({*record, font_name_id});
    return static_cast<uint16_t>(g_fonts.size());
}

uint16_t tfont_find_by_points(uint16_t font_name_id, int points) {
    for (size_t i = 0; i < g_fonts.size(); ++i)
        if (g_fonts[i].name_id == font_name_id && font_record_points(&g_fonts[i].record) == points)
            return static_cast<uint16_t>(i + 1);
    return 0;
}

uint16_t tfont_find_by_pixels(uint16_t font_name_id, int pixels) {
    for (size_t i = 0; i < g_fonts.size(); ++i) {
        const FontRecord& r = g_fonts[i].record;
        if (g_fonts[i].name_id == font_name_id && (r.flags & FONT_FLAG_PIXELS) && r.pixel_size == pixels)
            return static_cast<uint16_t>(i + 1);
    }
    return 0;
}

// The pointer leads into g_fonts and is good only until the next tfont_add or tfont_free_all.
FontRecord* tfont_get(uint16_t id) { return id >= 1 && id <= g_fonts.size() ? &g_fonts[id - 1].record : nullptr; }
void tfont_release() {}
uint16_t tfont_name_id(uint16_t id) { return id >= 1 && id <= g_fonts.size() ? g_fonts[id - 1].name_id : 0; }
int tfont_count() { return static_cast<int>(g_fonts.size()); }

int tfont_map_stored(uint16_t stored_id, const uint8_t* table, int32_t size, uint16_t font_name_id) {
    if (stored_id == 0) return 0;
    if (!table || size < 4 || stored_id > mem_get_u16(table)) return FNAME_DAMAGED;
    const int entry_size = mem_get_u16(table + 2);
    // After two header words, count and entry size, each entry is one word and then the record.
    // With 20-byte entries, id 2 starts at 24 and its record at 26.
    const int64_t at = 4 + static_cast<int64_t>(stored_id - 1) * entry_size;
    // The version word must lie within the table before it can be read; the full entry is checked
    // once the version gives its record size.
    if (at + 4 > size) return FNAME_DAMAGED;
    const uint8_t* stored = table + at + 2;
    const int version = mem_get_u16(stored);
    if (version < 1 || version > 3 || entry_size < 2 + font_stored_size(version) || at + entry_size > size)
        return FNAME_DAMAGED;
    int pixels = 0;
    const int value = font_stored_points(stored, entry_size - 2, &pixels);
    // The value is in pixels or points as font_stored_points reports, and each unit has its own
    // search. A match under the same name id is reused instead of adding a second entry.
    const uint16_t found = pixels ? tfont_find_by_pixels(font_name_id, value) : tfont_find_by_points(font_name_id, value);
    if (found) return found;
    FontRecord r;
    if (!font_record_from_stored(stored, entry_size - 2, font_name_id, &r)) return FNAME_DAMAGED;
    if (!(r.flags & (FONT_FLAG_PIXELS | FONT_FLAG_CREATED))) r.flags |= FONT_FLAG_CREATED;
    return tfont_add(font_name_id, &r);
}

int tfont_swap_stored(uint8_t* table, int32_t size, int to_native) {
    if (size < 4) return SWAP_ERR_DAMAGED;
    if (to_native) swap_fix_u16_array(table, 2);
    const int count = mem_get_u16(table), entry_size = mem_get_u16(table + 2);
    if (!to_native) swap_fix_u16_array(table, 2);
    // Entries are walked as they are found: by the table's entry size,
    // which must hold each entry's record.
    for (int i = 0; i < count; ++i) {
        const int64_t at = 4 + static_cast<int64_t>(i) * entry_size;
        if (at + entry_size > size || entry_size < 4) return SWAP_ERR_DAMAGED;
        uint8_t* entry = table + at;
        // A version of 0 means the record could not be converted. The entry's leading word lies
        // outside the record and is swapped separately below.
        const int version = font_swap_stored(entry + 2, entry_size - 2, to_native);
        if (!version) return SWAP_ERR_DAMAGED;
        swap_fix_u16(entry);
    }
    return 0;
}

void tfont_free_all() {
    g_fonts.clear();
    g_fonts.shrink_to_fit();
}
