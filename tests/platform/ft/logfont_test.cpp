// Stored LOGFONTs: the 60-byte little-endian layout, both directions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/ft/fontdefs.h"
#include "platform/sys/lasterror.h"

using namespace pf;

namespace {

// Neighbouring fields get different values, so a swapped or shifted field shows up, and the
// negative height and orientation check the sign bytes.
LOGFONTA sample() {
    LOGFONTA lf;
    lf.lfHeight = -16;
    lf.lfWidth = 7;
    lf.lfEscapement = 900;
    lf.lfOrientation = -450;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfUnderline = 2;
    lf.lfStrikeOut = 3;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfOutPrecision = 4;
    lf.lfClipPrecision = 5;
    lf.lfQuality = 6;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    return lf;
}

}  // namespace

TEST(StoredLogfont, WritesFieldsLittleEndianAtTheirOffsets) {
    // The buffer starts as 0xEE, so a byte that logfont_write skips, in the padding after the name
    // for instance, does not pass for a written zero.
    std::vector<uint8_t> b(LOGFONT_STORED_SIZE, 0xEE);
    ASSERT_EQ(logfont_write(sample(), b.data(), b.size()), 0);
    // Four-byte fields have their low byte first: 900 is 0x384 and gives 84 03 00 00, and -450 is
    // 0xFFFFFE3E and gives 3E FE FF FF. The eight single-byte fields follow at offset 20.
    const uint8_t head[28] = {0xF0, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0x84, 0x03, 0, 0, 0x3E, 0xFE, 0xFF, 0xFF,
                              0xBC, 0x02, 0, 0,    1, 2, 3, 128, 4, 5, 6, 0x22};
    EXPECT_EQ(std::memcmp(b.data(), head, sizeof head), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 28), "MS Sans Serif");
    for (size_t i = 28 + 13; i < 60; ++i) EXPECT_EQ(b[i], 0) << "face padding at " << i;
}

TEST(StoredLogfont, RoundTripKeepsEveryField) {
    std::vector<uint8_t> b(LOGFONT_STORED_SIZE);
    LOGFONTA in = sample();
    ASSERT_EQ(logfont_write(in, b.data(), b.size()), 0);
    LOGFONTA out;
    ASSERT_EQ(logfont_read(b.data(), b.size(), &out), 0);
    // Compares the raw structs, so the bytes after the name's NUL have to come back the same as
    // well.
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
}

TEST(StoredLogfont, ShortOrMissingBuffersAreRefused) {
    std::vector<uint8_t> b(LOGFONT_STORED_SIZE);
    LOGFONTA lf = sample();
    EXPECT_EQ(logfont_write(lf, b.data(), 59), int(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(logfont_write(lf, nullptr, 60), int(ERROR_INVALID_PARAMETER));
    // Starts as a copy of lf so that the last check can tell whether a refused read changed
    // anything.
    LOGFONTA out = lf;
    EXPECT_EQ(logfont_read(b.data(), 59, &out), int(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(logfont_read(nullptr, 60, &out), int(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(logfont_read(b.data(), 60, nullptr), int(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(std::memcmp(&out, &lf, sizeof lf), 0) << "a refused read leaves the output alone";
}

TEST(StoredLogfont, FaceNamesAreAlwaysTerminated) {
    // A stored name filling all 32 bytes is cut to 31 characters on read ...
    std::vector<uint8_t> b(LOGFONT_STORED_SIZE, 'A');
    LOGFONTA out;
    ASSERT_EQ(logfont_read(b.data(), b.size(), &out), 0);
    EXPECT_EQ(std::strlen(out.lfFaceName), 31u);
    // ... and an in-memory name without its NUL is written cut and terminated.
    LOGFONTA lf;
    // All 32 bytes are filled, so the writer finds no NUL and has to stop by size: 31 characters
    // stay and the last stored byte becomes 0.
    std::memset(lf.lfFaceName, 'B', sizeof lf.lfFaceName);
    ASSERT_EQ(logfont_write(lf, b.data(), b.size()), 0);
    EXPECT_EQ(b[28 + 30], 'B');
    EXPECT_EQ(b[28 + 31], 0);
}
