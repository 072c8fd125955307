// Record sort: a check for already-ordered input, then a quicksort whose
// pivot is the first record of each range.  The smaller part is sorted by
// recursion and the larger one by looping, so the depth stays logarithmic.
// Not stable.
//
// The partitioning fixes where records with equal keys end up, and scripts
// see that order, so it is never changed.  What sort_records_total changes
// is how fast the scanners find their next stop: when a range of many
// records splits badly (many equal keys, or a pivot at the edge of its
// range), a tree of range minima and maxima is built over it, and each
// scanner then jumps to the next record that stops it instead of stepping
// over every record in between.  That needs a comparison that orders the
// records totally; the stops, swaps and final order are the same.
#include "shell/sort.h"

#include <memory>
#include <new>

namespace {

struct SortJob {
    uint8_t* base;
    uint32_t width;
    SortCompareCtx compare;
    void* ctx;

    uint8_t* at(int64_t k) const { return base + static_cast<size_t>(k) * width; }
    int cmp(int64_t a, int64_t b) const { return compare(at(a), at(b), ctx); }
};

// Ranges this short are always scanned record by record; a split whose
// smaller part is below 1/16 of a longer range is a bad one.
constexpr int64_t kTreeMin = 64;

// The positions of the least and greatest record under each node of a
// complete binary tree over positions lo..lo+n-1.  It follows every swap
// made inside its range; ranges shorter than kTreeMin are still scanned
// record by record.
class ExtremeTree {
public:
    ExtremeTree(const SortJob& job, int64_t lo, int64_t n) : job_(job), lo_(lo), n_(n) {
        while (leaves_ < n) leaves_ <<= 1;
        least_.reset(new (std::nothrow) int64_t[static_cast<size_t>(2 * leaves_)]);
        most_.reset(new (std::nothrow) int64_t[static_cast<size_t>(2 * leaves_)]);
        if (!least_ || !most_) return;
        for (int64_t k = 0; k < leaves_; ++k) {
            least_[leaves_ + k] = most_[leaves_ + k] = k < n ? lo + k : -1;
        }
        for (int64_t k = leaves_ - 1; k >= 1; --k) pull(k);
    }
    bool ok() const { return least_ && most_; }

    // A record at `pos` changed.
    void changed(int64_t pos) {
        for (int64_t k = (leaves_ + pos - lo_) >> 1; k >= 1; k >>= 1) pull(k);
    }
    // The first position in [from, to] whose record compares above the
    // pivot's, or -1.
    int64_t first_above(int64_t from, int64_t to, int64_t pivot) const {
        return find(1, lo_, lo_ + leaves_ - 1, from, to, pivot, true);
    }
    // The last position in [from, to] whose record compares below the
    // pivot's, or -1.
    int64_t last_below(int64_t from, int64_t to, int64_t pivot) const {
        return find(1, lo_, lo_ + leaves_ - 1, from, to, pivot, false);
    }

private:
    const SortJob& job_;
    int64_t lo_, n_, leaves_ = 1;
    std::unique_ptr<int64_t[]> least_, most_;

