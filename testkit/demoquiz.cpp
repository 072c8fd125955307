// The demo's quiz (see demoquiz.h).
#include "testkit/demoquiz.h"

#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/quizpiece.h"
#include "testkit/textpiece.h"
#include "testkit/waitpiece.h"

namespace tk {

namespace {

constexpr uint16_t kExprTime = 1009;
constexpr uint16_t kExprWaitTime = 1007;   // a Wait icon's limit
constexpr uint32_t kSaidObjects = 2;       // the responses' feedback: graphic + 2 + the response's offset
constexpr uint16_t kAttrFieldRect = 13;
constexpr uint32_t kStyleObject = 640;   // the standalone piece's style table
constexpr uint32_t kFrame = 0x202020;

PigRect rect(int16_t l, int16_t t, int16_t r, int16_t b) { return PigRect{l, t, r, b}; }

// The question panel, the box to drop the disc into and the square to click.
std::vector<uint8_t> board() {
    const PigRect panel = rect(kQuizPanelLeft, kQuizPanelTop, kQuizPanelRight, kQuizPanelBottom);
    PigBuilder b(rect(kQuizPanelLeft, kQuizPanelTop, kQuizPanelRight, kQuizSquareBottom));
    b.fill_on().fill_color(kQuizPanelFill).line_on().pen(2, 2).line_color(kFrame).rect(panel);
    const TkRect16 v{static_cast<int16_t>(panel.left + 12), static_cast<int16_t>(panel.top + 8),
                     static_cast<int16_t>(panel.right - 12), static_cast<int16_t>(panel.bottom - 6)};
    b.text({v.left, v.top, v.right, v.bottom},
           tk_styled_text(v, {{"A quiz", TK_STYLE_HEADING},
                              {"\rType the disc's two colours and press Enter. ", TK_STYLE_BODY},
                              {"Or drag the disc into the box, click the green square, press F2, "
                               "click Hint or choose from the Quiz menu.",
                               TK_STYLE_EMPHASIS}}));
    b.fill_color(kQuizBoxFill).rect(rect(kQuizBoxLeft, kQuizBoxTop, kQuizBoxRight, kQuizBoxBottom));
    b.fill_color(kQuizSquareFill).rect(rect(kQuizSquareLeft, kQuizSquareTop, kQuizSquareRight, kQuizSquareBottom));
    return b.bytes();
}

std::vector<uint8_t> disc() {
    const PigRect r = rect(kQuizDiscLeft, kQuizDiscTop, kQuizDiscRight, kQuizDiscBottom);
    return PigBuilder(r).fill_on().fill_color(kQuizDiscFill).line_on().pen(6, 6).line_color(kQuizDiscRing).ellipse(r).bytes();
}

void add_object(IconTree& t, uint32_t number, std::vector<uint8_t> bytes) {
    StoreObject o;
    o.number = number;
    o.data = std::move(bytes);
    t.extra.push_back(std::move(o));
}

// What a response says: a leading word, then the rest.
struct Said {
    std::string word, rest;
};

std::vector<uint8_t> feedback(const Said& said) {
    const PigRect r = rect(kQuizSayLeft, kQuizSayTop, kQuizSayRight, kQuizSayBottom);
    PigBuilder b(r);
    b.fill_on().fill_color(kQuizSayFill).line_on().pen(1, 1).line_color(kFrame).rect(r);
    const TkRect16 v{static_cast<int16_t>(r.left + 10), static_cast<int16_t>(r.top + 6),
                     static_cast<int16_t>(r.right - 8), static_cast<int16_t>(r.bottom - 4)};
    b.text({v.left, v.top, v.right, v.bottom},
           tk_styled_text(v, {{said.word, TK_STYLE_VALUE}, {said.rest, TK_STYLE_BODY}}));
    return b.bytes();
}

std::string seconds(int ms) { return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100); }

// A right answer: it leaves the quiz, judged correct.
const ResponseSettings kRight{false, TK_EXIT, 1};

struct Quiz {
    IconTree& t;
    const std::vector<PieceVariable>& vars;
    uint16_t base;
    uint32_t graphic;

