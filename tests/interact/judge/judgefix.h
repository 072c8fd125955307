// The world of the judging tests: a testkit piece run by the flow kernel
// with the registry, whose Interaction icons wait once started (a
// recording executor stands in for the Interaction executor), judging's
// module and hooks, the check marks and the response variables, and fake
// response-type handlers that log every match test and answer as told.
// The perpetual list and the responses' areas come from the fixture.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "../../flow/registry/regfix.h"
#include "flow/extextq.h"
#include "interact/exans.h"
#include "interact/exjudge.h"
#include "interact/exmark.h"
#include "interact/exrvar.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "testkit/flowpiece.h"

namespace judgetest {

using namespace kerntest;

// Response-part bits.
constexpr uint8_t kPerpetual = 0x02;
constexpr uint8_t kStatusCorrect = 1 << 2, kStatusWrong = 2 << 2;
constexpr uint8_t kBranchExit = 1 << 4, kBranchContinue = 2 << 4, kBranchReturn = 3 << 4;
constexpr uint8_t kMarkOption = 0x08, kPressedLook = 0x40;   // byte 0x0b

// One match test as a handler saw it.
struct MatchTest {
    int response;     // icon number
    int kind;         // the type it was tested as
    int tries;        // the interaction's Tries meanwhile
    std::string text; // the entry text lent to the test
    NodeId interaction;
};

struct Fakes {
    std::vector<MatchTest> tests;
    std::map<int, int> answers;   // by response number: nonzero matches
    std::vector<uint16_t> perpetual;
    std::map<int, pf::RECT> areas;
};
inline Fakes& fakes() {
    static Fakes f;
    return f;
}

inline int fake_handler(NodeId response, ResponseMessage* m) {
    if (m->code != RMSG_MATCH) return 1;
    const int n = nd_number_of(response);
    fakes().tests.push_back(MatchTest{n, m->judge.kind, exbr_get_counter(m->interaction),
                                 m->judge.text ? m->judge.text : "", m->interaction});
    const auto a = fakes().answers.find(n);
    m->result = a != fakes().answers.end() ? a->second : 0;
    return 1;
}

inline void fake_perpetual(int (*fn)(int, void*), void* data) {
    for (uint16_t n : fakes().perpetual)
        if (!fn(n, data)) return;
}

inline int fake_rect(NodeId response, pf::RECT* out) {
    const auto a = fakes().areas.find(nd_number_of(response));
    *out = a != fakes().areas.end() ? a->second : pf::RECT{};
    return a != fakes().areas.end() ? 1 : 0;
}

class JudgeWorld : public Registry {
protected:
    void SetUp() override {
        Registry::SetUp();
        if (HasFatalFailure()) return;
        fakes() = Fakes{};
        for (int t = 2; t <= 12; ++t) exans_set_handler(t, fake_handler);
        ExjudgeSources s;
        s.for_each_perpetual = fake_perpetual;
        s.response_rect = fake_rect;
        exjudge_set_sources(&s);
        ASSERT_EQ(exjudge_register(), 0);
        exmark_register();
        ASSERT_EQ(exrvar_register(), 0);
        exk_set_executor(kInteraction, recording);
    }
    void TearDown() override {
        ex_close_state();
        exrvar_unregister();
        exmark_unregister();
        exjudge_unregister();
        extextq_set_hooks(nullptr);
        exjudge_set_sources(nullptr);
        for (int t = 2; t <= 12; ++t) exans_set_handler(t, nullptr);
        Registry::TearDown();
    }

    static tk::TreeIcon& interaction(tk::IconTree& t, uint16_t number, uint16_t parent = 1) {
        return t.add(number, kInteraction, parent, 2, "Q" + std::to_string(number));
    }
    // A response: its type, byte 0 of its part (perpetual, status,
    // branch) and byte 0x0b (mark, pressed look).
    static tk::TreeIcon& response(tk::IconTree& t, uint16_t number, uint16_t parent, uint8_t type, uint8_t byte0 = 0,
                                  uint8_t byte11 = 0, const std::string& title = "") {
        tk::TreeIcon& r = t.add(number, kMap, parent, 2, title.empty() ? "R" + std::to_string(number) : title);
        r.response = type;
        r.response_part.assign(14, 0);
        r.response_part[0] = byte0;
        r.response_part[0x0b] = byte11;
        return r;
    }
    // An expression stored under the attribute (the active-if condition is 1008).
    void expression(tk::TreeIcon& r, uint16_t attribute, const std::string& code) {
        r.attrs.push_back(tk::tk_attr_bytes(attribute, tk::tk_compile(code, vars, 0)));
    }
    // A list 30 or 39 of {icon number, sub-index} pairs.
    static void listed(tk::TreeIcon& r, uint16_t list, const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
        std::vector<uint8_t> b;
        for (auto [icon, sub] : pairs)
            for (uint16_t v : {icon, sub}) {
                b.push_back(static_cast<uint8_t>(v & 0xFF));
                b.push_back(static_cast<uint8_t>(v >> 8));
            }
        r.attrs.push_back(tk::tk_attr_bytes(list, b));
    }

    // Opens the tree and steps until the kernel waits in the interaction.
    void wait_in(tk::IconTree& t, uint16_t question) {
        start(t);
        if (HasFatalFailure()) return;
        rec().action[{EXK_START, question}] = [](KernelMessage*) {
            exk_set_state(EXK_ST_WAIT);
            return 0;
        };
        run();
        ASSERT_EQ(exk_get_current_icon(), id(question));
        ASSERT_EQ(exk_get_state(), EXK_ST_WAIT);
    }

    static JudgeMatch judge(const JudgeRecord& r) {
        JudgeMatch m;
        exjudge_judge_action(&r, &m);
        return m;
    }
    static JudgeRecord action(int kind) {
        JudgeRecord r;
        r.kind = kind;
        return r;
    }
    // The responses tested, in order, as "number:kind".
    static std::string tested() {
        std::string s;
        for (const MatchTest& t : fakes().tests) s += (s.empty() ? "" : " ") + std::to_string(t.response) + ":" + std::to_string(t.kind);
        return s;
    }
    static int number(NodeId icon) { return icon ? nd_number_of(icon) : 0; }
};

}  // namespace judgetest
