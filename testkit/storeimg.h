// Store images built in memory: any store version, full or compact
// directory, either byte order, with or without an executable prefix, and
// switches that break one check at a time (of the open, or of one
// object's load).  tk_store_parse reads a version 5 or 6 image back
// without the store's own reader, so tests can check what the store wrote.
#pragma once
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace tk {

struct StoreObject {
    uint32_t number = 1;
    uint16_t type = 0xFFFF;
    std::vector<uint8_t> data;
    bool deflate = false;        // stored deflated (versions 5 and 6)
    bool native_order = true;    // the entry's byte-order field says this program's order
    int64_t expanded_claim = -1; // the expanded size the entry states (-1 = the data's size)
    bool nothing_stored = false; // the entry says 0 bytes stored, whatever the data and compression
};

// One broken check each: the file's, or one entry's.
enum class StoreBreak {
    None,
    ShortHeader,        // the file ends inside the store header
    TooOld,             // version 1
    TooNew,             // version 7
    EndMismatch,        // versions 2-3: end != sums; 4-6: end before the directory's end
    NonzeroWord,        // the u16 at header byte 32
    EndPastFile,        // end offset beyond the file
    BadCheckWord,       // the version header's check word
    TextFile,           // a text notice where the version header goes
    EntryPastEnd,       // a directory entry reaches past the end offset
    FallingOffsets,     // compact: an offset below the one before
    CountTooLarge,      // more entries than the directory holds
    LastRecordPastEnd,  // compact: the end record points past the end offset
    EndRecordFalls,     // compact: the end record lies below the last object's offset
    V2OffsetWraps,      // version 2 with a prefix: the first offset plus the prefix is 2^32
    EndInsideHeader,    // versions 4-6: no directory at all and an end offset inside the header
};

struct StoreImage {
    int version = 6;
    bool compact = false;
    bool other_order = false;        // header and directory numbers byte-reversed
    uint32_t exe_prefix = 0;         // bytes of executable before the store (0 = none)
    std::string type_code = "PCRS";
    int32_t level = INT32_MIN;       // INT32_MIN = the level the type code asks for
    bool version_header = true;
    uint8_t byte_order_mark = 0;     // 0 = 1 (or 2 with other_order)
    std::vector<StoreObject> objects;
    bool signed_number_order = false;  // versions 2-4: entries listed by signed 16-bit number
    StoreBreak breakage = StoreBreak::None;
};

std::vector<uint8_t> tk_store_build(const StoreImage& image);
// The deflated form of bytes (zlib stream, default level).
std::vector<uint8_t> tk_deflate(const std::vector<uint8_t>& data);
std::vector<uint8_t> tk_bytes(const std::string& text);
// Deterministic filler: n bytes from a seed, compressible when `repetitive`.
std::vector<uint8_t> tk_filler(size_t n, uint32_t seed, bool repetitive);

struct ParsedEntry {
    uint32_t number = 0;
    uint16_t type = 0;
    uint32_t stored_size = 0;
    uint32_t expanded_size = 0;
    uint16_t compression = 0;
    uint8_t byte_order = 0;
    uint32_t offset = 0;
    std::vector<uint8_t> data;   // expanded contents
};

struct ParsedStore {
    uint32_t prefix = 0;
    std::string type_code;
    int32_t level = 0;
    uint32_t version = 0;
    uint32_t end_offset = 0;
    uint32_t data_size = 0;
    uint32_t dir_size = 0;
    uint32_t dir_offset = 0;
    uint32_t free_bytes = 0;
    uint32_t used_bytes = 0;
    uint16_t flags = 0;
    std::vector<ParsedEntry> entries;
};

// Empty string on success, else what is wrong with the bytes.
std::string tk_store_parse(const std::vector<uint8_t>& bytes, ParsedStore* out);

}  // namespace tk
