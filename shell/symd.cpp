// Symbol dictionary.
#include "shell/symd.h"

#include <cstring>
#include <new>
#include <string>

#include "shell/str.h"

namespace {

// Owned here: set by symd_create_global, deleted by symd_free_global, null outside that span.
SymbolDictionary* g_global = nullptr;

bool is_ident_start(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_ident_char(unsigned char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

// Length of the leading identifier: a letter or "_", then letters, digits
// and "_" (bytes from 0x80 up are never letters), as script symbols are
// measured.
size_t identifier_length(const char* text) {
    auto* s = reinterpret_cast<const unsigned char*>(text);
    if (!is_ident_start(s[0])) return 0;
    size_t n = 1;
    while (is_ident_char(s[n])) ++n;
    return n;
}

// Bit 1 of flags also deletes the object itself, so it may be set only for a dictionary made with
// new.
void dictionary_destroy(SymbolDictionary* d, unsigned flags) {
    symd_destroy(d);
    if (flags & 1) delete d;
}

const SymdOps kOps = {dictionary_destroy};

// Makes the table on first need. The table is handed the address of the dictionary's own pool,
// which symd_match later receives as pool_data, so a dictionary must stay at its address once it
// has a table.
bool ensure_table(SymbolDictionary* d) {
    if (d->table) return true;
    d->table = new (std::nothrow) HashSymtab;
    if (!d->table) return false;
    hash_symtab_init(d->table, 4, SYMD_EXPECTED, &d->pool, symd_match);
    return true;
}

// A symbol-table block whose values are 4-byte pool offsets.
bool table_block_ok(MemHandle block, uint32_t table_size) {
    auto* p = static_cast<const uint8_t*>(mem_lock(block));
    if (!p) return false;
    uint32_t size = static_cast<uint32_t>(mem_get_size(block));
    // The size test comes first so that the header field is read only from a block large enough to
    // hold a header.
    bool ok = size >= HASH_SYMTAB_HEADER && mem_get_u32(p + 20) == 4 && table_size <= size;
    mem_unlock(block);
    return ok;
}

// A pool block fit to be adopted: its header's used size lies within it.
bool pool_block_ok(MemHandle block, uint32_t pool_size) {
    auto* p = static_cast<const uint8_t*>(mem_lock(block));
    if (!p) return false;
    uint32_t size = static_cast<uint32_t>(mem_get_size(block));
    // A block too small for a header counts as 0 bytes used, which fails the test below without
    // its header being read.
    uint32_t used = size >= TPOOL_HEADER ? mem_get_u32(p + 4) : 0;
    mem_unlock(block);
    return used >= TPOOL_HEADER && used <= size && pool_size <= size;
}

}  // namespace

// Allocates nothing and frees nothing, so calling it on a dictionary that has a table would lose
// that table. Until symd_create or symd_attach makes one, lookups return 0.
void symd_init(SymbolDictionary* dictionary) {
    dictionary->ops = &kOps;
    dictionary->table = nullptr;
    dictionary->pool = StringPool{};
}

int symd_create(SymbolDictionary* dictionary) {
    symd_init(dictionary);
    if (!tpool_create(&dictionary->pool, 0)) return 8;
    if (!ensure_table(dictionary)) {
        // A failed create must not leave the pool allocated, since callers such as
        // symd_create_global then just drop the dictionary.
        tpool_free(&dictionary->pool);
        return 8;
    }
    return 0;
}

// Clearing the table pointer lets this be called again, and lets symd_attach build a new table
// afterwards.
void symd_destroy(SymbolDictionary* dictionary) {
    if (dictionary->table) {
        hash_symtab_destroy(dictionary->table);
        delete dictionary->table;
        dictionary->table = nullptr;
    }
    tpool_free(&dictionary->pool);
}

// Returns 0 for an unknown name; symd_intern relies on 0 never standing for a symbol.
SymbolId symd_find(SymbolDictionary* dictionary, const char* name) {
    uint32_t number = 0;
    if (!dictionary->table || !name) return 0;
    hash_symtab_find(dictionary->table, name, 0, &number);
    return number;
}

SymbolId symd_intern(SymbolDictionary* dictionary, const char* name) {
    if (!dictionary->table || !name) return 0;
    SymbolId id = symd_find(dictionary, name);
    if (id) return id;
    uint32_t len = static_cast<uint32_t>(std::strlen(name));
    // The text goes into the pool first because its offset is the value that the table entry
    // stores.
    uint32_t offset = tpool_add_string(&dictionary->pool, name);
    if (!offset) return 0;
    uint32_t number = 0;
    if (hash_symtab_add(dictionary->table, name, offset, 0, &number) != 0) {
        // The length includes the NUL: for "abc" 4 bytes are removed. Otherwise the pool would
        // keep text that no entry refers to.
        tpool_insert(&dictionary->pool, offset, len + 1, 0);  // take the text back out
        return 0;
    }
    return number;
}

int symd_get_name(SymbolDictionary* dictionary, SymbolId id, char* buffer, uint32_t size) {
    // Emptied first, so that a failed lookup leaves an empty string and not old contents.
    if (buffer && size) buffer[0] = '\0';
    uint32_t offset = 0;
    int16_t value_size = 0;
    // The number is checked before the value is fetched, and the value must be 4 bytes long
    // because it is written into the 32-bit offset.
    if (!dictionary->table || !hash_symtab_check_number(dictionary->table, id, &value_size) || value_size != 4 ||
        !hash_symtab_get(dictionary->table, id, &offset, nullptr))
        return 0;
    tpool_get_text(&dictionary->pool, offset, buffer, size);
    return 1;
}

// Compares the whole stored name with the whole key, ignoring case as the
// system's locale does.  Names longer than 255 bytes are compared in full
// too, so two long names that share their first 255 bytes stay two symbols.
int symd_match(const char* key, uintptr_t value, int16_t /*value_size*/, void* pool_data) {
    auto* pool = static_cast<StringPool*>(pool_data);
    uint8_t* base = nullptr;
    uint32_t used = tpool_lock_data(pool, 1, &base);
    if (!base) return 0;
    int equal = 0;
    // An offset into the header or past the used bytes matches nothing, which guards against a bad
    // value in an adopted table.
    if (value >= TPOOL_HEADER && value < used) {
        auto* start = base + value;
        // The search for the NUL stops at the used size, so the comparison below cannot run past
        // the pool; a name without a terminator matches nothing.
        auto* end = static_cast<uint8_t*>(std::memchr(start, 0, used - value));
        if (end) equal = str_locale_compare(key, reinterpret_cast<const char*>(start), 1) == 0;
    }
    tpool_unlock(pool);
    return equal;
}

// Hands both blocks to the caller, or four zeros if there is no table block. The table object
// itself stays for a later symd_attach.
void symd_detach(SymbolDictionary* dictionary, MemHandle* table_block, uint32_t* table_size, MemHandle* pool_block,
                 uint32_t* pool_size) {
    *table_block = 0;
    *table_size = 0;
    *pool_block = 0;
    *pool_size = 0;
    if (!dictionary->table || !dictionary->table->block) return;
    // Read while the pool still holds its block, as tpool_detach takes it away.
    uint32_t used = tpool_get_used(&dictionary->pool);
    hash_symtab_detach(dictionary->table, table_block, table_size);
    *pool_block = tpool_detach(&dictionary->pool);
    *pool_size = used;
}

// Adopts both blocks or neither: 0, or 5000 when either block is damaged
// (the caller still owns both then).
int symd_attach(SymbolDictionary* dictionary, MemHandle table_block, uint32_t table_size, MemHandle pool_block,
                uint32_t pool_size) {
    if (!ensure_table(dictionary)) return 8;
    // Both blocks are checked before either is adopted, so a bad pool block cannot leave the
    // dictionary with a new table and its old pool.
    if (!table_block_ok(table_block, table_size) || !pool_block_ok(pool_block, pool_size))
        return 5000;
    // This step can still fail, so it comes before the old pool is freed.
    if (!hash_symtab_attach(dictionary->table, table_block)) return 5000;
    // When the pool already holds this very block, freeing it would destroy what is about to be
    // attached.
    if (dictionary->pool.block != pool_block) tpool_free(&dictionary->pool);
    tpool_attach(&dictionary->pool, pool_block);
    return 0;
}

// A repeated call returns 0 and keeps the existing dictionary with its symbols.
int symd_create_global() {
    if (g_global) return 0;
    auto* d = new (std::nothrow) SymbolDictionary;
    if (!d) return 8;
    int r = symd_create(d);
    if (r != 0) {
        delete d;
        return r;
    }
    // Published only once complete, so a failed creation leaves the pointer null.
    g_global = d;
    return 0;
}

void symd_free_global() {
    if (!g_global) return;
    // Flag 1 matches the new in symd_create_global. Pointers obtained from symd_global are
    // dangling after this.
    g_global->ops->destroy(g_global, 1);
    g_global = nullptr;
}

SymbolDictionary* symd_global() { return g_global; }

// With identifier_only set, only the leading identifier is interned: "count+1" gives the symbol
// for "count", and "9a" gives 0.
SymbolId symd_string_to_symbol(const char* text, int identifier_only) {
    if (!text || !*text || !g_global) return 0;
    if (!identifier_only) return symd_intern(g_global, text);
    size_t n = identifier_length(text);
    if (n == 0) return 0;
    // symd_intern needs terminated text, so the identifier is copied; the temporary lives until
    // the call returns.
    return symd_intern(g_global, std::string(text, n).c_str());
}

int symd_symbol_to_string(SymbolId id, char* buffer, uint32_t size) {
    if (!g_global) {
        if (buffer && size) buffer[0] = '\0';
        return 0;
    }
    return symd_get_name(g_global, id, buffer, size);
}
