// One icon of a search: its text objects, read through its graphics
// stream, and its keyword list, each matched with the wildcard matcher.
#include <cstring>

#include "flow/fndint.h"
#include "flow/imidx.h"
#include "flow/sfgen.h"
#include "flow/sfpreload.h"
#include "present/pig.h"
#include "script/evsf.h"
#include "script/sfsvc.h"
#include "shell/str.h"
#include "store/rm.h"

namespace {

// Where a text record's stored text starts.
constexpr uint32_t kTextPayload = 14;
// A widened word is kept to the found-word field.
constexpr int32_t kWordLimit = FND_WORD_SIZE - 1;
// Icon-type part byte 3, bit 2: the icon is kept out of searches.
constexpr uint32_t kPropExcluded = 0x2030204;

// Reaches on_text through the scan's user pointer; `out` belongs to fndscan_texts and must outlive
// the scan.
struct TextScan {
    NodeId icon = 0;
    int raw = 0;
    std::vector<std::string>* out = nullptr;
};

// Runs for each text record of the stream. A record with no stored text adds nothing, but one that
// fails to decode still adds an empty string, so it keeps its number in the ordinals.
int on_text(PigStream* s) {
    auto* t = static_cast<TextScan*>(static_cast<PigScan*>(s->reader)->user);
    if (s->record_size <= kTextPayload) return 0;
    MemHandle block = sfgen_decode_text(s->record + kTextPayload, s->record_size - kTextPayload, t->icon, !t->raw);
    std::string text;
    if (const char* p = block ? static_cast<const char*>(mem_lock(block)) : nullptr) {
        text.assign(p, strnlen(p, static_cast<size_t>(mem_get_size(block))));
        mem_unlock(block);
    }
    if (block) mem_free(block);
    // The text searched is at most 32767 characters, never half of one.
    if (text.size() > static_cast<size_t>(FND_TEXT_LIMIT)) {
        // Steps from the start because a trail byte cannot be told from a lead byte in mid-text.
        // If 32766 bytes are taken and a two-byte character follows, the cut stays at 32766.
        size_t cut = 0;
        while (cut < text.size()) {
            const size_t w = str_dbcs && str_is_lead_byte(static_cast<unsigned char>(text[cut])) ? 2 : 1;
            if (cut + w > static_cast<size_t>(FND_TEXT_LIMIT)) break;
            cut += w;
        }
        text.resize(cut);
    }
    t->out->push_back(std::move(text));
    return 0;
}

const SfServices& svc() { return evsf_services(); }

// Without the service every character counts as a boundary.
bool boundary(const char* p) { return !svc().match_is_boundary || svc().match_is_boundary(p); }

bool whole_word(const std::string& text, int32_t start, int32_t end) {
    // The byte before the match is tested only in single-byte text; in double-byte text it could
    // be the second half of a character.
    if (!str_dbcs && start > 0 && !boundary(text.c_str() + start - 1)) return false;
    if (!svc().match_is_whole_word) return true;
    return svc().match_is_whole_word(text.c_str(), text.c_str() + start, text.c_str() + end) != 0;
}

// A lead byte that is the last byte of the text counts as 1, so a step never passes the end.
int32_t char_len(const std::string& text, int32_t at) {
    return str_dbcs && at + 1 < static_cast<int32_t>(text.size()) &&
                   str_is_lead_byte(static_cast<unsigned char>(text[static_cast<size_t>(at)]))
               ? 2
               : 1;
}

// A match of the pattern at `pos`; false when none fits the options.
bool match_at(SearchContext* c, const std::string& text, int32_t pos, int32_t limit, int32_t* end) {
    if (!svc().match_wildcard) return false;
    const char* base = text.c_str();
    if (c->whole_words && !str_dbcs && pos > 0 && !boundary(base + pos - 1)) return false;
    const bool widen = c->whole_words && fndscan_has_wildcards(c->pattern);
    // A one-word wildcard pattern matches inside the word it starts.
    int32_t stop = limit;
    // Keeps "*" from running on into later words: with "c*" at the start of "cat runs", stop is 3
    // if the space is a boundary. A pattern with a space may cross words and keeps the full limit.
    if (widen && c->pattern.find(' ') == std::string::npos) {
        stop = pos;
        while (stop < limit && stop - pos < kWordLimit && !boundary(base + stop)) stop += char_len(text, stop);
    }
    const char* r = svc().match_wildcard(base + pos, base + stop, c->pattern.c_str(), !c->case_sensitive, 0, 0);
    // An empty match is refused, so a reported match is at least one byte long.
    if (!r || r <= base + pos) return false;
    int32_t e = static_cast<int32_t>(r - base);
    if (c->whole_words) {
        if (widen) {
            // A wildcard hit becomes the whole word it lies in.
            while (e < limit && e - pos < kWordLimit && !boundary(base + e)) e += char_len(text, e);
            int32_t s = pos;
            while (s < e && (base[s] == ' ' || base[s] == '\t')) ++s;
            // The match may be longer than the field, as only the widening is bounded, so the copy
            // is cut to 511 bytes to leave room for the NUL. Leading blanks are left out of the
            // word but stay in the match range.
            const auto n = static_cast<size_t>(e - s < kWordLimit ? e - s : kWordLimit);
            std::memcpy(c->found_word, base + s, n);
            c->found_word[n] = 0;
        } else if (!whole_word(text, pos, e)) {
            return false;
        }
    }
    *end = e;
    return true;
}

}  // namespace

