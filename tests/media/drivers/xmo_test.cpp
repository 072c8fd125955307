// External movie drivers with the test driver: discovery and the driver
// records, the file filter match, opening (sizes, rates, a failing options
// command), the step table, preloading and unloading, forwarded events,
// drawing, the focus callback and an icon without a file.
#include <cmath>

#include "platform/ui/filedlg.h"
#include "shell/dlg.h"

#include "xmofix.h"

namespace xmo_test_t {

using namespace xmofix;

// Adds nothing to DriverWorld but a name for this group. SetUp starts a piece with four movie
// icons and writes CLIP.TMV and OTHER.TM3, but does not look for drivers, so the first call in a
// test that needs them makes the list and logs it.
class MovieDriver : public DriverWorld {};

TEST_F(MovieDriver, TwoTypesMakeTwoRecordsLastAskedLast) {
    ASSERT_EQ(xmo_ensure_drivers(), 1);
    ASSERT_EQ(xmo_driver_count(), 2);
    XmoDriverInfo d;
    ASSERT_TRUE(xmo_driver_info(0, &d));
    EXPECT_STREQ(d.name, "Other Test Movie");
    EXPECT_EQ(d.id, 102);
    EXPECT_EQ(d.value, 0x1002u);
    EXPECT_STREQ(d.filter, "Other movies|*.tm2;*.tm3|");
    EXPECT_EQ(d.uses, 0u);
    EXPECT_EQ(d.bound, 0u);
    ASSERT_TRUE(xmo_driver_info(1, &d));
    EXPECT_STREQ(d.name, "Test Movie");
    EXPECT_EQ(d.id, 101);
    EXPECT_STREQ(d.filter, "Test movies (*.tmv)|*.tmv|");
    // The index equal to the count is refused, so a caller can walk the records until the answer
    // is false.
    EXPECT_FALSE(xmo_driver_info(2, &d));
    // Discovery: the information, then each type and its filter from the
    // count down; the list is made once.
    EXPECT_EQ(log_text(), "1|2 2|3 2|2 1|3 1");
    xmo_ensure_drivers();
    EXPECT_EQ(log().size(), 5u);
    char all[256];
    // The answer is 1 here with two filters and below with one, so it says that something was
    // offered, not how many.
    EXPECT_EQ(xmo_all_filters(all, sizeof all), 1);
    EXPECT_STREQ(all, "Other movies|*.tm2;*.tm3|Test movies (*.tmv)|*.tmv|");
    // A filter that does not fit is left out, not cut.
    EXPECT_EQ(xmo_all_filters(all, 30), 1);
    // The first filter takes 25 characters and its terminator, which fits in 30; adding the
    // second's 26 would need 52, so it is dropped whole.
    EXPECT_STREQ(all, "Other movies|*.tm2;*.tm3|");
}

TEST_F(MovieDriver, ExtensionPicksTheDriverInAnyCase) {
    struct Case {
        const char* path;
        const char* type;   // null: no driver
    } cases[] = {
        {"C:\\FILM.TM3", "Other Test Movie"}, {"C:\\film.tm3", "Other Test Movie"},
        {"C:\\FILM.MO", nullptr},             {"C:\\FILM.TMV", "Test Movie"},
        {"C:\\FILM.TM2", "Other Test Movie"}, {"C:\\FILM.TMVX", nullptr},
        {"C:\\FILM", nullptr},                {"C:\\FILM.T", nullptr},
    };
    // Only a whole extension matches: TMVX is longer than the pattern, T is only its start, and MO
    // occurs in the descriptions ("Other movies") but in no pattern.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileSpec* s = spec(c.path);
        MemHandle h = mem_alloc(XMO_HANDLE_SIZE, MEM_MOVEABLE | MEM_ZEROINIT);
        const int found = xmo_find_driver(h, disk(s));
        EXPECT_EQ(found, c.type ? 1 : 0);
        if (found) {
            XmoDriverInfo d;
            // The block's first 32 bits hold the index of the matched driver's record, here 0 for
            // TM2 and TM3 and 1 for TMV.
            ASSERT_TRUE(xmo_driver_info(static_cast<int>(mem_get_u32(static_cast<uint8_t*>(mem_peek(h)))), &d));
            EXPECT_STREQ(d.name, c.type);
            EXPECT_EQ(d.uses, 1u);
            EXPECT_EQ(d.bound, 1u);
            xmo_release_driver(h);
            // The match raised both counts to 1; the release must bring both back, or the driver
            // would look used with no movie left.
            xmo_driver_info(static_cast<int>(mem_get_u32(static_cast<uint8_t*>(mem_peek(h)))), &d);
            EXPECT_EQ(d.uses, 0u);
            EXPECT_EQ(d.bound, 0u);
        }
        mem_free(h);
        fsp_release(s);
    }
}

