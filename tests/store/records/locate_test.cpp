// Finding the files a piece refers to: the search path (the piece's own,
// the settings of the piece's section and of "Directory", or the text the
// run assigned) only in a trusting run, then the piece's folder, the
// standard folders and the name as given, the first hit winning.
#include "records_fixture.h"

#include "shell/ini.h"
#include "testkit/piece.h"

namespace l6test {
namespace {

int g_assigned_calls = 0;
std::string g_assigned;
int assigned(char* buffer, int size) {
    ++g_assigned_calls;
    snprintf(buffer, static_cast<size_t>(size), "%s", g_assigned.c_str());
    return static_cast<int>(strlen(buffer));
}

class LocateTest : public RecordsTest {
protected:
    OpenServices saved;

    void SetUp() override {
        RecordsTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ASSERT_EQ(ini_init(), 1);
        saved = *open_get_services();
        g_assigned.clear();
        g_assigned_calls = 0;
        for (const char* folder : {"COURSE", "ONE", "TWO", "WINDOWS", "ELSE"}) ::mkdir(host(folder).c_str(), 0700);
    }
    void TearDown() override {
        close_current_piece(0);
        open_set_services(&saved);
        ini_close();
        ::unsetenv("XDG_CONFIG_HOME");
        RecordsTest::TearDown();
    }

    // C:\COURSE\COURSE.L6R, whose own search path (root attribute 38) is
    // `own` when not empty.
    void open_course(const std::string& own = "") {
        tk::IconTree tree = tk::tk_piece_tree({});
        if (!own.empty()) {
            std::string text = own;
            tree.find(1)->attrs.push_back({38, [text](TkBytes& d) {
                                               d.raw(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
                                           }});
        }
        write_file("COURSE/COURSE.L6R", tk::tk_store_build(tk::tk_tree_image(tree, false)));
        FileSpec* s = spec("C:\\COURSE\\COURSE.L6R");
        ASSERT_EQ(open_piece(s, nullptr, 0, 0), 0);
        fsp_release(s);
    }

    // Where C:\ELSE\<name> is found: the found file's path, "" when not found.
    static std::string locate(const std::string& name) {
        FileSpec* wanted = spec("C:\\ELSE\\" + name);
        FileSpec* found = nullptr;
        int hit = open_locate_file(wanted, &found);
        fsp_release(wanted);
        char path[FSP_PATH_BUFFER] = {};
        if (found) fsp_get_path(found, path, sizeof path);
        fsp_release(found);
        EXPECT_EQ(hit, path[0] ? 1 : 0);
        return path;
    }

    static std::string search_path() {
        char text[512] = {};
        open_search_path(text, sizeof text);
        return text;
    }
};

TEST_F(LocateTest, TheSearchPathJoinsThePiecesOwnAndBothSettings) {
    open_course("C:\\OWN");
    EXPECT_EQ(search_path(), "C:\\OWN");
    ASSERT_NE(ini_write_string("COURSE.L6R", INI_SEARCH_PATH, "C:\\ONE"), 0);
    ASSERT_NE(ini_write_string("Directory", INI_SEARCH_PATH, "C:\\TWO;C:\\THREE"), 0);
    EXPECT_EQ(search_path(), "C:\\OWN;C:\\ONE;C:\\TWO;C:\\THREE");

    OpenServices with = saved;
    with.search_path = assigned;
    open_set_services(&with);
    EXPECT_EQ(search_path(), "C:\\OWN;C:\\ONE;C:\\TWO;C:\\THREE") << "nothing assigned";
    g_assigned = "C:\\ASSIGNED";
    EXPECT_EQ(search_path(), "C:\\ASSIGNED");

    char small[6];
    EXPECT_EQ(open_search_path(small, sizeof small), 5);
    EXPECT_STREQ(small, "C:\\AS");
}

TEST_F(LocateTest, ThePlacesAreTriedInOrderAndTheSearchPathOnlyWhenTrusted) {
    open_course();
    ASSERT_NE(ini_write_string("Directory", INI_SEARCH_PATH, "C:\\NOSUCH;C:\\ONE;C:\\TWO"), 0);
    // Each name lies in the places listed; the expected hit is the first
    // place of the search order.
    struct Case {
        const char* name;
        std::vector<std::string> places;
        std::string trusted, untrusted;
    };
    const Case cases[] = {
        {"A.DAT", {"ONE", "TWO", "COURSE", "ELSE"}, "C:\\ONE\\A.DAT", "C:\\COURSE\\A.DAT"},
        {"B.DAT", {"TWO", "ELSE"}, "C:\\TWO\\B.DAT", "C:\\ELSE\\B.DAT"},
        {"C.DAT", {"COURSE", "WINDOWS", "ELSE"}, "C:\\COURSE\\C.DAT", "C:\\COURSE\\C.DAT"},
        {"D.DAT", {"WINDOWS", "ELSE"}, "C:\\WINDOWS\\D.DAT", "C:\\WINDOWS\\D.DAT"},
        {"E.DAT", {"ELSE"}, "C:\\ELSE\\E.DAT", "C:\\ELSE\\E.DAT"},
        {"F.DAT", {}, "", ""},
    };
    for (const Case& c : cases)
        for (const std::string& place : c.places) write_file(place + "/" + c.name, {1, 2});
    for (int trust : {0, 1}) {
        inet_test_set_trust_mode(trust);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (trust ? " untrusted" : " trusted"));
            std::string found = locate(c.name);
            std::string expected = trust ? c.untrusted : c.trusted;
            EXPECT_EQ(strcasecmp(found.c_str(), expected.c_str()), 0) << found;
        }
    }
}

// A relative folder of the search path is the piece's; the caller's
// current folder is left as it was.
TEST_F(LocateTest, RelativeSearchFoldersAreThePiecesAndTheCurrentFolderIsKept) {
    open_course();
    ASSERT_TRUE(pf::SetCurrentDirectoryA("C:\\TWO"));
    ASSERT_NE(ini_write_string("Directory", INI_SEARCH_PATH, "SUB"), 0);
    ::mkdir(host("COURSE/SUB").c_str(), 0700);
    write_file("COURSE/SUB/G.DAT", {1});
    std::string found = locate("G.DAT");
    EXPECT_EQ(strcasecmp(found.c_str(), "C:\\COURSE\\SUB\\G.DAT"), 0) << found;
    char now[FSP_PATH_BUFFER] = {};
    pf::GetCurrentDirectoryA(sizeof now, now);
    EXPECT_EQ(strcasecmp(now, "C:\\TWO"), 0) << now;
}

}  // namespace
}  // namespace l6test
