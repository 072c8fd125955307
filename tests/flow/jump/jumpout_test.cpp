// JumpOut, JumpOutReturn and JumpPrintReturn run by the kernel: what is
// started (argument vector and working folder), what the piece does next,
// the dialogs and alerts; and a real program started with an argument a
// shell would have split and expanded.
#include <sched.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "jumpfix.h"

#include "flow/exidle.h"
#include "platform/sys/spawn.h"

namespace jumptest {
namespace jumpout_t {

struct Launch {
    std::vector<std::string> argv;
    std::string folder;
};
std::vector<Launch> g_launches;
std::vector<int> g_answers;   // errno answers in order; 0 once they run out
int g_closes = 0;

// Takes the place of a real start. The request is recorded before the answer is chosen, so refused
// starts count as launches too. With g_answers holding one EACCES, the first call returns EACCES
// and the second returns 0, which means started.
int recording_spawn(const std::vector<std::string>& argv, const std::string& folder) {
    g_launches.push_back({argv, folder});
    if (g_answers.empty()) return 0;
    int e = g_answers.front();
    g_answers.erase(g_answers.begin());
    return e;
}

class JumpOut : public JumpTest {
protected:
    void SetUp() override {
        JumpTest::SetUp();
        g_launches.clear();
        g_answers.clear();
        g_closes = 0;
        ExIdleHost h;
        h.post_close = [] { ++g_closes; };
        ex_set_idle_host(&h);
        ::mkdir(host("DOCS").c_str(), 0700);
        write_file("APP.EXE", {1});
        write_file("TOOL", {1});
        write_file("DOCS/NOTE.TXT", {'n'});
    }
    void TearDown() override {
        // Removed here because the test of a real program installs no hook and depends on the real
        // start.
        pf::sys_set_spawn_hook(nullptr);
        JumpTest::TearDown();
    }

    // Runs one calculation in a fresh piece.
    void run_calc(const std::string& code) {
        // The second calculation shows whether the piece went on: n starts at 0 and becomes 1 only
        // when the kernel gets past the jump.
        put_piece("P.L6R", {code, "n := 1"});
        ASSERT_EQ(open(R"(C:\P.L6R)"), 0);
        run();
    }