// In these cases the movie's 320 by 240 replaces the stored size exactly when width and height add
// up to 0: 5 and -5 count as no size, while 0 and 7 are kept.
TEST_F(MovieDriver, OpenTakesTheSizeOnlyWhenTheRecordHasNone) {
    struct Case {
        int16_t w, h;          // the reference's size
        int16_t want_w, want_h;
    } cases[] = {{0, 0, 320, 240}, {100, 50, 100, 50}, {0, 7, 0, 7}, {5, -5, 320, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The 99 frames at rate 3 differ on purpose from the file's 10 at 20, so the checks below
        // can tell which of them ended up in the block.
        std::vector<uint8_t> r = record(id(kClip), reference(99, 3, c.w, c.h));
        ASSERT_EQ(open(id(kClip), r), 1);
        EXPECT_EQ(xmo_block_i16(r.data(), XMO_B_WIDTH), c.want_w);
        EXPECT_EQ(xmo_block_i16(r.data(), XMO_B_HEIGHT), c.want_h);
        // An object of no size takes the movie's at its corner.
        const Rect b = dobj_get_rect(r.data(), DOBJ_OFF_BOUNDS);
        // The bounds have a rule of their own: one side of 0 or less is enough to take the block's
        // size. For 0 by 7 that size is still 0 by 7, for 5 by -5 it has become 320 by 240.
        const bool empty = c.w <= 0 || c.h <= 0;
        EXPECT_EQ(b.right - b.left, empty ? c.want_w : c.w);
        EXPECT_EQ(b.bottom - b.top, empty ? c.want_h : c.h);
        EXPECT_EQ(b.left, 10);
        // The driver's count and rate replace the stored ones.
        EXPECT_EQ(xmo_block_u32(r.data(), XMO_B_FRAMES), 10u);
        EXPECT_EQ(static_cast<uint16_t>(xmo_block_i16(r.data(), XMO_B_RATE)), 20);
        // Frames count from 0, so the last of 10 is 9.
        EXPECT_EQ(static_cast<int32_t>(mem_get_u32(r.data() + MOVIE_OFF_LAST)), 9);
        uint8_t filled[14];
        // The rebuilt 14-byte reference carries the movie's own 320 by 240 in every case, even
        // where the block keeps 100 by 50.
        ASSERT_EQ(xmo_fill_movie_record(r.data(), filled), 1);
        const std::vector<uint8_t> want = reference(10, 20, 320, 240);
        EXPECT_EQ(std::vector<uint8_t>(filled, filled + 14), want);
        // The release comes first, while the record still names its block; the block is the test's
        // own to free afterwards.
        xmo_release_movie(r.data());
        mem_free(mem_get_u32(r.data() + MOVIE_OFF_BLOCK));
    }
    EXPECT_EQ(log_text().find("|6") != std::string::npos, true);
}

TEST_F(MovieDriver, AnUnusableRateCountsAsNone) {
    struct Case {
        const char* rate;
        uint16_t want;
    } cases[] = {{"20", 20}, {"29.97", 29}, {"nan", 0}, {"-5", 0}, {"70000", 0}, {"65535.5", 65535}, {"1e300", 0}};
    // The fraction is dropped (29.97 gives 29), and what then does not fit 16 unsigned bits
    // becomes 0. So 65535.5 still gives 65535, but 70000, -5 and nan give 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        movie("CLIP.TMV", std::string("frames 3\nsize 8 8\nrate ") + c.rate + "\n");
        std::vector<uint8_t> r = record(id(kClip), reference(3, 0, 0, 0));
        ASSERT_EQ(open(id(kClip), r), 1);
        // The accessor returns a signed word; without the cast 65535 would read as -1.
        EXPECT_EQ(static_cast<uint16_t>(xmo_block_i16(r.data(), XMO_B_RATE)), c.want);
        xmo_release_movie(r.data());
        mem_free(mem_get_u32(r.data() + MOVIE_OFF_BLOCK));
    }
}

