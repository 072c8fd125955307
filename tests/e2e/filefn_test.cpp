// File and URL functions end to end: the built player runs a flowline of
// calculations that write, append, read, list, rename and delete files in
// a folder mapped as drive D: and read a URL that the host serves.
// Trusting, the files and the saved variables show what they did; under a
// non-trusting host the folder stays as it was and the step trace lists
// each refusal (alert 240 and its variant) in order.
#include <map>

#include "tests/e2e/e2efix.h"

#include "tests/e2e/session.h"

namespace e2e {
namespace filefn_t {

struct Expect {
    const char* name;
    std::string calc;
    const char* text;   // the saved value after a trusting run
    int variant;        // the refusal of a non-trusting run, 0 for none
};

std::vector<Expect> calls(const std::string& url) {
    return {
        {"w", R"(w := WriteExtFile("D:/work/a.txt", "one\rtwo"))", "0", 2},
        {"ap", R"(ap := AppendExtFile("D:\\work\\a.txt", "\rthree"))", "0", 1},
        {"r", R"(r := ReadExtFile("d:/WORK/A.TXT"))", "one\rtwo\rthree", 11},
        {"cf", R"(cf := CreateFolder("D:/work/sub"))", "0", 4},
        {"rn", R"(rn := RenameFile("D:/work/a.txt", "b.txt"))", "0", 5},
        {"df", R"(df := DeleteFile("D:/work/gone.txt"))", "0", 3},
        {"cat", R"(cat := Catalog("D:/work"))", "b.txt\rsub", 12},
        {"u", "u := ReadURL(\"" + url + "\")", "served\rreply", 20},
        {"ft", R"(ft := FileType("D:/work/b.txt"))", "9", 13},
        {"io", "io := IOStatus", "0", 0},
    };
}

class FileFunctionsTest : public EndToEndTest {
protected:
    std::string work;

    void SetUp() override {
        EndToEndTest::SetUp();
        work = root + "/drive_d/work";
        std::filesystem::create_directories(work);
        std::ofstream(work + "/gone.txt") << "to delete";
        std::ofstream(served + "/reply.txt") << "served\r\nreply";
        ::setenv("L6_DRIVE_D", (root + "/drive_d").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("L6_DRIVE_D");
        EndToEndTest::TearDown();
    }

    // Runs the piece to its end; the step trace.
    std::string run_piece(const std::vector<Expect>& list) {
        tk::PieceFlow flow;
        for (const Expect& e : list) {
            flow.variables.push_back({e.name, 0});
            flow.calcs.push_back(e.calc);
        }
        return run_calculations("files.l6r", "Files", flow);
    }

    std::map<std::string, std::string> folder() const {
        std::map<std::string, std::string> t;
        for (const auto& e : std::filesystem::recursive_directory_iterator(work)) {
            std::string rel = std::filesystem::relative(e.path(), work).string();
            std::ifstream f(e.path(), std::ios::binary);
            t[rel] = e.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(f), {});
        }
        return t;
    }
};

TEST_F(FileFunctionsTest, ATrustingRunManagesFilesAndReadsAUrl) {
    std::vector<Expect> list = calls(hfile_url(served + "/reply.txt"));
    std::string trace = run_piece(list);
    EXPECT_EQ(trace.find("alert"), std::string::npos) << trace;
    EXPECT_EQ(folder(), (std::map<std::string, std::string>{{"b.txt", "one\r\ntwo\r\nthree"}, {"sub", "/"}}));

    const int count = static_cast<int>(list.size());
    std::vector<std::string> texts = resume_texts("C:\\FILES.L6R", "C:\\SAVES\\files.rec", count);
    ASSERT_EQ(texts.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(texts[i], list[i].text) << list[i].calc;
}

TEST_F(FileFunctionsTest, ANonTrustingRunLeavesTheFolderAndTracesEachRefusal) {
    untrusted = true;
    std::vector<Expect> list = calls(hfile_url(served + "/reply.txt"));
    auto before = folder();
    std::string trace = run_piece(list);
    EXPECT_EQ(folder(), before);
    std::vector<int> seen;
    for (size_t at = trace.find("alert 240 variant "); at != std::string::npos;
         at = trace.find("alert 240 variant ", at + 1))
        seen.push_back(std::atoi(trace.c_str() + at + 18));
    std::vector<int> expected;
    for (const Expect& e : list)
        if (e.variant) expected.push_back(e.variant);
    EXPECT_EQ(seen, expected) << trace;
}

}  // namespace filefn_t
}  // namespace e2e
