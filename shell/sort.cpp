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
// records totally, or one made of total views (sort_records_views): one
// tree per view, and a scanner's next stop is the nearest of the views'.
// The stops, swaps and final order are the same.
//
// A partition's swaps only mark the trees' nodes above them; the trees
// are brought up to date once, when the partition is done.  Until then the
// scanners look only between the last two records swapped, where nothing
// has moved, and a marked node is searched below instead of being judged by
// its extremes.
#include "shell/sort.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

struct SortJob {
    uint8_t* base;
    uint32_t width;
    SortCompareCtx compare;
    void* ctx;
    const SortView* views;   // null: no jumps
    int view_count;
    int* audited = nullptr;   // tests: trees compared with fresh ones when their range is sorted
    int* differed = nullptr;

    uint8_t* at(int64_t k) const { return base + static_cast<size_t>(k) * width; }
    int cmp(int64_t a, int64_t b) const { return compare(at(a), at(b), ctx); }
};

// Ranges this short are always scanned record by record; a split whose
// smaller part is below 1/16 of a longer range is a bad one.
constexpr int64_t kTreeMin = 64;

// For one view: the positions of its least and greatest record under each
// node of a complete binary tree over positions lo..lo+n-1 (-1 where the
// view holds none).  It follows the swaps made inside its range: a swap
// marks the nodes above the records it moved (stale), and settle() brings
// every marked node up to date at once.
class ExtremeTree {
public:
    ExtremeTree(const SortJob& job, const SortView& view, int64_t lo, int64_t n)
        : job_(job), view_(view), lo_(lo), n_(n) {
        while (leaves_ < n) leaves_ <<= 1;
        least_.reset(new (std::nothrow) int64_t[static_cast<size_t>(2 * leaves_)]);
        most_.reset(new (std::nothrow) int64_t[static_cast<size_t>(2 * leaves_)]);
        stale_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(2 * leaves_)]());
        if (!ok()) return;
        for (int64_t k = 0; k < leaves_; ++k) least_[leaves_ + k] = most_[leaves_ + k] = leaf(lo + k);
        for (int64_t k = leaves_ - 1; k >= 1; --k) pull(k);
    }
    bool ok() const { return least_ && most_ && stale_; }
    bool empty() const { return least_[1] < 0; }
    // Every node as in a tree built afresh over the range as it is now.
    bool fresh() const {
        ExtremeTree again(job_, view_, lo_, n_);
        if (!again.ok()) return false;
        for (int64_t k = 1; k < 2 * leaves_; ++k)
            if (stale_[k] || least_[k] != again.least_[k] || most_[k] != again.most_[k]) return false;
        return true;
    }

    // The record at `pos` changed.  Every node above a stale node is stale,
    // so the marking stops at the first one that already is.
    void changed(int64_t pos) {
        int64_t k = leaves_ + pos - lo_;
        if (stale_[k]) return;
        moved_.push_back(k);
        for (; k >= 1 && !stale_[k]; k >>= 1) stale_[k] = 1;
    }
    // Every stale node made up to date, level by level from the leaves, each
    // once.  Nodes come back in the state a tree built afresh would have.
    void settle() {
        for (int64_t k : moved_) {
            least_[k] = most_[k] = leaf(lo_ + k - leaves_);
            stale_[k] = 0;
        }
        while (!moved_.empty() && moved_.front() > 1) {
            up_.clear();
            for (int64_t k : moved_) {
                const int64_t parent = k >> 1;
                if (!stale_[parent]) continue;   // its other child put it right already
                pull(parent);
                stale_[parent] = 0;
                up_.push_back(parent);
            }
            moved_.swap(up_);
        }
        moved_.clear();
    }
    // The first position in [from, to] whose record the view puts above
    // the pivot's, or -1.
    int64_t first_above(int64_t from, int64_t to, int64_t pivot) const {
        if (from > to) return -1;
        return find(1, lo_, lo_ + leaves_ - 1, from, to, pivot, true);
    }
    // The last position in [from, to] whose record the view puts below
    // the pivot's, or -1.
    int64_t last_below(int64_t from, int64_t to, int64_t pivot) const {
        if (from > to) return -1;
        return find(1, lo_, lo_ + leaves_ - 1, from, to, pivot, false);
    }

