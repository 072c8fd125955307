// Stored LOGFONTs, read and written field by field in little-endian order.
#include <cstring>

#include "platform/gdi/ft/fontdefs.h"
#include "platform/sys/lasterror.h"

namespace pf {

namespace {

// Each byte is widened to uint32_t before its shift, because a top byte of 0x80 or more shifted as
// a plain int would reach the sign bit. The last cast brings negatives back: F4 FF FF FF becomes
// 0xFFFFFFF4, which is -12.
int32_t logfont_get_i32(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return static_cast<int32_t>(v);
}

// The inverse of logfont_get_i32: going through uint32_t makes the shifts well defined for
// negative values, so -12 is stored as F4 FF FF FF on any host.
void logfont_put_i32(uint8_t* p, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

int logfont_read(const uint8_t* data, size_t size, LOGFONTA* out) {
    // Bytes beyond the stored size are ignored. On failure *out keeps its old contents, as the
    // fields are gathered in a local first.
    if (!data || !out || size < LOGFONT_STORED_SIZE) return static_cast<int>(ERROR_INVALID_PARAMETER);
    LOGFONTA lf;
    lf.lfHeight = logfont_get_i32(data + 0);
    lf.lfWidth = logfont_get_i32(data + 4);
    lf.lfEscapement = logfont_get_i32(data + 8);
    lf.lfOrientation = logfont_get_i32(data + 12);
    lf.lfWeight = logfont_get_i32(data + 16);
    lf.lfItalic = data[20];
    lf.lfUnderline = data[21];
    lf.lfStrikeOut = data[22];
    lf.lfCharSet = data[23];
    lf.lfOutPrecision = data[24];
    lf.lfClipPrecision = data[25];
    lf.lfQuality = data[26];
    lf.lfPitchAndFamily = data[27];
    std::memcpy(lf.lfFaceName, data + 28, LF_FACESIZE);
    // A stored name that fills the whole field loses its last character to the terminator.
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    *out = lf;
    return 0;
}

int logfont_write(const LOGFONTA& lf, uint8_t* data, size_t size) {
    if (!data || size < LOGFONT_STORED_SIZE) return static_cast<int>(ERROR_INVALID_PARAMETER);
    logfont_put_i32(data + 0, lf.lfHeight);
    logfont_put_i32(data + 4, lf.lfWidth);
    logfont_put_i32(data + 8, lf.lfEscapement);
    logfont_put_i32(data + 12, lf.lfOrientation);
    logfont_put_i32(data + 16, lf.lfWeight);
    data[20] = lf.lfItalic;
    data[21] = lf.lfUnderline;
    data[22] = lf.lfStrikeOut;
    data[23] = lf.lfCharSet;
    data[24] = lf.lfOutPrecision;
    data[25] = lf.lfClipPrecision;
    data[26] = lf.lfQuality;
    data[27] = lf.lfPitchAndFamily;
    // strnlen: the in-memory name may lack its NUL; the stored one never does.
    size_t n = strnlen(lf.lfFaceName, LF_FACESIZE - 1);
    // Clearing the whole field first keeps old buffer bytes from being stored after a short name.
    std::memset(data + 28, 0, LF_FACESIZE);
    std::memcpy(data + 28, lf.lfFaceName, n);
    return 0;
}

}  // namespace pf
