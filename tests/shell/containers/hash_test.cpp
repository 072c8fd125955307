// Name hashes, prime sizing, open-addressing tables, the hashed symbol
// table and the string pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/hash.h"
#include "shell/tpool.h"
#include "tests/shell/containers/fault.h"

namespace {

// Each step rotates the hash right by 8 bits and XORs in the next byte, sign-extended. For "AB",
// 0x41 becomes 0x41000000, then 0x41000042. For E9 followed by "a", 0xFFFFFFE9 becomes 0xE9FFFFFF,
// and its low byte FF ^ 61 gives 9E. The nocase form folds A to a first but leaves E9 alone.
TEST(HashString, RotateAndMixSignExtendedBytes) {
    struct Case {
        const char* text;
        uint32_t cs, ci;
    } cases[] = {
        {"", 0, 0},
        {"A", 0x41, 0x61},
        {"\xE9", 0xFFFFFFE9, 0xFFFFFFE9},
        {"AB", 0x41000042, 0x61000062},
        {"ab", 0x61000062, 0x61000062},
        {"\xE9" "a", 0xE9FFFF9E, 0xE9FFFF9E},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hash_string(c.text), c.cs) << c.text;
        EXPECT_EQ(hash_string_nocase(c.text), c.ci) << c.text;
    }
}

// The search starts at x with its lowest bit set, so an even x can give x + 1: 16 gives 17 and 256
// gives 257, while 512 falls back to 509 because 513 is not prime. Zero means no answer, as for 1
// and 0x20000.
TEST(HashPrime, LargestOddPrimeAndBucketCounts) {
    struct Case {
        uint32_t x, prime;
    } cases[] = {{0x20000, 0}, {0x1FFFF, 131071}, {512, 509}, {256, 257}, {16, 17}, {13, 13}, {14, 13},
                 {2, 3},       {1, 0}};
    for (const Case& c : cases) EXPECT_EQ(hash_prime_below(c.x), c.prime) << c.x;
    struct Count {
        uint32_t expected, buckets;
    } counts[] = {{0, 11}, {9, 11}, {10, 13}, {12, 17}, {100, 131}};
    for (const Count& c : counts) EXPECT_EQ(hash_bucket_count(c.expected), c.buckets) << c.expected;
    // With a limit of 0 any request for storage fails, and the result is the same 0 as for an
    // argument without a prime. The hook lasts to the end of the scope, so this check comes last.
    FailAbove fail(0);
    EXPECT_EQ(hash_prime_below(100), 0u) << "no sieve block";
}

// Names behind ids, for the match callback.
struct Names {
    // Id 0 is taken up by an empty name because hash_find answers 0 for a name it cannot find;
    // real ids start at 1.
    std::vector<std::string> names{""};
    static int match(const char* key, uint16_t value, void* data) {
        auto* self = static_cast<Names*>(data);
        return value < self->names.size() && self->names[value] == key;
    }
};

