// Libraries opened with their piece and linked icons resolved into them:
// by number and type, by title when the piece asks for it (a renumbered
// icon found again), two entries naming one file sharing one record, the
// piece as its own library, a missing library or a damaged reference table
// leaving the links unresolved, and everything closed with the piece; the
// libraries' stored file references kept under header word 36; the
// question of other players whether a file is open here; and, under a
// host, the Find Library dialog.
#include "records_fixture.h"

#include "platform/backend/backend.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "shell/dlg.h"
#include "shell/wnd.h"
#include "host/lib/hst.h"
#include "shell/mainwnd.h"
#include "shell/msg.h"
#include "store/stdfil.h"
#include "store/clib.h"
#include "store/fref.h"
#include "testkit/library.h"
#include "testkit/piece.h"

namespace l6test {
namespace {

// A node id carries the file in its upper 16 bits and the icon in its lower 16. The piece is file
// 1, so icon 20 is 0x10014.
constexpr NodeId piece_icon(uint16_t n) { return (1u << 16) | n; }

// Sets up what opening a piece with libraries needs: windows on a headless backend, the library
// records and the services that the opening calls. These outlive a single test, so TearDown has to
// undo them.
class LibraryTest : public RecordsTest {
protected:
    OpenServices saved_open;   // the opening's services as the other tests had them

    void SetUp() override {
        // The base comes first because it prepares the root folder used below.
        RecordsTest::SetUp();
        // Copied by value before clib_install_services runs, so that TearDown can put back the
        // services as they were.
        saved_open = *open_get_services();
        ::setenv("L6_RUNTIME_DIR", (root + "/rt").c_str(), 1);
        pf::win_reset();
        pf::ui_reset();
        pf::backend_install(pf::backend_create_headless(640, 480));
        // No hook is left over from an earlier test; FindLibraryTest puts in its own after this
        // SetUp.
        pf::ui_set_modal_hook(nullptr, nullptr);
        ASSERT_EQ(wnd_registry_init(), 1);
        ASSERT_EQ(dlg_register_classes(), 1);
        ASSERT_EQ(clib_create(), 1);
        clib_install_services();
    }
    void TearDown() override {
        // Closing the piece comes first, while the library records and file services it uses are
        // still there. It also covers a test that an ASSERT ended before its own close.
        close_current_piece(0);
        clib_free();
        nd_set_file_services(nullptr);
        nd_set_link_resolver(nullptr);
        open_set_services(&saved_open);
        wnd_registry_free();
        pf::win_reset();
        pf::ui_reset();
        ::unsetenv("L6_RUNTIME_DIR");
        RecordsTest::TearDown();
    }

    // The library LIB.L6L: Displays 10 "Star" and 11 "Moon", Calculation 12 "Sum".
    void put_library(const std::vector<tk::LibraryIcon>& icons = {{10, ICON_DISPLAY, "Star", ""},
                                                                  {11, ICON_DISPLAY, "Moon", ""},
                                                                  {12, ICON_CALC, "Sum", ""}}) {
        write_file("LIB.L6L", tk::tk_library_file(icons));
    }

    // The piece stays open for the test to look at, and only the spec is released. The last
    // argument 0 asks for errors to be returned without a dialog; FindLibraryTest passes 1.
    int open_course(const tk::PieceLibraries& libraries) {
        write_file("COURSE.L6R", tk::tk_piece_file({}, libraries));
        FileSpec* s = spec("C:\\COURSE.L6R");
        int rc = open_piece(s, nullptr, 0, 0);
        fsp_release(s);
        return rc;
    }

