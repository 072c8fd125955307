// The demo's quiz: a board with a question, a box and a green square, a
// disc to drag, and an Interaction that answers every kind of learner
// action: the "Hint" push button, a typed answer (the disc's two colours,
// with a catch-all wrong answer), the "Clue" item of its "Quiz" menu, the
// F2 key, a click on the square (a check mark shows it was clicked), the
// disc dropped into the box (it snaps to the box's centre), a time limit
// with its countdown, and the perpetual "About the quiz" menu item, which
// stays in the menu after the quiz.  Each response counts itself in a
// user variable.  The right answers (both colours typed, F2, the square
// clicked, the disc in the box) say so in a feedback panel and leave the
// quiz after kQuizFeedbackMs; Hint and Clue show their text there, and
// a wrong typed answer says so, each staying until the next answer while
// the quiz waits on; the time limit leaves the quiz.  An Erase icon after
// the quiz clears its screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/calc.h"
#include "testkit/icontree.h"
#include "testkit/piece.h"

namespace tk {

struct DemoQuizSettings {
    uint16_t base = 200;          // icons base .. base + 12, and base + 60 .. base + 89 in the responses
    uint32_t graphic = 600;       // the board's object; the disc's is graphic + 1, the responses' words
                                  // graphic + 5 .. graphic + 11
    int time_limit_s = 20;        // the time limit's seconds
};

// Icons of the quiz, by offset from the base.
enum : uint16_t {
    TK_QUIZ_BOARD = 0, TK_QUIZ_DISC = 1, TK_QUIZ_INTERACTION = 2, TK_QUIZ_RIGHT = 3, TK_QUIZ_WRONG = 4,
    TK_QUIZ_HINT = 5, TK_QUIZ_CLUE = 6, TK_QUIZ_KEY = 7, TK_QUIZ_SQUARE = 8, TK_QUIZ_BOX = 9,
    TK_QUIZ_TIME = 10, TK_QUIZ_ABOUT = 11, TK_QUIZ_DONE = 12,
};

// The variables the quiz's responses count in, in this order (appended
// to a piece's own): hints, clues, keys, clicks, drops, wrong, right
// (Tries when the right answer was taken), timed, helps.
std::vector<PieceVariable> tk_demo_quiz_variables();

// Where things are (presentation coordinates).
constexpr int16_t kQuizPanelLeft = 20, kQuizPanelTop = 16, kQuizPanelRight = 620, kQuizPanelBottom = 128;
constexpr int16_t kQuizBoxLeft = 250, kQuizBoxTop = 150, kQuizBoxRight = 390, kQuizBoxBottom = 270;
constexpr int16_t kQuizSquareLeft = 450, kQuizSquareTop = 150, kQuizSquareRight = 570, kQuizSquareBottom = 270;
// The square's click area reaches left of the square, so that its check
// mark sits on the background beside it (the board lies above the mark).
constexpr int16_t kQuizClickLeft = 424;
constexpr int16_t kQuizDiscLeft = 70, kQuizDiscTop = 185, kQuizDiscRight = 120, kQuizDiscBottom = 235;
constexpr int16_t kQuizFieldLeft = 70, kQuizFieldTop = 310, kQuizFieldRight = 330, kQuizFieldBottom = 330;
constexpr int16_t kQuizButtonLeft = 70, kQuizButtonTop = 400, kQuizButtonRight = 170, kQuizButtonBottom = 428;
constexpr int16_t kQuizClockX = 590, kQuizClockY = 420;
// The panel where the responses say what they took.
constexpr int16_t kQuizSayLeft = 190, kQuizSayTop = 346, kQuizSayRight = 600, kQuizSayBottom = 384;
// How long a right answer's word stays before the quiz goes.
constexpr int kQuizFeedbackMs = 2000;
// The colours (RGB).
constexpr uint32_t kQuizPanelFill = 0xFFF4D8, kQuizBoxFill = 0xC8E0F8, kQuizSquareFill = 0x40A040,
                   kQuizDiscFill = 0xE04040, kQuizDiscRing = 0xF0D020, kQuizSayFill = 0xFFFFE8;

// Appends the quiz (board, disc, interaction, erase) to the parent's list.
// `variables` are all the piece's variables, the quiz's among them.
void tk_add_demo_quiz(IconTree& tree, uint16_t parent, const std::vector<PieceVariable>& variables,
                      const DemoQuizSettings& settings = {});

// A piece of the quiz alone (its menu items need the options' menu bar):
// the quiz, then a
// Wait icon (base + 20) that a key ends, so that the perpetual menu item
// can be chosen after the quiz; then a Calculation (base + 21) and the end.
IconTree tk_demo_quiz_tree(const PieceOptions& options, const DemoQuizSettings& settings = {});

}  // namespace tk