TEST(HashOpen, InsertAndFindAlongTheProbeSequence) {
    HashTable t;
    ASSERT_EQ(hash_create(&t, 9), 1);
    // Nine expected names give 11 buckets of two bytes each. A bucket has room for the 16-bit id
    // only, not the name, which is why lookups need the match callback.
    EXPECT_EQ(t.count, 11u);
    EXPECT_EQ(mem_get_size(t.block), 22);
    Names n;
    for (int k = 1; k <= 11; ++k) {
        n.names.push_back("name" + std::to_string(k));
        EXPECT_EQ(hash_insert(&t, n.names.back().c_str(), static_cast<uint16_t>(k)), 1) << k;
    }
    EXPECT_EQ(hash_insert(&t, "one too many", 12), 0) << "a full table refuses instead of looping";
    for (int k = 1; k <= 11; ++k) EXPECT_EQ(hash_find(&t, n.names[static_cast<size_t>(k)].c_str(), Names::match, &n), k);
    // All 11 buckets are taken here, so no empty one can end the search; the probe itself has to
    // stop.
    EXPECT_EQ(hash_find(&t, "absent", Names::match, &n), 0);
    EXPECT_EQ(hash_insert(&t, "zero", 0), 0);

    HashTable copy;
    // The copy gets a block of its own, so freeing it leaves the first table usable.
    ASSERT_EQ(hash_attach_copy(&copy, t.block, 22), 1);
    EXPECT_NE(copy.block, t.block);
    EXPECT_EQ(hash_find(&copy, "name7", Names::match, &n), 7);
    hash_free(&copy);
    EXPECT_EQ(hash_attach_copy(&copy, t.block, 24), 0) << "more bytes than the block holds";
    HashTable tiny;
    ASSERT_EQ(hash_attach_copy(&tiny, t.block, 4), 1);
    EXPECT_EQ(hash_find(&tiny, "name7", Names::match, &n), 0) << "two buckets cannot be probed";
    hash_free(&tiny);

    EXPECT_EQ(hash_set_discardable(&t, 1), 0);
    EXPECT_EQ(hash_is_discarded(&t), 0);
    // After a discard the handle still has to be freed, but the contents are gone. Find then
    // answers 0 just as for an absent name, so only hash_is_discarded tells the two cases apart.
    mem_discard(t.block);
    EXPECT_EQ(hash_is_discarded(&t), 1);
    EXPECT_EQ(hash_find(&t, "name7", Names::match, &n), 0);
    EXPECT_EQ(hash_insert(&t, "name7", 7), 0);
    hash_free(&t);
    EXPECT_EQ(t.block, 0u);
    EXPECT_EQ(t.count, 0u);
}

// A symbol table over its own string list: values are indices.
struct Keys {
    std::vector<std::string> names;
    static int match(const char* key, uintptr_t value, int16_t, void* user) {
        auto* self = static_cast<Keys*>(user);
        return value < self->names.size() && strcasecmp(self->names[value].c_str(), key) == 0;
    }
    // The name is stored before the call because its index is the value handed to the table, and
    // match looks names up by that index. The first name has value 0 but gets number 1.
    uint32_t add(HashSymtab* t, const std::string& name) {
        names.push_back(name);
        uint32_t number = 0;
        EXPECT_EQ(hash_symtab_add(t, name.c_str(), names.size() - 1, 0, &number), 0);
        return number;
    }
};

uint32_t header_field(MemHandle block, int offset) {
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    uint32_t v = mem_get_u32(p + offset);
    mem_unlock(block);
    return v;
}

// The listed sizes fit an expected count held between 256 and 16384 for choosing the prime, and
// between 512 and 16384 for the slots. So 0 gives 257 buckets in 512 slots, and 1000 gives 997 in
// 1000.
TEST(HashSymtab, FirstBlockSizing) {
    struct Case {
        int32_t expected;
        uint32_t buckets, capacity;
    } cases[] = {{0, 257, 512}, {256, 257, 512}, {512, 509, 512}, {1000, 997, 1000}, {100000, 16381, 16384}};
    for (const Case& c : cases) {
        HashSymtab t;
        Keys k;
        hash_symtab_init(&t, 2, c.expected, &k, Keys::match);
        EXPECT_EQ(t.block, 0u) << "no block before the first add";
        k.add(&t, "x");
        EXPECT_EQ(header_field(t.block, 12), c.buckets) << c.expected;
        EXPECT_EQ(header_field(t.block, 8), c.capacity) << c.expected;
        EXPECT_EQ(header_field(t.block, 4), c.buckets) << "next free starts at the bucket count";
        // A 24-byte header is followed by 16 bytes a slot; 512 slots make 8216 bytes.
        EXPECT_EQ(mem_get_size(t.block), static_cast<int32_t>(24 + c.capacity * 16));
        hash_symtab_destroy(&t);
    }
}

