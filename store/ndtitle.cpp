// Icon titles: the title pool of a file, the stored title hash used to
// find an icon by its title, and the one-time conversion of titles
// written in the other character set.
#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/keyset.h"
#include "shell/str.h"
#include "store/ndint.h"
#include "store/rm.h"

namespace {

constexpr int kReduced = 410;   // bytes of a title reduced to half-width characters
constexpr int kTitleBuffer = 1024;

// Empty by default, which makes map_converts false and leaves stored titles as they are.
NdCharMap g_map;
NdNavigateTitle g_navigate = nullptr;

// True only when `translate` is set, so callers that have tested this may call it without a check.
bool map_converts() { return g_map.converts_stored && g_map.translate && g_map.converts_stored(); }

// Lower case as the system's CharLowerA does it: letters of the single-byte
// code page; double-byte characters are left alone.
void lower_text(char* text) {
    bool dbcs = str_is_dbcs_code_page() != 0;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
        if (dbcs && str_is_lead_byte(*p)) {
            // A lead byte right before the terminator ends the loop; skipping its partner would
            // step over the terminator and run past the text.
            if (!p[1]) break;
            ++p;
            continue;
        }
        // The ranges beyond ASCII match Windows-1252, where 0xD7 is the multiplication sign and
        // has no lower case. They apply only to single-byte code pages, since in double-byte ones
        // these values can be lead bytes.
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<unsigned char>(*p + 32);
        else if (!dbcs && *p >= 0xC0 && *p <= 0xDE && *p != 0xD7)
            *p = static_cast<unsigned char>(*p + 32);
        else if (!dbcs && (*p == 0x8A || *p == 0x8C || *p == 0x8E))
            *p = static_cast<unsigned char>(*p + 16);
        else if (!dbcs && *p == 0x9F)
            *p = 0xFF;
    }
}

void reduce(const char* title, char* out) { str_to_halfwidth(title, out, kReduced, 0xF); }

// Reads the offset without starting a conversion. convert_titles needs this form:
// nd_get_title_offset would call it again while keys_b is still set, without end.
uint32_t title_offset_raw(NodeId id) { return nd_get_title_bits(id); }

// Copies the text at a pool offset; false when the pool cannot be had.
bool pool_text(NdFile* f, uint32_t offset, char* buffer, int size) {
    buffer[0] = 0;
    if (!tpool_is_valid(&f->titles)) return false;
    tpool_get_text(&f->titles, offset, buffer, static_cast<uint32_t>(size));
    return true;
}

// A title as it compares: translated when the node still waits for the
// conversion of its file.
bool compare_text(NodeId id, char* buffer, int size) {
    NdFile* f = nd_open_record(nd_file_of(id));
    // Comes before the keys_b test below because it may run the conversion, which clears keys_b;
    // testing earlier could translate a title twice.
    uint32_t offset = nd_get_title_offset(id);
    if (!f || !offset || nd_number_of(id) < ND_FIRST_TITLED || !pool_text(f, offset, buffer, size)) return false;
    // Translates only the copy in the buffer; the pool keeps its text.
    if (map_converts() && f->keys_b && set_contains(f->keys_b, nd_number_of(id)))
        g_map.translate(buffer, static_cast<int32_t>(std::strlen(buffer)));
    return buffer[0] != 0;
}

void translate_in_pool(NdFile* f, uint32_t offset) {
    uint8_t* base;
    uint32_t used = tpool_lock_data(&f->titles, 1, &base);
    // Offsets inside the pool's header or past its used bytes are ignored, and strnlen keeps an
    // unterminated last title within the used part.
    if (base && offset >= TPOOL_HEADER && offset < used) {
        char* text = reinterpret_cast<char*>(base + offset);
        g_map.translate(text, static_cast<int32_t>(strnlen(text, used - offset)));
    }
    if (base) tpool_unlock(&f->titles);
}

