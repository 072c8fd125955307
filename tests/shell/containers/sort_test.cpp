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

int by_key_ctx(const void* a, const void* b, void*) { return by_key(a, b); }
int by_first(const void* a, const void* b, void*) {
    return static_cast<const std::pair<int, int>*>(a)->first - static_cast<const std::pair<int, int>*>(b)->first;
}

// Inputs full of equal keys and badly split ranges (two or three keys,
// all equal, descending, sorted with the smallest at the end, organ
// pipes, random over few keys): the total sort gives the very order of
// the plain one, record for record.
TEST(SortRecords, TheTotalSortKeepsThePartitionOrderOfEqualKeys) {
    std::mt19937 rng(11);
    auto make = [&](int n, int kind) {
        std::vector<Rec> v(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            int key = 0;
            switch (kind) {
            case 0: key = k < n / 2 ? 2 : 1; break;                    // twos, then ones
            case 1: key = 7; break;                                     // all equal
            case 2: key = (n - k) / 3; break;                           // descending in runs
            case 3: key = k + 1 < n ? k / 5 : -1; break;                // sorted, smallest last
            case 4: key = k < n / 2 ? k / 4 : (n - k) / 4; break;        // organ pipe
            case 5: key = static_cast<int>(rng() % 3); break;           // three keys
            default: key = static_cast<int>(rng() % 40); break;         // forty keys
            }
            v[static_cast<size_t>(k)] = {key, 'x'};
        }
        return v;
    };
    for (int n : {2, 5, 63, 64, 65, 200, 1000, 3001}) {
        for (int kind = 0; kind <= 6; ++kind) {
            // Records are told apart by their place in the input.
            const std::vector<Rec> in = make(n, kind);
            std::vector<std::pair<int, int>> a, b;
            for (size_t k = 0; k < in.size(); ++k) a.emplace_back(in[k].key, static_cast<int>(k));
            b = a;
            sort_records_ctx(a.data(), static_cast<uint32_t>(n), sizeof a[0],
                             by_first,
                             nullptr);
            sort_records_total(b.data(), static_cast<uint32_t>(n), sizeof b[0],
                               by_first,
                               nullptr);
            EXPECT_EQ(a, b) << "n " << n << " kind " << kind;
        }
    }
}

// Twos then ones: every range splits at its edge.  The plain sort makes
// about n^2 / 2 comparisons; the total one a small multiple of n log^2 n.
TEST(SortRecords, ManyEqualKeysAreNotQuadratic) {
    const int n = 8192;
    std::vector<Rec> v(n);
    for (int k = 0; k < n; ++k) v[static_cast<size_t>(k)] = {k < n / 2 ? 2 : 1, 'x'};
    calls = 0;
    sort_records_total(v.data(), n, sizeof(Rec), by_key_ctx, nullptr);
    EXPECT_LT(calls, 4'000'000) << "quadratic: n^2 / 2 is 33,554,432";
    for (int k = 0; k < n; ++k) ASSERT_EQ(v[static_cast<size_t>(k)].key, k < n / 2 ? 1 : 2) << k;
}

// Records of two families: within a family they compare by x, across
// families by y, which is not transitive.  Four views tell that
// comparison in full, and with them the sort keeps the plain order.
struct Mixed {
    int family, x, y, id;
};
int mixed_compare(const void* a, const void* b, void*) {
    const Mixed* p = static_cast<const Mixed*>(a);
    const Mixed* q = static_cast<const Mixed*>(b);
    return p->family == q->family ? (p->x > q->x) - (p->x < q->x) : (p->y > q->y) - (p->y < q->y);
}
template <int Family>
int in_family(const void* r, void*) {
    return static_cast<const Mixed*>(r)->family == Family;
}
template <bool ByX>
int mixed_order(const void* a, const void* b, void*) {
    const Mixed* p = static_cast<const Mixed*>(a);
    const Mixed* q = static_cast<const Mixed*>(b);
    return ByX ? (p->x > q->x) - (p->x < q->x) : (p->y > q->y) - (p->y < q->y);
}
// By x against a pivot of the same family, by y against the other one.
template <int Family, bool ByX>
int mixed_against(const void* r, const void* pivot, void* ctx) {
    const bool same = static_cast<const Mixed*>(pivot)->family == Family;
    return same == ByX ? mixed_order<ByX>(r, pivot, ctx) : 0;
}

