// Icon external-file references in a running testkit piece: the file text
// from the hidden file variable or the property, URLs, display texts and
// specs, storing a file back as the property, the stored forms, and the
// file functions reading colon paths through the installed hooks.
#include "../../script/filefn/fffix.h"
#include "flow/exasset.h"
#include "plugin/xfsp.h"
#include "script/exvars.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"

namespace kerntest {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kMovie = 10, kSound = 11, kBroken = 12, kBare = 13;
constexpr uint16_t kFile = XFSP_FIRST_FILE_PROPERTY;

// A compiled string literal naming `path`.
Bytes literal(const std::string& path) {
    // Quotes the path as a script literal, with a backslash before each backslash and quote: D:\A
    // becomes "D:\\A". Unescaped, the compiler would read the path's own backslashes as escapes
    // and a quote would end the literal early.
    std::string code = "\"";
    for (char c : path) {
        if (c == '\\' || c == '"') code += '\\';
        code += c;
    }
    return tk::tk_compile(code + "\"", {}, 0);
}

class ExtFileTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_TRUE(alerts_up());
        tk::IconTree t = tree();
        // Movie 10 names ::MEDIA:CLIP.AVI and holds a made attribute 2000
        // above; Sound 11 names its file by the second property of the
        // range; Sprite 12's expression is damaged; Movie 13 has none.
        tk::TreeIcon& m = t.add(kMovie, ICON_MOVIE, 1, 2, "Film");
        m.attrs.push_back(tk::tk_attr_bytes(kFile, literal("::MEDIA:CLIP.AVI")));
        // Stands for data made from the old file. The store test expects it to be gone once a new
        // file is stored.
        m.attrs.push_back(tk::tk_attr_bytes(kFile + XFSP_CACHED_OFFSET, {1, 2, 3, 4}));
        tk::TreeIcon& s = t.add(kSound, ICON_SOUND, 1, 2, "Tune");
        // A reference made with the default kFile does not name this property. The hook test uses
        // the gap to show that the hook looks through the range, not just at its first property.
        s.attrs.push_back(tk::tk_attr_bytes(kFile + 1, literal("D:\\TUNE.WAV")));
        tk::TreeIcon& b = t.add(kBroken, ICON_SPRITE, 1, 2, "Ball");
        b.attrs.push_back(tk::tk_attr_bytes(kFile, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        t.add(kBare, ICON_MOVIE, 1, 2, "Bare");
        start(t);
    }

    void TearDown() override {
        // Takes out the services xfsp_install() put in, which are shared state outside the fixture
        // and would otherwise still be there for the next test.
        evsf_set_services(nullptr);
        alerts_down();
        KernelTest::TearDown();
    }

    // EXPECT is used because ASSERT cannot stand in a function that returns a value. An icon that
    // does not exist has to go through xfsp_extfile_init() directly, as the test for a missing
    // icon does.
    static ExtFileRef ref(uint16_t icon, uint16_t property = kFile) {
        ExtFileRef r;
        EXPECT_EQ(xfsp_extfile_init(&r, id(icon), property), 0);
        return r;
    }
    static std::string spec_path(ExtFileRef r) {
        // Works on its own copy of the reference, so the caller's stays as it was. The spec
        // belongs to this helper and is released once its path is copied out; a null spec is told
        // apart from an empty path by "(none)".
        FileSpec* spec = xfsp_extfile_make_spec(&r);
        if (!spec) return "(none)";
        char path[FSP_PATH_BUFFER] = {};
        fsp_get_path(spec, path, sizeof path);
        fsp_release(spec);
        return path;
    }
    static std::string text(ExtFileRef r, int size = 512) {
        // Filled with 'x' so that a call which writes nothing, or leaves out the terminator, shows
        // up in the result instead of passing as empty text.
        std::string buffer(static_cast<size_t>(size), 'x');
        EXPECT_EQ(xfsp_extfile_get_text(&r, buffer.data(), size), 0);
        return buffer.c_str();
    }
    static std::string display(ExtFileRef r, int size = 512) {
        std::string buffer(static_cast<size_t>(size), 'x');
        // No result is checked here, unlike in text(): the tests judge the display text by the
        // buffer alone.
        xfsp_extfile_display_text(&r, buffer.data(), size);
        return buffer.c_str();
    }
    static void set_file_variable(uint16_t icon, const char* value) {
        ScriptValue v;
        ev_value_set_text(&v, value);
        ASSERT_TRUE(exvar_store_value(id(icon), EXASSET_FILE_VARIABLE, &v));
        ev_value_free(&v);
    }
};

TEST_F(ExtFileTest, ThePropertyNamesTheFile) {
    EXPECT_EQ(text(ref(kMovie)), "::MEDIA:CLIP.AVI");
    // The colon path has two leading colons, which turn into one step up, "..\", and the colon
    // between names turns into a backslash.
    EXPECT_EQ(display(ref(kMovie)), "..\\MEDIA\\CLIP.AVI");
    EXPECT_EQ(spec_path(ref(kMovie)), "..\\MEDIA\\CLIP.AVI");
    ExtFileRef m = ref(kMovie);
    EXPECT_EQ(xfsp_extfile_is_url(&m), 0);
    // Texts are cut to the buffer.
    EXPECT_EQ(text(ref(kMovie), 5), "::ME");
    // The size counts the terminator: 5 bytes hold the four characters "::ME", and 4 bytes hold
    // the three of "..\".
    EXPECT_EQ(display(ref(kMovie), 4), "..\\");
}

TEST_F(ExtFileTest, AnHttpUrlInTheFileVariableWinsOverTheProperty) {
    set_file_variable(kMovie, "http://media.example/clip.avi");
    // The same reference is used through all the changes of the variable below, so each answer has
    // to come from the variable's present value and not from one kept when the reference was made.
    ExtFileRef r = ref(kMovie);
    EXPECT_EQ(xfsp_extfile_is_url(&r), 1);
    // Only the property is the path text and the display text.
    EXPECT_EQ(text(r), "::MEDIA:CLIP.AVI");
    EXPECT_EQ(display(r), "..\\MEDIA\\CLIP.AVI");
    // An rtsp or file URL is a URL too; other schemes are not.
    for (const auto& [url, is] : std::vector<std::pair<const char*, int>>{
             {"rtsp://media.example/live", 1}, {"file:///D:/CLIP.AVI", 1}, {"ftp://media.example/c", 0},
             {"https://media.example/c", 0}}) {
        set_file_variable(kMovie, url);
        EXPECT_EQ(xfsp_extfile_is_url(&r), is) << url;
    }
    // An empty variable leaves the property in charge.
    set_file_variable(kMovie, "");
    EXPECT_EQ(spec_path(r), "..\\MEDIA\\CLIP.AVI");
    set_file_variable(kMovie, "D:/OTHER:CLIP.AVI");
    // Slash and colon both become backslashes, while the colon after the drive letter stays. A
    // plain path in the variable also wins over the property when the spec is made.
    EXPECT_EQ(spec_path(r), "D:\\OTHER\\CLIP.AVI");
}

TEST_F(ExtFileTest, AnUnevaluablePropertyGivesNoSpecNoTextAndNoUrl) {
    // A damaged expression and a missing property must look the same to the caller.
    for (uint16_t icon : {kBroken, kBare}) {
        SCOPED_TRACE(icon);
        ExtFileRef r = ref(icon);
        EXPECT_EQ(spec_path(r), "(none)");
        EXPECT_EQ(text(r), "");
        EXPECT_EQ(display(r), "");
        EXPECT_EQ(xfsp_extfile_is_url(&r), 0);
    }
    // An icon that is gone is no better.
    ExtFileRef gone;
    // Called directly because ref() would demand a result of 0, which is not what this case is
    // about.
    xfsp_extfile_init(&gone, id(999), kFile);
    EXPECT_EQ(spec_path(gone), "(none)");
    EXPECT_EQ(text(gone), "");
}

TEST_F(ExtFileTest, TheSpecIsMadeWithThePieceFolderCurrentAndTheFolderComesBack) {
    // The folder has to exist, since a folder that is not there cannot be made current while the
    // spec is built.
    std::filesystem::create_directories(root + "/piece");
    fsp_set_piece_folder("C:\\piece\\");
    char before[FSP_PATH_BUFFER] = {}, after[FSP_PATH_BUFFER] = {};
    pf::GetCurrentDirectoryA(sizeof before, before);
    EXPECT_EQ(spec_path(ref(kMovie)), "..\\MEDIA\\CLIP.AVI");
    pf::GetCurrentDirectoryA(sizeof after, after);
    // The current folder belongs to the whole process, so a change left behind would move every
    // relative path used later.
    EXPECT_STREQ(after, before);
    // The fixture does not reset the piece folder, so the test clears it itself.
    fsp_set_piece_folder("");
}

TEST_F(ExtFileTest, AStoredSpecIsTheNewFileAndDropsWhatWasMadeFromTheOld) {
    ExtFileRef r = ref(kMovie);
    // Quotes in a folder name make the store escape them. The path then has to survive being
    // quoted, compiled, and evaluated again by spec_path() and text().
    FileSpec* spec = this->spec("D:\\NEW \"CUT\"\\F.AVI");
    ASSERT_EQ(xfsp_extfile_store_spec(&r, spec), 0);
    fsp_release(spec);
    EXPECT_EQ(spec_path(r), "D:\\NEW \"CUT\"\\F.AVI");
    EXPECT_EQ(text(r), "D:\\NEW \"CUT\"\\F.AVI");
    // Size 0 means the attribute is gone. Left in place, it would still describe CLIP.AVI under
    // the new file's name.
    EXPECT_EQ(nd_get_attr_size_bytes(id(kMovie), kFile + XFSP_CACHED_OFFSET), 0);
    // A reference without an icon stores nothing, and says so with 0.
    ExtFileRef none;
    spec = this->spec("D:\\X.AVI");
    EXPECT_EQ(xfsp_extfile_store_spec(&none, spec), 0);
    fsp_release(spec);
}

TEST_F(ExtFileTest, ALongPathOfBackslashesIsStoredWholeAndALongerOneRefused) {
    // Each backslash doubles when quoted: 410 of them need 823 bytes.
    std::string folders = "D:";
    while (folders.size() < static_cast<size_t>(XFSP_STORED_PATH_MAX)) folders += "\\A";
    // The first path is "D:" and 204 times "\A", 2 + 408 = 410 characters. The second is all
    // backslashes, the worst case: 820 after doubling, and two quotes and a terminator make 823.
    for (const std::string& path : {folders, std::string(XFSP_STORED_PATH_MAX, '\\')}) {
        ASSERT_EQ(path.size(), 410u);
        ExtFileRef r = ref(kMovie);
        FileSpec* spec = nullptr;
        ASSERT_EQ(fsp_new_from_path(path.c_str(), &spec), 0);
        char held[1024] = {};
        fsp_get_path(spec, held, sizeof held);
        // Checked before the store, so that a difference found afterwards can be laid to the store
        // and not to the spec.
        ASSERT_EQ(std::string(held), path) << "the spec keeps the path as given";
        EXPECT_EQ(xfsp_extfile_store_spec(&r, spec), 0);
        // The 512 bytes text() offers by default have room for all 410 characters and the
        // terminator.
        EXPECT_EQ(text(r), path);
        fsp_release(spec);
        // One byte more would be cut to another file: refused, the old
        // file kept.
        ASSERT_EQ(fsp_new_from_path((path + "B").c_str(), &spec), 0);
        EXPECT_EQ(xfsp_extfile_store_spec(&r, spec), XFSP_ERR_FAILED);
        EXPECT_EQ(text(r), path);
        fsp_release(spec);
    }
}

TEST_F(ExtFileTest, StoredForms) {
    const struct {
        const char* what;
        Bytes form;
        // The expected result of the read; form_size() reports damage by a size of 0 instead.
        int rc;
        uint16_t property;   // after the read, from 1700
        uint32_t size;       // the form's size, 0 damaged
    } cases[] = {
        {"the property form", {2, 0, 0, 0, 0xA5, 0x06}, 0, 1701, 6},
        {"any first word but 3 names the property", {9, 9, 9, 9, 0xB0, 0x07, 0xEE}, 0, 1968, 6},
        {"the sized form keeps the property", {3, 0, 0, 0, 10, 0, 0, 0, 0, 0}, 0, 1700, 10},
        {"a sized form longer than given", {3, 0, 0, 0, 11, 0, 0, 0, 0, 0}, XFSP_ERR_DAMAGED, 1700, 0},
        {"a sized form below its own fields", {3, 0, 0, 0, 7, 0, 0, 0}, XFSP_ERR_DAMAGED, 1700, 0},
        {"a sized form cut before its size", {3, 0, 0, 0, 12, 0}, XFSP_ERR_DAMAGED, 1700, 0},
        {"five bytes", {2, 0, 0, 0, 0xA5}, XFSP_ERR_DAMAGED, 1700, 0},
    };
    // In the short form the property follows the first word as 16 bits, low byte first: A5 06 is
    // 0x06A5, or 1701, and B0 07 is 1968. In the sized form the second word is the whole form's
    // length, so it must be at least 8, its two words, and no more than the bytes given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reference for each case starts at 1700, so a refused read that had changed the
        // property would be noticed.
        ExtFileRef r = ref(kMovie);
        EXPECT_EQ(xfsp_extfile_form_size(c.form.data(), static_cast<uint32_t>(c.form.size())), c.size);
        EXPECT_EQ(xfsp_extfile_read(&r, c.form.data(), static_cast<uint32_t>(c.form.size())), c.rc);
        EXPECT_EQ(r.property, c.property);
    }
    ExtFileRef r = ref(kMovie, 1701);
    // A null form and an empty one fail with different codes: XFSP_ERR_FAILED here,
    // XFSP_ERR_DAMAGED below.
    EXPECT_EQ(xfsp_extfile_read(&r, nullptr, 6), XFSP_ERR_FAILED) << "no form at all";
    const uint8_t empty[1] = {2};
    EXPECT_EQ(xfsp_extfile_read(&r, empty, 0), XFSP_ERR_DAMAGED);
    EXPECT_EQ(xfsp_extfile_form_size(empty, 0), 0u);
    EXPECT_EQ(xfsp_extfile_stored_size(&r, 0), 6u);
    // The 0xAA filling shows how far the write goes: six bytes change and the last four stay. The
    // 1701 written also shows that the refused reads above left the property alone.
    Bytes out(10, 0xAA);
    ASSERT_EQ(xfsp_extfile_write(&r, out.data(), 0), 0);
    EXPECT_EQ(out, (Bytes{2, 0, 0, 0, 0xA5, 0x06, 0xAA, 0xAA, 0xAA, 0xAA}));
    // Format 1 promises ten bytes and writes ten zeros.
    EXPECT_EQ(xfsp_extfile_stored_size(&r, 1), 10u);
    // Two bytes longer than the form, to catch a write past the ten promised.
    out.assign(12, 0xAA);
    ASSERT_EQ(xfsp_extfile_write(&r, out.data(), 1), 0);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA}));
    EXPECT_EQ(xfsp_extfile_write(&r, nullptr, 0), XFSP_ERR_NULL);
}