    uint16_t at(uint16_t offset) const { return static_cast<uint16_t>(base + offset); }

    // A response: a Calculation running `code`, titled by its key text,
    // pattern or label.
    TreeIcon& response(uint16_t offset, uint8_t type, const ResponseSettings& s, const std::string& title,
                       const std::string& code) {
        TreeIcon& r = tk_add_calc(t, at(offset), at(TK_QUIZ_INTERACTION), title, tk_compile(code, vars));
        tk_make_response(r, type, s);
        return r;
    }

    // A response that answers where the learner looks: a Map, titled as
    // above, that counts itself (`code`) and shows what it says in the
    // feedback panel.  One that leaves the quiz holds its word there a
    // while before the quiz goes; one that tries again leaves it up until
    // the learner's next answer.
    TreeIcon& answer(uint16_t offset, uint8_t type, const ResponseSettings& s, const std::string& title,
                     const std::string& code, const Said& said) {
        tk_add_response(t, at(offset), at(TK_QUIZ_INTERACTION), type, s, title);
        const uint16_t first = child(offset);
        tk_add_calc(t, first, at(offset), "Count", tk_compile(code, vars));
        const uint32_t object = graphic + kSaidObjects + offset;
        add_object(t, object, feedback(said));
        tk_add_display(t, static_cast<uint16_t>(first + 1), at(offset), static_cast<uint16_t>(object), "Say", "1");
        if (s.branch == TK_EXIT) {
            TreeIcon& w = tk_add_wait(t, static_cast<uint16_t>(first + 2), at(offset), {}, "Hold");
            tk_set_time_limit(w, kExprWaitTime, seconds(kQuizFeedbackMs), 0, 0, vars);
        }
        // Found again: adding its children may have moved it.
        return *t.find(at(offset));
    }
    // The first of a response's three children (base + 60 on).
    uint16_t child(uint16_t offset) const { return static_cast<uint16_t>(base + 60 + 3 * offset); }
};

}  // namespace

std::vector<PieceVariable> tk_demo_quiz_variables() {
    return {{"hints", 0}, {"clues", 0}, {"keys", 0},  {"clicks", 0}, {"drops", 0},
            {"wrong", 0}, {"right", 0}, {"timed", 0}, {"helps", 0}};
}

