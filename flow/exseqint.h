// Inside the display sequence numbers: what compaction changes in the
// counter's module.
#pragma once
#include <cstdint>

#include "flow/exseq.h"

const ExseqRegistry* exseq_registry();
// After a compaction: the new counter, and no erased ranges.
void exseq_apply_compaction(int16_t counter);
// A compaction that could not free numbers: hold at the last number.
void exseq_hold();