TEST_F(MovieDriver, AFailedOptionsCommandLeavesNoGarbage) {
    // The driver fills the options record with 0xA5 bytes and fails: only
    // word 16 = 1 is taken, so no key colour, property, sound, mouse or
    // keys, and the movie does not show itself.
    movie("CLIP.TMV", "frames 5\nrate 10\nsize 32 32\nfail 11\nsound 1\nmouse 1\nkeys 1\nnoshow 1\n");
    std::vector<uint8_t> r = record(id(kClip), reference(5, 10, 0, 0), 5);
    ASSERT_EQ(open(id(kClip), r), 1);
    EXPECT_EQ(xmo_block_u32(r.data(), XMO_B_OPT16), 1u);
    for (int at : {XMO_B_SOUND, XMO_B_OPT28, XMO_B_MOUSE, XMO_B_KEYS}) EXPECT_EQ(xmo_block_u32(r.data(), at), 0u) << at;
    EXPECT_EQ(r[MOVIE_OFF_FLAGS] & (XMO_FLAG_SHOWS_ITSELF | XMO_FLAG_DRAWS), 0);
    // This word comes from the driver's answer, not from the variant 5 given to the record, so a
    // failed answer leaves 0.
    EXPECT_EQ(xmo_block_i16(r.data(), XMO_B_CONTROLLER), 0);
    const std::vector<std::string> l = log();
    // Searching backwards from position 0 can match only at the start of a line. The space after
    // the number keeps "9 " from matching a longer command number.
    for (const std::string& line : l) {
        EXPECT_NE(line.rfind("24 ", 0), 0u) << line;
        EXPECT_NE(line.rfind("9 ", 0), 0u) << line;
        EXPECT_NE(line.rfind("8 ", 0), 0u) << line;
    }
    xmo_release_movie(r.data());
    mem_free(mem_get_u32(r.data() + MOVIE_OFF_BLOCK));

    // The same movie answering: its words are kept.
    movie("CLIP.TMV", "frames 5\nrate 10\nsize 32 32\nsound 1\nmouse 1\nkeys 1\nnoshow 1\nkeycolour 1\ncontroller 16\n");
    r = record(id(kClip), reference(5, 10, 0, 0), 5);
    // Cleared so that the searches below see this open only and not the failed one.
    clear_log();
    ASSERT_EQ(open(id(kClip), r), 1);
    // 7 is the driver's own word, against the 1 that was set for the failed command.
    EXPECT_EQ(xmo_block_u32(r.data(), XMO_B_OPT16), 7u);
    EXPECT_EQ(xmo_block_u32(r.data(), XMO_B_SOUND), 1u);
    EXPECT_EQ(xmo_block_u32(r.data(), XMO_B_MOUSE), 1u);
    EXPECT_EQ(r[MOVIE_OFF_FLAGS] & XMO_FLAG_SHOWS_ITSELF, XMO_FLAG_SHOWS_ITSELF);
    EXPECT_EQ(xmo_block_i16(r.data(), XMO_B_CONTROLLER), 16);
    EXPECT_NE(log_text().find("11|24 -1 0x"), std::string::npos) << log_text();
    EXPECT_NE(log_text().find("|8 1"), std::string::npos) << log_text();
    xmo_release_movie(r.data());
    mem_free(mem_get_u32(r.data() + MOVIE_OFF_BLOCK));
}

