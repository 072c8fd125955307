// Helpers shared by the string-function handlers.  Texts are copied out of
// their values into std::string; every position is a character position and
// a two-byte character of the current code page is never split.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "script/ev.h"
#include "script/evsf.h"

// Results that can grow are cut at this many bytes, or at the length of the
// text argument when that is longer: the interpreter's concatenation limit.
constexpr size_t SFSTR_GROW_LIMIT = 30000;

// Text of argument i ("" when absent), integer argument i (dflt when absent).
std::string sfstr_arg(int argc, const ScriptValue* argv, int i);
int32_t sfstr_int_arg(int argc, const ScriptValue* argv, int i, int32_t dflt);
// Text argument i read in place, its storage locked while this lives: for
// the handlers that read a long text without keeping a copy.
struct SfText {
    SfText(int argc, const ScriptValue* argv, int i);
    ~SfText();
    SfText(const SfText&) = delete;
    SfText& operator=(const SfText&) = delete;
    const ScriptValue* value = nullptr;
    std::string_view text;
};

// Index just past the character at s[i] (a lead byte at the end stands alone).
size_t sfstr_next(std::string_view s, size_t i);
// Byte offset of the character with 0-based index n, or s.size() past the end.
size_t sfstr_offset(std::string_view s, int64_t n);
// The characters of a set, looked up in constant time whatever its length.
struct SfCharSet {
    bool single[256] = {};
    std::unordered_set<uint16_t> pairs;   // two-byte characters, lead | trail << 8
};
SfCharSet sfstr_char_set(const std::string& set);
// True when the character at s[i] is one of the set's.
bool sfstr_in_set(std::string_view s, size_t i, const SfCharSet& set);
// The bytes of the character at s[i].
std::string sfstr_char_at(std::string_view s, size_t i);

// The grow limit for a text argument of `len` bytes.
size_t sfstr_bound(size_t len);
// The text cut to at most `bound` bytes at a character boundary.
void sfstr_cut(std::string& s, size_t bound);
// A new block of the text (0, the empty string, when it cannot be had).
MemHandle sfstr_block(std::string_view s);
// A new block of the text cut at `bound`.
MemHandle sfstr_bounded(std::string& s, size_t bound);

// Each group of handlers joins the function table.
void sfstr_install_basic();
void sfstr_install_patterns();
void sfstr_install_lines();
void sfstr_install_numbers();
