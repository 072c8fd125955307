// Sprite icons: objects made through the Display executor, their levels,
// keys, redraw requests, notices, and module 12's saving and restoring of
// the assets' data.
#include "assetfix.h"
#include "flow/exanim.h"
#include "flow/exk.h"
#include "flow/exwind.h"
#include "platform/sys/clock.h"
#include "plugin/exsprite.h"
#include "plugin/viewer.h"
#include "store/exrec.h"

namespace sprite_test_t {

using namespace assettest;

// Numbers after the fixture's own icons 2 to 5, and below 20, where the fixture's TearDown stops
// erasing objects.
constexpr uint16_t kMovieSprite = 6, kLayered = 7, kFromMedia = 8;
constexpr uint32_t kMediaObject = 70;

class Sprite : public AssetWorld {
protected:
    pf::HWND window = 0;

    void TearDown() override {
        AssetWorld::TearDown();
    }
    // A 320 x 240 presentation window at the screen's origin.
    void open_window() {
        pf::gdi_set_display_depth(32);
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "SpriteLike";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "SpriteLike", "s", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 320, 240, 0, 0, 0,
                                    nullptr);
        ASSERT_NE(window, 0u);
        // A test that opens the window also has to detach it with scr_set_window(0) and destroy
        // it, as TearDown does neither.
        scr_set_window(window);
        // Removes the new window's waiting paint request, so that later painting comes from the
        // objects shown.
        pf::ValidateRect(window, nullptr);
    }
    pf::COLORREF pixel(int x, int y) {
        pf::HDC dc = pf::GetDC(window);
        const pf::COLORREF c = pf::GetPixel(dc, x, y);
        pf::ReleaseDC(window, dc);
        return c;
    }
    void extend(tk::IconTree& t) override {
        sprite(t, kMovieSprite, "QuickTimeMedia");
        // Attribute 1044 holds the layer as a formula, here 3.
        sprite(t, kLayered, "TestSprite").attrs.push_back(tk::tk_attr_bytes(1044, tk::tk_compile("3", vars, 0)));
        // Initialised before, with media in the piece: its bounds (top,
        // left, bottom, right) and stripe width.
        sprite(t, kFromMedia, "TestSprite").type_part = {0, 0, 0, 0, kMediaObject, 0, 0, 0x80};
        // Two little-endian words: the colour 0x223344, then the count 3.
        t.find(kFromMedia)->attrs.push_back(tk::tk_attr_bytes(XASSET_ATTR_PROPS, {0x44, 0x33, 0x22, 0, 3, 0, 0, 0}));
        std::vector<uint8_t> media(20, 0);
        const uint8_t words[5] = {40, 60, 70, 100, 4};
        // Five 32-bit little-endian words. All the values are below 256, so setting the lowest
        // byte of each is enough.
        for (int i = 0; i < 5; ++i) media[static_cast<size_t>(4 * i)] = words[i];
        graphic(t, kMediaObject, media);
    }
    // Shows the icon as the Sprite executor does; its object's id.
    static uint32_t show(uint16_t icon) {
        KernelMessage m{};
        m.code = EXK_ENTER;
        m.icon = id(icon);
        // Runs the registered executor itself instead of making the object directly, so the whole
        // path of a running piece is tested. An id of 0 means that no object came of it.
        exk_get_executor(ICON_SPRITE)(&m);
        return object_id(icon);
    }
    static IVeaActor* actor(uint16_t icon) {
        uint8_t* r = exobj_find(id(icon), 0);
        if (!r) return nullptr;
        IVeaActor* a = exsprite_actor(mem_get_u32(r + EXSPRITE_OFF_ACTOR));
        // exobj_find leaves the list locked when it finds a record, so every helper here unlocks
        // after a hit and not after a miss. The actor returned is borrowed: no reference is taken
        // for the caller.
        dml_unlock(list());
        return a;
    }
    // The payload is read as it stands, without conversion, so this suits integer properties only.
    // The -999 marks a missing object.
    static int32_t actor_int(uint16_t icon, const char* name) {
        IVeaActor* a = actor(icon);
        if (!a) return -999;
        VeaValue v{};
        EXPECT_EQ(a->vt->GetProperty(a, symbol(name), &v), VEA_OK) << name;
        return static_cast<int32_t>(v.payload);
    }
    static int32_t send(uint16_t icon, int code, DisplayMessage* m) {
        uint8_t* r = exobj_find(id(icon), 0);
        if (!r) return -999;
        // The list stays locked while the handler runs, since r points into it.
        const int32_t answer = exobj_dispatch(r, code, m);
        dml_unlock(list());
        return answer;
    }
    static uint16_t flags_of(uint16_t icon) {
        uint8_t* r = exobj_find(id(icon), 0);
        if (!r) return 0;
        const uint16_t f = dobj_flags(r);
        dml_unlock(list());
        return f;
    }
};

