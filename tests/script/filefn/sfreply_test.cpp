// Replies from the web host: the Japanese conversions, and ReadURL,
// PostURL and ReadExtFile of a URL on a fake host that records requests.
#include "script/sjis.h"
#include "tests/script/filefn/fffix.h"

namespace fftest {
namespace {

using Bytes = std::vector<uint8_t>;

// The spare bytes are 0xCC, and n starts at -1, so a conversion that never sets the length makes
// the resize throw instead of passing unnoticed.
Bytes convert(const Bytes& in, int* encoding = nullptr) {
    Bytes out(30001, 0xCC);
    int32_t n = -1;
    int e = sjis_convert_reply(in.data(), out.data(), static_cast<int32_t>(in.size()), 30001, &n);
    if (encoding) *encoding = e;
    out.resize(static_cast<size_t>(n));
    return out;
}

// Skips detection. That matters for input such as B0 A1, which convert() would find undecided and
// keep as it is.
Bytes euc(const Bytes& in) {
    Bytes out(30001, 0xCC);
    int32_t n = -1;
    sjis_from_euc(in.data(), out.data(), static_cast<int32_t>(in.size()), 30001, &n);
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST(SfReplyConvert, PairsBecomeShiftJis) {
    // Without their high bits B0 A1 are 30 21, the same pair the JIS rows below use, which is why
    // those rows also end in 88 9F.
    EXPECT_EQ(euc({0xB0, 0xA1}), (Bytes{0x88, 0x9F}));
    struct Row {
        const char* what;
        Bytes in;
        int encoding;
        Bytes out;
    };
    // Escape sequences select the mode and are not copied: the eight bytes of the JIS row give
    // two. In the katakana row the 8E prefix is dropped and B1 stands alone. Rows that expect EUC
    // begin with F5 or FE, because B0 A1 by itself does not decide.
    const Row rows[] = {
        // 0xF5 can only be EUC; row 0x75 cell 0x21 (odd row, first cell offset).
        {"EUC", {0xF5, 0xA1, 0xB0, 0xA1}, SJIS_EUC, {0xEB, 0x40, 0x88, 0x9F}},
        {"JIS", {0x1B, 0x24, 0x42, 0x30, 0x21, 0x1B, 0x28, 0x42}, SJIS_JIS_B, {0x88, 0x9F}},
        {"Shift-JIS kept", {0x82, 0xA0}, SJIS_SHIFT_JIS, {0x82, 0xA0}},
        {"ASCII kept", {'a', 'b'}, SJIS_ASCII, {'a', 'b'}},
        // EUC or Shift-JIS half-width katakana: undecided, kept.
        {"undecided kept", {0xB0, 0xA1}, SJIS_UNDECIDED, {0xB0, 0xA1}},
        // Row 0x7E cell 0x7E (even row, second cell offset).
        {"EUC last cell", {0xFE, 0xFE, 'x'}, SJIS_EUC, {0xEF, 0xFC, 'x'}},
        {"JIS line end clears two-byte mode", {0x1B, 0x24, 0x40, 0x30, 0x21, '\r', 'a'}, SJIS_JIS_AT,
         {0x88, 0x9F, '\r', 'a'}},
        {"JIS with ESC K", {0x1B, 0x4B, 0x30, 0x21, 0x1B, 0x48, 'b'}, SJIS_JIS_K, {0x88, 0x9F, 'b'}},
        {"EUC half-width katakana", {0xF5, 0xA1, 0x8E, 0xB1}, SJIS_EUC, {0xEB, 0x40, 0xB1}},
        {"a first byte whose second is missing stands alone", {0xF5, 0xA1, 0xB0}, SJIS_EUC, {0xEB, 0x40, 0xB0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        int e = 0;
        EXPECT_EQ(convert(r.in, &e), r.out);
        EXPECT_EQ(e, r.encoding);
    }
}

TEST(SfReplyConvert, DetectionTakesEachBranch) {
    struct Row {
        Bytes in;
        int encoding;
    };
    // B0 A1 fits two encodings and stays undecided, while a second byte of F0 points to EUC and
    // one of 50 to Shift-JIS. After B0 E0 41 the answer hangs on what follows: 85 gives Shift-JIS,
    // FD gives EUC, and the end of the input leaves it open. An escape with an unknown last byte,
    // as in 1B 24 41, counts as ASCII.
    const Row rows[] = {
        {{}, SJIS_ASCII},
        {{'a', 0x1B, 0x24, 0x42}, SJIS_JIS_B},
        {{0x1B, 0x24, 0x40}, SJIS_JIS_AT},
        {{0x1B, 0x4B}, SJIS_JIS_K},
        {{0x1B, 0x24, 0x41, 'a'}, SJIS_ASCII},
        {{0x81, 0x40}, SJIS_SHIFT_JIS},
        {{0x8E, 0x40}, SJIS_SHIFT_JIS},
        {{0x8E, 0xA1}, SJIS_UNDECIDED},
        {{0xB0, 0xF0}, SJIS_EUC},
        {{0xB0, 0xA1}, SJIS_UNDECIDED},
        {{0xB0, 0x50}, SJIS_SHIFT_JIS},
        {{0xB0}, SJIS_SHIFT_JIS},                   // the end counts as a low byte
        {{0xB0, 0xA0, 0xF0}, SJIS_EUC},             // 0xA0 tells nothing
        {{0xB0, 0xE0, 0x41, 0x85}, SJIS_SHIFT_JIS},  // the run looks on
        {{0xB0, 0xE0, 0x41, 0xFD}, SJIS_EUC},
        {{0xB0, 0xE0, 0x20, 0xF0}, SJIS_EUC},       // a byte below 0x40 ends the run
        {{0xB0, 0xE0, 0x41}, SJIS_UNDECIDED},
        {{0xF5}, SJIS_EUC},
        {{0xE5, 0x45}, SJIS_SHIFT_JIS},
        {{0xE5, 0xFD}, SJIS_EUC},
        {{0xE5, 0xB0}, SJIS_UNDECIDED},
        {{0xE5, 0xFF}, SJIS_ASCII},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(sjis_detect_encoding(r.in.data(), static_cast<int32_t>(r.in.size())), r.encoding)
            << testing::PrintToString(r.in);
    }
}

TEST(SfReplyConvert, A30000ByteEucReplyFitsWithItsNul) {
    // The first pair settles the encoding as EUC; the B0 A1 pairs alone would be kept unconverted.
    Bytes in{0xF5, 0xA1};
    // Counting from 1 adds 14999 pairs to the first one, which makes 15000 pairs or 30000 bytes.
    for (int i = 1; i < 15000; ++i) in.insert(in.end(), {0xB0, 0xA1});
    Bytes out = convert(in);
    ASSERT_EQ(out.size(), 30000u);
    EXPECT_EQ(out[0] << 8 | out[1], 0xEB40);
    for (size_t i = 2; i < out.size(); i += 2) ASSERT_EQ(out[i] << 8 | out[i + 1], 0x889F) << i;
    // A reply that ends on a lone first byte still leaves room for the NUL.
    in[in.size() - 2] = 'a';
    // The last pair is now the letter a and a B0 with no partner, and the length is still 30000.
    in.back() = 0xB0;
    Bytes dst(30001, 0xCC);
    int32_t n = 0;
    sjis_from_euc(in.data(), dst.data(), static_cast<int32_t>(in.size()), 30001, &n);
    EXPECT_EQ(n, 30000);
    EXPECT_EQ(dst[29999], 0xB0);
    // The filler at index 30000 is untouched, so the last of the 30001 bytes is still free for the
    // NUL.
    EXPECT_EQ(dst[30000], 0xCC);
    Bytes jis{0x1B, 0x24, 0x42};
    jis.resize(30000, 0x30);
    sjis_from_jis(jis.data(), dst.data(), static_cast<int32_t>(jis.size()), 30001, &n);
    // The three escape bytes vanish. The other 29997 are 14998 pairs and one lone byte, so the
    // output is 29996 + 1 bytes long.
    EXPECT_EQ(n, 29997);
    EXPECT_EQ(dst[30000], 0xCC);
}

// ---- URLs on a fake host ----------------------------------------------------------------

struct Fetch {
    std::string url;
    // What the buffer held when the fetch began: the text to post, or an empty text for a plain
    // read.
    std::string posted;
    uint32_t word;
};
std::vector<Fetch> g_fetches;
std::string g_reply;
bool g_fail = false;

int fake_fetch(const char* url, char* buffer, int32_t size, uint32_t word) {
    // The buffer carries the posted text in and the reply out, so it must be recorded before the
    // reply overwrites it.
    g_fetches.push_back({url, buffer, word});
    // On failure the posted text is left in the buffer, so the test of failed fetches also shows
    // that it is not handed back as a reply.
    if (g_fail) return 1;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", g_reply.c_str());
    return 0;
}

class SfReplyUrl : public SfFileTest {
protected:
    void SetUp() override {
        SfFileTest::SetUp();
        g_fetches.clear();
        // Holds a CR LF and a lone LF, both of which must come out as one CR.
        g_reply = "line1\r\nline2\nend";
        g_fail = false;
        inet_test_set_fetch(fake_fetch);
    }
};

TEST_F(SfReplyUrl, RequestWords) {
    struct Row {
        const char* fn;
        std::vector<SfArg> args;
        uint32_t word;
        const char* posted;
    };
    // A missing or negative number becomes 30 (0x1E). For PostURL the low 16 bits hold that
    // number, so 0x12345 is cut to 0x2345. The high half holds the fourth argument with its lowest
    // bit set: 0 gives 1, 2 gives 3, 4 gives 5 and 7 stays 7. When it is missing the half is 3.
    const Row rows[] = {
        {"ReadExtFile", {"http://h/a.txt"}, 30, ""},
        {"ReadURL", {"http://h/a"}, 30, ""},
        {"ReadURL", {"http://h/a", 7}, 7, ""},
        {"ReadURL", {"http://h/a", -1}, 30, ""},
        {"PostURL", {"http://h/a", "q=1"}, 0x3001E, "q=1"},
        {"PostURL", {"http://h/a", "q", 0x12345}, 0x32345, "q"},
        {"PostURL", {"http://h/a", "q", 5, 0}, 0x10005, "q"},
        {"PostURL", {"http://h/a", "q", 5, 2}, 0x30005, "q"},
        {"PostURL", {"http://h/a", "q", 5, 4}, 0x50005, "q"},
        {"PostURL", {"https://h/a", "q", -3, 7}, 0x7001E, "q"},
    };
    for (const Row& r : rows) {
        g_fetches.clear();
        SfCall c = call(r.fn, r.args);
        // Exactly one fetch is required, and the test stops otherwise because the lines below read
        // the first record.
        ASSERT_EQ(g_fetches.size(), 1u) << r.fn;
        EXPECT_EQ(g_fetches[0].word, r.word) << r.fn << " " << testing::PrintToString(r.args.size());
        EXPECT_EQ(g_fetches[0].posted, r.posted);
        EXPECT_EQ(c.text, "line1\rline2\rend");
        EXPECT_EQ(c.io, 0);
    }
}

TEST_F(SfReplyUrl, AFailedFetchIsEmptyWith5006) {
    g_fail = true;
    for (const char* fn : {"ReadURL", "PostURL", "ReadExtFile"}) {
        SfCall c = call(fn, {"http://h/a", "text"});
        EXPECT_EQ(c.text, "") << fn;
        // A host that fails reports 5006, apart from the 108 of a refusal and the 1118 of a text
        // that is not a URL.
        EXPECT_EQ(c.io, 5006) << fn;
    }
}

TEST_F(SfReplyUrl, TrustDecidesBySchemeAndNotAUrlIs1118) {
    struct Row {
        const char* fn;
        const char* url;
        bool trusted;
        int fetches;
        int32_t io;
        std::vector<std::string> alerts;
    };
    // A refusal or a bad URL must come before any fetch, hence the 0 in those rows. The scheme is
    // matched in either letter case. Without trust a file: address is refused with the function's
    // own alert variant. A javascript: address passes for ReadURL but is no URL for PostURL, even
    // with trust.
    const Row rows[] = {
        {"ReadURL", "file:///c:/x.txt", false, 0, 108, {"240 20"}},
        {"ReadURL", "http://h/a", false, 1, 0, {}},
        {"ReadURL", "HTTPS://h/a", false, 1, 0, {}},
        {"ReadURL", "javascript:go()", false, 1, 0, {}},
        {"ReadURL", "file:///c:/x.txt", true, 1, 0, {}},
        {"ReadURL", "no url", true, 0, 1118, {}},
        {"PostURL", "javascript:go()", true, 0, 1118, {}},
        {"PostURL", "file:///c:/x.txt", false, 0, 108, {"240 21"}},
        {"PostURL", "http://h/a", false, 1, 0, {}},
        {"ReadExtFile", "file:///c:/x.txt", false, 0, 108, {"240 11"}},
        {"ReadExtFile", "http://h/a", false, 1, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.fn) + " " + r.url + (r.trusted ? " trusting" : " non-trusting"));
        g_fetches.clear();
        trace().clear();
        trusting(r.trusted);
        // PostURL needs a second argument, the text to post. The std::string makes this a
        // comparison of characters; two plain pointers would be compared by address.
        SfCall c = r.fn == std::string("PostURL") ? call(r.fn, {r.url, "p"}) : call(r.fn, {r.url});
        trusting(true);
        EXPECT_EQ(static_cast<int>(g_fetches.size()), r.fetches);
        EXPECT_EQ(c.io, r.io);
        EXPECT_EQ(alerts(), r.alerts);
    }
}

TEST_F(SfReplyUrl, JapaneseRepliesAreConvertedLocalFilesAreNot) {
    // Conversion depends on this global. It is set back to 0 below, which serves the last check
    // and also leaves the other tests unaffected.
    str_japanese_font = 1;
    g_reply = "\xF5\xA1\xB0\xA1\r\n";
    EXPECT_EQ(call("ReadURL", {"http://h/a"}).text, "\xEB\x40\x88\x9F\r");
    put("euc.txt", "\xF5\xA1");
    // The same F5 A1 that turns into EB 40 in a web reply stays as it is when read from disk,
    // though the flag is still on.
    EXPECT_EQ(call("ReadExtFile", {"D:\\euc.txt"}).text, "\xF5\xA1");
    str_japanese_font = 0;
    // With the flag off the pairs are kept, but the line end is still folded to CR: the two steps
    // do not depend on each other.
    EXPECT_EQ(call("ReadURL", {"http://h/a"}).text, "\xF5\xA1\xB0\xA1\r");
}

}  // namespace
}  // namespace fftest