private:
    const SortJob& job_;
    const SortView& view_;
    int64_t lo_, n_, leaves_ = 1;
    std::unique_ptr<int64_t[]> least_, most_;
    std::unique_ptr<uint8_t[]> stale_;
    std::vector<int64_t> moved_;   // the stale leaves (while settling: one level's nodes)
    std::vector<int64_t> up_;      // the next level's, while settling

    int64_t leaf(int64_t pos) const {
        if (pos >= lo_ + n_) return -1;
        return !view_.member || view_.member(job_.at(pos), job_.ctx) ? pos : -1;
    }
    int64_t pick(int64_t a, int64_t b, bool greatest) const {
        if (a < 0) return b;
        if (b < 0) return a;
        const int c = view_.order(job_.at(a), job_.at(b), job_.ctx);
        return greatest ? (c >= 0 ? a : b) : (c <= 0 ? a : b);
    }
    void pull(int64_t k) {
        least_[k] = pick(least_[2 * k], least_[2 * k + 1], false);
        most_[k] = pick(most_[2 * k], most_[2 * k + 1], true);
    }
    // Searches node k, which covers positions [nl, nr]: from the left for
    // a record above the pivot, or from the right for one below it.
    // A stale node tells nothing of what is under it now: it is searched
    // below, and a stale leaf is judged by the record it holds.
    int64_t find(int64_t k, int64_t nl, int64_t nr, int64_t from, int64_t to, int64_t pivot, bool above) const {
        if (nr < from || nl > to) return -1;
        if (!stale_[k] || nl == nr) {
            const int64_t e = stale_[k] ? leaf(nl) : above ? most_[k] : least_[k];
            if (e < 0) return -1;
            const int c = view_.against(job_.at(e), job_.at(pivot), job_.ctx);
            if (above ? c <= 0 : c >= 0) return -1;   // nothing under k stops the scanner
            if (nl == nr) return nl;
        }
        const int64_t mid = nl + (nr - nl) / 2;
        if (above) {
            const int64_t r = find(2 * k, nl, mid, from, to, pivot, true);
            return r >= 0 ? r : find(2 * k + 1, mid + 1, nr, from, to, pivot, true);
        }
        const int64_t r = find(2 * k + 1, mid + 1, nr, from, to, pivot, false);
        return r >= 0 ? r : find(2 * k, nl, mid, from, to, pivot, false);
    }
};

// The trees of every view over one range.  A record stops a scanner when
// any view holding it says so, so the next stop is the nearest of the
// views' stops.
class Stops {
public:
    Stops(const SortJob& job, int64_t lo, int64_t n) {
        for (int v = 0; v < job.view_count; ++v) {
            std::unique_ptr<ExtremeTree> t(new (std::nothrow) ExtremeTree(job, job.views[v], lo, n));
            if (!t || !t->ok()) return;
            if (!t->empty()) trees_.push_back(std::move(t));
        }
        ok_ = true;
    }
    bool ok() const { return ok_; }
    void changed(int64_t pos) {
        for (auto& t : trees_) t->changed(pos);
    }
    void settle() {
        for (auto& t : trees_) t->settle();
    }
    void audit(int* audited, int* differed) const {
        for (const auto& t : trees_) {
            ++*audited;
            if (!t->fresh()) ++*differed;
        }
    }
    int64_t first_above(int64_t from, int64_t to, int64_t pivot) const {
        int64_t best = -1;
        for (const auto& t : trees_) {
            const int64_t s = t->first_above(from, best >= 0 ? best - 1 : to, pivot);
            if (s >= 0) best = s;
        }
        return best;
    }
    int64_t last_below(int64_t from, int64_t to, int64_t pivot) const {
        int64_t best = -1;
        for (const auto& t : trees_) {
            const int64_t s = t->last_below(best >= 0 ? best + 1 : from, to, pivot);
            if (s >= 0) best = s;
        }
        return best;
    }

private:
    std::vector<std::unique_ptr<ExtremeTree>> trees_;
    bool ok_ = false;
};

void swap_at(const SortJob& job, Stops* stops, int64_t a, int64_t b) {
    swap_bytes(job.at(a), job.at(b), job.width);
    if (stops) {
        stops->changed(a);
        stops->changed(b);
    }
}

