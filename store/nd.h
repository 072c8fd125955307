// The node database: the icon trees of the running piece and its
// libraries.  An icon is named by a NodeId, (file << 16) | (chunk << 8) |
// index; its compact record sits in a node chunk (a store object of type
// 36) and its other settings in an attribute group (type 37).  Chunks load
// on demand and stay loaded while the file is in the node world.
//
// Accessors never fail: an icon whose record cannot be had reads as a
// zeroed dummy record and writes to it are lost.  Every record, offset
// and count read from the piece is checked against the object holding it.
#pragma once
#include <cstdint>

#include "shell/mem.h"

using NodeId = uint32_t;

enum IconKind : uint8_t {
    ICON_EMPTY = 0,
    ICON_DISPLAY = 1,
    ICON_MOTION = 2,
    ICON_ERASE = 3,
    ICON_INTERACTION = 4,
    ICON_DECISION = 5,
    ICON_MAP = 6,
    ICON_WAIT = 7,
    ICON_CALC = 8,
    ICON_MOVIE = 9,
    ICON_SOUND = 10,
    ICON_VIDEO = 11,
    ICON_FRAMEWORK = 12,
    ICON_NAVIGATE = 13,
    ICON_SPRITE = 14,
    ICON_KNOWLEDGE = 15,
};

constexpr int ND_FILE_COUNT = 25;          // file indexes 1..25
constexpr int ND_CHUNK_COUNT = 128;
constexpr int32_t ND_HEADER_SIZE = 1212;   // the file header object, at least
constexpr int32_t ND_RECORD_HEAD = 10;     // node word, parent, next, first child
constexpr NodeId ND_ID_LIMIT = 0x1A0000;
constexpr int ND_FIRST_TITLED = 7;         // node numbers below carry no title

constexpr int ND_ERR_NO_MEMORY = 8;
constexpr int ND_ERR_NO_HEADER = 5002;
constexpr int ND_ERR_RANGE = 160;

// The icon record's fixed head, decoded.
struct NodeRecord {
    uint32_t word = 0;          // bits 28-31 icon type, 24-27 response type, title offset, flags
    uint16_t parent = 0;
    uint16_t next = 0;
    uint16_t first_child = 0;
};

inline int nd_file_of(NodeId id) { return static_cast<int>(id >> 16); }
inline uint16_t nd_number_of(NodeId id) { return static_cast<uint16_t>(id & 0xFFFF); }
inline NodeId nd_make_id(int file, uint16_t number) { return (static_cast<NodeId>(file) << 16) | number; }

// ---- records (ndrec.cpp) -----------------------------------------------------------------
// Address of the icon's record inside its loaded chunk, or of the static
// zeroed dummy record.
uint8_t* nd_get_node(NodeId id);
// The record's address and byte length (the dummy has length 10).
uint8_t* nd_get_node_bytes(NodeId id, int32_t* length);
NodeRecord nd_read_record(NodeId id);
int nd_get_type(NodeId id);
int nd_get_response_type(NodeId id);
uint32_t nd_get_title_bits(NodeId id);   // the title offset stored in the node word
NodeId nd_get_parent(NodeId id);
NodeId nd_get_next(NodeId id);
NodeId nd_get_first_child(NodeId id);
NodeId nd_get_last_child(NodeId id);
NodeId nd_get_prev(NodeId id);

// Packed property keys: kind << 24 | offset << 16 | shift << 8 | mask (or
// byte count for kinds 3 and 4).
uint32_t nd_get_prop(NodeId id, uint32_t key);
void nd_set_prop(NodeId id, uint32_t key, uint32_t value);
int nd_read_prop_bytes(NodeId id, uint32_t key, void* destination);
int nd_write_prop_bytes(NodeId id, uint32_t key, const void* source);
int nd_get_response_rect(NodeId id, int32_t rect[4]);
int nd_get_area_expr_flag(NodeId id);
uint16_t nd_get_content_id(NodeId id);
uint16_t nd_get_library_ref(NodeId id);
// Response part bytes (length by response type) and icon-type part start.
int32_t nd_response_part_size(int response_type);

// ---- lists, predicates and walks (ndwalk.cpp) ---------------------------------------------
NodeId nd_get_branch_first(NodeId id, int list);
int nd_get_child_branch(NodeId parent, NodeId child);
int nd_list_contains(NodeId parent, int list, NodeId id);
NodeId nd_get_nth_child(int n, NodeId id, int list);
int nd_count_children(NodeId id, int list);
int nd_get_child_index(NodeId id);

int nd_is_valid(NodeId id);
int nd_is_within(NodeId id, NodeId ancestor);
int nd_is_container(NodeId id);
int nd_is_child_of_container(NodeId id);
int nd_is_response(NodeId id);
int nd_is_decision_path(NodeId id);
int nd_is_framework_page(NodeId id);
int nd_has_display_content(NodeId id);
int nd_is_map_or_knowledge(NodeId id);
NodeId nd_get_container(NodeId id);

// Walk modes: 0 children, 1 descendants pre-order, 2 later siblings,
// 3 ancestors, 5 every icon of the file, 6 children of node 2, 7 pre-order
// with the icon first, 8 descendants post-order, 9 post-order with the icon
// last.  The callback answers nonzero to go on; the result is the icon at
// which it answered 0, else 0.
using NdVisit = int (*)(NodeId id, void* argument);
NodeId nd_walk(NodeId id, int mode, NdVisit callback, void* argument);

