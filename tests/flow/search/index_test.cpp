// Word signatures: raw and coded round trips, damaged records answering
// "cannot tell", keyword lists and their character sets, double-byte
// mode, the query cache and the Keywords function through its hook.
#include <algorithm>
#include <cstring>

#include "flow/sficon.h"
#include "present/cmap.h"
#include "searchfix.h"
#include "shell/str.h"

namespace kerntest {
namespace {

// A refused item would also answer 0 to the value query, so the read is checked here; otherwise
// damage would pass for an absent value.
bool holds(const std::vector<uint8_t>& item, uint32_t v) {
    ImidxSignature s;
    EXPECT_EQ(imidx_read_signature(item.data(), static_cast<uint32_t>(item.size()), &s), 1);
    return imidx_has_value(&s, v) == 1;
}

TEST(WordIndex, CodedAndRawRoundTrips) {
    // The bucket size depends on the number of values, hence 3 for the last set: m - 1 ends the
    // first bucket, m opens the second and 2 * m - 1 ends it.
    const uint32_t m = imidx_bucket_size(3);
    const std::vector<std::vector<uint32_t>> sets = {
        {},
        {0},
        {500008},
        {0, 500008, 7, 123456},
        {m - 1, m, 2 * m - 1},    // bucket edges
    };
    for (const auto& values : sets) {
        for (int raw = 0; raw < 2; ++raw) {
            const std::vector<uint8_t> item = raw ? tk::tk_signature_raw(values) : tk::tk_signature_coded(values);
            for (uint32_t v : values) EXPECT_TRUE(holds(item, v)) << v << " raw " << raw;
            for (uint32_t v : {1u, 2u, 499999u, m - 2, m + 1, 2 * m}) {
                if (std::find(values.begin(), values.end(), v) == values.end()) {
                    EXPECT_FALSE(holds(item, v)) << v << " raw " << raw;
                }
            }
            // Values are taken modulo 500009.
            if (!values.empty()) {
                // 0 + 500009 must read as 0, and 500008 + 500009 = 1000017 as 500008.
                EXPECT_TRUE(holds(item, values[0] + IMIDX_MODULUS));
            }
        }
    }
}

TEST(WordIndex, LargeSetsChooseTheRawForm) {
    std::vector<uint32_t> many;
    // These are 200000 even values. The raw form's 62502 bytes, one bit for each of 500009 values,
    // come to about 2.5 bits for each value held, which a coded form would have to beat.
    for (uint32_t v = 0; v < 400000; v += 2) many.push_back(v);
    const std::vector<uint8_t> item = tk::tk_signature(many);
    ASSERT_GE(item.size(), 3u);
    EXPECT_TRUE(item[2] & 0x80);
    EXPECT_TRUE(holds(item, 399998));
    EXPECT_FALSE(holds(item, 399999));
    const std::vector<uint8_t> small = tk::tk_signature({5, 6});
    EXPECT_FALSE(small[2] & 0x80);
    EXPECT_LT(small.size(), 100u);
    // A coded set of many values still reads back.
    std::vector<uint32_t> some;
    for (uint32_t v = 3; v < 500009; v += 97) some.push_back(v);
    const std::vector<uint8_t> coded = tk::tk_signature_coded(some);
    for (uint32_t v : {3u, 100u, 3u + 97u * 5000u}) EXPECT_TRUE(holds(coded, v)) << v;
    EXPECT_FALSE(holds(coded, 4));
}

// Damaged items and records: each reads as "cannot tell".
TEST(WordIndex, DamagedItemsAreRefused) {
    const std::vector<uint8_t> good = tk::tk_signature_coded({1, 2, 3});
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    // The length word is rewritten after the cut so that it agrees with the item; the body, one
    // byte short, is then the sole reason for refusal.
    std::vector<uint8_t> raw_short = tk::tk_signature_raw({1});
    raw_short.resize(raw_short.size() - 1);
    raw_short[0] = static_cast<uint8_t>(raw_short.size());
    raw_short[1] = static_cast<uint8_t>(raw_short.size() >> 8);
    // Byte 2 holds the count's high bits below the raw flag 0x80, so 0x7F there keeps the coded
    // form and makes the count at least 0x7F0000 = 8323072.
    const std::vector<std::vector<uint8_t>> items = {
        {},                                      // nothing
        {0, 0, 0, 0, 0},                         // length 0: empty
        {3, 0, 0},                               // shorter than its header
        with(0, static_cast<uint8_t>(good.size() + 1)),   // longer than the item
        with(4, 200),                            // more values than the body holds
        with(2, 0x7F),                           // a count over 500009
        raw_short,                               // raw body under 62502 bytes
    };
    for (size_t i = 0; i < items.size(); ++i) {
        ImidxSignature s;
        EXPECT_EQ(imidx_read_signature(items[i].data(), static_cast<uint32_t>(items[i].size()), &s), 0) << i;
        // After a refused read the structure must still give a defined answer, so the query gets
        // 0.
        EXPECT_EQ(imidx_has_value(&s, 1), 0) << i;
    }
    // Records: offsets must rise and stay inside, past the table.
    std::vector<uint8_t> record = tk::tk_index_record({{5, good}});
    uint32_t b = 0, e = 0;
    EXPECT_EQ(imidx_record_item(record.data(), static_cast<uint32_t>(record.size()), 5, &b, &e), 1);
    EXPECT_EQ(e - b, good.size());
    EXPECT_EQ(imidx_record_item(record.data(), static_cast<uint32_t>(record.size()), 4, &b, &e), 0);   // no item
    EXPECT_EQ(imidx_record_item(record.data(), static_cast<uint32_t>(record.size() - 1), 5, &b, &e), 0);
    EXPECT_EQ(imidx_record_item(record.data(), 100, 5, &b, &e), 0);
    // Offsets take 4 bytes each and item 5 ends where offset 6 says, so the entry to spoil begins
    // at byte 24.
    record[4 * 6] = 0;   // offset 6 below offset 5
    record[4 * 6 + 1] = 0;
    EXPECT_EQ(imidx_record_item(record.data(), static_cast<uint32_t>(record.size()), 5, &b, &e), 0);
}

class WordIndexPiece : public SearchWorld {
protected:
    // Display 2 says "the running cat" with its signature; 3 has no
    // signature; 4 a damaged one; Display 5 with keywords.
    void build(std::vector<uint8_t> signature4 = {}) {
        tk::IconTree t = tree();
        texts(t, 2, 1, {"the running cat"}).signature = tk::tk_signature_of_text("the running cat");
        texts(t, 3, 1, {"a dog"});
        tk::TreeIcon& d4 = texts(t, 4, 1, {"cat"});
        // The default's length of 9 is right, but its count of 50 cannot fit in four bytes of
        // body. An empty argument selects it, so a test that wants a signature without values
        // passes a coded empty set.
        d4.signature = signature4.empty() ? std::vector<uint8_t>{9, 0, 0, 0, 50, 1, 2, 3, 4} : signature4;
        texts(t, 5, 1, {"nothing"}).keywords = tk::tk_keyword_item({"alpha", "beta"});
        start(t);
    }
};

// 1 means that all the words may be there, -1 that at least one is missing, and 0 that nothing can
// be told, so the text has to be scanned. "runs cats" gets 1 from "the running cat" because the
// forms of a word share a value.
TEST_F(WordIndexPiece, QueriesAnswerPresentAbsentOrUnknown) {
    build();
    ImidxIndex* x = imidx_open();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(imidx_words_possible(x, id(2), "cat", 0), 1);
    EXPECT_EQ(imidx_words_possible(x, id(2), "runs cats", 1), 1);
    EXPECT_EQ(imidx_words_possible(x, id(2), "cat dog", 1), -1);
    EXPECT_EQ(imidx_words_possible(x, id(3), "cat", 1), 0);   // no signature
    EXPECT_EQ(imidx_words_possible(x, id(4), "cat", 1), 0);   // damaged
    EXPECT_EQ(imidx_words_possible(x, id(2), "", 1), 0);      // no words: nothing to tell
    imidx_close(x);
}

// An empty coded set still has its header and can be read, so the answer is -1, absent, and not
// the 0 of an icon without a signature.
TEST_F(WordIndexPiece, ACountOfZeroHoldsNothing) {
    build(tk::tk_signature_coded({}));
    ImidxIndex* x = imidx_open();
    EXPECT_EQ(imidx_words_possible(x, id(4), "cat", 0), -1);
    imidx_close(x);
}

TEST_F(WordIndexPiece, TheQueryCacheHashesOnce) {
    build();
    ImidxIndex* x = imidx_open();
    const int64_t before = imidx_hash_count();
    EXPECT_EQ(imidx_words_possible(x, id(2), "cat", 0), 1);
    EXPECT_EQ(imidx_words_possible(x, id(2), "cat", 0), 1);
    EXPECT_EQ(imidx_words_possible(x, id(2), "cat", 1), 1);   // same words: kept
    EXPECT_EQ(imidx_hash_count() - before, 1);
    EXPECT_EQ(imidx_words_possible(x, id(2), "dog", 1), -1);
    EXPECT_EQ(imidx_hash_count() - before, 2);
    imidx_close(x);
}

TEST_F(WordIndexPiece, DoubleByteModeAnswersMinusOneAndKeepsKeywords) {
    build();
    const int saved = str_dbcs;
    str_dbcs = 1;
    EXPECT_EQ(imidx_open(), nullptr);
    EXPECT_EQ(imidx_words_possible(nullptr, id(2), "cat", 0), -1);
    int32_t size = 0;
    MemHandle k = imidx_get_keywords(id(5), &size);
    // Restored before the first ASSERT, which on failure leaves the test at once and would let
    // double-byte mode leak into later tests.
    str_dbcs = saved;
    ASSERT_NE(k, 0u);
    // alpha and its zero take 6 bytes, beta and its zero 5, the closing zero 1; the character set
    // byte is not counted.
    EXPECT_EQ(size, 12);
    mem_free(k);
}

// The returned memory is the caller's to free. The string is built by size because zeros separate
// the words, and a plain C string would end after the first.
std::string keywords(NodeId icon) {
    int32_t size = 0;
    MemHandle k = imidx_get_keywords(icon, &size);
    if (!k) return "<none>";
    std::string s(static_cast<const char*>(mem_lock(k)), static_cast<size_t>(size));
    mem_unlock(k);
    mem_free(k);
    return s;
}

// Damaged keyword items: no terminator, no set byte, no words.
const std::vector<std::vector<uint8_t>> kDamaged = {{'a', 'b'}, {'a', 0, 0}, {0, 1}};

class Keywords : public SearchWorld {
protected:
    // Icons 3 and 4 hold the same word under sets 0 and 1, so a difference in what comes back can
    // stem from the set alone. The damaged items go to icons 6 to 8.
    void build(const std::vector<uint8_t>& item2) {
        tk::IconTree t = tree();
        texts(t, 2, 1, {"x"}).keywords = item2;
        texts(t, 3, 1, {"y"}).keywords = tk::tk_keyword_item({"caf\x8A"}, 0);
        texts(t, 4, 1, {"z"}).keywords = tk::tk_keyword_item({"caf\x8A"}, 1);
        for (size_t i = 0; i < kDamaged.size(); ++i)
            texts(t, static_cast<uint16_t>(6 + i), 1, {"d"}).keywords = kDamaged[i];
        start(t);
    }
};

TEST_F(Keywords, CharacterSetsConvertOnlyWithAMapThatAsks) {
    build(tk::tk_keyword_item({"caf\x8A", "b"}, 2));
    EXPECT_EQ(keywords(id(2)), std::string("caf\x8A\0b\0\0", 8));   // no map
    ASSERT_EQ(cmap_init(), 0);
    uint8_t mac_to_win[256] = {}, win_to_mac[256] = {};
    // Both maps start as identity, so in the keywords 0x8A to 0xE4 is the one byte that can
    // change.
    for (int i = 0; i < 256; ++i) mac_to_win[i] = win_to_mac[i] = static_cast<uint8_t>(i);
    mac_to_win[0x8A] = 0xE4;
    win_to_mac[0xE4] = 0x8A;
    cmap_load_piece(0, mac_to_win, win_to_mac);
    ASSERT_TRUE(cmap_record_flag());
    EXPECT_EQ(keywords(id(2)), std::string("caf\xE4\0b\0\0", 8));
    EXPECT_EQ(keywords(id(3)), std::string("caf\x8A\0\0", 6));   // set 0: as stored
    EXPECT_EQ(keywords(id(4)), std::string("caf\x8A\0\0", 6));   // set 1: already converted
    EXPECT_EQ(keywords(id(1)), "<none>");
    cmap_shutdown();
}

TEST_F(Keywords, DamagedItemsGiveNone) {
    build(tk::tk_keyword_item({"a"}));
    for (size_t i = 0; i < kDamaged.size(); ++i) EXPECT_EQ(keywords(id(static_cast<uint16_t>(6 + i))), "<none>") << i;
}

TEST_F(Keywords, TheKeywordsFunctionAnswersThroughTheHook) {
    build(tk::tk_keyword_item({"alpha", "beta"}));
    sfctx_install();
    // The zero between the words comes back as a space, and the zeros at the end add none.
    EXPECT_EQ(text_of(call(31147, {int_value(static_cast<int32_t>(id(2)))})), "alpha beta");
}

}  // namespace
}  // namespace kerntest
