// Icon trees as store objects: the file header object, node chunks,
// attribute chunks, the title pool and hash table, the per-icon flag table
// with the second text pool, and the key sets of the title conversion.
// Every object can be written in this program's byte order or the other,
// field by field, so that a piece and its other-order twin describe the
// same tree.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testkit/storeimg.h"
#include "testkit/tkbytes.h"

namespace tk {

using FieldWriter = std::function<void(TkBytes&)>;

struct TreeAttr {
    uint16_t tag = 0;
    FieldWriter data;   // the attribute's fields
};

struct TreeIcon {
    uint16_t number = 0;            // chunk = number >> 8, index = number & 0xFF
    uint8_t kind = 0;               // icon type 1..15
    uint8_t response = 0;           // response type 0..15
    uint16_t parent = 0, next = 0, first_child = 0;
    bool flag20 = false, flag21 = false;
    std::string title;              // empty: untitled
    std::vector<uint8_t> response_part;   // cut or zero-filled to the response type's size
    std::vector<uint8_t> type_part;       // kept as it is in both byte orders
    std::vector<TreeAttr> attrs;
    std::string second_text;        // through the per-icon flag table
    bool flag_bit = false;          // bit 0 of the flag-table entry
    std::vector<uint8_t> signature; // word-signature item (testkit/sigindex.h); empty: none
    std::vector<uint8_t> keywords;  // keyword item; empty: none
    uint32_t title_offset = 0;      // set by the builder
};

// Object numbers the builder gives the tree's objects.
constexpr uint32_t TREE_TITLES = 10;
constexpr uint32_t TREE_SECOND = 11;
constexpr uint32_t TREE_FLAGS = 12;
constexpr uint32_t TREE_HASH = 13;
constexpr uint32_t TREE_KEYS_A = 14;
constexpr uint32_t TREE_KEYS_B = 15;
constexpr uint32_t TREE_NODE_CHUNK = 100;   // + chunk
constexpr uint32_t TREE_ATTR_CHUNK = 300;   // + chunk
constexpr uint32_t TREE_SIGNATURE_CHUNK = 500;   // + chunk
constexpr uint32_t TREE_KEYWORD_CHUNK = 700;     // + chunk

// A graphics stream (store type 52) written in the tree's byte order.
struct TreeGraphic {
    uint32_t number = 0;
    std::function<std::vector<uint8_t>(bool other_order)> bytes;
};

class IconTree {
public:
    // Adds an icon as the last member of list 2, 3 or 4 of its parent
    // (lists 3 and 4 only under a Framework).  Returns it for more settings.
    TreeIcon& add(uint16_t number, uint8_t kind, uint16_t parent = 0, int list = 2, const std::string& title = "");
    TreeIcon* find(uint16_t number);

    uint16_t node_count = 0;        // 0: the highest number + 1
    bool with_titles = true;
    bool with_hash = true;
    bool with_flag_table = true;
    std::vector<uint16_t> keys_a, keys_b;   // key sets of the title conversion (empty: none)
    size_t header_size = 1212;
    std::vector<std::pair<int, uint16_t>> header_words;   // more header words
    std::vector<StoreObject> extra;                       // more objects of the file
    std::vector<TreeGraphic> graphics;                    // graphics, in the tree's order
    // Whole signature and keyword records by chunk, written as they are
    // in place of those the icons' items make (damaged ones for tests).
    std::map<int, std::vector<uint8_t>> signature_records, keyword_records;

    std::vector<TreeIcon> icons;
    // The last member added to each list (parent << 8 | list), checked before use.
    std::map<uint32_t, uint16_t> tails;
};

// The tree's objects in one byte order (entries marked accordingly).
// Throws std::length_error, naming the icon and tag, for an attribute of
// more than 65498 bytes or an icon's attributes of 0xFFE0 bytes or more:
// the store keeps attributes in tagged lists, which cannot hold them.
std::vector<StoreObject> tk_tree_objects(IconTree& tree, bool other_order);
// A whole piece file (version 6) holding the tree.
StoreImage tk_tree_image(IconTree& tree, bool other_order);
// The stored title hash of a single-byte title.
int16_t tk_title_hash(const std::string& title);

}  // namespace tk
