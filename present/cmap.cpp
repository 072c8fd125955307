// The character map (see cmap.h).
#include "present/cmap.h"

#include <cstring>

#include "shell/mem.h"
#include "shell/str.h"
#include "store/nd.h"

namespace {

// Keeps one shared pair of 256-byte tables that translate text in place between two character
// sets, and an options word that the flag getters test. cmap_init must run first: before it, and
// again after cmap_shutdown, loading, setting a character and translating do nothing. Loading a
// piece or setting a character marks the tables as changed, which tells a later reset or load to
// restore the identity. Translation and the test for mappable text share one walk that steps over
// double-byte characters.
constexpr int kMapObjectWord = 37;

struct CharMap {
    bool created = false;
    bool changed = false;
    uint32_t options = 0;
    uint8_t table[2][256];
};
CharMap g_map;

void set_identity() {
    for (auto& t : g_map.table)
        for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
}

// Table 0 maps (2 -> 1), table 1 (1 -> 2); -1 for any other pair.
int table_of(int from, int to) {
    if (from == 2 && to == 1) return 0;
    if (from == 1 && to == 2) return 1;
    return -1;
}

// On a double-byte code page the default is 0, so all four flag getters answer 0 unless the piece
// stores options of its own.
uint32_t default_options() { return str_is_dbcs_code_page() ? 0 : CMAP_DEFAULT_OPTIONS; }

uint32_t piece_options(int file) {
    MemHandle h = file ? nd_copy_attr(nd_get_root(file), CMAP_OPTIONS_ATTR) : 0;
    if (!h) return default_options();
    uint32_t value = default_options();
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(h));
    // The low three bits are dropped: a stored 0x4F becomes 0x48, script and text. An attribute
    // shorter than 4 bytes leaves the default.
    if (p && mem_get_size(h) >= 4) value = mem_get_u32(p) & ~7u;
    mem_unlock(h);
    mem_free(h);
    return value;
}

// Walks the characters of counted text: fn(byte) for every byte of 0x80 or
// more that is a character of its own; stops when fn answers true.
template <typename Fn>
bool walk_single(unsigned char* p, int32_t length, Fn fn) {
    const bool dbcs = str_is_dbcs_code_page() != 0;
    for (int32_t i = 0; i < length; ++i) {
        if (dbcs && str_is_lead_byte(p[i])) {
            // Skips the trail byte too, which may itself be 0x80 or more and must not be taken for
            // a character.
            ++i;
            continue;
        }
        if (p[i] >= 0x80 && fn(p + i)) return true;
    }
    return false;
}

}  // namespace

int cmap_init() {
    g_map = CharMap{};
    set_identity();
    g_map.created = true;
    g_map.options = default_options();
    return 0;
}

void cmap_shutdown() { g_map.created = false; }

int cmap_exists() { return g_map.created ? 1 : 0; }

int cmap_reset() {
    if (!g_map.created) return 8;
    if (g_map.changed) set_identity();
    g_map.changed = false;
    return 0;
}

uint32_t cmap_map_object(int file) {
    uint16_t number = nd_get_header_word(file, kMapObjectWord);
    return number ? (static_cast<uint32_t>(file) << 16) | number : 0;
}

void cmap_load_piece(int file, const uint8_t* mac_to_win, const uint8_t* win_to_mac) {
    if (!g_map.created) return;
    g_map.options = piece_options(file);
    const uint8_t* blocks[2] = {mac_to_win, win_to_mac};
    for (int t = 0; t < 2; ++t) {
        // Without this, a missing block would leave the previous piece's codes in the upper half.
        // The flag is set only after the loop, since both tables test it.
        if (g_map.changed)
            for (int i = 0; i < 256; ++i) g_map.table[t][i] = static_cast<uint8_t>(i);
        if (blocks[t]) std::memcpy(g_map.table[t] + 128, blocks[t] + 128, 128);
    }
    g_map.changed = true;
}

uint32_t cmap_options() { return g_map.options; }
int cmap_text_flag() { return (g_map.options & CMAP_TEXT) ? 1 : 0; }
int cmap_script_flag() { return (g_map.options & CMAP_SCRIPT) ? 1 : 0; }
int cmap_string_flag() { return (g_map.options & CMAP_STRING) ? 1 : 0; }
int cmap_record_flag() { return (g_map.options & CMAP_RECORD) ? 1 : 0; }

int cmap_needs_mapping(const char* text) { return text ? cmap_needs_mapping_n(text, static_cast<int32_t>(std::strlen(text))) : 0; }

int cmap_needs_mapping_n(const char* data, int32_t length) {
    if (!data) return 0;
    unsigned char* p = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
    return walk_single(p, length, [](unsigned char*) { return true; }) ? 1 : 0;
}

int cmap_translate_str(char* text, int from, int to) {
    return text ? cmap_translate_n(text, static_cast<int32_t>(std::strlen(text)), from, to) : 0;
}

int cmap_translate_n(char* data, int32_t length, int from, int to) {
    const int t = table_of(from, to);
    if (t < 0 || !g_map.created || !data) return 0;
    const uint8_t* table = g_map.table[t];
    walk_single(reinterpret_cast<unsigned char*>(data), length, [table](unsigned char* c) {
        *c = table[*c];
        return false;
    });
    // 1 means the walk was made, even if no byte changed.
    return 1;
}

int cmap_translate_pool_text(StringPool* pool, uint32_t offset, int from, int to) {
    uint8_t* base = nullptr;
    const uint32_t used = tpool_lock_data(pool, 1, &base);
    int done = 0;
    if (base && offset >= TPOOL_HEADER && offset < used) {
        char* text = reinterpret_cast<char*>(base + offset);
        const void* end = std::memchr(text, 0, used - offset);
        // Text with no terminator ends where the used part ends: offset 90 of 100 used bytes gives
        // a length of 10.
        const int32_t length = end ? static_cast<int32_t>(static_cast<const char*>(end) - text) : static_cast<int32_t>(used - offset);
        done = cmap_translate_n(text, length, from, to);
    }
    tpool_unlock(pool);
    return done;
}

void cmap_set_char(int from, int to, int code, int value) {
    const int t = table_of(from, to);
    if (t < 0 || !g_map.created) return;
    // Sets one direction only; the reverse pair needs its own call.
    if (code & 0x80) g_map.table[t][code & 0xFF] = static_cast<uint8_t>(value);
    g_map.changed = true;
}
