// A live property of an icon linked into a library: its expression and
// trigger attribute are the library icon's, its variable entries are
// rebound to the piece's variables by name, and its icon words name the
// piece's icons.
#include "trig_fixture.h"

#include "script/evblk.h"
#include "store/clib.h"
#include "testkit/library.h"
#include "testkit/piece.h"

namespace l6test {
namespace {

// Links Display icon 20 of a piece to Display icon 10 of a library, then drives the linked trigger
// through variable changes and a fired icon event. SetUp writes both stores, installs the services
// and opens the piece; its handler appends to the static seen, which the tests read. TearDown
// closes the piece first, then takes the hooks out and frees the tables. The low words of the ids
// below are the icon numbers: 0x14 is 20 and 0x0A is 10.
constexpr int kLinkedProp = 1700;   // properties 1600-2998 follow the link
constexpr NodeId kLinked = 0x10014, kStar = 0x2000A;

class LibraryTrigTest : public RecordsTest {
protected:
    OpenServices saved_open;
    static inline std::vector<HandlerCall> seen;

    void SetUp() override {
        RecordsTest::SetUp();
        // Copied before the library and variable services go in, so that TearDown can put the old
        // ones back.
        saved_open = *open_get_services();
        ASSERT_EQ(clib_create(), 1);
        ASSERT_EQ(sysvar_init_table(), 1);
        ASSERT_EQ(evsf_init_table(), 1);
        ASSERT_EQ(symd_create_global(), 0);
        ASSERT_EQ(list_store_init(), 1);
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(extrig_register(), 0);
        ASSERT_EQ(exvar_register(), 0);
        extrig_set_handler(EXTRIG_KIND_DISPLAY, [](NodeId icon, int property, const ScriptValue* v, int32_t data) {
            seen.push_back({icon, property, "i:" + std::to_string(ev_get_int(v)), data});
        });
        // The vector is static so that the handler, a lambda without captures, can reach it; it
        // outlives a test and has to be emptied here.
        seen.clear();
        write_file("LIB.L6L", library());
        tk::PieceLibraries o;
        o.libraries = {{"C:\\LIB.L6L"}};
        o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""}};
        tk::IconTree t = tk::tk_piece_tree({}, o);
        // Names and initial values are joined by variable id: 1 is Score with 42, 2 is Other with
        // 0.
        t.header_words.push_back({VAR_HEADER_NAMES, 40});
        t.header_words.push_back({VAR_HEADER_INITIALS, 41});
        t.extra.push_back({40, 0xFFFF, taglist({{1, name_bytes("Score")}, {2, name_bytes("Other")}})});
        t.extra.push_back({41, 0xFFFF, taglist({{1, int_initial(42)}, {2, int_initial(0)}})});
        write_file("COURSE.L6R", tk::tk_store_build(tk::tk_tree_image(t, false)));
        clib_install_services();
        var_install_services();
        FileSpec* s = spec("C:\\COURSE.L6R");
        ASSERT_EQ(open_piece(s, nullptr, 0, 0), 0);
        fsp_release(s);
    }

    void TearDown() override {
        close_current_piece(0);
        var_drop_name_index(var_loaded_index_file());
        nd_set_file_services(nullptr);
        nd_set_link_resolver(nullptr);
        open_set_services(&saved_open);
        clib_free();
        extrig_set_handler(EXTRIG_KIND_DISPLAY, nullptr);
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        exeval_set_trigger_pass(nullptr);
        swap_set_external(SWAP_EXT_TRIGGER, nullptr);
        task_free_all();
        exarray_free();
        list_store_free();
        symd_free_global();
        evsf_free_table();
        sysvar_free_table();
        RecordsTest::TearDown();
    }

    // A library whose Display 10 holds the live property, declaring
    // "Score" under id 5 where the piece has it under id 1.
    static std::vector<uint8_t> library() {
        tk::IconTree t;
        t.add(1, ICON_MAP);
        t.add(2, ICON_MAP, 1, 2, "Library");
        tk::TreeIcon& star = t.add(10, ICON_DISPLAY, 2, 2, "Star");
        // The expression block is 20 bytes long, as its first word says. The constant 7 stands at
        // byte 6, and 6 is the word that follows OP_LONG.
        star.attrs.push_back({kLinkedProp, [](TkBytes& d) {
                                  d.u16(20).u16(3).u16(0).u32(7).zeros(2).u16(OP_LONG).u16(6).u32(0);
                              }});
        // Event 1 names variable 5, which is Score in the library's own table; event 5 names icon
        // 20, the number of the linking icon in the piece.
        std::vector<uint8_t> attr = trig_attr({{1, 5, 0}, {5, 20, 0}});
        star.attrs.push_back({kLinkedProp + EXTRIG_ATTR_OFFSET, [attr](TkBytes& d) { d.raw(attr.data(), attr.size()); }});
        t.header_words.push_back({VAR_HEADER_NAMES, 40});
        t.extra.push_back({40, 0xFFFF, taglist({{4, name_bytes("Other")}, {5, name_bytes("Score")}})});
        tk::StoreImage image = tk::tk_tree_image(t, false);
        image.type_code = "PLIB";
        return tk::tk_store_build(image);
    }
};

TEST_F(LibraryTrigTest, ALinkedIconListensToThePiecesVariable) {
    ASSERT_EQ(clib_resolve_icon(kLinked), kStar);
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kLinked, kLinkedProp, 0, 0), 1);
    ASSERT_TRUE(exvar_set_int(0, 2, 0, 9));   // Other
    extrig_run_marked();
    EXPECT_TRUE(seen.empty()) << "the library's id 5 is not the piece's";
    ASSERT_TRUE(exvar_set_int(0, 1, 0, 3));   // Score
    extrig_run_marked();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].icon, kLinked);
    EXPECT_EQ(seen[0].value, "i:7") << "the library icon's expression";
    // Added anew, the trigger holds no earlier value, so the same constant 7 is reported to the
    // handler a second time.
    extrig_remove_property(kLinked, kLinkedProp);
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kLinked, kLinkedProp, 0, 0), 1);
    extrig_fire(5, kLinked);
    EXPECT_EQ(seen.size(), 2u) << "icon words name the piece's icons";
}

// 1500 lies below 1600, so the lookup stays with icon 20 and does not reach Star's attributes.
TEST_F(LibraryTrigTest, PropertiesOutsideTheLinkedRangeStayOnTheIcon) {
    EXPECT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kLinked, 1500, 0, 0), 0) << "the linked icon has no attribute";
}

}  // namespace
}  // namespace l6test
