// Symbol dictionary: interning, growth, the stored bytes of its two blocks,
// detach and attach, damaged saved blocks and allocation failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/symd.h"
#include "tests/shell/containers/fault.h"

namespace {

// Drives a symbol dictionary through its interning calls and then looks straight at the bytes
// behind it. Dict creates and destroys one dictionary per test and reads 32-bit header fields from
// the table block; bucket_of and colliding pick names that meet in one bucket, so that chains and
// growth can be forced. Ids follow the order of first interning within a dictionary, so the order
// of the calls decides the expected ids. The detach and attach tests pass the two memory blocks
// between dictionary and caller, who must free what the dictionary does not hold.
struct Dict {
    SymbolDictionary d;
    Dict() { EXPECT_EQ(symd_create(&d), 0); }
    ~Dict() { symd_destroy(&d); }
    std::string name(SymbolId id) {
        char buf[400];
        symd_get_name(&d, id, buf, sizeof buf);
        return buf;
    }
    uint32_t header(int offset) {
        auto* p = static_cast<uint8_t*>(mem_lock(d.table->block));
        uint32_t v = mem_get_u32(p + offset);
        mem_unlock(d.table->block);
        return v;
    }
};

// Repeats the table's choice of bucket: the hash without regard to case, modulo the 509 buckets
// that the growth test reads back at header offset 12. If the bucket count changes, this number
// has to follow, or colliding would return names that do not share a chain.
uint32_t bucket_of(const std::string& name) { return hash_string_nocase(name.c_str()) % 509; }

// `count` names that share one bucket, found by trying numbered names.
std::vector<std::string> colliding(size_t count, const std::string& stem = "n") {
    std::vector<std::string> out;
    std::string first = stem + "0";
    out.push_back(first);
    // The result depends only on the arguments, which lets RoundTrip call this again and get the
    // same names. The first name goes in untested, so a count of 0 still yields one.
    for (int k = 1; out.size() < count; ++k) {
        std::string s = stem + std::to_string(k);
        if (bucket_of(s) == bucket_of(first)) out.push_back(s);
    }
    return out;
}

// The cases run on one dictionary and build on each other: ALPHA finds the id that Alpha received,
// and the empty string counts as a name and takes id 4.
TEST(SymdIntern, IdsInOrderOfFirstInterning) {
    Dict dict;
    struct Case {
        const char* name;
        SymbolId id;
    } cases[] = {{"Alpha", 1}, {"beta", 2}, {"ALPHA", 1}, {"alpha", 1}, {"Beta", 2}, {"gamma", 3}, {"", 4}};
    for (const Case& c : cases) EXPECT_EQ(symd_intern(&dict.d, c.name), c.id) << c.name;
    EXPECT_EQ(symd_find(&dict.d, "GAMMA"), 3u);
    EXPECT_EQ(symd_find(&dict.d, "delta"), 0u);
    EXPECT_EQ(dict.name(1), "Alpha") << "the first spelling is kept";
    EXPECT_EQ(dict.name(3), "gamma");
    // The buffer starts filled, so the empty text after an unknown id must have been written by
    // the call.
    char buf[4] = "XXX";
    EXPECT_EQ(symd_get_name(&dict.d, 99, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(symd_get_name(&dict.d, 0, buf, sizeof buf), 0);
    EXPECT_EQ(symd_get_name(&dict.d, 1, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "Alp") << "cut to size - 1";
}

// Key names beyond ASCII: the upper and lower case of a letter of the
// code page are one name (they hash alike too), an accent makes another.
TEST(SymdIntern, LettersBeyondAsciiAreOneNameInEitherCase) {
    Dict dict;
    // Literals are split after a hex escape because the escape takes in every hex digit that
    // follows: written in one piece, the e of "es" would become part of the number.
    struct Case {
        const char* name;
        SymbolId id;
    } cases[] = {{"\x8A" "koda", 1}, {"\x9A" "KODA", 1}, {"Skoda", 2}, {"\x9F" "es", 3}, {"\xFF" "ES", 3},
                 {"\x8C" "uvre", 4},  {"\x9C" "UVRE", 4}, {"\x8E" "ert", 5}, {"\x9E" "ERT", 5}, {"\xC9t\xC9", 6},
                 {"\xE9t\xE9", 6},     {"ete", 7}};
    for (const Case& c : cases) EXPECT_EQ(symd_intern(&dict.d, c.name), c.id) << c.name;
    EXPECT_EQ(symd_find(&dict.d, "\x9A" "koda"), 1u);
}

TEST(SymdIntern, LongNamesAreComparedInFull) {
    std::string stem(255, 'x');
    // Two names sharing their first 255 bytes and landing in one bucket.
    std::string a = stem + "a", b;
    // Only names in the same chain put the comparison to the test; in different buckets the two
    // would be kept apart without it.
    for (int k = 0; b.empty(); ++k) {
        std::string s = stem + "b" + std::to_string(k);
        if (bucket_of(s) == bucket_of(a)) b = s;
    }
    Dict dict;
    SymbolId ia = symd_intern(&dict.d, a.c_str());
    SymbolId ib = symd_intern(&dict.d, b.c_str());
    EXPECT_NE(ia, ib);
    EXPECT_EQ(symd_find(&dict.d, b.c_str()), ib);
    EXPECT_EQ(symd_find(&dict.d, stem.c_str()), 0u);
    EXPECT_EQ(dict.name(ib), b);

    // The match itself, straight on the pool.
    StringPool& pool = dict.d.pool;
    uint32_t at = tpool_add_string(&pool, (stem + "Q").c_str());
    // The stored text ends in Q after 255 equal bytes, so only a comparison that goes on past byte
    // 255 can tell q, equal but for case, from r. The shorter and the longer key must fail too,
    // since a common prefix is no match.
    EXPECT_EQ(symd_match((stem + "q").c_str(), at, 4, &pool), 1);
    EXPECT_EQ(symd_match((stem + "r").c_str(), at, 4, &pool), 0);
    EXPECT_EQ(symd_match(stem.c_str(), at, 4, &pool), 0);
    EXPECT_EQ(symd_match((stem + "qq").c_str(), at, 4, &pool), 0);
    EXPECT_EQ(symd_match("x", 4, 4, &pool), 0) << "offset inside the header";
    EXPECT_EQ(symd_match("x", 1 << 20, 4, &pool), 0) << "offset past the pool";
}

TEST(SymdMatch, IgnoresCaseAsTheLocaleDoes) {
    Dict dict;
    StringPool& pool = dict.d.pool;
    struct Case {
        const char* stored;
        const char* key;
        int equal;
    } cases[] = {
        {"Score", "sCORE", 1}, {"\xE9t\xE9", "\xC9T\xC9", 1}, {"\xE9t\xE9", "ete", 0},
        {"a_b", "A_B", 1},     {"a_b", "a-b", 0},               {"Score", "Scores", 0},
        {"", "", 1},           {"x", "", 0},
    };
    // Each text is appended to the pool directly, with no entry in the table, so symd_match is
    // tested by offset alone.
    for (const Case& c : cases) {
        uint32_t at = tpool_add_string(&pool, c.stored);
        EXPECT_EQ(symd_match(c.key, at, 4, &pool), c.equal) << c.stored << " / " << c.key;
    }
}

// A fresh table has 512 slots, 509 of them buckets, which leaves 3 for chained names. The first
// name takes its bucket's slot, the next three use up slots 509 to 511, and the fifth forces
// growth to 768. Next free then stands at 509 + 4 = 513.
TEST(SymdGrowth, FourthChainedNameGrowsTheBlockTo768Slots) {
    Dict dict;
    std::vector<std::string> names = colliding(5);
    std::vector<uint32_t> capacity;
    for (const std::string& n : names) {
        symd_intern(&dict.d, n.c_str());
        capacity.push_back(dict.header(8));
    }
    EXPECT_EQ(dict.header(12), 509u);
    EXPECT_EQ(capacity, (std::vector<uint32_t>{512, 512, 512, 512, 768}));
    EXPECT_EQ(mem_get_size(dict.d.table->block), static_cast<int32_t>(24 + 768 * 18));
    EXPECT_EQ(dict.header(4), 513u) << "next free";
    for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(symd_find(&dict.d, names[k].c_str()), k + 1);
}

TEST(SymdStored, BlocksAreByteExact) {
    Dict dict;
    symd_intern(&dict.d, "Alpha");
    symd_intern(&dict.d, "beta");
    MemHandle table = 0, pool = 0;
    uint32_t table_size = 0, pool_size = 0;
    symd_detach(&dict.d, &table, &table_size, &pool, &pool_size);
    ASSERT_NE(table, 0u);
    ASSERT_NE(pool, 0u);
    EXPECT_EQ(table_size, 24u + 512 * 18);
    // The sum is 8 header bytes, 6 for Alpha with its terminator and 5 for beta with its own. The
    // texts therefore start at offsets 8 and 14, the values expected in the slots below.
    EXPECT_EQ(pool_size, 19u);

    auto* t = static_cast<uint8_t*>(mem_lock(table));
    EXPECT_EQ(std::vector<uint8_t>(t, t + 24),
              (std::vector<uint8_t>{'1', 'M', 'Y', 'S', 0xFD, 1, 0, 0, 0, 2, 0, 0, 0xFD, 1, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}));
    uint32_t sa = bucket_of("alpha"), sb = bucket_of("beta");
    // If both names shared a bucket, beta would sit in a chained slot and the checks at slot sb
    // would look in the wrong place.
    ASSERT_NE(sa, sb);
    auto slot = [&](uint32_t k) { return std::vector<uint8_t>(t + 24 + k * 18, t + 24 + (k + 1) * 18); };
    auto le = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    // A slot takes 18 bytes: 6 leading bytes, then ordinal, order map and value as little-endian
    // words at offsets 6, 10 and 14.
    auto expect_slot = [&](uint32_t k, uint32_t ordinal, uint32_t order_map, uint32_t value) {
        std::vector<uint8_t> want = {1, 0, 0, 0, 0, 0};
        for (auto part : {le(ordinal), le(order_map), le(value)}) want.insert(want.end(), part.begin(), part.end());
        EXPECT_EQ(slot(k), want) << "slot " << k;
    };
    // Slot 0 and 1 carry the order map whatever their own contents.
    if (sa > 1 && sb > 1) {
        expect_slot(sa, 0, 0, 8);
        expect_slot(sb, 1, 0, 14);
    }
    // The order map word of slot k holds the slot number of the k-th name interned, counted from
    // 0, whichever name occupies slot k itself.
    EXPECT_EQ(mem_get_u32(t + 24 + 0 * 18 + 10), sa);
    EXPECT_EQ(mem_get_u32(t + 24 + 1 * 18 + 10), sb);
    mem_unlock(table);

    auto* p = static_cast<uint8_t*>(mem_lock(pool));
    EXPECT_EQ(std::vector<uint8_t>(p, p + 19),
              (std::vector<uint8_t>{0, 0, 0, 0, 19, 0, 0, 0, 'A', 'l', 'p', 'h', 'a', 0, 'b', 'e', 't', 'a', 0}));
    mem_unlock(pool);

    // Starting from 1 shows that a second detach sets all four outputs to zero.
    MemHandle z1 = 1, z2 = 1;
    uint32_t s1 = 1, s2 = 1;
    symd_detach(&dict.d, &z1, &s1, &z2, &s2);
    EXPECT_EQ(z1 | z2 | s1 | s2, 0u) << "nothing left to detach";
    mem_free(table);
    mem_free(pool);
}

TEST(SymdAttach, RoundTrip) {
    MemHandle table = 0, pool = 0;
    uint32_t table_size = 0, pool_size = 0;
    {
        Dict dict;
        for (const std::string& n : colliding(6, "v")) symd_intern(&dict.d, n.c_str());
        symd_intern(&dict.d, "Score");
        symd_detach(&dict.d, &table, &table_size, &pool, &pool_size);
    }
    SymbolDictionary d;
    symd_init(&d);
    // The blocks outlived the dictionary that made them because detach gave them up. A successful
    // attach hands them to d, so symd_destroy releases them and the test must not free them
    // itself.
    ASSERT_EQ(symd_attach(&d, table, table_size, pool, pool_size), 0);
    EXPECT_EQ(symd_find(&d, "SCORE"), 7u);
    EXPECT_EQ(symd_find(&d, colliding(6, "v")[5].c_str()), 6u);
    char buf[16];
    EXPECT_EQ(symd_get_name(&d, 7, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "Score");
    // Numbering resumes after the seven stored names, so an attached dictionary does not give out
    // an id twice.
    EXPECT_EQ(symd_intern(&d, "next"), 8u);
    EXPECT_EQ(symd_intern(&d, "score"), 7u);
    symd_destroy(&d);
}

TEST(SymdAttach, DamagedBlocksAreRefusedAndLeftWithTheCaller) {
    MemHandle table = 0, pool = 0;
    uint32_t table_size = 0, pool_size = 0;
    {
        Dict dict;
        symd_intern(&dict.d, "one");
        symd_detach(&dict.d, &table, &table_size, &pool, &pool_size);
    }
    struct Case {
        bool in_table;
        int offset;
        uint32_t value;
    } cases[] = {
        {true, 0, 0x12345678},  // magic
        {true, 20, 2},          // values are not pool offsets
        {true, 8, 1 << 20},     // capacity past the block
        {false, 4, 1 << 20},    // used size past the pool block
        {false, 4, 3},          // used size inside the header
    };
    for (const Case& c : cases) {
        // Each case damages one header word in a copy, so the originals stay intact for the next
        // case and every refusal has a single cause.
        MemHandle bt = mem_duplicate(table), bp = mem_duplicate(pool);
        MemHandle target = c.in_table ? bt : bp;
        auto* p = static_cast<uint8_t*>(mem_lock(target));
        mem_put_u32(p + c.offset, c.value);
        mem_unlock(target);
        Dict dict;
        // The target already holds a name, which shows that a refused attach leaves the existing
        // contents in place.
        symd_intern(&dict.d, "mine");
        int32_t live = mem_live_blocks();
        EXPECT_EQ(symd_attach(&dict.d, bt, table_size, bp, pool_size), 5000) << c.offset;
        EXPECT_EQ(mem_live_blocks(), live) << "neither block taken nor freed";
        EXPECT_EQ(symd_find(&dict.d, "mine"), 1u) << "dictionary unchanged";
        EXPECT_EQ(symd_find(&dict.d, "one"), 0u);
        mem_free(bt);
        mem_free(bp);
    }
    Dict dict;
    EXPECT_EQ(symd_attach(&dict.d, table, table_size + 1000000, pool, pool_size), 5000) << "sizes beyond the blocks";
    mem_free(table);
    mem_free(pool);
}

TEST(SymdFault, OutOfMemoryChangesNothing) {
    Dict dict;
    std::vector<std::string> names = colliding(5, "f");
    // Four names sharing a bucket use up the three chained slots, so the fifth cannot be added
    // without a larger table block.
    for (size_t k = 0; k < 4; ++k) symd_intern(&dict.d, names[k].c_str());
    uint32_t used = tpool_get_used(&dict.d.pool);
    int32_t size = mem_get_size(dict.d.table->block);
    {
        FailAbove fail(size);  // the pool has room; the table cannot grow
        EXPECT_EQ(symd_intern(&dict.d, names[4].c_str()), 0u);
        uint32_t number = 0;
        EXPECT_EQ(hash_symtab_add(dict.d.table, names[4].c_str(), 8, 0, &number), 8);
    }
    EXPECT_EQ(tpool_get_used(&dict.d.pool), used) << "the text was taken back out";
    EXPECT_EQ(mem_get_size(dict.d.table->block), size);
    EXPECT_EQ(dict.header(16), 4u);
    EXPECT_EQ(symd_find(&dict.d, names[4].c_str()), 0u);
    // The failed attempts used up no ordinal, so the name gets id 5, the next in order.
    EXPECT_EQ(symd_intern(&dict.d, names[4].c_str()), 5u) << "works again once memory is back";

    SymbolDictionary d;
    FailAbove fail(0);
    EXPECT_EQ(symd_create(&d), 8);
    EXPECT_EQ(d.table, nullptr);
    EXPECT_EQ(d.pool.block, 0u);
}

TEST(SymdGlobal, StringsToSymbols) {
    EXPECT_EQ(symd_string_to_symbol("x", 0), 0u) << "no dictionary yet";
    ASSERT_EQ(symd_create_global(), 0);
    SymbolDictionary* g = symd_global();
    EXPECT_EQ(symd_create_global(), 0);
    EXPECT_EQ(symd_global(), g) << "created once";
    // With ident set, only the leading identifier is interned: "red green" gives red, and "_x1(y)"
    // stops at the bracket. A text that does not begin with an identifier gives 0. With ident 0
    // the whole text is the name, so "9lives" is accepted.
    struct Case {
        const char* text;
        int ident;
        SymbolId id;
    } cases[] = {
        {"red", 0, 1},  {"RED", 1, 1},      {"red green", 1, 1}, {"red green", 0, 2}, {"9lives", 1, 0},
        {"9lives", 0, 3}, {"_x1(y)", 1, 4}, {"", 0, 0},          {" red", 1, 0},      {"\xE9t\xE9", 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(symd_string_to_symbol(c.text, c.ident), c.id) << c.text << c.ident;
    EXPECT_EQ(symd_string_to_symbol(nullptr, 0), 0u);
    char buf[16];
    EXPECT_EQ(symd_symbol_to_string(4, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "_x1");
    // Only four names were interned, so id 5 shows that the refused texts left nothing behind.
    EXPECT_EQ(symd_symbol_to_string(5, buf, sizeof buf), 0);
    EXPECT_EQ(g->table->buckets, 509);
    // The test opens by expecting no dictionary, so the global must be gone again before it can be
    // run a second time in one process.
    symd_free_global();
    EXPECT_EQ(symd_global(), nullptr);
    EXPECT_EQ(symd_symbol_to_string(1, buf, sizeof buf), 0);
}

}  // namespace
