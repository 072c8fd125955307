// Judging one typed entry against 1,000 text-entry patterns (alternatives,
// wildcards, ignoring case and punctuation), raced in this process against
// the same patterns as POSIX extended expressions compiled beforehand and
// run with regexec, and against a strcmp loop over the plain answers (the
// floor).  Each iteration runs all three; reported: ours_us, regexec_us,
// strcmp_us, ratio_regexec = ours / regexec (goal: at most 2) and
// ratio_strcmp = ours / strcmp.  Five repetitions; read the medians.
//
// BM_JudgeWalk judges one typed entry in an interaction of the same 1,000
// patterns as text-entry responses of a running piece (the last one
// accepts it), raced against match_text over the same responses:
// ratio_match_text = judging / match_text (goal: at most 1.3).
#include <benchmark/benchmark.h>
#include <regex.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "interact/exans.h"
#include "interact/exjudge.h"
#include "interact/match.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/exvars.h"
#include "shell/str.h"
#include "store/open.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/icontree.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

namespace {

constexpr int kPatterns = 1000;
const char* const kEntry = "The answer is Blue-Green, 42!";

struct Set {
    std::vector<std::string> patterns;   // ours
    std::vector<regex_t> regexes;        // the same as POSIX expressions
    std::vector<std::string> answers;    // the plain answer of each
};

// One word of ours as an expression part: "*" any run within the word,
// "?" one character, punctuation of the entry allowed after any letter.
std::string word_regex(const std::string& w) {
    std::string r;
    for (char c : w) {
        if (c == '*')
            r += "[^[:space:]]*";
        else if (c == '?')
            r += "[^[:space:]]";
        else
            r += std::string(1, c) + "[[:punct:]]*";
    }
    return r;
}

std::string alternative_regex(const std::vector<std::string>& words) {
    std::string r = "^[[:space:]]*";
    for (size_t i = 0; i < words.size(); ++i) r += (i ? "[[:space:]]+" : "") + word_regex(words[i]);
    return r + "[[:space:]]*$";
}

Set make_set() {
    Set s;
    for (int i = 0; i < kPatterns; ++i) {
        const std::string n = std::to_string(i);
        // Three alternatives: plain words, a wildcard form, a one-word form.
        const std::vector<std::vector<std::string>> alts = {
            {"the", "answer", "is", "colour" + n},
            {"th?", "answer*", "is", "blue*" + n},
            {"g*" + n + "x"},
        };
        std::string ours, posix;
        for (size_t a = 0; a < alts.size(); ++a) {
            std::string words;
            for (size_t w = 0; w < alts[a].size(); ++w) words += (w ? " " : "") + alts[a][w];
            ours += (a ? "|" : "") + words;
            posix += (a ? "|" : "") + std::string("(") + alternative_regex(alts[a]) + ")";
        }
        s.patterns.push_back(ours);
        regex_t re;
        if (regcomp(&re, posix.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0) std::abort();
        s.regexes.push_back(re);
        s.answers.push_back("the answer is colour" + n);
    }
    // The last pattern accepts the entry.
    s.patterns.back() = "the answer is blue* *";
    regfree(&s.regexes.back());
    regcomp(&s.regexes.back(), alternative_regex({"the", "answer", "is", "blue*", "*"}).c_str(),
            REG_EXTENDED | REG_ICASE | REG_NOSUB);
    return s;
}

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_TextMatch(benchmark::State& state) {
    static bool up = [] {
        str_init(0, 7);
        return true;
    }();
    (void)up;
    static Set set = make_set();
    MatchOptions o;
    o.ignore_case = 1;
    o.ignore_punct = 1;
    double ours = 0, posix = 0, plain = 0;
    int hits = 0, posix_hits = 0, plain_hits = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        for (const std::string& p : set.patterns) hits += match_pattern(o, p.c_str(), kEntry, 1, 0);
        ours += since(t);
        t = std::chrono::steady_clock::now();
        for (const regex_t& re : set.regexes) posix_hits += regexec(&re, kEntry, 0, nullptr, 0) == 0;
        posix += since(t);
        t = std::chrono::steady_clock::now();
        for (const std::string& a : set.answers) plain_hits += std::strcmp(kEntry, a.c_str()) == 0;
        plain += since(t);
    }
    benchmark::DoNotOptimize(plain_hits);
    if (hits != posix_hits) state.SkipWithError("the two matchers disagree");
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours * 1e6 / n;
    state.counters["regexec_us"] = posix * 1e6 / n;
    state.counters["strcmp_us"] = plain * 1e6 / n;
    state.counters["ratio_regexec"] = posix > 0 ? ours / posix : 0;
    state.counters["ratio_strcmp"] = plain > 0 ? ours / plain : 0;
}

constexpr uint16_t kAsk = 2, kFirstResponse = 7;
constexpr uint8_t kTextEntry = 2;
constexpr uint8_t kIgnoreCaseAndPunct = 0xC0;   // byte 1 of a text entry's part
constexpr uint32_t kPropAnyText = 0x1010102, kPropIncremental = 0x1010204, kPropEmptyNeverMatches = 0x2070102;

NodeId response_id(int i) { return nd_make_id(OPEN_PIECE_SLOT, static_cast<uint16_t>(kFirstResponse + i)); }

// The text-entry handler as the player's own calls the matcher: any
// text, or the pattern with the interaction's tries and, for incremental
// matching, the words kept from earlier tries.
int text_entry(NodeId response, ResponseMessage* m) {
    if (m->code != RMSG_MATCH) return 1;
    const char* text = m->judge.text ? m->judge.text : "";
    if (!*text && nd_get_prop(m->interaction, kPropEmptyNeverMatches)) return 1;
    if (nd_get_prop(response, kPropAnyText)) {
        m->result = 1;
        return 1;
    }
    KeySet kept = 0;
    if (nd_get_prop(response, kPropIncremental) && !(kept = exjudge_load_words(response))) kept = set_create();
    m->result = match_text(response, text, exbr_get_counter(m->interaction), kept);
    if (kept) {
        exjudge_store_words(response, kept);
        set_free(kept);
    }
    return 1;
}

// The patterns as the titles of 1,000 text-entry responses of one
// interaction of a running piece, its entry text typed.
bool open_judging_world(const Set& set) {
    tk::tk_world_up({exbr_register, exjudge_register}, 256 << 20);
    tk::IconTree tree;
    tk::tk_add_map(tree, 1, 0);
    tree.add(kAsk, 4, 1, 2, "Ask");
    for (int i = 0; i < kPatterns; ++i) {
        tk::TreeIcon& r = tree.add(static_cast<uint16_t>(kFirstResponse + i), 6, kAsk, 2, set.patterns[i]);
        r.response = kTextEntry;
        r.response_part = {0, kIgnoreCaseAndPunct};
    }
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false)))) return false;
    if (ex_new_state(nullptr)) return false;
    exans_set_handler(kTextEntry, text_entry);
    exvar_set_entry_text(nd_make_id(OPEN_PIECE_SLOT, kAsk), kEntry);
    return true;
}

