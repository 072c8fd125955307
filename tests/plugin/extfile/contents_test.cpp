// GetIconContents of media icons whose media live in external files: the
// file each names comes through the installed external-files hook.
#include "../../flow/sfgen/sffix.h"
#include "plugin/xfsp.h"
#include "testkit/calc.h"

namespace kerntest {
namespace {

constexpr int kGetIconContents = 31331;

class ExtFileContents : public SfWorld {
protected:
    // Movie 14 (160 x 120) and Sound 15 in external files, Sound 16
    // stored in the piece.
    void build() {
        tk::IconTree t = tree();
        tk::TreeIcon& m = t.add(14, kMovie, 1, 2, "Movie");
        // Two 16-bit numbers, low byte first: 160 and 120. They come back in the expected text as
        // rect(0, 0, 160, 120).
        m.attrs.push_back(tk::tk_attr_bytes(28, {160, 0, 120, 0}));
        m.attrs.push_back(tk::tk_attr_bytes(ND_ATTR_EXTERNAL, {1, 0}));
        m.attrs.push_back(tk::tk_attr_bytes(XFSP_FIRST_FILE_PROPERTY, tk::tk_compile("\"::CLIPS:A.AVI\"", vars, 0)));
        tk::TreeIcon& s = t.add(15, ICON_SOUND, 1, 2, "Sound");
        s.attrs.push_back(tk::tk_attr_bytes(ND_ATTR_EXTERNAL, {1, 0}));
        // The compiled expression is stored, not its result. With n at 7 the three parts join to
        // D:\S7.WAV when the contents are asked for.
        s.attrs.push_back(tk::tk_attr_bytes(1710, tk::tk_compile("\"D:\\\\S\" ^ n ^ \".WAV\"", vars, 0)));
        tk::TreeIcon& i = t.add(16, ICON_SOUND, 1, 2, "Inside");
        // This icon has a file property but no ND_ATTR_EXTERNAL, so the test for 16 expects an
        // empty file name and #internal.
        i.attrs.push_back(tk::tk_attr_bytes(1710, tk::tk_compile("\"D:\\\\NOT.WAV\"", vars, 0)));
        start(t);
        // Set after the expression was compiled and the piece started, so the 7 can reach the file
        // name only if the expression is evaluated at the call.
        exvar_set_int(0, 1, 0, 7);
        xfsp_install();
    }

    static std::string contents(uint16_t icon) {
        ScriptValue r = call(kGetIconContents, {int_value(static_cast<int32_t>(id(icon)))});
        MemHandle h = list_value_to_text(&r, 1, 0, 0, 0);
        // The text is copied into s while the handle is locked, since the handle is freed below. A
        // zero handle gives an empty string.
        std::string s = h ? static_cast<const char*>(mem_lock(h)) : "";
        if (h) {
            mem_unlock(h);
            mem_free(h);
        }
        ev_value_free(&r);
        return s;
    }
};

TEST_F(ExtFileContents, ExternalMediaReportTheirFileAndExternalStorage) {
    build();
    EXPECT_EQ(contents(14), "[[#rect:rect(0, 0, 160, 120), #type:#movie, #filename:\"::CLIPS:A.AVI\", "
                           "#storage:#external, \"Format\":\"UNK\"]]");
    EXPECT_EQ(contents(15), "[[#type:#sound, #filename:\"D:\\S7.WAV\", #storage:#external, \"Format\":\"UNK\"]]")
        << "the expression is evaluated in the icon's scope";
    EXPECT_EQ(contents(16), "[[#type:#sound, #filename:\"\", #storage:#internal, \"Format\":\"UNK\"]]");
}

}  // namespace
}  // namespace kerntest
