// Bytes choose the code page (single-byte or Shift-JIS), the options, the
// tries count and the needed words, then split at NULs into a pattern, an
// entry and a kept set of keys; the typed-answer matcher and the one-word
// matcher, the comment cutter and the word rules run over them.  Every
// text sits in a block of its exact size, so a read past it is caught.
// Checked: answers lie inside their texts, the wildcard matcher stays
// within pattern x text steps, and a plain pattern (none of *?\|#~, at most
// 409 characters) matched without options always accepts itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "interact/match.h"
#include "shell/keyset.h"
#include "shell/str.h"

namespace {

struct Block {
    explicit Block(const std::string& s) : size(s.size()), bytes(static_cast<char*>(std::malloc(s.size() + 1))) {
        std::memcpy(bytes, s.data(), s.size());
        bytes[s.size()] = 0;
    }
    ~Block() { std::free(bytes); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    size_t size;
    char* bytes;
    const char* end() const { return bytes + size; }
};

void check(bool ok) {
    if (!ok) std::abort();
}

void use_code_page(unsigned cp) {
    static unsigned current = 0;
    if (current == cp) return;
    str_set_code_page(cp);
    str_init(7, 0);
    current = cp;
}

MatchOptions options_of(uint8_t bits, uint8_t needed) {
    MatchOptions o;
    o.ignore_case = bits & 1;
    o.ignore_punct = (bits >> 1) & 1;
    o.additional_words = (bits >> 2) & 1;
    o.any_order = (bits >> 3) & 1;
    o.ignore_spaces = (bits >> 4) & 1;
    o.incremental = (bits >> 5) & 1;
    o.needed = needed & 7;
    return o;
}

void check_wildcard(const Block& text, const Block& pattern, int ic, int ip, int longest) {
    const char* r = match_wildcard(text.bytes, text.end(), pattern.bytes, ic, ip, longest);
    check(!r || (r >= text.bytes && r <= text.end()));
    const int64_t bound = static_cast<int64_t>(pattern.size + 1) * static_cast<int64_t>(text.size + 1);
    check(match_last_steps() <= bound);
}

void check_words(const Block& text) {
    int n = 0, len = 0;
    for (const char* w = match_next_word(text.bytes, text.end(), &len); w; w = match_next_word(w + len, text.end(), &len)) {
        check(w >= text.bytes && len > 0 && w + len <= text.end());
        check(match_is_whole_word(text.bytes, w, w + len) >= 0);
        match_is_all_punct(w, len);
        ++n;
    }
    check(match_count_words(text.bytes) == n);
}

void check_plain_self_match(const std::string& pattern, int tries) {
    if (pattern.size() > static_cast<size_t>(MATCH_PATTERN_LIMIT)) return;
    if (pattern.find_first_of("*?\\|#~") != std::string::npos) return;
    Block p(pattern), e(pattern);
    check(match_pattern(MatchOptions{}, p.bytes, e.bytes, tries, 0) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    use_code_page(data[0] & 0x80 ? 932 : 1252);
    const MatchOptions o = options_of(data[0], data[2]);
    const int tries = data[1] % 12;
    const std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const size_t a = rest.find('\0');
    const std::string pattern = rest.substr(0, a);
    const size_t b = a == std::string::npos ? std::string::npos : rest.find('\0', a + 1);
    const std::string entry = a == std::string::npos ? pattern : rest.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    const std::string keys = b == std::string::npos ? "" : rest.substr(b + 1);

    KeySet kept = set_create();
    for (size_t i = 0; i + 1 < keys.size() && i < 128; i += 2)
        set_add(kept, static_cast<uint16_t>(static_cast<uint8_t>(keys[i]) | (static_cast<uint8_t>(keys[i + 1]) << 8)));
    {
        Block p(pattern), e(entry);
        match_pattern(o, p.bytes, e.bytes, tries, kept);
        match_pattern(o, p.bytes, e.bytes, tries, 0);
        for (int flags = 0; flags < 8; ++flags) check_wildcard(e, p, flags & 1, (flags >> 1) & 1, (flags >> 2) & 1);
        check_words(e);
        check_words(p);
    }
    set_free(kept);
    check_plain_self_match(pattern, tries);

    Block title(pattern);
    match_strip_comment(title.bytes);
    check(std::strlen(title.bytes) <= std::min<size_t>(title.size, MATCH_PATTERN_LIMIT + 1));
    return 0;
}