TEST_F(MovieDriver, AFailingOpenLeavesNothingOpen) {
    struct Case {
        const char* text;    // the movie file
        const char* tail;    // the log's end
    } cases[] = {
        {"frames 3\nsize 8 8\nfail 7\n", "7 failed|5|6"},   // information refused: closed
    };
    for (const Case& c : cases) {
        movie("CLIP.TMV", c.text);
        clear_log();
        std::vector<uint8_t> r = record(id(kClip), reference(3, 0, 0, 0));
        EXPECT_EQ(open(id(kClip), r), 0);
        EXPECT_EQ(xmo_handle_of(r.data()), 0u);
        const std::string l = log_text();
        // Only the end is compared, because the first open also logs the search for drivers and
        // the steps before the refusal.
        EXPECT_EQ(l.substr(l.size() - std::string(c.tail).size()), c.tail) << l;
        XmoDriverInfo d;
        // Record 1 is the driver for *.tmv; a failed open must give back the use it took.
        xmo_driver_info(1, &d);
        EXPECT_EQ(d.uses, 0u);
        mem_free(mem_get_u32(r.data() + MOVIE_OFF_BLOCK));
    }
    // A movie file the driver cannot read: refused at command 10.
    clear_log();
    std::vector<uint8_t> r = record(id(kMissing), reference(3, 0, 0, 0));
    DiskFileSpec missing;
    // Finding the icon's file succeeds although nothing is on the disk; the missing file shows
    // only when the driver is asked to open it.
    ASSERT_EQ(xmo_get_icon_file(id(kMissing), &missing), 0);
    EXPECT_EQ(xmo_open_for_icon(id(kMissing), r.data(), &missing), 0);
    // The drivers are known by now, so the whole log can be compared. The refusal is followed by 5
    // and 6, as after a refused 7.
    EXPECT_EQ(log_text(), "4 icon " + std::to_string(id(kMissing)) + " one 1|10 MISSING.TMV|5|6");
    mem_free(mem_get_u32(r.data() + MOVIE_OFF_BLOCK));
}

TEST_F(MovieDriver, IconWithoutAFileOpensNothing) {
    DiskFileSpec out;
    EXPECT_EQ(obj_get_icon_file_spec(id(kBare), 1700, &out), 8004);
    EXPECT_EQ(xmo_get_icon_file(id(kBare), &out), 8004);
    // No driver has been looked for yet in this test, so the empty log also shows that a preload
    // without a file stops before discovery.
    clear_log();
    EXPECT_EQ(xmo_preload(id(kBare)), 0);
    EXPECT_EQ(xmo_preload_count(), 0);
    EXPECT_TRUE(log().empty()) << log_text();
    // The icon's file as a disk spec.
    ASSERT_EQ(obj_get_icon_file_spec(id(kClip), 1700, &out), 0);
    char path[FSP_PATH_BUFFER];
    fsp_get_path(&out, path, sizeof path);
    EXPECT_STREQ(path, "C:\\CLIP.TMV");
}


TEST_F(MovieDriver, DriverTextsAreCutToTheirFields) {
    // The variable must be set before the first discovery, as the list is made once, and is
    // removed straight after so that later tests get the usual types.
    setenv("L6_XMO_TYPES", "long", 1);
    ASSERT_EQ(xmo_ensure_drivers(), 1);
    unsetenv("L6_XMO_TYPES");
    XmoDriverInfo d;
    ASSERT_TRUE(xmo_driver_info(0, &d));
    EXPECT_EQ(std::string(d.name), std::string(21, 'N'));
    // Only F characters are left after the cut, so the closing '|' is gone, which the next check
    // depends on.
    EXPECT_EQ(std::string(d.filter), std::string(79, 'F'));
    // A filter with no closing '|' is not offered in the Open dialog.
    char all[256];
    EXPECT_EQ(xmo_all_filters(all, sizeof all), 0);
    EXPECT_STREQ(all, "");
}

// Answers the Open dialog: the type list is kept; the first time it is
// cancelled, later a file is typed.
struct Asker {
    std::vector<std::string> types;
    // Null cancels the dialog; otherwise this path is typed as the file name and confirmed.
    const char* answer = nullptr;
    int shown = 0;
    // The dialog is modal, so the hook has to end it before it returns, or the call that opened it
    // would wait for ever. It is static, and the Asker comes in through the data pointer.
    static void hook(pf::HWND dlg, const pf::UiShown&, void* data) {
        auto* a = static_cast<Asker*>(data);
        ++a->shown;
        a->types.clear();
        const auto n = pf::SendDlgItemMessage(dlg, pf::FILEDLG_TYPES, pf::CB_GETCOUNT, 0, 0);
        for (pf::LRESULT i = 0; i < n; ++i) {
            char buf[300] = {};
            pf::SendDlgItemMessage(dlg, pf::FILEDLG_TYPES, pf::CB_GETLBTEXT, static_cast<pf::WPARAM>(i),
                                   reinterpret_cast<pf::LPARAM>(buf));
            a->types.push_back(buf);
        }
        if (a->answer) {
            pf::SetDlgItemText(dlg, pf::FILEDLG_NAME, a->answer);
            pf::SendMessage(dlg, pf::WM_COMMAND, pf::IDOK, 0);
        }
        // A confirmed name may already have closed the dialog; one that is still open is
        // cancelled, so a refused name cannot leave it waiting.
        if (pf::IsWindow(dlg)) pf::SendMessage(dlg, pf::WM_COMMAND, pf::IDCANCEL, 0);
    }
};

