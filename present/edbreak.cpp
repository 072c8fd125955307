// Word stepping and line-breaking rules on multi-byte code pages.  The
// rules come from six strings of the string table: characters that may
// not begin a line (7792, 7793), may not end one (7794, 7795), and two
// strings of pairs walked in step (7796, 7797), where "0" stands for the
// digits.  Each character gets a class byte.
#include <cstring>
#include <string>
#include <vector>

#include "present/edlayout.h"
#include "present/edsel.h"
#include "shell/str.h"

namespace {

// Bits of a class byte; one character may carry several. The two below mark characters that stay
// with a digit before them or after them.
constexpr uint8_t kNoBegin = 1, kNoEnd = 2, kPairFirst = 4, kPairSecond = 8, kDigit = 0x10;
constexpr uint8_t kAfterDigit = 0x20, kBeforeDigit = 0x40;
constexpr int kRuleString = 7792;

struct Rules {
    bool made = false;
    // value_at masks to 16 bits, so 65536 entries cover each index it can give and lookups need no
    // range check.
    std::vector<uint8_t> cls = std::vector<uint8_t>(65536, 0);   // by character value
    // Parallel lists: the same index in both makes one pair.
    std::vector<unsigned> pair_first, pair_second;                 // folded to full width
};
Rules g_rules;
bool g_given = false;
std::string g_given_strings[6];
bool g_given_present[6] = {};

unsigned value_at(const char* p) { return str_char_value(p) & 0xFFFF; }

// The characters of a NUL-terminated string, by value.
std::vector<std::string> chars_of(const std::string& s) {
    std::vector<std::string> out;
    // Stepping with str_next_char keeps the bytes of a double-byte character together in one
    // entry.
    for (const char* p = s.c_str(); *p;) {
        const char* q = str_next_char(p);
        out.emplace_back(p, static_cast<size_t>(q - p));
        p = q;
    }
    return out;
}

bool load(int i, std::string* out) {
    if (g_given) {
        *out = g_given_strings[i];
        return g_given_present[i];
    }
    char buffer[512];
    // A result of 0 or less counts as an absent string, which build tells apart from a loaded one.
    if (str_load(buffer, sizeof buffer, kRuleString + i, 0) <= 0) return false;
    *out = buffer;
    return true;
}

// Sets the bits on each digit in both its plain and its full-width form, adding to the bits
// already there.
void mark_digits(uint8_t bits) {
    for (char d = '0'; d <= '9'; ++d) {
        const char single[2] = {d, 0};
        g_rules.cls[value_at(single)] |= bits;
        char wide[4] = {};
        str_to_fullwidth(single, wide, sizeof wide, kWidthDigits);
        g_rules.cls[value_at(wide)] |= bits;
    }
}

unsigned folded(const char* p) { return str_char_to_fullwidth(p, 15) & 0xFFFF; }

void build() {
    g_rules = Rules{};
    // Set before loading, so that missing strings leave a partial table in use rather than a new
    // attempt at every lookup.
    g_rules.made = true;
    std::string s;
    for (int i = 0; i < 4; ++i)
        if (load(i, &s))
            for (const std::string& c : chars_of(s)) g_rules.cls[value_at(c.c_str())] |= i < 2 ? kNoBegin : kNoEnd;
    std::string a, b;
    // Without both pair strings neither the digit bits nor the pairs are set; the begin and end
    // rules above still hold.
    if (!load(4, &a) || !load(5, &b)) return;
    mark_digits(kDigit);
    const std::vector<std::string> first = chars_of(a), second = chars_of(b);
    for (size_t i = 0; i < first.size() && i < second.size(); ++i) {
        const bool zero_a = first[i] == "0", zero_b = second[i] == "0";
        // "0" facing "0" keeps digits together: each digit gets both bits, so "12" fails the digit
        // tests in ed_break_allowed. "0" facing "%" marks only "%" with kAfterDigit, which holds
        // "5%" together.
        if (zero_a && zero_b) {
            mark_digits(kAfterDigit | kBeforeDigit);
        } else if (zero_a) {
            g_rules.cls[value_at(second[i].c_str())] |= kAfterDigit;
        } else if (zero_b) {
            g_rules.cls[value_at(first[i].c_str())] |= kBeforeDigit;
        } else {
            // The bits are a quick first test for is_pair; the lists then settle which first goes
            // with which second.
            g_rules.cls[value_at(first[i].c_str())] |= kPairFirst;
            g_rules.cls[value_at(second[i].c_str())] |= kPairSecond;
            g_rules.pair_first.push_back(folded(first[i].c_str()));
            g_rules.pair_second.push_back(folded(second[i].c_str()));
        }
    }
}

uint8_t cls(const char* p) {
    if (!g_rules.made) build();
    return g_rules.cls[value_at(p)];
}

bool is_pair(const char* a, const char* b) {
    if (!(cls(a) & kPairFirst) || !(cls(b) & kPairSecond)) return false;
    const unsigned fa = folded(a), fb = folded(b);
    // Both halves must match at one index: with pairs AB and CD listed, A followed by D is no
    // pair.
    for (size_t i = 0; i < g_rules.pair_first.size(); ++i)
        if (g_rules.pair_first[i] == fa && g_rules.pair_second[i] == fb) return true;
    return false;
}

// Maps classes that count as the same kind of word to one value. 3 joins 1, and 131 joins 129,
// only under ED_STEP_FOLD_OTHER.
int fold_class(int c, int flags) {
    switch (c) {
    case 1: case 65: return 1;
    case 3: return (flags & ED_STEP_FOLD_OTHER) ? 1 : 3;
    case 129: case 193: return 129;
    case 131: return (flags & ED_STEP_FOLD_OTHER) ? 129 : 131;
    default: return c;
    }
}

// A double-byte character that holds with its neighbour on the Japanese
// code page.
bool wide_word_char(const char* p) { return static_cast<unsigned char>(*p) >= 0x80 && match_is_wide_alnum(p); }

bool space_at(const char* text, int p, int end) { return ed_is_space_at(text, p, end) != 0; }

}  // namespace

