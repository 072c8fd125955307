// Judging one typed entry against 1,000 text-entry patterns (alternatives,
// wildcards, ignoring case and punctuation), raced in this process against
// the same patterns as POSIX extended expressions compiled beforehand and
// run with regexec, and against a strcmp loop over the plain answers (the
// floor).  Each iteration runs all three; reported: ours_us, regexec_us,
// strcmp_us, ratio_regexec = ours / regexec (goal: at most 2) and
// ratio_strcmp = ours / strcmp.  Five repetitions; read the medians.
#include <benchmark/benchmark.h>
#include <regex.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "interact/match.h"
#include "shell/str.h"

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

}  // namespace

BENCHMARK(BM_TextMatch)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
