// The presentation registry: keys, stacking by layer, moving between
// layers, erasing by key, range and layer, saving and loading, object
// over, its system variables, and its part in the kernel's numbering and
// erasing.
#include "regfix.h"
#include "testkit/flowpiece.h"

namespace kerntest {
namespace {

// A key is an icon plus a sub-index. A create for a key that already has a live object returns 0
// and leaves the first object alone, while the same icon under another sub-index is a separate
// key. The closing count of 2 matches the two creates that succeeded: a refused create sends the
// kind no message 7.
TEST_F(Registry, AKeyHoldsOneObject) {
    build();
    const uint32_t first = make(2, 0);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(make(2, 0), 0u);
    uint8_t r[kRecordSize] = {};
    dobj_init_record(r, kRecordSize, 0, 0, {0, 0, 1, 1});
    EXPECT_EQ(exobj_create(r, kKind, 0, 0, 0, 0), 0u);   // no icon
    EXPECT_NE(make(2, 0, 0, 0, {0, 0, 10, 10}, EXOBJ_SUB_ENTRY), 0u);   // another sub-index
    EXPECT_EQ(stack(), (std::vector<int>{2, 2}));
    // The new object was told it exists, through the dispatcher.
    EXPECT_EQ(std::count(sent().begin(), sent().end(), std::make_pair(2, 7)), 2);
}

// A new object goes in above the live ones on its own layer and those below it, but under the
// higher ones. Icon 4 on layer 0 therefore lands over 2 and under 3, which is on layer 5. Later,
// icon 6 on layer 7 passes 3 but stays under 5, which holds the top layer.
TEST_F(Registry, LayersStackInCreationOrderWithinALayer) {
    build();
    make(2, 0);
    make(3, 5);
    make(4, 0);
    EXPECT_EQ(stack(true), (std::vector<int>{0, 0, 5}));
    EXPECT_EQ(stack(), (std::vector<int>{2, 4, 3}));
    make(5, EXOBJ_LAYER_TOP);
    make(6, 7);
    // Layer 0x100000 goes on top, without regard to the layers below it.
    EXPECT_EQ(stack(), (std::vector<int>{2, 4, 3, 6, 5}));
}

// The placement only matters when the new layer is already occupied. With icons 2, 3, 4 on layers
// 0, 5, 7 and icon 2 sent to 7, it always passes 3; placement 2 stops it below 4, while 0 and 1
// put it above 4. When the target is the immediate upper neighbour's layer, placement 0 leaves the
// object where it is, so the order stays 2, 3.
TEST_F(Registry, SetLayerPlacements) {
    struct Case {
        std::vector<int32_t> layers;   // of icons 2, 3, 4 created in order
        uint16_t icon;
        int32_t layer;
        int placement;
        std::vector<int> order;
    };
    const Case cases[] = {
        // To the upper neighbour's layer: placement 1 moves above it, others stay.
        {{0, 5}, 2, 5, 1, {3, 2}},
        {{0, 5}, 2, 5, 0, {2, 3}},
        {{0, 5}, 2, 5, 2, {2, 3}},
        // Above the upper neighbour: placement 2 goes below the new layer's objects.
        {{0, 5, 7}, 2, 7, 2, {3, 2, 4}},
        {{0, 5, 7}, 2, 7, 1, {3, 4, 2}},
        {{0, 5, 7}, 2, 7, 0, {3, 4, 2}},
        // Below the lower neighbour.
        {{0, 5, 7}, 4, -1, 0, {4, 2, 3}},
        // Between its neighbours: it stays where it is.
        {{0, 5, 7}, 3, 6, 1, {2, 3, 4}},
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "icon " << c.icon << " to " << c.layer << " placement " << c.placement);
        for (size_t i = 0; i < c.layers.size(); ++i) make(static_cast<uint16_t>(2 + i), c.layers[i]);
        // A move reports 1 even in the cases where the order stays the same, because the stored
        // layer still changes; that is why the layer is read back as well as the stack.
        EXPECT_EQ(exobj_set_layer(id(c.icon), 0, c.layer, c.placement), 1);
        EXPECT_EQ(stack(), c.order);
        uint8_t* r = exobj_find(id(c.icon), 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(exobj_get_layer_of(r), c.layer);
        dml_unlock(list());
        // Erasing only marks the records deleted, so the purge must follow to give the next case
        // an empty list and free keys. The loop runs to icon 4 even for cases that made two
        // objects, so erasing a key without an object must do nothing.
        for (uint16_t n = 2; n <= 4; ++n) exobj_erase(id(n), 0);
        dobj_purge_deleted(list(), 1);
    }
    // The last case's cleanup has removed icon 2's object, so there is nothing to move and the
    // call answers 0.
    EXPECT_EQ(exobj_set_layer(id(2), 0, 3, 1), 0);
}

// An object takes its icon's layer by sub-index: the icon's expression for
// 0 and 2, the parent's for 1, layer 0 for the rest.
TEST_F(Registry, IconLayersBySubIndex) {
    tk::IconTree t = tree();
    t.add(8, kInteraction, 1, 2, "Ask");
    // The two icons get different layer expressions, 3 on the Interaction and 9 on its child, so
    // the layer an object ends up with shows which icon was consulted.
    t.find(8)->attrs.push_back(tk::tk_attr_bytes(1044, tk::tk_compile("3", vars, 0)));
    t.add(9, kMap, 8, 2, "Response");
    t.find(9)->attrs.push_back(tk::tk_attr_bytes(1044, tk::tk_compile("9", vars, 0)));
    start(t);
    const struct {
        uint16_t icon, sub;
        int32_t layer;
    } cases[] = {{9, 0, 9}, {9, 2, 9}, {9, 1, 3}, {9, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-index " << c.sub);
        // Each object starts on layer 50, a value none of the cases expects, so even the result 0
        // for sub-index 4 proves that the layer was really set.
        make(c.icon, 50, 0, 0, {0, 0, 10, 10}, c.sub);
        exobj_apply_icon_layer(id(c.icon), c.sub);
        uint8_t* r = exobj_find(id(c.icon), c.sub);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(exobj_get_layer_of(r), c.layer);
        dml_unlock(list());
    }
    exobj_apply_icon_layer(0, 0);   // no icon: nothing
}

// The first OLE member answers, found through message 29's visit.
TEST_F(Registry, TheFirstOleMemberIsFound) {
    build();
    // Plays a container object: on message 29 it offers three members, with ids 100, 101 and 102,
    // to the caller's callback and stops at the first nonzero answer. The first member is a
    // rectangle and the other two are OLE, so the right result is 101; 102 would mean that the
    // visit went on past the first match.
    static const auto visit = [](uint8_t*, int code, DisplayMessage* m) -> int32_t {
        if (code != 29 || !m->callback) return 0;
        uint8_t members[3][DOBJ_HEADER_SIZE] = {};
        const uint32_t kinds[3] = {DOBJ_HANDLER_RECT, DOBJ_HANDLER_OLE, DOBJ_HANDLER_OLE};
        for (uint32_t i = 0; i < 3; ++i) {
            mem_put_u32(members[i] + 2, 100 + i);
            mem_put_u32(members[i] + DOBJ_OFF_HANDLER, kinds[i]);
            if (int32_t a = m->callback(members[i], m->argument)) return a;
        }
        return 0;
    };
    constexpr uint32_t kVisiting = 51;
    dobj_set_handler(kVisiting, visit);
    // The 7 is a marker: a look-up that fails must return 0 and leave the caller's variable as it
    // was.
    uint32_t member = 7;
    EXPECT_EQ(exole_get_ole_object(id(2), &member), 0) << "no object";
    EXPECT_EQ(member, 7u);
    make(2, 0, 0, 0, {0, 0, 10, 10}, 0, kVisiting);
    make(3, 0);
    EXPECT_EQ(exole_get_ole_object(id(2), &member), 1);
    EXPECT_EQ(member, 101u);
    member = 7;
    EXPECT_EQ(exole_get_ole_object(id(3), &member), 0) << "no OLE member";
    EXPECT_EQ(member, 7u);
    // The fixture's teardown resets the handler of kKind only, so this kind is unregistered here,
    // and its object is erased first so that no live object is left with a kind that has no
    // handler.
    exobj_erase(id(2), 0);
    dobj_set_handler(kVisiting, nullptr);
}

// An erase to layer n takes auto-erase objects on layers up to and including n, but at n = 0 only
// those of mode DOBJ_LEVEL2. So the first call removes icon 2 alone, the call with 2 also takes 3
// and 4 on layer 0, and icon 5 on layer 3 goes only when the limit reaches 3. Icon 6 has
// auto-erase off and outlives all three calls.
TEST_F(Registry, EraseToLayerZeroTakesOnlyMode2) {
    build();
    make(2, 0, DOBJ_LEVEL2);
    make(3, 0, DOBJ_LEVEL4);
    make(4, 0, DOBJ_LEVEL8);
    make(5, 3, DOBJ_LEVEL4);
    make(6, 0, DOBJ_LEVEL2);
    for (uint16_t n = 2; n <= 5; ++n) number(n, 0, 1);
    number(6, 0, 0);   // erased only by its own icon
    exobj_erase_to_layer(0);
    EXPECT_EQ(stack(), (std::vector<int>{3, 4, 6, 5}));
    exobj_erase_to_layer(2);
    EXPECT_EQ(stack(), (std::vector<int>{6, 5}));
    exobj_erase_to_layer(3);
    EXPECT_EQ(stack(), (std::vector<int>{6}));
}

TEST_F(Registry, EraseARangeOfNumbers) {
    build();
    for (uint16_t n = 2; n <= 6; ++n) {
        // The objects carry the numbers 2, 30, 40, 50 and 60. Both ends of a range are included,
        // so 30 to 50 takes icons 3, 4 and 5.
        make(n, 0);
        number(n, static_cast<int16_t>(n == 2 ? 2 : n * 10));
    }
    exobj_erase_seq_range(40, 30);   // last below first: nothing
    EXPECT_EQ(stack().size(), 5u);
    exobj_erase_seq_range(30, 50);
    EXPECT_EQ(stack(), (std::vector<int>{2, 6}));
    exseq_next_number();   // the counter: 2
    // A last number of 0 stands for the current counter, so this is not the empty range that 40 to
    // 30 was. It covers 1 to 2 and takes icon 2, while icon 6 with number 60 lies beyond the
    // counter and stays.
    exobj_erase_seq_range(1, 0);   // up to the counter's value
    EXPECT_EQ(stack(), (std::vector<int>{6}));
}

// Erasing frees the key at once but leaves the record in the list, marked deleted. The registry's
// look-ups, by key and by id, skip such records; the list's own dml_find does not, which is how
// the test can still see it.
TEST_F(Registry, ADeletedKeyIsNotFound) {
    build();
    const uint32_t first = make(2, 0);
    exobj_erase(id(2), 0);
    EXPECT_EQ(exobj_find(id(2), 0), nullptr);
    EXPECT_EQ(exobj_exists(id(2), 0), 0);
    EXPECT_EQ(exobj_find_by_id(first), nullptr);
    // Its record is still in the list until painting purges it.
    ASSERT_NE(dml_lock(list()), nullptr);
    uint8_t* r = dml_find(list(), first);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(dobj_flags(r) & DOBJ_DELETED);
    dml_unlock(list());
    // The key is free again.
    const uint32_t second = make(2, 0);
    // The old record is still in the list at this point, so the new object must get an id of its
    // own; sharing one would make look-ups by id ambiguous.
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
}

// The rule for callers: exobj_find and exobj_find_by_id return with the list locked once when they
// succeed, and with no lock when they return null. So a caller unlocks exactly once, and only
// after a hit. The calls that copy their answer out, such as exobj_get_bounds and
// exobj_get_center, leave the lock count at 0 either way.
TEST_F(Registry, LocksBalanceAfterEveryLookup) {
    build();
    const uint32_t live = make(2, 0, 0, 0, {10, 20, 50, 60});
    const uint32_t gone = make(3, 0);
    exobj_erase(id(3), 0);
    struct Lookup {
        const char* what;
        bool found;
        int (*run)(uint32_t);
    };
    const Lookup lookups[] = {
        {"find live", true, [](uint32_t) { return exobj_find(id(2), 0) ? 1 : 0; }},
        {"find deleted", false, [](uint32_t) { return exobj_find(id(3), 0) ? 1 : 0; }},
        {"find absent", false, [](uint32_t) { return exobj_find(id(4), 0) ? 1 : 0; }},
        {"find icon 0", false, [](uint32_t) { return exobj_find(0, 0) ? 1 : 0; }},
        {"by id live", true, [](uint32_t i) { return exobj_find_by_id(i) ? 1 : 0; }},
        {"by id 0", false, [](uint32_t) { return exobj_find_by_id(0) ? 1 : 0; }},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.what);
        EXPECT_EQ(l.run(live), l.found ? 1 : 0);
        EXPECT_EQ(list()->lock, l.found ? 1 : 0);
        if (l.found) dml_unlock(list());
    }
    // The table passes only the live id to its entries, so the id of the erased object is checked
    // separately.
    EXPECT_EQ(exobj_find_by_id(gone), nullptr);
    EXPECT_EQ(list()->lock, 0);
    Rect b{};
    EXPECT_EQ(exobj_get_bounds(id(2), 0, &b), 1);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.bottom, 60);
    EXPECT_EQ(exobj_get_bounds(id(3), 0, &b), 0);
    pf::POINT c{};
    // The bounds are 10, 20, 50, 60, so the centre is (10 + 50) / 2 = 30 across and (20 + 60) / 2
    // = 40 down.
    EXPECT_EQ(exobj_get_center(id(2), 0, &c), 1);
    EXPECT_EQ(c.x, 30);
    EXPECT_EQ(c.y, 40);
    EXPECT_EQ(list()->lock, 0);
}

// A saved record holds its kind as a slot number of the kind table, because handler values belong
// to the running program. Putting kKind in slot 1 makes the save write 1 and the load turn 1 back
// into kKind. The load also decides which records to refuse: a refused one is marked deleted and
// left with a default handler, so it can stay in the list harmlessly until purged.
TEST_F(Registry, SaveAndLoadPreparation) {
    exobj_set_kind(1, kKind);
    build();
    struct Case {
        const char* what;
        uint32_t stored_kind;    // after exobj_prepare_save, replaced by this
        uint32_t icon_number;    // 0: the object's own
        int32_t motion_state;
        uint32_t handler;        // the stored record handler
        uint32_t kind_after;
        bool deleted;
    };
    const Case cases[] = {
        {"kind 1 comes back", 1, 0, 2, 0, kKind, false},
        {"kind 0 is the default", 0, 0, 2, 0, DOBJ_HANDLER_DEFAULT, false},
        {"kind 11 loads as the default", 11, 0, 2, 0, DOBJ_HANDLER_DEFAULT, false},
        {"motion state 0 is kept", 1, 0, 0, 0, kKind, false},
        {"motion state 3 is deleted", 1, 0, 3, 0, DOBJ_HANDLER_DEFAULT, true},
        {"motion state -1 is deleted", 1, 0, -1, 0, DOBJ_HANDLER_DEFAULT, true},
        {"an icon of no piece is deleted", 1, 0x7F0005, 2, 0, DOBJ_HANDLER_DEFAULT, true},
        {"a stored handler is no registry object", 1, 0, 2, EXOBJ_HANDLER_DISPATCH, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(2, 0);
        uint8_t* r = exobj_find(id(2), 0);
        ASSERT_NE(r, nullptr);
        // A nonzero draw word is planted so that the check after exobj_prepare_save shows it being
        // cleared. The record is then copied out while the list is still locked, since r points
        // into the list's block, and all further changes are made to the copy.
        mem_put_u16(r + DOBJ_OFF_DRAW, 7);
        std::vector<uint8_t> saved(r, r + dml_rec_length(r));
        dml_unlock(list());
        uint8_t* s = saved.data();
        exobj_prepare_save(s);
        EXPECT_EQ(mem_get_u32(s + DOBJ_OFF_HANDLER), 0u);
        EXPECT_EQ(mem_get_u32(exobj_tail(s) + EXOBJ_T_KIND), 1u);
        EXPECT_EQ(mem_get_u16(s + DOBJ_OFF_DRAW), 0u);
        // From here the saved copy is altered to look like what a file might hold, one field per
        // case, before the load step sees it.
        mem_put_u32(exobj_tail(s) + EXOBJ_T_KIND, c.stored_kind);
        mem_put_u32(exobj_tail(s) + EXOBJ_T_MOTION_STATE, static_cast<uint32_t>(c.motion_state));
        if (c.icon_number) mem_put_u32(exobj_tail(s) + EXOBJ_T_ICON, c.icon_number);
        mem_put_u32(s + DOBJ_OFF_HANDLER, c.handler);
        exobj_after_load(s);
        EXPECT_EQ(static_cast<bool>(dobj_flags(s) & DOBJ_DELETED), c.deleted);
        // With a stored handler of 0 the record is taken as a registry object, so it gets the
        // dispatcher as handler even when it is refused, and only its kind falls back to the
        // default. With any other stored handler the record itself gets the default one and its
        // tail is not checked, which is why that case's kind_after is unused.
        if (c.handler == 0) {
            EXPECT_EQ(mem_get_u32(s + DOBJ_OFF_HANDLER), EXOBJ_HANDLER_DISPATCH);
            EXPECT_EQ(mem_get_u32(exobj_tail(s) + EXOBJ_T_KIND), c.kind_after);
        } else {
            EXPECT_EQ(mem_get_u32(s + DOBJ_OFF_HANDLER), DOBJ_HANDLER_DEFAULT);
        }
        exobj_erase(id(2), 0);
        dobj_purge_deleted(list(), 1);
    }
    // A record too short for a tail gets the default handler, deleted.
    uint8_t small[DOBJ_HEADER_SIZE];
    dobj_init_record(small, DOBJ_HEADER_SIZE, 0, DOBJ_DRAWS, {0, 0, 1, 1});
    exobj_after_load(small);
    EXPECT_EQ(mem_get_u32(small + DOBJ_OFF_HANDLER), DOBJ_HANDLER_DEFAULT);
    // Masking both flags and comparing with one checks two things together: deleted is now set,
    // and the draws flag the record started with is gone.
    EXPECT_EQ(dobj_flags(small) & (DOBJ_DELETED | DOBJ_DRAWS), DOBJ_DELETED);
}

// Slot 0, empty slots and numbers out of range all give the default handler. The reverse look-up
// answers 0 for a handler it does not know, which is also the default's slot, so an unregistered
// kind would be saved as the default.
TEST_F(Registry, TheKindTable) {
    EXPECT_EQ(exobj_kind_handler(0), DOBJ_HANDLER_DEFAULT);
    EXPECT_EQ(exobj_kind_handler(6), DOBJ_HANDLER_DEFAULT);   // empty slot
    EXPECT_EQ(exobj_kind_handler(-1), DOBJ_HANDLER_DEFAULT);
    exobj_set_kind(6, kKind);
    EXPECT_EQ(exobj_kind_handler(6), kKind);
    EXPECT_EQ(exobj_kind_index(kKind), 6);
    EXPECT_EQ(exobj_kind_index(99), 0);
    // The table outlives the test and the fixture's teardown resets slot 1 only, so slot 6 is
    // emptied here.
    exobj_set_kind(6, 0);
    exobj_set_kind(0, kKind);   // slot 0 stays the default
    EXPECT_EQ(exobj_kind_handler(0), DOBJ_HANDLER_DEFAULT);
}

TEST_F(Registry, ObjectOver) {
    build();
    // The key starts with a made-up value so that a search that finds nothing is seen to clear it.
    ExobjKey at{id(9), 9};
    exobj_update_object_over(5, 5, &at);
    EXPECT_EQ(at.icon, 0u);
    EXPECT_EQ(get_int(SVID_ObjectOverID), 0);
    EXPECT_EQ(get_text(SVID_ObjectOver), "");

    make(2, 0, DOBJ_LEVEL2, 0, {0, 0, 100, 100});
    make(8, 0, DOBJ_LEVEL8, 0, {0, 0, 50, 50});
    make(4, 5, DOBJ_LEVEL4, 0, {0, 0, 50, 50});   // above 8 in the list
    // The point lies inside all three objects. Icon 4 is on the highest layer, yet 8 wins because
    // of its mode, DOBJ_LEVEL8. At (70, 70) only icon 2's 100 by 100 bounds are hit. The update
    // also refreshes the two system variables, which is why they are read after it.
    exobj_update_object_over(10, 10, &at);
    // Direct-to-screen objects are searched first, whatever lies above them.
    EXPECT_EQ(at.icon, id(8));
    EXPECT_EQ(get_int(SVID_ObjectOverID), static_cast<int32_t>(id(8)));
    EXPECT_EQ(get_text(SVID_ObjectOver), "Ask");
    exobj_update_object_over(70, 70, &at);
    EXPECT_EQ(at.icon, id(2));
    exobj_hide(id(2), 0);   // no longer draws: not found
    exobj_update_object_over(70, 70, &at);
    EXPECT_EQ(at.icon, 0u);
    EXPECT_EQ(get_text(SVID_ObjectOver), "");
}

// Bit 0 of word2 sums up whether any live object has DOBJ_MOUSE_OVER. With two such objects,
// erasing one must keep the bit, so an erase has to look at the remaining objects and not simply
// clear it.
TEST_F(Registry, TheDraggableSummaryBit) {
    build();
    make(2, 0);
    EXPECT_EQ(scr_presentation()->word2 & 1, 0);
    make(3, 0, 0, DOBJ_MOUSE_OVER);
    make(4, 0, 0, DOBJ_MOUSE_OVER);
    EXPECT_EQ(scr_presentation()->word2 & 1, 1);
    exobj_erase(id(3), 0);
    EXPECT_EQ(scr_presentation()->word2 & 1, 1);
    EXPECT_EQ(exobj_any_draggable(), 1);
    exobj_erase(id(4), 0);
    EXPECT_EQ(scr_presentation()->word2 & 1, 0);
    EXPECT_EQ(exobj_any_draggable(), 0);
}

TEST_F(Registry, DisplayModeChanges) {
    build();
    make(2, 0, DOBJ_LEVEL2);
    // Creating the object has already logged messages, so the log is emptied before each change to
    // leave only what that change sends. Message 77 goes out each time, even when the mode is
    // already the wanted one and nothing else follows.
    sent().clear();
    exobj_set_display_mode(id(2), 0, DOBJ_LEVEL8);
    EXPECT_EQ(mode_of(2), DOBJ_LEVEL8);
    // Higher: its bounds are asked, then it draws again.
    EXPECT_EQ(sent(), (std::vector<std::pair<int, int>>{{2, 77}, {2, 25}, {2, 7}}));
    sent().clear();
    exobj_set_display_mode(id(2), 0, DOBJ_LEVEL8);
    EXPECT_EQ(sent(), (std::vector<std::pair<int, int>>{{2, 77}}));
    sent().clear();
    exobj_set_display_mode(id(2), 0, DOBJ_LEVEL4);
    EXPECT_EQ(mode_of(2), DOBJ_LEVEL4);
    // Lower: it is asked whether it covers its area (the default: no).
    EXPECT_EQ(sent(), (std::vector<std::pair<int, int>>{{2, 77}, {2, 32}, {2, 8}}));
}

TEST_F(Registry, TheDispatcherDropsTheFocusOfADeletedObject) {
    build();
    ExobjServices s;
    s.drop_focus = drop_focus;
    exobj_set_services(&s);
    make(2, 0);
    make(3, 0, 0, 0, {0, 0, 10, 10}, 0, DOBJ_HANDLER_DEFAULT);   // the default kind: straight through
    exobj_erase(id(2), 0);
    exobj_erase(id(3), 0);
    // Both objects leave the stack, but only icon 2 is reported: its kind runs behind the
    // dispatcher, while icon 3's default kind gets no focus call.
    EXPECT_EQ(dropped(), (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(stack(), std::vector<int>{});
}

TEST_F(Registry, SystemVariables) {
    build();
    make(2, 5, DOBJ_LEVEL4, 0, {10, 20, 50, 80});
    make(8, 3);
    const NodeId show = id(2);
    EXPECT_EQ(get_int(SVID_DisplayLeft, show), 10);
    EXPECT_EQ(get_int(SVID_DisplayTop, show), 20);
    EXPECT_EQ(get_int(SVID_DisplayWidth, show), 40);
    EXPECT_EQ(get_int(SVID_DisplayHeight, show), 60);
    EXPECT_EQ(get_int(SVID_DisplayX, show), 30);
    EXPECT_EQ(get_int(SVID_DisplayY, show), 50);
    EXPECT_EQ(get_int(SVID_DisplayLeft, id(3)), 0);   // no object
    EXPECT_EQ(get_int(SVID_Layer, show), 5);
    EXPECT_EQ(get_int(SVID_Layer, id(8)), 3);
    // A missing object reads as layer -1, because 0 is a real layer; its position simply reads as
    // 0.
    EXPECT_EQ(get_int(SVID_Layer, id(3)), -1);
    EXPECT_EQ(get_int(SVID_DirectToScreen, show), 0);
    ScriptValue v;
    ev_value_set_int(1, &v);
    sysvar_set_value(0x10001, SVID_DirectToScreen, show, &v);
    // Writing 1 switches the object to DOBJ_LEVEL8, and the variable then reads back from that
    // mode. Writing 0 needs the creation mode to have been kept, since the current mode no longer
    // tells whether it was DOBJ_LEVEL2 or DOBJ_LEVEL4.
    EXPECT_EQ(mode_of(2), DOBJ_LEVEL8);
    EXPECT_EQ(get_int(SVID_DirectToScreen, show), 1);
    ev_value_set_int(0, &v);
    sysvar_set_value(0x10001, SVID_DirectToScreen, show, &v);
    EXPECT_EQ(mode_of(2), DOBJ_LEVEL4);   // the mode it was created with
}

// Through the kernel's hooks.
class RegistryKernel : public Registry {
protected:
    // Steps the kernel until the icon is current and in the entered state. The limit of 100 steps
    // turns a wrong path into a failure instead of an endless loop. FAIL leaves only this helper,
    // so the calling test still runs on.
    void step_to(uint16_t icon) {
        for (int i = 0; i < 100; ++i) {
            if (exk_get_current_icon() == id(icon) && exk_get_state() == EXK_ST_ENTERED) return;
            exk_step();
        }
        FAIL() << "never reached " << icon;
    }
    // The sequence number shares the flag word with other bits, so only the masked part is
    // replaced. The number must fit in the mask, or it would spill into the other flags.
    static void set_icon_number(uint16_t icon, int n) {
        uint16_t flags = exdata_get_flags(id(icon));
        exdata_set_flags(id(icon), static_cast<uint16_t>((flags & ~EXSEQ_FLAG_MASK) | n));
    }
};

// A sequence number is held twice, in the icon's flags and in its display object, and compaction
// must change both alike. The counter is first run up to 100 with no object using those numbers,
// which leaves a gap for compaction to close; the new numbers are then read from the icons and
// compared with the objects.
TEST_F(RegistryKernel, CompactionRenumbersObjectsAndTheirRangesStillErase) {
    build();
    make(2, 0);
    make(3, 0);
    while (exseq_get_counter() < 100) exseq_next_number();
    const int16_t a = exseq_next_number();
    set_icon_number(2, a);
    number(2, a);
    const int16_t b = exseq_next_number();
    set_icon_number(3, b);
    number(3, b);
    while (exseq_get_counter() < 511) exseq_next_number();
    exseq_next_number();   // compacts first
    const int new_a = exdata_get_flags(id(2)) & EXSEQ_FLAG_MASK;
    const int new_b = exdata_get_flags(id(3)) & EXSEQ_FLAG_MASK;
    ASSERT_LT(new_a, a);
    uint8_t* r = exobj_find(id(2), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(exobj_get_seq(r), new_a);
    dml_unlock(list());
    r = exobj_find(id(3), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(exobj_get_seq(r), new_b);
    dml_unlock(list());
    // The kernel's range erase takes the object and records the range.
    exk_services()->erase_range(new_b, new_b);
    // Erasing by the new number of icon 3 takes exactly its object. Had the object kept its old
    // number, the range would have missed it.
    EXPECT_EQ(stack(), std::vector<int>{2});
    EXPECT_EQ(exseq_is_erased(new_b), 1);
    EXPECT_EQ(exseq_is_erased(new_a), 0);
}

TEST_F(RegistryKernel, AJumpThatErasesSiblingsRemovesTheirObjects) {
    tk::IconTree t = tree();
    t.add(2, kDisplay, 1, 2, "Before");
    t.add(3, kMap, 1, 2, "Inner");
    calc(t, 4, 3, "n := 1");
    t.add(5, kDisplay, 3, 2, "Later");
    t.add(6, kDisplay, 1, 2, "Outside");
    calc(t, 7, 1, "m := 1");
    start(t);
    step_to(7);   // the Displays have been passed
    // Objects are made by hand for the three Displays, each with a fresh number written to both
    // icon and object, because the jump erases by number and the two must agree. Icon 2 is
    // numbered first, so the objects that have to go carry the later numbers.
    for (uint16_t icon : {2, 5, 6}) {
        make(icon, 0);
        const int16_t n = exseq_next_number();
        set_icon_number(icon, n);
        number(icon, n);
    }
    // 7 shows nothing: the counter it was entered at marks no display.
    set_icon_number(7, 0);
    // Entering Inner on the way to 4 erases what Inner's later siblings and
    // 4's later siblings showed; 2 came before.
    exk_jump_to_icon(id(4), EXK_GOTO_ERASE);
    // Icon 6 goes as a later sibling of Inner, and icon 5 as a later sibling of 4 inside it. The
    // numbers are checked too, since the erase must be recorded in the sequence table as well as
    // carried out on the objects.
    EXPECT_EQ(stack(), std::vector<int>{2});
    EXPECT_EQ(exseq_is_erased(2), 1);
    EXPECT_EQ(exseq_is_erased(3), 1);
    EXPECT_EQ(exseq_is_erased(1), 0);
}

}  // namespace
}  // namespace kerntest
