// The reader of "FONTMAP.TXT": one statement per line.
//
//   Mac: Helvetica => Win: Arial  Map None  12 => 10  14 => 11
//   Mac: => Win: 165 => 149  170 => 153
//
// Keywords and operators are the program's strings 7938 to 7950 and
// compare without case (full-width forms folded on a multi-byte system).
// Lines in error are skipped.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "present/cmap.h"
#include "present/fmappriv.h"
#include "shell/str.h"

namespace {

// Bytes kept of one token. Longer words are shortened, not turned down: add_char drops what does
// not fit, and is_keyword sizes its folding buffer from this limit.
constexpr int kWordMax = 127;
constexpr int kTargetMax = 32;

// String resources of the reader, in order from 7938.
enum Lexeme { kMac, kWin, kDefault, kMapWord, kAll, kNone, kColon, kArrow, kQuote1, kQuote2, kComment1, kComment2, kIgnored, kLexemes };
constexpr int kLexemeBase = 7938;
const char* const kBuiltIn[kLexemes] = {"Mac", "Win", "_Default_", "Map", "All", "None", ":", "=>", "\"", "'", ";", "--", ";$!$:"};

// Each string that str_load does not supply comes from kBuiltIn at the same index, so Lexeme,
// kBuiltIn and the string resources must stay in one order.
struct Lexemes {
    std::string text[kLexemes];
    Lexemes() {
        for (int i = 0; i < kLexemes; ++i) {
            char b[32];
            text[i] = str_load(b, sizeof b, kLexemeBase, i) > 0 ? b : kBuiltIn[i];
        }
    }
};

enum TokenKind { kWordToken, kColonToken, kArrowToken };
// The quoted mark keeps a word from being read as a keyword or number, so a quoted 12 is not a
// size.
struct Token {
    TokenKind kind = kWordToken;
    std::string text;
    bool quoted = false;
};

// Splits the text into lines: CR, LF, CR LF and LF CR end one line.
std::vector<std::string> split_lines(const char* text, int32_t length) {
    std::vector<std::string> lines(1);
    for (int32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            lines.back() += c;
            continue;
        }
        // Only a differing second byte belongs to the same line end: CR LF is one end, but LF LF
        // is two, with an empty line between.
        if (i + 1 < length && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
        lines.emplace_back();
    }
    return lines;
}

class LineReader {
public:
    LineReader(const Lexemes& lx, const std::string& line) : lx_(lx), s_(line) {}

    // Tokens of the line up to its end or a comment.
    std::vector<Token> tokens() {
        std::vector<Token> out;
        for (;;) {
            // This must come before the comment test: the built-in ignored sequence starts with
            // ";", itself a comment sign, and would otherwise end the line.
            skip_blanks();
            if (at_end() || starts(kComment1) || starts(kComment2)) return out;
            Token t;
            if (take(kColon)) {
                t.kind = kColonToken;
            } else if (take(kArrow)) {
                t.kind = kArrowToken;
            } else if (starts(kQuote1) || starts(kQuote2)) {
                read_quoted(&t);
            } else {
                read_word(&t);
            }
            out.push_back(std::move(t));
        }
    }

private:
    bool at_end() const { return pos_ >= s_.size(); }
    size_t step() const { return str_is_lead_byte(static_cast<unsigned char>(s_[pos_])) && pos_ + 1 < s_.size() ? 2 : 1; }

    // The character at `at`, folded to half width.
    unsigned folded(size_t at) const {
        char c[3] = {s_[at], at + 1 < s_.size() ? s_[at + 1] : '\0', 0};
        return str_is_dbcs_code_page() ? str_char_to_halfwidth(c, 0xF) : static_cast<unsigned char>(c[0]);
    }
    size_t char_size(size_t at) const {
        return str_is_lead_byte(static_cast<unsigned char>(s_[at])) && at + 1 < s_.size() ? 2 : 1;
    }

    // Whether the lexeme starts here; its length in bytes through *used.
    bool starts(int which, size_t* used = nullptr) const {
        // The lexeme advances one byte per character of the line, so a full-width character uses
        // two bytes of the line for one of the lexeme. A full-width "=>" therefore reports 4 used
        // bytes, not 2.
        const std::string& lex = lx_.text[which];
        size_t at = pos_;
        for (char want : lex) {
            if (at >= s_.size()) return false;
            unsigned got = folded(at);
            if (got > 0xFF || (got != static_cast<unsigned char>(want) &&
                               (got > 0x7F || std::tolower(static_cast<int>(got)) != std::tolower(static_cast<unsigned char>(want)))))
                return false;
            at += char_size(at);
        }
        if (used) *used = at - pos_;
        // An empty lexeme must not match: take would succeed without moving, and skip_blanks would
        // loop forever on an empty ignored sequence.
        return !lex.empty();
    }
    bool take(int which) {
        size_t used = 0;
        if (!starts(which, &used)) return false;
        pos_ += used;
        return true;
    }

