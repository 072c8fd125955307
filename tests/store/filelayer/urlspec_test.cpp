// Internet specs: the parts of a URL (the query does not count), setting
// the folder and name within 2048 characters, the comparisons, free space,
// and the display texts with the shortened form.
#include <cstring>
#include <string>

#include "filelayer_fixture.h"
#include "store/fref.h"
#include "store/fsp.h"

namespace {

using l6test::FileLayer;

// An Internet spec for the test's length.
struct Url {
    // Stays null unless the factory sets it; the destructor hands it to the release call in either
    // case.
    FileSpec* spec = nullptr;
    explicit Url(const char* text) { fsp_new_url_from_text(text, &spec); }
    Url() : spec(fsp_new_url()) {}
    ~Url() { fsp_release(spec); }
    // Two copies would release the same spec twice, so copying is forbidden.
    Url(const Url&) = delete;
    Url& operator=(const Url&) = delete;
    std::string text() {
        // The buffer starts as an empty text, so a call that writes nothing reads as empty, and
        // 3000 bytes leave room for the longest URL of 2048 characters.
        char b[3000] = "";
        fsp_get_path(spec, b, sizeof b);
        return b;
    }
};

class UrlSpec : public FileLayer {};
class UrlText : public FileLayer {};

TEST_F(UrlSpec, PartsAreFoundInTheTextBeforeAnyQuery) {
    // The last separator before the query splits folder from name. In the cgi row the slashes of
    // "/a/b" come after the question mark, so the split falls after "cgi/" and the query stays
    // with the name. Slashes and backslashes both separate.
    struct Case {
        const char* url;
        const char* folder;
        const char* name;
        const char* ext;
    } cases[] = {
        {"http://host/course/intro.l6r", "http://host/course/", "intro.l6r", "l6r"},
        {"http://host/cgi/run.cgi?page=/a/b", "http://host/cgi/", "run.cgi?page=/a/b", ""},
        {"intro.l6r", "", "intro.l6r", "l6r"},   // no separator: the whole text is the name
        {"http://host\\dir\\x.txt", "http://host\\dir\\", "x.txt", "txt"},
        {"http://host/dir/", "http://host/dir/", "", ""},
    };
    for (const Case& c : cases) {
        Url u(c.url);
        // The question marks show that an empty folder or name is really written: a call that left
        // the buffer alone would fail the comparison.
        char folder[3000] = "?", name[3000] = "?", ext[300] = "?", volume[30] = "";
        EXPECT_EQ(fsp_get_folder(u.spec, folder, sizeof folder), 0) << c.url;
        EXPECT_EQ(fsp_get_name(u.spec, name, sizeof name), 0) << c.url;
        fsp_get_extension(u.spec, ext, sizeof ext);
        fsp_get_volume_root(u.spec, volume, sizeof volume);
        EXPECT_STREQ(folder, c.folder) << c.url;
        EXPECT_STREQ(name, c.name) << c.url;
        // An empty expected extension means it is not checked, so the rows without one say nothing
        // about what the call leaves in the buffer.
        if (c.ext[0]) {
            EXPECT_STREQ(ext, c.ext) << c.url;
        }
        EXPECT_STREQ(volume, "Internet");
    }
    Url empty;
    char b[20] = "?";
    // Without a URL there are no parts to return, and both calls answer 2 rather than giving an
    // empty text with success.
    EXPECT_EQ(fsp_get_folder(empty.spec, b, sizeof b), 2);
    EXPECT_EQ(fsp_get_name(empty.spec, b, sizeof b), 2);
    EXPECT_EQ(fsp_set_name(empty.spec, "x"), 2) << "no URL to put a name in";
}

TEST_F(UrlSpec, FolderAndNameAreReplacedWithin2048Characters) {
    Url u("http://host/a/b.l6r");
    // The following steps build on one another: each replaces one part of the text left by the
    // step before and keeps the rest.
    EXPECT_EQ(fsp_set_name(u.spec, "c.l6r"), 0);
    EXPECT_EQ(u.text(), "http://host/a/c.l6r");
    EXPECT_EQ(fsp_set_folder(u.spec, "http://other/x/"), 0);
    EXPECT_EQ(u.text(), "http://other/x/c.l6r");
    EXPECT_EQ(fsp_set_extension(u.spec, "lqm"), 0);
    EXPECT_EQ(u.text(), "http://other/x/c.lqm");
    // Without a separator the whole text is the name, so setting a folder puts it in front instead
    // of replacing something.
    Url bare("B");
    EXPECT_EQ(fsp_set_folder(bare.spec, "http://host/y/"), 0);
    EXPECT_EQ(bare.text(), "http://host/y/B") << "a name alone takes a folder";

    const std::string folder = "http://host/" + std::string(2048 - 12 - 5, 'f') + "/";
    EXPECT_EQ(fsp_set_folder(u.spec, folder.c_str()), 8004) << "folder and name above 2048";
    EXPECT_EQ(u.text(), "http://other/x/c.lqm");
    EXPECT_EQ(fsp_set_name(u.spec, std::string(2048 - 15 + 1, 'n').c_str()), 2);
    EXPECT_EQ(fsp_set_name(u.spec, std::string(2048 - 15, 'n').c_str()), 0) << "exactly 2048 fits";
}

TEST_F(UrlSpec, ComparisonsEqualityAndFreeSpace) {
    // The first two differ in case alone and the next two are identical, which separates the
    // comparisons that ignore case from the exact one. The last has no URL.
    Url a("http://Host/Dir/One.l6r"), b("http://host/dir/one.L6R"), c("http://host/dir/one.L6R"), none;
    struct Case {
        const char* what;
        int got, expected;
    } cases[] = {
        {"same folder ignoring case", fsp_same_folder(a.spec, b.spec), 1},
        {"same name ignoring case", fsp_same_name(a.spec, b.spec), 1},
        {"equal texts only", fsp_equal(a.spec, b.spec), 0},
        {"equal texts are equal", fsp_equal(b.spec, c.spec), 1},
        {"both have a URL", fsp_same_ext(a.spec, b.spec), 1},
        {"one has none", fsp_same_ext(a.spec, none.spec), 0},
        {"neither has one", fsp_same_ext(none.spec, none.spec), 1},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.expected) << k.what;
    auto* p = fsp_path_spec(a.spec);
    // The nines show that the three outputs are cleared even though the call reports 2.
    uint32_t x = 9, y = 9, z = 9;
    EXPECT_EQ(p->get_free_space(&x, &y, &z), 2);
    EXPECT_EQ(x + y + z, 0u);
    // Making a URL relative or absolute reports 0 and changes nothing, as the text check below
    // confirms.
    EXPECT_EQ(fsp_make_relative(a.spec, b.spec), 0);
    EXPECT_EQ(fsp_make_absolute(a.spec, b.spec), 0);
    EXPECT_EQ(a.text(), "http://Host/Dir/One.l6r");
    FileSpec* copy = fsp_dup(a.spec);
    EXPECT_EQ(fsp_equal(copy, a.spec), 1) << "a copy is found again by its URL";
    fsp_release(copy);
}

// A stored file reference's locations set a URL spec: its text becomes the
// URL when it has one; an empty location or text changes nothing.
TEST_F(UrlSpec, ALocationOfAStoredReferenceSetsTheUrl) {
    StoredFileRef* ref = fsp_new_fileref();
    ASSERT_NE(ref, nullptr);
    Url site("http://host/pieces/b.l6r");
    FileSpec* disk = nullptr;
    ASSERT_EQ(fsp_new_from_path("C:\\A\\B.X", &disk), 0);
    // Each spec fills the location of its own kind, so the second call adds the disk path beside
    // the URL and does not replace it.
    ASSERT_EQ(fsp_fileref_set_from_spec(ref, site.spec), 0);
    ASSERT_EQ(fsp_fileref_set_from_spec(ref, disk), 0);
    LocationItem* blank = fref_new_text_item(FREF_URL, "");
    ASSERT_NE(blank, nullptr);
    // This puts an item that exists but has no text at location 5, a different case from a
    // location with no item at all.
    ASSERT_EQ(xfsp_fileref_set_location(ref, blank, 5), 0);
    struct Case {
        uint32_t location;
        const char* before;
        const char* after;
    } cases[] = {
        {FREF_URL, "http://old/x.l6r", "http://host/pieces/b.l6r"},
        {FREF_PATH, "http://old/x.l6r", "C:\\A\\B.X"},
        {FREF_COLON, "http://old/x.l6r", "http://old/x.l6r"},   // no item there
        {5, "http://old/x.l6r", "http://old/x.l6r"},            // an item without text
        {FREF_URL, "", "http://host/pieces/b.l6r"},              // a spec with no URL yet
    };
    for (const Case& c : cases) {
        Url u(c.before);
        // A null path clears the spec, so the last row starts without a URL and not merely with a
        // short one.
        if (!*c.before) fsp_set_path(u.spec, nullptr);
        // The result is 0 even where nothing is taken over, so a caller can learn whether the URL
        // changed only by comparing the text.
        EXPECT_EQ(fsp_set_from_fileref(u.spec, ref, c.location), 0) << c.location;
        EXPECT_EQ(u.text(), c.after) << c.location;
    }
    // A disk spec takes the path of the spec its location makes.
    FileSpec* other = nullptr;
    ASSERT_EQ(fsp_new_from_path("D:\\OTHER.X", &other), 0);
    EXPECT_EQ(fsp_set_from_fileref(other, ref, FREF_PATH), 0);
    char path[FSP_PATH_BUFFER] = {};
    fsp_get_path(other, path, sizeof path);
    EXPECT_STREQ(path, "C:\\A\\B.X");
    // The path must still be the one taken over in the step before, not the original on drive D.
    EXPECT_EQ(fsp_set_from_fileref(other, ref, FREF_COLON), 0);
    fsp_get_path(other, path, sizeof path);
    EXPECT_STREQ(path, "C:\\A\\B.X") << "an empty location changes nothing";
    // A memory spec, or none, has no path to set.
    FileSpec* memory = fsp_new_memory();
    // Here 8004 means the spec is of a kind that cannot take a path; a null spec gets the same
    // answer instead of a crash.
    EXPECT_EQ(fsp_set_from_fileref(memory, ref, FREF_URL), 8004);
    EXPECT_EQ(fsp_set_from_fileref(nullptr, ref, FREF_URL), 8004);
    fsp_release(memory);
    fsp_release(other);
    fsp_release(disk);
    fsp_free_fileref(ref);
}

// The location item of a URL spec holds the whole URL, the longest one
// included, through the stored form and back.
TEST_F(UrlSpec, ItsLocationItemKeepsTheWholeUrl) {
    // The parts add up to 12 + 2032 + 4 = 2048, the longest URL allowed.
    const std::string longest = "http://host/" + std::string(2048 - 12 - 4, 'p') + ".l6r";
    ASSERT_EQ(longest.size(), 2048u);
    for (const std::string& text : {std::string("http://host/a/b.l6r?x=/y"), longest}) {
        Url u(text.c_str());
        ASSERT_EQ(u.text(), text);
        LocationItem* item = fsp_make_location_item(u.spec);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->first_text(), text);
        StoredFileRef* ref = fsp_new_fileref();
        ASSERT_EQ(xfsp_fileref_set_location(ref, item, FREF_URL), 0);
        // The size is asked for first because the write call gets no buffer length: the buffer
        // must already be large enough, and both calls must get the same last argument.
        std::vector<uint8_t> bytes(xfsp_fileref_stored_size(ref, 0));
        ASSERT_EQ(xfsp_fileref_write(ref, bytes.data(), 0), 0);
        MemHandle h = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        StoredFileRef* back = fsp_new_fileref_from_block(h, static_cast<uint32_t>(bytes.size()));
        // The block is freed before the new reference is read, so that reference must hold its own
        // copy of the texts.
        mem_free(h);
        ASSERT_NE(back, nullptr);
        // Starting from a different URL proves that the text checked below came out of the stored
        // form.
        Url again("http://before/");
        EXPECT_EQ(fsp_set_from_fileref(again.spec, back, FREF_URL), 0);
        EXPECT_EQ(again.text(), text);
        fsp_free_fileref(back);
        fsp_free_fileref(ref);
    }
}

