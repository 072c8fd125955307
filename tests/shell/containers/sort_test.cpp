// Record sort: the order of equal keys is visible to scripts, so it is
// pinned against orders worked out by hand from the partitioning rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "shell/sort.h"

namespace {

struct Rec {
    int key;
    char id;
};

int calls = 0;
int by_key(const void* a, const void* b) {
    ++calls;
    return static_cast<const Rec*>(a)->key - static_cast<const Rec*>(b)->key;
}

std::string ids(const std::vector<Rec>& v) {
    std::string s;
    for (const Rec& r : v) s += r.id;
    return s;
}

TEST(SortRecords, EqualKeysComeOutInThePartitionOrder) {
    struct Case {
        std::vector<Rec> in;
        std::string want;
    } cases[] = {
        // Pivot 3a ends last; 1e is swapped to the front ahead of 1b.
        {{{3, 'a'}, {1, 'b'}, {3, 'c'}, {2, 'd'}, {1, 'e'}}, "ebdca"},
        // Two records out of order: one swap of pivot and partner.
        {{{2, 'a'}, {1, 'b'}}, "ba"},
        // q equals the pivot and stays where it is; the pivot swaps to the end.
        {{{1, 'p'}, {1, 'q'}, {0, 'r'}}, "rqp"},
    };
    for (Case& c : cases) {
        sort_records(c.in.data(), static_cast<uint32_t>(c.in.size()), sizeof(Rec), by_key);
        EXPECT_EQ(ids(c.in), c.want);
    }
}

TEST(SortRecords, OrderedInputIsOnlyChecked) {
    std::vector<Rec> v = {{1, 'a'}, {1, 'b'}, {2, 'c'}, {5, 'd'}, {9, 'e'}};
    calls = 0;
    sort_records(v.data(), 5, sizeof(Rec), by_key);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(ids(v), "abcde");
    calls = 0;
    sort_records(v.data(), 1, sizeof(Rec), by_key);
    sort_records(v.data(), 0, sizeof(Rec), by_key);
    EXPECT_EQ(calls, 0);
}

TEST(SortRecords, SortsAnyInputAscending) {
    std::mt19937 rng(7);
    for (int n : {2, 3, 10, 100, 1000}) {
        std::vector<Rec> v(static_cast<size_t>(n));
        for (Rec& r : v) r = {static_cast<int>(rng() % 17), 'x'};
        std::vector<int> want;
        for (const Rec& r : v) want.push_back(r.key);
        std::sort(want.begin(), want.end());
        sort_records(v.data(), static_cast<uint32_t>(n), sizeof(Rec), by_key);
        std::vector<int> got;
        for (const Rec& r : v) got.push_back(r.key);
        EXPECT_EQ(got, want) << n;
    }
}

TEST(SwapBytes, ExchangesExactlyN) {
    char a[] = "abcd", b[] = "wxyz";
    swap_bytes(a, b, 3);
    EXPECT_STREQ(a, "wxyd");
    EXPECT_STREQ(b, "abcz");
}

}  // namespace