// ---- the node world (ndworld.cpp) -----------------------------------------------------------
// Services of other subsystems that take part in entering and leaving a
// file; each is optional until its subsystem installs it.
struct NdFileServices {
    void (*open_libraries)(int file) = nullptr;
    void (*close_libraries)(int file) = nullptr;
    int (*open_styles)(int file) = nullptr;        // its error ends the open
    void (*close_styles)(int file) = nullptr;
    void (*load_cursors)(int file) = nullptr;
    void (*free_cursors)(int file) = nullptr;
    void (*load_buttons)(int file) = nullptr;
    // Acts for the running piece only; its error ends the open.
    int (*open_user_vars)(int file) = nullptr;
    void (*close_user_vars)(int file) = nullptr;
};
// Each subsystem installs its own fields over the current services
// (nd_get_file_services), so that installs compose; null clears them all.
void nd_set_file_services(const NdFileServices* services);
const NdFileServices* nd_get_file_services();

int nd_world_create();
void nd_world_free();
int nd_open_file(int file, int unused);
void nd_close_file(int file);
void nd_close_file_and_store(int file);
int nd_file_is_open(int file);
int nd_file_is_library(int file);
void nd_set_file_is_library(int file, int flag);
// 0: this program never makes an untitled piece.  Tests make one file
// answer 1 with nd_test_set_untitled (0 for none).
int nd_file_is_untitled(int file);
void nd_test_set_untitled(int file);
int nd_file_flag1(int file);
void nd_clear_file_flag0(int file);
int nd_get_node_count(int file);
// A u16 word of the file header object; 0 when the file is not open.
uint16_t nd_get_header_word(int file, int word);
void nd_set_header_word(int file, int word, uint16_t value);
// The root icon: node 1 of a piece, node 2 of a library.
NodeId nd_get_root(int file);
int nd_load_flag_table(int file);
int nd_get_second_text(NodeId id, char* buffer, int size);

// ---- an icon's chunks (ndchunks.cpp) ------------------------------------------------------
// The store objects of the node chunk and the attribute chunk an icon's
// record and attributes sit in, and whether each is loaded now; with them
// the chunk's word-signature and keyword records (the chunk entry's third
// and fourth words).
struct NdIconChunks {
    uint32_t node_object = 0;     // 0: the file has no such chunk
    uint32_t attr_object = 0;
    uint32_t signature_object = 0;
    uint32_t keyword_object = 0;
    bool node_loaded = false;
    bool attr_loaded = false;
};
// 1 and the chunks of an icon of an open file; 0 (all cleared) otherwise.
int nd_icon_chunks(NodeId id, NdIconChunks* out);

// ---- titles (ndtitle.cpp) ---------------------------------------------------------------------
// The character map of the presentation layer, as far as titles need it.
struct NdCharMap {
    int (*converts_stored)() = nullptr;                // a map converting stored text is active
    void (*translate)(char* text, int32_t length) = nullptr;   // character set 2 to 1, in place
    int (*needs_mapping)(const char* text) = nullptr;
};
void nd_set_char_map(const NdCharMap* map);
// The title of an untitled Navigate icon comes from its destination.
using NdNavigateTitle = int (*)(NodeId id, char* buffer, int size);
void nd_set_navigate_title(NdNavigateTitle provider);

int nd_load_titles(int file);
int nd_get_title(NodeId id, char* buffer, int size);
uint32_t nd_get_title_offset(NodeId id);
NodeId nd_find_by_title(int file, const char* title, uint16_t excluded, int* unique);
using NdTitleVisit = int (*)(NodeId id, const char* title, void* argument);
void nd_walk_titles(NodeId start, int mode, NdTitleVisit callback, void* argument);
void nd_set_title_hash(NodeId id, int16_t hash);
int16_t nd_get_title_hash(NodeId id);
// The stored hash of a title text (half-width, lowered).
int16_t nd_title_hash(const char* title);

// ---- attribute groups (ndattr.cpp) -------------------------------------------------------------
// The icon's group inside its loaded attribute chunk (valid until the
// group changes) and its byte length; the empty list when there is none.
const uint8_t* nd_get_attr_list(NodeId id, uint32_t* length);
MemHandle nd_copy_attr_list(NodeId id);
int nd_put_attr_list(NodeId id, MemHandle list);
MemHandle nd_copy_attr(NodeId id, uint16_t tag);
uint16_t nd_get_attr_size_bytes(NodeId id, uint16_t tag);
int nd_set_attr(NodeId id, uint16_t tag, const void* data, uint32_t length);
int nd_set_attr_block(NodeId id, uint16_t tag, MemHandle block, uint32_t length);
uint8_t* nd_lock_attr(NodeId id, uint16_t tag, uint16_t* length);
void nd_unlock_attr(NodeId id, uint16_t tag, int changed, uint8_t* address);
int nd_get_attr_point(NodeId id, uint16_t tag, int32_t point[2]);
int nd_get_attr_size(NodeId id, uint16_t tag, int32_t size[2]);
int nd_set_attr_point(NodeId id, uint16_t tag, const int32_t point[2]);
int nd_get_attr_rect(NodeId id, uint16_t tag, int32_t rect[4]);
// Library links are followed by `resolve` when installed (libraries).
using NdLinkResolve = NodeId (*)(NodeId id);
void nd_set_link_resolver(NdLinkResolve resolve);
int nd_has_external_media(NodeId id);

constexpr uint16_t ND_ATTR_POSITION = 5;
constexpr uint16_t ND_ATTR_POSITION2 = 7;
constexpr uint16_t ND_ATTR_RECT = 13;
constexpr uint16_t ND_ATTR_CHUNKS = 35;
constexpr uint16_t ND_ATTR_EXTERNAL = 73;
constexpr uint16_t ND_ATTR_SIZE = 75;
