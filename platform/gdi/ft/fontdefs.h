// The platform's font structures and constants as the engine uses them:
// LOGFONTA (the description a font is created from, also stored in pieces),
// TEXTMETRICA and the part of OUTLINETEXTMETRICA the engine reads, ABC
// widths, and the field-by-field reader and writer of a stored LOGFONT.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win/types.h"

namespace pf {

// LOGFONTA and LF_FACESIZE live in platform/win/types.h, since the
// non-client metrics carry the menu font.

struct TEXTMETRICA {
    LONG tmHeight = 0;           // ascent + descent
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;  // tmHeight - em height
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 0;
    LONG tmDigitizedAspectY = 0;
    BYTE tmFirstChar = 0;
    BYTE tmLastChar = 0;
    BYTE tmDefaultChar = 0;
    BYTE tmBreakChar = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;   // TMPF_* bits | family
    BYTE tmCharSet = 0;
};

// The outline metrics the engine stores with its font records, in pixels
// at the font's size (otmEMSquare in font design units).
struct OUTLINETEXTMETRICA {
    UINT otmSize = 0;            // bytes the platform's full structure and its names take
    TEXTMETRICA otmTextMetrics;
    UINT otmfsSelection = 0;
    UINT otmfsType = 0;
    int32_t otmsCharSlopeRise = 0;
    int32_t otmsCharSlopeRun = 0;
    int32_t otmItalicAngle = 0;  // tenths of a degree, counter-clockwise
    UINT otmEMSquare = 0;
    int32_t otmAscent = 0;       // typographic ascender
    int32_t otmDescent = 0;      // typographic descender (negative)
    UINT otmLineGap = 0;
    UINT otmsCapEmHeight = 0;
    UINT otmsXHeight = 0;
    RECT otmrcFontBox;           // left, top (yMax), right, bottom (yMin)
    int32_t otmMacAscent = 0;
    int32_t otmMacDescent = 0;   // negative
    UINT otmMacLineGap = 0;
    int32_t otmsStrikeoutSize = 0;
    int32_t otmsStrikeoutPosition = 0;  // above the baseline
    int32_t otmsUnderscoreSize = 0;
    int32_t otmsUnderscorePosition = 0; // negative: below the baseline
};

struct ABC {
    int32_t abcA = 0;   // space before the black box
    UINT abcB = 0;      // width of the black box
    int32_t abcC = 0;   // space after it
};

// Weights.
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_EXTRALIGHT = 200;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_EXTRABOLD = 800;
constexpr LONG FW_HEAVY = 900;

// Character sets.
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE OEM_CHARSET = 255;
// Not a Windows character set: this platform's own, for text in UTF-8 that
// names host files in the platform's own dialogs (a name the code page
// cannot hold still shows as itself).  Pieces never ask for it.
constexpr BYTE UTF8_CHARSET = 250;

// Pitch (low 2 bits of lfPitchAndFamily) and family (high nibble).
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// tmPitchAndFamily bits.  TMPF_FIXED_PITCH set means a VARIABLE pitch font,
// as the platform defines it.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;

// Font types passed to enumeration callbacks.
constexpr UINT RASTER_FONTTYPE = 1;
constexpr UINT DEVICE_FONTTYPE = 2;
constexpr UINT TRUETYPE_FONTTYPE = 4;

// Quality.
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;

// A stored LOGFONT: i32 height, width, escapement, orientation, weight;
// u8 italic, underline, strike-out, charset, out precision, clip precision,
// quality, pitch and family; char[32] face name.  Little-endian.
constexpr size_t LOGFONT_STORED_SIZE = 60;

// Read a stored LOGFONT from `size` bytes.  A face name without a NUL in
// its 32 bytes is cut to 31 characters.  Returns 0, or
// ERROR_INVALID_PARAMETER when the buffer is missing or too short.
int logfont_read(const uint8_t* data, size_t size, LOGFONTA* out);
// Write a stored LOGFONT into `size` bytes (at least 60); the face name is
// written NUL-terminated and zero-padded.  Returns 0 or ERROR_INVALID_PARAMETER.
int logfont_write(const LOGFONTA& lf, uint8_t* data, size_t size);

}  // namespace pf
