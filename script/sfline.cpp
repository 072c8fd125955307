// String functions over lines: GetLine, DeleteLine, ReplaceLine,
// InsertLine and LineCount.  Line n is the text after the (n-1)-th
// delimiter up to and including the n-th (or the end of the text).
#include <algorithm>
#include <cstring>

#include "script/sfstrint.h"
#include "shell/mem.h"
#include "shell/str.h"

namespace {

// The text is read in place: it stays locked while the handler runs.
struct Lines {
    std::string_view text;
    std::string delim;   // one character, CR unless given
};

Lines lines_of(const SfText& text, int argc, const ScriptValue* argv, int delim_arg) {
    Lines l{text.text, "\r"};
    std::string d = sfstr_arg(argc, argv, delim_arg);
    if (!d.empty()) l.delim = sfstr_char_at(d, 0);
    return l;
}

bool delim_at(const Lines& l, size_t i) { return l.text.compare(i, l.delim.size(), l.delim) == 0 && sfstr_next(l.text, i) - i == l.delim.size(); }

// Delimiter bytes in the 64 bytes at p, eight at a time: a byte equal to c
// becomes zero after the xor, and the add sets the top bit of every byte
// that is not zero without carrying into its neighbour (no popcount: the
// build targets the baseline instruction set).
int64_t count_block(const char* p, char c) {
    const uint64_t ones = 0x0101010101010101u, low7 = 0x7F7F7F7F7F7F7F7Fu;
    const uint64_t pattern = ones * static_cast<uint8_t>(c);
    int64_t k = 0;
    for (int j = 0; j < 64; j += 8) {
        uint64_t w;
        std::memcpy(&w, p + j, 8);
        w ^= pattern;
        uint64_t zero = (~(((w & low7) + low7) | w | low7)) >> 7;   // 1 in each matching byte
        k += static_cast<int64_t>((zero * ones) >> 56);   // the bytes' sum lands in the top byte
    }
    return k;
}

// Byte offset of the n-th delimiter (n >= 1) at or after `from`, or npos.
size_t nth_delim(const Lines& l, int64_t n, size_t from = 0) {
    if (!str_dbcs) {   // one byte per character: whole blocks are counted at once
        const char* base = l.text.data();
        const char* p = base + from;
        const char* end = base + l.text.size();
        char c = l.delim[0];
        for (int64_t k; end - p >= 64 && (k = count_block(p, c)) < n; p += 64) n -= k;
        for (; p < end; ++p)
            if (*p == c && --n == 0) return static_cast<size_t>(p - base);
        return std::string::npos;
    }
    for (size_t i = from; i < l.text.size(); i = sfstr_next(l.text, i))
        if (delim_at(l, i) && --n == 0) return i;
    return std::string::npos;
}

// Start of line n (n >= 1), npos when the line does not exist.
size_t line_start(const Lines& l, int64_t n) {
    if (n <= 1) return 0;
    size_t d = nth_delim(l, n - 1);
    return d == std::string::npos ? d : d + l.delim.size();
}

// End of line n without its delimiter (the end of the text when none);
// `from` is the start of line `first` (<= n), where the search begins.
size_t line_end(const Lines& l, int64_t n, int64_t first = 1, size_t from = 0) {
    size_t d = nth_delim(l, n - first + 1, from);
    return d == std::string::npos ? l.text.size() : d;
}

// Delimiters, and lines counted for padding: a last line without its
// delimiter counts too.
int64_t delim_count(const Lines& l) {
    int64_t n = 0;
    for (size_t i = 0; i < l.text.size(); i = sfstr_next(l.text, i)) n += delim_at(l, i);
    return n;
}

bool ends_in_delim(const Lines& l) {
    if (l.text.size() < l.delim.size()) return false;
    size_t last = 0;
    for (size_t i = 0; i < l.text.size(); i = sfstr_next(l.text, i)) last = i;
    return delim_at(l, last);
}

int64_t padding_lines(const Lines& l) {
    return delim_count(l) + (!l.text.empty() && !ends_in_delim(l) ? 1 : 0);
}

// The text made long enough to hold `lines` complete lines, then the new
// line and its delimiter; the padding stops at the bound.
std::string pad_and_append(const Lines& l, int64_t lines, const std::string& line, size_t bound) {
    std::string out(l.text);
    if (!out.empty() && !ends_in_delim(l)) out += l.delim;
    int64_t have = padding_lines(l);
    for (int64_t k = have; k < lines && out.size() <= bound; ++k) out += l.delim;
    return out + line + l.delim;
}

// first and last of GetLine and DeleteLine; false when both are 0.
bool line_range(int argc, const ScriptValue* argv, int64_t* first, int64_t* last) {
    *first = sfstr_int_arg(argc, argv, 1, 0);
    *last = argc > 2 ? sfstr_int_arg(argc, argv, 2, 0) : *first;
    if (*first == 0 && *last == 0) return false;
    if (*last < *first) std::swap(*first, *last);
    if (*first < 1) *first = 1;
    return true;
}

// Where GetLine last found a line start: line `line` of a text that begins
// with `prefix` starts at prefix.size().  A loop over the lines of one text
// then counts each delimiter once: the next call checks that the text is
// the one remembered and counts on from there.  The count up to the offset
// depends only on the prefix, so any text that begins with the same bytes
// may use it; any other text, delimiter or code page starts over.
//
// A text at the start of a block whose content stamp is the one remembered
// begins with the prefix: the stamp names one block's bytes, unchanged since
// the prefix was read from them.  That costs nothing per call; any other
// text compares the prefix.
struct LineMemo {
    std::string prefix;
    std::string delim;
    bool dbcs = false;
    int64_t line = 0;     // 0: nothing remembered
    uint64_t stamp = 0;   // the content stamp of the prefix's block; 0: none
};
LineMemo g_memo;

bool same_text(const LineMemo& m, const Lines& l, uint64_t stamp) {
    if (l.text.size() < m.prefix.size()) return false;
    return (stamp && stamp == m.stamp) || std::memcmp(l.text.data(), m.prefix.data(), m.prefix.size()) == 0;
}

bool memo_holds(const Lines& l, int64_t n, uint64_t stamp) {
    const LineMemo& m = g_memo;
    return m.line > 1 && m.line <= n && m.dbcs == (str_dbcs != 0) && m.delim == l.delim && same_text(m, l, stamp);
}

// Start of line n (n >= 1) as line_start finds it, going on from the memo
// when it holds; `memo_used` tells whether it did.
size_t line_start_memo(const Lines& l, int64_t n, uint64_t stamp, bool* memo_used) {
    *memo_used = n > 1 && memo_holds(l, n, stamp);
    if (!*memo_used) return line_start(l, n);
    if (g_memo.line == n) return g_memo.prefix.size();
    size_t d = nth_delim(l, n - g_memo.line, g_memo.prefix.size());
    return d == std::string::npos ? d : d + l.delim.size();
}

// Remembers that line n starts at `offset`; the prefix kept is only
// extended when the memo held for this text.
void memo_remember(const Lines& l, int64_t n, size_t offset, uint64_t stamp, bool memo_used) {
    LineMemo& m = g_memo;
    if (memo_used && offset >= m.prefix.size())
        m.prefix.append(l.text.substr(m.prefix.size(), offset - m.prefix.size()));
    else
        m.prefix.assign(l.text.substr(0, offset));
    m.delim = l.delim;
    m.dbcs = str_dbcs != 0;
    m.line = n;
    m.stamp = stamp;
}

MemHandle sf_get_line(int argc, ScriptValue* argv) {
    SfText text(argc, argv, 0);
    Lines l = lines_of(text, argc, argv, 3);
    int64_t first, last;
    if (!line_range(argc, argv, &first, &last)) return 0;
    const uint64_t stamp = mem_stamp_at(l.text.data());
    bool memo_used;
    size_t from = line_start_memo(l, first, stamp, &memo_used);
    if (from == std::string::npos) return 0;
    size_t to = line_end(l, last, first, from);
    // The line after the last one read is where a loop goes on.
    if (to < l.text.size())
        memo_remember(l, last + 1, to + l.delim.size(), stamp, memo_used);
    else if (first > 1)
        memo_remember(l, first, from, stamp, memo_used);
    return sfstr_block(l.text.substr(from, to - from));
}

MemHandle sf_delete_line(int argc, ScriptValue* argv) {
    SfText text(argc, argv, 0);
    Lines l = lines_of(text, argc, argv, 3);
    int64_t first, last;
    if (!line_range(argc, argv, &first, &last)) return 0;
    size_t from = line_start(l, first);
    if (from == std::string::npos) return sfstr_block(l.text);
    size_t to = line_end(l, last, first, from);
    if (to < l.text.size()) to += l.delim.size();
    return sfstr_block(std::string(l.text.substr(0, from)).append(l.text.substr(to)));
}

MemHandle sf_replace_line(int argc, ScriptValue* argv) {
    SfText text(argc, argv, 0);
    Lines l = lines_of(text, argc, argv, 3);
    int64_t n = std::max<int64_t>(1, sfstr_int_arg(argc, argv, 1, 1));
    std::string line = sfstr_arg(argc, argv, 2), out;
    size_t bound = sfstr_bound(l.text.size());
    if (n > padding_lines(l)) {
        out = pad_and_append(l, n - 1, line, bound);
    } else {
        size_t from = line_start(l, n), to = line_end(l, n);
        if (to < l.text.size()) to += l.delim.size();
        out = std::string(l.text.substr(0, from)) + line + l.delim + std::string(l.text.substr(to));
    }
    return sfstr_bounded(out, bound);
}

MemHandle sf_insert_line(int argc, ScriptValue* argv) {
    SfText text(argc, argv, 0);
    Lines l = lines_of(text, argc, argv, 3);
    int64_t n = std::max<int64_t>(0, sfstr_int_arg(argc, argv, 1, 0));
    std::string line = sfstr_arg(argc, argv, 2), out;
    size_t bound = sfstr_bound(l.text.size());
    size_t at = line_start(l, n + 1);
    if (at == std::string::npos)
        out = pad_and_append(l, n, line, bound);
    else
        out = std::string(l.text.substr(0, at)) + line + l.delim + std::string(l.text.substr(at));
    return sfstr_bounded(out, bound);
}

int32_t sf_line_count(int argc, ScriptValue* argv) {
    SfText text(argc, argv, 0);
    Lines l = lines_of(text, argc, argv, 1);
    if (l.text.empty()) return 0;
    int64_t n = 1, trailing = 0;
    for (size_t i = 0; i < l.text.size(); i = sfstr_next(l.text, i)) {
        bool d = delim_at(l, i);
        n += d;
        trailing = d ? trailing + 1 : 0;
    }
    return static_cast<int32_t>(n - trailing);
}

}  // namespace

void sfstr_install_lines() {
    evsf_set_handler(31073, {.text = sf_get_line});
    evsf_set_handler(31076, {.text = sf_delete_line});
    evsf_set_handler(31077, {.text = sf_replace_line});
    evsf_set_handler(31078, {.text = sf_insert_line});
    evsf_set_handler(31093, {.integer = sf_line_count});
    // GetLine and LineCount only read their text.
    evsf_mark_reads_in_place(31073);
    evsf_mark_reads_in_place(31093);
}