TEST_F(Sprite, TheExecutorShowsTheAssetsActorAtItsBounds) {
    ASSERT_NE(show(kTest), 0u);
    const Rect b = bounds_of(kTest);
    EXPECT_EQ(b.left, 20);
    EXPECT_EQ(b.top, 10);
    EXPECT_EQ(b.right, 220);
    EXPECT_EQ(b.bottom, 110);
    AssetNode* n = ixasset_find_node(id(kTest));
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->base.actors, nullptr);
    // The record's handle and the asset's list must lead to the same actor, not to two.
    EXPECT_EQ(n->base.actors->actor, actor(kTest));
    // The default capabilities ask for creation notices.
    EXPECT_EQ(actor_int(kTest, "created"), 1);
    exobj_erase(id(kTest), 0);
    // The node outlives its actor, which is why n can still be read after the object is erased.
    EXPECT_EQ(n->base.actors, nullptr) << "the actor goes with its object";
}

TEST_F(Sprite, TheObjectTakesTheBoundsOfTheAssetsLoadedMedia) {
    // The media, which holds the bounds, is loaded for the new actor:
    // the bounds are asked after it.
    ASSERT_NE(show(kFromMedia), 0u);
    // These bounds differ on all four sides from the {20, 10, 220, 110} the asset gives without
    // media, so bounds asked too early would show.
    const Rect b = bounds_of(kFromMedia);
    EXPECT_EQ(b.left, 60);
    EXPECT_EQ(b.top, 40);
    EXPECT_EQ(b.right, 100);
    EXPECT_EQ(b.bottom, 70);
}

TEST_F(Sprite, AnActorWhoseObjectCannotBeMadeLeavesTheAssetsList) {
    ASSERT_NE(show(kTest), 0u);
    AssetNode* n = ixasset_find_node(id(kTest));
    const int live = tp_sprite_live();
    // The key is taken: no second object, and no second actor left behind.
    EXPECT_EQ(exasset_create_object(id(kTest), 0), 0u);
    ASSERT_NE(n->base.actors, nullptr);
    EXPECT_EQ(n->base.actors->next, nullptr);
    EXPECT_EQ(n->holds, 1);
    EXPECT_EQ(tp_sprite_live(), live);
    // A notice to the asset's actors reaches only the live one.
    EXPECT_EQ(xasset_notify_actors(&n->base, 16, 0), VEA_OK);
}

TEST_F(Sprite, LevelsFollowTheDrawingMethodAndTheLayer) {
    struct Case {
        uint16_t icon;
        int32_t drawmethod;
        uint16_t level;
    };
    // Method 2 gives level 8 and needs no layer. With method 0 the layer decides: layer 3 gives
    // level 4, no layer gives level 2.
    for (const Case& c : {Case{kTest, 2, DOBJ_LEVEL8}, Case{kLayered, 0, DOBJ_LEVEL4}, Case{kTestB, 0, DOBJ_LEVEL2}}) {
        // Set before the object is made, as the level is read from the flags it is made with.
        ASSERT_EQ(set_int(&node(c.icon)->base, "drawmethod", c.drawmethod), VEA_OK);
        ASSERT_NE(show(c.icon), 0u) << c.icon;
        // Masked with all three level bits, so a second level set beside the right one would fail
        // too.
        EXPECT_EQ(flags_of(c.icon) & (DOBJ_LEVEL2 | DOBJ_LEVEL4 | DOBJ_LEVEL8), c.level) << c.icon;
        EXPECT_TRUE(flags_of(c.icon) & DOBJ_MOUSE_OVER) << "the actor takes the mouse";
    }
    EXPECT_TRUE(flags_of(kTest) & DOBJ_COVERS);
}

