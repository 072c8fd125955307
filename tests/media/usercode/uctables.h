// A piece's user code tables for tests: the four TagLists keyed by
// function id, and the header words that name them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "playback/ucd.h"
#include "store/fref.h"
#include "store/fsp.h"
#include "testkit/icontree.h"
#include "testkit/tkbytes.h"

namespace ucdtest {

struct Fn {
    uint16_t id;
    std::string name;
    std::string exported;   // empty: no item
    std::string proto;      // empty: no item
    std::string library;    // a path or URL; empty: no item
};

// Table objects of the piece.
constexpr uint16_t kNames = 60, kExports = 61, kProtos = 62, kLibs = 63;

inline std::string built(const std::string& file) { return std::string(L6_BIN_DIR) + "/tests/usercode/" + file; }

// A TagList of the items, in tag order.
inline std::vector<uint8_t> tag_list(const std::map<uint16_t, std::vector<uint8_t>>& items) {
    TkBytes b;
    for (const auto& [tag, data] : items) {
        b.u16(tag).u16(static_cast<uint32_t>(data.size()));
        b.raw(data.data(), data.size());
        if (data.size() & 1) b.u8(0);
    }
    b.u16(0);
    return b.bytes();
}

inline std::vector<uint8_t> text_item(const std::string& s) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// A stored file reference to a path, or to a URL.
inline std::vector<uint8_t> stored_reference(const std::string& where) {
    std::vector<uint8_t> out;
    FileSpec* spec = nullptr;
    const bool url = where.rfind("http", 0) == 0;
    StoredFileRef* ref = fsp_new_fileref();
    const int made = url ? fsp_new_url_from_text(where.c_str(), &spec) : fsp_new_from_path(where.c_str(), &spec);
    if (ref && made == 0 && fsp_fileref_set_from_spec(ref, spec) == 0) {
        out.resize(xfsp_fileref_stored_size(ref, 0));
        if (xfsp_fileref_write(ref, out.data(), 0) != 0) out.clear();
    }
    fsp_release(spec);
    if (ref) fsp_free_fileref(ref);
    return out;
}

// Adds the tables of the functions to the tree.
inline void tables_into(tk::IconTree& t, const std::vector<Fn>& fns) {
    std::map<uint16_t, std::vector<uint8_t>> names, exports, protos, libs;
    for (const Fn& f : fns) {
        names[f.id] = text_item(f.name);
        if (!f.exported.empty()) exports[f.id] = text_item(f.exported);
        if (!f.proto.empty()) protos[f.id] = text_item(f.proto);
        if (!f.library.empty()) libs[f.id] = stored_reference(f.library);
    }
    const std::pair<uint16_t, std::map<uint16_t, std::vector<uint8_t>>*> tables[] = {
        {kNames, &names}, {kExports, &exports}, {kProtos, &protos}, {kLibs, &libs}};
    const int words[] = {UCD_WORD_NAMES, UCD_WORD_EXPORTS, UCD_WORD_PROTOTYPES, UCD_WORD_LIBRARIES};
    for (int i = 0; i < 4; ++i) {
        tk::StoreObject o;
        o.number = tables[i].first;
        o.data = tag_list(*tables[i].second);
        t.extra.push_back(o);
        t.header_words.push_back({words[i], tables[i].first});
    }
}

}  // namespace ucdtest
