// Character tests of the text matcher that never read past the end of the
// span they are given: a lead byte whose trail byte lies beyond the end
// counts as a character of its own.
#pragma once

// Bytes of the character at p (1 or 2); p < end.
int match_char_len(const char* p, const char* end);
int match_space_at(const char* p, const char* end);
int match_punct_at(const char* p, const char* end);
// Compares one character of the text with one of the pattern (whole
// double-byte characters; without case by the locale's order).
int match_same_char(const char* t, int tlen, const char* p, int plen, int ignore_case);