TEST_F(UrlText, DisplayFormsZeroToFour) {
    Url u("http://host/dir/intro.l6r"), none;
    // Form 0 gives the name and form 3 a fixed word that needs no URL; the others give the full
    // text when it fits. Without a URL, the forms other than 3 say "Unknown".
    struct Case {
        FileSpec* spec;
        int form;
        const char* text;
    } cases[] = {
        {u.spec, 0, "intro.l6r"},       {u.spec, 1, "http://host/dir/intro.l6r"},
        {u.spec, 2, "http://host/dir/intro.l6r"}, {u.spec, 3, "Internet"},
        {u.spec, 4, "http://host/dir/intro.l6r"}, {none.spec, 0, "Unknown"},
        {none.spec, 1, "Unknown"},      {none.spec, 2, "Unknown"},
        {none.spec, 3, "Internet"},     {none.spec, 4, "Unknown"},
    };
    for (const Case& c : cases) {
        char b[100];
        // Filling the buffer with a letter makes a missing terminator show up in the comparison.
        std::memset(b, 'x', sizeof b);
        EXPECT_EQ(fsp_get_display_name(c.spec, b, sizeof b, c.form), 0);
        EXPECT_STREQ(b, c.text) << c.form;
    }
    char small[8];
    std::memset(small, 'x', sizeof small);
    fsp_get_display_name(u.spec, small, sizeof small, 2);
    EXPECT_STREQ(small, "http://") << "cut to the buffer, NUL in its last byte";
    std::memset(small, 'x', sizeof small);
    fsp_get_display_name(u.spec, small, sizeof small, 1);
    EXPECT_STREQ(small, "http://") << "one component: its tail, cut";
    char keep[8] = "kept";
    // An unknown form still reports 0, so a caller that passes one must have set the buffer
    // beforehand.
    EXPECT_EQ(fsp_get_display_name(u.spec, keep, sizeof keep, 5), 0);
    EXPECT_STREQ(keep, "kept") << "forms above 4 leave the buffer";
}

