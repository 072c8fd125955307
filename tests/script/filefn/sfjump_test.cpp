// Jumps, resumes and quits on a recording double of the piece-jumps hooks:
// each function posts one deferred request and ends the expression, and
// the work happens in the next kernel step.
#include "flow/exidle.h"
#include "flow/exksvc.h"
#include "tests/script/filefn/fffix.h"

namespace fftest {
namespace {

// What the double saw.
struct JumpLog {
    // One entry for a hook call, in the order of the calls; the first word tells the hook and "-"
    // stands for a null argument.
    std::vector<std::string> calls;
    MemHandle list = 0;           // the list of the last store_refs
    int peek_answer = 0;          // jmpstk_peek_file: 1 with a piece named "BACK.L6R"
};
// The hooks are plain functions with no object to carry state, so they share this log. SetUp
// resets it for each test.
JumpLog g_log;

// A null spec gives "-" and not an empty text, so the log tells a missing file from one with an
// empty path.
std::string path_of(FileSpec* s) {
    if (!s) return "-";
    char p[300] = "";
    fsp_get_path(s, p, sizeof p);
    return p;
}

// Writes both paths into the list as items 1 and 2, with the closing NUL counted in the length.
// The handle is kept so that a test can look into the list while its request is still waiting.
int store_refs(MemHandle list, FileSpec* piece, FileSpec* records) {
    g_log.list = list;
    g_log.calls.push_back("store " + path_of(piece) + " " + path_of(records));
    std::string a = path_of(piece), b = path_of(records);
    tagl_set_item(list, 1, a.c_str(), static_cast<uint32_t>(a.size()) + 1);
    tagl_set_item(list, 2, b.c_str(), static_cast<uint32_t>(b.size()) + 1);
    return 0;
}

// Rebuilds the two specs from the items store_refs wrote. The paths seen by the jump have
// therefore travelled through the posted list and were not passed along directly.
int load_refs(MemHandle list, FileSpec** piece, FileSpec** records) {
    char a[300] = "", b[300] = "";
    // The pointer is used only between lock and unlock, and both texts are copied to local buffers
    // before the unlock.
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(list));
    uint32_t n = static_cast<uint32_t>(mem_get_size(list));
    tagl_get_item_text(p, n, 1, a, sizeof a);
    tagl_get_item_text(p, n, 2, b, sizeof b);
    mem_unlock(list);
    fsp_new_from_path(a, piece);
    fsp_new_from_path(b, records);
    return 0;
}

int to_piece(SfJumpRequest* r) {
    g_log.calls.push_back("jump " + path_of(r->piece) + " " + path_of(r->records) + " " +
                          (r->variables ? r->variables : "-") + " " + std::to_string(r->flags));
    // Fills the spare spec with a path found nowhere else in these tests. When it turns up in the
    // push entry, the return point was taken from the spare spec and not from the jump's target.
    fsp_set_path(r->spare, "C:\\COURSE.L6R");
    return 1;
}

int push(FileSpec* piece, FileSpec* records, const char* vars) {
    g_log.calls.push_back("push " + path_of(piece) + " " + path_of(records) + " " + (vars ? vars : "-"));
    return 1;
}

// Hands out one fixed return point with the variables "x*", which the ResumeFile test expects to
// find unchanged in its jump.
int pop(FileSpec** piece, FileSpec** records, char* vars, int size) {
    g_log.calls.push_back("pop");
    fsp_new_from_path("D:\\BACK.L6R", piece);
    fsp_new_from_path("D:\\SAVES\\BACK.REC", records);
    std::snprintf(vars, static_cast<size_t>(size), "x*");
    return 1;
}

int read_file(FileSpec* spec) {
    g_log.calls.push_back("read " + path_of(spec));
    return 1;
}

// The answer is set by the test; with 0 the caller's piece pointer is left as it was.
int peek_file(FileSpec* spec, FileSpec** piece) {
    g_log.calls.push_back("peek " + path_of(spec));
    if (g_log.peek_answer) fsp_new_from_path("D:\\BACK.L6R", piece);
    return g_log.peek_answer;
}

// Sets just the name, so the folder remains the caller's choice: D:\other leads to
// D:\other\RESUME.LM0.
int make_resume_spec(FileSpec* spec) { return fsp_set_name(spec, "RESUME.LM0"); }

// Hooks not assigned here keep the defaults of SfServices. The object has static storage, so the
// pointer given to evsf_set_services stays valid for all the tests.
const SfServices kJumpDouble = [] {
    SfServices s;
    s.jmpfsp_store_refs = store_refs;
    s.jmpfsp_load_refs = load_refs;
    s.jmp_to_piece = to_piece;
    s.jmpstk_push = push;
    s.jmpstk_pop = pop;
    s.jmpstk_read_file = read_file;
    s.jmpstk_peek_file = peek_file;
    s.jmp_make_resume_spec = make_resume_spec;
    return s;
}();

class SfJump : public SfFileTest {
protected:
    void SetUp() override {
        SfFileTest::SetUp();
        g_log = JumpLog{};
        // Set for each test, since one of them replaces the hooks with null.
        evsf_set_services(&kJumpDouble);
    }
    // A call, and whether it ended the expression.
    SfCall run_call(const char* name, const std::vector<SfArg>& args, bool* ended = nullptr) {
        // Clears an error left from before, which would be mistaken for this call ending the
        // expression.
        ev_set_error(0);
        SfCall c = call(name, args);
        if (ended) *ended = ev_get_error() == EVR_ERR_ABANDONED;
        // The abandoned state has been read by now and must not leak into the next call of the
        // same test.
        ev_set_error(0);
        return c;
    }
};

// The tags of a list in their order, with item 3's bytes.
std::vector<int> tags_of(MemHandle list, std::string* item3) {
    std::vector<int> tags;
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(list));
    uint32_t size = static_cast<uint32_t>(mem_get_size(list));
    // An item is a 2-byte tag, a 2-byte length and the bytes, padded to an even count. A length of
    // 5 moves on by 4 + 6 = 10. Tag 0 ends the list, and the bound keeps the header read inside
    // the block.
    for (uint32_t at = 0; at + 4 <= size;) {
        uint16_t tag = mem_get_u16(p + at), len = mem_get_u16(p + at + 2);
        if (!tag) break;
        tags.push_back(tag);
        // Copies by length and not up to a NUL, so the caller can check that the closing NUL is
        // part of the item.
        if (tag == 3) item3->assign(reinterpret_cast<const char*>(p + at + 4), len);
        at += 4 + ((len + 1u) & ~1u);
    }
    mem_unlock(list);
    return tags;
}

