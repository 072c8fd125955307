// The trigger list in the user record file (saved without values, restored
// only when sound) and trigger attributes of pieces of either byte order.
#include "trig_fixture.h"

#include "script/evblk.h"
#include "shell/key.h"
#include "store/ver.h"

namespace l6test {
namespace {

// Checks how trigger lists and trigger attributes are stored. TrigStateTest saves a running list
// and reads its bytes back, or builds lists by hand and feeds them to the module's restore
// operation. TrigSwap turns attributes between the two byte orders in memory, and ForeignTrigTest
// opens whole pieces of either order and fires events at them. The hand-built bytes follow the
// stored layout exactly, so a change of the record layout has to be made in list_bytes too.
constexpr int kProp = 1500;

// A list block: records of {kind, icon, property, flags, entry count}
// and the end record, as the module stores them.
struct RecordSpec {
    int32_t kind;
    uint32_t icon;
    int16_t property;
    uint16_t flags;
    // The number of event entries that follow the record; list_bytes writes them all with code 5
    // and first word 0.
    int entries;
    uint16_t length = 0;   // nonzero: written instead of the true length
};

std::vector<uint8_t> list_bytes(const std::vector<RecordSpec>& records, bool end = true) {
    TkBytes d;
    for (const RecordSpec& r : records) {
        // With the 46-byte record and 10-byte entries, a record with two entries has length 66.
        uint16_t length = static_cast<uint16_t>(EXTRIG_RECORD_SIZE + EXTRIG_ENTRY_SIZE * r.entries);
        d.u16(r.length ? r.length : length).u32(static_cast<uint32_t>(r.kind)).u32(r.icon).u16(static_cast<uint16_t>(r.property));
        // The value field is 16 bytes: a zero word, the type byte, 1234 and nine zeros. Restoring
        // must not bring this value back to life.
        d.u16(r.flags).u16(0).u8(EV_INT).u32(1234).zeros(9);   // a stale value
        // The last word is the record's event mask. Bit 5 is enough, because the entries written
        // below all have code 5.
        d.u32(0).u32(r.icon).u32(0).u32(r.entries ? 1u << 5 : 0);
        for (int k = 0; k < r.entries; ++k) d.u16(5).u32(0).u32(0);
    }
    // The end record is as long as a record without entries: 2 bytes of length, 4 of kind and 40
    // zeros.
    if (end) d.u16(EXTRIG_RECORD_SIZE).u32(EXTRIG_KIND_END).zeros(EXTRIG_RECORD_SIZE - 6);
    return d.bytes();
}

class TrigStateTest : public TrigTest {
protected:
    // Stores the bytes in a new record and restores module 4 from a state
    // naming it with `used` bytes.
    static int restore_from(const std::vector<uint8_t>& bytes, int32_t used, int16_t state_size = EXTRIG_STATE_SIZE) {
        // EXPECT is used in this helper because the ASSERT macros return without a value, which a
        // function with a result does not allow.
        uint16_t record = exrec_new_record();
        EXPECT_NE(record, 0);
        MemHandle block = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(exrec_store_record(record, block, static_cast<int32_t>(bytes.size())), 0);
        exrec_release_record(record);
        // The state names the list by record number at byte 4, with the used bytes at 6 and the
        // record's size at 8. The handle at 0 and the mask at 10 stay zero, so a mask seen after
        // restoring cannot have come from here.
        uint8_t state[EXTRIG_STATE_SIZE] = {};
        mem_put_u16(state + 4, record);
        mem_put_u16(state + 6, static_cast<uint16_t>(used));
        mem_put_u16(state + 8, static_cast<uint16_t>(bytes.size()));
        ModuleStateMessage m;
        m.operation = EXOP_RESTORE;
        m.state_size = state_size;
        m.state = state;
        return extrig_module_state(&m);
    }

    std::vector<uint8_t> saved_record(uint16_t number) {
        tk::ParsedStore parsed;
        EXPECT_EQ(tk::tk_store_parse(read_file("USER.REC"), &parsed), "");
        for (const auto& e : parsed.entries)
            if (e.number == number) return e.data;
        // An empty result stands for a record that was not found; the caller's size check then
        // fails before any offset is read.
        return {};
    }