// Once per file: titles still in the other character set are translated
// in the pool and their hashes renewed.
void convert_titles(int file, NdFile* f) {
    // When the map does not convert, the key set stays loaded and a later call can still do the
    // work.
    if (!f->keys_b || !map_converts() || !tpool_is_valid(&f->titles)) return;
    // Icons can share one pool text. If nodes 12 and 40 both point to offset 0x200, node 12
    // translates it, and a second pass for node 40 would garble text already converted.
    std::vector<uint32_t> done;
    int32_t count = set_get_count(f->keys_b);
    std::vector<uint16_t> numbers;
    // Set positions count from 1.
    for (int32_t i = 1; i <= count; ++i) numbers.push_back(set_get(f->keys_b, i));
    std::sort(numbers.begin(), numbers.end());
    for (uint16_t n : numbers) {
        NodeId id = nd_make_id(file, n);
        uint32_t offset = title_offset_raw(id);
        if (!offset || std::find(done.begin(), done.end(), offset) != done.end()) continue;
        translate_in_pool(f, offset);
        char text[kTitleBuffer];
        pool_text(f, offset, text, sizeof text);
        // The hash is taken from the translated text, which is what later searches compare with.
        nd_set_title_hash(id, nd_title_hash(text));
        if (f->keys_a && g_map.needs_mapping && g_map.needs_mapping(text)) set_add(f->keys_a, n);
        done.push_back(offset);
    }
    // The header word still names the object at this point, so the unlock must come before the
    // word is zeroed. Clearing keys_b ends the conversion and keeps ndtitle_close from unlocking
    // the set again.
    rm_unlock_object(nd_object_id(file, nd_get_header_word(file, ND_WORD_KEYS_B)), 0);
    f->keys_b = 0;
    nd_set_header_word(file, ND_WORD_KEYS_B, 0);
}

MemHandle load_word(int file, int word) {
    uint16_t number = nd_get_header_word(file, word);
    return number ? rm_load_object(nd_object_id(file, number)) : 0;
}

struct FindState {
    // Already reduced to half-width by the caller; consider reduces each candidate the same way
    // before comparing.
    const char* wanted;
    uint16_t excluded;
    // Null when the caller wants just the first match; otherwise the search goes on to look for a
    // second one.
    int* unique;
    NodeId found;
};

// One candidate of a search: true when the search is over.
bool consider(FindState* s, NodeId id) {
    if (nd_number_of(id) == s->excluded) return false;
    char text[kTitleBuffer], reduced[kReduced];
    if (!compare_text(id, text, sizeof text)) return false;
    reduce(text, reduced);
    if (str_compare_nocase(reduced, s->wanted) != 0) return false;
    // Reached with a match already found only when `unique` was given, so writing through it is
    // valid. The first match is kept as the result.
    if (s->found) {
        *s->unique = 0;
        return true;
    }
    s->found = id;
    if (!s->unique) return true;
    *s->unique = 1;
    return false;
}

// The walk's convention is the reverse of consider's: 0 stops it and 1 goes on.
int find_visit(NodeId id, void* argument) { return consider(static_cast<FindState*>(argument), id) ? 0 : 1; }

struct TitleWalk {
    NdTitleVisit callback;
    void* argument;
};

int title_visit(NodeId id, void* argument) {
    auto* w = static_cast<TitleWalk*>(argument);
    char text[kTitleBuffer];
    // Leaves out icons without a pool title. For them nd_get_title can return a nonzero type
    // number while the buffer stays empty.
    if (nd_number_of(id) < ND_FIRST_TITLED || !nd_get_title_offset(id)) return 1;
    if (!nd_get_title(id, text, sizeof text) || !text[0]) return 1;
    return w->callback(id, text, w->argument);
}

}  // namespace

// The map is copied, so the caller's structure need not outlive the call; null restores the empty
// map.
void nd_set_char_map(const NdCharMap* map) { g_map = map ? *map : NdCharMap{}; }
void nd_set_navigate_title(NdNavigateTitle provider) { g_navigate = provider; }

// Titles that differ only in width or in the case of letters lower_text handles hash alike, so
// equal hashes only suggest a match.
int16_t nd_title_hash(const char* title) {
    char text[kReduced];
    reduce(title, text);
    lower_text(text);
    bool dbcs = str_is_dbcs_code_page() != 0;
    int16_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        int c = static_cast<signed char>(*p);
        // Each step multiplies by 4, adds the top bits back and the signed byte, and keeps 16
        // bits. For "ab": 97, then 0 + 97 * 4 + 98 = 486.
        h = static_cast<int16_t>((h >> 14) + h * 4 + c);
        // Of a double-byte character only the lead byte enters the hash.
        if (dbcs && str_is_lead_byte(*p) && p[1]) ++p;
    }
    // 0 is what nd_get_title_hash answers for a missing entry, so a title must not hash to it.
    return h ? h : 1;
}

int nd_load_titles(int file) {
    NdFile* f = nd_open_record(file);
    if (!f) return 0;
    // One attempt per file: after a failure titles_tried keeps later calls from loading again. The
    // key sets come in along with the pool, since the conversion needs both.
    if (!f->title_block && !f->titles_tried) {
        f->titles_tried = true;
        f->title_block = load_word(file, ND_WORD_TITLES);
        if (f->title_block) tpool_attach(&f->titles, f->title_block);
        f->keys_a = load_word(file, ND_WORD_KEYS_A);
        f->keys_b = load_word(file, ND_WORD_KEYS_B);
    }
    return f->title_block ? 1 : 0;
}

