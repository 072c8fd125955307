// The string functions against Lua 5.4's string library, each row one loop
// compiled once in both languages and run in this process; a row reports
// ratio = time(ours) / time(Lua).  Find and Replace run on the player's
// own wildcard matcher, installed as the start-up step installs it.  The
// end prints each row's median ratio over five repetitions (or as many as
// the command line asks) against the goal: every row at most 2.
#include <benchmark/benchmark.h>

#include "bench/luacmp.h"
#include "bench/rowgoal.h"
#include "interact/match.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/sfstr.h"
#include "script/sysvar.h"
#include "shell/intl.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace {

struct Row {
    const char* ours;
    const char* lua;
};

#define SENTENCE "The quick brown fox jumps over the lazy dog again and again"
#define LINES "t := RepeatString(\"a line of some text,\", 200)\r"
#define LUA_LINES "t = string.rep('a line of some text,', 200) "

const Row kSubStr = {"t := \"" SENTENCE "\"\rrepeat with i := 1 to 2000\r s := SubStr(t, 5, 20)\rend repeat",
                     "t = '" SENTENCE "' for i = 1, 2000 do s = string.sub(t, 5, 20) end"};
const Row kUpper = {"t := \"" SENTENCE "\"\rrepeat with i := 1 to 2000\r s := UpperCase(t)\rend repeat",
                    "t = '" SENTENCE "' for i = 1, 2000 do s = string.upper(t) end"};
const Row kStrip = {"t := \"" SENTENCE "\"\rrepeat with i := 1 to 2000\r s := Strip(\"aeiou\", t)\rend repeat",
                    "t = '" SENTENCE "' for i = 1, 2000 do s = string.gsub(t, '[aeiou]', '') end"};
const Row kFind = {"t := \"" SENTENCE "\"\rrepeat with i := 1 to 2000\r s := Find(\"lazy\", t)\rend repeat",
                   "t = '" SENTENCE "' for i = 1, 2000 do s = string.find(t, 'lazy', 1, true) end"};
const Row kReplace = {"t := \"" SENTENCE "\"\rrepeat with i := 1 to 2000\r s := Replace(\"o\", \"0\", t)\rend repeat",
                      "t = '" SENTENCE "' for i = 1, 2000 do s = string.gsub(t, 'o', '0') end"};
const Row kRepeat = {"repeat with i := 1 to 2000\r s := RepeatString(\"ab\", 100)\rend repeat",
                     "for i = 1, 2000 do s = string.rep('ab', 100) end"};
const Row kGetLine = {LINES "repeat with i := 1 to 200\r s := GetLine(t, i, i, \",\")\rend repeat",
                      LUA_LINES "for l in string.gmatch(t, '([^,]*),') do s = l end"};
const Row kLineCount = {LINES "repeat with i := 1 to 20\r s := LineCount(t, \",\")\rend repeat",
                        LUA_LINES "for i = 1, 20 do s = 0 for l in string.gmatch(t, '[^,]*,') do s = s + 1 end end"};
// Both sides find the first number before they read the second.
const Row kGetNumber = {"t := \"x=3, y=-4.5\"\rrepeat with i := 1 to 2000\r s := GetNumber(2, t)\rend repeat",
                        "t = 'x=3, y=-4.5' for i = 1, 2000 do local _, e = string.find(t, '[-+]?%d*%.?%d+') "
                        "s = tonumber(string.match(t, '[-+]?%d*%.?%d+', e + 1)) end"};

void setup() {
    static bool done = [] {
        str_init(0, 7);
        intl_init();
        symd_create_global();
        evsf_init_table();
        sysvar_init_table();
        sfstr_install();
        match_install();
        return true;
    }();
    (void)done;
    ev_set_variable_store(&luacmp::kStore);
}

void compare(benchmark::State& state, const Row& row) {
    setup();
    luacmp::compare_loop(state, row.ours, row.lua);
}

void BM_SubStr(benchmark::State& s) { compare(s, kSubStr); }
void BM_UpperCase(benchmark::State& s) { compare(s, kUpper); }
void BM_Strip(benchmark::State& s) { compare(s, kStrip); }
void BM_Find(benchmark::State& s) { compare(s, kFind); }
void BM_Replace(benchmark::State& s) { compare(s, kReplace); }
void BM_RepeatString(benchmark::State& s) { compare(s, kRepeat); }
void BM_GetLine(benchmark::State& s) { compare(s, kGetLine); }
void BM_LineCount(benchmark::State& s) { compare(s, kLineCount); }
void BM_GetNumber(benchmark::State& s) { compare(s, kGetNumber); }

}  // namespace

BENCHMARK(BM_SubStr);
BENCHMARK(BM_UpperCase);
BENCHMARK(BM_Strip);
BENCHMARK(BM_Find);
BENCHMARK(BM_Replace);
BENCHMARK(BM_RepeatString);
BENCHMARK(BM_GetLine);
BENCHMARK(BM_LineCount);
BENCHMARK(BM_GetNumber);

int main(int argc, char** argv) {
    rowgoal::run(argc, argv, 2.0);
    return 0;
}
