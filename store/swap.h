// Byte-order conversion of stored records.  Pieces written on a machine of
// the other byte order are converted as their objects load: numbers are
// byte-reversed and bit-field words mirrored, so that fields laid out from
// the most significant end there come out from the least significant end
// here.  A record layout is a descriptor: byte opcodes ending with 0.
//
//   0      end                 1 n    skip n bytes
//   2      one u16             3      two consecutive u32
//   4      one u32             5      one 8-byte real
//   16 w   a w-bit field of a 16-bit word; pairs follow until 16 bits are covered
//   32 w   the same for a 32-bit word
//
// Every walk here is bounded by the bytes it was given: a record that does
// not fit is left alone and the walk answers 5000.
#pragma once
#include <cstdint>

constexpr int SWAP_ERR_DAMAGED = 5000;
constexpr int SWAP_ERR_NOT_CONVERTIBLE = 8005;
constexpr int SWAP_ERR_UNKNOWN = 8006;

constexpr uint8_t SWAP_END = 0;
constexpr uint8_t SWAP_SKIP = 1;
constexpr uint8_t SWAP_U16 = 2;
constexpr uint8_t SWAP_2U32 = 3;
constexpr uint8_t SWAP_U32 = 4;
constexpr uint8_t SWAP_REAL = 5;
constexpr uint8_t SWAP_BITS16 = 16;
constexpr uint8_t SWAP_BITS32 = 32;

// Direction: 1 converts data of the other order into ours (reading), 0
// converts ours into the other order (writing).
constexpr int SWAP_FROM_OTHER = 1;
constexpr int SWAP_TO_OTHER = 0;

// ---- the global switches ------------------------------------------------------------
void swap_set_enabled(int on);
int swap_is_enabled();
void swap_set_direction(int direction);
int swap_get_direction();

// Turns swapping on with a direction for its lifetime and restores both.
class SwapScope {
public:
    explicit SwapScope(int direction);
    ~SwapScope();
    SwapScope(const SwapScope&) = delete;
    SwapScope& operator=(const SwapScope&) = delete;

private:
    int enabled_;
    int direction_;
};

// ---- unconditional primitives -------------------------------------------------------
uint16_t swap_reverse_u16(uint16_t value);
uint32_t swap_reverse_u32(uint32_t value);
void swap_reverse_u16_array(uint8_t* data, int32_t count);
void swap_reverse_u32_array(uint8_t* data, int32_t count);
void swap_reverse_real(uint8_t* data);

// ---- conditional primitives (do nothing while swapping is off) ----------------------
void swap_fix_u16(uint8_t* data);
void swap_fix_u32(uint8_t* data);
void swap_fix_u16_array(uint8_t* data, int32_t count);
void swap_fix_u32_array(uint8_t* data, int32_t count);
// Bytes one record of the descriptor covers.
int32_t swap_desc_size(const uint8_t* descriptor);
// Converts one record; the address after it, or null (nothing changed)
// when the record would run past `end`.
uint8_t* swap_fix_record(uint8_t* record, const uint8_t* descriptor, const uint8_t* end);
// `count` records back to back: 0, or 5000 (nothing changed) when they do
// not fit before `end`.
int swap_fix_records(uint8_t* records, const uint8_t* descriptor, int32_t count, const uint8_t* end);
// A block whose first u16 (u32) is its own byte length: every u16 (u32)
// of it, the length read in our order; 5000 when it claims more than avail.
int swap_fix_u16_block(uint8_t* block, int32_t avail, int direction);
int swap_fix_u32_block(uint8_t* block, int32_t avail, int direction);
// The stored form of a script value (16 bytes; shorter for texts kept
// without their handle word), converted by its type byte.
void swap_fix_value(uint8_t* value, int32_t length, int direction);

// ---- tagged lists ---------------------------------------------------------------------
// Records {u16 tag, u16 length, data padded to even} ended by tag 0, within
// `length` bytes.  The mode chooses how record data is converted.
int swap_fix_tagged_list(uint8_t* block, int32_t length, int mode, int direction);
// The same walk handing each record's data to a callback; does nothing
// while swapping is off.  A nonzero answer of the callback ends the walk
// with that code.
using SwapTagVisit = int (*)(uint16_t tag, uint8_t* data, void* argument, int direction, int32_t length);
int swap_walk_tagged(uint8_t* block, int direction, SwapTagVisit callback, void* argument, int32_t length);

// ---- converters of other subsystems ----------------------------------------------------
// Stored layouts owned elsewhere (text styles, the font map, graphics
// streams, button records, paths, stored text, external events, compiled
// expressions, event triggers) are converted by their owners, which
// install a converter here.  Data that needs a converter nobody installed
// cannot be converted: 8006.
enum SwapExternal {
    SWAP_EXT_TEXT_STYLES,
    SWAP_EXT_FONT_MAP,
    SWAP_EXT_GRAPHICS,
    SWAP_EXT_BUTTONS,        // button definitions (tagged-list mode 16)
    SWAP_EXT_PATH,
    SWAP_EXT_STORED_TEXT,
    SWAP_EXT_EVENTS,
    SWAP_EXT_EXPRESSION,
    SWAP_EXT_TRIGGER,
    SWAP_EXT_BUTTON_LIST,    // button list records (mode 17): a tag alone cannot tell them apart
    SWAP_EXT_COUNT
};
// tag: the record's tag for converters of tagged-list data, else 0.
using SwapConverter = int (*)(uint16_t tag, uint8_t* data, int32_t length, int direction);
void swap_set_external(SwapExternal which, SwapConverter converter);
int swap_call_external(SwapExternal which, uint16_t tag, uint8_t* data, int32_t length, int direction);

// ---- whole objects by record type ------------------------------------------------------
// Converts a loaded object of record type `type` in place: 0, 5000 for
// damaged data, 8005 for type 50, 8006 for untyped data (0xFFFF) or a
// layout whose converter is not installed.  Types outside 1-42 and 50-62
// are left alone (0).
int swap_record(uint16_t type, uint8_t* data, int32_t size, int direction);
// The store's hook: swap_record reading from the other order.
int swap_record_in(uint16_t type, uint8_t* data, int32_t size);
// Format word of a directory entry of that type.
uint16_t swap_format_word(uint16_t type);
