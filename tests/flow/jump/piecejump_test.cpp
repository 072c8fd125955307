// Jumps between two pieces run by the kernel: a jump with return and the
// way back, the resume file a quit leaves, the search for the target, the
// Open dialog for a missing one, the variable patterns and damaged resume
// files.
#include "jumpfix.h"

#include "flow/exidle.h"
#include "store/fref.h"
#include "testkit/piece.h"

namespace jumptest {
namespace piecejump_t {

int g_closes = 0;

class PieceJump : public JumpTest {
protected:
    void SetUp() override {
        JumpTest::SetUp();
        g_closes = 0;
        ExIdleHost h;
        h.post_close = [] { ++g_closes; };
        ex_set_idle_host(&h);
    }

    bool resume_exists() { return exists("SAVES/RESUME.LM0"); }

    // A user variable's text in the running piece.
    static std::string text(const char* name) {
        int id = var_find_in_file(static_cast<uint32_t>(OPEN_PIECE_SLOT) << 16, name);
        ScriptValue v;
        exvar_get_value(static_cast<uint32_t>(OPEN_PIECE_SLOT) << 16, id, 0, &v);
        std::string s = exvar_lock_text(&v);
        exvar_unlock_text(&v);
        return s;
    }

    static uint16_t pending_transition_flag() {
        uint8_t* b = nullptr;
        if (!fx_lock_pending(&b)) return 0;
        uint16_t flag = mem_get_u16(b + FX_PENDING_FLAG);
        fx_unlock_pending();
        return flag;
    }
};

// The pattern score* works in both directions. A leaves with 5, B starts with that 5 and makes it
// 50, and Quit(0) goes back to A, which computes 51. B's last calculation does not run, and n is
// not covered by the pattern in the first place.
TEST_F(PieceJump, JumpWithReturnAndQuitResumesTheCallerWithTheTargetsScore) {
    put_piece("A.L6R", {"score := 5", "JumpFileReturn(\"B\", \"score*\")", "n := score + 1"});
    put_piece("B.L6R", {"score := score * 10", "Quit(0)", "n := 99"});
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    run();
    EXPECT_EQ(running_name(), "A.L6R");
    EXPECT_EQ(value("score"), 50) << "B took A's score and gave its own back";
    EXPECT_EQ(value("n"), 51) << "A went on after the icon that jumped";
    EXPECT_TRUE(jmpstk_is_empty());
    EXPECT_FALSE(resume_exists());
    EXPECT_EQ(pending_transition_flag(), 1) << "the leave transition was noted for the next screen";
    EXPECT_TRUE(exists("SAVES/B.rec")) << "B ran with its own user record file";
    EXPECT_EQ(g_closes, 0);
}

// Quit(1) ends the run while A's return point is still on the stack, so the stack goes to the file
// with B, the piece that quit, on top and A below it. The second half reads that file from two
// later pieces: ResumeFileName() leaves it in place, and ResumeFile() consumes it.
TEST_F(PieceJump, QuitWithAReturnPointWritesTheResumeFileThatResumeFileReopens) {
    put_piece("A.L6R", {"JumpFileReturn(\"B\")"});
    put_piece("B.L6R", {"score := 7", "Quit(1)"});
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    run();
    EXPECT_EQ(g_closes, 1) << "Quit(1) ends the run";
    ASSERT_TRUE(resume_exists());
    FileSpec* resume = resume_in_saves();
    FileSpec* top = nullptr;
    ASSERT_EQ(jmpstk_peek_file(resume, &top), 1);
    char name[100] = "";
    fsp_get_name(top, name, sizeof name);
    EXPECT_STREQ(name, "B.L6R") << "the piece that quit is on top";
    fsp_release(top);
    fsp_release(resume);
    close_current_piece(0);
    // The stack in memory is dropped, so what C and D find can come only from the file.
    jmpstk_free();

    // A later run names and reopens the piece of the top return point.
    vars.push_back({"where", 0});
    put_piece("C.L6R", {"where := ResumeFileName()"});
    ASSERT_EQ(open(R"(C:\C.L6R)"), 0);
    run();
    EXPECT_EQ(text("where"), "B.L6R");
    close_current_piece(0);
    put_piece("D.L6R", {"ResumeFile()"});
    ASSERT_EQ(open(R"(C:\D.L6R)"), 0);
    // Steps singly and stops once B is running. A full run() would go on into B's Quit(1), which
    // writes the resume file again and would spoil the checks below.
    for (int n = 0; n < 100 && running_name() == "D.L6R"; ++n) exk_step();
    EXPECT_EQ(running_name(), "B.L6R");
    EXPECT_FALSE(resume_exists()) << "ResumeFile deletes the file";
    EXPECT_EQ(jmpstk_depth(), 1) << "A's return point is still below";
}

TEST_F(PieceJump, QuitWithEmptyStackAndNoResumeOptionLeavesNoFile) {
    // The false gives a root that does not resume, so neither of the two reasons for writing a
    // resume file holds: there is no return point and no resuming piece.
    put_piece("A.L6R", {"Quit(1)"}, false);
    write_file("SAVES/RESUME.LM0", {1, 2, 3});
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    run();
    EXPECT_FALSE(resume_exists()) << "an old resume file is deleted";
}

TEST_F(PieceJump, ANonTrustingRunNeitherWritesNorDeletesTheResumeFile) {
    // This piece does resume, so in a trusting run Quit(1) would replace the three bytes.
    // Comparing the contents catches a rewritten file as well as a deleted one.
    put_piece("A.L6R", {"Quit(1)"});
    write_file("SAVES/RESUME.LM0", {1, 2, 3});
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    inet_test_set_trust_mode(1);
    run();
    inet_test_set_trust_mode(0);
    EXPECT_EQ(read_file("SAVES/RESUME.LM0"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PieceJump, TheTargetIsSearchedWithTheExtensionsThatMayHoldAPiece) {
    put_piece("B.L6R", {"n := 1"});
    // An .EXE counts as a target only when it holds a piece, so the table needs both kinds:
    // BOUND.EXE is built from a piece, and PLAIN.EXE is 100 bytes of x.
    tk::PieceOptions bound;
    bound.exe_prefix = 64;
    write_file("BOUND.EXE", tk::tk_piece_file(bound));
    write_file("PLAIN.EXE", std::vector<uint8_t>(100, 'x'));
    // A result of 0 means found and 2 means not found. With exact set, the name is tried as it
    // stands; without it, C:\B may be completed to B.L6R.
    struct Case {
        const char* path;
        int exact;
        int result;
        const char* found;
    } cases[] = {
        {R"(C:\B)", 0, 0, "B.L6R"},
        {R"(C:\B.L6R)", 1, 0, "B.L6R"},
        {R"(C:\B)", 1, 2, ""},            // exact: no extension is added
        {R"(C:\BOUND)", 0, 0, "BOUND.EXE"},
        {R"(C:\PLAIN)", 0, 2, ""},        // a program without a bound piece
        {R"(C:\NONE)", 0, 2, ""},
    };
    for (const Case& c : cases) {
        FileSpec* s = spec(c.path);
        FileSpec* out = nullptr;
        EXPECT_EQ(jmp_find_target(s, &out, c.exact), c.result) << c.path;
        char name[100] = "";
        if (out) fsp_get_name(out, name, sizeof name);
        EXPECT_STREQ(name, c.found) << c.path;
        fsp_release(out);
        fsp_release(s);
    }
    FileSpec* url = nullptr;
    ASSERT_EQ(fsp_new_url_from_text("http://example.org/course/B", &url), 0);
    FileSpec* out = nullptr;
    // The name changes from B to B.lqm even with exact set to 1, so that argument does not hold
    // back the change for a web address.
    EXPECT_EQ(jmp_find_target(url, &out, 1), 0);
    char name[100] = "";
    fsp_get_name(out, name, sizeof name);
    EXPECT_STREQ(name, "B.lqm") << "a web piece is its packaged map";
    fsp_release(out);
    fsp_release(url);
}

TEST_F(PieceJump, AMissingTargetAsksWhereItIs) {
    put_piece("A.L6R", {"JumpFile(\"NOPE\")", "n := 1"});
    put_piece("B.L6R", {"n := 2"});
    // Cancelled: A goes on.
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    run();
    EXPECT_EQ(running_name(), "A.L6R");
    EXPECT_EQ(value("n"), 1);
    ASSERT_EQ(answers().titles.size(), 1u);
    EXPECT_EQ(answers().titles[0], "Where is NOPE?");
    // Without the close and the deletion of the record file, the second pass would resume A past
    // its jump and the dialog would not come up again.
    close_current_piece(0);
    ::unlink(host("SAVES/A.rec").c_str());

    // A file chosen: the jump goes there.
    answers().files = {R"(C:\B.L6R)"};
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    run();
    EXPECT_EQ(running_name(), "B.L6R");
    EXPECT_EQ(value("n"), 2);
}

// JUNK.L6R exists, so the search accepts it and A is left before the target proves unreadable.
// Going back therefore means opening A again from its saved state: n is 3 when A leaves and 4 at
// the end. A lost state would leave n without the 3 to add to.
TEST_F(PieceJump, ATargetThatIsNoPieceAsksAgainOrReopensTheCaller) {
    put_piece("A.L6R", {"n := 3", "JumpFile(\"JUNK.L6R\")", "n := n + 1"});
    put_piece("B.L6R", {"n := 2"});
    write_file("JUNK.L6R", std::vector<uint8_t>(600, 0x5A));
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    run();
    EXPECT_EQ(running_name(), "A.L6R") << "cancel: the caller is opened again";
    EXPECT_EQ(value("n"), 4) << "with its saved state, going on after the jump";
    EXPECT_EQ(g_closes, 0);
    close_current_piece(0);
    ::unlink(host("SAVES/A.rec").c_str());

    answers() = DialogAnswers{};
    answers().files = {R"(C:\B.L6R)"};
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    run();
    EXPECT_EQ(running_name(), "B.L6R");
    EXPECT_EQ(value("n"), 2);
}

// The Open dialog for the target takes the caller's file away, then is
// cancelled: the caller cannot be opened again.
std::string g_caller_file;
// Recognises the Open dialog by its FILEDLG_TYPES item and deletes the file just then, when A has
// already been left. answer_modal() then cancels, since no file is queued.
void remove_caller_then_cancel(pf::HWND w, const pf::UiShown& shown, void* data) {
    bool file_dialog = false;
    for (const pf::UiShownItem& i : shown.items) file_dialog |= i.id == pf::FILEDLG_TYPES;
    if (file_dialog) ::unlink(g_caller_file.c_str());
    answer_modal(w, shown, data);
}

TEST_F(PieceJump, ACallerThatCannotBeReopenedEndsTheRunWithTheErrorShown) {
    put_piece("A.L6R", {"JumpFile(\"JUNK.L6R\")", "n := 1"});
    write_file("JUNK.L6R", std::vector<uint8_t>(600, 0x5A));
    g_caller_file = host("A.L6R");
    pf::ui_set_modal_hook(remove_caller_then_cancel, nullptr);
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    run();
    EXPECT_EQ(g_closes, 1) << "the run ends rather than going on without a piece";
    EXPECT_EQ(open_current_slot(), 0);
    EXPECT_GE(answers().alerts, 2) << "the target's error and the caller's";
}

TEST_F(PieceJump, PatternsSplitAtCommasAndMatchWholeNames) {
    // Blanks before a pattern are dropped. The backslash in \*x is kept by the split and gets its
    // meaning only in jmp_name_matches().
    EXPECT_EQ(jmp_split_patterns("score*, n,  a?c,\\*x"),
              (std::vector<std::string>{"score*", "n", "a?c", "\\*x"}));
    EXPECT_TRUE(jmp_split_patterns("").empty());
    // The rows pin down the matching: case is ignored (a* takes Apple), ? stands for exactly one
    // character (a?c takes neither ac nor abbc), an escaped star is a plain star, and the pattern
    // has to cover the whole name (score does not take scores).
    struct Case {
        const char* pattern;
        const char* name;
        int match;
    } cases[] = {
        {"a*", "alpha", 1}, {"a*", "Apple", 1}, {"a*", "ba", 0},      {"a?c", "abc", 1},
        {"a?c", "ac", 0},   {"a?c", "abbc", 0}, {"\\*x", "*x", 1},    {"\\*x", "ax", 0},
        {"score", "score", 1}, {"score", "scores", 0}, {"*", "anything", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(jmp_name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(PieceJump, CapturedVariablesAreThePatternsMatchesAndTheLearnersName) {
    vars = {{"alpha", 1}, {"abc", 2}, {"other", 3}};
    put_piece("A.L6R", {"alpha := 1"});
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    JmpVariables list;
    ASSERT_EQ(jmp_capture_variables("a*", &list), 0);
    std::vector<std::string> names;
    for (const JmpVariable& v : list) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "abc", "UserName", "FirstName", "OrigWorkingDirectory"}));
    jmp_free_variables(&list);
    inet_test_set_trust_mode(1);
    // Since matching ignores case, o* also fits OrigWorkingDirectory. Its absence below therefore
    // comes from the trust mode and not from the pattern.
    ASSERT_EQ(jmp_capture_variables("o*", &list), 0);
    inet_test_set_trust_mode(0);
    names.clear();
    for (const JmpVariable& v : list) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"other", "UserName", "FirstName"})) << "a non-trusting run";
    jmp_free_variables(&list);
}

// The element at `i` of a list value as an integer (-1 when none); with
// `inner`, the first element of the list there.
int32_t element(const ScriptValue* list, int32_t i, bool inner = false) {
    ScriptValue e, f;
    // Both values are cleared before use because f is freed at the end even when it was never
    // filled, as with inner false.
    ev_value_clear(&e);
    ev_value_clear(&f);
    if (list_value_get_at(list, i, &e) != 0) return -1;
    int32_t r = inner ? (list_value_get_at(&e, 1, &f) == 0 ? ev_get_int(&f) : -1) : ev_get_int(&e);
    ev_value_free(&f);
    ev_value_free(&e);
    return r;
}

TEST_F(PieceJump, CarriedListsAreNewListsThatShareNothingWithTheLeavingPiece) {
    vars = {{"lst", 0}};
    // Positions in a list count from 1, so element 2 is the inner list and element(carried, 2,
    // true) reads its 2.
    put_piece("A.L6R", {"lst := [1, [2, 3]]"});
    ASSERT_EQ(open(R"(C:\A.L6R)"), 0);
    run();
    JmpVariables list;
    ASSERT_EQ(jmp_capture_variables("lst", &list), 0);
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(list[0].name, "lst");
    const ScriptValue* carried = &list[0].value;
    ASSERT_EQ(element(carried, 1), 1);
    ASSERT_EQ(element(carried, 2, true), 2);

    // The leaving piece changes its list, and the list inside it.
    const uint32_t scope = static_cast<uint32_t>(OPEN_PIECE_SLOT) << 16;
    ScriptValue own, inner, seven, ninety_nine;
    ev_value_clear(&own);
    ev_value_clear(&inner);
    exvar_get_value(scope, var_find_in_file(scope, "lst"), 0, &own);
    ASSERT_EQ(list_value_get_at(&own, 2, &inner), 0);
    ev_value_set_int(7, &seven);
    ev_value_set_int(99, &ninety_nine);
    ASSERT_EQ(list_value_set_at(&own, 1, &seven), 0);
    // inner refers to the list held inside own. The 99 read back through own below proves that the
    // change reached it; without that, the checks on the carried list would prove nothing.
    ASSERT_EQ(list_value_set_at(&inner, 1, &ninety_nine), 0);
    ev_value_free(&inner);
    EXPECT_EQ(element(&own, 2, true), 99);

    EXPECT_EQ(element(carried, 1), 1) << "the carried list is its own";
    EXPECT_EQ(element(carried, 2, true), 2) << "and so is the list inside it";
    jmp_free_variables(&list);
}

// ---- the resume file's checks ----

std::vector<uint8_t> list_bytes(MemHandle list) {
    const auto* p = static_cast<const uint8_t*>(mem_lock(list));
    std::vector<uint8_t> out(p, p + tagl_get_size(p, static_cast<uint32_t>(mem_get_size(list))));
    mem_unlock(list);
    return out;
}

// A stack block from its items (tag, bytes).
std::vector<uint8_t> stack_of(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& items) {
    MemHandle l = tagl_create();
    for (const auto& [tag, data] : items) tagl_set_item(l, tag, data.data(), static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> out = list_bytes(l);
    tagl_free(l);
    return out;
}

std::vector<uint8_t> ref_of(const char* path) {
    FileSpec* s = nullptr;
    fsp_new_from_path(path, &s);
    StoredFileRef* r = fsp_new_fileref();
    fsp_fileref_set_from_spec(r, s);
    // The size is asked for first, so the buffer is exactly as large as the form that
    // xfsp_fileref_write() puts into it; both calls take the same last argument.
    std::vector<uint8_t> out(xfsp_fileref_stored_size(r, 0));
    xfsp_fileref_write(r, out.data(), 0);
    fsp_free_fileref(r);
    fsp_release(s);
    return out;
}

// A return point has the same form as the stack around it, a tagged list: item 1 is the piece, 2
// its record file and 3 the variable patterns with a closing NUL. Its bytes become one item of the
// stack.
std::vector<uint8_t> point_of(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& items) {
    return stack_of(items);
}

TEST_F(PieceJump, DamagedResumeFilesAreIgnoredWhole) {
    const std::vector<uint8_t> piece = ref_of(R"(C:\B.L6R)"), records = ref_of(R"(C:\SAVES\B.rec)");
    // Depths are two bytes, low byte first, and signed: {1, 0} is 1 and {0xFF, 0xFF} is -1.
    const std::vector<uint8_t> depth1 = {1, 0}, depth2 = {2, 0}, minus = {0xFF, 0xFF};
    const std::vector<uint8_t> good = point_of({{1, piece}, {2, records}, {3, {'x', '*', 0}}});
    const std::vector<uint8_t> no_nul = point_of({{1, piece}, {2, records}, {3, {'x', '*'}}});
    const std::vector<uint8_t> one_ref = point_of({{1, piece}});
    const std::vector<uint8_t> bad_ref = point_of({{1, piece}, {2, {1, 2, 3}}});
    // In the stack, item 1 is the depth and item 101 the first point. One bad part is enough to
    // refuse the whole file, even when the depth itself is right.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int read;
    } cases[] = {
        {"well formed", stack_of({{1, depth1}, {101, good}}), 1},
        {"empty stack", stack_of({{1, {0, 0}}}), 1},
        {"empty file", {}, 0},
        {"not a list", std::vector<uint8_t>(40, 0xEE), 0},
        {"no depth", stack_of({{101, good}}), 0},
        {"negative depth", stack_of({{1, minus}}), 0},
        {"depth beyond the points", stack_of({{1, depth2}, {101, good}}), 0},
        {"point not a list", stack_of({{1, depth1}, {101, {9, 9, 9}}}), 0},
        {"point without records", stack_of({{1, depth1}, {101, one_ref}}), 0},
        {"damaged reference", stack_of({{1, depth1}, {101, bad_ref}}), 0},
        {"variables without NUL", stack_of({{1, depth1}, {101, no_nul}}), 0},
    };
    FileSpec* resume = resume_in_saves();
    for (const Case& c : cases) {
        write_file("SAVES/RESUME.LM0", c.bytes);
        EXPECT_EQ(jmpstk_read_file(resume), c.read) << c.what;
        FileSpec* top = nullptr;
        int peeked = jmpstk_peek_file(resume, &top);
        fsp_release(top);
        // An empty stack is read successfully but has no top to peek at. The size test separates
        // that short block from the one that holds a point.
        EXPECT_EQ(peeked, c.read && c.bytes.size() > 8 ? 1 : 0) << c.what;
    }
    fsp_release(resume);
}

TEST_F(PieceJump, TheStackPushesPopsAndSurvivesItsFile) {
    FileSpec* a = spec(R"(C:\A.L6R)");
    FileSpec* ra = spec(R"(C:\SAVES\A.rec)");
    FileSpec* b = spec(R"(C:\B.L6R)");
    FileSpec* rb = spec(R"(C:\SAVES\B.rec)");
    ASSERT_EQ(jmpstk_push(a, ra, "x*, y"), 1);
    ASSERT_EQ(jmpstk_push(b, rb, nullptr), 1);
    FileSpec* resume = resume_in_saves();
    ASSERT_EQ(jmpstk_write_file(resume), 1);
    jmpstk_free();
    EXPECT_TRUE(jmpstk_is_empty());
    ASSERT_EQ(jmpstk_read_file(resume), 1);
    EXPECT_EQ(jmpstk_depth(), 2);
    // Points come off in reverse order of pushing, B before A. A null pattern list comes back as
    // an empty string, and "x*, y" comes back unsplit with its blank.
    const char* expect[][3] = {{"C:\\B.L6R", "C:\\SAVES\\B.rec", ""}, {"C:\\A.L6R", "C:\\SAVES\\A.rec", "x*, y"}};
    for (auto& e : expect) {
        FileSpec *p = nullptr, *r = nullptr;
        // Starts as ? so that the empty string expected for B has to be written by jmpstk_pop().
        char vars_text[20] = "?";
        ASSERT_EQ(jmpstk_pop(&p, &r, vars_text, sizeof vars_text), 1);
        char pp[300], rp[300];
        fsp_get_path(p, pp, sizeof pp);
        fsp_get_path(r, rp, sizeof rp);
        EXPECT_STREQ(pp, e[0]);
        EXPECT_STREQ(rp, e[1]);
        EXPECT_STREQ(vars_text, e[2]);
        fsp_release(p);
        fsp_release(r);
    }
    FileSpec *p = nullptr, *r = nullptr;
    EXPECT_EQ(jmpstk_pop(&p, &r, nullptr, 0), 0);
    EXPECT_EQ(p, nullptr);
    for (FileSpec* s : {a, ra, b, rb, resume}) fsp_release(s);
}

}  // namespace piecejump_t
}  // namespace jumptest
