// The word stemmer of the search index: English suffix stripping with a
// list of irregular forms, so that "running", "runs" and "children" meet
// "run" and "child".  Stored word signatures were made with exactly these
// rules, quirks included, so a search must stem the same way.
#pragma once
#include <cstdint>

// Resources (RT_RCDATA) of the irregular forms: 100 holds {u16 base index,
// 16-byte NUL-padded form} sorted by bytes, 101 the 16-byte bases.
constexpr uint16_t STEM_RT_RCDATA = 10;
constexpr uint16_t STEM_RES_FORMS = 100;
constexpr uint16_t STEM_RES_BASES = 101;
constexpr int STEM_FORM_SIZE = 18;
constexpr int STEM_BASE_SIZE = 16;
// Words of a search are at most 63 bytes; a stem is at most one byte
// longer than its word (an added "e"), NUL included.
constexpr int STEM_WORD_LIMIT = 63;
constexpr int STEM_OUT_SIZE = STEM_WORD_LIMIT + 3;

// Start-up: 1 when both resources were found.
int stem_load_forms();
void stem_free_forms();
// The base of an irregular form (NUL-padded to 16 bytes, so copy at most
// that many), null when the word is none.
const char* stem_find_irregular(const char* word);
// The stem of `word` (at most STEM_WORD_LIMIT bytes are read) into `out`
// of STEM_OUT_SIZE bytes; always 0.
int stem_word(char* out, const char* word);