// A backslash takes the next character with it: "a\*" has no wildcard, "a\*b?" has one.
bool fndscan_has_wildcards(const std::string& pattern) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') ++i;
        else if (pattern[i] == '*' || pattern[i] == '?') return true;
    }
    return false;
}

std::vector<std::string> fndscan_texts(NodeId icon, int raw) {
    std::vector<std::string> out;
    const uint32_t object = sfpreload_graphic_object(icon);
    MemHandle block = object ? rm_load_object(object) : 0;
    if (!block) return out;
    PigScan scan;
    if (pig_scan_open(&scan, block, object >> 16) == 0) {
        TextScan t{icon, raw, &out};
        scan.user = &t;
        scan.table.slot[PIG_OP_TEXT] = on_text;
        pig_scan_run(&scan);
        pig_scan_close(&scan);
    }
    // Pairs with rm_load_object and is reached even when the scan does not open; the texts are
    // copies, so they outlive the block.
    rm_unlock_object(object, 0);
    return out;
}

std::vector<std::string> fndscan_keywords(NodeId icon) {
    std::vector<std::string> out;
    int32_t size = 0;
    MemHandle block = imidx_get_keywords(icon, &size);
    if (!block) return out;
    if (const char* p = static_cast<const char*>(mem_lock(block))) {
        // The block holds NUL-terminated words up to an empty one or its end. For "red", "blue"
        // and an empty word, `at` goes 0, 4, 9 and stops. strnlen bounds a last word that has no
        // NUL.
        for (int32_t at = 0; at < size && p[at];) {
            const size_t n = strnlen(p + at, static_cast<size_t>(size - at));
            out.emplace_back(p + at, n);
            at += static_cast<int32_t>(n) + 1;
        }
        mem_unlock(block);
    }
    mem_free(block);
    return out;
}

// Guards the texts only; text_hit asks it, while keywords are searched for other icon types and
// excluded icons too.
int fndscan_text_qualifies(const SearchContext* c, NodeId icon) {
    const int type = nd_get_type(icon);
    if (type != ICON_DISPLAY && type != ICON_INTERACTION) return 0;
    return c->exclude && nd_get_prop(icon, kPropExcluded) ? 0 : 1;
}

bool fndscan_match(SearchContext* c, const std::string& text, int32_t from, int32_t* start, int32_t* end) {
    if (c->pattern.empty()) return false;
    const auto size = static_cast<int32_t>(text.size());
    const int32_t first = c->start_offset > 0 ? c->start_offset : 0;
    int32_t limit = size;
    // The window is [first, limit) in bytes, and a match must end inside it. Offset 10 with length
    // 5 searches bytes 10 to 14; a text of 12 bytes ends the window at 12, and one of 10 or fewer
    // has none.
    if (c->length_limit > 0 && first + c->length_limit < limit) limit = first + c->length_limit;
    if (first >= limit) return false;
    if (!c->backwards) {
        for (int32_t pos = from < first ? first : from; pos < limit; pos += char_len(text, pos))
            if (match_at(c, text, pos, limit, end)) return *start = pos, true;
        return false;
    }
    // Backwards: every character start before `from`, the last first.
    std::vector<int32_t> starts;
    // `from` bounds only where a match starts, so it may reach into the previous hit. Backwards,
    // "aa" in "aaa" is found at 1 and then at 0; forwards only at 0.
    const int32_t stop = from < 0 || from > limit ? limit : from;
    // Character starts are gathered forwards because double-byte text cannot be stepped through
    // from its end.
    for (int32_t pos = first; pos < stop; pos += char_len(text, pos)) starts.push_back(pos);
    for (size_t i = starts.size(); i-- > 0;)
        if (match_at(c, text, starts[i], limit, end)) return *start = starts[i], true;
    return false;
}
