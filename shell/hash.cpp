// Name hashing, open-addressing tables and the hashed symbol table.
//
// A symbol-table block may come back from a user record file, so every use
// checks its header against the block's size and every slot index read from
// it against the capacity, and chain walks stop after `capacity` steps.
#include "shell/hash.h"

#include <cstring>

#include "shell/str.h"

namespace {

uint32_t ror8(uint32_t h) { return (h >> 8) | (h << 24); }

// Each byte mixes in as a signed char, sign-extended (0xE9 -> 0xFFFFFFE9).
uint32_t mix(uint32_t h, unsigned char c) {
    return ror8(h) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
}

// ---- open addressing ------------------------------------------------------

// Calls visit(bucket address) along the probe sequence of `key` until it
// answers true; false when the table is unusable or every bucket was seen.
template <typename Visit>
bool probe(const HashTable* t, const char* key, Visit visit) {
    uint32_t n = t->count;
    // The step below takes h modulo n - 2, so fewer than three buckets cannot be probed. Buckets
    // are two bytes wide, and the 64-bit product keeps a huge count from wrapping past the size
    // test.
    if (n < 3 || static_cast<uint64_t>(n) * 2 > static_cast<uint64_t>(mem_get_size(t->block))) return false;
    auto* p = static_cast<uint8_t*>(mem_lock(t->block));
    if (!p) return false;
    uint32_t h = hash_string(key);
    // Start and step both come from the one hash. The step lies in 1 .. n - 2, so with a prime n
    // the walk reaches every bucket once before repeating. For n = 11 and h = 25 it starts at 3
    // with step 2: 3, 5, 7, 9, 0 and so on.
    uint32_t b = h % n;
    uint32_t step = n - 2 - (h % (n - 2));
    bool done = false;
    for (uint32_t k = 0; k < n && !done; ++k) {
        done = visit(p + 2 * b);
        b = (b + step) % n;
    }
    mem_unlock(t->block);
    return done;
}

// ---- symbol table ---------------------------------------------------------

struct Header {
    uint32_t next_free, capacity, buckets, entries, value_size, slot_size;
};

uint8_t* slot_at(uint8_t* p, const Header& h, uint32_t k) {
    return p + HASH_SYMTAB_HEADER + static_cast<size_t>(k) * h.slot_size;
}

// Reads and checks the header of a locked block of `size` bytes.
bool read_header(const uint8_t* p, uint32_t size, Header* h) {
    if (!p || size < HASH_SYMTAB_HEADER || mem_get_u32(p) != HASH_SYMTAB_MAGIC) return false;
    h->next_free = mem_get_u32(p + 4);
    h->capacity = mem_get_u32(p + 8);
    h->buckets = mem_get_u32(p + 12);
    h->entries = mem_get_u32(p + 16);
    h->value_size = mem_get_u32(p + 20);
    // Value sizes are handed on as int16_t, which cannot hold a larger one.
    if (h->value_size > 0x7FFF) return false;
    h->slot_size = h->value_size + HASH_SYMTAB_SLOT;
    uint64_t need = HASH_SYMTAB_HEADER + static_cast<uint64_t>(h->capacity) * h->slot_size;
    // Slots below the bucket count are chain heads, so the next free slot may not lie among them.
    // It may equal the capacity, which means the next chained entry has to enlarge the block.
    return h->buckets > 0 && h->buckets <= h->capacity && need <= size && h->next_free >= h->buckets &&
           h->next_free <= h->capacity && h->entries <= h->capacity;
}

void write_header(uint8_t* p, const Header& h) {
    mem_put_u32(p, HASH_SYMTAB_MAGIC);
    mem_put_u32(p + 4, h.next_free);
    mem_put_u32(p + 8, h.capacity);
    mem_put_u32(p + 12, h.buckets);
    mem_put_u32(p + 16, h.entries);
    mem_put_u32(p + 20, h.value_size);
}

// The symbol table's block, locked, with its checked header.
struct Table {
    MemHandle block;
    uint8_t* p = nullptr;
    Header h{};
    explicit Table(MemHandle b) : block(b) { lock(); }
    ~Table() { unlock(); }
    // Called again after a resize, since the block's address may have changed. A failed header
    // check releases the lock and leaves p null, which is what the callers test.
    bool lock() {
        p = static_cast<uint8_t*>(mem_lock(block));
        if (p && read_header(p, static_cast<uint32_t>(mem_get_size(block)), &h)) return true;
        unlock();
        return false;
    }
    void unlock() {
        if (p) mem_unlock(block);
        p = nullptr;
    }
    uint8_t* slot(uint32_t k) { return slot_at(p, h, k); }
    uintptr_t value(uint32_t k) {
        uint8_t* v = slot(k) + HASH_SYMTAB_SLOT;
        switch (h.value_size) {
            case 0: return 0;
            case 1: return *v;
            case 2: return mem_get_u16(v);
            case 4: return mem_get_u32(v);
            default: return reinterpret_cast<uintptr_t>(v);
        }
    }
    void store(uint32_t k, uintptr_t value) {
        uint8_t* v = slot(k) + HASH_SYMTAB_SLOT;
        switch (h.value_size) {
            case 0: break;
            case 1: *v = static_cast<uint8_t>(value); break;
            case 2: mem_put_u16(v, static_cast<uint16_t>(value)); break;
            case 4: mem_put_u32(v, static_cast<uint32_t>(value)); break;
            default: std::memcpy(v, reinterpret_cast<const void*>(value), h.value_size);
        }
    }
    // The successor of slot k, or capacity when it has none.
    uint32_t successor(uint32_t k) {
        if (!(mem_get_u16(slot(k)) & 2)) return h.capacity;
        uint32_t s = mem_get_u32(slot(k) + 2);
        return s < h.capacity ? s : h.capacity;
    }
};

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Makes the first block: buckets from the expected count, capacity the
// expected count doubled until it covers the buckets.
bool create_block(HashSymtab* o) {
    // Until the block exists, buckets holds the caller's expected count. On success it is replaced
    // by the real bucket count, the divisor in symtab_hash_op.
    uint32_t expected = static_cast<uint32_t>(clamp(o->buckets, 256, 0x4000));
    Header h{};
    h.buckets = hash_prime_below(expected);
    if (h.buckets == 0) return false;
    // For an even count the prime search starts one above it. An expected 256 yields 257 buckets,
    // so the capacity has to double to 512 to hold all the heads.
    h.capacity = expected;
    while (h.capacity < h.buckets) h.capacity *= 2;
    h.next_free = h.buckets;
    h.value_size = static_cast<uint32_t>(o->value_size < 0 ? 0 : o->value_size);
    h.slot_size = h.value_size + HASH_SYMTAB_SLOT;
    uint64_t bytes = HASH_SYMTAB_HEADER + static_cast<uint64_t>(h.capacity) * h.slot_size;
    if (bytes > 0x7FFFFFF0) return false;
    MemHandle b = mem_alloc(static_cast<int32_t>(bytes), MEM_MOVEABLE | MEM_ZEROINIT);
    auto* p = static_cast<uint8_t*>(mem_lock(b));
    if (!p) return false;
    write_header(p, h);
    mem_unlock(b);
    o->block = b;
    o->buckets = static_cast<int32_t>(h.buckets);
    return true;
}

uint32_t symtab_hash_op(const HashSymtab* o, const char* key, int case_flag) {
    if (o->buckets <= 0) return 0;
    uint32_t h = case_flag ? hash_string(key) : hash_string_nocase(key);
    return h % static_cast<uint32_t>(o->buckets);
}

const HashSymtabOps kSymtabOps = {symtab_hash_op};

}  // namespace