TEST_F(Sprite, F5ReachesTheActorAndShiftF5DoesNot) {
    // 0x47 is 0x43 with the bit 4 added, and that bit makes the sprite take keys.
    ASSERT_EQ(set_int(&node(kTest)->base, "caps", 0x47), VEA_OK);
    ASSERT_NE(show(kTest), 0u);
    DisplayMessage m;
    m.key = 0x10000 | 116;
    send(kTest, 61, &m);
    // The asset keeps a key as its first number times 1000 plus its second. Key 116 arrives as 16
    // and 96, giving 16096.
    EXPECT_EQ(actor_int(kTest, "lastkey"), 16 * 1000 + 96);
    DisplayMessage shifted;
    shifted.key = 0x10000 | 0x20000 | 113;
    EXPECT_EQ(send(kTest, 61, &shifted), 1);
    EXPECT_EQ(actor_int(kTest, "lastkey"), 16 * 1000 + 96) << "not sent";
    DisplayMessage home;
    home.key = 0x10000 | 36;
    send(kTest, 61, &home);
    // Home, key 36, arrives as 1 and 115, giving 1115. The change also shows that the actor still
    // hears keys after one was held back.
    EXPECT_EQ(actor_int(kTest, "lastkey"), 1 * 1000 + 115);
}

TEST_F(Sprite, TheActorDrawsIntoThePresentation) {
    open_window();
    ASSERT_NE(show(kTest), 0u);
    // Showing the object only marks it for drawing; the pixels are there after this update.
    scr_update_now();
    // Stripes 10 wide from x 20: the colour {0x33, 0x66, 0xCC}, then white.
    const pf::COLORREF colour = 0xCC6633;
    EXPECT_EQ(pixel(25, 50), colour);
    EXPECT_EQ(pixel(35, 50), 0xFFFFFFu);
    EXPECT_EQ(pixel(45, 50), colour);
    // The sprite is 200 wide and has 20 stripes. Column 219 is in stripe (219 - 20) / 10 = 19, and
    // odd stripes are white.
    EXPECT_EQ(pixel(219, 109), 0xFFFFFFu) << "the last stripe";
    EXPECT_NE(pixel(221, 50), colour) << "outside the sprite";
    // A click adds a black square on the top edge; an idle step shifts
    // the stripes.
    DisplayMessage on;
    on.x = 50;
    on.y = 50;
    send(kTest, 4, &on);
    send(kTest, 15, nullptr);
    scr_update_now();
    EXPECT_EQ(pixel(24, 14), 0u);
    // The stripes have moved on by one, so columns 25 and 35 have changed colours since the first
    // update.
    EXPECT_EQ(pixel(25, 50), 0xFFFFFFu);
    EXPECT_EQ(pixel(35, 50), colour);
    // The presentation lets go of the window before it is destroyed, so it is not left drawing
    // into a dead handle.
    scr_set_window(0);
    pf::DestroyWindow(window);
}

TEST_F(Sprite, ARedrawWithoutARectangleRepaintsOnlyTheMovieType) {
    open_window();
    // The rectangles waiting to be repainted for the icon's object.
    auto waiting = [](uint16_t icon) {
        uint8_t* r = exobj_find(id(icon), 0);
        if (!r) return -1;
        const int n = rl_count(mem_get_u16(r + DOBJ_OFF_ERASE)) + rl_count(mem_get_u16(r + DOBJ_OFF_DRAW));
        dml_unlock(list());
        return n;
    };
    for (uint16_t icon : {kTest, kMovieSprite}) {
        const uint32_t object = show(icon);
        ASSERT_NE(object, 0u);
        // The actor reports its first drawing; then it has nothing to say.
        EXPECT_EQ(exasset_invalidate(object), VEA_OK);
        EXPECT_GE(waiting(icon), 1);
        scr_update_now();
        EXPECT_EQ(waiting(icon), 0);
        EXPECT_EQ(exasset_invalidate(object), VEA_OK);
        // The second request brings no rectangle. It succeeds for both types, but only the
        // QuickTimeMedia icon is marked again.
        EXPECT_EQ(waiting(icon) > 0, icon == kMovieSprite) << icon;
        scr_update_now();
    }
    scr_set_window(0);
    pf::DestroyWindow(window);
    EXPECT_EQ(exasset_invalidate(0), VEA_E_NO_DISPLAY_OBJECT);
}