// One partition of first..last around the record at `first`; the pivot's
// final place.  With `jump` the scanners jump between their stops through
// the trees; the trees, when there are some, are settled once at the end.
//
// The jumps look only between the records of the last swap (i and j
// before they move on), where every record is where it was when the
// partition began.  Past that gap they would find what the scans find:
// the left scanner's stop lies at or beyond the last swap's j, so the
// scanners have crossed either way; the right scanner stops at the last
// swap's i, which now holds the record below the pivot that came from j.
int64_t partition(const SortJob& job, Stops* stops, bool jump, int64_t first, int64_t last) {
    const int64_t pivot = first;
    int64_t i = first;
    int64_t j = last + 1;
    for (;;) {
        // The left scanner stops on the last record without comparing it.
        if (jump) {
            const int64_t swapped_i = i, swapped_j = j;
            ++i;
            if (i < last) {
                const int64_t to = std::min(last - 1, swapped_j - 1);
                const int64_t stop = i <= to ? stops->first_above(i, to, pivot) : -1;
                i = stop >= 0 ? stop : last;
            }
            --j;
            if (j > pivot) {
                const int64_t from = swapped_i + 1;
                const int64_t stop = from <= j ? stops->last_below(from, j, pivot) : -1;
                j = stop >= 0 ? stop : swapped_i;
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
        swap_at(job, stops, i, j);
    }
    swap_at(job, stops, pivot, j);
    if (stops) stops->settle();
    return j;
}

// Sorts records first..last (inclusive, record indices).  Once a range of
// a job with views splits badly, its scans jump through the views' trees.
void quick(const SortJob& job, int64_t first, int64_t last, Stops* stops) {
    std::unique_ptr<Stops> own;
    while (first < last) {
        const int64_t length = last - first + 1;
        const int64_t j = partition(job, stops, stops && length >= kTreeMin, first, last);
        const int64_t left = j - first, right = last - j;
        if (job.views && !stops && length >= kTreeMin && (left < length / 16 || right < length / 16)) {
            // A bad split: from here on this range's scans jump.
            own.reset(new (std::nothrow) Stops(job, first, length));
            if (own && own->ok()) stops = own.get();
            else own.reset();
        }
        if (left < right) {
            quick(job, first, j - 1, stops);
            first = j + 1;
        } else {
            quick(job, j + 1, last, stops);
            last = j - 1;
        }
    }
    if (own && job.audited) own->audit(job.audited, job.differed);
}

void sort_job(SortJob& job, uint32_t count) {
    bool ordered = true;
    for (int64_t k = 0; k + 1 < count; ++k) {
        if (job.cmp(k, k + 1) > 0) {
            ordered = false;
            break;
        }
    }
    if (!ordered) quick(job, 0, static_cast<int64_t>(count) - 1, nullptr);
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
    sort_records_views(base, count, width, compare, nullptr, 0, ctx);
}

void sort_records_total(void* base, uint32_t count, uint32_t width, SortCompareCtx compare, void* ctx) {
    // One view holding every record, in the comparison's own order.
    const SortView all{nullptr, compare, compare};
    sort_records_views(base, count, width, compare, &all, 1, ctx);
}

void sort_records_views(void* base, uint32_t count, uint32_t width, SortCompareCtx compare, const SortView* views,
                        int view_count, void* ctx) {
    if (count < 2 || !base) return;
    SortJob job{static_cast<uint8_t*>(base), width, compare, ctx, view_count > 0 ? views : nullptr, view_count};
    sort_job(job, count);
}

int sort_records_views_audit(void* base, uint32_t count, uint32_t width, SortCompareCtx compare,
                             const SortView* views, int view_count, void* ctx, int* audited) {
    int differed = 0;
    *audited = 0;
    if (count < 2 || !base) return 0;
    SortJob job{static_cast<uint8_t*>(base), width, compare, ctx, view_count > 0 ? views : nullptr, view_count,
                audited, &differed};
    sort_job(job, count);
    return differed;
}

void sort_records(void* base, uint32_t count, uint32_t width, SortCompare compare) {
    sort_records_ctx(base, count, width, plain_compare, &compare);
}