    bool blank_here() const {
        const unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (c < 0x21) return true;
        return str_is_dbcs_code_page() && char_size(pos_) == 2 && folded(pos_) == ' ';
    }
    // Blanks, and the ignored sequence, which is not a comment.
    void skip_blanks() {
        while (!at_end()) {
            if (blank_here())
                pos_ += step();
            else if (!take(kIgnored))
                return;
        }
    }

    void add_char(Token* t, size_t n) {
        // A character is appended whole or not at all, so the limit does not split a double-byte
        // one. The position moves on even when it is dropped, which keeps the reading loops going.
        if (t->text.size() + n <= kWordMax) t->text.append(s_, pos_, n);
        pos_ += n;
    }
    // Blanks, colons and comment signs inside the quotes are kept. Only the byte that opened the
    // word closes it, and without it the word runs to the end of the line.
    void read_quoted(Token* t) {
        const char quote = s_[pos_++];
        t->quoted = true;
        while (!at_end() && s_[pos_] != quote) add_char(t, step());
        if (!at_end()) ++pos_;
    }
    // The second comment sign does not end a word: with the built-in strings, "A--B" is one word,
    // while "A;B" stops after A.
    void read_word(Token* t) {
        while (!at_end() && !blank_here() && !starts(kColon) && !starts(kArrow) && !starts(kComment1)) add_char(t, step());
    }