TEST_F(ExtFileTest, TheHookGivesAnExternalMediaIconsFile) {
    xfsp_install();
    const SfServices& s = evsf_services();
    ASSERT_NE(s.xfsp_extfile_get_text, nullptr);
    // Starts as "x", so the empty text expected below proves that the hook clears the buffer even
    // when it answers 0.
    char out[64] = "x";
    // Not external: nothing, whatever the property says.
    EXPECT_EQ(s.xfsp_extfile_get_text(id(kMovie), nullptr, 0, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    // The length 2 takes both bytes of the number 1 and leaves out the literal's own terminator.
    for (uint16_t icon : {kMovie, kSound}) nd_set_attr(id(icon), ND_ATTR_EXTERNAL, "\1\0", 2);
    EXPECT_EQ(s.xfsp_extfile_get_text(id(kMovie), nullptr, 0, out, sizeof out), 1);
    EXPECT_STREQ(out, "::MEDIA:CLIP.AVI");
    EXPECT_EQ(s.xfsp_extfile_get_text(id(kSound), nullptr, 0, out, sizeof out), 1);
    EXPECT_STREQ(out, "D:\\TUNE.WAV") << "the first file property the icon holds";
    // An embedded media payload is the media readers' to name.
    const uint8_t payload[4] = {1, 2, 3, 4};
    // The icon is external by now and has a file property, so the payload alone turns the answer
    // to 0.
    EXPECT_EQ(s.xfsp_extfile_get_text(id(kMovie), payload, sizeof payload, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(s.xfsp_extfile_get_text(id(999), nullptr, 0, out, sizeof out), 0);
}

// ---- the file functions through the installed hooks ---------------------------------------

class ExtFileFunctions : public fftest::SfFileTest {};

TEST_F(ExtFileFunctions, ReadExtFileReadsColonPathsAsWindowsPaths) {
    put("sub/deep/a.txt", "found");
    put("sub/b.txt", "beside");
    // Lies above the folder that serves as the drive's root. A path that climbed out would read
    // "secret" instead of the empty text the table expects.
    put("../outside.txt", "secret");
    char saved[FSP_PATH_BUFFER] = {};
    pf::GetCurrentDirectoryA(sizeof saved, saved);
    // Makes sub\deep current, so ":a.txt" is found beside it and "::b.txt" one folder up, in sub.
    ASSERT_TRUE(pf::SetCurrentDirectoryA("D:\\sub\\deep\\"));
    const struct {
        const char* path;
        const char* text;
        int32_t io;
    } cases[] = {
        {"D:/sub/deep:a.txt", "found", 0},
        {":a.txt", "found", 0},
        {"::b.txt", "beside", 0},
        {"D:\\sub\\deep\\a.txt", "found", 0},
        // Up past the drive's root stays inside it.
        {":::::::outside.txt", "", 2},
        {"::missing:none.txt", "", 3},
    };
    // The round without the hook has to come first, because nothing in the loop takes the hook out
    // again.
    for (bool hooked : {false, true}) {
        if (hooked) xfsp_install();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (hooked ? " hooked" : " unhooked"));
            fftest::SfCall r = call("ReadExtFile", {c.path});
            // True for a leading colon or a colon before "a", so the drive colon of
            // D:\sub\deep\a.txt does not count. That path must therefore read the same in both
            // rounds.
            const bool colon = c.path[0] == ':' || std::string(c.path).find(":a") != std::string::npos;
            if (!hooked && colon) {
                EXPECT_EQ(r.text, "") << "without the hook the colon path names no file";
                continue;
            }
            EXPECT_EQ(r.text, c.text);
            EXPECT_EQ(r.io, c.io);
        }
    }
    // Restores the current folder, which is shared by the whole process.
    pf::SetCurrentDirectoryA(saved);
}

}  // namespace
}  // namespace kerntest