TEST(HashSymtab, NumbersFollowTheOrderOfAddition) {
    HashSymtab t;
    Keys k;
    hash_symtab_init(&t, 2, 10, &k, Keys::match);
    EXPECT_EQ(k.add(&t, "alpha"), 1u);
    EXPECT_EQ(k.add(&t, "beta"), 2u);
    uint32_t number = 0;
    // Passing 0 before the number selects the hash that ignores case, so "ALPHA" reaches the
    // bucket of "alpha", where Keys::match ignores case too. Both are needed for the hit; the
    // value 99 is not stored.
    EXPECT_EQ(hash_symtab_add(&t, "ALPHA", 99, 0, &number), 0);
    EXPECT_EQ(number, 1u) << "found, not added";
    EXPECT_EQ(hash_symtab_find(&t, "Beta", 0, &number), 1);
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(hash_symtab_find(&t, "gamma", 0, &number), 0);
    EXPECT_EQ(number, 0u);
    int16_t size = 0;
    uint32_t value = 0;
    // Valid numbers run from 1 to the count of entries, here 2; 0 and 3 are refused.
    EXPECT_EQ(hash_symtab_check_number(&t, 2, &size), 1);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(hash_symtab_check_number(&t, 3, &size), 0);
    EXPECT_EQ(hash_symtab_check_number(&t, 0, &size), 0);
    EXPECT_EQ(hash_symtab_get(&t, 2, &value, &size), 1);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(hash_symtab_get(&t, 3, &value, &size), 0);
    hash_symtab_destroy(&t);
}

struct Wide {
    uint32_t a, b;
};

// An 8-byte value arrives as an address, not as the value itself. It is copied out with memcpy,
// which makes no demand on alignment, and only the first half is compared with the key.
int wide_match(const char* key, uintptr_t value, int16_t size, void*) {
    Wide w;
    EXPECT_EQ(size, 8);
    std::memcpy(&w, reinterpret_cast<const void*>(value), sizeof w);
    return static_cast<uint32_t>(std::stoul(key)) == w.a;
}

TEST(HashSymtab, LongValuesTravelByAddress) {
    HashSymtab t;
    hash_symtab_init(&t, 8, 0, nullptr, wide_match);
    Wide w{42, 0xABCDEF01};
    uint32_t number = 0;
    ASSERT_EQ(hash_symtab_add(&t, "42", reinterpret_cast<uintptr_t>(&w), 1, &number), 0);
    Wide out{};
    EXPECT_EQ(hash_symtab_get(&t, number, &out, nullptr), 1);
    // The second half plays no part in matching, so getting it back shows that the whole value was
    // stored.
    EXPECT_EQ(out.b, 0xABCDEF01u);
    EXPECT_EQ(hash_symtab_find(&t, "42", 1, &number), 1);
    hash_symtab_destroy(&t);
}

// Without a callback there is nothing to compare names with, so the first entry in the key's
// bucket counts as the match.
TEST(HashSymtab, NoMatchCallbackTakesTheBucketHead) {
    HashSymtab t;
    hash_symtab_init(&t, 4, 0, nullptr, nullptr);
    uint32_t a = 0, b = 0;
    hash_symtab_add(&t, "one", 1, 1, &a);
    EXPECT_EQ(hash_symtab_find(&t, "one", 1, &b), 1);
    EXPECT_EQ(b, a);
    hash_symtab_destroy(&t);
}

