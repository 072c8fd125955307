// Internals shared by the node database's modules.
#pragma once
#include <cstdint>

#include "shell/tpool.h"
#include "store/nd.h"

// Header words of the file header object read by the node database.
constexpr int ND_WORD_COUNT = 0;
constexpr int ND_WORD_TITLES = 2;
constexpr int ND_WORD_RELEASED = 3;
constexpr int ND_WORD_FLAGS = 4;
constexpr int ND_WORD_SECOND = 9;
constexpr int ND_WORD_HASH = 28;
constexpr int ND_WORD_KEYS_A = 38;
constexpr int ND_WORD_KEYS_B = 39;
constexpr int32_t ND_CHUNK_WORDS = 188;   // byte of chunk 0's node chunk number; 8 bytes a chunk

constexpr uint8_t ND_FILE_LIBRARY = 0x08;

// A loaded object held by the node world: its block, locked while held.
struct NdHeld {
    uint16_t number = 0;
    MemHandle block = 0;
    uint8_t* data = nullptr;
    int32_t size = 0;
};

// One file's record in the node world.
struct NdFile {
    MemHandle node_table = 0;      // 128 u32: the block of each loaded node chunk
    MemHandle attr_table = 0;      // 128 u32: the block of each loaded attribute chunk
    NdHeld attrs[ND_CHUNK_COUNT];  // the attribute chunks, locked while loaded
    NdHeld nodes[ND_CHUNK_COUNT];  // the node chunks, locked while loaded
    NdHeld header;                 // object 1, at least 1212 bytes
    NdHeld flag_table;             // u32 per node number
    NdHeld hash_table;             // i16 per node number
    MemHandle title_block = 0;     // loaded object the title pool is attached to
    MemHandle second_block = 0;
    StringPool titles;
    StringPool second;
    MemHandle keys_a = 0;          // loaded key-set objects of the title conversion
    MemHandle keys_b = 0;
    uint8_t flags = 0;
    bool titles_tried = false;
    bool second_tried = false;
    bool flags_tried = false;
    bool hash_tried = false;
};

extern NdFile nd_world[ND_FILE_COUNT + 1];

// The record of an open file, else null.
NdFile* nd_open_record(int file);
uint32_t nd_object_id(int file, uint16_t number);
// Loads an object of the file into `held` and locks it; false when absent.
bool nd_hold(int file, uint16_t number, NdHeld* held);
void nd_release(int file, NdHeld* held);
uint16_t nd_chunk_number(const NdFile* f, int chunk, int attribute);

// Records: the bytes of a node's record, checked against its chunk.
struct NdView {
    uint8_t* data;
    int32_t length;   // bytes of the record (10 for the dummy)
    bool real;        // false: the dummy record
};
NdView nd_view(NodeId id);
// Byte at `offset` of the response part (kind 1) or the type part (2);
// null when the record has no such byte.
uint8_t* nd_part_byte(const NdView& v, int part, int32_t offset);

// Attribute chunks: unlocks every loaded one of the file.
void ndattr_close(int file);

// Titles: drops the file's title state (pool, key sets, hash table).
void ndtitle_close(int file);
