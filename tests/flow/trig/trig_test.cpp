// Event triggers on a running piece: registration, matching, evaluation,
// the pass, the watched bit, and handlers that change the list mid-walk.
#include "trig_fixture.h"

namespace l6test {
namespace trig_t {

// Ties expressions stored on icon properties to events and checks what reaches the handler. A test
// first writes the expression and its trigger attribute, then registers the trigger with
// extrig_add, then delivers events. extrig_fire evaluates matching triggers at once, while
// extrig_mark_event and changes of variables leave work that extrig_run_marked does later. The
// handler is called when a result differs from the last value held in the trigger's record, and
// calls collects what it was given. Score is 42 until a test sets it, so many expected values
// derive from that number.
constexpr int kProp = 1500, kProp2 = 1501;

// Repeating an add with the same arguments returns 1 but makes no new record, so the return value
// tells that the trigger is registered, not that it is new. Changing just the data word from 0 to
// 9 is enough for a second record.
TEST_F(TrigTest, RegisteringTheSameTriggerTwiceKeepsOneRecord) {
    live(kIntro, kProp, "Score * 2", {{5, 7, 0}});
    EXPECT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    EXPECT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    EXPECT_EQ(extrig_count_live(), 1);
    EXPECT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 9), 1) << "another data word is another trigger";
    EXPECT_EQ(extrig_count_live(), 2);
    // The mask has one bit for each event code listened to. Both records listen to code 5, so
    // together they give the single bit 1 << 5.
    EXPECT_EQ(extrig_get_mask(), 1u << 5);
    // An icon without a trigger attribute, a property without one and an icon that does not exist
    // are all refused with 0. The count after them shows that a refused add leaves no record
    // behind.
    EXPECT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kFilm, kProp, 0, 0), 0) << "no trigger attribute";
    EXPECT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp2, 0, 0), 0);
    EXPECT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, 0x1FFFF, kProp, 0, 0), 0) << "no such icon";
    EXPECT_EQ(extrig_count_live(), 2);
}

// An accepted attribute is a 12-byte header followed by whole entries of 10 bytes: 12, 22 and 32
// pass, while 13 and 21 end inside an entry. A header with no entries at all is accepted too.
TEST_F(TrigTest, AttributesOfBrokenLengthAreNotRegistered) {
    set_expr(kIntro, kProp, "1");
    const struct {
        size_t length;
        int added;
    } cases[] = {{0, 0}, {11, 0}, {12, 1}, {13, 0}, {21, 0}, {22, 1}, {32, 1}};
    for (const auto& c : cases) {
        std::vector<uint8_t> a(c.length, 0);
        // Byte 12 is where the first entry starts. Lengths 13 and 21 have that byte as well but no
        // complete entry, so they stay all zero.
        if (c.length >= 22) a[12] = 5;   // an entry on code 5
        ASSERT_EQ(nd_set_attr(kIntro, kProp + EXTRIG_ATTR_OFFSET, a.data(), static_cast<uint32_t>(a.size())), 0);
        EXPECT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), c.added) << c.length;
        // Without the removal, the record left by length 12 could make the add for length 13
        // return 1 as a repeat.
        extrig_remove_property(kIntro, kProp);
    }
}

