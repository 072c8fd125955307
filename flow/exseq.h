// Display sequence numbers: every display gets a number 1..510 from one
// run-wide counter, so that "everything shown after this icon" is a range
// of numbers.  Erasing a stretch of time records the erased range; an icon
// keeps its number in the low 9 bits of its flag word, a container the
// numbers it answers for in its erase list (records of exbr), a registry
// object in its tail.  When the counter runs out the live numbers are
// compacted.  The counter and the range list are module 10 of the
// module-state table; the list lives in its own user record.
#pragma once
#include <cstdint>

#include "store/exmsg.h"
#include "store/nd.h"

constexpr int EXSEQ_LAST_NUMBER = 510;
constexpr int EXSEQ_STATE_SIZE = 12;
constexpr uint16_t EXSEQ_FLAG_MASK = 0x1FF;   // the number's bits in an icon's flag word
constexpr int EXSEQ_ALERT_TOO_MANY = 58;

// The presentation registry's part in compaction; unset until the
// registry exists, and then its objects simply keep no numbers here.
struct ExseqRegistry {
    // 1 when some live registry object carries a number in first..last.
    int (*has_number_in)(int first, int last) = nullptr;
    // Gives every registry object with a nonzero number map(number, data).
    void (*renumber)(int16_t (*map)(int16_t number, void* data), void* data) = nullptr;
};
void exseq_set_registry(const ExseqRegistry* registry);

// Module start: joins the module-state table.  0, or an error.
int exseq_register();
int exseq_state(ModuleStateMessage* message);

// The next number (compacting first when the counter is used up).
int16_t exseq_next_number();
// The counter's value: the number the next display gets.
int16_t exseq_get_counter();
// Records first..last as erased; a last of 0 means counter - 1.
void exseq_add_erased_range(int first, int last);
// 1 for 0 and for a number inside a recorded range.
int exseq_is_erased(int number);
// The icon's number, or 0 when it has none or it is erased.
int exseq_get_icon_number(NodeId icon);
// Compacts the live numbers; 0, or -1 when they could not be compacted
// enough (alert 58, once per process).
int exseq_renumber();

// Ranges as recorded, for inspection: the count, and entry i (1-based).
int exseq_range_count();
int exseq_get_range(int index, int* first, int* last);
