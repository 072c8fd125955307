// Saved object state: a round trip, restoring over objects that exist, a
// plug-in missing in the next run, and damaged blocks, which end the
// restore and keep what came before.
#include "plugin/pluxcache.h"
#include "qpluxfix.h"

namespace state_test_t {

using namespace qpluxtest;

using Bytes = std::vector<uint8_t>;

// Returns the saved block as bytes, or an empty vector when the handle stays 0 because there was
// nothing to save. The handle belongs to the caller of qplux_save_objects, so it is freed here
// after the bytes are copied.
Bytes save() {
    MemHandle b = 0;
    uint32_t n = 0;
    qplux_save_objects(&b, &n);
    Bytes out;
    if (b) {
        auto* p = static_cast<const uint8_t*>(mem_lock(b));
        out.assign(p, p + n);
        mem_unlock(b);
        mem_free(b);
    }
    return out;
}

void restore(const Bytes& b) { qplux_restore_objects(b.data(), static_cast<uint32_t>(b.size())); }

// A world as a new run finds it: no objects, and no own object kept by
// the registrations either.
void fresh_world() {
    // Objects go first, then the data stored with the registrations, which forgetting the objects
    // does not take away. A plug-in loaded from bare text has no registration and is skipped.
    qplux_forget_all(0);
    for (QpluxPlugin& p : g_qplux_plugins)
        if (p.registration) p.registration->vt->Remove(p.registration, pluxkey::Saved);
}

// Builds a saved block by hand. A record is the tag 1, a 16-byte class id, the name, a 0 or 1 for
// an own object with its item if 1, the instance count, and an id and item per instance. A tag of
// 0 ends the block.
struct Block {
    Bytes b;
    // Low byte first: 256 is written as 00 01.
    Block& u16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Block& i32(int32_t v) {
        // The cast to unsigned makes the shifts well defined for negative numbers; -1 becomes four
        // FF bytes.
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Block& name(const std::string& n) {
        // The length goes first and no NUL follows: "tcalc" is 05 00 and then five letters.
        u16(static_cast<uint16_t>(n.size()));
        b.insert(b.end(), n.begin(), n.end());
        return *this;
    }
    Block& guid() {
        b.insert(b.end(), 16, 0);
        return *this;
    }
    // A calculator's item: total and count.
    Block& calc(int32_t total, int32_t count) { return i32(8).i32(total).i32(count); }
};

TEST_F(Bridge, QpluxStateRoundTrip) {
    EXPECT_TRUE(save().empty());   // nothing to save
    int32_t a = make_calc(5), b = make_calc(6);
    // Adds 1 and 1 to the 5 that a started with, so 7 is the total to be saved; b stays at 6.
    call_int(a, "add", {integer(1), integer(1)});
    ScriptValue r;
    // The first "count" on the plug-in itself brings its own object to 1. That object is saved
    // too, so the same call after the restore has to give 2.
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "count", 0, nullptr);
    Bytes first = save();
    ASSERT_FALSE(first.empty());
    // The calculator's record: tag, class id, name, own object, instances.
    ASSERT_GE(first.size(), 2u + 16 + 2 + 5);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[1], 0);
    // The name begins at byte 20: 2 for the tag, 16 for the class id and 2 for the length.
    EXPECT_EQ(std::string(first.begin() + 20, first.begin() + 25), "tcalc");
    fresh_world();
    // The id is no longer known, so the call gives 0. Alerts are cleared next, so that the later
    // check covers the restore alone.
    EXPECT_EQ(call_int(a, "total"), 0);
    g_alerts.clear();
    restore(first);
    EXPECT_EQ(call_int(a, "total"), 7);
    EXPECT_EQ(call_int(b, "total"), 6);
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "count", 0, nullptr);
    EXPECT_EQ(ev_get_int(&r), 2);
    EXPECT_TRUE(variants().empty());
    // Moves the own object on to 3 before the world is emptied. The second restore must still give
    // the bytes of the first save, which it would not if the 3 had survived.
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "count", 0, nullptr);
    fresh_world();
    restore(first);
    EXPECT_EQ(save(), first);
}

