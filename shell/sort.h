// The one in-place sort of fixed-size records, shared by element tables,
// key sets and list values.  Its order for records with equal keys is seen
// by scripts, so the partitioning below is fixed and must not be replaced by
// a library sort.
#pragma once
#include <cstddef>
#include <cstdint>

using SortCompare = int (*)(const void* a, const void* b);
// Comparison with a context pointer, for callers that carry state.
using SortCompareCtx = int (*)(const void* a, const void* b, void* ctx);

void sort_records(void* base, uint32_t count, uint32_t width, SortCompare compare);
void sort_records_ctx(void* base, uint32_t count, uint32_t width, SortCompareCtx compare, void* ctx);
// The same order, for a comparison that orders the records totally (it is
// transitive, and records that compare equal compare alike with every
// other record): then badly split ranges, such as many equal keys, take
// O(n log^2 n) comparisons instead of O(n^2).
void sort_records_total(void* base, uint32_t count, uint32_t width, SortCompareCtx compare, void* ctx);

// A part of a comparison that is not total as a whole: the records the
// view holds (member; null holds all), a total order among them (order),
// and how a member compares with a pivot record (against).  For any one
// pivot, against never falls as the member rises in the view's order.
struct SortView {
    int (*member)(const void* record, void* ctx);
    SortCompareCtx order;
    SortCompareCtx against;
};
// The same order again, for a comparison that the views tell in full: for
// every record r and pivot p, compare(r, p) > 0 exactly when a view holding
// r has against(r, p) > 0, and < 0 exactly when one has against(r, p) < 0.
// Badly split ranges then cost what they cost sort_records_total, times
// the number of views.
void sort_records_views(void* base, uint32_t count, uint32_t width, SortCompareCtx compare, const SortView* views,
                        int view_count, void* ctx);
// Tests: sort_records_views, checking each tree of range extremes the sort
// makes once its range is sorted against a tree built afresh over it.
// The number of trees that differed; *audited gets the number checked.
int sort_records_views_audit(void* base, uint32_t count, uint32_t width, SortCompareCtx compare,
                             const SortView* views, int view_count, void* ctx, int* audited);
void swap_bytes(void* a, void* b, uint32_t n);