// An entry holds a code and two words, and the code must be equal. Under code 5 a zero on either
// side then matches any icon. For codes 5 and 16 the entry's word is a bare number, 7 or 10, that
// still matches the full ids kIntro and kFilm; code 14 compares the plain number, so 8 matches 8
// but not kQuiz. The key exchange holds for codes 8 and 9, not for 6, and in one direction: an
// entry for Control accepts Command, but not the reverse.
TEST_F(TrigTest, EventsMatchByCodeAndWords) {
    set_expr(kIntro, kProp, "1");
    const struct {
        TrigEntry entry;
        int code;
        uint32_t argument;
        bool evaluated;
    } cases[] = {
        {{5, 7, 0}, 5, kIntro, true},
        {{5, 7, 0}, 5, kFilm, false},
        {{5, 7, 0}, 5, 0, true},              // an event without an icon reaches all
        {{5, 0, 0}, 5, kFilm, true},          // an entry without an icon hears all
        {{5, 7, 0}, 4, kIntro, false},
        {{16, 10, 0}, 16, kFilm, true},
        {{14, 8, 0}, 14, 8, true},            // a Decision's word is not given a file
        {{14, 8, 0}, 14, kQuiz, false},
        {{8, 0x1005F, 0}, 8, 0x10011, true},  // Control matches the Command key
        {{9, 0x1005F, 0}, 9, 0x10011, true},
        {{8, 0x1005F, 0}, 8, 0x10012, false},
        {{8, 0x10011, 0}, 8, 0x1005F, false},
        {{6, 0x1005F, 0}, 6, 0x10011, false},
        {{8, 'a', 0}, 8, 'b', false},
        {{7, 0, 0}, 6, 0, false},
        {{17, 31140, 0}, 17, 31140, true},
    };
    for (const auto& c : cases) {
        set_trigger(kIntro, kProp, {c.entry});
        ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
        calls.clear();
        extrig_fire(c.code, c.argument);
        EXPECT_EQ(calls.size(), c.evaluated ? 1u : 0u) << "entry " << c.entry.code << "/" << c.entry.first
                                                       << ", event " << c.code << "/" << c.argument;
        // The last value goes away with the record. If it stayed, the next matching row would
        // compute 1 again, count as unchanged and call no handler.
        extrig_remove_property(kIntro, kProp);
    }
}

// Two ways to be ignored: no entry has code 7, and code 5 is listened to but for kIntro, not
// kFilm. Comparing the whole flag word before and after shows that neither event sets the marked
// bit.
TEST_F(TrigTest, AnEventNobodyListensToTouchesNothing) {
    live(kIntro, kProp, "Score", {{5, 7, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    uint16_t flags = extrig_get_flags(kIntro, kProp);
    extrig_fire(7, 0);
    extrig_mark_event(7, 0);
    extrig_mark_event(5, kFilm);
    extrig_run_marked();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(extrig_get_flags(kIntro, kProp), flags);
    ScriptValue v;
    EXPECT_EQ(extrig_get_value(kIntro, kProp, &v), 0) << "never evaluated";
}

// The last value decides whether the handler is called: 42 * 2 = 84 is reported once for two
// events, and 100 once Score is 50. The registration and the caller's flags 0x30 survive the save,
// but the last value does not, so 100 is reported a second time although nothing changed.
TEST_F(TrigTest, AnUnchangedValueCallsNoHandlerUntilARestore) {
    live(kIntro, kProp, "Score * 2", {{5, 7, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0x30, 77), 1);
    extrig_fire(5, kIntro);
    extrig_fire(5, kIntro);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].icon, kIntro);
    EXPECT_EQ(calls[0].property, kProp);
    EXPECT_EQ(calls[0].value, "i:84");
    EXPECT_EQ(calls[0].data, 77);
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 50));
    extrig_fire(5, kIntro);
    EXPECT_EQ(values(), (std::vector<std::string>{"i:84", "i:100"}));
    save_and_reopen();
    EXPECT_EQ(extrig_count_live(), 1);
    extrig_fire(5, kIntro);
    EXPECT_EQ(values(), (std::vector<std::string>{"i:84", "i:100", "i:100"})) << "last values are not kept";
    // The mask 0xFFF0 leaves out bits 0-3, which the module sets itself and which the evaluation
    // just above can change.
    EXPECT_EQ(extrig_get_flags(kIntro, kProp) & 0xFFF0, 0x30);
}

// Setting a variable notes it in a changed set, and the pass turns that set into evaluations:
// Score 5 gives 5 + 1 = 6 for kIntro, while kFilm, which listens to Ratio, is left alone. The pass
// then empties the set, so one change is handled once. Writing 5 again leads to no call, because
// the result is still 6.
TEST_F(TrigTest, ChangedVariablesReachTheirTriggersInThePass) {
    live(kIntro, kProp, "Score + 1", {{1, kScore, 0}});
    live(kFilm, kProp, "Ratio", {{1, kRatio, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    ASSERT_EQ(extrig_add(EXTRIG_KIND_MOVIE, kFilm, kProp, 0, 0), 1);
    extrig_run_marked();
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 5));
    extrig_run_marked();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].icon, kIntro);
    EXPECT_EQ(calls[0].value, "i:6");
    EXPECT_EQ(exvar_variables_changed(), 0) << "the pass clears the changed sets";
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 5));
    extrig_run_marked();
    EXPECT_EQ(calls.size(), 1u) << "same value";
    // Marks by hand what a change of Ratio would cause. kFilm's trigger has no last value yet, so
    // 2.5 is reported even though Ratio itself was not set in this test.
    extrig_mark_event(EXTRIG_EVENT_VARIABLE, kRatio);
    EXPECT_EQ(calls.size(), 1u) << "marking waits for the pass";
    extrig_run_marked();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].icon, kFilm);
    EXPECT_EQ(calls[1].value, "r:2.5");
}