    // Takes the file from the library's record, so the tests need not assume which slot a library
    // got. Icon 10 of a library in file 2 is 0x2000A. The answer is 0 when there is no such
    // library or its file is not open.
    static NodeId library_icon(int number, uint16_t icon) {
        ClibLibrary lib;
        if (!libs_get(number, &lib) || !lib.file) return 0;
        return (static_cast<NodeId>(lib.file) << 16) | icon;
    }
};

TEST_F(LibraryTest, LinkedIconsResolveIntoTheirLibrary) {
    put_library();
    tk::PieceLibraries o;
    o.libraries = {{"C:\\LIB.L6L"}};
    // A link gives the piece's icon and its type, the library's number counted from 1, the icon
    // there, the type expected and a title. An empty title leaves nothing to search by.
    o.links = {
        {20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""},   // Star
        {21, ICON_DISPLAY, 1, 12, ICON_DISPLAY, ""},   // a Calculation where a Display is expected
        {22, ICON_DISPLAY, 1, 40, ICON_DISPLAY, ""},   // no such icon
        {23, ICON_CALC, 1, 12, ICON_CALC, ""},         // Sum
    };
    ASSERT_EQ(open_course(o), 0);
    ASSERT_EQ(libs_count(), 1);
    ClibLibrary lib;
    ASSERT_EQ(libs_get(1, &lib), 1);
    EXPECT_EQ(lib.file, 2) << "library 1 is node-world file 2";
    EXPECT_EQ(nd_file_is_library(2), 1);
    EXPECT_TRUE(lib.flags & CLIB_ANY_RESOLVED);
    char name[64];
    ASSERT_EQ(libs_get_name(1, name, sizeof name), 1);
    EXPECT_STREQ(name, "LIB.L6L");

    struct Case {
        uint16_t icon;
        NodeId resolved;
    };
    // Icon 21 points at an icon that exists but has the wrong type, and 22 at none. Both end as 0,
    // so a caller cannot tell the two apart from the answer.
    const Case cases[] = {
        {20, library_icon(1, 10)}, {21, 0}, {22, 0}, {23, library_icon(1, 12)},
        {7, piece_icon(7)},   // not linked: the icon itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        EXPECT_EQ(clib_resolve_icon(piece_icon(c.icon)), c.resolved);
    }
    // For an icon that is not linked this call answers 0, where clib_resolve_icon gives the icon
    // itself.
    EXPECT_EQ(clib_get_linked_icon(piece_icon(7)), 0u);
    // The property decides whose icon answers: for 1600 it is the library's icon, for 20 the
    // linked icon in the piece.
    EXPECT_EQ(clib_resolve_for_property(piece_icon(20), 1600), library_icon(1, 10));
    EXPECT_EQ(clib_resolve_for_property(piece_icon(20), 20), piece_icon(20));

    close_current_piece(0);
    EXPECT_EQ(libs_count(), 0);
    EXPECT_EQ(nd_file_is_open(2), 0) << "the library closes with its piece";
}

// The link stores both number 10 and the title "Star", and the two now disagree, so the result
// shows which of them was followed.
TEST_F(LibraryTest, ByTitleFindsARenumberedIcon) {
    // The reference was made when Star was icon 10; now icon 10 is Comet
    // and Star is icon 11 (its second text).
    put_library({{10, ICON_DISPLAY, "Comet", ""}, {11, ICON_DISPLAY, "Other", "Star"}});
    struct Case {
        const char* name;
        bool by_title;
        uint16_t expected;
    };
    // By number, icon 10 exists and has the right type, so Comet is taken without complaint. By
    // title, the text of icon 10 does not match and the search goes on to icon 11, whose second
    // text does.
    const Case cases[] = {
        {"by number only", false, 10},   // icon 10 is a valid Display: taken as it is
        {"by title", true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::PieceLibraries o;
        o.by_title = c.by_title;
        o.libraries = {{"C:\\LIB.L6L"}};
        o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, "Star"}};
        ASSERT_EQ(open_course(o), 0);
        EXPECT_EQ(clib_resolve_icon(piece_icon(20)), library_icon(1, c.expected));
        // The same file names are used for the next case, so the piece and its library must be
        // closed before it is written again.
        close_current_piece(0);
    }
}

TEST_F(LibraryTest, EntriesNamingOneFileShareARecordAndThePieceCanBeItsOwnLibrary) {
    put_library();
    tk::PieceLibraries o;
    // Three entries make two records: the first two name the same file and share record 1, and the
    // third, marked as the piece itself, becomes record 2. A link's library number therefore
    // counts entries and not records.
    o.libraries = {{"C:\\LIB.L6L"}, {"C:\\LIB.L6L"}, {"", true}};
    o.links = {
        {20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""},
        {21, ICON_DISPLAY, 2, 11, ICON_DISPLAY, ""},
        {22, ICON_DISPLAY, 3, 7, ICON_DISPLAY, ""},   // the piece's own Display 7
    };
    ASSERT_EQ(open_course(o), 0);
    EXPECT_EQ(libs_count(), 2);
    EXPECT_EQ(clib_resolve_icon(piece_icon(20)), library_icon(1, 10));
    EXPECT_EQ(clib_resolve_icon(piece_icon(21)), library_icon(1, 11));
    // The icon found is the piece's own id in file 1, so a piece used as its own library is not
    // opened a second time.
    EXPECT_EQ(clib_resolve_icon(piece_icon(22)), piece_icon(7));
    char name[64];
    ASSERT_EQ(libs_get_name(2, name, sizeof name), 1);
    EXPECT_STREQ(name, "[Internal]");
    // Record 2 answers with the piece's file although its name is shown as "[Internal]". There is
    // no record 3, so that row expects the answer 0 and no name.
    const std::pair<int, const char*> files[] = {{1, "LIB.L6L"}, {2, "COURSE.L6R"}, {3, nullptr}};
    for (const auto& [number, file] : files) {
        FileSpec* got = nullptr;
        EXPECT_EQ(libs_get_file(number, &got), file ? 1 : 0) << number;
        char got_name[64] = "";
        if (got) fsp_get_name(got, got_name, sizeof got_name);
        EXPECT_STREQ(got_name, file ? file : "") << number;
        fsp_release(got);
    }
    close_current_piece(0);
    // The piece's slot must be free after the close even though a library record pointed at it as
    // well.
    EXPECT_EQ(nd_file_is_open(OPEN_PIECE_SLOT), 0);
}

TEST_F(LibraryTest, UnusableLibrariesLeaveTheLinksUnresolved) {
    struct Case {
        const char* name;
        bool library_present;
        std::vector<uint8_t> refs;   // replaces the reference table when not empty
        int open_result;
    };
    // The first table is long enough but has no flag in its first word. The second starts with
    // 0x8000, the bytes 0 and 0x80 read low byte first, and then claims 9 entries, more than its
    // 32 bytes hold.
    std::vector<uint8_t> no_header_bit(32, 0), count_past_end = {0, 0x80, 0, 0, 0, 0, 9, 0, 0, 0};
    count_past_end.resize(32, 0);
    // Only the missing file makes the open answer with an error. A reference table that cannot be
    // read costs the piece its links but does not stop it from opening.
    const Case cases[] = {
        {"missing library", false, {}, OPEN_ERR_LIBRARIES},
        {"table without its header flag", true, no_header_bit, 0},
        {"count past the table's end", true, count_past_end, 0},
        {"empty table", true, std::vector<uint8_t>(3, 0x80), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A library left by an earlier case or run would make "missing" wrong, so it is removed.
        if (c.library_present) put_library();
        else ::remove(host("LIB.L6L").c_str());
        tk::PieceLibraries o;
        o.libraries = {{"C:\\LIB.L6L"}};
        o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""}};
        // The tree is built first and turned into a file afterwards, so that the reference table
        // can be exchanged in between.
        tk::IconTree tree = tk::tk_piece_tree({}, o);
        if (!c.refs.empty())
            for (tk::StoreObject& x : tree.extra)
                if (x.number == tk::TREE_LIB_REFS) x.data = c.refs;
        write_file("COURSE.L6R", tk::tk_store_build(tk::tk_tree_image(tree, false)));
        FileSpec* s = spec("C:\\COURSE.L6R");
        EXPECT_EQ(open_piece(s, nullptr, 0, 0), c.open_result);
        fsp_release(s);
        EXPECT_EQ(clib_resolve_icon(piece_icon(20)), 0u);
        // Icons of the piece itself must go on resolving whatever happened to its libraries.
        EXPECT_EQ(clib_resolve_icon(piece_icon(7)), piece_icon(7));
        // The piece is closed after an OPEN_ERR_LIBRARIES as well as after a success.
        close_current_piece(0);
    }
}