// The hash turns right by one byte before each character goes in: for "ab" it is 0x61, then
// 0x61000000 with 0x62 mixed in, 0x61000062. A null text hashes to 0, like an empty one.
uint32_t hash_string(const char* text) {
    uint32_t h = 0;
    for (const char* c = text; c && *c; ++c) h = mix(h, static_cast<unsigned char>(*c));
    return h;
}

// Names that compare equal without case (str_locale_compare) hash alike:
// each character is folded by the same rule first.
uint32_t hash_string_nocase(const char* text) {
    uint32_t h = 0;
    for (const char* c = text; c && *c;) {
        char folded[2];
        const int n = str_fold_char(c, folded);
        for (int i = 0; i < n; ++i) h = mix(h, static_cast<unsigned char>(folded[i]));
        c += n;
    }
    return h;
}

// Sieves the odd numbers up to x, or up to x + 1 when x is even, and returns the largest prime
// among them. 20 starts at 21, which 3 crosses out, and gives 19; 256 gives 257. The result is 0
// for x below 2, for x from 0x20000 up, and when the sieve cannot be allocated.
uint32_t hash_prime_below(uint32_t x) {
    if (x >= 0x20000) return 0;
    uint32_t top = x / 2;  // index i stands for the odd number 2i + 1
    MemHandle sieve = mem_alloc(static_cast<int32_t>(top + 1), MEM_MOVEABLE | MEM_ZEROINIT);
    auto* composite = static_cast<uint8_t*>(mem_lock(sieve));
    if (!composite) return 0;
    for (uint32_t i = 1; i <= top; ++i) {
        if (composite[i]) continue;
        uint32_t p = 2 * i + 1;
        // Smaller multiples of p were crossed out by smaller primes. The square can pass 32 bits,
        // hence the 64-bit counter.
        for (uint64_t m = static_cast<uint64_t>(p) * p; m <= 2 * top + 1; m += 2 * p) composite[(m - 1) / 2] = 1;
    }
    uint32_t found = 0;
    for (uint32_t i = top; i >= 1 && !found; --i)
        if (!composite[i]) found = 2 * i + 1;
    mem_unlock(sieve);
    mem_free(sieve);
    return found;
}