TEST_F(Sprite, ClicksOnTheObjectReachTheActor) {
    ASSERT_NE(show(kTest), 0u);
    DisplayMessage on;
    on.x = 50;
    on.y = 50;
    EXPECT_EQ(send(kTest, 1, &on), -1) << "a hit";
    send(kTest, 4, &on);
    EXPECT_EQ(actor_int(kTest, "clicks"), 1);
    DisplayMessage off;
    off.x = 5;
    off.y = 5;
    // The point (5, 5) is left of 20 and above 10, so it misses the sprite. The click sent there
    // next must not reach the actor either.
    EXPECT_EQ(send(kTest, 1, &off), 0);
    send(kTest, 4, &off);
    EXPECT_EQ(actor_int(kTest, "clicks"), 1);
}

TEST_F(Sprite, APressMovesTheKeyboardFocusToASpriteThatTakesKeys) {
    struct Case {
        int32_t caps;
        int message;
        bool focused;
    };
    // Messages 6 and 50 are both presses, each tried with and without the bit that takes keys.
    for (const Case& c : {Case{0x47, 6, true}, Case{0x47, 50, true}, Case{0x43, 6, false}, Case{0x43, 50, false}}) {
        open_window();
        ASSERT_EQ(set_int(&node(kTest)->base, "caps", c.caps), VEA_OK);
        ASSERT_NE(show(kTest), 0u);
        DisplayMessage press;
        press.x = 50;
        press.y = 50;
        send(kTest, c.message, &press);
        NodeId icon = 0;
        // Starts at 9 so that sub == 0 holds only if the focus was really reported.
        uint16_t sub = 9;
        exwind_get_focus(&icon, &sub);
        EXPECT_EQ(icon == id(kTest) && sub == 0, c.focused) << c.caps << " " << c.message;
        // Focus and object are cleared so that the next case, with other capabilities, starts
        // without either.
        exwind_set_focus(0, 0);
        exobj_erase(id(kTest), 0);
        scr_set_window(0);
        pf::DestroyWindow(window);
    }
    // An actor object of a list of its own is no object of the
    // presentation: a press leaves the focus where it was.
    open_window();
    // The sprite takes keys here, so the list it lives in is the only reason left for the focus to
    // stay away.
    ASSERT_EQ(set_int(&node(kTest)->base, "caps", 0x47), VEA_OK);
    uint8_t record[EXSPRITE_RECORD_SIZE] = {};
    dobj_init_record(record, EXSPRITE_RECORD_SIZE, EXSPRITE_HANDLER, 0, Rect{20, 10, 220, 110});
    DisplayList own{};
    ASSERT_TRUE(dml_init(&own));
    uint32_t made = 0;
    ASSERT_EQ(viewer_make_actor_object(&own, record, node(kTest), &made), VEA_OK);
    ASSERT_NE(made, 0u);
    ASSERT_TRUE(dml_lock(&own));
    DisplayMessage press;
    press.x = 50;
    press.y = 50;
    // Called directly, not through send, which would look for the object in the presentation's
    // list.
    exasset_sprite_proc(dml_first(&own), 6, &press);
    exasset_sprite_proc(dml_first(&own), 12, nullptr);
    dml_unlock(&own);
    dml_free(&own);
    // Starts at 1, so the 0 expected below must have been written by exwind_get_focus.
    NodeId icon = 1;
    uint16_t sub = 9;
    exwind_get_focus(&icon, &sub);
    EXPECT_EQ(icon, 0u);
    scr_set_window(0);
    pf::DestroyWindow(window);
}