TEST_F(MovieDriver, AMissingFileIsAskedForWithEveryDriversTypes) {
    ASSERT_EQ(dlg_register_classes(), 1);
    Asker asker;
    pf::ui_set_modal_hook(Asker::hook, &asker);
    DiskFileSpec found;
    ASSERT_EQ(xmo_get_icon_file(id(kClip), &found), 0);
    // The file exists, so it is accepted without a dialog.
    EXPECT_EQ(xmo_locate_or_ask(&found), 1);
    EXPECT_EQ(asker.shown, 0);

    DiskFileSpec gone;
    ASSERT_EQ(xmo_get_icon_file(id(kMissing), &gone), 0);
    EXPECT_EQ(xmo_locate_or_ask(&gone), 0);
    EXPECT_EQ(asker.shown, 1);
    // The list shows the descriptions without their patterns, in record order, with the entry for
    // all files last.
    const std::vector<std::string> want = {"Other movies", "Test movies (*.tmv)", "All Files (*.*)"};
    EXPECT_EQ(asker.types, want);

    // A preload whose file the user picks keeps the choice as the icon's file.
    xmo_set_store_file_hook(obj_store_icon_file_spec);
    asker.answer = "C:\\CLIP.TMV";
    clear_log();
    EXPECT_EQ(xmo_preload(id(kMissing)), 1);
    EXPECT_EQ(asker.shown, 2);
    EXPECT_NE(log_text().find("10 CLIP.TMV"), std::string::npos) << log_text();
    DiskFileSpec now;
    ASSERT_EQ(obj_get_icon_file_spec(id(kMissing), 1700, &now), 0);
    char path[FSP_PATH_BUFFER];
    fsp_get_path(&now, path, sizeof path);
    EXPECT_STREQ(path, "C:\\CLIP.TMV");
    // The hook holds a pointer to the local asker and must be taken out before that goes out of
    // scope.
    pf::ui_set_modal_hook(nullptr, nullptr);
}


TEST_F(MovieDriver, OpenSendsWhatTheMovieAsksFor) {
    struct Case {
        const char* name;
        const char* text;      // the movie file beyond its size
        uint16_t ref_flags;
        int16_t variant;
        const char* log;       // the log from command 4 on
    } cases[] = {
        {"nothing asked", "", 0, 0, "4|10 CLIP.TMV|7|11"},
        {"the reference's flag", "", XMO_REF_COMMAND41, 0, "4|41 0|10 CLIP.TMV|7|11"},
        {"the icon's word", "property 1\n", 0, 0, "4|10 CLIP.TMV|7|11|9 0"},
        {"sound without a controller", "sound 1\n", 0, 0, "4|10 CLIP.TMV|7|11"},
        {"sound with controller 6", "sound 1\n", 0, 6, "4|10 CLIP.TMV|7|11|8 2"},
        {"sound with controller 5", "sound 1\n", 0, 5, "4|10 CLIP.TMV|7|11|8 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movie("CLIP.TMV", std::string("frames 2\nsize 8 8\n") + c.text);
        std::vector<uint8_t> r = record(id(kClip), reference(2, 0, 8, 8, c.ref_flags), c.variant);
        // Discovery is done before the log is cleared, so each log begins at command 4.
        xmo_ensure_drivers();
        clear_log();
        ASSERT_EQ(open(id(kClip), r), 1);
        std::string l;
        // Command 4's line contains the icon's id, so it is shortened to its number. The space in
        // "4 " keeps "41 0" whole.
        for (const std::string& line : log()) l += (l.empty() ? "" : "|") + (line.rfind("4 ", 0) == 0 ? "4" : line);
        EXPECT_EQ(l, c.log);
        xmo_release_movie(r.data());
        mem_free(mem_get_u32(r.data() + MOVIE_OFF_BLOCK));
    }
}

}  // namespace xmo_test_t
