// The presentation window's state: the transition selection and flushing,
// a Framework page's transition, the focus by message 62, and module 13
// saving and restoring the presentation list with its attached data.
#include "regfix.h"

#include "flow/excontxt.h"
#include "flow/exinput.h"
#include "flow/exw.h"
#include "flow/exwind.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "present/color.h"
#include "platform/sys/clock.h"
#include "store/exrec.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"

namespace kerntest {
namespace {

// The after-paint callback adds to both counters, and SetUp zeroes them. They are globals because
// the callback is a plain function that gets no pointer to the test.
int g_paints = 0;
int g_painted_over = 0;

// Runs after a paint, while the hook that was in force for it can still be seen. Comparing the two
// counters therefore tells whether a paint went through a transition or straight to the window.
void count_paint() {
    ++g_paints;
    if (scr_transition_hook()) ++g_painted_over;
}

// Fixture that sets up a headless 320 by 240 backend, a 200 by 150 window and the window module on
// top of Registry. Its helpers build saved state byte by byte, so a test can hand exwind_state a
// state that saving would not produce.
class WindowState : public Registry {
protected:
    pf::HWND window = 0;

    void SetUp() override {
        Registry::SetUp();
        pf::win_reset();
        pf::backend_install(pf::backend_create_headless(320, 240));
        pf::gdi_reset();
        ASSERT_EQ(color_init(), 1);
        pf::WNDCLASS wc;
        // The class has the default procedure, so tests that want the module to see a window
        // message call exw_handle_window_message themselves.
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "WindowStateLike";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "WindowStateLike", "w", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 200, 150, 0, 0, 0,
                                    nullptr);
        ASSERT_NE(window, 0u);
        scr_set_window(window);
        ASSERT_EQ(exwind_register(), 0);
        scr_set_after_paint(count_paint);
        // Zeroed last, so paints made during the setup or by an earlier test do not count in this
        // one.
        g_paints = g_painted_over = 0;
    }

    void TearDown() override {
        // Unhooked before the rest is taken down, so paints during the teardown no longer reach
        // the counters.
        scr_set_after_paint(nullptr);
        exwind_unregister();
        Registry::TearDown();
        scr_shutdown();
        dobj_free_background_brush();
        color_shutdown();
        pf::win_reset();
        pf::gdi_reset();
    }

    static int flushes() { return g_paints; }

    // A record of the user record file holding the bytes.
    static uint16_t put(const std::vector<uint8_t>& bytes) {
        uint16_t n = exrec_new_record();
        MemHandle h = mem_alloc(static_cast<int32_t>(bytes.size()), MEM_MOVEABLE);
        // An empty vector skips the copy but is still stored, which gives the restore test a
        // record that exists with length 0, as opposed to one that is missing.
        if (!bytes.empty()) std::memcpy(mem_lock(h), bytes.data(), bytes.size()), mem_unlock(h);
        EXPECT_EQ(exrec_store_record(n, h, static_cast<int32_t>(bytes.size())), 0);
        exrec_release_record(n);
        return n;
    }

    static std::vector<uint8_t> palette_bytes() {
        int32_t size = 0;
        MemHandle h = color_save_state(&size);
        auto* p = static_cast<const uint8_t*>(mem_lock(h));
        std::vector<uint8_t> out(p, p + size);
        mem_unlock(h);
        // The saved state comes in a block that the caller must free, which is done once the bytes
        // are copied into the vector.
        mem_free(h);
        return out;
    }

    // A presentation list holding the object of `icon` as saving prepares it.
    static std::vector<uint8_t> list_of(uint16_t icon, uint32_t id_as_saved, NodeId icon_as_saved) {
        // A successful exobj_find leaves the display list locked, so the record is copied out
        // before the unlock below. On null there is no lock to give back, and the early return is
        // balanced.
        uint8_t* r = exobj_find(id(icon), 0);
        EXPECT_NE(r, nullptr);
        if (!r) return {};
        std::vector<uint8_t> rec(r, r + dml_rec_length(r));
        dml_unlock(exobj_display_list());
        // Works on the copy, so the live object stays as it is. The id and icon are overwritten
        // afterwards, which lets a test save an object under an id or icon that it never had.
        exobj_prepare_save(rec.data());
        mem_put_u32(rec.data() + 2, id_as_saved);
        mem_put_u32(exobj_tail(rec.data()) + EXOBJ_T_ICON, icon_as_saved);
        // The list is framed by a zero word in front, then the record, its length as a low and a
        // high byte, and a closing zero word. A record of 300 bytes is followed by 0x2C, 0x01, 0,
        // 0.
        std::vector<uint8_t> out{0, 0};
        out.insert(out.end(), rec.begin(), rec.end());
        out.push_back(static_cast<uint8_t>(rec.size()));
        out.push_back(static_cast<uint8_t>(rec.size() >> 8));
        out.push_back(0);
        out.push_back(0);
        return out;
    }