TEST_F(Sprite, TheStoredCopyOfASpriteRecordHoldsNoActorHandle) {
    ASSERT_NE(show(kTest), 0u);
    uint8_t* r = exobj_find(id(kTest), 0);
    ASSERT_NE(r, nullptr);
    const uint16_t length = dml_rec_length(r);
    // The record's length leaves out two of its bytes, hence the + 2. The copy is taken under the
    // lock, because r may not be used once the list is unlocked.
    std::vector<uint8_t> copy(r, r + length + 2);
    dml_unlock(list());
    ASSERT_NE(mem_get_u32(copy.data() + EXSPRITE_OFF_ACTOR), 0u);
    // Works on the copy alone. The actor handle is cleared, while the icon stays, since that is
    // what leads back to the node after loading.
    exobj_prepare_save(copy.data());
    // Another run's table would give the stale handle to some other actor.
    EXPECT_EQ(mem_get_u32(copy.data() + EXSPRITE_OFF_ACTOR), 0u);
    EXPECT_EQ(mem_get_u32(copy.data() + EXSPRITE_OFF_ICON), id(kTest)) << "the node is found by icon";
    EXPECT_NE(actor(kTest), nullptr) << "the live object keeps its actor";
}

TEST_F(Sprite, ModuleInitRestartsThePluginTimerNotices) {
    // Static so that the hook, which captures nothing, can count in it.
    static int notices;
    for (bool init : {false, true}) {
        notices = 0;
        // With a fake clock exactly one second passes, whatever the speed of the machine.
        pf::clock_use_fake(1000);
        exmotion_set_notice_hook([](int send) {
            if (send) ++notices;
            return 1;
        });
        exmotion_update_tempo();
        // Without this step there would be no starting point for the 1000 ms that follow.
        exmotion_step();   // the first notice is one period away
        pf::clock_advance(1000);
        if (init) {
            uint8_t state[EXSPRITE_STATE_SIZE];
            ModuleStateMessage m;
            m.operation = EXOP_INIT;
            m.state = state;
            ASSERT_EQ(exasset_module_state(&m), 0);
        }
        exmotion_step();
        // 15 a second by default: a new run does not catch up on the past.
        EXPECT_EQ(notices, init ? 0 : 15) << init;
        // Hook and clock are global, so both are put back before the next round and the next test.
        exmotion_set_notice_hook(nullptr);
        pf::clock_use_real();
    }
}

// Null is an ordinary answer here, and callers have to allow for it.
TEST_F(Sprite, NoViewerIsNoFailure) { EXPECT_EQ(viewer_get(), nullptr); }

TEST_F(Sprite, SavingWithoutAssetsWritesNoRecords) {
    // Filled with ones, so that the two zeros must have been written by the save.
    uint8_t state[EXSPRITE_STATE_SIZE] = {1, 1, 1, 1};
    ModuleStateMessage m;
    m.operation = EXOP_SAVE;
    m.state_size = EXSPRITE_STATE_SIZE;
    m.state = state;
    ASSERT_EQ(exasset_module_state(&m), 0);
    EXPECT_EQ(mem_get_u16(state), 0);
    EXPECT_EQ(mem_get_u16(state + 2), 0);
}

TEST_F(Sprite, SavedAssetDataComesBackOnRestore) {
    ASSERT_EQ(set_int(&node(kTest)->base, "count", 5), VEA_OK);
    ASSERT_EQ(set_int(&node(kTestB)->base, "count", 9), VEA_OK);
    uint8_t state[EXSPRITE_STATE_SIZE] = {};
    ModuleStateMessage m;
    m.operation = EXOP_SAVE;
    m.state_size = EXSPRITE_STATE_SIZE;
    m.state = state;
    ASSERT_EQ(exasset_module_state(&m), 0);
    ASSERT_NE(mem_get_u16(state), 0);
    ASSERT_NE(mem_get_u16(state + 2), 0);
    // Three index entries of 6 bytes, a 16-bit icon and a 32-bit offset: one for each asset, and a
    // closing one with icon 0 that marks where the data ends. The data is 8 bytes for each asset,
    // colour and count.
    EXPECT_EQ(exrec_record_size(mem_get_u16(state)), 3 * 6);
    EXPECT_EQ(exrec_record_size(mem_get_u16(state + 2)), 2 * 8);
    // Drops the live nodes, so that the counts read below can come only from the restored records.
    ixasset_clear_store();
    m.operation = EXOP_RESTORE;
    ASSERT_EQ(exasset_module_state(&m), 0);
    EXPECT_EQ(get_int(&node(kTest)->base, "count"), 5);
    EXPECT_EQ(get_int(&node(kTestB)->base, "count"), 9);
    // A state of another size is refused.
    m.state_size = 3;
    EXPECT_EQ(exasset_module_state(&m), EX_ERR_STATE_SIZE);
}

