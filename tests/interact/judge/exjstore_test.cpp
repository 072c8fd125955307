// The judge store: the 52-byte record written field by field with no
// handle in it, the kept actions and word sets across a save and a
// restore, and stored lists that cannot be trusted counted as none.
#include <gtest/gtest.h>

#include <cstring>

#include "interact/exjudgei.h"
#include "judgefix.h"
#include "store/exrec.h"

namespace judgetest {
namespace {

constexpr uint16_t kAsk = 2, kTyped = 3, kEvent = 4, kOther = 5, kOtherTyped = 6;

class Exjstore : public JudgeWorld {
protected:
    // Interaction 2: a text entry and an event response, both continuing;
    // interaction 5 with a text entry.
    void build() {
        tk::IconTree t = tree();
        interaction(t, kAsk);
        response(t, kTyped, kAsk, RESP_TEXT, kBranchContinue);
        response(t, kEvent, kAsk, RESP_EVENT, kBranchContinue);
        response(t, 7, kAsk, RESP_TEXT);
        response(t, 8, kAsk, RESP_EVENT);
        interaction(t, kOther);
        response(t, kOtherTyped, kOther, RESP_TEXT);
        wait_in(t, kAsk);
    }
    static int send(int operation, uint8_t* block, int16_t size) {
        ModuleStateMessage m;
        m.operation = operation;
        m.state = block;
        m.state_size = size;
        return exjudge_state(&m);
    }
    // Saves, closes and restores module 6 as a new session would.
    static void new_session() {
        uint8_t block[EXJUDGE_STATE_SIZE] = {};
        ASSERT_EQ(send(EXOP_SAVE, block, EXJUDGE_STATE_SIZE), 0);
        ASSERT_EQ(send(EXOP_CLOSE, nullptr, 0), 0);
        ASSERT_EQ(send(EXOP_RESTORE, block, EXJUDGE_STATE_SIZE), 0);
    }
    // Keeps the words for the response (the store takes a copy).
    static void store_words(uint16_t response, std::initializer_list<uint16_t> ks) {
        KeySet s = set_create();
        for (uint16_t k : ks) set_add(s, k);
        exjudge_store_words(id(response), s);
        set_free(s);
    }
    static std::vector<uint16_t> loaded(uint16_t response) {
        std::vector<uint16_t> out;
        KeySet s = exjudge_load_words(id(response));
        for (int32_t i = 1; s && i <= set_get_count(s); ++i) out.push_back(set_get(s, i));
        if (s) set_free(s);
        return out;
    }
};

TEST_F(Exjstore, RecordsAreWrittenFieldByFieldWithoutHandles) {
    JudgeRecord r;
    r.kind = JUDGE_EVENT;
    r.response = 0x10007;
    r.x = -5;
    r.y = 300;
    r.double_click = 1;
    r.key = 0x40051;
    r.drop_x = 12;
    r.drop_y = -13;
    r.object = 0x10009;
    r.sub = 10;
    r.event = 0x1234;
    r.text = "typed";
    uint8_t b[JUDGE_RECORD_SIZE];
    std::memset(b, 0xEE, sizeof b);
    exjudge_write_record(&r, b);
    const uint8_t expected[JUDGE_RECORD_SIZE] = {
        12, 0, 0, 0,  7, 0, 1, 0,   0, 0, 0, 0,    0xFB, 0xFF, 0xFF, 0xFF, 0x2C, 1, 0, 0,  1, 0, 0, 0,
        0x51, 0, 4, 0, 12, 0, 0, 0, 0xF3, 0xFF, 0xFF, 0xFF, 9, 0, 1, 0, 10, 0,
        0, 0, 0, 0,   // the entry text: never stored
        0, 0,         // reserved
        0, 0, 0, 0,   // the event: never stored
    };
    EXPECT_EQ(std::memcmp(b, expected, sizeof b), 0);
    JudgeRecord back;
    exjudge_read_record(b, &back);
    EXPECT_EQ(back.kind, r.kind);
    EXPECT_EQ(back.response, r.response);
    EXPECT_EQ(back.x, r.x);
    EXPECT_EQ(back.y, r.y);
    EXPECT_EQ(back.double_click, 1);
    EXPECT_EQ(back.key, r.key);
    EXPECT_EQ(back.drop_x, 12);
    EXPECT_EQ(back.drop_y, -13);
    EXPECT_EQ(back.object, r.object);
    EXPECT_EQ(back.sub, 10);
    EXPECT_EQ(back.event, 0);
    EXPECT_EQ(back.text, nullptr);
}

// A kept text action and the word sets come back from a saved run; a kept
// event does not (its event was never written), so it matches nothing.
TEST_F(Exjstore, KeptActionsAndWordsOutliveASession) {
    build();
    fakes().answers = {{kTyped, 1}, {kEvent, 1}, {7, 1}, {8, 1}};
    EXPECT_EQ(number(judge(action(JUDGE_TEXT)).response), kTyped);
    store_words(kTyped, {1, 1025, 3});
    store_words(kOtherTyped, {9});
    new_session();
    EXPECT_EQ(number(exjudge_continue(id(kAsk), id(kTyped))), 7);
    EXPECT_EQ(loaded(kTyped), (std::vector<uint16_t>{1, 1025, 3}));
    EXPECT_EQ(loaded(kOtherTyped), std::vector<uint16_t>{9});
    EXPECT_TRUE(loaded(7).empty());

    // An event in this session continues; after a restore it does not.
    JudgeRecord e = action(JUDGE_EVENT);
    e.event = 0x55;
    fakes().answers[kTyped] = 0;
    EXPECT_EQ(number(judge(e).response), kEvent);
    fakes().tests.clear();
    EXPECT_EQ(number(exjudge_continue(id(kAsk), id(kEvent))), 8);
    new_session();
    fakes().tests.clear();
    EXPECT_EQ(exjudge_continue(id(kAsk), id(kEvent)), 0u);
    EXPECT_TRUE(fakes().tests.empty()) << "nothing is asked of the handlers";

    // An empty set is kept as none; forgetting drops the rest.
    store_words(kTyped, {});
    EXPECT_TRUE(loaded(kTyped).empty());
    exjudge_forget_words(id(kOther));
    EXPECT_TRUE(loaded(kOtherTyped).empty());
}

// A restored store keeps records of 52 bytes and whole word lists; any
// other item counts as none stored.  A list that runs past its record is
// taken as empty, and a block of another size is refused.
TEST_F(Exjstore, UntrustedItemsCountAsNoneStored) {
    build();
    auto item = [](std::vector<uint8_t>& b, uint16_t tag, const std::vector<uint8_t>& data) {
        b.push_back(static_cast<uint8_t>(tag));
        b.push_back(static_cast<uint8_t>(tag >> 8));
        b.push_back(static_cast<uint8_t>(data.size()));
        b.push_back(static_cast<uint8_t>(data.size() >> 8));
        b.insert(b.end(), data.begin(), data.end());
        if (data.size() & 1) b.push_back(0);
    };
    std::vector<uint8_t> good(JUDGE_RECORD_SIZE, 0), short_record(50, 0);
    good[0] = JUDGE_TEXT;
    std::vector<uint8_t> sound, unsound;
    item(sound, kOtherTyped, {2, 0, 7, 0, 8, 0});
    sound.insert(sound.end(), {0, 0});
    item(unsound, kTyped, {3, 0, 7, 0});   // three keys in four bytes
    unsound.insert(unsound.end(), {0, 0});
    std::vector<uint8_t> list;
    item(list, kAsk, good);
    item(list, kOther, short_record);
    item(list, 0x4000 + kOther, sound);
    item(list, 0x4000 + kAsk, unsound);
    list.insert(list.end(), {0, 0});
    const auto store = [](const std::vector<uint8_t>& bytes, size_t size) {
        const uint16_t record = exrec_new_record();
        MemHandle h = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(exrec_store_record(record, h, static_cast<int32_t>(size)), 0);
        exrec_release_record(record);
        return record;
    };
    uint8_t block[EXJUDGE_STATE_SIZE] = {};
    ASSERT_EQ(send(EXOP_CLOSE, nullptr, 0), 0);
    mem_put_u16(block + 4, store(list, list.size()));
    ASSERT_EQ(send(EXOP_RESTORE, block, EXJUDGE_STATE_SIZE), 0);
    JudgeRecord r;
    EXPECT_EQ(exjstore_get(id(kAsk), &r), 1);
    EXPECT_EQ(r.kind, JUDGE_TEXT);
    EXPECT_EQ(exjstore_get(id(kOther), &r), 0) << "50 bytes";
    EXPECT_EQ(loaded(kOtherTyped), (std::vector<uint16_t>{7, 8}));
    EXPECT_TRUE(loaded(kTyped).empty());

    ASSERT_EQ(send(EXOP_CLOSE, nullptr, 0), 0);
    mem_put_u16(block + 4, store(list, list.size() - 8));   // cut inside its last item
    ASSERT_EQ(send(EXOP_RESTORE, block, EXJUDGE_STATE_SIZE), 0);
    EXPECT_EQ(exjstore_get(id(kAsk), &r), 0);
    EXPECT_TRUE(loaded(kOtherTyped).empty());
    // The store still works.
    store_words(kTyped, {4});
    EXPECT_EQ(loaded(kTyped), std::vector<uint16_t>{4});

    ASSERT_EQ(send(EXOP_CLOSE, nullptr, 0), 0);
    EXPECT_EQ(send(EXOP_RESTORE, block, 4), EX_ERR_STATE_SIZE);
}

}  // namespace
}  // namespace judgetest