// Entries with code 1 hold the variable in the first word and a scope in the second. A zero first
// word accepts any variable, and an event raised without a scope also reaches the entry that asks
// for scope 7.
TEST_F(TrigTest, VariableEventsCompareTheScopeFirst) {
    set_expr(kIntro, kProp, "1");
    const struct {
        TrigEntry entry;
        uint32_t variable;
        bool evaluated;
    } cases[] = {
        {{1, kScore, 0}, kScore, true},
        {{1, kScore, 0}, kRatio, false},
        {{1, 0, 0}, kRatio, true},
        {{1, kScore, 7}, kScore, true},   // the event names no scope
    };
    for (const auto& c : cases) {
        set_trigger(kIntro, kProp, {c.entry});
        ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
        calls.clear();
        extrig_fire(EXTRIG_EVENT_VARIABLE, c.variable);
        EXPECT_EQ(calls.size(), c.evaluated ? 1u : 0u) << c.entry.first << "/" << c.entry.second;
        extrig_remove_property(kIntro, kProp);
    }
}

// Code 13 concerns the interaction whose entry text was stored. The entry's word 8 matches kQuiz,
// so a text for kRight sets no mark. The bit stays set until the pass has dealt with the trigger.
TEST_F(TrigTest, StoringAnEntryTextMarksItsEvent) {
    live(kIntro, kProp, "Score", {{13, 8, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_RESPONSE, kIntro, kProp, 0, 0), 1);
    exvar_set_entry_text(kRight, "other");
    EXPECT_FALSE(extrig_get_flags(kIntro, kProp) & EXTRIG_FLAG_MARKED) << "another interaction's";
    exvar_set_entry_text(kQuiz, "typed");
    EXPECT_TRUE(calls.empty()) << "marked, not run";
    EXPECT_TRUE(extrig_get_flags(kIntro, kProp) & EXTRIG_FLAG_MARKED);
    extrig_run_marked();
    EXPECT_FALSE(extrig_get_flags(kIntro, kProp) & EXTRIG_FLAG_MARKED);
}

// A layer notice is the icon's display event (5) and a change of the
// system variable Layer: both kinds of listener run in the next pass,
// listeners of another icon or another event do not.
TEST_F(TrigTest, ALayerNoticeReachesDisplayAndLayerListeners) {
    // One expression serves all rows and just the trigger attribute changes. Removing the trigger
    // at the end of a row drops its last value 42, so the next row can report the same number
    // again.
    set_expr(kIntro, kProp, "Score");
    const struct {
        TrigEntry entry;
        bool evaluated;
    } cases[] = {
        {{5, 7, 0}, true},          // the icon's own display event
        {{5, 0, 0}, true},          // any icon's
        {{5, 10, 0}, false},        // another icon's
        {{4, 7, 0}, false},         // its motion event
        {{1, 8347, 0}, true},       // the variable Layer
        {{1, kScore, 0}, false},    // another variable
    };
    for (const auto& c : cases) {
        set_trigger(kIntro, kProp, {c.entry});
        ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
        calls.clear();
        exvar_notify_layer(kIntro);
        EXPECT_TRUE(calls.empty()) << "the notice marks; the pass runs";
        extrig_run_marked();
        EXPECT_EQ(calls.size(), c.evaluated ? 1u : 0u) << "entry " << c.entry.code << "/" << c.entry.first;
        extrig_remove_property(kIntro, kProp);
    }
}

TEST_F(TrigTest, MarkedTriggersWaitForThePass) {
    live(kIntro, kProp, "Score", {{12, 0, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_RESPONSE, kIntro, kProp, 0, 0), 1);
    extrig_mark_event(12, kQuiz);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(extrig_get_flags(kIntro, kProp) & EXTRIG_FLAG_MARKED);
    extrig_run_marked();
    EXPECT_EQ(values(), std::vector<std::string>{"i:42"});
    EXPECT_FALSE(extrig_get_flags(kIntro, kProp) & EXTRIG_FLAG_MARKED);
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 1));
    // This names the trigger itself instead of an event. It is needed because the only entry
    // listens to code 12, so the change of Score from 42 to 1 would not bring the trigger into the
    // pass.
    extrig_mark(kIntro, kProp);
    extrig_run_marked();
    EXPECT_EQ(values(), (std::vector<std::string>{"i:42", "i:1"}));
}

