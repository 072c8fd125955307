// Text style tables: reading a file's stored table and its byte order.
#include "present/txtstyle.h"

#include <cstring>
#include <new>

#include "present/fmap.h"
#include "present/fname.h"
#include "shell/mem.h"
#include "store/nd.h"
#include "store/rm.h"
#include "store/swap.h"

namespace {

// Keeps one table of text styles for each of 26 files, reads it from the file's stored object,
// converts stored blocks between byte orders, and creates and frees styles at run time.
// txt_load_styles fetches the object and txt_read_style_table parses it, mapping fonts and
// checking links on the way. Styles are numbered from 1, with style n at index n - 1.
// txt_styles_init must come first: until then file_ok turns every file away.
constexpr int kFiles = 26;
constexpr int kStyleTableWord = 25;
constexpr int kHeaderSize = 24, kStoredStyle = 84;
// Clears bits 24, 25, 26 and 28 of style 1's given bits and keeps the rest.
constexpr uint32_t kStyleOneMask = 0xE8FFFFFF;
constexpr int kNavigate = 13;
constexpr uint16_t kLinkParent = 3;

// `present` is set by a successful read and by the first style made at run time; txt_free_styles
// uses it to tell whether the shared fonts are still needed.
struct StyleTable {
    bool present = false;
    std::vector<TextStyle> records;
    uint16_t file_flags = 0;
    uint16_t default_style = 0;
};
StyleTable* g_tables = nullptr;

bool file_ok(int file) { return g_tables && file >= 0 && file < kFiles; }

// The stored table's parts, checked to lie inside the object.
struct StoredTable {
    // The pointers lead into the caller's block and own nothing, so they last only as long as that
    // block stays locked.
    const uint8_t* base = nullptr;
    int32_t size = 0;
    const uint8_t* fonts = nullptr;
    int32_t fonts_size = 0;
    const uint8_t* names = nullptr;
    int32_t names_size = 0;
};

// The fonts follow the styles and the names follow the fonts. With the fonts at 200, 40 bytes of
// them and 30 of names, the names start at 240 and the block must hold 270 bytes. The sum is made
// in 64 bits so that large stored values cannot wrap past the test. The caller must already know
// that the header is there.
bool locate_tables(const uint8_t* p, int32_t size, StoredTable* t) {
    const uint64_t at = mem_get_u32(p + 6), names = mem_get_u32(p + 10), fonts = mem_get_u32(p + 14);
    t->base = p;
    t->size = size;
    if (at + fonts + names > static_cast<uint64_t>(size)) return false;
    t->fonts = p + at;
    t->fonts_size = static_cast<int32_t>(fonts);
    t->names = p + at + fonts;
    t->names_size = static_cast<int32_t>(names);
    return true;
}

// Needs the 84 fixed bytes at p. The id in the first two bytes, the tab stops behind the record
// and the point size are filled in or used elsewhere.
void read_style(const uint8_t* p, TextStyle* s) {
    auto u16 = [&](int at) { return mem_get_u16(p + at); };
    auto i16 = [&](int at) { return static_cast<int16_t>(mem_get_u16(p + at)); };
    s->given = mem_get_u32(p + 2);
    s->color = mem_get_u32(p + 6);
    s->number_format = mem_get_u32(p + 10);
    s->record_flags = u16(14);
    s->kind = u16(16);
    s->trigger = p[18];
    s->kept_byte = p[19];
    s->face = u16(20);
    s->alignment = u16(22);
    s->indent = i16(24);
    s->left = i16(26);
    s->right = i16(28);
    s->tab_count = i16(30);
    s->cursor = i16(32);
    s->kept_word = u16(34);
    s->linked_icon = u16(36);
    s->font_name_id = u16(38);
    s->font_id = u16(40);
    std::memcpy(s->kept40, p + 42, sizeof s->kept40);
    s->kept_last = u16(82);
}

// A link survives only to a Navigate icon under node 3 of the same file.
void check_link(TextStyle* s, int file) {
    // Links in files 24 and 25 are kept without a check.
    if (!(s->given & TXS_LINK) || file == 24 || file == 25) return;
    const NodeId target = nd_make_id(file, s->linked_icon);
    // The order matters: the type and parent are asked for only once the node is known to be
    // valid.
    if (s->linked_icon && nd_is_valid(target) && nd_get_type(target) == kNavigate &&
        nd_number_of(nd_get_parent(target)) == kLinkParent)
        return;
    s->linked_icon = 0;
    s->given &= ~TXS_LINK;
}

// The stored style's font name and font become program-wide ids.
int map_fonts(TextStyle* s, const StoredTable& t) {
    if (!(s->given & (TXS_FONT | TXS_SIZE))) {
        // Zeroed so that the file's own numbers are not later taken for program-wide ids.
        s->font_name_id = s->font_id = 0;
        return 0;
    }
    // The name goes first, because mapping the font needs the program-wide name id.
    const int name = fname_map_stored(s->font_name_id, t.names, t.names_size);
    if (name < 0) return TXS_ERR_DAMAGED;
    const int font = tfont_map_stored(s->font_id, t.fonts, t.fonts_size, static_cast<uint16_t>(name));
    if (font < 0) return TXS_ERR_DAMAGED;
    s->font_name_id = static_cast<uint16_t>(name);
    s->font_id = static_cast<uint16_t>(font);
    // The point size comes from the mapped font and not from the stored record. tfont_release
    // pairs with a tfont_get that gave a record.
    if (FontRecord* r = tfont_get(s->font_id)) {
        s->size = static_cast<int16_t>(font_record_points(r));
        tfont_release();
    }
    return 0;
}

int read_styles(const uint8_t* p, int32_t size, int file, StyleTable* out) {
    StoredTable t;
    if (size < kHeaderSize || !locate_tables(p, size, &t)) return TXS_ERR_DAMAGED;
    const int count = mem_get_u16(p + 2);
    int32_t at = kHeaderSize;
    uint16_t last_id = 0;
    for (int i = 0; i < count; ++i) {
        if (at + kStoredStyle > size) return TXS_ERR_DAMAGED;
        const uint16_t id = mem_get_u16(p + at);
        // Ids must rise strictly from 1, so zero, duplicates and disorder count as damage. It also
        // means the resize below only ever grows the table: ids 1 and 4 give four records.
        if (id <= last_id) return TXS_ERR_DAMAGED;
        last_id = id;
        out->records.resize(id);   // missing ids are zero-filled records, not in use
        // This reference holds for one turn of the loop only, as the next resize may move the
        // records.
        TextStyle& s = out->records[id - 1];
        read_style(p + at, &s);
        // A record with 3 tab stops takes 84 + 6 = 90 bytes, all of which must lie inside the
        // block.
        if (s.tab_count < 0 || at + kStoredStyle + 2 * s.tab_count > size) return TXS_ERR_DAMAGED;
        for (int k = 0; k < s.tab_count; ++k)
            s.tabs.push_back(static_cast<int16_t>(mem_get_u16(p + at + kStoredStyle + 2 * k)));
        at += kStoredStyle + 2 * s.tab_count;
        if (int rc = map_fonts(&s, t)) return rc;
        check_link(&s, file);
        if (id == 1) s.given &= kStyleOneMask;
        // Bit 1 of the file flags is set if any style has either of these bits, and the header's
        // stored flags are or-ed in after the loop.
        if (s.record_flags & (0x04 | 0x20)) out->file_flags |= 1;
    }
    out->file_flags |= mem_get_u16(p + 4);
    out->default_style = mem_get_u16(p + 18);
    out->present = true;
    return 0;
}

// ---- byte order ----

void swap_style(uint8_t* p) {
    // The id is bytes 0 to 1, the three long values 2 to 13 and the words 14 to 17 and 20 to 41.
    // Bytes 18 and 19 are single values without a byte order.
    swap_fix_u16(p);
    swap_fix_u32_array(p + 2, 3);
    swap_fix_u16_array(p + 14, 2);
    swap_fix_u16_array(p + 20, 11);
}

}  // namespace

