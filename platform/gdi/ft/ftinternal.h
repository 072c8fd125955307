// Inside the font engine: the font object shared by the cache, metric,
// glyph and text modules, and the FreeType helpers they use.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H

#include <array>
#include <string>
#include <unordered_map>

#include "platform/gdi/ft/ftfont.h"

namespace pf {

struct FtFont {
    FontId id = 0;
    int refs = 0;
    std::string key;
    LOGFONTA lf;
    std::string face;          // the name the font answers to
    std::string family;        // family of the file used ("" for the fallback)
    std::string path;
    FaceChoice choice;
    bool fallback = true;      // no file could be loaded: built-in metrics, empty glyphs
    FT_Face ft = nullptr;      // shared by the fonts of the same file and face index
    FT_Size size = nullptr;    // this font's own size on it
    bool symbol_cmap = false;  // the face's symbol character map is selected
    UINT codepage = 1252;
    int ppem = 0;              // em height in pixels
    int xppem = 0;             // em width in pixels (differs with lfWidth)
    bool synth_bold = false;
    bool synth_italic = false;
    int bold_px = 0;           // advance and stroke added by synthetic bold
    TEXTMETRICA tm;
    OUTLINETEXTMETRICA otm;
    FtDecorations decor;
    std::array<int, 256> byte_width;        // -1 until measured
    std::unordered_map<UINT, int> dbcs_width;
    std::unordered_map<uint32_t, FtGlyph> glyphs;   // by glyph index
};

// The one FreeType library of the process (null when it cannot start).
FT_Library ftlib_get();
void ftlib_done();

// Load the font's first usable file and fill its metrics; with no usable
// file (or none given) the built-in metric set is filled in.  Never fails.
void ftface_load(FtFont& f, const std::vector<FaceFile>& files);
// One file of that: false, and the font as it was, when it is not usable.
bool ftface_load_file(FtFont& f, const FaceFile& file);
// The built-in metric set, for a font with no usable file.
void ftface_load_fallback(FtFont& f);
void ftface_unload(FtFont& f);

// The opened face of a file and face index, shared by the fonts that use
// it, with its character map selected (symbol_cmap: the symbol map); null
// when the file cannot be opened or holds no scalable face.  Each acquire
// is paired with a release; the last release closes the face.
FT_Face ftshared_acquire(const std::string& path, int index, bool* symbol_cmap);
void ftshared_release(FT_Face face);

// LOGFONT-style pitch | family of a face, from its OS/2 classification.
BYTE ftface_pitch_family(FT_Face face);
// Character set a face serves by itself (symbol map, Japanese, else ANSI).
BYTE ftface_natural_charset(FT_Face face);

// Glyph index of a character code in the font (0: the missing-glyph box).
uint32_t ftglyph_index(FtFont& f, UINT code);
// Advance of a glyph index, cached.
int ftglyph_advance(FtFont& f, uint32_t index);
// Rendered glyph of a glyph index, cached.
const FtGlyph& ftglyph_render(FtFont& f, uint32_t index);
// Advance of a character code measured and remembered (ftglyph_code_width's
// way when the font has not measured the code yet).
int ftglyph_measure_code(FtFont& f, UINT code);
// Advance of a character code.  Single bytes are measured once per font,
// and a run of text asks for many: their table is read here.
inline int ftglyph_code_width(FtFont& f, UINT code) {
    if (code <= 0xFF && f.byte_width[code] >= 0) return f.byte_width[code];
    return ftglyph_measure_code(f, code);
}

// The live font of an id, or null.
FtFont* fontcache_get(FontId id);

// Integer a * b / c rounded half away from zero (c > 0).
inline int64_t ft_muldiv_round(int64_t a, int64_t b, int64_t c) {
    int64_t p = a * b;
    return p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
}

}  // namespace pf
