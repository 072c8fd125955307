// PIG graphic streams: a 42-byte header record and then records of an
// opcode word and a payload, walked by one interpreter loop that calls a
// handler per opcode from a 256-slot table.  Readers (drawing, hit
// testing, outside scans) differ only in their tables; the attribute
// records share one set of handlers that keep the walk's PigAttributes.
//
// Record framing: a positive size-table entry is the record's whole size;
// otherwise (and for every opcode above the reader's limit) a u32 at 2
// gives the record's length from its opcode.  The walk trusts nothing:
// the stream ends at the smaller of the header's length and its block,
// offsets are summed in 64 bits, a variable record under 6 bytes is
// damaged (a length 0 would never move), and handlers check that their
// fixed fields lie inside their record.
#pragma once
#include <cstdint>

#include "present/gfx.h"
#include "shell/flex.h"
#include "shell/mem.h"
#include "shell/rect.h"

constexpr int PIG_HEADER_SIZE = 42;
constexpr int PIG_LIMIT = 159;
constexpr int PIG_SLOTS = 256;
constexpr int PIG_PALETTE_ENTRIES = 256;

// Results of walks and readers.
constexpr int PIG_ERR_NO_BLOCK = 2;
constexpr int PIG_ERR_OPEN = 3;
constexpr int PIG_ERR_NO_MEMORY = 4;
constexpr int PIG_ERR_DAMAGED = 11;
constexpr int PIG_HIT = 13;
constexpr int PIG_ERR_NO_OBJECT = 15;

// Opcodes with a meaning here.
enum PigOp : uint16_t {
    PIG_OP_HEADER = 0, PIG_OP_FILL_ON = 1, PIG_OP_FILL_OFF = 2, PIG_OP_FILL_COLOR = 6,
    PIG_OP_APP = 7, PIG_OP_FILL_PATTERN = 10, PIG_OP_FILL_BACK = 14, PIG_OP_LINE_ON = 33,
    PIG_OP_LINE_OFF = 34, PIG_OP_PEN_SIZE = 35, PIG_OP_LINE_COLOR = 38, PIG_OP_LINE_PATTERN = 42,
    PIG_OP_LINE_BACK = 46, PIG_OP_BYTE2_ON = 66, PIG_OP_BYTE2_OFF = 67, PIG_OP_ARROWS = 72,
    PIG_OP_NO_ARROWS = 73, PIG_OP_MODE = 80, PIG_OP_FLAGS = 81, PIG_OP_INDEX_MAP = 84,
    PIG_OP_PALETTE = 86, PIG_OP_STORED_BITMAP = 96, PIG_OP_BITMAP = 101, PIG_OP_RECT = 113,
    PIG_OP_LINE = 117, PIG_OP_ELLIPSE = 125, PIG_OP_ROUND_RECT = 129, PIG_OP_PIE = 133,
    PIG_OP_ARC = 137, PIG_OP_POLYGON = 141, PIG_OP_TEXT = 152, PIG_OP_OLE = 153,
    PIG_OP_PICTURE = 154,
};
// Shape flag: polygons are closed.
constexpr uint8_t PIG_FLAG_CLOSE = 0x08;

// The drawing state of a walk.  The palette block holds a 40-byte DIB
// header and a colour table (RGB quads, or 16-bit palette indices after
// record 84); `has_table` says record 86 gave it colours.  A 24-bit image
// drawn before any palette record reads no table, so it takes a zeroed one
// of its own instead of making the block; `fresh_table` says one did, and
// a later record 84 makes the zeroed block it would have found.
struct PigAttributes {
    DrawAttributes draw;
    MemHandle palette = 0;
    uint16_t palette_indices = 0;
    uint16_t has_table = 0;
    uint16_t fresh_table = 0;
};

struct PigStream;
using PigHandler = int (*)(PigStream* s);

struct PigTable {
    PigHandler slot[PIG_SLOTS] = {};
};

