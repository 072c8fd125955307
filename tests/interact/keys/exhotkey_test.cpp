// Hot keys: the key-text parse, the interaction and perpetual sets, any
// key, and module 11's save and restore.
#include "keyfix.h"

#include "script/exstate.h"
#include "store/exrec.h"

namespace keytest {
namespace {

constexpr uint32_t V = kKeyVirtual;
constexpr uint16_t kAsk = 8;

class Exhotkey : public KeyWorld {
protected:
    static std::vector<uint32_t> parse(const char* text, int menu = 0) {
        const LongList set = set_create();
        exhotkey_parse_text(text, menu, set);
        std::vector<uint32_t> out;
        for (int32_t i = 1; i <= set_get_count(set); ++i) out.push_back(set_get_long(set, i));
        set_free(set);
        return out;
    }
    // A response of the type under the interaction; perpetual when asked.
    static tk::TreeIcon& response(tk::IconTree& t, uint16_t n, uint8_t type, const std::string& title,
                                  bool perpetual = false) {
        tk::TreeIcon& r = t.add(n, kMap, kAsk, 2, title);
        r.response = type;
        r.response_part.assign(32, 0);
        if (perpetual) r.response_part[0] = 0x02;
        return r;
    }
};

TEST_F(Exhotkey, KeyTextsParseIntoKeyWords) {
    struct Case {
        const char* text;
        int menu;
        std::vector<uint32_t> keys;
    };
    const std::vector<Case> cases = {
        {"a|b", 0, {'a', 'b'}},
        {"a|a", 0, {'a'}},                                  // no duplicates
        {"\\||x", 0, {'|', 'x'}},                           // an escaped bar is the key
        {"x|\\", 0, {'x', '\\'}},                           // a lone backslash at the end
        {"?", 0, {EXKEY_ANY}},
        {"x|--|y", 0, {'x'}},                               // a comment ends the text
        {"x|\\--|y", 0, {'x', '-', 'y'}},                   // unless its first hyphen is escaped
        {"hello|F1", 0, {V | 0x70}},                        // an unparsable piece adds nothing
        {"s", 1, {kKeyCtrl | 'S'}},                         // a menu letter: Ctrl, upper case
        {"F1", 1, {V | 0x70}},                              // an F key stays
        {"AltX", 1, {kKeyAlt | 'X'}},
        {"", 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.text, c.menu), c.keys) << c.text;
}

TEST_F(Exhotkey, TheSetsFollowTheInteractionAndAnyKeyIsHot) {
    tk::IconTree t = tree();
    t.add(kAsk, kInteraction, 1, 2, "Ask");
    response(t, 10, 6, "y|n");
    response(t, 11, 7, "F2", true);
    response(t, 12, 2, "z");   // a text-entry response names no hot key
    open(t);
    exhotkey_collect(id(kAsk));
    EXPECT_EQ(exhotkey_is_hot_key('y'), 1);
    EXPECT_EQ(exhotkey_is_hot_key(V | 0x71), 1);
    EXPECT_EQ(exhotkey_is_hot_key('z'), 0);
    EXPECT_EQ(exhotkey_icon_has_key('n', id(10)), 1);
    exhotkey_clear();
    EXPECT_EQ(exhotkey_is_hot_key('y'), 0);
    EXPECT_EQ(exhotkey_is_hot_key(V | 0x71), 1) << "perpetual keys stay hot";
    // Judging matches nothing in a run without an interaction executor.
    exhotkey_collect(id(kAsk));
    EXPECT_EQ(exhotkey_handle_key('y'), 0);
    EXPECT_EQ(exhotkey_handle_key('q'), 0);
    const LongList any = set_create();
    set_add_long(any, EXKEY_ANY);
    EXPECT_EQ(exhotkey_set_has_key(kKeyCtrl | V | 0x23, any), 1);
    set_free(any);
}

TEST_F(Exhotkey, TheSetsComeBackFromTheirRecords) {
    tk::IconTree t = tree();
    t.add(kAsk, kInteraction, 1, 2, "Ask");
    response(t, 10, 6, "y|n");
    response(t, 11, 3, "p", true);
    open(t);
    exhotkey_collect(id(kAsk));
    uint8_t block[EXHOTKEY_STATE_SIZE] = {};
    ModuleStateMessage m;
    m.operation = EXOP_SAVE;
    m.state_size = EXHOTKEY_STATE_SIZE;
    m.state = block;
    ASSERT_EQ(exhotkey_module_state(&m), 0);
    EXPECT_EQ(mem_get_u32(block), 0u) << "no handle is stored";
    EXPECT_EQ(mem_get_u32(block + 4), 0u);
    const uint16_t records[2] = {mem_get_u16(block + 8), mem_get_u16(block + 10)};
    EXPECT_EQ(exrec_record_size(records[0]), 4 + 4 * 2);
    EXPECT_EQ(exrec_record_size(records[1]), 4 + 4 * 1);
    m.operation = EXOP_CLOSE;
    exhotkey_module_state(&m);
    EXPECT_EQ(exhotkey_is_hot_key('p'), 0);
    m.operation = EXOP_RESTORE;
    ASSERT_EQ(exhotkey_module_state(&m), 0);
    EXPECT_EQ(exhotkey_is_hot_key('y'), 1);
    EXPECT_EQ(exhotkey_is_hot_key('n'), 1);
    EXPECT_EQ(exhotkey_is_hot_key('p'), 1);
    // A block of another size, and a record whose size disagrees with its count.
    m.state_size = 10;
    EXPECT_EQ(exhotkey_module_state(&m), EX_ERR_STATE_SIZE);
    m.state_size = EXHOTKEY_STATE_SIZE;
    const MemHandle bad = mem_alloc(12, MEM_MOVEABLE | MEM_ZEROINIT);
    static_cast<uint8_t*>(mem_peek(bad))[0] = 5;   // five values claimed, two held
    ASSERT_EQ(exrec_store_record(records[0], bad, 12), 0);
    exrec_release_record(records[0]);
    EXPECT_EQ(exhotkey_module_state(&m), EX_ERR_STATE_SIZE);
    EXPECT_EQ(exhotkey_is_hot_key('y'), 0) << "nothing half restored";
}

}  // namespace
}  // namespace keytest
