// The stemmer's rules and quirks, the irregular forms made by the build,
// and the word hash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "flow/imidx.h"
#include "flow/stem.h"
#include "shell/util.h"

namespace {

// Checks how words are reduced to stems, how irregular forms are looked up, and how words are
// hashed and search texts split into packed stems. The irregular list is shared state that must be
// loaded before a lookup, so the fixture loads it for each of its tests and frees it afterwards.
// The hash and splitting tests run outside the fixture, so their expected stems must come from the
// ending rules alone.
class Stemmer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(stem_load_forms(), 1); }
    void TearDown() override { stem_free_forms(); }
    static std::string stem(const char* word) {
        char out[STEM_OUT_SIZE];
        EXPECT_EQ(stem_word(out, word), 0);
        return out;
    }
};

TEST_F(Stemmer, EndingsAndIrregularForms) {
    // "were" shows that four letters reach the irregular list, while "ran" with three does not.
    // "called" and "call" both become "cal"; the stem is no word, but the two forms still match
    // each other.
    const struct {
        const char* word;
        const char* stem;
    } cases[] = {
        {"running", "run"}, {"hopping", "hop"}, {"hissing", "hiss"}, {"tried", "try"},  {"dying", "die"},
        {"ponies", "pony"}, {"boxes", "box"},   {"wolves", "wolf"},  {"hoped", "hope"}, {"hoping", "hope"},
        {"ridden", "rid"},  {"children", "child"},
        // Quirks kept so stems meet stored signatures: too short for the
        // list, and -ed and -s words never reach it.
        {"ran", "ran"},     {"RAN", "ran"},     {"runs", "run"},     {"is", "is"},      {"cat's", "cat"},
        {"catches", "catch"}, {"misses", "miss"}, {"agreed", "agreed"}, {"called", "cal"}, {"call", "cal"},
        // A vowelless stem keeps its "ing".
        {"string", "string"}, {"were", "be"},     {"geese", "goose"},  {"cat", "cat"},
    };
    for (const auto& c : cases) EXPECT_EQ(stem(c.word), c.stem) << c.word;
}

TEST_F(Stemmer, LongWordsAreCutNotOverrun) {
    const std::string word(200, 'a');
    EXPECT_EQ(stem(word.c_str()).size(), static_cast<size_t>(STEM_WORD_LIMIT));
}

TEST_F(Stemmer, GeneratedResourcesHoldTheSortedLists) {
    uint32_t forms = 0, bases = 0;
    const uint8_t* f = res_load(0, STEM_RES_FORMS, STEM_RT_RCDATA, &forms);
    const uint8_t* b = res_load(0, STEM_RES_BASES, STEM_RT_RCDATA, &bases);
    ASSERT_TRUE(f && b);
    EXPECT_EQ(forms, 330u * STEM_FORM_SIZE);
    EXPECT_EQ(bases, 237u * STEM_BASE_SIZE);
    // A form record is a two-byte base index, low byte first, then 16 bytes of word. Equal
    // neighbours are allowed here, while the bases below must strictly ascend and so hold no
    // duplicates.
    for (uint32_t i = 1; i < 330; ++i)
        EXPECT_LE(std::memcmp(f + (i - 1) * STEM_FORM_SIZE + 2, f + i * STEM_FORM_SIZE + 2, 16), 0) << i;
    for (uint32_t i = 1; i < 237; ++i)
        EXPECT_LT(std::memcmp(b + (i - 1) * STEM_BASE_SIZE, b + i * STEM_BASE_SIZE, 16), 0) << i;
    // Each index must name one of the 237 bases, or a lookup would read past their table.
    for (uint32_t i = 0; i < 330; ++i) EXPECT_LT(f[i * STEM_FORM_SIZE] | (f[i * STEM_FORM_SIZE + 1] << 8), 237);
    EXPECT_STREQ(stem_find_irregular("ridden"), "rid");
    EXPECT_STREQ(stem_find_irregular("abode"), "abide");
    EXPECT_STREQ(stem_find_irregular("wrung"), "wring");
    EXPECT_EQ(stem_find_irregular("runner"), nullptr);
    // At 21 letters this word is longer than the 16-byte field, so it must miss rather than match
    // on a prefix.
    EXPECT_EQ(stem_find_irregular("averyveryverylongword"), nullptr);
}

TEST_F(Stemmer, WithoutFormsIrregularWordsStay) {
    // TearDown frees the forms again after this test, so stem_free_forms must bear a second call.
    stem_free_forms();
    EXPECT_EQ(stem("children"), "children");
    EXPECT_EQ(stem_find_irregular("ridden"), nullptr);
}

uint32_t hash(const char* s) {
    uint32_t v = 0;
    EXPECT_EQ(imidx_hash_word(s, &v), 0);
    return v;
}

TEST(WordHash, Vectors) {
    // "run": 13, 238 and 161 for the three seeds.
    EXPECT_EQ(hash("run"), (13u + 256u * 238u + 65536u * 161u) % IMIDX_MODULUS);
    // The line above follows IMIDX_MODULUS if it changes; this literal does not. The unreduced sum
    // is 10612237, which leaves 112048.
    EXPECT_EQ(hash("run"), 112048u);
    EXPECT_EQ(hash("cat"), 341735u);
    EXPECT_EQ(hash("dog"), 399780u);
}

TEST(WordHash, HighFirstBytesStayInTheTable) {
    // One byte: h = ((b + seed) XOR T[0]) masked to 8 bits, T[0] = 53.
    for (unsigned b : {0xFEu, 0xFFu}) {
        const char word[2] = {static_cast<char>(b), 0};
        uint32_t expected = 0;
        // Seed n fills byte n. For 0xFE the bytes are 203, 202 and 53: with seed 2 the sum reaches
        // 0x100, and without the mask its carry would spill into the next byte.
        for (uint32_t seed = 0; seed < 3; ++seed) expected |= (((b + seed) ^ 53u) & 0xFFu) << (8 * seed);
        EXPECT_EQ(hash(word), expected % IMIDX_MODULUS) << b;
    }
    EXPECT_LT(hash("\xFF\xFF\xFF"), IMIDX_MODULUS);
}

TEST(WordHash, SearchTextsSplitIntoStems) {
    char out[IMIDX_WORDS_SIZE];
    // Stems are packed end to end, each with its terminating zero, so these three-letter stems
    // start 4 bytes apart.
    EXPECT_EQ(imidx_split_words("Running, the cat's  dogs!", out, sizeof out), 4);
    EXPECT_STREQ(out, "run");
    EXPECT_STREQ(out + 4, "the");
    EXPECT_STREQ(out + 8, "cat");
    EXPECT_STREQ(out + 12, "dog");
    // Words over 63 bytes are dropped; those that no longer fit too.
    const std::string text = std::string(64, 'x') + " ok";
    EXPECT_EQ(imidx_split_words(text.c_str(), out, sizeof out), 1);
    EXPECT_STREQ(out, "ok");
    // "alpha" and "beta" take 6 and 5 bytes with their zeros; the one byte left of 12 cannot hold
    // "gamma", and the count covers stored words only.
    EXPECT_EQ(imidx_split_words("alpha beta gamma", out, 12), 2);
    EXPECT_EQ(imidx_split_words("", out, sizeof out), 0);
}

}  // namespace