TEST_F(UrlText, ShorteningPicksFromBothEndsAroundOneGapMark) {
    const std::string gap = "\xC9";
    // A shortened text must stay below n, which leaves room for a terminator. At n = 20 the form
    // with two components on both sides has 19 characters and fits. At 16 the form with
    // "four\five" has 15 and fits, but at 15 it does not, so "four" goes too. At 10 even "one",
    // the mark and "five" take 10, so just the last component is left. A single component is
    // returned even when it is not below n.
    struct Case {
        const char* text;
        int n;
        std::string out;
    } cases[] = {
        {"a\\b\\c", 6, "a\\b\\c"},                                  // shorter than n: as it is
        {"one\\two\\three\\four\\five", 20, "one\\two\\" + gap + "\\four\\five"},
        {"one\\two\\three\\four\\five", 17, "one\\" + gap + "\\four\\five"},
        {"one\\two\\three\\four\\five", 16, "one\\" + gap + "\\four\\five"},
        {"one\\two\\three\\four\\five", 15, "one\\" + gap + "\\five"},
        {"one\\two\\three\\four\\five", 10, "five"},               // only one fits
        {"root\\x\\y\\longname", 17, "root\\" + gap + "\\longname"},
        {"abc", 3, "abc"},                                          // one component: itself
    };
    for (const Case& c : cases) EXPECT_EQ(inet_urlspec_shorten(c.text, c.n), c.out) << c.text << " " << c.n;
}

}  // namespace