// Needs the file's header words to find the objects to unlock, so it has to run while the header
// can still be read.
void ndtitle_close(int file) {
    NdFile* f = &nd_world[file];
    if (f->title_block) {
        // The pool is detached while its block is still locked.
        tpool_detach(&f->titles);
        rm_unlock_object(nd_object_id(file, nd_get_header_word(file, ND_WORD_TITLES)), 0);
    }
    if (f->keys_a) rm_unlock_object(nd_object_id(file, nd_get_header_word(file, ND_WORD_KEYS_A)), 0);
    if (f->keys_b) rm_unlock_object(nd_object_id(file, nd_get_header_word(file, ND_WORD_KEYS_B)), 0);
    f->title_block = f->keys_a = f->keys_b = 0;
}

uint32_t nd_get_title_offset(NodeId id) {
    int file = nd_file_of(id);
    NdFile* f = nd_open_record(file);
    // The lazy trigger of the conversion: the first title asked for converts the whole file's
    // waiting titles.
    if (f && nd_load_titles(file) && f->keys_b) convert_titles(file, f);
    return title_offset_raw(id);
}

// The result is the text's length only for titles from the pool. Other icons return their type
// number or the navigate provider's answer, so callers that need text must look at the buffer, as
// title_visit does.
int nd_get_title(NodeId id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    uint32_t offset = nd_get_title_offset(id);
    NdFile* f = nd_open_record(nd_file_of(id));
    if (offset && nd_number_of(id) >= ND_FIRST_TITLED) {
        if (!f || !nd_load_titles(nd_file_of(id)) || !pool_text(f, offset, buffer, size)) return 0;
        return static_cast<int>(std::strlen(buffer));
    }
    int type = nd_get_type(id);
    if (type == ICON_NAVIGATE) {
        int own = static_cast<int>(nd_get_prop(id, 0x2030520));   // type byte 3 bit 5
        if (own) return own;
        return g_navigate ? g_navigate(id, buffer, size) : 0;
    }
    return type;
}

// `unique` is written only when something matches: 1 for a single match, 0 once a second one turns
// up. A caller that gets 0 back must not rely on it.
NodeId nd_find_by_title(int file, const char* title, uint16_t excluded, int* unique) {
    NdFile* f = nd_open_record(file);
    if (!f || !title) return 0;
    char wanted[kReduced];
    reduce(title, wanted);
    FindState s{wanted, excluded, unique, 0};
    nd_load_titles(file);
    if (!f->hash_tried) {
        f->hash_tried = true;
        nd_hold(file, nd_get_header_word(file, ND_WORD_HASH), &f->hash_table);
    }
    // Without a hash table each icon the walk visits has its title compared, starting from the
    // file's root.
    if (!f->hash_table.data) {
        nd_walk(nd_get_root(file), 7, find_visit, &s);
        return s.found;
    }
    int16_t h = nd_title_hash(wanted);
    int count = nd_get_node_count(file);
    for (int n = ND_FIRST_TITLED; n < count; ++n) {
        NodeId id = nd_make_id(file, static_cast<uint16_t>(n));
        // The hash comes first because it is cheap; consider then compares the real text, since
        // different titles can share a hash. Nodes are tried in rising order, so the lowest
        // matching number is returned.
        if (nd_get_title_hash(id) == h && consider(&s, id)) break;
    }
    return s.found;
}

void nd_walk_titles(NodeId start, int mode, NdTitleVisit callback, void* argument) {
    if (!callback) return;
    TitleWalk w{callback, argument};
    nd_walk(start, mode, title_visit, &w);
}

int16_t nd_get_title_hash(NodeId id) {
    NdFile* f = nd_open_record(nd_file_of(id));
    int32_t at = 2 * static_cast<int32_t>(nd_number_of(id));
    // Node 10 uses bytes 20 and 21, so the table must have at least 22.
    if (!f || !f->hash_table.data || at + 2 > f->hash_table.size) return 0;
    return static_cast<int16_t>(mem_get_u16(f->hash_table.data + at));
}

void nd_set_title_hash(NodeId id, int16_t hash) {
    int file = nd_file_of(id);
    NdFile* f = nd_open_record(file);
    if (!f) return;
    // The conversion can get here before any search has loaded the table, so it is loaded on
    // demand, sharing the single attempt with nd_find_by_title.
    if (!f->hash_tried) {
        f->hash_tried = true;
        nd_hold(file, nd_get_header_word(file, ND_WORD_HASH), &f->hash_table);
    }
    int32_t at = 2 * static_cast<int32_t>(nd_number_of(id));
    if (f->hash_table.data && at + 2 <= f->hash_table.size)
        mem_put_u16(f->hash_table.data + at, static_cast<uint16_t>(hash));
}