    // One 16-byte entry of the attached data index, in four 32-bit fields: the object's id, the
    // sub-key, and the offset and length of its bytes within the data record.
    static std::vector<uint8_t> entry(uint32_t object, int32_t sub_key, uint32_t offset, uint32_t length) {
        std::vector<uint8_t> e(16);
        mem_put_u32(e.data(), object);
        mem_put_u32(e.data() + 4, static_cast<uint32_t>(sub_key));
        mem_put_u32(e.data() + 8, offset);
        mem_put_u32(e.data() + 12, length);
        return e;
    }

    // Lays out the module's state: four record numbers at bytes 0 to 7, the focus icon at 8 and
    // the next object id at 18. The last field ends at byte 22, so the 21-byte state in the
    // restore test is one byte short of it.
    static std::vector<uint8_t> state(uint16_t contents, uint16_t attached, uint16_t index, uint16_t palette,
                                      NodeId focus, uint32_t next_id) {
        std::vector<uint8_t> s(EXWIND_STATE_SIZE);
        mem_put_u16(s.data(), contents);
        mem_put_u16(s.data() + 2, attached);
        mem_put_u16(s.data() + 4, index);
        mem_put_u16(s.data() + 6, palette);
        mem_put_u32(s.data() + 8, focus);
        mem_put_u16(s.data() + 12, 0);
        mem_put_u32(s.data() + 14, 1);
        mem_put_u32(s.data() + 18, next_id);
        return s;
    }

    // Calls the module's state handler directly, without a record file being opened. The vector is
    // taken by value because the message needs a writable pointer, and the caller's case table
    // must stay unchanged.
    static int restore(std::vector<uint8_t> s) {
        ModuleStateMessage m;
        m.operation = EXOP_RESTORE;
        m.state_size = static_cast<int16_t>(s.size());
        m.state = s.data();
        return exwind_state(&m);
    }

