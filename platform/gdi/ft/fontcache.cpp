// The font cache: fonts keyed by the LOGFONT fields that change what is
// measured or drawn, shared with reference counts.  A font whose last
// reference goes is kept among a few recently released ones, because the
// graphics layer creates and deletes the same fonts over and over.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "platform/gdi/ft/codepage.h"
#include "platform/gdi/ft/ftinternal.h"
#include "platform/sys/lasterror.h"

namespace pf {

namespace {

// Hands out shared FtFont objects by numeric id, so that equal requests end up on one loaded font.
// An acquire builds a text key, returns the font stored under it or loads a new one into a free
// slot; later calls turn the id back into a pointer through fontcache_get. Fonts whose count falls
// to zero stay loaded in a short queue, where an acquire or addref can revive them. Everything
// lives in one FontCache, and shutdown has to empty its slots before FreeType goes.
constexpr size_t kKeepReleased = 16;

// These members must agree: by_key names fonts that sit in slots, and released lists those whose
// refs is 0. generation runs parallel to slots and outlives the fonts in them.
struct FontCache {
    std::vector<std::unique_ptr<FtFont>> slots;   // id low 16 bits - 1
    std::vector<uint16_t> generation;
    std::map<std::string, FontId> by_key;
    std::deque<FontId> released;                  // oldest first
};

// Allocated on first use and never deleted, so no destructor runs at exit, when other statics may
// already be gone.
FontCache& fontcache() {
    static auto* cache = new FontCache;
    return *cache;
}

// Escapement, orientation, precisions and quality do not change the
// font's measures or masks; case of the face name does not either.
std::string fontcache_key(const LOGFONTA& lf, const std::vector<FaceFile>* files) {
    // strnlen bounds the read for a face name that fills all its bytes without a NUL.
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    for (char& c : face) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // Height -13, weight 0, charset 0, pitch byte 34 and face "Arial" give
    // "-13/0/400/---/0/34/arial"; weight 0 and 400 therefore share a font.
    std::string key = std::to_string(lf.lfHeight) + "/" + std::to_string(lf.lfWidth) + "/" +
                      std::to_string(face_round_weight(lf.lfWeight)) + "/" + (lf.lfItalic ? "i" : "-") +
                      (lf.lfUnderline ? "u" : "-") + (lf.lfStrikeOut ? "s" : "-") + "/" +
                      std::to_string(lf.lfCharSet) + "/" + std::to_string(lf.lfPitchAndFamily) + "/" + face;
    // DEFAULT_CHARSET means the system code page of the moment.
    if (lf.lfCharSet == DEFAULT_CHARSET) key += "/acp" + std::to_string(cp_acp());
    // A non-empty file list extends the key, simulated styles included, so such a font is not
    // mistaken for the one normal face resolution gives.
    if (files) {
        for (const FaceFile& f : *files)
            key += "|" + f.path + "#" + std::to_string(f.index) + (f.synth_bold ? "b" : "") + (f.synth_italic ? "i" : "");
    }
    return key;
}

// The id must belong to a live font, and the caller takes it out of released. The key is erased
// first because it is read from the font that reset() deletes.
void fontcache_destroy(FontId id) {
    FontCache& c = fontcache();
    size_t slot = (id & 0xFFFF) - 1;
    std::unique_ptr<FtFont>& f = c.slots[slot];
    c.by_key.erase(f->key);
    ftface_unload(*f);
    f.reset();
    c.generation[slot] = static_cast<uint16_t>(c.generation[slot] + 1);
}

FontId fontcache_insert(std::unique_ptr<FtFont> font) {
    FontCache& c = fontcache();
    size_t slot = 0;
    while (slot < c.slots.size() && c.slots[slot]) ++slot;
    // The slot number plus one must fit the low 16 bits of an id, so 65535 fonts is the limit; 0
    // reports a full cache.
    if (slot >= 0xFFFF) return 0;
    if (slot == c.slots.size()) {
        c.slots.emplace_back();
        c.generation.push_back(1);
    }
    // The first font gets 0x00010001; once destroyed, its slot's next font gets 0x00020001, so the
    // old id no longer matches. The low half is at least 1, which keeps 0 free to mean no font.
    FontId id = (static_cast<FontId>(c.generation[slot]) << 16) | static_cast<FontId>(slot + 1);
    font->id = id;
    c.by_key[font->key] = id;
    c.slots[slot] = std::move(font);
    return id;
}

FontId fontcache_acquire(const LOGFONTA& lf, const std::vector<FaceFile>* files) {
    FontCache& c = fontcache();
    std::string key = fontcache_key(lf, files);
    auto it = c.by_key.find(key);
    if (it != c.by_key.end()) {
        FtFont* f = fontcache_get(it->second);
        // A font taken back from zero must leave the queue, or a later eviction would destroy it
        // while in use.
        if (f->refs == 0) c.released.erase(std::remove(c.released.begin(), c.released.end(), f->id), c.released.end());
        ++f->refs;
        return f->id;
    }
    auto font = std::make_unique<FtFont>();
    font->key = key;
    font->lf = lf;
    font->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    if (files)
        font->choice = face_choose(font->lf, [](const std::string&) { return false; });
    else
        font->choice = face_choose(font->lf, face_family_installed);
    font->face = font->choice.face;
    FtFont& f = *font;
    if (files)
        ftface_load(f, *files);
    else if (!face_take_file(f.lf, f.choice, [&f](const FaceFile& file) { return ftface_load_file(f, file); }))
        ftface_load_fallback(f);   // the candidates are looked up one by one, as far as the first that loads
    // An empty requested name is answered with the family that loaded.
    if (font->face.empty()) font->face = font->family;
    font->refs = 1;
    FontId id = fontcache_insert(std::move(font));
    if (!id) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return id;
}

}  // namespace

// Comparing the whole id, not just the slot, is what rejects an id from an earlier generation.
FtFont* fontcache_get(FontId id) {
    FontCache& c = fontcache();
    size_t low = id & 0xFFFF;
    if (low == 0 || low > c.slots.size()) return nullptr;
    FtFont* f = c.slots[low - 1].get();
    return f && f->id == id ? f : nullptr;
}

FontId ft_font_acquire(const LOGFONTA& lf) { return fontcache_acquire(lf, nullptr); }

FontId ft_font_acquire_files(const LOGFONTA& lf, const std::vector<FaceFile>& files) {
    return fontcache_acquire(lf, &files);
}

int ft_font_addref(FontId id) {
    FtFont* f = fontcache_get(id);
    if (!f) return static_cast<int>(ERROR_INVALID_HANDLE);
    if (f->refs == 0) {
        auto& r = fontcache().released;
        r.erase(std::remove(r.begin(), r.end(), id), r.end());
    }
    ++f->refs;
    return 0;
}

int ft_font_release(FontId id) {
    FtFont* f = fontcache_get(id);
    // Refusing a count already at zero keeps an id from being queued twice.
    if (!f || f->refs <= 0) return static_cast<int>(ERROR_INVALID_HANDLE);
    if (--f->refs > 0) return 0;
    FontCache& c = fontcache();
    c.released.push_back(id);
    // With 16 fonts waiting, releasing a 17th destroys the one that has waited longest.
    while (c.released.size() > kKeepReleased) {
        FontId old = c.released.front();
        c.released.pop_front();
        fontcache_destroy(old);
    }
    return 0;
}

int ft_font_refcount(FontId id) {
    FtFont* f = fontcache_get(id);
    return f ? f->refs : -1;
}

bool ft_font_is_fallback(FontId id) {
    FtFont* f = fontcache_get(id);
    return !f || f->fallback;
}

std::string ft_font_face(FontId id) {
    FtFont* f = fontcache_get(id);
    return f ? f->face : std::string();
}

std::string ft_font_family(FontId id) {
    FtFont* f = fontcache_get(id);
    return f ? f->family : std::string();
}

std::string ft_font_path(FontId id) {
    FtFont* f = fontcache_get(id);
    return f ? f->path : std::string();
}

UINT ft_font_codepage(FontId id) {
    FtFont* f = fontcache_get(id);
    return f ? f->codepage : 0;
}

int ft_font_ppem(FontId id) {
    FtFont* f = fontcache_get(id);
    return f ? f->ppem : 0;
}

void ft_shutdown() {
    FontCache& c = fontcache();
    // Slots and generations stay, so that old ids stay stale.
    for (auto& f : c.slots)
        if (f) fontcache_destroy(f->id);
    c.by_key.clear();
    c.released.clear();
    // Comes last, because unloading the fonts above still frees FreeType sizes and faces.
    ftlib_done();
}

}  // namespace pf
