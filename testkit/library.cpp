// Library files and a piece's library objects, written field by field.
#include "testkit/library.h"

#include "store/fref.h"
#include "store/fsp.h"

namespace tk {

namespace {

// Widths in bytes of a list entry and a reference row. Element 0 has the same width, so element n
// starts at n times it.
constexpr size_t kEntry = 512, kRef = 16;

// The container header element: flags with bit 15, 0, count of elements.
void container_header(std::vector<uint8_t>& out, size_t element, uint32_t count) {
    // Ten bytes, padded with zeros to the element's width. The count includes this header, so
    // callers pass their number of items plus one.
    TkBytes b;
    b.u16(0x8000).u32(0).u32(count);
    out = b.bytes();
    out.resize(element, 0);
}

// Goes from path to file spec to reference object to bytes. A failure on the way gives an empty
// vector.
std::vector<uint8_t> stored_reference(const std::string& path) {
    std::vector<uint8_t> out;
    FileSpec* spec = nullptr;
    StoredFileRef* ref = fsp_new_fileref();
    if (ref && fsp_new_from_path(path.c_str(), &spec) == 0 && fsp_fileref_set_from_spec(ref, spec) == 0) {
        out.resize(xfsp_fileref_stored_size(ref, 0));
        if (xfsp_fileref_write(ref, out.data(), 0) != 0) out.clear();
    }
    fsp_release(spec);
    if (ref) fsp_free_fileref(ref);
    return out;
}

}  // namespace

std::vector<uint8_t> tk_library_file(const std::vector<LibraryIcon>& icons) {
    IconTree tree;
    tree.add(1, 6);
    tree.add(2, 6, 1, 2, "Library");
    for (const LibraryIcon& i : icons) tree.add(i.number, i.kind, 2, 2, i.title).second_text = i.second_text;
    StoreImage image = tk_tree_image(tree, false);
    image.type_code = "PLIB";
    return tk_store_build(image);
}

void tk_add_libraries(IconTree& tree, const std::vector<LibraryEntry>& libraries,
                      const std::vector<LibraryLink>& links) {
    std::vector<uint8_t> list;
    container_header(list, kEntry, static_cast<uint32_t>(libraries.size() + 1));
    for (size_t i = 0; i < libraries.size(); ++i) {
        const LibraryEntry& l = libraries[i];
        std::vector<uint8_t> ref = l.internal ? std::vector<uint8_t>() : stored_reference(l.path);
        TkBytes e;
        // Four 16-bit words come first, which leaves 504 bytes for the reference. A used internal
        // library has flags 0x101 and reference length 0.
        e.u16((l.used ? 1 : 0) | (l.internal ? 0x100 : 0)).u16(static_cast<uint32_t>(i + 2)).u16(0);
        e.u16(static_cast<uint32_t>(ref.size())).raw(ref.data(), ref.size());
        std::vector<uint8_t> bytes = e.bytes();
        bytes.resize(kEntry, 0);
        list.insert(list.end(), bytes.begin(), bytes.end());
    }
    // Titles start after these eight bytes, so offset 0 is free to mean no title. Titles "Map" and
    // "Key" get offsets 8 and 12, and the used size is 16.
    std::vector<uint8_t> refs, pool = {0, 0, 0, 0, 0, 0, 0, 0};
    container_header(refs, kRef, static_cast<uint32_t>(links.size() + 1));
    for (size_t i = 0; i < links.size(); ++i) {
        const LibraryLink& k = links[i];
        uint32_t title = 0;
        if (!k.title.empty()) {
            title = static_cast<uint32_t>(pool.size());
            pool.insert(pool.end(), k.title.begin(), k.title.end());
            pool.push_back(0);
        }
        TkBytes e;
        // The fields add up to the 16 bytes of kRef, and rows are appended without padding, so a
        // changed field must keep that sum.
        e.u8(1).u8(0).u16(0).u16(k.library).u16(k.library_icon).u16(k.type).u16(0).u32(title);
        refs.insert(refs.end(), e.bytes().begin(), e.bytes().end());
        // Row 0 is the table's header, so link i sits in row i + 1, the number its icon carries,
        // low byte first.
        const uint16_t number = static_cast<uint16_t>(i + 1);
        tree.add(k.icon, k.kind, 1, 2, "Linked").type_part = {static_cast<uint8_t>(number & 0xFF),
                                                              static_cast<uint8_t>(number >> 8)};
    }
    const uint32_t used = static_cast<uint32_t>(pool.size());
    // Written once the pool has stopped growing: its whole size, these bytes included, low byte
    // first.
    for (int i = 0; i < 4; ++i) pool[4 + i] = static_cast<uint8_t>(used >> (8 * i));
    tree.extra.push_back({TREE_LIB_REFS, 0xFFFF, refs});
    tree.extra.push_back({TREE_LIB_TITLES, 0xFFFF, pool});
    tree.extra.push_back({TREE_LIB_LIST, 0xFFFF, list});
    tree.header_words.push_back({5, static_cast<uint16_t>(TREE_LIB_REFS)});
    tree.header_words.push_back({6, static_cast<uint16_t>(TREE_LIB_TITLES)});
    tree.header_words.push_back({7, static_cast<uint16_t>(TREE_LIB_LIST)});
}

}  // namespace tk
