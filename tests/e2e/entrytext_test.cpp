// The interaction's entry text under the host, from scripted input on the
// virtual clock: what the learner typed reads back through EntryText with
// its word and character counts, and so does a text assigned to it.
#include <string>

#include "e2efix.h"
#include "session.h"
#include "testkit/calc.h"
#include "testkit/quizpiece.h"

namespace e2e {
namespace entrytext_t {

const std::vector<tk::PieceVariable> kVars = {{"typed", 0}, {"words", 0}, {"chars", 0},
                                              {"given", 0}, {"givenWords", 0}, {"givenChars", 0}};

class EntryTextRun : public SnapshotRun {
public:
    EntryTextRun() { fake_clock = "100000"; }

    // An Interaction whose text-entry response (pattern "abc") notes the
    // entry text and its counts and leaves; then a Calculation assigns a
    // text to the entry text and notes it and its counts.
    static std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Entry";
        tk::IconTree t = tk::tk_flow_piece_tree(o, {kVars, {}});
        tk::tk_add_interaction(t, 20, 1, "Ask");
        tk::TreeIcon& answer = tk::tk_add_calc(
            t, 21, 20, "abc", tk::tk_compile("typed := EntryText\rwords := WordCount\rchars := CharCount", kVars));
        tk::tk_make_response(answer, tk::TK_RESP_TEXT, {.branch = tk::TK_EXIT});
        tk::tk_add_calc(t, 22, 1, "Assign",
                        tk::tk_compile("EntryText := \"one two, three\"\rgiven := EntryText\r"
                                       "givenWords := WordCount\rgivenChars := CharCount",
                                       kVars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
};

TEST_F(EntryTextRun, WhatWasTypedAndWhatWasAssignedReadBack) {
    use_input_script("wait 500\ntype abc\nkey Return\nwait 100\n");
    const std::string trace = run_piece_to_end("entry.l6r", "Entry", piece());
    EXPECT_NE(trace.find("msg 3 icon 00010014 arg 00010015"), std::string::npos) << "the typed answer matched\n"
                                                                                  << trace;
    EXPECT_EQ(resume_texts("C:\\ENTRY.L6R", "C:\\SAVES\\entry.rec", static_cast<int>(kVars.size())),
              (std::vector<std::string>{"abc", "1", "3", "one two, three", "3", "14"}));
}

}  // namespace entrytext_t
}  // namespace e2e