uint32_t hash_bucket_count(uint32_t expected) {
    if (expected <= 9) return 11;
    // Asking for a third more buckets than names leaves about a quarter of them empty, and an
    // empty bucket is what ends an unsuccessful search early. 30 names ask for 40 and get 41.
    return hash_prime_below(static_cast<uint32_t>(static_cast<uint64_t>(expected) * 4 / 3));
}

int hash_create(HashTable* table, uint32_t expected) {
    *table = HashTable{};
    uint32_t n = hash_bucket_count(expected);
    if (n == 0) return 0;
    MemHandle b = mem_alloc(static_cast<int32_t>(2 * n), MEM_MOVEABLE | MEM_ZEROINIT);
    if (!b) return 0;
    table->block = b;
    table->count = n;
    return 1;
}

// Works on a duplicate, so the caller keeps its own block and hash_free releases the copy.
// byte_size has to match the table as it was filled, since the probe path depends on the bucket
// count.
int hash_attach_copy(HashTable* table, MemHandle block, uint32_t byte_size) {
    *table = HashTable{};
    if (byte_size > static_cast<uint32_t>(mem_get_size(block))) return 0;
    MemHandle copy = mem_duplicate(block);
    if (!copy) return 0;
    table->block = copy;
    table->count = byte_size / 2;
    return 1;
}

void hash_free(HashTable* table) {
    mem_free(table->block);
    *table = HashTable{};
}

int hash_set_discardable(HashTable* table, int on) { return mem_set_discardable(table->block, on); }

int hash_is_discarded(const HashTable* table) { return mem_is_discarded(table->block); }

int hash_insert(HashTable* table, const char* key, uint16_t value) {
    if (value == 0) return 0;
    // Takes the first empty bucket on the key's path. Duplicates are not looked for, so inserting
    // a key twice uses two buckets. The result is 0 when no bucket is empty or the table is
    // unusable.
    return probe(table, key, [&](uint8_t* bucket) {
               if (mem_get_u16(bucket) != 0) return false;
               mem_put_u16(bucket, value);
               return true;
           })
               ? 1
               : 0;
}

uint16_t hash_find(const HashTable* table, const char* key, HashMatch match, void* data) {
    uint16_t found = 0;
    probe(table, key, [&](uint8_t* bucket) {
        uint16_t v = mem_get_u16(bucket);
        // An insert of this key would have stopped at this bucket, and filled buckets are not
        // emptied again, so nothing further along can belong to it.
        if (v == 0) return true;  // the end of this key's sequence
        if (match(key, v, data)) {
            found = v;
            return true;
        }
        return false;
    });
    return found;
}

void hash_symtab_init(HashSymtab* object, int16_t value_size, int32_t expected, void* user, HashSymtabMatch match) {
    object->ops = &kSymtabOps;
    object->block = 0;
    object->value_size = value_size;
    object->buckets = expected;
    object->user = user;
    object->match = match;
}

void hash_symtab_destroy(HashSymtab* object) { object->block = mem_free(object->block); }

uint32_t hash_symtab_hash(const HashSymtab* object, const char* key, int case_flag) {
    return object->ops->hash(object, key, case_flag);
}

int hash_symtab_find(const HashSymtab* object, const char* key, int case_flag, uint32_t* number_out) {
    if (number_out) *number_out = 0;
    if (!object->block) return 0;
    Table t(object->block);
    if (!t.p) return 0;
    uint32_t k = hash_symtab_hash(object, key, case_flag) % t.h.buckets;
    for (uint32_t steps = 0; steps < t.h.capacity && k < t.h.capacity; ++steps) {
        if (!(mem_get_u16(t.slot(k)) & 1)) break;
        // Without a callback the first entry in the chain counts as the match, so keys that share
        // a bucket share one entry.
        if (!object->match || object->match(key, t.value(k), static_cast<int16_t>(t.h.value_size), object->user)) {
            if (number_out) *number_out = mem_get_u32(t.slot(k) + 6) + 1;
            return 1;
        }
        k = t.successor(k);
    }
    return 0;
}

