// Name indexes: see nameidx.h.
#include "script/nameidx.h"

#include "shell/str.h"

namespace {

struct MatchData {
    const NameIndex* index;
};

// Confirms a candidate id of the hash table against its name.
int match_name(const char* key, uint16_t value, void* data) {
    auto* m = static_cast<MatchData*>(data);
    int pos = value - m->index->first_id;
    if (pos < 0 || pos >= m->index->count) return 0;
    char name[NAMEIDX_MAX_NAME + 1];
    if (nameidx_load_name(m->index, pos, name, sizeof name) == 0) return 0;
    return str_compare_nocase(name, key) == 0;
}

// Makes sure the index is usable: a discarded one is dropped and built
// again; a usable one is held fixed for the lookup.  1 when usable.
int acquire(NameIndex* index) {
    if (index->built) {
        if (hash_is_discarded(&index->table)) {
            hash_free(&index->table);
            index->built = 0;
        } else {
            hash_set_discardable(&index->table, 0);
            return 1;
        }
    }
    if (!hash_create(&index->table, static_cast<uint32_t>(index->count))) return 0;
    char name[NAMEIDX_MAX_NAME + 1];
    for (int pos = 0; pos < index->count; ++pos) {
        if (nameidx_load_name(index, pos, name, sizeof name) == 0) continue;
        nameidx_lower(name);
        if (!hash_insert(&index->table, name, static_cast<uint16_t>(index->first_id + pos))) {
            hash_free(&index->table);
            return 0;
        }
    }
    index->built = 1;
    return 1;
}

int find_linear(const NameIndex* index, const char* key) {
    char name[NAMEIDX_MAX_NAME + 1];
    for (int pos = 0; pos < index->count; ++pos) {
        if (nameidx_load_name(index, pos, name, sizeof name) == 0) continue;
        if (str_compare_nocase(name, key) == 0) return index->first_id + pos;
    }
    return 0;
}

}  // namespace

void nameidx_lower(char* name) {
    for (char* p = name; *p; p = const_cast<char*>(str_next_char(p))) {
        if (str_is_lead_byte(static_cast<unsigned char>(*p))) continue;
        auto c = static_cast<unsigned char>(*p);
        // ASCII letters, and in single-byte code pages the accented capitals
        // of the Latin-1 range (multiplication sign excepted).
        if ((c >= 'A' && c <= 'Z') || (!str_dbcs && c >= 0xC0 && c <= 0xDE && c != 0xD7))
            *p = static_cast<char>(c + 0x20);
    }
}

int nameidx_load_name(const NameIndex* index, int pos, char* buffer, int size) {
    if (size < 1) return 0;
    buffer[0] = 0;
    if (pos < 0 || pos >= index->count) return 0;
    return str_load(buffer, size, index->string_base, pos);
}

int nameidx_find(NameIndex* index, const char* name) {
    if (!name || !*name) return 0;
    char key[NAMEIDX_MAX_NAME + 1];
    str_copy(key, name, sizeof key);   // at most 40 bytes take part
    if (!acquire(index)) return find_linear(index, key);
    nameidx_lower(key);
    MatchData data{index};
    int id = hash_find(&index->table, key, match_name, &data);
    hash_set_discardable(&index->table, 1);
    return id;
}

void nameidx_free(NameIndex* index) {
    if (index->built) hash_free(&index->table);
    index->table = HashTable{};
    index->built = 0;
}
