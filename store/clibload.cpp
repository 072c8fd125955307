// Reading a file's library list, reference table and title pool from its
// stored objects, field by field and within their lengths.
#include "store/clibint.h"

#include <cstring>

#include "store/fg.h"
#include "store/fref.h"
#include "store/fsp.h"
#include "store/rm.h"

namespace clibint {

// Copies stored objects out of their memory blocks and decodes the copies with length checks.
// read_refs and read_list both let parse_container split such bytes into fixed-size elements
// before they pick out fields, while pool_text finds a title by its offset. load_object still
// returns true, with no bytes, when the block cannot be locked or its size is 0; the decoders then
// turn the empty vector down as too short.
bool load_object(int file, int word, std::vector<uint8_t>* out) {
    out->clear();
    uint16_t number = nd_get_header_word(file, word);
    if (!number) return false;
    uint32_t id = rm_make_id(file, number);
    MemHandle h = rm_load_object(id);
    if (!h) return false;
    int32_t size = rm_get_object_size(id, 1);
    if (size > mem_get_size(h)) size = mem_get_size(h);
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(h));
    if (p && size > 0) out->assign(p, p + size);
    if (p) mem_unlock(h);
    rm_unlock_object(id, 0);
    return true;
}

// The pointers lead into `bytes`, so they hold only while that vector is neither changed nor
// destroyed.
bool parse_container(const std::vector<uint8_t>& bytes, size_t element, std::vector<const uint8_t*>* out) {
    out->clear();
    if (bytes.size() < 10 || element < 10) return false;
    const uint8_t* p = bytes.data();
    if (!(mem_get_u16(p) & 0x8000) || mem_get_u32(p + 2) != 0) return false;
    uint64_t count = mem_get_u32(p + 6);
    // The count includes the header element: with 20-byte elements, a count of 3 needs 60 bytes
    // and gives pointers at 20 and 40. A count of 1 is a valid empty list.
    if (count < 1 || count * element > bytes.size()) return false;
    for (uint64_t i = 1; i < count; ++i) out->push_back(p + i * element);
    return true;
}

bool read_refs(const std::vector<uint8_t>& bytes, std::vector<RefEntry>* out) {
    std::vector<const uint8_t*> elements;
    if (!parse_container(bytes, CLIB_REF_SIZE, &elements)) return false;
    out->clear();
    for (const uint8_t* e : elements) {
        RefEntry r;
        r.flags = e[0];
        r.state = static_cast<int8_t>(e[1]);
        r.library = mem_get_u16(e + 4);
        r.icon = mem_get_u16(e + 6);
        r.type = mem_get_u16(e + 8);
        r.title = mem_get_u32(e + 12);
        // Resolution is decided afresh for every open.
        r.flags &= static_cast<uint8_t>(~CLIB_REF_RESOLVED);
        out->push_back(r);
    }
    return true;
}

bool read_list(const std::vector<uint8_t>& bytes, std::vector<ListEntry>* out) {
    std::vector<const uint8_t*> elements;
    if (!parse_container(bytes, CLIB_ENTRY_SIZE, &elements)) return false;
    out->clear();
    for (const uint8_t* e : elements) {
        ListEntry l;
        l.flags = mem_get_u16(e);
        uint16_t length = mem_get_u16(e + 6);
        // The reference starts at byte 8, so this limit keeps it inside its entry. A bad length
        // returns false with the earlier entries already in `out`.
        if (length > CLIB_ENTRY_SIZE - 10) return false;
        l.reference.assign(e + 8, e + 8 + length);
        out->push_back(l);
    }
    return true;
}

std::vector<uint8_t> keyed_reference(int file, uint16_t number) {
    std::vector<uint8_t> out;
    uint16_t object = nd_get_header_word(file, CLIB_HEADER_WORD_FILEREFS);
    if (!object || !number) return out;
    uint32_t id = rm_make_id(file, object);
    uint16_t size = fg_get_item_size(id, number);
    if (!size) return out;
    out.resize(size);
    // A short read drops the whole reference instead of returning part of it.
    if (fg_get_block(id, number, out.data(), size) != size) out.clear();
    return out;
}

std::string pool_text(const std::vector<uint8_t>& pool, uint32_t offset) {
    if (pool.size() < 8) return {};
    // The stored length is cut to the pool's real size. With 15 bytes used, offset 8 searches the
    // 7 bytes left for the closing zero; without one the result is empty.
    uint64_t used = mem_get_u32(pool.data() + 4);
    if (used > pool.size()) used = pool.size();
    if (offset < 8 || offset >= used) return {};
    const uint8_t* start = pool.data() + offset;
    const void* end = std::memchr(start, 0, used - offset);
    if (!end) return {};
    return std::string(reinterpret_cast<const char*>(start), static_cast<const uint8_t*>(end) - start);
}

FileSpec* spec_of_reference(const std::vector<uint8_t>& bytes) {
    return fsp_spec_of_stored_reference(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::string full_path(FileSpec* spec) {
    char path[FSP_PATH_BUFFER * 2] = {};
    if (!spec || fsp_get_full_path(spec, path, sizeof path)) return {};
    return path;
}

}  // namespace clibint