TEST_F(Bridge, QpluxStateExistingObjectsKeepTheirData) {
    int32_t a = make_calc(5);
    ScriptValue r;
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "count", 0, nullptr);
    Bytes saved = save();
    call_int(a, "settotal", {integer(50)});
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "count", 0, nullptr);
    // The block holds a total of 5 and a count of 1, while the live objects stand at 50 and 2. The
    // restore must leave both: the total remains 50 and the next count is 3, where an overwritten
    // own object would give 2.
    restore(saved);
    EXPECT_EQ(call_int(a, "total"), 50);
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "count", 0, nullptr);
    EXPECT_EQ(ev_get_int(&r), 3);
}

TEST_F(Bridge, QpluxStateMissingPluginIsReportedOncePerRecord) {
    Block b;
    // The missing plug-in has an own object and two instances, 11 and 12. The reader has to step
    // over all three items by their sizes to reach the "tcalc" record behind them.
    b.u16(1).guid().name("gone").u16(1).calc(1, 1).i32(2).i32(11).calc(1, 0).i32(12).calc(2, 0);
    b.u16(1).guid().name("tcalc").u16(0).i32(1).i32(77).calc(70, 0);
    b.u16(1).guid().name("alsogone").u16(0).i32(0);
    b.u16(0);
    restore(b.b);
    // One alert for each of the two missing plug-ins, although the first lost three items and the
    // second none.
    EXPECT_EQ(variants(), (std::vector<int>{12, 12}));
    ASSERT_EQ(g_alert_texts.size(), 2u);
    EXPECT_NE(g_alert_texts[0].find("\"gone\""), std::string::npos);
    EXPECT_NE(g_alert_texts[1].find("\"alsogone\""), std::string::npos);
    EXPECT_EQ(call_int(77, "total"), 70);
}

TEST_F(Bridge, QpluxStateDamagedBlocksEndTheRestore) {
    // Each tail is added behind a whole record and breaks one rule of the format. "An item past
    // the block", for instance, announces 9 bytes where 4 are left, and "a cut record" stops after
    // the class id.
    struct Case {
        const char* what;
        Block tail;
    } cases[] = {
        {"a name over 255 bytes", Block().u16(1).guid().u16(256).i32(0)},
        {"a name past the block", Block().u16(1).guid().u16(20)},
        {"a negative item size", Block().u16(1).guid().name("tcalc").u16(0).i32(1).i32(31).i32(-1)},
        {"an item past the block", Block().u16(1).guid().name("tcalc").u16(0).i32(1).i32(31).i32(9).i32(1)},
        {"a count past the block", Block().u16(1).guid().name("tcalc").u16(0).i32(1000000).i32(31).calc(0, 0)},
        {"a negative count", Block().u16(1).guid().name("tcalc").u16(0).i32(-1)},
        {"an own-object tag of 2", Block().u16(1).guid().name("tcalc").u16(2).i32(0)},
        {"a record tag of 2", Block().u16(2).guid().name("tcalc").u16(0).i32(0)},
        {"a cut record", Block().u16(1).guid()},
    };
    for (Case& c : cases) {
        // Object 21 from the case before must be gone, or the check on it below would pass without
        // a restore.
        fresh_world();
        g_alerts.clear();
        // A whole record first, then the damage at the block's end.
        Block b;
        b.u16(1).guid().name("tcalc").u16(0).i32(1).i32(21).calc(210, 0);
        b.b.insert(b.b.end(), c.tail.b.begin(), c.tail.b.end());
        restore(b.b);
        // The record before the damage stays in force. Id 31 stands in the damaged part, where a
        // tail has one, and must not show a total.
        EXPECT_EQ(call_int(21, "total"), 210) << c.what;
        EXPECT_EQ(call_int(31, "total"), 0) << c.what;
    }
    // Nothing at all, and a lone end marker.
    qplux_restore_objects(nullptr, 0);
    restore(Block().u16(0).b);
}

}  // namespace state_test_t