struct PigStream {
    int mode = 1;                  // 1 reading, 0 writing
    MemHandle block = 0;
    uint8_t* base = nullptr;       // while open
    uint32_t caller_value = 0;
    const uint8_t* record = nullptr;   // the record being handled
    uint32_t record_size = 0;      // and its length
    FlexBuffer writer;
    uint32_t writer_word = 0;
    Rect bounds{};
    int32_t count = 0;             // records, the header included
    int32_t done = 0;
    uint32_t end = 0;
    uint32_t offset = 0;
    PigAttributes* attrs = nullptr;
    void* reader = nullptr;        // the reader's own state
};

// ---- opening and closing ----
int pig_open(MemHandle block, uint32_t caller_value, PigStream* s);
// A writer (mode 0) gets its block back, header written; a reader's block
// is unlocked.  Returns the block (0 when a writer's buffer failed).
MemHandle pig_close(PigStream* s, uint32_t* caller_value);
// Starts a writer: the header's 42 bytes are reserved and written at close.
int pig_begin_write(PigStream* s, uint32_t writer_word, const Rect& bounds);
int pig_write_record(PigStream* s, const void* record, uint32_t length);
// The placement rect at 34 of the header; 0 when the block cannot be read.
int pig_get_bounds(MemHandle block, uint32_t caller_value, Rect* out);
// The same rect of a stream open for reading (its header already checked).
Rect pig_placement(const PigStream* s);

// ---- the walk ----
void pig_build_size_table();
void pig_clear_size_table();
// The fixed size of an opcode, or 0 for a variable one.
int pig_fixed_size(int opcode);
int pig_run(PigStream* s, const PigTable* table, int limit);
// With `convert` each record's opcode and length are byte-reversed in
// place; `foreign` says they are reversed before the walk (read after
// converting) rather than after it (read before).
int pig_run_ex(PigStream* s, const PigTable* table, int limit, int convert, int foreign);

void pig_clear_table(PigTable* t);
void pig_base_table(PigTable* t);
void pig_init_attrs(PigAttributes* a);
void pig_free_attrs(PigAttributes* a);

// Field access for handlers: 0 when the field does not lie in the record.
bool pig_field_ok(const PigStream* s, uint32_t offset, uint32_t size);
int16_t pig_i16(const PigStream* s, uint32_t offset);
uint16_t pig_u16(const PigStream* s, uint32_t offset);
uint32_t pig_u32(const PigStream* s, uint32_t offset);
// The rect (left, top, right, bottom as i16) at `offset`, widened.
Rect pig_rect(const PigStream* s, uint32_t offset);

// ---- byte order ----
// Converts a stream in place between byte orders: `foreign` 1 turns a
// stream of the other order into ours, 0 ours into the other.  Every
// record's fields are converted; colour index maps are made anew for the
// piece palette under its checksum.  The header's own fields are
// converted only while the store's swapping is on.  0, 3 when the stream
// cannot be opened, 11 when a record runs past its end or locates a part
// outside itself, or the error of an embedded text or OLE object.
int pig_swap(MemHandle block, uint32_t caller_value, uint32_t unused, int foreign);
int pig_swap_bytes(uint8_t* data, int32_t size, int foreign);
// The store's converter of graphics streams (record type 52): 0 or 5000.
int pig_swap_converter(uint16_t tag, uint8_t* data, int32_t length, int direction);

// ---- scans by outside code ----
struct PigScan {
    PigStream s;
    PigAttributes spare;
    PigAttributes current;
    PigTable table;                 // empty until the caller fills it
    pf::HGDIOBJ drawing_object = 0; // freed at close when set
    void* user = nullptr;
};
int pig_scan_open(PigScan* scan, MemHandle block, uint32_t caller_value);
int pig_scan_run(PigScan* scan);
MemHandle pig_scan_close(PigScan* scan);