int txt_styles_init() {
    // A second call keeps the existing tables, and a failed allocation gives 0 instead of an
    // exception.
    if (!g_tables) g_tables = new (std::nothrow) StyleTable[kFiles];
    return g_tables ? 1 : 0;
}

void txt_styles_shutdown() {
    delete[] g_tables;
    g_tables = nullptr;
    fname_free_all();
    tfont_free_all();
}

int txt_load_styles(int file) {
    if (!file_ok(file)) return 8;
    if (int rc = fmap_load_for_piece(file)) return rc;
    // From here on a failure leaves the file without styles; a failure above leaves its old table
    // in place.
    g_tables[file] = StyleTable{};
    const uint16_t number = nd_get_header_word(file, kStyleTableWord);
    // A file without a style table has no styles.
    if (!number) return 0;
    // The file goes in the upper 16 bits: file 2 with number 5 is 0x00020005.
    const uint32_t id = (static_cast<uint32_t>(file) << 16) | number;
    MemHandle h = rm_load_object(id);
    if (!h) {
        const int rc = rm_last_error();
        // A failed load never returns 0, even if the store reports no error, so it cannot pass for
        // a file without styles.
        return rc ? rc : TXS_ERR_MISSING;
    }
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(h));
    // If the lock fails, the null pointer and zero size come back as TXS_ERR_KIND.
    const int rc = txt_read_style_table(file, p, p ? mem_get_size(h) : 0);
    mem_unlock(h);
    rm_unlock_object(id, 0);
    return rc;
}

