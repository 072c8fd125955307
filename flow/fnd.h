// The text search engine: finds a word, a phrase or a boolean expression
// of them in the text objects and keyword lists of a piece's icons, one
// hit per call.  Everything a search needs between calls is in its
// context, owned by the caller, so a caller can stop after any hit and go
// on later in time slices.  The word index skips icons whose signature
// lacks a word.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/nd.h"

struct ImidxIndex;

constexpr int FND_TEXT_SIZE = 410;          // the search text, NUL included
constexpr int FND_TEXT_CHARS = 409;
constexpr int FND_WORD_SIZE = 512;          // the found word, NUL included
constexpr int32_t FND_TEXT_LIMIT = 32767;   // characters of a text object searched
constexpr int32_t FND_FIRST_SLICE = 2000;   // ms
constexpr int32_t FND_SLICE = 50;           // ms

// Modes: the whole piece from its root icon, or from a scope icon.
constexpr int32_t FND_MODE_PIECE = 1;
constexpr int32_t FND_MODE_SCOPE = 3;

enum SearchHitKind : int32_t { FND_HIT_NONE = 0, FND_HIT_TEXT = 2, FND_HIT_KEYWORDS = 4 };

// Expression errors (the variant of alert 232).
constexpr int FND_ERR_NO_RIGHT = 1;
constexpr int FND_ERR_END = 4;
constexpr int FND_ERR_NO_LEFT = 6;
constexpr int FND_ALERT_FAILED = 232;

// Code words of a compiled expression (0 ends it).
enum : int16_t { FND_OP_END = 0, FND_OP_AND = 3, FND_OP_OR = 4, FND_OP_NOT = 5, FND_OP_TERM = 6, FND_OP_NOT_OPEN = 7 };

// Built by the caller, zero-filled first.
struct SearchRequest {
    char text[FND_TEXT_SIZE] = {};
    int32_t mode = 0;
    NodeId start_icon = 0;
    NodeId end_marker = 0;          // the walk stops on reaching it; 0 none
    int16_t start_offset = 0;       // in each text; either one set also keeps
    int16_t length_limit = 0;       // the walk out of children
    int32_t backwards = 0;
    int32_t search_text = 0;
    int32_t search_keywords = 0;
    int32_t whole_words = 0;
    int32_t case_sensitive = 0;
    int32_t use_list = 0;           // walk the icon list instead of the tree
    std::vector<NodeId> list;
    int32_t background = 0;
    int32_t positions = 0;          // match positions wanted (scan the text)
    int32_t report_pages = 0;
    int32_t positions_again = 0;
    int32_t exclude_marked = 0;
    int32_t boolean = 0;            // the text is a boolean expression
    int32_t report_errors = 0;      // alert 232 for expression errors
    int32_t collect_terms = 0;
};

// A term of an expression that held for an icon: its place in the text.
struct FndTerm {
    int16_t start = 0;
    int16_t length = 0;
};

struct SearchContext {
    // ---- the last hit ----
    NodeId found_icon = 0;
    int32_t hit_kind = FND_HIT_NONE;
    int32_t match_start = 0, match_end = 0;   // characters of the text (or keyword)
    int32_t resume = 0;                       // where the next call goes on
    int32_t ordinal = 0;                      // text object within the icon (1-based)
    char found_word[FND_WORD_SIZE] = {};

    // ---- the walk ----
    NodeId start_icon = 0, current = 0, end_marker = 0;
    int32_t end_reached = 0;
    std::vector<NodeId> stack;
    int32_t list_at = 0;
    int32_t visited = 0, total = 0;           // 32 bits: pieces may have more than 32767 icons
    int32_t no_descent = 0;

    // ---- matching ----
    std::string pattern;
    int32_t case_sensitive = 0, whole_words = 0, search_text = 0, search_keywords = 0, backwards = 0;
    int16_t start_offset = 0, length_limit = 0;
    ImidxIndex* index = nullptr;
    std::string index_pattern;                // the words the index last took

    // ---- within the current icon ----
    int32_t phase = 0;                        // 0 not begun, 1 text, 2 keywords, 3 done
    int32_t text_done = 0;
    int32_t text_at = 0;                      // text object of the last hit (1-based)
    int32_t keyword_at = 0;                   // keyword of the last hit (1-based)

    // ---- the slice ----
    int32_t exclude = 0, background = 0, scan_text = 0, report_pages = 0, positions = 0;
    int32_t slice_status = 0;                 // 0 running, 1 ran out, -1 broken off
    uint32_t slice_start = 0;
    int32_t slice_length = 0;

    // ---- boolean expressions ----
    int32_t bool_on = 0, parsed = 0, report_errors = 0, failed = 0;
    std::string expression;
    std::vector<FndTerm> terms;
    int32_t term_at = 0;                      // the collected term being searched (1-based)
    NodeId terms_icon = 0;
    std::vector<int16_t> code;

    // ---- counters for tests ----
    int32_t scans = 0;                        // icons whose text was scanned
};

// A term test: 1 when the term [start, start + length) of the text holds.
using FndTermTest = int (*)(const char* text, int start, int length, SearchContext* context, int quoted);

int fnd_start(SearchContext* context, const SearchRequest* request);
int fnd_next(SearchContext* context, const SearchRequest* request);
void fnd_end(SearchContext* context, const SearchRequest* request);
const SearchRequest* fnd_last_request();

// Compiles an expression into 16-bit code words (0 ends them); 0 or an
// expression error.
int fnd_parse_expression(const char* text, std::vector<int16_t>* code);
// Evaluates compiled code, asking the term test for each term reached.
int fnd_eval_expression(const char* text, const std::vector<int16_t>& code, FndTermTest term,
                        FndTermTest phrase, SearchContext* context);
// The same, collecting into `out` the terms that held outside any NOT.
int fnd_collect_terms(const char* text, const std::vector<int16_t>& code, FndTermTest term, FndTermTest phrase,
                      SearchContext* context, std::vector<FndTerm>* out);

// The term tests of the engine: search the current icon for one term;
// the phrase test also checks a quoted term against the raw texts.
int fnd_match_term(const char* text, int start, int length, SearchContext* context, int quoted);
int fnd_match_phrase(const char* text, int start, int length, SearchContext* context, int quoted);

// The percentage of the scope visited (100 for an empty scope).
int32_t fnd_percent_done(const SearchContext* context);