// The bit sits on the icon that a code 16 entry names, here 10 for kFilm, and not on kIntro, which
// carries the triggers. It has to last until no record names that icon any more. After the first
// removal the mask still has bits 5 and 16, both from the two entries of kProp2.
TEST_F(TrigTest, TheWatchedBitFollowsItsLastWatcher) {
    live(kIntro, kProp, "1", {{16, 10, 0}});
    live(kIntro, kProp2, "2", {{5, 0, 0}, {16, 10, 0}});
    EXPECT_FALSE(watched(kFilm));
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    EXPECT_TRUE(watched(kFilm));
    EXPECT_FALSE(watched(kIntro));
    ASSERT_EQ(extrig_add(EXTRIG_KIND_SOUND, kIntro, kProp2, 0, 0), 1);
    extrig_remove_property(kIntro, kProp);
    EXPECT_TRUE(watched(kFilm)) << "one watcher is left";
    EXPECT_EQ(extrig_get_mask(), (1u << 5) | (1u << 16));
    // Removal by kind hits kProp2, the one registered as a sound trigger. With it go the last
    // watcher and both remaining bits of the mask.
    extrig_remove_kind(kIntro, EXTRIG_KIND_SOUND);
    EXPECT_FALSE(watched(kFilm));
    EXPECT_EQ(extrig_get_mask(), 0u);
    EXPECT_EQ(extrig_count_live(), 0);
}

// The first handler call adds 60 records while extrig_fire is still walking the list. The walk
// reaches those too, which gives 1 + 60 = 61 calls. Growing may move the block, so the value 42
// must still find its way to kIntro's record and not to one of the new ones, which hold 43.
TEST_F(TrigTest, AHandlerMayRegisterTriggersMidWalk) {
    live(kIntro, kProp, "Score", {{5, 0, 0}});
    // All twenty entries match the event, yet the handler is called once per record and not once
    // per entry.
    std::vector<TrigEntry> many(20, TrigEntry{5, 0, 0});
    live(kFilm, kProp, "Score + 1", many);
    int registered = 0;
    on_call = [&](const HandlerCall& c) {
        // The added kFilm records end up in this same handler. Without the early return each of
        // them would add again, and since a repeated add returns 1, registered would run past 60.
        if (c.icon != kIntro) return;
        // Enough to grow the block several times while the walk holds
        // the caller's record by its offset.
        for (int k = 1; k <= 60; ++k) registered += extrig_add(EXTRIG_KIND_MOVIE, kFilm, kProp, 0, k);
    };
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    int32_t before = extrig_bytes_allocated();
    extrig_fire(5, kIntro);
    EXPECT_EQ(registered, 60);
    EXPECT_GT(extrig_bytes_allocated(), before);
    EXPECT_EQ(extrig_count_live(), 61);
    EXPECT_EQ(calls.size(), 61u) << "the walk goes on over the records added under it";
    ScriptValue v;
    ASSERT_EQ(extrig_get_value(kIntro, kProp, &v), 1);
    EXPECT_EQ(describe(v), "i:42") << "the value went to the record that was evaluated";
    calls.clear();
    on_call = nullptr;
    // Recomputes 42 and 43 for the 61 records. A value stored in the wrong record would show up
    // here as a further call.
    extrig_fire(5, kIntro);
    EXPECT_TRUE(calls.empty()) << "every record kept its own value";
}

