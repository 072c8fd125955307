// The demo's quiz under the host, from scripted input on the virtual
// clock: the Hint button and the Quiz menu's Clue, which leave it waiting,
// then a wrong typed answer and a right one; the perpetual menu item after
// the quiz; a run closed in the middle of the quiz that the next start
// resumes with its menu, its perpetual item and the words already typed;
// and the time limit of a quiz nobody answers.  Each of the other ways of
// answering it is in answers_test.cpp.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "e2efix.h"
#include "interact/exscore.h"
#include "script/svid.h"
#include "session.h"
#include "shapes.h"
#include "testkit/demoquiz.h"
#include "tests/common/golden.h"

namespace e2e {
namespace quiz_t {

constexpr uint32_t kBackground = 0x00A06020;
// The quiz's icons (testkit/demoquiz.h, base 200) as the trace names them.
const std::string kQuiz = "000100CA";
std::string response(uint16_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", 0x10000u + 200u + offset);
    return text;
}
// The variables, in the order of tk_demo_quiz_variables.
enum { kHints, kClues, kKeys, kClicks, kDrops, kWrong, kRight, kTimed, kHelps, kVariables };

// The bar's "Quiz" title (right of "File") and its items below it.
constexpr int kQuizMenuX = 52, kBarY = -8, kClueY = 10;

class QuizRun : public SnapshotRun {
public:
    QuizRun() { fake_clock = "100000"; }