int txt_read_style_table(int file, const uint8_t* p, int32_t size) {
    if (!file_ok(file)) return 8;
    if (!p || size < 2 || mem_get_u16(p) != TXS_TABLE_KIND) return TXS_ERR_KIND;
    // Parsed into a local table, so that a damaged block leaves the file's current table as it
    // was.
    StyleTable table;
    const int rc = read_styles(p, size, file, &table);
    if (!rc) g_tables[file] = std::move(table);
    return rc;
}

void txt_free_styles(int file) {
    if (!file_ok(file)) return;
    g_tables[file] = StyleTable{};
    // Fonts and names are shared between files, so they go only when no table of files 1 to 25 is
    // present; file 0 does not count.
    for (int f = 1; f < kFiles; ++f)
        if (g_tables[f].present) return;
    fname_free_all();
    tfont_free_all();
}

// Converts in place, so after an error the block may be partly converted and must not be used.
int txt_swap_style_table(uint8_t* block, int32_t size, int to_native) {
    if (!block || size < kHeaderSize) return SWAP_ERR_DAMAGED;
    auto header = [&] {
        swap_fix_u16_array(block, 3);
        swap_fix_u32_array(block + 6, 3);
        swap_fix_u16_array(block + 18, 3);
    };
    // Counts and offsets can be read only in native order, so the header is swapped before they
    // are read on the way in and after that on the way out.
    if (to_native) header();
    const int count = mem_get_u16(block + 2);
    StoredTable t;
    const bool placed = locate_tables(block, size, &t);
    if (!to_native) header();
    if (!placed) return SWAP_ERR_DAMAGED;
    int32_t at = kHeaderSize;
    for (int i = 0; i < count; ++i) {
        if (at + kStoredStyle > size) return SWAP_ERR_DAMAGED;
        // The tab count follows the same rule: the value read before the swap serves going out,
        // the one read after it coming in.
        int tabs = static_cast<int16_t>(mem_get_u16(block + at + 30));
        swap_style(block + at);
        if (to_native) tabs = static_cast<int16_t>(mem_get_u16(block + at + 30));
        if (tabs < 0 || at + kStoredStyle + 2 * tabs > size) return SWAP_ERR_DAMAGED;
        swap_fix_u16_array(block + at + kStoredStyle, tabs);
        at += kStoredStyle + 2 * tabs;
    }
    uint8_t* fonts = const_cast<uint8_t*>(t.fonts);
    uint8_t* names = const_cast<uint8_t*>(t.names);
    if (t.fonts_size && tfont_swap_stored(fonts, t.fonts_size, to_native)) return SWAP_ERR_DAMAGED;
    if (t.names_size && fname_swap_stored(names, t.names_size, to_native)) return SWAP_ERR_DAMAGED;
    return 0;
}

// Counts slots, including those not in use, so it is also the highest style number.
int txt_style_count(int file) { return file_ok(file) ? static_cast<int>(g_tables[file].records.size()) : 0; }
uint16_t txt_default_style(int file) { return file_ok(file) ? g_tables[file].default_style : 0; }
uint16_t txt_file_flags(int file) { return file_ok(file) ? g_tables[file].file_flags : 0; }

// The pointer leads into the vector, so it is lost when a new style makes the table grow or the
// table is replaced. Records not in use are returned too.
TextStyle* txt_style_record(uint16_t style, int file) {
    if (!file_ok(file) || style == 0 || style > g_tables[file].records.size()) return nullptr;
    return &g_tables[file].records[style - 1];
}

uint16_t txt_new_style(uint16_t kind, int file) {
    if (!file_ok(file)) return 0;
    std::vector<TextStyle>& r = g_tables[file].records;
    size_t i = 0;
    while (i < r.size() && (r[i].record_flags & TXS_IN_USE)) ++i;
    // The highest index allowed is 65534, which gives style 65535, the largest a 16-bit number
    // holds. With styles 1 and 3 in use, the search stops at index 1 and returns style 2.
    if (i >= 0xFFFF) return 0;
    if (i == r.size()) r.emplace_back();
    r[i] = TextStyle{};
    r[i].record_flags = TXS_IN_USE | TXS_RUNTIME;
    r[i].kind = kind;
    g_tables[file].present = true;
    return static_cast<uint16_t>(i + 1);
}

uint16_t txt_new_temp_style(uint16_t kind, int file) {
    const uint16_t id = txt_new_style(kind, file);
    // A failed creation gives 0, for which there is no record, so the 0 is simply passed on.
    if (TextStyle* s = txt_style_record(id, file)) s->record_flags |= TXS_TEMPORARY;
    return id;
}

// The slot stays in the table, so the numbers of the other styles do not shift; with its flags at
// 0 it can be given out again by txt_new_style.
void txt_free_style(uint16_t style, int file) {
    if (TextStyle* s = txt_style_record(style, file)) {
        s->tabs.clear();
        s->tab_count = 0;
        s->record_flags = 0;
    }
}