TEST_F(SfJump, NoNameShowsAlert28Variant1) {
    // No argument, an empty one and a path that ends at a folder all count as having no name.
    for (const std::vector<SfArg>& args : {std::vector<SfArg>{}, {""}, {"D:\\folder\\"}}) {
        trace().clear();
        // Starts as the opposite of what is expected, so the check below cannot pass on an unset
        // flag.
        bool ended = true;
        EXPECT_EQ(run_call("JumpFile", args, &ended).text, "0");
        EXPECT_FALSE(ended);
        EXPECT_EQ(alerts(), std::vector<std::string>{"28 1"});
        EXPECT_EQ(exk_request_pending(), 0);
    }
}

TEST_F(SfJump, JumpFileReturnPostsItsListAndPushesAReturnPoint) {
    bool ended = false;
    EXPECT_EQ(run_call("JumpFileReturn", {"D:\\NEXT.L6R", "a*,b"}, &ended).text, "0");
    EXPECT_TRUE(ended);
    EXPECT_NE(exk_request_pending(), 0);
    std::string item3;
    ASSERT_NE(g_log.list, 0u);
    // Items 1 and 2 come from the store_refs double; the function itself adds 4 and then 3, the
    // variables. The list is read before the step runs, while the request is pending.
    EXPECT_EQ(tags_of(g_log.list, &item3), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(item3, std::string("a*,b\0", 5));
    run(1);
    // Only the store belongs to the call itself; the jump and the push wait for the kernel step.
    // The jump carries flags 4, and the push names the spare spec's piece with the same records
    // file and variables.
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{
                               "store D:\\NEXT.L6R D:\\SAVES\\USER.REC",
                               "jump D:\\NEXT.L6R D:\\SAVES\\USER.REC a*,b 4",
                               "push C:\\COURSE.L6R D:\\SAVES\\USER.REC a*,b",
                           }));
    EXPECT_EQ(alerts(), std::vector<std::string>{});
}

TEST_F(SfJump, JumpFileNamesItsRecordsFolderAndPushesNothing) {
    EXPECT_EQ(run_call("JumpFile", {"D:\\NEXT.L6R", "", "D:\\recs\\new"}).text, "0");
    // Checked before the step runs, so the folder is made by the call and not by the deferred
    // work.
    EXPECT_TRUE(std::filesystem::is_directory(host_d("recs/new")));
    run(1);
    // The empty second argument reaches the jump as null variables, the records path ends in a
    // backslash to mark a folder, and the flags are 0.
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{
                               "store D:\\NEXT.L6R D:\\recs\\new\\",
                               "jump D:\\NEXT.L6R D:\\recs\\new\\ - 0",
                           }));
}

TEST_F(SfJump, ASecondRequestInOneStepIsDropped) {
    run_call("JumpFile", {"D:\\ONE.L6R"});
    run_call("JumpFile", {"D:\\TWO.L6R"});
    run_call("Quit", {1});
    run(1);
    // Both JumpFile calls store their references, but one jump follows, the first: two stores and
    // a jump make three entries. Quit finds the request taken as well.
    ASSERT_EQ(g_log.calls.size(), 3u);
    EXPECT_EQ(g_log.calls[2], "jump D:\\ONE.L6R D:\\SAVES\\USER.REC - 0");
    EXPECT_EQ(exk_request_pending(), 0);
}