    int64_t pick(int64_t a, int64_t b, bool greatest) const {
        if (a < 0) return b;
        if (b < 0) return a;
        const int c = job_.cmp(a, b);
        return greatest ? (c >= 0 ? a : b) : (c <= 0 ? a : b);
    }
    void pull(int64_t k) {
        least_[k] = pick(least_[2 * k], least_[2 * k + 1], false);
        most_[k] = pick(most_[2 * k], most_[2 * k + 1], true);
    }
    // Searches node k, which covers positions [nl, nr]: from the left for
    // a record above the pivot, or from the right for one below it.
    int64_t find(int64_t k, int64_t nl, int64_t nr, int64_t from, int64_t to, int64_t pivot, bool above) const {
        if (nr < from || nl > to) return -1;
        const int64_t e = above ? most_[k] : least_[k];
        if (e < 0) return -1;
        const int c = job_.cmp(e, pivot);
        if (above ? c <= 0 : c >= 0) return -1;   // nothing under k stops the scanner
        if (nl == nr) return nl;
        const int64_t mid = nl + (nr - nl) / 2;
        if (above) {
            const int64_t r = find(2 * k, nl, mid, from, to, pivot, true);
            return r >= 0 ? r : find(2 * k + 1, mid + 1, nr, from, to, pivot, true);
        }
        const int64_t r = find(2 * k + 1, mid + 1, nr, from, to, pivot, false);
        return r >= 0 ? r : find(2 * k, nl, mid, from, to, pivot, false);
    }
};

void swap_at(const SortJob& job, ExtremeTree* tree, int64_t a, int64_t b) {
    swap_bytes(job.at(a), job.at(b), job.width);
    if (tree) {
        tree->changed(a);
        tree->changed(b);
    }
}

// One partition of first..last around the record at `first`; the pivot's
// final place.  With `jump` the scanners jump between their stops through
// the tree; the tree, when there is one, follows every swap.
int64_t partition(const SortJob& job, ExtremeTree* tree, bool jump, int64_t first, int64_t last) {
    const int64_t pivot = first;
    int64_t i = first;
    int64_t j = last + 1;
    for (;;) {
        // The left scanner stops on the last record without comparing it.
        if (jump) {
            ++i;
            if (i < last) {
                const int64_t stop = tree->first_above(i, last - 1, pivot);
                i = stop >= 0 ? stop : last;
            }
            --j;
            if (j > pivot) {
                const int64_t stop = tree->last_below(pivot + 1, j, pivot);
                j = stop >= 0 ? stop : pivot;
            }
        } else {
            do {
                ++i;
            } while (i < last && job.cmp(i, pivot) <= 0);
            do {
                --j;
            } while (j > pivot && job.cmp(j, pivot) >= 0);
        }
        if (i >= j) break;
        swap_at(job, tree, i, j);
    }
    swap_at(job, tree, pivot, j);
    return j;
}

// Sorts records first..last (inclusive, record indices).  `total`: the
// comparison orders the records totally, so a tree may be used.
void quick(const SortJob& job, int64_t first, int64_t last, ExtremeTree* tree, bool total) {
    std::unique_ptr<ExtremeTree> own;
    while (first < last) {
        const int64_t length = last - first + 1;
        const int64_t j = partition(job, tree, tree && length >= kTreeMin, first, last);
        const int64_t left = j - first, right = last - j;
        if (total && !tree && length >= kTreeMin && (left < length / 16 || right < length / 16)) {
            // A bad split: from here on this range's scans jump.
            own.reset(new (std::nothrow) ExtremeTree(job, first, length));
            if (own && own->ok()) tree = own.get();
            else own.reset();
        }
        if (left < right) {
            quick(job, first, j - 1, tree, total);
            first = j + 1;
        } else {
            quick(job, j + 1, last, tree, total);
            last = j - 1;
        }
    }
}

void sort_job(SortJob& job, uint32_t count, bool total) {
    bool ordered = true;
    for (int64_t k = 0; k + 1 < count; ++k) {
        if (job.cmp(k, k + 1) > 0) {
            ordered = false;
            break;
        }
    }
    if (!ordered) quick(job, 0, static_cast<int64_t>(count) - 1, nullptr, total);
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
    sort_job(job, count, false);
}

void sort_records_total(void* base, uint32_t count, uint32_t width, SortCompareCtx compare, void* ctx) {
    if (count < 2 || !base) return;
    SortJob job{static_cast<uint8_t*>(base), width, compare, ctx};
    sort_job(job, count, true);
}

void sort_records(void* base, uint32_t count, uint32_t width, SortCompare compare) {
    sort_records_ctx(base, count, width, plain_compare, &compare);
}
