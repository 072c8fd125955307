// Percent-encoding and decoding of URL text.
#include <gtest/gtest.h>

#include <string>

#include "script/urlcode.h"

namespace {

// Checks percent-encoding, decoding and the hex digit lookup for URL text. The two helpers wrap
// the C interface in strings: encode copies the text out of the returned memory handle before it
// frees the handle, and decode passes a writable, zero-terminated copy of its own.
std::string encode(const std::string& text, int mask = URL_MASK_DEFAULT) {
    MemHandle h = url_encode(text.c_str(), mask);
    if (!h) return "<null>";
    std::string s = static_cast<const char*>(mem_lock(h));
    mem_unlock(h);
    mem_free(h);
    return s;
}

std::string decode(std::string text) {
    text.push_back(0);
    return url_decode(text.data());
}

// A byte that needs it becomes a percent sign and two capital hex digits, so * (0x2A) turns into
// %2A. The default mask lets slash, colon, backslash and bar through.
TEST(UrlCode, Encode) {
    struct {
        std::string in, want;
    } cases[] = {
        {" ", "%20"},
        {"&", "%26"},
        {"/:\\|", "/:\\|"},
        {"\xE9", "%E9"},
        {"\x01\x7F", "%01%7F"},
        {"Az09!$'()+,-._}", "Az09!$'()+,-._}"},
        {"\"#%*;<=>?@[]^`{~", "%22%23%25%2A%3B%3C%3D%3E%3F%40%5B%5D%5E%60%7B%7E"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(encode(c.in), c.want) << c.in;
    // A mask without the path bits encodes / and : too.
    EXPECT_EQ(encode("a/b:", 1), "a%2Fb%3A");
    EXPECT_EQ(url_encode(nullptr, 15), 0u);
}

TEST(UrlCode, Decode) {
    struct {
        std::string in, want;
    } cases[] = {
        {"%41%42", "AB"},
        {"a%20b", "a b"},
        {"%e9", "\xE9"},
        {"x%4", "x@"},       // one digit left: times 16
        {"x%", "x"},         // a final % is dropped, nothing read past the end
        {"%", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.in), c.want) << c.in;
    EXPECT_EQ(url_decode(nullptr), nullptr);
}

// Both letter cases count as digits. The answer 16, one past the highest digit, marks a character
// that is none.
TEST(UrlCode, HexValue) {
    EXPECT_EQ(url_hex_value('0'), 0);
    EXPECT_EQ(url_hex_value('9'), 9);
    EXPECT_EQ(url_hex_value('A'), 10);
    EXPECT_EQ(url_hex_value('F'), 15);
    EXPECT_EQ(url_hex_value('a'), 10);
    EXPECT_EQ(url_hex_value('f'), 15);
    EXPECT_EQ(url_hex_value('g'), 16);
}

}  // namespace