// The stored form of a reference to a path.
std::vector<uint8_t> stored_reference(const char* path) {
    std::vector<uint8_t> out;
    FileSpec* spec = nullptr;
    StoredFileRef* ref = fsp_new_fileref();
    if (ref && fsp_new_from_path(path, &spec) == 0 && fsp_fileref_set_from_spec(ref, spec) == 0) {
        out.resize(xfsp_fileref_stored_size(ref, 0));
        if (xfsp_fileref_write(ref, out.data(), 0) != 0) out.clear();
    }
    fsp_release(spec);
    fsp_free_fileref(ref);
    return out;
}

// Keyed items {u16 tag, u16 length, data padded to even}, then tag 0.
std::vector<uint8_t> keyed_items(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& items) {
    std::vector<uint8_t> out;
    for (const auto& [tag, data] : items) {
        out.insert(out.end(), {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
                               static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)});
        out.insert(out.end(), data.begin(), data.end());
        if (data.size() % 2) out.push_back(0);
    }
    out.insert(out.end(), {0, 0});
    return out;
}

// The piece's first library entry keeps `inline_ref` in its entry (empty:
// none) and header word 36 holds `kept` for library 1 (empty: no object).
void put_references(tk::IconTree& tree, const std::vector<uint8_t>& inline_ref, const std::vector<uint8_t>& kept) {
    constexpr size_t kEntry = 512;
    for (tk::StoreObject& x : tree.extra) {
        if (x.number != tk::TREE_LIB_LIST) continue;
        // The entry changed is the second block of 512 bytes, so the data must hold at least two.
        ASSERT_GE(x.data.size(), 2 * kEntry);
        uint8_t* e = x.data.data() + kEntry;
        // The first six bytes of the entry stay. The rest is cleared so that nothing of the old
        // reference remains behind a shorter one; then come the size in two bytes, low byte first,
        // and the reference at byte 8. That leaves 504 bytes for a reference.
        std::fill(e + 6, e + kEntry, 0);
        e[6] = static_cast<uint8_t>(inline_ref.size());
        e[7] = static_cast<uint8_t>(inline_ref.size() >> 8);
        std::copy(inline_ref.begin(), inline_ref.end(), e + 8);
    }
    // Without a list neither the object nor the header word is added, so the piece looks like one
    // that has no list.
    if (kept.empty()) return;
    constexpr uint32_t kObject = 30;
    // The list is one keyed object whose tag is the library's number, here 1. The header word
    // holds only the number of that object, so the two must be added together.
    tree.extra.push_back({kObject, 0xFFFF, keyed_items({{1, kept}})});
    tree.header_words.push_back({CLIB_HEADER_WORD_FILEREFS, static_cast<uint16_t>(kObject)});
}