TEST_F(SfJump, NonTrustingJumpFileReturnIsRefusedAndJumpFileMakesNoFolder) {
    trusting(false);
    bool ended = true;
    EXPECT_EQ(run_call("JumpFileReturn", {"D:\\NEXT.L6R"}, &ended).text, "0");
    EXPECT_FALSE(ended);
    EXPECT_EQ(alerts(), std::vector<std::string>{"240 9"});
    EXPECT_EQ(exk_request_pending(), 0);
    // Without trust JumpFile still posts its jump, but the records folder is left unmade. That is
    // checked after the call and again after the step, as either could make it.
    EXPECT_EQ(run_call("JumpFile", {"D:\\NEXT.L6R", "", "D:\\recs\\new"}, &ended).text, "0");
    EXPECT_TRUE(ended);
    EXPECT_FALSE(std::filesystem::exists(host_d("recs")));
    EXPECT_NE(exk_request_pending(), 0);
    run(1);
    EXPECT_FALSE(std::filesystem::exists(host_d("recs")));
}

TEST_F(SfJump, WithoutTheJumpModuleNothingIsPosted) {
    // With no hooks at all the functions give their zero or empty answer, leave the expression
    // running and post nothing.
    evsf_set_services(nullptr);
    bool ended = true;
    EXPECT_EQ(run_call("JumpFile", {"D:\\NEXT.L6R"}, &ended).text, "0");
    EXPECT_EQ(run_call("ResumeFile", {}, &ended).text, "0");
    EXPECT_FALSE(ended);
    EXPECT_EQ(exk_request_pending(), 0);
    EXPECT_EQ(run_call("ResumeFileName", {}).text, "");
}

TEST_F(SfJump, ResumeFileNameReadsTheTopReturnPoint) {
    EXPECT_EQ(run_call("ResumeFileName", {}).text, "");
    g_log.peek_answer = 1;
    // Of the path D:\BACK.L6R only the name is returned. The argument changes the folder searched;
    // without it the records folder is used, as the two peek entries show.
    EXPECT_EQ(run_call("ResumeFileName", {"D:\\other"}).text, "BACK.L6R");
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"peek D:\\SAVES\\RESUME.LM0", "peek D:\\other\\RESUME.LM0"}));
    EXPECT_EQ(exk_request_pending(), 0);
}

TEST_F(SfJump, ResumeFileJumpsExactlyAndDeletesTheResumeFile) {
    // The doubles never touch the disk, so a real file is needed to show that the resume deletes
    // it.
    put("SAVES/RESUME.LM0", "stack");
    bool ended = false;
    EXPECT_EQ(run_call("ResumeFile", {}, &ended).text, "0");
    EXPECT_TRUE(ended);
    run(1);
    // The piece, records and variables come from the popped return point, so nothing is stored or
    // pushed. The flags are 8 here, not the 4 of JumpFileReturn.
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"read D:\\SAVES\\RESUME.LM0", "pop",
                                                     "jump D:\\BACK.L6R D:\\SAVES\\BACK.REC x* 8"}));
    EXPECT_FALSE(std::filesystem::exists(host_d("SAVES/RESUME.LM0")));
}

// ---- Quit and QuitRestart ----------------------------------------------------------------

std::vector<std::string> g_quit;

class SfJumpQuit : public SfJump {
protected:
    void SetUp() override {
        SfJump::SetUp();
        g_quit.clear();
        ExkServices s;
        // The restart argument goes into the log, which is how "return 0" of Quit is told from
        // "return 1" of QuitRestart.
        s.return_to_caller = [](int restart) {
            g_quit.push_back("return " + std::to_string(restart));
            return 1;
        };
        s.save_resume_file = [] { g_quit.push_back("save resume"); };
        exk_set_services(&s);
        ExIdleHost h;
        h.post_close = [] { g_quit.push_back("close"); };
        ex_set_idle_host(&h);
    }
};

TEST_F(SfJumpQuit, OptionsTwoAndThreeEndThePieceAsOneDoes) {
    struct Row {
        std::vector<SfArg> args;
        std::vector<std::string> seen;
    };
    // No option and option 0 return to the caller. Options 1 to 3 save the resume file first and
    // then close.
    const Row rows[] = {
        {{}, {"return 0"}},
        {{0}, {"return 0"}},
        {{1}, {"save resume", "close"}},
        {{2}, {"save resume", "close"}},
        {{3}, {"save resume", "close"}},
    };
    for (const Row& r : rows) {
        g_quit.clear();
        bool ended = false;
        EXPECT_EQ(run_call("Quit", r.args, &ended).text, "0");
        EXPECT_TRUE(ended);
        // Works off the request before the next row; while one is pending, a further one would be
        // dropped.
        run(1);
        EXPECT_EQ(g_quit, r.seen) << testing::PrintToString(r.args.size());
    }
}

TEST_F(SfJumpQuit, QuitRestartAsksToRestart) {
    bool ended = false;
    EXPECT_EQ(run_call("QuitRestart", {}, &ended).text, "0");
    EXPECT_TRUE(ended);
    run(1);
    EXPECT_EQ(g_quit, std::vector<std::string>{"return 1"});
}

}  // namespace
}  // namespace fftest