    static std::vector<uint8_t> piece(int time_limit_s = 60) {
        tk::PieceOptions o;
        o.title = "Quiz";
        o.background = kBackground;
        tk::tk_window_below_menu_bar(o);
        tk::IconTree t = tk::tk_demo_quiz_tree(o, {.time_limit_s = time_limit_s});
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
    // The responses taken, in order ("msg 3" lines name them), and the
    // snapshots, as the golden trace keeps them.
    static std::string taken(const std::string& trace) {
        std::string out;
        size_t at = 0;
        while (at < trace.size()) {
            size_t end = trace.find('\n', at);
            if (end == std::string::npos) end = trace.size();
            const std::string line = trace.substr(at, end - at);
            const size_t text = line.find_first_not_of(' ');
            if (text != std::string::npos &&
                (line.compare(text, 6, "msg 3 ") == 0 || line.compare(text, 5, "snap ") == 0))
                out += line.substr(text) + "\n";
            at = end + 1;
        }
        return out;
    }
    void check_trace(const std::string& got, const char* name) {
        const std::string path = std::string(L6_E2E_GOLDEN) + "/" + name;
        if (golden::update_asked()) {
            std::ofstream(path, std::ios::trunc) << got;
            return;
        }
        const std::string want = read_text(path);
        ASSERT_FALSE(want.empty()) << path;
        EXPECT_EQ(got, want);
    }
    Surface shot(const std::string& name) {
        Surface s;
        EXPECT_TRUE(surface_load_png(s, shots + "/" + name + ".png")) << "no " << name;
        return s;
    }
    // The while a right answer's word stands before the quiz goes.
    static std::string hold() { return "wait " + std::to_string(tk::kQuizFeedbackMs + 100) + "\n"; }
    static std::string menu_pick(int item_y) {
        return "click " + std::to_string(kQuizMenuX) + " " + std::to_string(kBarY) + "\nwait 100\nclick " +
               std::to_string(kQuizMenuX) + " " + std::to_string(item_y) + "\nwait 100\n";
    }
    static int32_t score(int id) {
        ScriptValue v;
        if (!exscore_get_variable(id, &v)) return -1;
        const int32_t n = ev_get_int(&v);
        ev_value_free(&v);
        return n;
    }
    // The score variables read back, against (variable, value) rows.
    static void expect_scores(std::initializer_list<std::pair<int, int32_t>> rows) {
        for (const auto& [id, want] : rows) EXPECT_EQ(score(id), want) << "score variable " << id;
    }
};

const int kDiscX = (tk::kQuizDiscLeft + tk::kQuizDiscRight) / 2, kDiscY = (tk::kQuizDiscTop + tk::kQuizDiscBottom) / 2;
const int kBoxX = (tk::kQuizBoxLeft + tk::kQuizBoxRight) / 2, kBoxY = (tk::kQuizBoxTop + tk::kQuizBoxBottom) / 2;
const int kSquareX = (tk::kQuizSquareLeft + tk::kQuizSquareRight) / 2;
const int kSquareY = (tk::kQuizSquareTop + tk::kQuizSquareBottom) / 2;
const int kButtonX = (tk::kQuizButtonLeft + tk::kQuizButtonRight) / 2;
const int kButtonY = (tk::kQuizButtonTop + tk::kQuizButtonBottom) / 2;
// The check mark's place: 14 pixels into the click area, half way down.
const int kMarkX = tk::kQuizClickLeft + 14;
// A point of the question's panel right of its text.
const int kPanelX = tk::kQuizPanelRight - 6, kPanelY = tk::kQuizPanelTop + 24;

// The tick of the check mark's symbol (navy): the unmatched box has none.
int mark_ink(const Surface& s) {
    int n = 0;
    for (int y = kSquareY - 8; y < kSquareY + 8; ++y)
        for (int x = kMarkX - 8; x < kMarkX + 12; ++x) n += s.at(x, y) == rgb(0x000080);
    return n;
}

std::string at(const char* command, int x, int y) {
    return std::string(command) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

TEST_F(QuizRun, HintAndClueThenAWrongAnswerAndARightOne) {
    std::string script = "wait 500\nsnap quiz_waiting\n";
    script += at("click", kButtonX, kButtonY) + "wait 300\n";
    script += menu_pick(kClueY);
    script += "snap quiz_answered\ntype Red\nkey Return\nwait 100\ntype YELLOW\nkey Return\n";
    // The right answer's word stands its while; then, the quiz left, its
    // menu keeps its perpetual item alone.
    script += hold() + "snap quiz_left\n" + menu_pick(kClueY) + "key X\n";
    use_input_script(script);
    const std::string trace = run_piece_to_end("quiz.l6r", "Quiz", piece());
    check_trace(taken(trace), "quiz.trace");

    const Surface waiting = shot("quiz_waiting");
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(waiting.at(kPanelX, kPanelY), rgb(tk::kQuizPanelFill)) << "the question";
    EXPECT_EQ(waiting.at(kBoxX, kBoxY), rgb(tk::kQuizBoxFill)) << "an empty box";
    EXPECT_EQ(waiting.at(kDiscX, kDiscY), rgb(tk::kQuizDiscFill)) << "the disc in its place";
    EXPECT_EQ(waiting.at(kSquareX + 30, kSquareY), rgb(tk::kQuizSquareFill)) << "the square";
    EXPECT_EQ(waiting.at(kMarkX, kSquareY), rgb(0xFFFFFF)) << "its check mark";
    EXPECT_EQ(mark_ink(waiting), 0) << "not yet ticked";
    EXPECT_EQ(waiting.at(kButtonX - 40, kButtonY), rgb(0xC0C0C0)) << "the Hint button's face";
    EXPECT_EQ(waiting.at(tk::kQuizSayLeft + 4, tk::kQuizSayTop + 4), pixel_from_colorref(kBackground))
        << "no feedback yet";
    // The menu bar grew the window: the presentation's bottom rows show.
    ASSERT_GE(waiting.height, 480);
    EXPECT_EQ(waiting.at(320, 475), pixel_from_colorref(kBackground)) << "the presentation's bottom";
    golden::check(waiting, std::string(L6_E2E_GOLDEN) + "/quiz_waiting.png", L6_BIN_DIR);

    // The Clue's text has taken the Hint's place; the quiz waits on.
    const Surface answered = shot("quiz_answered");
    ASSERT_FALSE(answered.empty());
    EXPECT_EQ(answered.at(tk::kQuizSayLeft + 4, tk::kQuizSayTop + 4), rgb(tk::kQuizSayFill)) << "the feedback panel";
    EXPECT_EQ(answered.at(kPanelX, kPanelY), rgb(tk::kQuizPanelFill)) << "the question";
    EXPECT_EQ(answered.at(kDiscX, kDiscY), rgb(tk::kQuizDiscFill)) << "the disc in its place";
    EXPECT_EQ(mark_ink(answered), 0) << "the square not ticked";
    golden::check(answered, std::string(L6_E2E_GOLDEN) + "/quiz_answered.png", L6_BIN_DIR);

    const Surface left = shot("quiz_left");
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.at(kPanelX, kPanelY), pixel_from_colorref(kBackground)) << "the quiz is erased";
    EXPECT_EQ(left.at(kBoxX, kBoxY), pixel_from_colorref(kBackground));

    tk::tk_world_up({exscore_register});
    FileSpec* file = spec_of("C:\\QUIZ.L6R");
    FileSpec* records = spec_of("C:\\SAVES\\quiz.rec");
    ASSERT_TRUE(file && records);
    ASSERT_EQ(tk::tk_open_running(file), 0);
    EXPECT_EQ(ex_open_state(records, 1), 0);
    const std::vector<int32_t> values = saved_integers(kVariables);
    EXPECT_EQ(values, (std::vector<int32_t>{1, 1, 0, 0, 0, 1, 4, 0, 1}))
        << "the hint, the clue, one wrong answer, the right one on the fourth try and the perpetual item";
    // Every response taken is judged, the perpetual item after the quiz too.
    expect_scores({{SVID_JudgedInteractions, 1}, {SVID_JudgedResponses, 5}, {SVID_TotalWrong, 1},
                   {SVID_TotalCorrect, 1}, {SVID_FirstTryWrong, 0}, {SVID_FirstTryCorrect, 0}});
    fsp_release(file);
    fsp_release(records);
    tk::tk_world_down();
}

// A wrong answer typed first, then the right one: two tries, one wrong on
// the first try, one right on the second.
TEST_F(QuizRun, AWrongTypedAnswerThenARightOne) {
    use_input_script("wait 500\ntype blue\nkey Return\nwait 100\ntype yellow red\nkey Return\n" + hold() + "key X\n");
    const std::string trace = run_piece_to_end("quiz.l6r", "Quiz", piece());
    EXPECT_EQ(taken(trace), "msg 3 icon " + kQuiz + " arg " + response(tk::TK_QUIZ_WRONG) + " -> 0\nmsg 3 icon " +
                                kQuiz + " arg " + response(tk::TK_QUIZ_RIGHT) + " -> 0\nsnap end\n");
    tk::tk_world_up({exscore_register});
    FileSpec* file = spec_of("C:\\QUIZ.L6R");
    FileSpec* records = spec_of("C:\\SAVES\\quiz.rec");
    ASSERT_TRUE(file && records);
    ASSERT_EQ(tk::tk_open_running(file), 0);
    EXPECT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(saved_integers(kVariables), (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 2, 0, 0})) << "right on try 2";
    expect_scores({{SVID_JudgedInteractions, 1}, {SVID_JudgedResponses, 2}, {SVID_TotalWrong, 1},
                   {SVID_TotalCorrect, 1}, {SVID_FirstTryWrong, 1}, {SVID_FirstTryCorrect, 0},
                   {SVID_PercentCorrect, 50}});
    fsp_release(file);
    fsp_release(records);
    tk::tk_world_down();
}

// A first answer typed, then the window closed in the middle of the quiz:
// the next start resumes there with the Quiz menu and its perpetual item,
// and the word typed before still counts for the answer.
TEST_F(QuizRun, ARunClosedInTheQuizResumesWithItsMenuItsPerpetualItemAndTheWordsTyped) {
    use_input_script("wait 500\ntype red\nkey Return\nwait 100\nclose\n");
    const std::string first = run_piece_to_end("quiz.l6r", "Quiz", piece());
    ASSERT_NE(first.find("msg 3 icon " + kQuiz + " arg " + response(tk::TK_QUIZ_WRONG)), std::string::npos)
        << "one word alone is wrong" << first;
    ASSERT_TRUE(std::filesystem::exists(saves("quiz.rec")));

    std::string script = "wait 500\nsnap quiz_resumed\n" + menu_pick(kClueY);
    script += "type yellow\nkey Return\n" + hold() + menu_pick(kClueY) + "key X\n";
    use_input_script(script);
    const std::string second = run_piece_to_end("quiz.l6r", "Quiz", piece());
    check_trace(taken(second), "quiz_resumed.trace");
    const Surface resumed = shot("quiz_resumed");
    ASSERT_FALSE(resumed.empty());
    EXPECT_EQ(resumed.at(kPanelX, kPanelY), rgb(tk::kQuizPanelFill)) << "the quiz is back";
    EXPECT_EQ(resumed.at(kDiscX, kDiscY), rgb(tk::kQuizDiscFill));

    Resumed later = resume_in_process("C:\\QUIZ.L6R", "C:\\SAVES\\quiz.rec", kVariables);
    ASSERT_EQ(later.rc, 0);
    EXPECT_EQ(later.values, (std::vector<int32_t>{0, 1, 0, 0, 0, 1, 3, 0, 1}))
        << "the clue, one wrong answer, the right one on try 3, the perpetual item after the quiz";
    EXPECT_TRUE(later.ended);
}

// Nobody answers: the time limit leaves the quiz and the flow goes on.
TEST_F(QuizRun, TheTimeLimitLeavesAQuizNobodyAnswers) {
    use_input_script("wait 5500\nkey X\n");
    const std::string trace = run_piece_to_end("quiz.l6r", "Quiz", piece(5));
    EXPECT_EQ(taken(trace), "msg 3 icon " + kQuiz + " arg " + response(tk::TK_QUIZ_TIME) + " -> 0\nsnap end\n");
    Resumed later = resume_in_process("C:\\QUIZ.L6R", "C:\\SAVES\\quiz.rec", kVariables);
    ASSERT_EQ(later.rc, 0);
    EXPECT_EQ(later.values, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

}  // namespace quiz_t
}  // namespace e2e