TEST(HashSymtab, AttachRefusesDamagedBlocks) {
    HashSymtab t;
    Keys k;
    hash_symtab_init(&t, 2, 0, &k, Keys::match);
    k.add(&t, "kept");
    MemHandle good = t.block;
    struct Case {
        int offset;
        uint32_t value;
    } cases[] = {
        {0, 0x53594D32},   // magic
        {8, 0x10000000},   // capacity beyond the block
        {12, 0},           // no buckets
        {12, 600},         // more buckets than slots
        {4, 10},           // next free inside the buckets
        {16, 513},         // more entries than slots
        {20, 0x10000},     // value size
    };
    // Each round damages one header field in a fresh duplicate. A refused attach must leave the
    // table on its old block, and the caller still owns the refused one and frees it.
    for (const Case& c : cases) {
        MemHandle bad = mem_duplicate(good);
        auto* p = static_cast<uint8_t*>(mem_lock(bad));
        mem_put_u32(p + c.offset, c.value);
        mem_unlock(bad);
        EXPECT_EQ(hash_symtab_attach(&t, bad), 0) << c.offset;
        EXPECT_EQ(t.block, good);
        mem_free(bad);
    }
    // Ten bytes cannot hold even the 24-byte header.
    MemHandle cut = mem_alloc(10, 0);
    EXPECT_EQ(hash_symtab_attach(&t, cut), 0);
    mem_free(cut);
    uint32_t number = 0;
    EXPECT_EQ(hash_symtab_find(&t, "kept", 0, &number), 1);

    // A successor loop or a wild index in a restored block ends the walk.
    MemHandle loop = mem_duplicate(good);
    auto* p = static_cast<uint8_t*>(mem_lock(loop));
    uint32_t bucket = hash_string_nocase("other") % 257;
    uint8_t* slot = p + 24 + bucket * 16;
    mem_put_u16(slot, 3);
    // The slot names itself as its successor, so a walk that trusted the links would never end.
    mem_put_u32(slot + 2, bucket);
    // Number 1 is ordinal 0; its entry now points far beyond the 512 slots.
    mem_put_u32(p + 24 + 0 * 16 + 10, 0xFFFFFF);  // order map of ordinal 0
    mem_unlock(loop);
    HashSymtab u;
    // With no names here, match rejects every value, which forces the find below to follow the
    // successor.
    Keys none;
    hash_symtab_init(&u, 2, 0, &none, Keys::match);
    // The header is intact, so attach accepts the block; the bad links must be caught later, by
    // find and get.
    ASSERT_EQ(hash_symtab_attach(&u, loop), 1);
    EXPECT_EQ(hash_symtab_find(&u, "other", 0, &number), 0);
    uint32_t v = 0;
    EXPECT_EQ(hash_symtab_get(&u, 1, &v, nullptr), 0);
    MemHandle out = 0;
    uint32_t size = 0;
    // Detaching hands the block back to the caller, who frees it below; a second detach finds
    // nothing to give.
    EXPECT_EQ(hash_symtab_detach(&u, &out, &size), 1);
    EXPECT_EQ(out, loop);
    EXPECT_EQ(size, 24u + 512 * 16);
    EXPECT_EQ(hash_symtab_detach(&u, &out, &size), 0);
    mem_free(loop);
    hash_symtab_destroy(&t);
}

// The used size at offset 4 counts the 8-byte header, so the first string starts at 8 and the
// second at 8 + 6 = 14. No string can start at 0, which leaves 0 free to mean failure.
TEST(StringPool, AddGetAndStoredLayout) {
    StringPool pool;
    ASSERT_EQ(tpool_create(&pool, 0), 1);
    EXPECT_EQ(tpool_is_valid(&pool), 1);
    EXPECT_EQ(mem_get_size(pool.block), 8 + 2048);
    EXPECT_EQ(tpool_get_used(&pool), 8u);
    EXPECT_EQ(tpool_add_string(&pool, "hello"), 8u);
    EXPECT_EQ(tpool_add_string(&pool, "world"), 14u);
    EXPECT_EQ(tpool_get_used(&pool), 20u);
    struct Case {
        uint32_t offset, size;
        const char* text;
    } cases[] = {{8, 64, "hello"}, {10, 64, "llo"}, {14, 64, "world"}, {8, 3, "he"}, {4, 64, ""},
                 {20, 64, ""},     {19, 64, ""},    {18, 64, "d"},     {0, 64, ""}};
    for (const Case& c : cases) {
        char out[64];
        // The filler makes a missing terminator or an untouched buffer show up in the comparison.
        std::memset(out, 'X', sizeof out);
        tpool_get_text(&pool, c.offset, out, c.size);
        EXPECT_STREQ(out, c.text) << c.offset;
    }
    uint8_t* whole = nullptr;
    EXPECT_EQ(tpool_lock_data(&pool, 1, &whole), 20u);
    EXPECT_EQ(std::vector<uint8_t>(whole, whole + 20),
              (std::vector<uint8_t>{0, 0, 0, 0, 20, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 'w', 'o', 'r', 'l', 'd', 0}));
    tpool_unlock(&pool);
    uint8_t* texts = nullptr;
    EXPECT_EQ(tpool_lock_data(&pool, 0, &texts), 12u);
    EXPECT_EQ(texts, whole + 8);
    tpool_unlock(&pool);
    EXPECT_EQ(pool.lock_count, 0);

    // Replacing and removing in the middle moves what follows.
    EXPECT_EQ(tpool_insert(&pool, 8, 6, 0), 8u);
    char out[16];
    tpool_get_text(&pool, 8, out, sizeof out);
    EXPECT_STREQ(out, "world");
    EXPECT_EQ(tpool_insert(&pool, 15, 0, 1), 0u) << "past the used size";
    EXPECT_EQ(tpool_insert(&pool, 10, 5, 0), 0u) << "replacing past the used size";

    MemHandle src = tpool_detach(&pool);
    EXPECT_EQ(tpool_is_valid(&pool), 0);
    StringPool copy;
    // Creating from a source copies its whole block behind a new header, old header included. The
    // source stays with the caller, who attaches it again below.
    ASSERT_EQ(tpool_create(&copy, src), 1);
    EXPECT_EQ(tpool_get_used(&copy), 8u + static_cast<uint32_t>(mem_get_size(src)));
    tpool_free(&copy);
    tpool_attach(&pool, src);
    tpool_free(&pool);
}