// Adds the key unless it is present, in which case the old value stays and its number is reported.
// Both cases return 0; 8 means the block could not be made, locked, validated or enlarged.
int hash_symtab_add(HashSymtab* object, const char* key, uintptr_t value, int case_flag, uint32_t* number_out) {
    if (number_out) *number_out = 0;
    // The block has to exist before the key is hashed, because create_block changes the divisor.
    if (!object->block && !create_block(object)) return 8;
    if (hash_symtab_find(object, key, case_flag, number_out)) return 0;
    Table t(object->block);
    if (!t.p) return 8;
    uint32_t k = hash_symtab_hash(object, key, case_flag) % t.h.buckets;
    for (uint32_t steps = 0; steps < t.h.capacity && t.successor(k) < t.h.capacity; ++steps) k = t.successor(k);
    // k is now the end of the chain. If it is empty it is an unused bucket head and takes the
    // entry itself; otherwise a slot past the heads is linked behind it.
    if (mem_get_u16(t.slot(k)) & 1) {
        if (t.h.next_free >= t.h.capacity) {
            uint64_t cap = t.h.capacity + t.h.capacity / 2;
            uint64_t bytes = HASH_SYMTAB_HEADER + cap * t.h.slot_size;
            // The lock is dropped before the resize, as the block may move. Zero fill marks the
            // added slots as empty.
            t.unlock();
            if (bytes > 0x7FFFFFF0 || !mem_realloc(object->block, static_cast<int32_t>(bytes), MEM_ZEROINIT)) return 8;
            if (!t.lock()) return 8;
            // lock has just reread the header stored in the block, which still has the old
            // capacity.
            t.h.capacity = static_cast<uint32_t>(cap);
        }
        if (t.h.entries >= t.h.capacity) return 5000;  // damaged counts
        uint32_t fresh = t.h.next_free++;
        mem_put_u16(t.slot(k), static_cast<uint16_t>(mem_get_u16(t.slot(k)) | 2));
        mem_put_u32(t.slot(k) + 2, fresh);
        k = fresh;
    }
    // A restored table whose entry count fills every slot is damaged.
    if (t.h.entries >= t.h.capacity) return 5000;
    // If the first entry hashes to head 40, slot 40 holds its value and ordinal 0, the order map
    // field of slot 0 holds 40, and the caller gets number 1. That field belongs to the slot's
    // position, not to the entry stored in the slot.
    uint32_t ordinal = t.h.entries++;
    t.store(k, value);
    // A plain 1 leaves the successor bit clear, making this slot the end of its chain.
    mem_put_u16(t.slot(k), 1);
    mem_put_u32(t.slot(k) + 6, ordinal);
    mem_put_u32(t.slot(ordinal) + 10, k);
    write_header(t.p, t.h);
    if (number_out) *number_out = ordinal + 1;
    return 0;
}

int hash_symtab_check_number(const HashSymtab* object, uint32_t number, int16_t* value_size_out) {
    if (!object->block) return 0;
    Table t(object->block);
    if (!t.p || number < 1 || number > t.h.entries) return 0;
    if (value_size_out) *value_size_out = static_cast<int16_t>(t.h.value_size);
    return 1;
}

int hash_symtab_get(const HashSymtab* object, uint32_t number, void* value_out, int16_t* value_size_out) {
    if (!object->block) return 0;
    Table t(object->block);
    if (!t.p || number < 1 || number > t.h.entries) return 0;
    // The order map in slot number - 1 names the slot of the entry, so a lookup by number needs no
    // hashing or chain walk.
    uint32_t k = mem_get_u32(t.slot(number - 1) + 10);
    if (k >= t.h.capacity) return 0;
    if (value_size_out) *value_size_out = static_cast<int16_t>(t.h.value_size);
    if (!value_out) return 1;
    if (t.h.value_size == 1 || t.h.value_size == 2 || t.h.value_size == 4) {
        auto v = static_cast<uint32_t>(t.value(k));
        std::memcpy(value_out, &v, sizeof v);
    } else if (t.h.value_size > 0) {
        std::memcpy(value_out, t.slot(k) + HASH_SYMTAB_SLOT, t.h.value_size);
    }
    return 1;
}

// On success the object owns the block and its old one is freed, unless both are the same handle;
// on failure nothing changes. Value size and bucket count come from the header, while the hash
// operation, match callback and user pointer are left as hash_symtab_init set them.
int hash_symtab_attach(HashSymtab* object, MemHandle block) {
    Table t(block);
    if (!t.p) return 0;
    Header h = t.h;
    t.unlock();
    if (object->block != block) mem_free(object->block);
    object->block = block;
    object->value_size = static_cast<int16_t>(h.value_size);
    object->buckets = static_cast<int32_t>(h.buckets);
    return 1;
}

// Ownership passes to the caller. The object keeps its bucket count, which a later add takes as
// the expected number for a new block.
int hash_symtab_detach(HashSymtab* object, MemHandle* block_out, uint32_t* size_out) {
    if (block_out) *block_out = 0;
    if (size_out) *size_out = 0;
    if (!object->block) return 0;
    if (block_out) *block_out = object->block;
    if (size_out) *size_out = static_cast<uint32_t>(mem_get_size(object->block));
    object->block = 0;
    return 1;
}