// The entry and the list are made to disagree in turn, which shows which of them is used.
TEST_F(LibraryTest, StoredReferencesOfTheLibrariesComeFromTheHeaderWordList) {
    put_library();
    const std::vector<uint8_t> good = stored_reference("C:\\LIB.L6L");
    const std::vector<uint8_t> elsewhere = stored_reference("C:\\NOWHERE\\GONE.L6L");
    const std::vector<uint8_t> garbage(24, 0xEE);
    struct Case {
        const char* name;
        std::vector<uint8_t> inline_ref, kept;
        bool opens;
        int open_result;
    };
    // A reference in the list settles the matter: it wins over a different or unreadable one in
    // the entry, and when its file is missing the good entry is not tried instead. With no
    // reference at all there is nothing to look for, so the open reports no error.
    const Case cases[] = {
        {"in the entry only", good, {}, true, 0},
        {"in the list only", {}, good, true, 0},
        {"the list before the entry", elsewhere, good, true, 0},
        {"the list over an unreadable entry", garbage, good, true, 0},
        {"the list naming a missing file", good, elsewhere, false, OPEN_ERR_LIBRARIES},
        {"neither: no library to open", {}, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::PieceLibraries o;
        o.libraries = {{"C:\\LIB.L6L"}};
        o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""}};
        tk::IconTree tree = tk::tk_piece_tree({}, o);
        put_references(tree, c.inline_ref, c.kept);
        write_file("COURSE.L6R", tk::tk_store_build(tk::tk_tree_image(tree, false)));
        FileSpec* s = spec("C:\\COURSE.L6R");
        EXPECT_EQ(open_piece(s, nullptr, 0, 0), c.open_result);
        fsp_release(s);
        EXPECT_EQ(clib_resolve_icon(piece_icon(20)), c.opens ? library_icon(1, 10) : 0u);
        close_current_piece(0);
    }
}

