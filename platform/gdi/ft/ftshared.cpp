// Opened faces shared by the fonts of one file.  The graphics layer makes
// the same face at several sizes and styles; opening the file again for
// each one read and parsed its tables again, so a face is opened once per
// file and face index while fonts use it, and each font keeps its own size
// object (activated before every glyph it loads).
#include <map>
#include <utility>

#include "platform/gdi/ft/ftinternal.h"

namespace pf {

namespace {

struct SharedFace {
    FT_Face face = nullptr;
    bool symbol_cmap = false;
    int users = 0;
};

std::map<std::pair<std::string, int>, SharedFace>& ftshared_table() {
    static auto* table = new std::map<std::pair<std::string, int>, SharedFace>;
    return *table;
}

// A symbol character map is preferred (symbol fonts map their bytes
// there), else Unicode.
bool ftshared_select_charmap(FT_Face face) {
    for (int i = 0; i < face->num_charmaps; ++i) {
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) {
            FT_Set_Charmap(face, face->charmaps[i]);
            return true;
        }
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    return false;
}

FT_Face ftshared_open(const std::string& path, int index) {
    FT_Library lib = ftlib_get();
    FT_Face face = nullptr;
    if (!lib || FT_New_Face(lib, path.c_str(), index, &face)) return nullptr;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

}  // namespace

FT_Face ftshared_acquire(const std::string& path, int index, bool* symbol_cmap) {
    auto& table = ftshared_table();
    auto it = table.find({path, index});
    if (it == table.end()) {
        FT_Face face = ftshared_open(path, index);
        if (!face) return nullptr;
        it = table.emplace(std::make_pair(path, index), SharedFace{face, ftshared_select_charmap(face), 0}).first;
    }
    ++it->second.users;
    *symbol_cmap = it->second.symbol_cmap;
    return it->second.face;
}

void ftshared_release(FT_Face face) {
    auto& table = ftshared_table();
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->second.face != face) continue;
        if (--it->second.users == 0) {
            FT_Done_Face(face);
            table.erase(it);
        }
        return;
    }
}

int ft_test_open_faces() { return static_cast<int>(ftshared_table().size()); }

}  // namespace pf
