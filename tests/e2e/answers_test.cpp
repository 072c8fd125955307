// The demo's quiz answered each of its seven ways under the host, from
// scripted input on the virtual clock.  A snapshot taken as soon as the
// player has nothing left to do after the answer, before the clock moves
// on, shows that the answer was taken: its word in the quiz's feedback
// panel, which was empty before.  The right answers leave the quiz once
// their word has stood its while; Hint and Clue leave it waiting with its
// clock still running.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2efix.h"
#include "session.h"
#include "shapes.h"
#include "testkit/demoquiz.h"
#include "tests/common/golden.h"

namespace e2e {
namespace answers_t {

constexpr uint32_t kBackground = 0x00A06020;
constexpr uint32_t kWordInk = 0xC00000;   // the value style's bold red
constexpr int kBarY = -8, kQuizMenuX = 52, kClueY = 10;

std::string at(const char* command, int x, int y) {
    return std::string(command) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

const int kDiscX = (tk::kQuizDiscLeft + tk::kQuizDiscRight) / 2, kDiscY = (tk::kQuizDiscTop + tk::kQuizDiscBottom) / 2;
const int kBoxX = (tk::kQuizBoxLeft + tk::kQuizBoxRight) / 2, kBoxY = (tk::kQuizBoxTop + tk::kQuizBoxBottom) / 2;
const int kSquareX = (tk::kQuizSquareLeft + tk::kQuizSquareRight) / 2;
const int kSquareY = (tk::kQuizSquareTop + tk::kQuizSquareBottom) / 2;
const int kButtonX = (tk::kQuizButtonLeft + tk::kQuizButtonRight) / 2;
const int kButtonY = (tk::kQuizButtonTop + tk::kQuizButtonBottom) / 2;
// A point of the feedback panel's face left of its text, and of the
// question's panel right of its text.
const int kSayX = tk::kQuizSayLeft + 4, kSayY = tk::kQuizSayTop + 4;
const int kPanelX = tk::kQuizPanelRight - 6, kPanelY = tk::kQuizPanelTop + 24;

// One way of answering: the script lines that answer (the snapshot
// follows at once), the response it takes and whether it leaves the quiz.
struct Way {
    const char* name;
    std::string answer;
    uint16_t response;
    bool leaves;
};

const std::vector<Way>& ways() {
    static const std::vector<Way> w = {
        {"typed", "type red yellow\nkey Return\n", tk::TK_QUIZ_RIGHT, true},
        // "red" alone is wrong and says so; "yellow" after it is right.
        {"tries", "type red\nkey Return\nsnap tried\ntype yellow\nkey Return\n", tk::TK_QUIZ_RIGHT, true},
        {"box", "drag " + std::to_string(kDiscX) + " " + std::to_string(kDiscY) + " " + std::to_string(kBoxX) + " " +
                    std::to_string(kBoxY) + "\n",
         tk::TK_QUIZ_BOX, true},
        {"square", at("click", kSquareX, kSquareY), tk::TK_QUIZ_SQUARE, true},
        {"f2", "key F2\n", tk::TK_QUIZ_KEY, true},
        {"hint", at("click", kButtonX, kButtonY), tk::TK_QUIZ_HINT, false},
        {"clue", at("click", kQuizMenuX, kBarY) + "wait 100\n" + at("click", kQuizMenuX, kClueY), tk::TK_QUIZ_CLUE,
         false},
    };
    return w;
}

std::string taken_line(uint16_t offset) {
    char text[64];
    std::snprintf(text, sizeof text, "msg 3 icon 000100CA arg %08X", 0x10000u + 200u + offset);
    return text;
}

class AnswersRun : public SnapshotRun {
public:
    AnswersRun() { fake_clock = "100000"; }

    static std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Quiz";
        o.background = kBackground;
        tk::tk_window_below_menu_bar(o);
        tk::IconTree t = tk::tk_demo_quiz_tree(o);
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
    // The pixels of the feedback panel's rectangle with the word's ink.
    static int word_ink(const Surface& s) {
        int n = 0;
        for (int y = tk::kQuizSayTop; y < tk::kQuizSayBottom; ++y)
            for (int x = tk::kQuizSayLeft; x < tk::kQuizSayRight; ++x) n += s.at(x, y) == rgb(kWordInk);
        return n;
    }
};

TEST_F(AnswersRun, EachWayOfAnsweringShowsAtOnceThatItWasTaken) {
    const uint32_t bg = pixel_from_colorref(kBackground);
    std::vector<Surface> said;
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        // The quiz waits; the answer; its snapshot; then, for an answer that
        // leaves, the quiz gone after the word's while; for one that does
        // not, the quiz still waiting just before its 20 s run out.
        std::string script = "wait 500\nsnap before\n" + way.answer + "snap said\n";
        script += way.leaves ? "wait " + std::to_string(tk::kQuizFeedbackMs + 100) + "\nsnap after\n"
                             : "wait 19000\nsnap after\n";
        use_input_script(script + "close\n");
        // Each run starts the quiz afresh, not where the last one closed.
        std::filesystem::remove(saves("quiz.rec"));
        const std::string trace = run_piece_to_end("quiz.l6r", "Quiz", piece());
        EXPECT_NE(trace.find(taken_line(way.response)), std::string::npos) << trace;
        EXPECT_EQ(trace.find(taken_line(tk::TK_QUIZ_TIME)), std::string::npos) << "the quiz timed out";

        const Surface before = load("before"), now = load("said"), after = load("after");
        ASSERT_FALSE(before.empty() || now.empty() || after.empty());
        EXPECT_EQ(before.at(kSayX, kSayY), bg) << "no word before the answer";
        EXPECT_EQ(word_ink(before), 0);
        EXPECT_EQ(now.at(kSayX, kSayY), rgb(tk::kQuizSayFill)) << "the feedback panel";
        EXPECT_GT(word_ink(now), 40) << "its word";
        if (way.leaves) {
            EXPECT_EQ(after.at(kPanelX, kPanelY), bg) << "the quiz has gone";
            EXPECT_EQ(after.at(kSayX, kSayY), bg) << "and its word with it";
        } else {
            EXPECT_EQ(after.at(kPanelX, kPanelY), rgb(tk::kQuizPanelFill)) << "the quiz waits on";
            EXPECT_EQ(after.at(kSayX, kSayY), rgb(tk::kQuizSayFill)) << "its text stays";
        }
        said.push_back(now);
        golden::check(now, std::string(L6_E2E_GOLDEN) + "/answer_" + way.name + ".png", L6_BIN_DIR);
        if (std::string(way.name) == "tries") {
            const Surface tried = load("tried");
            ASSERT_FALSE(tried.empty());
            EXPECT_EQ(tried.at(kSayX, kSayY), rgb(tk::kQuizSayFill)) << "the wrong answer says so";
            EXPECT_GT(word_ink(tried), 40);
            EXPECT_EQ(tried.at(kPanelX, kPanelY), rgb(tk::kQuizPanelFill)) << "and the quiz waits on";
        }
        if (std::string(way.name) == "square") {
            // The tick of the check mark's symbol (navy), 14 pixels into the
            // click area, stays while the word is up.
            int tick = 0;
            for (int y = kSquareY - 8; y < kSquareY + 8; ++y)
                for (int x = tk::kQuizClickLeft + 6; x < tk::kQuizClickLeft + 26; ++x) tick += now.at(x, y) == rgb(0x000080);
            EXPECT_GT(tick, 0) << "the square's mark is ticked";
        }
        if (std::string(way.name) == "box") {
            EXPECT_EQ(now.at(kBoxX, kBoxY), rgb(tk::kQuizDiscFill)) << "the disc snapped into the box";
            EXPECT_EQ(now.at(kDiscX, kDiscY), bg) << "and left its place";
        }
    }
    // What the answers say differs by the way: Hint, Clue and each right
    // answer have words of their own.
    const auto panel = [](const Surface& s) {
        std::vector<uint32_t> p;
        for (int y = tk::kQuizSayTop; y < tk::kQuizSayBottom; ++y)
            for (int x = tk::kQuizSayLeft; x < tk::kQuizSayRight; ++x) p.push_back(s.at(x, y));
        return p;
    };
    ASSERT_EQ(said.size(), ways().size());
    EXPECT_EQ(panel(said[0]), panel(said[1])) << "both typed right answers say the same";
    for (size_t i = 1; i < said.size(); ++i)
        for (size_t j = i + 1; j < said.size(); ++j)
            EXPECT_NE(panel(said[i]), panel(said[j])) << ways()[i].name << " and " << ways()[j].name;
}

}  // namespace answers_t
}  // namespace e2e
