// GetIconContents and GetDispText: a Display icon's texts (their embedded
// expressions shown), bitmaps and OLE objects in stream order with one
// line-art entry at the end, moved by the icon's position; Movie and Sound
// icons by their media attributes; links into an open library and broken
// ones; the n-th text.
#include "store/clib.h"
#include "store/open.h"
#include "testkit/library.h"
#include "testkit/storedtext.h"
#include "sffix.h"

namespace kerntest {
namespace {

constexpr int kGetDispText = 31328, kGetIconContents = 31331;
constexpr uint16_t kScoreExpr = 2000;

std::vector<uint8_t> text_record(const std::string& text, std::vector<tk::TkTextMark> marks = {}) {
    tk::TkStoredText t;
    t.text = text;
    t.marks = std::move(marks);
    return tk::tk_stored_text(t, false);
}

class SfGeneralContents : public SfWorld {
protected:
    // Display 12: two texts (the second shows n) and a rectangle, at
    // position (100, 50); Display 13: a bitmap; Movie 14 160 x 120; Sound
    // 15; Calculation 17; Display 19 linked to a library
    // that is not open.
    void build() {
        tk::IconTree t = tree();
        const std::vector<uint8_t> dib = tk::tk_dib_image(2, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
        graphic(t, 60,
                tk::PigBuilder({0, 0, 200, 100})
                    .text({0, 0, 80, 20}, text_record("Hello"))
                    .rect({10, 30, 60, 60})
                    .text({0, 70, 80, 90}, text_record("Score {n}!", {{6, 9, kScoreExpr, 4}}))
                    .bytes());
        graphic(t, 61, tk::PigBuilder({0, 0, 60, 60}).bitmap({0, 0, 2, 2}, {5, 6, 7, 8}, dib).bytes());
        tk::TreeIcon& d = display(t, 12, 1, DisplaySettings{60});
        d.attrs.push_back(tk::tk_attr_bytes(kScoreExpr, tk::tk_compile("n", vars, 0)));
        d.attrs.push_back(tk::tk_attr_bytes(5, {100, 0, 50, 0}));
        display(t, 13, 1, DisplaySettings{61});
        tk::TreeIcon& m = t.add(14, kMovie, 1, 2, "Movie");
        m.attrs.push_back(tk::tk_attr_bytes(28, {160, 0, 120, 0}));
        t.add(15, 10, 1, 2, "Sound");
        calc(t, 17, 1, "n := 7");
        tk::tk_add_libraries(t, {{"C:\\GONE.L6L"}}, {{19, ICON_DISPLAY, 1, 12, ICON_DISPLAY, ""}});
        start(t);
        exvar_set_int(0, 1, 0, 7);
    }

    static std::string contents(uint16_t icon) {
        ScriptValue r = call(kGetIconContents, {int_value(static_cast<int32_t>(id(icon)))});
        if (ev_type(&r) == EV_INT) return "int " + std::to_string(ev_get_int(&r));
        MemHandle h = list_value_to_text(&r, 1, 0, 0, 0);
        std::string s = h ? static_cast<const char*>(mem_lock(h)) : "";
        if (h) {
            mem_unlock(h);
            mem_free(h);
        }
        ev_value_free(&r);
        return s;
    }
    static std::string disp_text(uint16_t icon, int n) {
        return text_of(call(kGetDispText, {int_value(static_cast<int32_t>(id(icon))), int_value(n)}));
    }
};

TEST_F(SfGeneralContents, TwoTextsAndARectangle) {
    build();
    EXPECT_EQ(contents(12), "[[#rect:rect(100, 50, 180, 70), #type:#text, #text:\"Hello\"], "
                           "[#rect:rect(100, 120, 180, 140), #type:#text, #text:\"Score 7!\"], [#type:#lineArt]]");
}

TEST_F(SfGeneralContents, ABitmapIsAnInternalBmpImage) {
    build();
    EXPECT_EQ(contents(13), "[[#rect:rect(5, 6, 7, 8), #type:#image, #filename:\"\", #storage:#internal, "
                           "\"Format\":\"BMP\"]]");
}

TEST_F(SfGeneralContents, MoviesSoundsLinksAndOtherIcons) {
    build();
    EXPECT_EQ(contents(14), "[[#rect:rect(0, 0, 160, 120), #type:#movie, #filename:\"\", #storage:#internal, "
                           "\"Format\":\"UNK\"]]");
    EXPECT_EQ(contents(15), "[[#type:#sound, #filename:\"\", #storage:#internal, \"Format\":\"UNK\"]]");
    EXPECT_EQ(contents(19), "[[#type:#brokenlinkedIcon]]");
    EXPECT_EQ(contents(17), "[]");
    EXPECT_EQ(contents(1), "int 0") << "the root is no icon of the functions";
}

// A piece whose libraries open with it: Display 20 is linked to the
// library's icon 10, Display 21 to an icon the library does not hold.
class SfGeneralLinkedContents : public SfGeneralContents {
protected:
    void TearDown() override {
        clib_close_libraries();
        SfGeneralContents::TearDown();
        clib_free();
        nd_set_file_services(nullptr);
        nd_set_link_resolver(nullptr);
        open_set_services(nullptr);
    }
    void build_linked() {
        write_file("LIB.L6L", tk::tk_library_file({{10, ICON_DISPLAY, "Star", ""}}));
        ASSERT_EQ(clib_create(), 1);
        clib_install_services();
        tk::IconTree t = tree();
        tk::tk_add_libraries(t, {{"C:\\LIB.L6L"}},
                             {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, "Star"}, {21, ICON_DISPLAY, 1, 11, ICON_DISPLAY, ""}});
        start(t);
        // As the opening of a piece does.
        ASSERT_EQ(clib_open_libraries(OPEN_PIECE_SLOT, 0, 1, 0), 0);
    }
};

TEST_F(SfGeneralLinkedContents, ALinkIntoAnOpenLibraryNamesTheLibraryIcon) {
    build_linked();
    const NodeId star = clib_get_linked_icon(id(20));
    ASSERT_NE(star, 0u) << "the library did not open";
    EXPECT_EQ(star & 0xFFFF, 10u);
    EXPECT_NE(star >> 16, id(20) >> 16) << "the icon is the library's";
    EXPECT_EQ(contents(20), "[[#type:#linkedIcon, #iconID:" + std::to_string(star) + "]]");
    EXPECT_EQ(contents(21), "[[#type:#brokenlinkedIcon]]") << "no icon 11 in the library";
}

TEST_F(SfGeneralContents, TheNthText) {
    build();
    EXPECT_EQ(disp_text(12, 1), "Hello");
    EXPECT_EQ(disp_text(12, 2), "Score 7!");
    EXPECT_EQ(disp_text(12, 0), "");
    EXPECT_EQ(disp_text(12, 3), "");
    EXPECT_EQ(disp_text(17, 1), "") << "a Calculation shows no text";
}

}  // namespace
}  // namespace kerntest