TEST_F(Sprite, ADamagedIndexRestoresNothingAndTheRunGoesOn) {
    // The block is handed over to the record store and not freed here. The record's number remains
    // usable after the release and goes into the module's state.
    auto record = [](const std::vector<uint8_t>& bytes) {
        MemHandle b = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        const uint16_t n = exrec_new_record();
        EXPECT_EQ(exrec_store_record(n, b, static_cast<int32_t>(bytes.size())), 0);
        exrec_release_record(n);
        return n;
    };
    auto entry = [](std::vector<uint8_t>& out, uint16_t icon, uint32_t offset) {
        uint8_t e[6];
        mem_put_u16(e, icon);
        mem_put_u32(e + 2, offset);
        out.insert(out.end(), e, e + 6);
    };
    // Data: count 7 for whoever gets it.
    const std::vector<uint8_t> data = {0x44, 0x33, 0x22, 0, 7, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> index;
        int32_t want;
    };
    std::vector<uint8_t> good, odd, backwards, past, not_sprite;
    // An asset's data runs from its offset to that of the next entry, here 0 to 8. The others each
    // break one rule: 13 bytes are no whole number of entries, 8 to 0 runs backwards, 9 passes the
    // 8 bytes of data, and icon 1 is no Sprite icon.
    entry(good, kTest, 0), entry(good, 0, 8);
    odd = good;
    odd.push_back(0);
    entry(backwards, kTest, 8), entry(backwards, 0, 0);
    entry(past, kTest, 0), entry(past, 0, 9);
    entry(not_sprite, 1, 0), entry(not_sprite, 0, 8);
    const Case cases[] = {{"odd size", odd, 0},         {"offsets going back", backwards, 0},
                          {"past the data", past, 0},   {"not a Sprite icon", not_sprite, 0},
                          {"whole", good, 7}};
    for (const Case& c : cases) {
        // Each case starts with new nodes, so a count left by the case before cannot pass for a
        // restored one.
        ixasset_clear_store();
        uint8_t state[EXSPRITE_STATE_SIZE];
        mem_put_u16(state, record(c.index));
        mem_put_u16(state + 2, record(data));
        ModuleStateMessage m;
        m.operation = EXOP_RESTORE;
        m.state_size = EXSPRITE_STATE_SIZE;
        m.state = state;
        // Damage is not reported as an error: the answer is 0 in every case, and the assets keep
        // the count 0 they start with.
        EXPECT_EQ(exasset_module_state(&m), 0) << c.what;
        EXPECT_EQ(get_int(&node(kTest)->base, "count"), c.want) << c.what;
    }
}

TEST_F(Sprite, AnObjectRestoredFromAShortBlockBecomesInert) {
    ASSERT_NE(show(kTest), 0u);
    struct Io {
        std::vector<uint8_t> bytes;
    };
    // Static because the callback below is a plain function pointer and cannot capture it.
    static Io io;
    auto restore = [](std::vector<uint8_t> bytes) {
        io.bytes = std::move(bytes);
        DisplayMessage m;
        // The unary plus turns the lambda into a function pointer, which can then be cast. It
        // ignores its arguments and gives out a new copy of the bytes on each call, so the
        // receiver owns the block.
        m.io = reinterpret_cast<void*>(+[](MemHandle, int, void*, uint32_t) -> MemHandle {
            return mem_alloc_copy(io.bytes.data(), static_cast<int32_t>(io.bytes.size()));
        });
        send(kTest, 67, &m);
    };
    // A whole block gives a new actor its click count.
    restore({4, 0, 0, 0, 3, 0, 0, 0});
    EXPECT_EQ(actor_int(kTest, "clicks"), 3);
    EXPECT_EQ(ixasset_find_node(id(kTest))->holds, 1) << "one actor, the old one gone";
    // A block shorter than its length: the object is left deleted.
    restore({9, 0, 0, 0, 1, 2});
    EXPECT_EQ(exobj_find(id(kTest), 0), nullptr);
    EXPECT_EQ(ixasset_find_node(id(kTest))->base.actors, nullptr);
}

}  // namespace sprite_test_t
