// The clipboard: opening rules, CF_TEXT and other formats round-tripped,
// and the text conversions of the desktop mirror.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/clipboard.h"

namespace {

using namespace pf;

// Exercises the clipboard calls in one process and calls the two mirror conversions directly.
// State is shared between calls: a successful open has to come before emptying, setting or getting
// data, and a close ends that right. The clipboard outlives a single test, so it is reset on both
// sides of each one.
struct ClipboardTest : ::testing::Test {
    void SetUp() override { clip_reset(); }
    void TearDown() override { clip_reset(); }
};

std::string text_of(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST_F(ClipboardTest, TextRoundTrip) {
    ASSERT_TRUE(OpenClipboard(0x10001));
    EXPECT_FALSE(OpenClipboard(0x10002));   // one opener at a time
    ASSERT_TRUE(EmptyClipboard());
    // The owner is the window that had the clipboard open when it was emptied: 0x10001 here, since
    // the second opener was refused.
    EXPECT_EQ(GetClipboardOwner(), 0x10001u);
    // The length 10 leaves out the literal's NUL. Reading back gives 11 bytes, because CF_TEXT is
    // stored with a NUL of its own.
    ASSERT_TRUE(SetClipboardData(CF_TEXT, "caf\xe9\r\nline", 10));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(0xC001));

    std::vector<uint8_t> got;
    EXPECT_FALSE(GetClipboardData(CF_TEXT, &got));   // not open
    ASSERT_TRUE(OpenClipboard(0));
    ASSERT_TRUE(GetClipboardData(CF_TEXT, &got));
    EXPECT_EQ(text_of(got), std::string("caf\xe9\r\nline", 10) + '\0');
    EXPECT_FALSE(GetClipboardData(0xC001, &got));
    CloseClipboard();
}

TEST_F(ClipboardTest, TextStopsAtItsNulAndOtherFormatsKeepEveryByte) {
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    const char text[] = {'a', 'b', 0, 'c'};
    const uint8_t blob[] = {0, 1, 0, 2};
    // Four bytes go in, but the NUL at index 2 ends the text, so three come back and 'c' is
    // dropped.
    ASSERT_TRUE(SetClipboardData(CF_TEXT, text, sizeof text));
    ASSERT_TRUE(SetClipboardData(0xC001, blob, sizeof blob));
    // Format 0 and a null pointer with a length are both refused, and the data already set stays
    // readable, as the next lines check.
    EXPECT_FALSE(SetClipboardData(0, blob, sizeof blob));
    EXPECT_FALSE(SetClipboardData(CF_TEXT, nullptr, 3));
    std::vector<uint8_t> got;
    ASSERT_TRUE(GetClipboardData(CF_TEXT, &got));
    EXPECT_EQ(got, (std::vector<uint8_t>{'a', 'b', 0}));
    // The same vector is used again: its old contents are replaced, not added to.
    ASSERT_TRUE(GetClipboardData(0xC001, &got));
    EXPECT_EQ(got, (std::vector<uint8_t>(blob, blob + 4)));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(GetClipboardData(CF_TEXT, &got));
    CloseClipboard();
    EXPECT_FALSE(EmptyClipboard());                       // needs it open
    EXPECT_FALSE(SetClipboardData(CF_TEXT, "x", 1));
}

TEST_F(ClipboardTest, MirrorTextConversions) {
    struct Case {
        std::string text;   // code page 1252, CR LF
        std::string utf8;   // LF
    };
    // Each pair is checked in both directions, so these rows hold only text that loses nothing on
    // the way.
    const Case both_ways[] = {
        {"plain", "plain"},
        {"caf\xe9", "caf\xc3\xa9"},
        {"\x80 \x93q\x94", "\xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"\x81", "\xc2\x81"},   // an unassigned byte survives as its control character
    };
    for (const Case& c : both_ways) {
        EXPECT_EQ(clip_utf8_from_text(c.text), c.utf8);
        EXPECT_EQ(clip_text_from_utf8(c.utf8), c.text);
    }
    // These rows lose information and are checked one way only. A whole character outside the code
    // page gives one '?', while a sequence cut short gives one for each stray byte: E2 82 becomes
    // two.
    const Case from_utf8_only[] = {
        {"??", "\xe6\x97\xa5\xef\xbc\x9f"},   // beyond 1252
        {"a?b", "a\xff" "b"},                     // a malformed byte
        {"??", "\xe2\x82"},                      // cut short
        {"x\r\ny", "x\r\ny"},                   // CR LF stays one line end
    };
    for (const Case& c : from_utf8_only) EXPECT_EQ(clip_text_from_utf8(c.utf8), c.text);
}

}  // namespace