    const Lexemes& lx_;
    const std::string& s_;
    size_t pos_ = 0;
};

bool is_keyword(const Lexemes& lx, const Token& t, int which) {
    if (t.kind != kWordToken || t.quoted) return false;
    char folded[kWordMax * 2 + 2];
    str_to_halfwidth(t.text.c_str(), folded, sizeof folded, 0xF);
    return str_compare_bytes_nocase(folded, lx.text[which].c_str()) == 0;
}

bool is_number(const Token& t) {
    if (t.kind != kWordToken || t.quoted || t.text.empty()) return false;
    for (char c : t.text)
        if (c < '0' || c > '9') return false;
    return true;
}

int number_of(const Token& t) {
    long v = 0;
    // Clamping after each digit keeps the sum from overflowing however many digits there are:
    // 600000 becomes 524287 (0x7FFFF). The token must have passed is_number.
    for (char c : t.text) v = std::min(v * 10 + (c - '0'), 0x7FFFFL);
    return static_cast<int>(v);
}

// A platform keyword: 1 Win, 2 Mac, 0 none.
int platform_of(const Lexemes& lx, const Token& t) {
    if (is_keyword(lx, t, kMac)) return FMAP_MAC;
    if (is_keyword(lx, t, kWin)) return FMAP_WIN;
    return 0;
}

struct Pair {
    int a, b;
};

// Pairs "number => number" from token `at` to the end; false on anything else.
bool read_pairs(const std::vector<Token>& t, size_t at, std::vector<Pair>* out) {
    for (; at < t.size(); at += 3) {
        // Each pair takes three tokens, so "12 => 10 14" fails at 14. No tokens at all is a valid,
        // empty list.
        if (at + 2 >= t.size() || !is_number(t[at]) || t[at + 1].kind != kArrowToken || !is_number(t[at + 2])) return false;
        out->push_back({number_of(t[at]), number_of(t[at + 2])});
    }
    return true;
}

bool char_line(const Lexemes& lx, const std::vector<Token>& t, int from) {
    if (t.size() < 5) return false;
    const int to = platform_of(lx, t[3]);
    std::vector<Pair> pairs;
    // All pairs are read before the first cmap_set_char, so a line in error changes no character.
    // Pairs start at token 5: "Mac: => Win: 165 => 149" sets 165 to 149 for Mac to Win.
    if (!to || to == from || t[4].kind != kColonToken || !read_pairs(t, 5, &pairs)) return false;
    for (const Pair& p : pairs) cmap_set_char(from, to, p.a, p.b);
    return true;
}

bool is_name(const Token& t) { return t.kind == kWordToken && !t.text.empty(); }

// The tokens up to the target name are fixed: platform, colon, source, arrow, platform, colon,
// target. "Map" and the size pairs follow from token 7. The map is left untouched until the whole
// line has been read.
bool font_line(const Lexemes& lx, const std::vector<Token>& t, int from) {
    if (t.size() < 7 || !is_name(t[2]) || t[3].kind != kArrowToken || t[5].kind != kColonToken || !is_name(t[6]))
        return false;
    const int to = platform_of(lx, t[4]);
    const int list = fmap_list_of(from, to);
    if (list < 0 || t[6].text.size() >= kTargetMax) return false;
    size_t at = 7;
    uint32_t flags = FMAP_REC_LISTED;
    if (at < t.size() && is_keyword(lx, t[at], kMapWord)) {
        if (at + 1 >= t.size()) return false;
        if (is_keyword(lx, t[at + 1], kNone))
            flags |= FMAP_REC_NO_CHARMAP;
        else if (!is_keyword(lx, t[at + 1], kAll))
            return false;
        at += 2;
    }
    std::vector<Pair> pairs;
    if (!read_pairs(t, at, &pairs)) return false;
    fmap_state().flags |= FMAP_LINE_READ;
    // A pair already listed keeps its first line.  A source name not yet
    // known is looked up as "_Default_".
    const bool by_default = is_keyword(lx, t[2], kDefault);
    uint32_t source = by_default ? FMAP_DEFAULT_NAME : fmap_find_name(t[2].text.c_str());
    // Looked up before anything is interned, so a line that is passed over adds no names. A target
    // not yet in the pool cannot be in a listed pair.
    const uint32_t known_target = fmap_find_name(t[6].text.c_str());
    if (known_target && fmap_pair_listed(list, source ? source : FMAP_DEFAULT_NAME, known_target)) return true;
    if (!by_default) source = fmap_intern_name(t[2].text.c_str());
    FmapRecord r;
    r.source = source;
    r.target = fmap_intern_name(t[6].text.c_str());
    r.flags = flags;
    // This record, with both sizes 0, stands for the pair itself; one more is put for each size
    // pair. "12 => 10 14 => 11" thus gives three records.
    fmap_put_record(list, r);
    for (const Pair& p : pairs) {
        r.source_size = static_cast<int16_t>(p.a);
        r.target_size = static_cast<int16_t>(p.b);
        fmap_put_record(list, r);
    }
    return true;
}

// One line: false when it is in error.
bool read_line(const Lexemes& lx, const std::string& line) {
    LineReader reader(lx, line);
    const std::vector<Token> t = reader.tokens();
    if (t.empty()) return true;
    const int from = platform_of(lx, t[0]);
    if (!from || t.size() < 3 || t[1].kind != kColonToken) return false;
    // An arrow straight after the first colon marks a character line; a font line has its source
    // name there.
    return t[2].kind == kArrowToken ? char_line(lx, t, from) : font_line(lx, t, from);
}

}  // namespace

int fmap_read_text(const char* text, int32_t length) {
    FontMap& m = fmap_state();
    if (!m.created || !text || length <= 0) return 0;
    static const Lexemes lx;
    // The file's lines win: the lists are set aside, the file read over
    // empty lists, and the set-aside records of pairs it did not list merge
    // back.
    std::vector<FmapRecord> aside[2] = {std::move(m.lists[0]), std::move(m.lists[1])};
    m.lists[0].clear();
    m.lists[1].clear();
    m.flags &= ~FMAP_LINE_ERROR;
    for (const std::string& line : split_lines(text, length))
        if (!read_line(lx, line)) m.flags |= FMAP_LINE_ERROR;
    for (int l = 0; l < 2; ++l) {
        // A copy, since fmap_put_record adds to the list during the loop. Checked against the
        // growing list, a set-aside pair's size 12 record would look listed once its size 0 record
        // was back, and be lost.
        std::vector<FmapRecord> file_pairs = m.lists[l];
        for (const FmapRecord& r : aside[l]) {
            bool listed = false;
            // Sizes are not compared: a pair the file lists replaces all set-aside records of that
            // pair, including sizes the file does not mention.
            for (const FmapRecord& f : file_pairs) listed = listed || (f.source == r.source && f.target == r.target);
            if (!listed) fmap_put_record(l, r);
        }
        // Records merged back still carry marks from before, so they are cleared for the whole new
        // list.
        for (FmapRecord& r : m.lists[l]) r.flags &= ~FMAP_REC_MARKS;
    }
    m.flags |= FMAP_CHANGED;
    return 0;
}

int fmap_text_had_error() { return (fmap_state().flags & FMAP_LINE_ERROR) ? 1 : 0; }