// Another player asks whether a file is open here: the running piece, its
// user record file and every open library answer.
TEST_F(LibraryTest, OtherPlayersLearnWhichFilesAreOpenHere) {
    put_library();
    // This library exists on disk but nothing opens it, so its answer comes from its not being
    // open and not from its being absent.
    write_file("OTHER.L6L", tk::tk_library_file({}));
    tk::PieceLibraries o;
    o.libraries = {{"C:\\LIB.L6L"}};
    o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""}};
    ASSERT_EQ(open_course(o), 0);
    char records[FSP_PATH_BUFFER] = {};
    // Opening the piece has opened its record file too. The path is taken from the running file,
    // so the test does not have to know how it is formed.
    ASSERT_NE(open_running_file()->records, nullptr);
    ASSERT_EQ(fsp_get_path(open_running_file()->records, records, sizeof records), 0);
    ASSERT_NE(exrec_slot(), 0);

    FileSpec* lib = spec("C:\\LIB.L6L");
    FileSpec* other = spec("C:\\OTHER.L6L");
    // Pieces and libraries are open read-only (0), the record file
    // writable (1); 2: not open here.
    const std::pair<std::string, int> answers[] = {
        {"C:\\COURSE.L6R", 0}, {records, 1}, {"C:\\LIB.L6L", 0}, {"c:\\lib.l6l", 0}, {"C:\\OTHER.L6L", 2},
    };
    for (const auto& [path, answer] : answers) EXPECT_EQ(open_file_open_here(path.c_str()), answer) << path;
    EXPECT_EQ(clib_library_of_file(lib), 0);
    EXPECT_EQ(clib_library_of_file(other), 2);
    // No file at all gets the same answer as a file that is not open.
    EXPECT_EQ(clib_library_of_file(nullptr), 2);

    // The whole round: this process's main window answers message 1036; a
    // read-only file counts when the asker counts those.
    ASSERT_EQ(main_create_main_window(pf::SW_SHOWNORMAL), 1);
    fs_set_other_players_query(nullptr);
    open_install_file_open_check();
    FileSpec* record_file = spec(records);
    // 32 means open elsewhere and 0 means not. The record file is writable and counts even when
    // the second argument is 0; the library is read-only and counts only when it is 1.
    EXPECT_EQ(fs_is_open_elsewhere(record_file, 0), 32);
    EXPECT_EQ(fs_is_open_elsewhere(lib, 1), 32);
    EXPECT_EQ(fs_is_open_elsewhere(lib, 0), 0);
    EXPECT_EQ(fs_is_open_elsewhere(other, 1), 0);
    close_current_piece(0);
    EXPECT_EQ(fs_is_open_elsewhere(lib, 1), 0) << "closed with its piece";
    EXPECT_EQ(fs_is_open_elsewhere(record_file, 1), 0);
    fsp_release(record_file);
    main_set_file_open_check(nullptr);
    fs_set_other_players_query(nobody_has_it);
    pf::DestroyWindow(main_get_window());
    main_clear_window();
    msg_set_owner(0);
    fsp_release(lib);
    fsp_release(other);
}

// Runs under a stand-in host in this process, so that a missing library
// is asked for with the Find Library dialog; the modal hook answers each
// dialog from a script.
class FindLibraryTest : public LibraryTest {
protected:
    HostServer host_server;
    std::vector<std::string> choices;   // typed into each Find Library dialog; "" cancels
    // The place in the script. It runs on across the dialogs of a test, so a test with several
    // cases sets it back to 0 for each.
    size_t next = 0;
    // prompts and captions grow together, one entry for each file dialog. Any other dialog adds
    // its joined texts to alerts.
    std::vector<std::string> prompts, captions, alerts;