// Taking a record out under a running walk would shift the ones behind it, so it is only put out
// of use. kFilm is neither evaluated nor counted any more, the walk goes on to kQuiz, and the
// bytes in use stay the same.
TEST_F(TrigTest, RemovalDuringAWalkWaitsForCompaction) {
    live(kIntro, kProp, "1", {{5, 0, 0}});
    live(kFilm, kProp, "2", {{5, 0, 0}});
    live(kQuiz, kProp, "3", {{5, 0, 0}});
    for (NodeId icon : {kIntro, kFilm, kQuiz}) ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, icon, kProp, 0, 0), 1);
    on_call = [](const HandlerCall& c) {
        if (c.icon == kIntro) extrig_remove_property(kFilm, kProp);
    };
    int32_t used = extrig_bytes_used();
    extrig_fire(5, 0);
    EXPECT_EQ(values(), (std::vector<std::string>{"i:1", "i:3"}));
    EXPECT_EQ(extrig_bytes_used(), used) << "the removed record stays until compaction";
    EXPECT_EQ(extrig_count_live(), 2);
    on_call = nullptr;
    live(kRight, kProp, "4", {{5, 0, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_RESPONSE, kRight, kProp, 0, 0), 1);
    // The dropped record and the new one both have a single entry and take the same room, so the
    // total does not move. Without compaction it would have grown by one record.
    EXPECT_EQ(extrig_bytes_used(), used) << "compacted before the new record went in";
    calls.clear();
    extrig_fire(5, 0);
    // kIntro and kQuiz match this event as well, but their results are still 1 and 3, so only the
    // new trigger reaches the handler.
    EXPECT_EQ(values(), std::vector<std::string>{"i:4"});
}

// The loop uses its counter as the data word, which makes each add a new trigger instead of a
// repeat. The limit of 1000 ends the loop even if the list never refused. A refused add must leave
// the records already there able to fire and to be saved and reopened.
TEST_F(TrigTest, TheListStopsGrowingBelow32768Bytes) {
    std::vector<TrigEntry> entries(30, TrigEntry{5, 0, 0});
    live(kIntro, kProp, "Score", entries);
    int added = 0;
    while (added < 1000 && extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, added)) ++added;
    ASSERT_LT(added, 1000);
    EXPECT_GT(added, 60);
    EXPECT_LE(extrig_bytes_allocated(), EXTRIG_MAX_BYTES);
    EXPECT_EQ(extrig_count_live(), added);
    extrig_fire(5, kIntro);
    EXPECT_EQ(calls.size(), static_cast<size_t>(added)) << "the full list still works";
    save_and_reopen();
    EXPECT_EQ(extrig_count_live(), added);
}

// The last argument, 250, makes the trigger periodic, and registering it creates a task found by
// icon and property. The evaluation returns 1 while the trigger exists and 0 after its removal,
// which is how the task learns that it is over.
TEST_F(TrigTest, PeriodicTriggersRunAsTasks) {
    live(kIntro, kProp, "Score", {{5, 7, 0}}, 250);
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    EXPECT_EQ(extask_exists(EXTASK_TRIGGER, static_cast<int32_t>(kIntro), kProp), 1);
    EXPECT_EQ(extrig_task_evaluate(static_cast<int32_t>(kIntro), kProp), 1);
    EXPECT_EQ(values(), std::vector<std::string>{"i:42"});
    extrig_remove_property(kIntro, kProp);
    EXPECT_EQ(extrig_task_evaluate(static_cast<int32_t>(kIntro), kProp), 0) << "the task ends with its trigger";
}

