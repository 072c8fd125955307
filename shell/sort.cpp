// Record sort: a check for already-ordered input, then a quicksort whose
// pivot is the first record of each range.  The smaller part is sorted by
// recursion and the larger one by looping, so the depth stays logarithmic.
// Not stable.
#include "shell/sort.h"

namespace {

struct SortJob {
    uint8_t* base;
    uint32_t width;
    SortCompareCtx compare;
    void* ctx;

    uint8_t* at(int64_t k) const { return base + static_cast<size_t>(k) * width; }
    int cmp(int64_t a, int64_t b) const { return compare(at(a), at(b), ctx); }
};

// Sorts records first..last (inclusive, record indices).
void quick(const SortJob& job, int64_t first, int64_t last) {
    while (first < last) {
        const int64_t pivot = first;
        int64_t i = first;
        int64_t j = last + 1;
        for (;;) {
            // The left scanner stops on the last record without comparing it.
            do {
                ++i;
            } while (i < last && job.cmp(i, pivot) <= 0);
            do {
                --j;
            } while (j > pivot && job.cmp(j, pivot) >= 0);
            if (i >= j) break;
            swap_bytes(job.at(i), job.at(j), job.width);
        }
        swap_bytes(job.at(pivot), job.at(j), job.width);
        if (j - first < last - j) {
            quick(job, first, j - 1);
            first = j + 1;
        } else {
            quick(job, j + 1, last);
            last = j - 1;
        }
    }
}

int plain_compare(const void* a, const void* b, void* ctx) {
    return (*static_cast<SortCompare*>(ctx))(a, b);
}

}  // namespace

void swap_bytes(void* a, void* b, uint32_t n) {
    auto* p = static_cast<uint8_t*>(a);
    auto* q = static_cast<uint8_t*>(b);
    for (uint32_t k = 0; k < n; ++k) {
        uint8_t t = p[k];
        p[k] = q[k];
        q[k] = t;
    }
}

void sort_records_ctx(void* base, uint32_t count, uint32_t width, SortCompareCtx compare, void* ctx) {
    if (count < 2 || !base) return;
    SortJob job{static_cast<uint8_t*>(base), width, compare, ctx};
    bool ordered = true;
    for (int64_t k = 0; k + 1 < count; ++k) {
        if (job.cmp(k, k + 1) > 0) {
            ordered = false;
            break;
        }
    }
    if (!ordered) quick(job, 0, static_cast<int64_t>(count) - 1);
}

void sort_records(void* base, uint32_t count, uint32_t width, SortCompare compare) {
    sort_records_ctx(base, count, width, plain_compare, &compare);
}