TEST(StringPool, GrowsBy2048PastTheBlock) {
    StringPool pool;
    tpool_create(&pool, 0);
    std::string text(2040, 'a');
    EXPECT_EQ(tpool_add_string(&pool, text.c_str()), 8u);
    EXPECT_EQ(mem_get_size(pool.block), 2056) << "8 + 2041 stays below the block size";
    // 2049 + 8 = 2057 no longer fits in 2056, so the block grows by the 8 bytes asked for plus
    // 2048.
    EXPECT_EQ(tpool_add_string(&pool, "bcdefgh"), 2049u);
    EXPECT_EQ(mem_get_size(pool.block), 2056 + 8 + 2048);
    {
        FailAbove fail(0);
        // The 3001 bytes exceed the 2055 still free, so the pool must grow and cannot. The add
        // answers 0 and the used size stays at 2057.
        std::string more(3000, 'c');
        EXPECT_EQ(tpool_add_string(&pool, more.c_str()), 0u);
    }
    EXPECT_EQ(tpool_get_used(&pool), 2057u);
    tpool_free(&pool);
}

// The header claims 200 used bytes in a 16-byte block. The pool then reports 0 used, refuses
// additions and returns empty text, even though "a" is present at offset 8.
TEST(StringPool, DamagedUsedSizeMakesItUnusable) {
    uint8_t bytes[16] = {0, 0, 0, 0, 200, 0, 0, 0, 'a', 0};
    StringPool pool;
    tpool_attach(&pool, mem_alloc_copy(bytes, 16));
    EXPECT_EQ(tpool_get_used(&pool), 0u);
    EXPECT_EQ(tpool_add_string(&pool, "x"), 0u);
    char out[8] = "XXXX";
    tpool_get_text(&pool, 8, out, sizeof out);
    EXPECT_STREQ(out, "");
    tpool_free(&pool);
}

TEST(StringPool, LockNesting) {
    StringPool pool;
    tpool_create(&pool, 0);
    uint8_t* a = tpool_lock(&pool);
    uint8_t* b = tpool_lock(&pool);
    EXPECT_EQ(a, b);
    EXPECT_EQ(pool.lock_count, 2);
    EXPECT_EQ(mem_lock_count(pool.block), 1);
    // Nested locks are counted in the pool while the block itself is locked once. Resizing may
    // move the block, so pointers taken earlier, such as a and b, must be replaced by pool.base.
    ASSERT_EQ(tpool_resize(&pool, 10000), 1) << "resizing a locked pool relocks it";
    EXPECT_EQ(pool.lock_count, 2);
    EXPECT_NE(pool.base, nullptr);
    tpool_unlock(&pool);
    tpool_unlock(&pool);
    EXPECT_EQ(pool.base, nullptr);
    EXPECT_EQ(mem_lock_count(pool.block), 0);
    tpool_free(&pool);
}

}  // namespace
