// The piece the library fuzzer starts from, and the layout of its inputs:
// byte 0 bit 0 turns on matching library icons by title; byte 1 says which
// of the piece's library objects are replaced (bit i: kLibFuzzObjects[i]);
// then for each replaced object in order a u16 length (little-endian) and
// its bytes; what is left is a stored file reference and an icon
// external-file form.  The piece names C:\LIB.L6L twice and itself once.
#pragma once
#include <cstdint>
#include <vector>

#include "store/fref.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "testkit/library.h"
#include "testkit/piece.h"

// Header word 36's object: the stored file references of the libraries.
constexpr uint32_t kLibFuzzFileRefs = 30;
constexpr uint32_t kLibFuzzObjects[] = {tk::TREE_LIB_REFS, tk::TREE_LIB_TITLES, tk::TREE_LIB_LIST,
                                        kLibFuzzFileRefs};
constexpr const char* kLibFuzzLibrary = "C:\\LIB.L6L";

inline std::vector<uint8_t> lib_fuzz_reference(const char* path) {
    std::vector<uint8_t> out;
    FileSpec* spec = nullptr;
    StoredFileRef* ref = fsp_new_fileref();
    if (ref && fsp_new_from_path(path, &spec) == 0 && fsp_fileref_set_from_spec(ref, spec) == 0) {
        out.resize(xfsp_fileref_stored_size(ref, 0));
        if (xfsp_fileref_write(ref, out.data(), 0) != 0) out.clear();
    }
    fsp_release(spec);
    if (ref) fsp_free_fileref(ref);
    return out;
}

inline tk::IconTree lib_fuzz_tree(bool by_title) {
    tk::PieceLibraries o;
    o.by_title = by_title;
    o.libraries = {{kLibFuzzLibrary}, {"", true}, {kLibFuzzLibrary}};
    o.links = {
        {20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, "Star"},
        {21, ICON_DISPLAY, 1, 12, ICON_DISPLAY, "Moon"},
        {22, ICON_DISPLAY, 2, 7, ICON_DISPLAY, ""},
        {23, ICON_CALC, 3, 12, ICON_CALC, "Sum"},
    };
    tk::IconTree tree = tk::tk_piece_tree({}, o);
    // Library 3's reference is kept under header word 36 as well.
    std::vector<uint8_t> ref = lib_fuzz_reference(kLibFuzzLibrary);
    std::vector<uint8_t> items = {3, 0, static_cast<uint8_t>(ref.size()), static_cast<uint8_t>(ref.size() >> 8)};
    items.insert(items.end(), ref.begin(), ref.end());
    if (ref.size() % 2) items.push_back(0);
    items.insert(items.end(), {0, 0});
    tree.extra.push_back({kLibFuzzFileRefs, 0xFFFF, items});
    tree.header_words.push_back({36, static_cast<uint16_t>(kLibFuzzFileRefs)});
    return tree;
}

inline std::vector<tk::LibraryIcon> lib_fuzz_library() {
    return {{10, ICON_DISPLAY, "Star", ""}, {11, ICON_DISPLAY, "Other", "Moon"}, {12, ICON_CALC, "Sum", ""}};
}
