// The page search over a piece of 10,000 Framework pages, each a Display
// icon with about 60 words of stored text from a seeded vocabulary: a
// whole word that 1% of the pages hold is searched for (no positions,
// pages reported, in the foreground), against a plain scan in the same
// process that loads each page's graphic from the same store and looks for
// the word with a case-folding byte search.  Two pieces: with word
// signatures (ratio goal 0.5 or less: the index keeps most pages from being
// read) and without (every page is scanned; goal 10 or less).  Each ratio
// is the median of the repetitions' ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "flow/exhylk.h"
#include "flow/imidx.h"
#include "flow/stem.h"
#include "interact/match.h"
#include "script/exstate.h"
#include "shell/mem.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/runworld.h"
#include "testkit/sigindex.h"
#include "testkit/storedtext.h"
#include "testkit/storeimg.h"

namespace {

constexpr int kPages = 10000;
constexpr uint16_t kFirstPage = 3;
constexpr uint32_t kFirstGraphic = 20000;
constexpr int kRepetitions = 5;
const char* const kWord = "zebra";

std::string page_text(std::mt19937& rng, const std::vector<std::string>& vocabulary, bool with_word) {
    std::string text;
    const int at = with_word ? static_cast<int>(rng() % 60) : -1;
    for (int w = 0; w < 60; ++w) {
        if (!text.empty()) text += ' ';
        text += w == at ? std::string(kWord) : vocabulary[rng() % vocabulary.size()];
    }
    return text;
}

std::vector<uint8_t> piece(bool signatures) {
    std::mt19937 rng(20261215);
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 800; ++i) {
        std::string w;
        for (int n = 3 + static_cast<int>(rng() % 6); n > 0; --n) w += static_cast<char>('a' + rng() % 26);
        if (w != kWord) vocabulary.push_back(w);
    }
    tk::IconTree t;
    tk::tk_add_map(t, 1, 0);
    tk::tk_add_framework(t, 2, 1, "Book");
    for (int i = 0; i < kPages; ++i) {
        const std::string text = page_text(rng, vocabulary, i % 100 == 0);
        tk::TkStoredText stored;
        stored.text = text;
        tk::PigBuilder g({0, 0, 400, 300});
        g.text({0, 0, 400, 300}, tk::tk_stored_text(stored, false));
        tk::StoreObject obj;
        obj.number = kFirstGraphic + static_cast<uint32_t>(i);
        obj.data = g.bytes();
        t.extra.push_back(obj);
        auto& d = t.add(static_cast<uint16_t>(kFirstPage + i), ICON_DISPLAY, 2, 2, "P" + std::to_string(i));
        const uint32_t n = obj.number;
        d.type_part = {0, 0, 0, 0, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), 0, 0};
        if (signatures) d.signature = tk::tk_signature_of_text(text);
    }
    return tk::tk_store_build(tk::tk_tree_image(t, false));
}

// The word in a block, its case folded, as a plain scan finds it.
bool holds_word(const uint8_t* p, size_t n) {
    const size_t w = std::strlen(kWord);
    for (size_t i = 0; i + w <= n; ++i) {
        size_t k = 0;
        while (k < w && std::tolower(p[i + k]) == kWord[k]) ++k;
        if (k == w) return true;
    }
    return false;
}

int plain_scan() {
    int found = 0;
    for (int i = 0; i < kPages; ++i) {
        const uint32_t id = (static_cast<uint32_t>(OPEN_PIECE_SLOT) << 16) | (kFirstGraphic + static_cast<uint32_t>(i));
        MemHandle h = rm_load_object(id);
        if (!h) continue;
        if (const auto* p = static_cast<const uint8_t*>(mem_lock(h))) {
            found += holds_word(p, static_cast<size_t>(mem_get_size(h))) ? 1 : 0;
            mem_unlock(h);
        }
        rm_unlock_object(id, 0);
    }
    return found;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool g_up = false;
int g_open = -1;

bool open_piece(bool signatures) {
    if (!g_up) {
        tk::tk_world_up({exhylk_register}, 256 << 20);
        stem_load_forms();
        match_install();
        imidx_install();
        g_up = true;
    }
    if (g_open == static_cast<int>(signatures)) return true;
    if (g_open >= 0) tk::tk_close_running();
    g_open = -1;
    if (tk::tk_open_running_bytes(piece(signatures)) || ex_new_state(nullptr)) return false;
    g_open = static_cast<int>(signatures);
    return true;
}

void BM_PageSearch(benchmark::State& state) {
    const bool signatures = state.range(0) != 0;
    if (!open_piece(signatures)) {
        state.SkipWithError("the piece did not open");
        return;
    }
    std::vector<double> ratios;
    double engine_total = 0, scan_total = 0;
    int32_t hits = 0, scanned = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        hits = exhylk_find_text(kWord, 0, 0, 0, 0, 1, 0, nullptr, nullptr, 0);
        const double engine = seconds_since(t);
        t = std::chrono::steady_clock::now();
        scanned = plain_scan();
        const double scan = seconds_since(t);
        engine_total += engine;
        scan_total += scan;
        ratios.push_back(scan > 0 ? engine / scan : 0);
    }
    std::sort(ratios.begin(), ratios.end());
    const auto n = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engine_total * 1000 / n;
    state.counters["scan_ms"] = scan_total * 1000 / n;
    state.counters["pages_found"] = hits;
    state.counters["pages_scanned_found"] = scanned;
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

}  // namespace

BENCHMARK(BM_PageSearch)->Arg(1)->Arg(0)->Iterations(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