int match_is_wide_alnum(const char* text) {
    // Also answers 1 for null, for single-byte code pages and for bytes below 0x80, so
    // wide_word_char tests for the high byte itself.
    if (!text || !str_dbcs) return 1;
    const auto c = static_cast<unsigned char>(*text);
    if (c < 0x80) return 1;
    if (!str_is_japanese_mode()) return 0;
    const int k = str_char_class(text);
    return k == 129 || k == 131 || k == 135 || k == 193 ? 1 : 0;
}

void ed_set_break_rules(const char* const strings[6]) {
    g_given = true;
    for (int i = 0; i < 6; ++i) {
        g_given_present[i] = strings[i] != nullptr;
        // The text is copied, so the caller's strings need not outlive the call. A null entry is
        // remembered as absent, which differs from an empty string.
        g_given_strings[i] = strings[i] ? strings[i] : "";
    }
    // The next class lookup rebuilds the table from the new strings.
    g_rules.made = false;
}

void ed_reset_break_rules() {
    g_given = false;
    g_rules.made = false;
}

// Tells whether a line or word may be split between the neighbouring characters a and b. The rule
// strings can only forbid a break; when they don't, the classes or byte values decide.
int ed_break_allowed(const char* a, const char* b, int flags) {
    if (flags & ED_STEP_RULES) {
        const uint8_t ca = cls(a), cb = cls(b);
        if ((ca & kNoEnd) || (cb & kNoBegin) || ((ca & kDigit) && (cb & kAfterDigit)) || ((ca & kBeforeDigit) && (cb & kDigit)) ||
            is_pair(a, b))
            return 0;
    }
    const int class_a = str_char_class(a), class_b = str_char_class(b);
    if (flags & ED_STEP_CLASSES) {
        const int fa = fold_class(class_a, flags);
        // Class 0 never binds, so two neighbours of class 0 may be parted.
        if (fa != 0 && fa == fold_class(class_b, flags)) return 0;
        return 1;
    }
    // Without ED_STEP_CLASSES two characters below 0x80 stay together whatever they are, so plain
    // text splits only at spaces, which the stepping functions test themselves.
    if (static_cast<unsigned char>(*a) < 0x80 && static_cast<unsigned char>(*b) < 0x80) return 0;
    if (str_dbcs && str_is_japanese_mode() && wide_word_char(a) && wide_word_char(b)) return 0;
    return 1;
}

int ed_step_word(const char* text, int position, int end, int flags) {
    int p = position;
    bool skipped = false;
    while (p < end && space_at(text, p, end)) {
        p = ed_next_position(text, p, end);
        skipped = true;
    }
    // Having crossed leading spaces, ED_STEP_STOP_AT_SPACES ends at the start of the next word: in
    // "ab  cd" from 2 it gives 4, where without the flag the step goes on to 6.
    if (!(skipped && (flags & ED_STEP_STOP_AT_SPACES))) {
        while (p < end && !space_at(text, p, end)) {
            const int q = ed_next_position(text, p, end);
            // The end test comes first, so ed_break_allowed is not handed a character at or past
            // the end.
            if (q >= end || space_at(text, q, end) || ed_break_allowed(text + p, text + q, flags)) {
                p = q;
                break;
            }
            p = q;
        }
    }
    // Takes the spaces behind the word too: "ab  cd" from 0 gives 4 instead of 2.
    if (flags & ED_STEP_SPACES_AFTER)
        while (p < end && space_at(text, p, end)) p = ed_next_position(text, p, end);
    return p < end ? p : end;
}

int ed_step_word_back(const char* text, int position, int end, int lower, int flags) {
    auto prev = [&](int p) {
        if (p <= lower) return lower;
        // The scan starts at lower, so bytes before it play no part in finding the character.
        const int q = static_cast<int>(str_prev_char(text + lower, text + p, 0) - text);
        return q < lower ? lower : q;
    };
    int p = position;
    // With this flag the search begins at the position itself. On a space it returns at once, one
    // character back if that is a space too: in "ab  cd", 3 gives 2 and 2 stays 2.
    if (flags & ED_STEP_WORD_START) {
        if (p < end && space_at(text, p, end)) {
            const int q = prev(p);
            return q < p && space_at(text, q, end) ? q : p;
        }
    } else {
        // Otherwise it steps back first and crosses spaces, so from 4 in "ab  cd" it lands on the
        // "b" and ends at 0.
        p = prev(p);
        while (p > lower && space_at(text, p, end)) p = prev(p);
        // Still on a space means only spaces lie down to lower, so there is no word to find.
        if (space_at(text, p, end)) return p;
    }
    while (p > lower) {
        const int q = prev(p);
        if (space_at(text, q, end) || ed_break_allowed(text + q, text + p, flags)) break;
        p = q;
    }
    return p;
}