    void SetUp() override {
        LibraryTest::SetUp();
        HostConfig cfg;
        cfg.folder = root + "/served";
        ::mkdir(cfg.folder.c_str(), 0700);
        cfg.startUrl = "file://" + cfg.folder + "/COURSE.L6R";
        ASSERT_EQ(hst_start(&host_server, cfg), 0);
        inet_register_class();
        // The command line gives the host window's number, so the host must be running by now. It
        // is kept in a string of its own because the call takes writable text.
        std::string cmd = "-PARENT " + std::to_string(host_server.window);
        ASSERT_EQ(inet_connect_host(cmd.data()), 0);
        ASSERT_EQ(inet_host_alive(), 1);
        inet_test_set_trust_mode(0);
        // Comes after the base SetUp, which clears the hook. The hook holds a pointer to this
        // object, so TearDown has to remove it.
        pf::ui_set_modal_hook(answer, this);
    }
    void TearDown() override {
        // The order is that of SetUp reversed: no more dialogs reach the test, the piece closes
        // while its host is still connected, and the connection ends before the host stops. The
        // base then closes once more, with no piece open.
        pf::ui_set_modal_hook(nullptr, nullptr);
        close_current_piece(0);
        inet_disconnect_host();
        hst_stop(&host_server);
        LibraryTest::TearDown();
    }

    // Runs while a modal dialog is up and must bring it to an end, or the open that shows it would
    // not return. It is static because the hook takes a plain function, and data brings the test
    // object back.
    static void answer(pf::HWND dlg, const pf::UiShown& shown, void* data) {
        auto* t = static_cast<FindLibraryTest*>(data);
        bool file_dialog = false;
        // A file dialog is known by its list of file types; a dialog without that item is treated
        // as an alert.
        for (const pf::UiShownItem& i : shown.items) file_dialog |= i.id == pf::FILEDLG_TYPES;
        if (!file_dialog) {
            std::string text;
            for (const pf::UiShownItem& i : shown.items) text += i.text + "|";
            t->alerts.push_back(text);
            pf::EndDialog(dlg, pf::IDOK);
            return;
        }
        t->captions.push_back(shown.caption);
        t->prompts.push_back(shown.item_text(pf::FILEDLG_PROMPT));
        // A script that has run out answers like an empty choice, so one dialog more than expected
        // is cancelled and shows up in the count of prompts.
        std::string choice = t->next < t->choices.size() ? t->choices[t->next++] : "";
        if (!choice.empty()) {
            pf::SetDlgItemText(dlg, pf::FILEDLG_NAME, choice.c_str());
            pf::SendMessage(dlg, pf::WM_COMMAND, pf::IDOK, 0);
        }
        // The OK above may have closed the dialog already, so the cancel is sent only if the
        // window still exists.
        if (pf::IsWindow(dlg)) pf::SendMessage(dlg, pf::WM_COMMAND, pf::IDCANCEL, 0);
    }

    // The piece names C:\LIB.L6L, which is not there.
    int open_course_asking() {
        tk::PieceLibraries o;
        o.libraries = {{"C:\\LIB.L6L"}};
        o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""}};
        write_file("COURSE.L6R", tk::tk_piece_file({}, o));
        FileSpec* s = spec("C:\\COURSE.L6R");
        int rc = open_piece(s, nullptr, 0, 1);
        fsp_release(s);
        return rc;
    }
};

