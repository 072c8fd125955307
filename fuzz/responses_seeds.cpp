// Seeds of the responses target: one quiz a response type, set up as an
// author would (testkit's response builders) and answered through the
// way that type is answered, plus a perpetual menu item over a second
// Interaction and a save in the middle.
#include <cstdio>
#include <string>
#include <vector>

#include "responses.h"
#include "fuzz/seedfile.h"
#include "testkit/quizpiece.h"

namespace {

using namespace respfuzz;

struct Seed {
    std::vector<std::vector<uint8_t>> children;
    std::vector<uint8_t> lists, exprs, ops;
    std::string titles, entries;
    std::vector<uint8_t> quiz{0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t flags = 0;   // bit 0 the other byte order, bit 1 saved at the end
};

// A response's 36 bytes, its part made by the builders.
template <typename Options>
std::vector<uint8_t> response(uint8_t type, const tk::ResponseSettings& s, uint8_t icon, Options options) {
    tk::TreeIcon r;
    tk::tk_make_response(r, type, s);
    options(r);
    r.response_part.resize(32, 0);
    return child(type, icon, r.response_part);
}
std::vector<uint8_t> response(uint8_t type, const tk::ResponseSettings& s, uint8_t icon = 0) {
    return response(type, s, icon, [](tk::TreeIcon&) {});
}

void add(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> encode(const Seed& s) {
    std::vector<uint8_t> out{s.flags};
    std::vector<uint8_t> children;
    for (const auto& c : s.children) add(children, c);
    for (const std::vector<uint8_t>& part :
         {s.quiz, std::vector<uint8_t>(8, 0), children, s.lists, s.exprs, bytes(s.titles), bytes(s.entries), s.ops})
        put_part(out, part);
    return out;
}

constexpr uint8_t kCalcAddN = 1 | (0 << 2), kCalcAddM = 1 | (1 << 2);
constexpr uint8_t kUnder2 = 2;

std::vector<Seed> seeds() {
    std::vector<Seed> all;
    {   // A typed answer: wrong, then right; tries limit after two.
        Seed s;
        s.children.push_back(response(tk::TK_RESP_TEXT, {false, tk::TK_EXIT, 1}, kCalcAddN));
        s.children.push_back(response(tk::TK_RESP_TRIES, {false, tk::TK_EXIT, 2}, kCalcAddM));
        s.titles = "yes|yeah\n";
        s.exprs = {1, 2, 0, 2};   // tries: 2
        s.entries = "no\nyes";
        add(s.ops, op(OP_ENTRY, 0, 0, 0, 0));
        add(s.ops, op(OP_ENTRY, 0, 1, 0, 0));
        add(s.ops, op(OP_SAVE, 0, 0, 0, 0));
        all.push_back(s);
    }
    {   // A marked click area and a hot object on the picture.
        Seed s;
        s.children.push_back(response(tk::TK_RESP_CLICK, {false, tk::TK_TRY_AGAIN, 1}, kCalcAddN, [](tk::TreeIcon& r) {
            tk::tk_set_response_area(r, 10, 20, 110, 70);
            tk::tk_set_click_options(r, false, false, true, true);
        }));
        s.children.push_back(response(tk::TK_RESP_HOT, {false, tk::TK_EXIT, 0}, kCalcAddM));
        s.lists = {1, 0, kPicture, 0, 0, 0};
        s.flags = 3;
        add(s.ops, op(OP_MOUSE, 0, 1, 1, 50 | (50u << 16)));
        add(s.ops, op(OP_MOUSE, 4, 1, 1, 20 | (20u << 16)));
        add(s.ops, op(OP_JUDGE, 1, 0, 0, 60 | (60u << 16)));
        all.push_back(s);
    }
    {   // A target area the picture is dragged onto, put back; another that snaps any object.
        Seed s;
        s.children.push_back(response(tk::TK_RESP_TARGET, {false, tk::TK_TRY_AGAIN, 1}, kCalcAddN, [](tk::TreeIcon& r) {
            tk::tk_set_response_area(r, 100, 100, 200, 200);
            tk::tk_set_target_options(r, false, 1);
        }));
        s.children.push_back(response(tk::TK_RESP_TARGET, {false, tk::TK_EXIT, 2}, kCalcAddM, [](tk::TreeIcon& r) {
            tk::tk_set_response_area(r, 300, 100, 400, 200, true);
            tk::tk_set_target_options(r, true, 2);
        }));
        s.lists = {0, 1, kPicture, 0, 0, 0};
        s.exprs = {1, 4, 0, 250};
        add(s.ops, op(OP_MOUSE, 0, 130 / 3 * 2 + 1, 0, 20 | (20u << 16)));
        add(s.ops, op(OP_STEP, 0, 0, 0, 1600));
        add(s.ops, op(OP_JUDGE, 2, 0, 4, 350 | (150u << 16)));
        all.push_back(s);
    }
    {   // A push button, a key, a hot key by title.
        Seed s;
        s.children.push_back(response(tk::TK_RESP_BUTTON, {false, tk::TK_TRY_AGAIN, 1}, kCalcAddN, [](tk::TreeIcon& r) {
            tk::tk_set_response_area(r, 200, 300, 280, 330);
            tk::tk_set_button_definition(r, 6);
        }));
        s.children.push_back(response(tk::TK_RESP_KEY, {false, tk::TK_TRY_AGAIN, 2}, kCalcAddM));
        s.children.push_back(response(tk::TK_RESP_KEY, {false, tk::TK_EXIT, 0}));
        s.titles = "OK\ny\nEnter|Tab";
        add(s.ops, op(OP_MOUSE, 0, 1, 1, 240 | (315u << 16)));
        add(s.ops, op(OP_KEY, 0, 0, 0, 'y'));
        add(s.ops, op(OP_JUDGE, 5, kFirstChild, 0, 0));
        add(s.ops, op(OP_KEY, 0, 0, 0, 0x10000 | 13));
        all.push_back(s);
    }
    {   // A conditional on a change to true, live on n; a time limit of 2 s.
        Seed s;
        s.children.push_back(response(tk::TK_RESP_CONDITIONAL, {false, tk::TK_TRY_AGAIN, 1}, kCalcAddM,
                                      [](tk::TreeIcon& r) { tk::tk_set_conditional_mode(r, 2); }));
        s.children.push_back(response(tk::TK_RESP_TIME, {false, tk::TK_EXIT, 2}, 0,
                                      [](tk::TreeIcon& r) { tk::tk_set_time_options(r, 1, true, true); }));
        s.exprs = {0, 0x83, 4, 1, 1, 1, 0, 2};
        s.flags = 2;
        add(s.ops, op(OP_VARIABLE, 0, 1, 0, 0));
        add(s.ops, op(OP_KERNEL, 0, 0, 0, 0));
        add(s.ops, op(OP_VARIABLE, 0, 0, 0, 0));
        add(s.ops, op(OP_VARIABLE, 0, 1, 0, 0));
        add(s.ops, op(OP_STEP, 0, 0, 0, 2500));
        all.push_back(s);
    }
    {   // A perpetual menu item over a second Interaction; events; a save between.
        Seed s;
        s.children.push_back(response(tk::TK_RESP_MENU, {true, tk::TK_RETURN, 0}, kCalcAddN));
        s.children.push_back(response(tk::TK_RESP_EVENT, {false, tk::TK_TRY_AGAIN, 0}, kUnder2));
        s.children.push_back(response(tk::TK_RESP_KEY, {false, tk::TK_CONTINUE, 1}, kUnder2 | kCalcAddM));
        s.children.push_back(response(tk::TK_RESP_TEXT, {false, tk::TK_EXIT, 1}, kUnder2,
                                      [](tk::TreeIcon& r) { tk::tk_set_text_options(r, true, false); }));
        s.titles = "Help\nEvent\na\n";
        s.entries = "anything";
        add(s.ops, op(OP_JUDGE, 3, kFirstChild, 0, 0));
        add(s.ops, op(OP_SAVE, 0, 0, 0, 0));
        add(s.ops, op(OP_JUDGE, 7, kFirstChild + 1, 0, 0));
        add(s.ops, op(OP_KEY, 0, 0, 0, 'a'));
        add(s.ops, op(OP_SEND, 1, kFirstChild, 0, 0));
        add(s.ops, op(OP_SEND, 2, kFirstChild, 0, 0));
        add(s.ops, op(OP_ENTRY, 1, 0, 0, 0));
        add(s.ops, op(OP_GOTO, 0, kQuiz, 0, 0));
        add(s.ops, op(OP_SAVE, 0, 0, 0, 0));
        all.push_back(s);
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    int n = 0;
    for (const Seed& s : seeds()) seed_write(dir, ++n, encode(s));
    return 0;
}