    // Looks for the words inside the text of each item of each dialog recorded so far, so a test
    // that runs twice has to clear the record in between.
    static bool alert_shown(const std::string& words) {
        for (const pf::UiShown& s : pf::ui_shown())
            for (const pf::UiShownItem& item : s.items)
                if (item.text.find(words) != std::string::npos) return true;
        return false;
    }
};

TEST_F(JumpOut, ProgramsDocumentsAndPrintingAreArgumentVectors) {
    pf::sys_set_spawn_hook(recording_spawn);
    // host("") ends in a slash: the program paths are built straight onto it, and the expected
    // folders cut it off with substr().
    const std::string c = host(""), docs = host("DOCS");
    const std::string app = c + "APP.EXE", tool = c + "TOOL", note = docs + "/NOTE.TXT";
    // The working folder is the document's folder when a document is named, and the program's
    // folder otherwise. A document without a program goes to xdg-open, and printing goes to lp,
    // where -- keeps a name that begins with a dash from being read as an option.
    struct Case {
        const char* calc;
        std::vector<std::vector<std::string>> argv;   // each launch
        std::string folder;
        int closes;
    } cases[] = {
        {R"(JumpOutReturn("C:\\APP", "C:\\DOCS\\NOTE.TXT"))", {{app, note}}, docs, 0},   // ".EXE" added
        {R"(JumpOutReturn("C:\\TOOL"))", {{tool}}, host("").substr(0, c.size() - 1), 0},  // runs as named
        {R"(JumpOut("", "C:\\DOCS\\NOTE.TXT"))", {{"xdg-open", note}}, docs, 1},
        {R"(JumpPrintReturn("", "C:\\DOCS\\NOTE.TXT"))", {{"lp", "--", note}}, docs, 0},
        {R"(JumpOut("C:\\APP.EXE"))", {{app}}, host("").substr(0, c.size() - 1), 1},
    };
    for (const Case& k : cases) {
        g_launches.clear();
        g_closes = 0;
        run_calc(k.calc);
        ASSERT_EQ(g_launches.size(), k.argv.size()) << k.calc;
        for (size_t i = 0; i < k.argv.size(); ++i) EXPECT_EQ(g_launches[i].argv, k.argv[i]) << k.calc;
        EXPECT_EQ(g_launches[0].folder, k.folder) << k.calc;
        EXPECT_EQ(g_closes, k.closes) << k.calc << ": JumpOut ends the run, the Return forms go on";
        EXPECT_EQ(value("n"), k.closes ? value("n") : 1) << k.calc;
        // Each row reuses the name P.L6R, and the piece resumes from its record file. Without the
        // close and the deletion the next row would start from the state the last one saved.
        close_current_piece(0);
        ::unlink(host("SAVES/P.rec").c_str());
    }
}

TEST_F(JumpOut, AProgramThatCannotRunFallsBackThenShowsTheShellError) {
    pf::sys_set_spawn_hook(recording_spawn);
    g_answers = {EACCES, EACCES};
    run_calc(R"(JumpOutReturn("C:\\APP.EXE", "C:\\DOCS\\NOTE.TXT"))");
    ASSERT_EQ(g_launches.size(), 2u) << "the program with its document, then alone";
    EXPECT_EQ(g_launches[1].argv, std::vector<std::string>{host("APP.EXE")});
    EXPECT_TRUE(alert_shown("Unable to execute due to shell error: 31."));
    close_current_piece(0);

    // The fallback starting the program is success.
    g_launches.clear();
    // A single refusal: the first attempt fails, and the second finds g_answers empty and gets 0.
    g_answers = {EACCES};
    pf::ui_clear_shown();
    ::unlink(host("SAVES/P.rec").c_str());
    run_calc(R"(JumpOutReturn("C:\\APP.EXE", "C:\\DOCS\\NOTE.TXT"))");
    EXPECT_EQ(g_launches.size(), 2u);
    EXPECT_FALSE(alert_shown("shell error"));
}

TEST_F(JumpOut, AnUnknownTypeOrAMissingProgramAsksWhereItIs) {
    pf::sys_set_spawn_hook(recording_spawn);
    run_calc(R"(JumpOutReturn("C:\\DOCS\\NOTE.TXT"))");
    EXPECT_TRUE(g_launches.empty()) << "not a program: nothing is started before the dialog";
    ASSERT_EQ(answers().titles.size(), 1u);
    EXPECT_EQ(answers().titles[0], "Where is NOTE.TXT?");
    close_current_piece(0);
    ::unlink(host("SAVES/P.rec").c_str());

    // The reset drops the first dialog's title, so the next check sees just its own. The first
    // dialog had no file queued and was cancelled; this one picks APP.EXE.
    answers() = DialogAnswers{};
    answers().files = {R"(C:\APP.EXE)"};
    run_calc(R"(JumpOutReturn("C:\\GONE.EXE"))");
    EXPECT_EQ(answers().titles, std::vector<std::string>{"Where is GONE.EXE?"});
    ASSERT_EQ(g_launches.size(), 1u);
    EXPECT_EQ(g_launches[0].argv, std::vector<std::string>{host("APP.EXE")});
}

TEST_F(JumpOut, AProgramNotFoundIsLookedForOnceMoreInTheFolderTheOtherNameGives) {
    pf::sys_set_spawn_hook(recording_spawn);
    write_file("DOCS/HELPER.EXE", {1});
    const std::string docs = host("DOCS");
    // Not beside the piece; the document's folder has it.
    run_calc(R"(JumpOutReturn("HELPER.EXE", "C:\\DOCS\\NOTE.TXT"))");
    ASSERT_EQ(g_launches.size(), 1u);
    EXPECT_EQ(g_launches[0].argv, (std::vector<std::string>{docs + "/HELPER.EXE", docs + "/NOTE.TXT"}));
    EXPECT_EQ(g_launches[0].folder, docs);
    EXPECT_TRUE(answers().titles.empty()) << "found without asking";
    close_current_piece(0);
    ::unlink(host("SAVES/P.rec").c_str());

    // A document named without a folder is looked for in the program's.
    g_launches.clear();
    // For printing, HELPER.EXE is not started; it only lends its folder, which turns NOTE.TXT into
    // C:\DOCS\NOTE.TXT.
    run_calc(R"(JumpPrintReturn("C:\\DOCS\\HELPER.EXE", "NOTE.TXT"))");
    ASSERT_EQ(g_launches.size(), 1u);
    EXPECT_EQ(g_launches[0].argv, (std::vector<std::string>{"lp", "--", docs + "/NOTE.TXT"}));
    EXPECT_TRUE(answers().titles.empty());
    close_current_piece(0);
    ::unlink(host("SAVES/P.rec").c_str());

    g_launches.clear();
    run_calc(R"(JumpOut("", "NOTE.TXT"))");
    EXPECT_TRUE(g_launches.empty()) << "no folder named: nowhere new to look";
    EXPECT_EQ(answers().titles, std::vector<std::string>{"Where is NOTE.TXT?"});
}

TEST_F(JumpOut, APathThatCannotNameAFileDropsTheRequest) {
    pf::sys_set_spawn_hook(recording_spawn);
    run_calc(R"(JumpOutReturn("C:\APP.EXE", "C:\DOCS\a\"b"))");
    EXPECT_TRUE(g_launches.empty());
    EXPECT_TRUE(answers().titles.empty());
    EXPECT_EQ(answers().alerts, 0);
    EXPECT_EQ(value("n"), 1) << "the piece goes on";
}

TEST_F(JumpOut, ANonTrustingRunStartsNothing) {
    pf::sys_set_spawn_hook(recording_spawn);
    inet_test_set_trust_mode(1);
    // The three forms stand in one piece, so n reaching 1 shows that each refusal let the run
    // continue, JumpOut's included.
    put_piece("P.L6R", {R"(JumpOut("C:\\APP.EXE"))", R"(JumpOutReturn("C:\\APP.EXE"))",
                        R"(JumpPrintReturn("", "C:\\DOCS\\NOTE.TXT"))", "n := 1"});
    ASSERT_EQ(open(R"(C:\P.L6R)"), 0);
    run();
    inet_test_set_trust_mode(0);
    EXPECT_TRUE(g_launches.empty());
    for (const char* f : {"JumpOut not allowed", "JumpOutReturn not allowed", "JumpPrintReturn not allowed"})
        EXPECT_TRUE(alert_shown(f)) << f;
    EXPECT_EQ(value("n"), 1) << "the piece goes on";
    EXPECT_EQ(g_closes, 0);
}

TEST_F(JumpOut, ARealProgramGetsAShellsMetacharactersAsOneArgument) {
    const std::string out = root + "/argrec.out";
    ::setenv("L6_ARGREC_OUT", out.c_str(), 1);
    pf::sys_map_drive('E', std::string(L6_ARGREC).substr(0, std::string(L6_ARGREC).rfind('/')));
    const std::string name = std::string(L6_ARGREC).substr(std::string(L6_ARGREC).rfind('/') + 1);
    write_file("DOCS/a b;$(id)'c", {'x'});
    run_calc("JumpOutReturn(\"E:\\\\" + name + "\", \"C:\\\\DOCS\\\\a b;$(id)'c\")");
    // The program writes its file by itself, so it has to be finished before the file is read. The
    // bound on the loop turns a program that never ends into a failed check below instead of a
    // test that hangs.
    for (int n = 0; n < 1000000 && pf::sys_spawn_running() > 0; ++n) {
        pf::sys_spawn_reap();
        sched_yield();
    }
    ::unsetenv("L6_ARGREC_OUT");
    EXPECT_EQ(pf::sys_spawn_running(), 0);
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    // Two lines in all: the working folder, then the document's path. A shell would have split the
    // path at the blank and the semicolon and replaced $(id) with a command's output.
    EXPECT_EQ(text, host("DOCS") + "\n" + host("DOCS") + "/a b;$(id)'c\n");
}

}  // namespace jumpout_t
}  // namespace jumptest
