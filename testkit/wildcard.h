// A reference wildcard matcher and word splitter for tests, fuzzing and
// benchmarks, in the form the system functions' matching hooks take.  The
// text-matching module replaces it in the player.
//
// Pattern: "?" one character, "*" the shortest run that lets the rest
// match (a "*" that ends the pattern takes the rest of the text), "\" makes
// the next character literal (a "\" that ends the pattern never matches).
// Characters compare by their bytes, case-sensitively; a two-byte character
// of the current code page is one character.  Words are runs of characters
// between blanks (space, tab, CR, LF).  The three flags are not supported.
#pragma once

const char* tk_match_wildcard(const char* text, const char* end, const char* pattern, int ignore_case,
                              int ignore_punct, int longest);
const char* tk_match_next_word(const char* text, const char* end, int* length);
int tk_match_count_words(const char* text);

// Installs the three as the system functions' matching hooks.
void tk_install_matcher();