TEST_F(FindLibraryTest, TheDialogAsksForTheLibraryByNameUntilOneOpensOrTheUserCancels) {
    ::mkdir(host("MOVED").c_str(), 0700);
    write_file("MOVED/LIB.L6L", tk::tk_library_file({{10, ICON_DISPLAY, "Star", ""}}));
    // A file that exists but is not a library, so choosing it must lead to a second question and
    // not to the end of the search.
    write_file("NOTLIB.TXT", {'t', 'e', 'x', 't'});
    struct Case {
        const char* name;
        std::vector<std::string> choices;
        size_t dialogs;
        bool resolved;
    };
    // dialogs counts the questions asked. A wrong file costs one more, while a cancel ends the
    // asking at once.
    const Case cases[] = {
        {"cancelled", {""}, 1, false},
        {"found at once", {"C:\\MOVED\\LIB.L6L"}, 1, true},
        {"a file that is no library, then the library", {"C:\\NOTLIB.TXT", "C:\\MOVED\\LIB.L6L"}, 2, true},
        {"a file that is no library, then cancelled", {"C:\\NOTLIB.TXT", ""}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choices = c.choices;
        next = 0;
        prompts.clear();
        captions.clear();
        alerts.clear();
        // The open answers 0 even when the user cancels, whereas the same missing library gives
        // OPEN_ERR_LIBRARIES when errors are not shown.
        EXPECT_EQ(open_course_asking(), 0);
        // Stops the test on a wrong count, before the loop reads the lists by index.
        ASSERT_EQ(prompts.size(), c.dialogs);
        for (size_t i = 0; i < prompts.size(); ++i) {
            EXPECT_EQ(captions[i], "Find Library");
            EXPECT_EQ(prompts[i], "Where is library LIB.L6L:");
        }
        ClibLibrary lib;
        ASSERT_EQ(libs_get(1, &lib), 1);
        if (c.resolved) {
            EXPECT_EQ(clib_resolve_icon(piece_icon(20)), library_icon(1, 10));
            // The mark is set only when the search was given up. A library that opened does not
            // carry it.
            EXPECT_FALSE(lib.flags & CLIB_LOCATED);
        } else {
            EXPECT_EQ(clib_resolve_icon(piece_icon(20)), 0u);
            EXPECT_TRUE(lib.flags & CLIB_LOCATED) << "the dialog is not shown again for this library";
            EXPECT_EQ(lib.file, 0);
        }
        close_current_piece(0);
    }
}

// The user points a missing library at one that is open already: its
// links move there and its record is given up.
TEST_F(FindLibraryTest, ChoosingAnOpenLibraryMovesTheLinksThere) {
    put_library();
    choices = {"C:\\LIB.L6L"};
    tk::PieceLibraries o;
    // The first entry opens without help and the second is missing, so there is just one question,
    // about OLD.L6L, and the script answers it with the file already open as library 1.
    o.libraries = {{"C:\\LIB.L6L"}, {"C:\\GONE\\OLD.L6L"}};
    o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""}, {21, ICON_DISPLAY, 2, 11, ICON_DISPLAY, ""}};
    write_file("COURSE.L6R", tk::tk_piece_file({}, o));
    FileSpec* s = spec("C:\\COURSE.L6R");
    EXPECT_EQ(open_piece(s, nullptr, 0, 1), 0);
    fsp_release(s);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Where is library OLD.L6L:");
    EXPECT_EQ(libs_count(), 1);
    EXPECT_EQ(clib_resolve_icon(piece_icon(20)), library_icon(1, 10));
    // Link 21 was stored for library 2 and now finds icon 11 in library 1.
    EXPECT_EQ(clib_resolve_icon(piece_icon(21)), library_icon(1, 11));
    ClibLibrary lib;
    ASSERT_EQ(libs_get(1, &lib), 1);
    // Each library had one link, so after the move the count of the one that remains is 1 + 1 = 2.
    EXPECT_EQ(lib.count, 2) << "both links now count for library 1";
}

TEST_F(FindLibraryTest, NoDialogWhenErrorsAreNotShownOrTheHostIsGone) {
    tk::PieceLibraries o;
    o.libraries = {{"C:\\LIB.L6L"}};
    o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""}};
    write_file("COURSE.L6R", tk::tk_piece_file({}, o));
    FileSpec* s = spec("C:\\COURSE.L6R");
    // First condition: the host is there but errors are not to be shown, so the missing library
    // comes back as an error code.
    EXPECT_EQ(open_piece(s, nullptr, 0, 0), OPEN_ERR_LIBRARIES);
    close_current_piece(0);
    inet_disconnect_host();
    inet_register_class();
    // Second condition: errors may be shown but the host is gone. The open succeeds, without a
    // question and without the library.
    EXPECT_EQ(open_piece(s, nullptr, 0, 1), 0);
    fsp_release(s);
    // The list is not cleared between the two opens, so one check covers both.
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(clib_resolve_icon(piece_icon(20)), 0u);
}

// The host knows where the library is: found before the player's own
// search, without a dialog.
TEST_F(FindLibraryTest, TheHostFindsTheLibraryFirst) {
    // The library lies only in the folder the host serves and not at the path the piece names, so
    // only the host can supply it.
    std::vector<uint8_t> bytes = tk::tk_library_file({{10, ICON_DISPLAY, "Star", ""}});
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the piece is opened.
    std::ofstream(root + "/served/LIB.L6L", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(open_course_asking(), 0);
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(clib_resolve_icon(piece_icon(20)), library_icon(1, 10));
}

}  // namespace
}  // namespace l6test