    std::vector<uint8_t> saved_state() {
        for (auto& [tag, data] : directory_of("USER.REC"))
            if (tag == EXMOD_TRIGGERS) return data;
        return {};
    }
};

TEST_F(TrigStateTest, TheSavedListHoldsNoValues) {
    // The first word 7 is the low word of kIntro, while the film's entry has 0 there and so hears
    // event 5 of another icon too. That is why the one event fired below makes two calls.
    live(kIntro, kProp, "\"a text longer than seven\"", {{5, 7, 0}});
    live(kFilm, kProp, "Score", {{5, 0, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0x100, 0), 1);
    ASSERT_EQ(extrig_add(EXTRIG_KIND_MOVIE, kFilm, kProp, 0, 0), 1);
    extrig_fire(5, kIntro);
    ASSERT_EQ(calls.size(), 2u);
    // Removed after it ran, so that the saved list has a dropped record to squeeze out.
    extrig_remove_property(kFilm, kProp);
    ASSERT_EQ(ex_save_state(1), 0);
    std::vector<uint8_t> state = saved_state();
    ASSERT_EQ(state.size(), static_cast<size_t>(EXTRIG_STATE_SIZE));
    EXPECT_EQ(mem_get_u32(state.data()), 0u) << "no handle in the state";
    uint16_t used = mem_get_u16(state.data() + 6);
    // One record of 46 with its entry of 10 and the end record of 46 make 102; the film's record
    // would have added 56.
    EXPECT_EQ(used, EXTRIG_RECORD_SIZE * 2 + EXTRIG_ENTRY_SIZE) << "compacted before saving";
    EXPECT_EQ(mem_get_u32(state.data() + 10), 1u << 5);
    std::vector<uint8_t> list = saved_record(mem_get_u16(state.data() + 4));
    ASSERT_GE(list.size(), used);
    EXPECT_EQ(mem_get_u32(list.data() + TR_ICON), kIntro);
    EXPECT_EQ(mem_get_u16(list.data() + TR_FLAGS), 0x100) << "no value held on disk";
    EXPECT_EQ(std::vector<uint8_t>(list.begin() + TR_VALUE, list.begin() + TR_VALUE + 16), std::vector<uint8_t>(16, 0));
    ScriptValue v;
    ASSERT_EQ(extrig_get_value(kIntro, kProp, &v), 1) << "the running list keeps its value";
    EXPECT_EQ(describe(v), "s:a text longer than seven");
}

TEST_F(TrigStateTest, ARestoredListStartsWithoutValues) {
    // Flags 0x105 are the lasting 0x100 plus the low bits 4 and 1, which belong to the run that
    // saved the list and must not survive.
    std::vector<uint8_t> bytes = list_bytes({{EXTRIG_KIND_DISPLAY, kIntro, kProp, 0x105, 1}});
    ASSERT_EQ(restore_from(bytes, static_cast<int32_t>(bytes.size())), 0);
    EXPECT_EQ(extrig_count_live(), 1);
    EXPECT_EQ(extrig_get_flags(kIntro, kProp), 0x100) << "held value and running marks dropped";
    ScriptValue v;
    EXPECT_EQ(extrig_get_value(kIntro, kProp, &v), 0);
    EXPECT_EQ(extrig_get_mask(), 1u << 5) << "the mask comes from the records";
    // The expression is put on the icon only now, so the value reported below comes from a new
    // evaluation and not from the stale 1234.
    set_expr(kIntro, kProp, "Score");
    extrig_fire(5, kIntro);
    EXPECT_EQ(values(), std::vector<std::string>{"i:42"});
}

TEST_F(TrigStateTest, DamagedListsAreRefused) {
    // This record takes 66 bytes, and 112 with the end record. A used count of 100 therefore cuts
    // through the end record, and 2000 goes past the stored bytes.
    const RecordSpec ok{EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 2};
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t used;   // -1: all the bytes
        int16_t state_size;
        int result;
    } cases[] = {
        {"sound", list_bytes({ok, ok}), -1, EXTRIG_STATE_SIZE, 0},
        {"end record alone", list_bytes({}), -1, EXTRIG_STATE_SIZE, 0},
        {"state of another size", list_bytes({ok}), -1, 13, EX_ERR_STATE_SIZE},
        {"length 0", list_bytes({{3, kIntro, kProp, 0, 0, 0xFFFF}}), -1, EXTRIG_STATE_SIZE, 5000},
        {"length below 46", list_bytes({{3, kIntro, kProp, 0, 0, 40}, ok}), -1, EXTRIG_STATE_SIZE, 5000},
        {"entries not in tens", list_bytes({{3, kIntro, kProp, 0, 1, 57}}), -1, EXTRIG_STATE_SIZE, 5000},
        {"record past the used bytes", list_bytes({ok}), 100, EXTRIG_STATE_SIZE, 5000},
        {"no end record", list_bytes({ok, ok}, false), -1, EXTRIG_STATE_SIZE, 5000},
        {"used beyond the record", list_bytes({ok}), 2000, EXTRIG_STATE_SIZE, 5000},
        {"used below one record", list_bytes({}), 0, EXTRIG_STATE_SIZE, 5000},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        // list_bytes takes a length of 0 as a request for the true one, so the case is built with
        // 0xFFFF and patched here. A zero length matters because a walk from record to record
        // would never move on.
        if (std::string(c.what) == "length 0") mem_put_u16(bytes.data(), 0);
        int32_t used = c.used < 0 ? static_cast<int32_t>(bytes.size()) : c.used;
        EXPECT_EQ(restore_from(bytes, used, c.state_size), c.result) << c.what;
    }
    // An end record followed by more records is no list either.
    std::vector<uint8_t> tail = list_bytes({});
    // The tail is 46 bytes of end record and then a sound list of 112. Each part is well formed by
    // itself, so what is refused is the end record standing before the last place.
    std::vector<uint8_t> more = list_bytes({ok});
    tail.insert(tail.end(), more.begin(), more.end());
    EXPECT_EQ(restore_from(tail, static_cast<int32_t>(tail.size())), 5000);
}

TEST_F(TrigStateTest, AResumedRunKeepsItsTriggersAndWatchedIcons) {
    // Event 16 names icon 10, the low word of kFilm, which puts the watched mark on the film. The
    // period of 500 gives the trigger a runtime task, found below by icon and property.
    live(kIntro, kProp, "Score", {{16, 10, 0}, {5, 7, 0}}, 500);
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    save_and_reopen();
    EXPECT_EQ(extrig_count_live(), 1);
    EXPECT_TRUE(watched(kFilm));
    EXPECT_EQ(extask_exists(EXTASK_TRIGGER, static_cast<int32_t>(kIntro), kProp), 1);
    extrig_fire(16, kFilm);
    EXPECT_EQ(values(), std::vector<std::string>{"i:42"});
    extrig_remove_property(kIntro, kProp);
    // No other trigger names the film, so the mark has to go with the last one.
    EXPECT_FALSE(watched(kFilm));
}

// ---- byte order ------------------------------------------------------------------------

// The attribute of entries {code, first, second} in either order.
std::vector<uint8_t> attr_in(bool other, uint32_t period, const std::vector<TrigEntry>& entries) {
    // The first word has four different bytes, so a reversal that is left out shows even in a
    // field without a use. The attribute is a 12-byte header and 10 bytes for each entry.
    TkBytes d(other);
    uint32_t mask = 0;
    for (const TrigEntry& e : entries) mask |= 1u << (e.code & 31);
    d.u32(0x01020304).u32(period).u32(mask);
    for (const TrigEntry& e : entries) d.u16(e.code).u32(e.first).u32(e.second);
    return d.bytes();
}

TEST(TrigSwap, KeyWordsAreTranslatedAndTheRestReversed) {
    const uint32_t mac_return = key_convert_platform(0xD, kKeyPlatformWindows, kKeyPlatformMac);
    // If both platforms had the same code for Return, the test could not tell translating from
    // leaving alone.
    ASSERT_NE(mac_return, 0xDu);
    // Codes 8 and 9 carry keys in their first word. Code 5 has the same 0xD there but keeps it, so
    // the translation must go by the entry's code and not by the value.
    std::vector<uint8_t> native = attr_in(false, 250, {{8, 0xD, 0}, {9, 8, 0}, {5, 0xD, 3}, {1, 12, 0x10007}});
    std::vector<uint8_t> foreign = attr_in(true, 250,
                                           {{8, mac_return, 0},
                                            {9, key_convert_platform(8, kKeyPlatformWindows, kKeyPlatformMac), 0},
                                            {5, 0xD, 3},
                                            {1, 12, 0x10007}});
    // The swap works in place, so it gets a copy and foreign stays whole for the comparison after
    // the way back.
    std::vector<uint8_t> b = foreign;
    ASSERT_EQ(extrig_swap_attribute(b.data(), static_cast<int32_t>(b.size()), SWAP_FROM_OTHER), 0);
    EXPECT_EQ(b, native);
    ASSERT_EQ(extrig_swap_attribute(b.data(), static_cast<int32_t>(b.size()), SWAP_TO_OTHER), 0);
    EXPECT_EQ(b, foreign);
    // Sound lengths are 12 plus a multiple of 10, such as 12 and 22. These are empty, short of the
    // header, or one byte off a sound length.
    for (int32_t length : {0, 11, 13, 21, 23}) {
        std::vector<uint8_t> d(foreign.begin(), foreign.begin() + std::min<size_t>(length, foreign.size()));
        d.resize(static_cast<size_t>(length), 0);
        std::vector<uint8_t> before = d;
        EXPECT_EQ(extrig_swap_attribute(d.data(), length, SWAP_FROM_OTHER), SWAP_ERR_DAMAGED) << length;
        EXPECT_EQ(d, before) << "a damaged attribute is left alone";
    }
}

// A piece written in either order whose Display icon has a live property
// that listens to the Return key.
class ForeignTrigTest : public RecordsTest {
protected:
    FileSpec* records = nullptr;
    static inline std::vector<std::string> seen;