void tk_add_demo_quiz(IconTree& t, uint16_t parent, const std::vector<PieceVariable>& vars,
                      const DemoQuizSettings& s) {
    Quiz q{t, vars, s.base, s.graphic};
    add_object(t, s.graphic, board());
    add_object(t, s.graphic + 1, disc());
    // On layer 1, above whatever the piece shows on layer 0.
    tk_add_display(t, q.at(TK_QUIZ_BOARD), parent, static_cast<uint16_t>(s.graphic), "Board", "1");
    tk_set_movable(tk_add_display(t, q.at(TK_QUIZ_DISC), parent, static_cast<uint16_t>(s.graphic + 1), "Disc", "1"), 3);

    TreeIcon& quiz = tk_add_interaction(t, q.at(TK_QUIZ_INTERACTION), parent, "Quiz");
    // Its check mark stays while a right answer's word is up, and goes
    // with the quiz.
    tk_set_interaction_erase(quiz, 2);
    quiz.attrs.push_back({kAttrFieldRect, [](TkBytes& b) {
                              b.u16(static_cast<uint16_t>(kQuizFieldLeft)).u16(static_cast<uint16_t>(kQuizFieldTop));
                              b.u16(static_cast<uint16_t>(kQuizFieldRight)).u16(static_cast<uint16_t>(kQuizFieldBottom));
                          }});

    TreeIcon& hint = q.answer(TK_QUIZ_HINT, TK_RESP_BUTTON, {false, TK_TRY_AGAIN, 0, 1}, "Hint", "hints := hints + 1",
                              {"Hint: ", "look at the disc's fill and at its ring."});
    tk_set_response_area(hint, kQuizButtonLeft, kQuizButtonTop, kQuizButtonRight, kQuizButtonBottom);
    tk_set_button_definition(hint, 6);
    q.answer(TK_QUIZ_CLUE, TK_RESP_MENU, {false, TK_TRY_AGAIN, 0, 1}, "Clue", "clues := clues + 1",
             {"Clue: ", "one colour is red; the other is the ring's."});
    q.answer(TK_QUIZ_KEY, TK_RESP_KEY, kRight, "F2", "keys := keys + 1", {"Right: ", "F2 answers red and yellow."});
    TreeIcon& square = q.answer(TK_QUIZ_SQUARE, TK_RESP_CLICK, kRight, "Square", "clicks := clicks + 1",
                                {"Right: ", "the square is ticked."});
    tk_set_response_area(square, kQuizClickLeft, kQuizSquareTop, kQuizSquareRight, kQuizSquareBottom);
    tk_set_click_options(square, false, false, false, true);
    TreeIcon& box = q.answer(TK_QUIZ_BOX, TK_RESP_TARGET, kRight, "Box", "drops := drops + 1",
                             {"Right: ", "the disc is in the box."});
    tk_set_response_area(box, kQuizBoxLeft, kQuizBoxTop, kQuizBoxRight, kQuizBoxBottom);
    tk_set_response_objects(box, 39, {{q.at(TK_QUIZ_DISC), 0}});
    tk_set_target_options(box, false, 2);
    TreeIcon& time = q.response(TK_QUIZ_TIME, TK_RESP_TIME, {false, TK_EXIT}, "Time", "timed := 1");
    tk_set_time_options(time, 0, false, true);
    tk_set_time_limit(time, kExprTime, std::to_string(s.time_limit_s), kQuizClockX, kQuizClockY, vars);
    q.response(TK_QUIZ_ABOUT, TK_RESP_MENU, {true, TK_RETURN}, "About the quiz", "helps := helps + 1");

    // The typed answers come last: a key tests a text-entry response
    // against the typed text, and one that any text matches, listed
    // before the F2 response, would be taken for the key.
    // Both colours, in any order and any capitals, also
    // over several tries; anything else typed is wrong.
    TreeIcon& right =
        q.answer(TK_QUIZ_RIGHT, TK_RESP_TEXT, kRight, "red yellow", "right := Tries", {"Right: ", "red and yellow."});
    tk_set_text_options(right, false, true);
    tk_set_text_matching(right, {.ignore_case = true, .ignore_punct = true, .any_order = true});
    // Any text matches it, so its title is no pattern; a title such as "*"
    // would also make "*" a key that ends the entry field in Enter's place.
    TreeIcon& wrong = q.answer(TK_QUIZ_WRONG, TK_RESP_TEXT, {false, TK_TRY_AGAIN, 2, 1}, "Wrong", "wrong := wrong + 1",
                               {"Not yet: ", "name both of the disc's colours."});
    tk_set_text_options(wrong, true, false);

    tk_add_erase_all(t, q.at(TK_QUIZ_DONE), parent, "Quiz done");
}

IconTree tk_demo_quiz_tree(const PieceOptions& options, const DemoQuizSettings& s) {
    const std::vector<PieceVariable> vars = tk_demo_quiz_variables();
    IconTree t = tk_flow_piece_tree(options, {vars, {}});
    tk_add_style_table(t, kStyleObject, tk_demo_styles());
    tk_add_demo_quiz(t, 1, vars, s);
    tk_add_wait(t, static_cast<uint16_t>(s.base + 20), 1, {.key = true}, "Last");
    tk_add_calc(t, static_cast<uint16_t>(s.base + 21), 1, "End", tk_compile("helps := helps + 0", vars));
    return t;
}

}  // namespace tk