    // Gives 0 when no object has the focus, since icon starts at 0.
    static NodeId focus() {
        NodeId icon = 0;
        exwind_get_focus(&icon, nullptr);
        return icon;
    }
};

// The steps build on one another: flushes() is a running total, and what one step leaves unpainted
// is what a later one paints. A new make before a selection is what gives that selection something
// to flush.
TEST_F(WindowState, TheSelectionSequence) {
    build();
    EXPECT_EQ(exwind_get_transition(), EXWIND_NONE_YET);
    make(2, 0);
    // The first selection since the start paints nothing.
    exwind_select_transition(5, id(2), 63);
    EXPECT_EQ(flushes(), 0);
    EXPECT_EQ(exwind_get_transition(), 5);
    // A new one paints what is pending under the previous one first.
    make(3, 0);
    exwind_select_transition(7, id(3), 63);
    EXPECT_EQ(flushes(), 1);
    EXPECT_EQ(g_painted_over, 1);
    EXPECT_EQ(exwind_get_transition(), 7);
    EXPECT_EQ(exwind_get_transition_icon(), id(3));
    make(4, 0);
    // Icon 4's object is still unpainted after this. The flush here painted icon 3's object under
    // transition 7, the selection being replaced.
    exwind_select_transition(EXWIND_ZOOM_OUT, id(4), 63);
    EXPECT_EQ(flushes(), 2);
    // Nothing is painted under a zoom.
    make(5, 0);
    exwind_select_transition(9, id(5), 63);
    EXPECT_EQ(flushes(), 2);
    // Choosing the same transition for the same icon again is no change, so it does not flush
    // although objects are still waiting.
    exwind_select_transition(9, id(5), 63);
    EXPECT_EQ(flushes(), 2);
    // Clearing while a transition runs is ignored.
    exwind_set_transition_busy(1);
    exwind_clear_transition();
    EXPECT_EQ(exwind_get_transition(), 9);
    exwind_set_transition_busy(0);
    exwind_clear_transition();
    EXPECT_EQ(flushes(), 3);
    // Three paints so far, one each under 5, 7 and 9. The objects of icons 4 and 5 shared the last
    // one, because the zoom held back its flush.
    EXPECT_EQ(g_painted_over, 3);
    EXPECT_EQ(exwind_get_transition(), 0);
    // A flush resets the selection; the kernel's hook is this flush.
    exwind_select_transition(11, id(2), 63);
    make(6, 0);
    exk_services()->flush_display();
    EXPECT_EQ(flushes(), 4);
    EXPECT_EQ(exwind_get_transition(), 0);
    EXPECT_EQ(exwind_get_transition_icon(), 0u);
    // No flush with nothing pending, nor inside a registry walk.
    exwind_flush_display();
    EXPECT_EQ(flushes(), 4);
    // The erase leaves something to paint, so the unchanged count after the walk is due to the
    // walk itself. The flush after it then paints, which shows the refused calls did not lose the
    // pending work.
    exobj_erase(id(6), 0);
    exobj_for_each([](uint8_t*, void*, void*) {
        exwind_flush_display();
        return 1;
    }, nullptr, nullptr, nullptr);
    EXPECT_EQ(flushes(), 4);
    exwind_flush_display();
    EXPECT_EQ(flushes(), 5);
}

TEST_F(WindowState, APageTransitionIsSelectedWithItsFramework) {
    tk::IconTree t = tree();
    tk::TreeIcon& book = t.add(10, kFramework, 1, 2, "Book");
    book.type_part.resize(8, 0);
    // Byte 4 of the Framework's type data holds its page transition; the 12 expected below comes
    // from here.
    book.type_part[4] = 12;
    t.add(11, kMap, 10, 2, "Page");
    start(t);
    // Uses up the first selection since the start, which is a special case that paints nothing, so
    // the steps below run from an ordinary selection.
    exwind_select_transition(0, 0, 0);
    KernelMessage m;
    m.code = EXK_CHILD_CHOSEN;
    m.icon = static_cast<int32_t>(id(10));
    m.argument = static_cast<int32_t>(id(11));
    excontxt_handler(&m);
    EXPECT_EQ(exwind_get_transition(), 12);
    EXPECT_EQ(exwind_get_transition_icon(), id(10));
    EXPECT_EQ(exwind_get_transition_attribute(), EXWIND_ATTR_DISPLAY);
    // The number has been handed to the window module, so none is left waiting in the context
    // module to be applied a second time.
    EXPECT_EQ(excontxt_pending_transition(), 0);
    // The page change is in progress: the page's first display, which has
    // no transition of its own, neither replaces the wipe nor flushes it.
    EXPECT_EQ(exwind_transition_busy(), 1);
    make(2, 0);
    exwind_select_transition(0, id(11), EXWIND_ATTR_DISPLAY);
    EXPECT_EQ(flushes(), 0);
    EXPECT_EQ(exwind_get_transition(), 12);
    // The next flush paints the whole change through the wipe, and ends it.
    exwind_flush_display();
    EXPECT_EQ(flushes(), 1);
    EXPECT_EQ(g_painted_over, 1);
    EXPECT_EQ(exwind_transition_busy(), 0);
    EXPECT_EQ(exwind_get_transition(), 0);
}

// A zoom grows the icon's image out of its centre, a frame per paint, on
// the transition clock, and the object draws itself again after it.
TEST_F(WindowState, AZoomGrowsTheIconsImageFrameByFrame) {
    tk::IconTree t = tree();
    tk::tk_add_display(t, 2, 1, 600, "Zoomed").type_part[2] = EXWIND_ZOOM_OUT;
    tk::StoreObject o;
    o.number = 600;
    // The picture fills the same rectangle as the object made below, so the zoomed image and the
    // object's own display cover the same 100 x 60 pixels.
    o.data = tk::PigBuilder({20, 20, 120, 80}).fill_on().fill_color(0xFF0000).rect({20, 20, 120, 80}).bytes();
    t.extra.push_back(o);
    start(t);
    // With the fake clock the time moves by the zoom's own waits and not by the speed of the
    // machine, so the end time can be checked exactly.
    pf::clock_use_fake(1000);
    make(2, 0, 0, DOBJ_DRAWS, Rect{20, 20, 120, 80});
    exwind_select_transition(EXWIND_ZOOM_OUT, id(2), 63);
    auto count = [] {
        int n = 0;
        DisplayList* list = exobj_display_list();
        if (!dml_lock(list)) return 0;
        for (uint8_t* r = dml_first(list); r; r = dml_next(r)) ++n;
        dml_unlock(list);
        return n;
    };
    // Taken before the zoom, to show afterwards that the object it works with was removed from the
    // list.
    const int objects = count();
    // 100 x 60 with the default chunk 73: steps of 3 pixels from a 42 x 2
    // centre, ten frames, then the object's own paint.
    exzoom_run(id(2), 0, 1);
    EXPECT_EQ(flushes(), 11);
    // Integer division makes this 1000 + 454 = 1454. The 500 ms are split into eleven shares and
    // ten have passed when the object's own paint comes.
    EXPECT_EQ(pf::GetTickCount(), 1000u + 500 * 10 / 11) << "frame 10 of 11 of the default 500 ms";
    uint8_t* r = exobj_find(id(2), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(dobj_flags(r) & DOBJ_DRAWS, 0);
    dml_unlock(exobj_display_list());
    EXPECT_EQ(count(), objects) << "the temporary object is gone";
    // Erasing shrinks it the same way; the object stops drawing.
    exwind_set_transition(EXWIND_ZOOM_VERT, id(2), 63);
    exzoom_run(id(2), 0, 0);
    EXPECT_GT(flushes(), 11);
    r = exobj_find(id(2), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dobj_flags(r) & DOBJ_DRAWS, 0);
    dml_unlock(exobj_display_list());
    // The clock is shared by the whole process, so later tests need the real one back.
    pf::clock_use_real();
}

TEST_F(WindowState, TheFocusIsAskedWithMessage62) {
    build();
    make(2, 0);
    make(3, 0);
    make(5, 0);
    // Keeps the order of sending, so the checks below can tell who was asked first. Entries of
    // sent() pair an icon number with a message number.
    auto focus_messages = [] {
        std::vector<int> icons;
        for (const auto& s : sent())
            if (s.second == 62) icons.push_back(s.first);
        return icons;
    };
    sent().clear();
    EXPECT_EQ(exwind_set_focus(id(2), 0), 1);
    EXPECT_EQ(focus_messages(), std::vector<int>{2});
    EXPECT_EQ(get_int(SVID_KeyboardFocus), static_cast<int32_t>(id(2)));
    sent().clear();
    EXPECT_EQ(exwind_set_focus(id(2), 0), 1);   // the same key: not asked again
    EXPECT_EQ(focus_messages(), std::vector<int>{});
    EXPECT_EQ(exwind_set_focus(id(5), 0), 0);   // 5 refuses
    // A refusal leaves the old focus in place; the module asks the new object before it lets go of
    // the current one.
    EXPECT_EQ(focus(), id(2));
    sent().clear();
    EXPECT_EQ(exwind_set_focus(id(3), 0), 1);
    EXPECT_EQ(focus_messages(), (std::vector<int>{3, 2}));   // the new one asked, the old one told
    // Erasing the object that holds the focus drops the focus to none, so it cannot stay on a key
    // that no longer has an object.
    exobj_erase(id(3), 0);
    EXPECT_EQ(focus(), 0u);
    EXPECT_EQ(exwind_set_focus(0, 0), 1);
}

// The presentation window's input-method messages go to the object with
// the focus as message 78, with the message, wParam, lParam and a dc; with
// no focus nobody hears them.
TEST_F(WindowState, InputMethodMessagesGoToTheFocusAsMessage78) {
    build();
    make(2, 0);
    make(3, 0);
    input_method_blocks().clear();
    pf::LRESULT result = 0;
    EXPECT_EQ(exw_handle_window_message(window, pf::WM_IME_COMPOSITION, 7, 9, &result), 0);
    EXPECT_TRUE(input_method_blocks().empty()) << "no focus";
    ASSERT_EQ(exwind_set_focus(id(3), 0), 1);
    // The middle case has different nonzero values for wParam and lParam, so swapping them on the
    // way to the block would fail the checks.
    const struct {
        pf::UINT msg;
        pf::WPARAM wp;
        pf::LPARAM lp;
    } cases[] = {{pf::WM_IME_STARTCOMPOSITION, 0, 0},
                 {pf::WM_IME_COMPOSITION, 0x82A0, 0x1B9},
                 {pf::WM_IME_ENDCOMPOSITION, 0, 0}};
    for (const auto& c : cases) {
        // Cleared for each case, so a size of 1 means this message was delivered exactly once.
        input_method_blocks().clear();
        EXPECT_EQ(exw_handle_window_message(window, c.msg, c.wp, c.lp, &result), 0) << "the message goes on";
        ASSERT_EQ(input_method_blocks().size(), 1u) << c.msg;
        const InputMethodBlock& b = input_method_blocks().front();
        EXPECT_EQ(b.icon, 3);
        EXPECT_EQ(b.word, static_cast<int16_t>(c.msg));
        EXPECT_EQ(b.x, static_cast<int32_t>(c.wp));
        EXPECT_EQ(b.key, static_cast<uint32_t>(c.lp));
        EXPECT_TRUE(b.has_dc);
    }
}

// Erasing everything leaves no focus and no input target.
TEST_F(WindowState, EraseAllClearsTheFocusAndTheInputTarget) {
    // Static because the hook is a lambda without captures and can reach no local variable. It
    // outlives the test body, hence the clear before use.
    static std::vector<std::pair<uint32_t, uint16_t>> targets;
    targets.clear();
    build();
    make(2, 0);
    ASSERT_EQ(exwind_set_focus(id(2), 0), 1);
    ExInputHooks h;
    h.set_input_target = [](uint32_t icon, uint16_t sub) { targets.emplace_back(icon, sub); };
    // Installed after the focus was set, so the list records what erasing does and nothing from
    // the setup. The single pair {0, 0} means no icon and no sub-key.
    exinput_set_hooks(&h);
    exwind_erase_all();
    exinput_set_hooks(nullptr);
    EXPECT_EQ(focus(), 0u);
    EXPECT_EQ(targets, (std::vector<std::pair<uint32_t, uint16_t>>{{0, 0}}));
    EXPECT_EQ(exobj_exists(id(2), 0), 0) << "marked deleted";
}

TEST_F(WindowState, SaveAndRestoreWithAttachedData) {
    exobj_set_kind(1, kKind);
    build();
    make(2, 0, DOBJ_LEVEL2, 0, {10, 10, 40, 40});
    make(3, 5, DOBJ_LEVEL4);
    ASSERT_EQ(exwind_set_focus(id(3), 0), 1);
    exwind_select_transition(4, id(2), 63);
    // The walk's callback cannot capture, so the running maximum travels through its first pointer
    // argument.
    uint32_t highest = 0;
    exobj_for_each([](uint8_t* r, void* h, void*) {
        *static_cast<uint32_t*>(h) = std::max(*static_cast<uint32_t*>(h), dml_rec_id(r));
        return 1;
    }, &highest, nullptr, nullptr);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_close_state();
    EXPECT_EQ(exobj_exists(id(2), 0), 0);
    // Puts the counter back to where a new session would have it. Without this the check on
    // dml_next_id below would pass even if the restore ignored the ids it read.
    dml_set_next_id(1);
    ASSERT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(stack(), (std::vector<int>{2, 3}));
    EXPECT_EQ(read_back(), (std::map<int, std::string>{{2, "data 2"}, {3, "data 3"}}));
    EXPECT_EQ(focus(), id(3));
    // The selection of 4 made before saving does not come back; a restored window starts with no
    // transition.
    EXPECT_EQ(exwind_get_transition(), 0);
    // New objects must get ids above the restored ones, or two objects in the list could share an
    // id.
    EXPECT_GT(dml_next_id(), highest);
    Rect b{};
    ASSERT_EQ(exobj_get_bounds(id(2), 0, &b), 1);
    EXPECT_EQ(b.right, 40);
    // The restored objects answer through their kind again.
    sent().clear();
    exobj_erase(id(2), 0);
    EXPECT_EQ(sent().front(), std::make_pair(2, 27));
}

// Objects restored with the list are found by key, each where a walk of
// the restored list finds it; a key deleted before saving stays absent.
TEST_F(WindowState, RestoredObjectsAreFoundByKey) {
    exobj_set_kind(1, kKind);
    build();
    // The left edge is set to the icon number, so the bounds check below identifies which object
    // was found. Icon 2's second object, under another sub-key, gets a left edge of 0.
    for (uint16_t icon = 2; icon <= 6; ++icon) make(icon, icon == 4 ? 5 : 0, DOBJ_LEVEL2, 0, {icon, 0, 40, 40});
    make(2, 0, DOBJ_LEVEL2, 0, {0, 0, 5, 5}, EXOBJ_SUB_ENTRY);
    exobj_erase(id(5), 0);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_close_state();
    ASSERT_EQ(ex_open_state(records, 1), 0);
    for (uint16_t icon = 2; icon <= 6; ++icon)
        for (uint16_t sub : {EXOBJ_SUB_MAIN, EXOBJ_SUB_ENTRY}) {
            SCOPED_TRACE(testing::Message() << "icon " << icon << " sub " << sub);
            const bool live = sub == EXOBJ_SUB_MAIN ? icon != 5 : icon == 2;
            uint8_t* got = exobj_find(id(icon), sub);
            ASSERT_EQ(got != nullptr, live);
            if (!got) continue;
            ASSERT_NE(dml_lock(list()), nullptr);
            uint8_t* walked = nullptr;
            // Stops at the first live match. Deleted records are passed over, so they cannot stand
            // in for the object being looked for.
            for (uint8_t* r = dml_first(list()); r && !walked; r = dml_next(r))
                if (exobj_is_live(r) && exobj_icon_of(r) == id(icon) && exobj_sub_of(r) == sub) walked = r;
            EXPECT_EQ(got, walked);
            Rect b = dobj_get_rect(got, DOBJ_OFF_BOUNDS);
            EXPECT_EQ(b.left, sub == EXOBJ_SUB_MAIN ? icon : 0);
            // Two unlocks for two locks: one taken by exobj_find when it found the object, one by
            // the dml_lock above. The absent keys left the loop body earlier without holding
            // either.
            dml_unlock(list());
            dml_unlock(list());
        }
    // From bottom to top: 2, 3 and 6 in the order they were made, without the erased 5, then icon
    // 2's second object. Icon 4 comes last because it was made with 5 where the others have 0.
    EXPECT_EQ(stack(), (std::vector<int>{2, 3, 6, 2, 4}));
}

TEST_F(WindowState, ARecordFileSavedWithoutTheModuleResumesWithAFreshOne) {
    // With no handler registered for the window module, the save has nothing from it, and opening
    // the file later must cope with that.
    ex_register_module(EXMOD_WINDOW, nullptr);
    build();
    make(2, 0);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_close_state();
    ex_register_module(EXMOD_WINDOW, exwind_state);
    ASSERT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(exwind_get_transition(), EXWIND_NONE_YET);
    EXPECT_EQ(stack(), std::vector<int>{});
}

TEST_F(WindowState, RestoreChecksWhatItReads) {
    exobj_set_kind(1, kKind);
    build();
    make(2, 0);
    const uint16_t palette = put(palette_bytes());
    const uint16_t empty = put({});
    const uint16_t data = put({'a', 'b', 'c', 'd'});
    // Object 700, sub-key 1, all four bytes of the data record from offset 0. The list record
    // below uses the same id, which is what ties the data to the object.
    const uint16_t good_index = put(entry(700, 1, 0, 4));
    const uint16_t good_list = put(list_of(2, 700, id(2)));
    // The offset plus the length is 0x80000010, which turns negative as a signed 32-bit number. A
    // check that adds the two in that type would let the entry through.
    std::vector<uint8_t> far = entry(700, 1, 0x7FFFFFF0u, 0x20);
    const uint16_t far_index = put(far);
    std::vector<uint8_t> ragged = entry(700, 1, 0, 4);
    // Twelve bytes are not a multiple of the 16-byte entry size.
    ragged.resize(12);
    const uint16_t ragged_index = put(ragged);
    std::vector<uint8_t> cut = list_of(2, 700, id(2));
    // Takes off the closing zero word, so the list ends right after the record's length.
    cut.resize(cut.size() - 2);
    const uint16_t cut_list = put(cut);
    std::vector<uint8_t> short_rec = {0, 0, 8, 0, 1, 0, 0, 0, 8, 0, 0, 0};
    const uint16_t short_list = put(short_rec);
    constexpr uint16_t kMissing = 300;
    struct Case {
        const char* what;
        std::vector<uint8_t> s;
        int error;
    };
    // Malformed contents give 5001, missing attached data or index 5002, and a missing palette 8.
    // The order matters: the good list comes last because the checks after the loop look at what
    // it restored.
    const Case cases[] = {
        {"a state of 21 bytes", std::vector<uint8_t>(21), 5001},
        {"the directory as a record", state(1, data, good_index, palette, 0, 1), 5001},
        {"a list cut short", state(cut_list, data, good_index, palette, 0, 1), 5001},
        {"a record shorter than a header", state(short_list, data, good_index, palette, 0, 1), 5001},
        {"an entry past the data", state(good_list, data, far_index, palette, 0, 1), 5001},
        {"a ragged index", state(good_list, data, ragged_index, palette, 0, 1), 5001},
        {"no attached data", state(good_list, kMissing, good_index, palette, 0, 1), 5002},
        {"no index", state(good_list, data, kMissing, palette, 0, 1), 5002},
        {"no palette", state(good_list, data, good_index, kMissing, 0, 1), 8},
        {"an empty list", state(empty, empty, empty, palette, 0, 1), 0},
        {"the list", state(good_list, data, good_index, palette, id(2), 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied per case, so what is left after the loop was read back by the last one.
        read_back().clear();
        EXPECT_EQ(restore(c.s), c.error);
        // A state refused once its list was read leaves no list.
        if (c.error && c.s.size() == EXWIND_STATE_SIZE && mem_get_u16(c.s.data()) != 1) {
            // The cases left out here, the short state and record 1 as the list, are refused
            // before the present list is replaced.
            EXPECT_EQ(stack(), std::vector<int>{});
            EXPECT_EQ(focus(), 0u);
        }
    }
    // The last one restored icon 2's object with its data, the focus on it,
    // and the next id above the restored one.
    EXPECT_EQ(stack(), std::vector<int>{2});
    EXPECT_EQ(read_back(), (std::map<int, std::string>{{2, "abcd"}}));
    EXPECT_EQ(focus(), id(2));
    // The state gave 1 as the next id, but the list holds object 700, so the counter is raised to
    // 700 + 1.
    EXPECT_EQ(dml_next_id(), 701u);
    // An object whose icon is gone comes back deleted, and the focus on it
    // becomes none.
    const uint16_t dead_list = put(list_of(2, 800, 0x7F0005));
    EXPECT_EQ(restore(state(dead_list, data, good_index, palette, 0x7F0005, 1)), 0);
    EXPECT_EQ(stack(), std::vector<int>{});
    EXPECT_EQ(focus(), 0u);
}

// The object is made after the first selection and is still unpainted at the restart. The one
// flush counted shows it was painted before the list was emptied.
TEST_F(WindowState, ARestartFlushesFirstAndStartsTheSelectionOver) {
    build();
    exwind_select_transition(5, id(2), 63);
    make(2, 0);
    ex_restart_state();
    EXPECT_EQ(flushes(), 1);
    EXPECT_EQ(exwind_get_transition(), EXWIND_NONE_YET);
    EXPECT_EQ(stack(), std::vector<int>{});
}

// Icon 3 is made with 5 and lies above icon 2, so it must hear message 82 first. The comparison
// covers the whole list, so a second delivery or another message would fail it too.
TEST_F(WindowState, TheIdleBroadcastReachesEveryObjectFromTheTop) {
    build();
    make(2, 0);
    make(3, 5);
    sent().clear();
    exk_services()->display_idle();
    EXPECT_EQ(sent(), (std::vector<std::pair<int, int>>{{3, 82}, {2, 82}}));
}

}  // namespace
}  // namespace kerntest
