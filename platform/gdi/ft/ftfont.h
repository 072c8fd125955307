// The font engine under the graphics layer's text calls: fonts created from
// LOGFONTs (shared through a reference-counted cache), their metrics as the
// platform reports them for TrueType faces, advance widths and extents of
// code-page text, and glyph masks (8-bit coverage and 1-bit) that the
// device-context code composites with its colours, clip and raster ops.
//
// All sizes are device pixels at 96 DPI; every width the engine reports is
// the sum of the same integer per-character advances, so widths add up.
// A font whose files all fail to load still works: it measures with a
// built-in metric set and draws nothing (ft_font_is_fallback says so).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/ft/facemap.h"
#include "platform/gdi/ft/fontdefs.h"

namespace pf {

// A font of the cache; 0 is no font.
using FontId = uint32_t;

// The default cell height of a LOGFONT whose height is 0.
constexpr int FT_DEFAULT_CELL_HEIGHT = 16;
// Em sizes beyond this are measured and drawn at this size.
constexpr int FT_MAX_PPEM = 16384;

// One rendered glyph: bitmap_left / bitmap_top place the mask relative to
// the pen position on the baseline (top is upwards, as FreeType counts).
struct FtGlyph {
    int width = 0;
    int height = 0;
    int left = 0;        // pixels from the pen to the mask's first column
    int top = 0;         // pixels from the baseline up to the mask's first row
    int advance = 0;     // the integer advance used by every width call
    std::vector<uint8_t> coverage;   // width x height, 0..255, row-major
    int mono_pitch = 0;              // bytes per row of `mono`
    std::vector<uint8_t> mono;       // 1 bit per pixel, most significant bit first:
                                     // set where coverage >= 128
};

// Underline and strike-out bars, rows relative to the baseline (positive
// downwards): the bar covers rows [top, top + size).
struct FtDecorations {
    int underline_top = 0;
    int underline_size = 0;
    int strikeout_top = 0;
    int strikeout_size = 0;
};

// An 8-bit coverage buffer that text is drawn into (coverage is combined
// with max, so overlapping glyphs do not add up beyond 255).
struct FtCoverage {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// A string's mask with its own buffer: the pen started at (origin_x,
// baseline) inside it.
struct FtTextMask {
    int width = 0;
    int height = 0;
    int origin_x = 0;
    int baseline = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;
};

// Fonts.  Acquire returns a font with one reference more (0 only for a
// null LOGFONT); release drops one (ERROR_INVALID_HANDLE for a stale id).
FontId ft_font_acquire(const LOGFONTA& lf);
// The same with an explicit list of files tried in order instead of face
// resolution (private font files; tests of damaged files).
FontId ft_font_acquire_files(const LOGFONTA& lf, const std::vector<FaceFile>& files);
int ft_font_addref(FontId id);
int ft_font_release(FontId id);
int ft_font_refcount(FontId id);   // -1 for a stale id
bool ft_font_is_fallback(FontId id);
// The face name the font answers to, and the family and file really used
// (empty for the built-in fallback).
std::string ft_font_face(FontId id);
std::string ft_font_family(FontId id);
std::string ft_font_path(FontId id);
// The code page its text is read in (from its character set).
UINT ft_font_codepage(FontId id);
int ft_font_ppem(FontId id);
// How many font files are open now (one per file and face index, however
// many fonts use it; for tests).
int ft_test_open_faces();

// Metrics.  Return 0 or an error (ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER);
// outline metrics fail for the built-in fallback.
int ft_get_text_metrics(FontId id, TEXTMETRICA* out);
int ft_get_outline_metrics(FontId id, OUTLINETEXTMETRICA* out);
int ft_get_decorations(FontId id, FtDecorations* out);

// Advance of one character code (a byte, or lead << 8 | trail on a
// double-byte code page); -1 for a stale font.
int ft_char_width(FontId id, UINT code);
// GetCharWidth / GetCharABCWidths style ranges: out holds last - first + 1
// entries.  Ranges above 65535 codes are refused.
int ft_get_char_widths(FontId id, UINT first, UINT last, int32_t* out);
int ft_get_char_abc(FontId id, UINT first, UINT last, ABC* out);

// Extent of `len` bytes of text: cx is the sum of the advances plus
// `extra` per character (a double-byte character counts once), cy the
// font's height.
int ft_text_extent(FontId id, const char* text, int len, int extra, SIZE* out);
// Number of characters in `len` bytes of the font's code page.
int ft_char_count(FontId id, const char* text, int len);

// The rendered glyph of a character code; null for a stale font.  The
// pointer stays valid while the font is referenced.
const FtGlyph* ft_glyph(FontId id, UINT code);

// Draw text into a coverage buffer with the pen starting at x on baseline
// y (clipped to the buffer), with underline / strike-out when the LOGFONT
// asked for them.  mono draws the 1-bit masks (255 where set).  Returns
// the pen advance, or -1 for a stale font.
int ft_text_draw(FontId id, const char* text, int len, int extra, FtCoverage& target, int x, int y,
                 bool mono = false);
// Render text into a buffer of its own that holds all of its ink and cell.
int ft_text_mask(FontId id, const char* text, int len, int extra, FtTextMask* out, bool mono = false);

// Drop every font and FreeType itself (fonts still referenced are
// destroyed too; their ids go stale).
void ft_shutdown();

}  // namespace pf
