// The font map's state, shared by its object (fmap.cpp) and the reader of
// "FONTMAP.TXT" (fmapfile.cpp).
#pragma once
#include <cstdint>
#include <vector>

#include "present/fmap.h"

struct FmapRecord {
    uint32_t source = 0, target = 0;
    int16_t source_size = 0, target_size = 0;
    uint32_t flags = FMAP_REC_LISTED;
};

constexpr uint32_t FMAP_LINE_READ = 0x02, FMAP_LOADED = 0x04, FMAP_CHANGED = 0x08, FMAP_LINE_ERROR = 0x10;

struct FontMap {
    bool created = false;
    std::vector<uint8_t> pool;       // stored pool form: u32 0, u32 used, names
    std::vector<uint32_t> names;     // pool offsets, sorted by text without case
    std::vector<FmapRecord> lists[2];
    uint32_t flags = 0;
};
FontMap& fmap_state();

// The list of a platform pair (0: Mac -> Win, 1: Win -> Mac), -1 for none.
int fmap_list_of(int from, int to);
// A name's text; "_Default_" for FMAP_DEFAULT_NAME, "" for an offset
// outside the pool.
const char* fmap_name_text(uint32_t offset);
uint32_t fmap_find_name(const char* name);
uint32_t fmap_intern_name(const char* name);
int fmap_pair_listed(int list, uint32_t source, uint32_t target);
// Adds a record in list order, or updates the one of the same source,
// target and source size.
void fmap_put_record(int list, const FmapRecord& r);
void fmap_clear_lists();