void BM_JudgeWalk(benchmark::State& state) {
    static bool up = [] {
        str_init(0, 7);
        return true;
    }();
    (void)up;
    static Set set = make_set();
    static bool ok = open_judging_world(set);
    if (!ok) {
        state.SkipWithError("the piece did not open");
        return;
    }
    const NodeId ask = nd_make_id(OPEN_PIECE_SLOT, kAsk);
    JudgeRecord typed;
    typed.kind = JUDGE_TEXT;
    double judging = 0, matching = 0;
    NodeId judged = 0, matched = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        JudgeMatch m;
        exjudge_judge_in_interaction(ask, &typed, &m);
        judged = m.response;
        judging += since(t);
        t = std::chrono::steady_clock::now();
        const char* text = exvar_lock_entry_text(ask);
        for (int i = 0; i < kPatterns && !matched; ++i)
            if (match_text(response_id(i), text, 0, 0)) matched = response_id(i);
        exvar_unlock_entry_text(ask, text);
        matching += since(t);
        if (judged != matched) break;
        matched = 0;
    }
    if (judged != response_id(kPatterns - 1)) state.SkipWithError("judging did not find the last response");
    state.counters["judging_us"] = judging * 1e6 / static_cast<double>(state.iterations());
    state.counters["match_text_us"] = matching * 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio_match_text"] = matching > 0 ? judging / matching : 0;
}

}  // namespace

BENCHMARK(BM_JudgeWalk)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TextMatch)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