TEST(SortRecords, ViewsKeepThePartitionOrderOfAComparisonThatIsNotTotal) {
    const SortView views[] = {
        {in_family<0>, mixed_order<true>, mixed_against<0, true>},
        {in_family<0>, mixed_order<false>, mixed_against<0, false>},
        {in_family<1>, mixed_order<true>, mixed_against<1, true>},
        {in_family<1>, mixed_order<false>, mixed_against<1, false>},
    };
    std::mt19937 rng(5);
    auto make = [&](int n, int kind) {
        std::vector<Mixed> v(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            const int family = kind == 3 ? (k < n / 2) : static_cast<int>(rng() % 2);
            int x = 0, y = 0;
            switch (kind) {
            case 0: x = y = k < n / 2 ? 2 : 1; break;                               // twos, then ones
            case 1: x = 4, y = 4; break;                                            // all equal
            case 2: x = (n - k) / 7, y = k / 7; break;                              // x falls, y rises
            case 3: x = k % 3, y = 2 - k % 3; break;                                // families in halves
            default: x = static_cast<int>(rng() % 3), y = static_cast<int>(rng() % 3); break;
            }
            v[static_cast<size_t>(k)] = {family, x, y, k};
        }
        return v;
    };
    for (int n : {2, 7, 64, 65, 500, 3000}) {
        for (int kind = 0; kind <= 4; ++kind) {
            std::vector<Mixed> a = make(n, kind), b = a;
            sort_records_ctx(a.data(), static_cast<uint32_t>(n), sizeof(Mixed), mixed_compare, nullptr);
            sort_records_views(b.data(), static_cast<uint32_t>(n), sizeof(Mixed), mixed_compare, views, 4, nullptr);
            std::vector<int> want, got;
            for (size_t k = 0; k < a.size(); ++k) want.push_back(a[k].id), got.push_back(b[k].id);
            EXPECT_EQ(got, want) << "n " << n << " kind " << kind;
        }
    }
}

// The trees of range extremes follow a partition's swaps only once it is
// done.  Whatever the input (none, one, duplicates, both families mixed,
// ranges that split badly deep down), each tree, when its range is sorted,
// is the tree a fresh build over the sorted range gives, and the order is
// the plain sort's.
TEST(SortRecords, TreesAreSettledAsIfBuiltAfresh) {
    const SortView mixed_views[] = {
        {in_family<0>, mixed_order<true>, mixed_against<0, true>},
        {in_family<0>, mixed_order<false>, mixed_against<0, false>},
        {in_family<1>, mixed_order<true>, mixed_against<1, true>},
        {in_family<1>, mixed_order<false>, mixed_against<1, false>},
    };
    const SortView one_view[] = {{nullptr, mixed_order<true>, mixed_order<true>}};
    struct Case {
        const char* name;
        int n;
        bool mixed;          // both families (four views), else family 0 by x alone
        int (*x)(int k, int n, std::mt19937& rng);
        bool makes_trees;    // some range splits badly
    };
    const Case cases[] = {
        {"empty", 0, false, [](int, int, std::mt19937&) { return 0; }, false},
        {"one", 1, true, [](int, int, std::mt19937&) { return 3; }, false},
        {"two equal", 2, false, [](int, int, std::mt19937&) { return 3; }, false},
        {"twos then ones", 4000, false, [](int k, int n, std::mt19937&) { return k < n / 2 ? 2 : 1; }, true},
        {"three keys", 5000, false, [](int, int, std::mt19937& r) { return static_cast<int>(r() % 3); }, true},
        {"one apart among equals", 3000, false, [](int k, int, std::mt19937&) { return k == 1777 ? 0 : 5; }, true},
        {"mixed, few keys", 4000, true, [](int, int, std::mt19937& r) { return static_cast<int>(r() % 4); }, true},
        {"mixed, descending runs", 3000, true, [](int k, int n, std::mt19937&) { return (n - k) / 50; }, true},
    };
    std::mt19937 rng(17);
    for (const Case& c : cases) {
        std::vector<Mixed> a(static_cast<size_t>(c.n));
        for (int k = 0; k < c.n; ++k) {
            const int family = c.mixed ? static_cast<int>(rng() % 2) : 0;
            const int x = c.x(k, c.n, rng);
            a[static_cast<size_t>(k)] = {family, x, c.mixed ? (x * 7) % 5 : x, k};
        }
        std::vector<Mixed> b = a;
        sort_records_ctx(a.data(), static_cast<uint32_t>(c.n), sizeof(Mixed), mixed_compare, nullptr);
        int audited = 0;
        const int differed = sort_records_views_audit(b.data(), static_cast<uint32_t>(c.n), sizeof(Mixed), mixed_compare,
                                                      c.mixed ? mixed_views : one_view, c.mixed ? 4 : 1, nullptr,
                                                      &audited);
        EXPECT_EQ(differed, 0) << c.name;
        if (c.makes_trees) {
            EXPECT_GT(audited, 0) << c.name << ": no tree was made, nothing was checked";
        }
        std::vector<int> want, got;
        for (size_t k = 0; k < a.size(); ++k) want.push_back(a[k].id), got.push_back(b[k].id);
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST(SwapBytes, ExchangesExactlyN) {
    char a[] = "abcd", b[] = "wxyz";
    swap_bytes(a, b, 3);
    EXPECT_STREQ(a, "wxyd");
    EXPECT_STREQ(b, "abcz");
}

}  // namespace
