// Text matching: the learner's typed entry against a text-entry response's
// pattern, word by word, and the one-word wildcard matcher and word rules
// that the string functions, jumps and page search share.
//
// A pattern is one or more alternatives separated by "|"; each is a list
// of words that may hold "*" (any run), "?" (any one character) and "\"
// (the next character literally).  "#digit" before an alternative keeps it
// for that try only, "~" negates it.  On a double-byte code page every
// test steps by character.
#pragma once
#include <cstdint>

#include "shell/keyset.h"
#include "store/nd.h"

// Response options read for matching.
constexpr uint32_t MATCH_PROP_IGNORE_CASE = 0x1010780;
constexpr uint32_t MATCH_PROP_IGNORE_PUNCT = 0x1010640;
constexpr uint32_t MATCH_PROP_ADDITIONAL_WORDS = 0x1010410;
constexpr uint32_t MATCH_PROP_ANY_ORDER = 0x1010308;
constexpr uint32_t MATCH_PROP_IGNORE_SPACES = 0x1010520;
constexpr uint32_t MATCH_PROP_INCREMENTAL = 0x1010204;
constexpr uint16_t MATCH_EXPR_PATTERN = 1011;
constexpr uint16_t MATCH_EXPR_NEEDED = 1035;

// Patterns and titles are cut to this many bytes.
constexpr int MATCH_PATTERN_LIMIT = 409;
// Alternatives whose number fits the key's six bits share the kept set.
constexpr int MATCH_KEYED_ALTERNATIVES = 64;

struct MatchOptions {
    int ignore_case = 0;
    int ignore_punct = 0;
    int additional_words = 0;
    int any_order = 0;
    int ignore_spaces = 0;
    int incremental = 0;       // words matched in earlier tries count
    int32_t needed = 0;        // words that must match; 0: all of the alternative
};

// 1 when the entry matches the response's pattern.  With incremental
// matching the kept set collects the words matched over the tries (the
// caller stores it back); without it, or with a null set, a fresh set
// serves the call.
int match_text(NodeId response, const char* entry, int tries, KeySet kept);
// The same with the options and the pattern given.
int match_pattern(const MatchOptions& options, const char* pattern, const char* entry, int tries, KeySet kept);
// A matched word's key: its number in the pattern | alternative << 10.
uint16_t match_key(int word, int alternative);

// Where the match of the pattern word at the start of [text, end) ends,
// or null.  With longest 0 the first way a "*" reaches the end of the
// pattern is taken, with 1 the one that reaches farthest.  Punctuation of
// the text that differs from the pattern is skipped when ignored.
const char* match_wildcard(const char* text, const char* end, const char* pattern, int ignore_case, int ignore_punct,
                           int longest);
// The steps the last match_wildcard took (tests hold it to pattern x text).
int64_t match_last_steps();

// The next word of [text, end) and its length in bytes; null at the end.
const char* match_next_word(const char* text, const char* end, int* length);
int match_count_words(const char* text);
// Cuts a title (at most 409 characters) in place at its first comment;
// a backslash is dropped and the character after it kept as it is (one
// at the very end is dropped too).
void match_strip_comment(char* text);
// Removes every copy of a single-byte character, in place.
void match_remove_char(char* text, char c);
// The first `c` not escaped by a backslash, or null.
const char* match_find_unescaped(const char* text, char c);

int match_is_space(const char* p);
int match_is_boundary(const char* p);
int match_is_whole_word(const char* text, const char* start, const char* end);
int match_is_all_punct(const char* span, int length);

// The system functions' matching hooks, from the start-up step.
void match_install();
