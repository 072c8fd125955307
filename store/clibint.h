// Inside the library tables: the stored forms as read, and the helpers
// that read them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/clib.h"

namespace clibint {

struct RefEntry {
    uint8_t flags = 0;
    int8_t state = 0;
    uint16_t library = 0;   // the global library number once mapped
    uint16_t icon = 0;
    uint16_t type = 0;
    uint32_t title = 0;
    bool used() const { return (flags & CLIB_REF_USED) && state >= 0; }
};

struct ListEntry {
    uint16_t flags = 0;
    std::vector<uint8_t> reference;
};

// The object named by a header word of an open file; false when the word
// is 0 or the object cannot be loaded.
bool load_object(int file, int word, std::vector<uint8_t>* out);
// The elements after the header element; false when damaged.
bool parse_container(const std::vector<uint8_t>& bytes, size_t element, std::vector<const uint8_t*>* out);
bool read_refs(const std::vector<uint8_t>& bytes, std::vector<RefEntry>* out);
bool read_list(const std::vector<uint8_t>& bytes, std::vector<ListEntry>* out);
// The text at an offset of a stored title pool; "" when outside it.
// The stored file reference a file keeps for one of its libraries (keyed
// items of header word 36, keyed by the library's place in the file's
// list); empty when there is none.
std::vector<uint8_t> keyed_reference(int file, uint16_t number);
std::string pool_text(const std::vector<uint8_t>& pool, uint32_t offset);
FileSpec* spec_of_reference(const std::vector<uint8_t>& bytes);
std::string full_path(FileSpec* spec);

}  // namespace clibint