    void TearDown() override {
        // The run state is closed while the spec of its record file still exists; the spec is
        // released after that.
        ex_close_state();
        fsp_release(records);
        extrig_set_handler(EXTRIG_KIND_DISPLAY, nullptr);
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        exeval_set_trigger_pass(nullptr);
        swap_set_external(SWAP_EXT_TRIGGER, nullptr);
        swap_set_external(SWAP_EXT_EXPRESSION, nullptr);
        task_free_all();
        RecordsTest::TearDown();
    }

    void open(bool other) {
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(extrig_register(), 0);
        // The expression block is stored in the piece's byte order as well, so its swapper is
        // installed before the piece is opened.
        ev_swap_install();
        extrig_set_handler(EXTRIG_KIND_DISPLAY, [](NodeId, int, const ScriptValue* v, int32_t) {
            seen.push_back(std::to_string(ev_get_int(v)));
        });
        seen.clear();
        tk::IconTree t = piece_tree(true);
        // A piece of the other order stores the other platform's code for Return, so both pieces
        // mean the same key.
        uint32_t key = other ? key_convert_platform(0xD, kKeyPlatformWindows, kKeyPlatformMac) : 0xD;
        tk::TreeIcon& intro = *t.find(7);
        // The constant 100000 needs more than 16 bits, so a swap that treats it as two words or
        // skips it gives another number. It stands at byte 6, the offset given after OP_LONG.
        intro.attrs.push_back({kProp, [](TkBytes& d) {
                                   d.u16(20).u16(3).u16(0).u32(100000).zeros(2).u16(OP_LONG).u16(6).u32(0);
                               }});
        // The trigger listens to the key through event 8 and to icon 10, the film, through event
        // 5; bits 8 and 5 of the mask match these entries.
        intro.attrs.push_back({kProp + EXTRIG_ATTR_OFFSET, [key](TkBytes& d) {
                                   d.u32(0).u32(0).u32((1u << 8) | (1u << 5));
                                   d.u16(8).u32(key).u32(0).u16(5).u32(10).u32(0);
                               }});
        write_file("COURSE.L6R", tk::tk_store_build(tk::tk_tree_image(t, other)));
        FileSpec* s = spec("C:\\COURSE.L6R");
        // The piece is opened step by step: first the store, then its icons, then the slot and run
        // flag of the running file. The run state comes last, when there is a running piece for
        // it.
        ASSERT_EQ(rm_open_store(s, OPEN_PIECE_SLOT, 0, ver_store_header, ver_code("PCRS"), 0), 0);
        fsp_release(s);
        ASSERT_EQ(nd_open_file(OPEN_PIECE_SLOT, 0), 0);
        open_running_file()->slot = OPEN_PIECE_SLOT;
        open_running_file()->run_flag = 1;
        records = spec("C:\\USER.REC");
        ASSERT_EQ(ex_new_state(records), 0);
    }
};

TEST_F(ForeignTrigTest, AnOtherOrderPieceListensToTheSameKey) {
    open(true);
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    EXPECT_EQ(extrig_get_mask(), (1u << 8) | (1u << 5));
    // Both events have codes in the mask, so it is the first word that must turn them away: 0x41
    // is not Return, and kIntro is icon 7 where the entry names 10.
    extrig_fire(8, 0x41);
    extrig_fire(5, kIntro);
    EXPECT_TRUE(seen.empty()) << "another key, another icon";
    // The event carries the Windows code although the piece stored the other one, which works only
    // if the key was translated on loading.
    extrig_fire(8, 0xD);
    EXPECT_EQ(seen, std::vector<std::string>{"100000"});
}

TEST_F(ForeignTrigTest, ThisOrdersTwinListensAlike) {
    open(false);
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    // The low word of kFilm is 10, the icon in the event 5 entry, so the icon half of the trigger
    // is tried here.
    extrig_fire(5, kFilm);
    EXPECT_EQ(seen, std::vector<std::string>{"100000"});
}

}  // namespace
}  // namespace l6test