// The truth flag reduces a result to 0 or 1, so 42 is reported as 1. The caller also passes bits
// 0-3, and registration drops them.
TEST_F(TrigTest, CallerFlagsShapeEvaluation) {
    live(kIntro, kProp, "Score", {{5, 7, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, EXTRIG_FLAG_TRUTH | 0x0F, 0), 1);
    EXPECT_EQ(extrig_get_flags(kIntro, kProp), EXTRIG_FLAG_TRUTH) << "bits 0-3 are the module's own";
    extrig_fire(5, kIntro);
    EXPECT_EQ(values(), std::vector<std::string>{"i:1"});
    // Sets every caller bit except the truth flag, and with them the one that suspends the
    // trigger. The has-value bit comes from the evaluation above and survives, because the
    // caller's flags do not replace the module's bits.
    extrig_set_flags(kIntro, kProp, 0xFFFF & ~0x0F & ~EXTRIG_FLAG_TRUTH);
    EXPECT_EQ(extrig_get_flags(kIntro, kProp), (0xFFF0 & ~EXTRIG_FLAG_TRUTH) | EXTRIG_FLAG_HAS_VALUE);
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 0));
    extrig_fire(5, kIntro);
    EXPECT_EQ(calls.size(), 1u) << "a suspended trigger is not evaluated";
    // Clearing the caller's bits resumes the trigger. Score is 0 by now, which differs from the
    // stored 1, so the handler is called.
    extrig_set_flags(kIntro, kProp, 0);
    extrig_fire(5, kIntro);
    EXPECT_EQ(values(), (std::vector<std::string>{"i:1", "i:0"}));
}

// extrig_set_value takes over the text it is given, whether or not there is a trigger to keep it.
// extrig_get_value hands out a value that the record goes on owning, so the caller must not
// release it. The block counts at the end check both rules.
TEST_F(TrigTest, ARecordOwnsItsLastValue) {
    live(kIntro, kProp, "\"a text longer than seven\"", {{5, 7, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    // Counted after registration, so that the list's own memory is part of the baseline and the
    // value texts account for the difference.
    const int32_t blocks = mem_live_blocks();
    ScriptValue v;
    EXPECT_EQ(extrig_get_value(kIntro, kProp, &v), 0);
    EXPECT_TRUE(ev_value_is_empty(&v));
    extrig_fire(5, kIntro);
    ASSERT_EQ(extrig_get_value(kIntro, kProp, &v), 1);
    EXPECT_EQ(describe(v), "s:a text longer than seven");
    ScriptValue other;
    ASSERT_EQ(ev_value_set_text(&other, "another long text value"), 1);
    extrig_set_value(kIntro, kProp, &other);   // the old text is released
    ASSERT_EQ(extrig_get_value(kIntro, kProp, &v), 1);
    EXPECT_EQ(describe(v), "s:another long text value");
    extrig_set_value(kIntro, kProp, &v);       // its own value again: kept, not released
    ASSERT_EQ(extrig_get_value(kIntro, kProp, &v), 1);
    EXPECT_EQ(describe(v), "s:another long text value");
    ASSERT_EQ(ev_value_set_text(&other, "no trigger owns this one"), 1);
    extrig_set_value(kFilm, kProp, &other);    // released, not kept
    // The record now holds the text set from outside, so the expression's result counts as a
    // change. It replaces that text, which leaves one block above the baseline.
    extrig_fire(5, kIntro);
    EXPECT_EQ(calls.size(), 2u) << "the replaced value differs from the expression's";
    EXPECT_EQ(mem_live_blocks(), blocks + 1) << "one text held by the record";
    extrig_remove_property(kIntro, kProp);
    EXPECT_EQ(mem_live_blocks(), blocks) << "released with its record";
}

// A handler that changes a variable its own trigger listens to is not
// entered again: its running bit holds it off.
TEST_F(TrigTest, AHandlerDoesNotReenterItsOwnTrigger) {
    live(kIntro, kProp, "Score", {{5, 7, 0}, {1, kScore, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kProp, 0, 0), 1);
    on_call = [](const HandlerCall&) {
        EXPECT_TRUE(extrig_get_flags(kIntro, kProp) & EXTRIG_FLAG_RUNNING);
        // The nested event below is held off, but this change is not lost: it stays noted until
        // extrig_run_marked, which evaluates the trigger again and reports 7.
        exvar_set_int(0, kScore, 0, 7);
        extrig_fire(5, kIntro);
    };
    extrig_fire(5, kIntro);
    on_call = nullptr;
    EXPECT_EQ(values(), std::vector<std::string>{"i:42"});
    EXPECT_FALSE(extrig_get_flags(kIntro, kProp) & EXTRIG_FLAG_RUNNING);
    extrig_run_marked();
    EXPECT_EQ(values(), (std::vector<std::string>{"i:42", "i:7"}));
}

}  // namespace trig_t
}  // namespace l6test
