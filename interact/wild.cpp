// The wildcard matcher of one pattern word against the start of a text.
//
// A "*" tries the rest of the pattern at each text position in turn.  Done
// plainly, a pattern such as *a*a*a*b explores every way of placing its
// stars, which takes exponential time on a long text.  The answer of a
// star at a text position never changes within a call, so each one is
// remembered: star k at position s answers the first (or the farthest)
// end reached from s on, which is the answer at s itself combined with the
// answer at the next position.  The work is then bounded by pattern length
// x text length, and the answers are those of the plain search.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "interact/match.h"
#include "interact/matchint.h"
#include "shell/str.h"

namespace {

// Dense memo tables above this many entries give way to a hash table.
constexpr size_t kDenseLimit = size_t{1} << 22;

int64_t g_steps = 0;

// What the stars of one call have answered, by (star, text offset):
// final answers, and answers of the rest alone while a star's pass runs.
class Memo {
public:
    void begin(size_t stars, size_t positions) {
        width_ = positions;
        dense_ = stars * positions <= kDenseLimit;
        sparse_.clear();
        if (dense_ && stamp_.size() < stars * positions) {
            stamp_.resize(stars * positions, 0);
            value_.resize(stars * positions, 0);
        }
        if (++generation_ >= 0x7FFFFFFF) {   // stamps are generation * 2 (+1 while partial)
            std::fill(stamp_.begin(), stamp_.end(), 0);
            generation_ = 1;
        }
    }
    // 1 final, 2 partial, 0 nothing; *value: text offset + 1, 0 for no match.
    int get(size_t star, size_t at, int32_t* value) const {
        uint32_t s = 0;
        if (dense_) {
            s = stamp_[star * width_ + at];
            *value = value_[star * width_ + at];
        } else {
            auto it = sparse_.find(star * width_ + at);
            if (it == sparse_.end()) return 0;
            s = it->second.first;
            *value = it->second.second;
        }
        if (s == generation_ * 2) return 1;
        return s == generation_ * 2 + 1 ? 2 : 0;
    }
    void put(size_t star, size_t at, int32_t value, bool partial) {
        const uint32_t s = generation_ * 2 + (partial ? 1 : 0);
        if (dense_) {
            stamp_[star * width_ + at] = s;
            value_[star * width_ + at] = value;
        } else {
            sparse_[star * width_ + at] = {s, value};
        }
    }

private:
    size_t width_ = 0;
    bool dense_ = true;
    uint32_t generation_ = 0;
    std::vector<uint32_t> stamp_;
    std::vector<int32_t> value_;
    std::unordered_map<size_t, std::pair<uint32_t, int32_t>> sparse_;
};

Memo g_memo;

int pattern_char_len(const char* p) {
    return str_dbcs && str_is_lead_byte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
}

int32_t encode(const char* text, const char* r) { return r ? static_cast<int32_t>(r - text + 1) : 0; }
const char* decode(const char* text, int32_t v) { return v ? text + v - 1 : nullptr; }

struct Wild {
    const char* text;
    const char* end;
    const char* pattern;
    bool ignore_case, ignore_punct, longest;
    // Offsets of the pattern rests after each run of stars, found when the
    // first star is reached.
    std::vector<size_t> rests;
    bool memo_ready = false;
    // Skipped punctuation: the end reached from each (pattern, text) state
    // where a skip happened, so that paths meeting there go on no further.
    std::unordered_map<size_t, int32_t> skips;

    const char* run(const char* t, const char* p);
    const char* walk(const char* t, const char* p, std::vector<size_t>* pending);
    const char* star(const char* t, const char* p);
    size_t star_index(const char* p);
    size_t positions() const { return static_cast<size_t>(end - text) + 1; }
};

size_t Wild::star_index(const char* p) {
    if (!memo_ready) {
        for (const char* q = pattern; *q;) {
            if (*q == '*') {
                while (*q == '*') ++q;
                rests.push_back(static_cast<size_t>(q - pattern));
                continue;
            }
            if (*q == '\\' && q[1]) ++q;
            q += pattern_char_len(q);
        }
        g_memo.begin(rests.size(), positions());
        memo_ready = true;
    }
    const size_t off = static_cast<size_t>(p - pattern);
    size_t lo = 0, hi = rests.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (rests[mid] < off)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The pattern from p against the text from t: where it ends, or null.
const char* Wild::run(const char* t, const char* p) {
    std::vector<size_t> pending;
    const char* r = walk(t, p, &pending);
    for (size_t key : pending) skips[key] = encode(text, r);
    return r;
}

// One deterministic path: literal characters and "?" until the pattern
// ends or a star takes over.  The skip states it passes are noted.
const char* Wild::walk(const char* t, const char* p, std::vector<size_t>* pending) {
    for (;;) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (!*p) return end;   // a closing star takes the rest
            return star(t, p);
        }
        if (!*p) return t;
        if (t >= end) return nullptr;
        ++g_steps;   // one pattern character against one text position
        const int tlen = match_char_len(t, end);
        if (*p == '?') {
            t += tlen;
            p += pattern_char_len(p);
            continue;
        }
        const char* lit = p;
        if (*p == '\\') {
            lit = p + 1;
            if (!*lit) return nullptr;   // a backslash that ends the pattern
        }
        const int plen = pattern_char_len(lit);
        if (match_same_char(t, tlen, lit, plen, ignore_case)) {
            t += tlen;
            p = lit + plen;
            continue;
        }
        if (!ignore_punct || !match_punct_at(t, end)) return nullptr;
        const size_t key = static_cast<size_t>(p - pattern) * positions() + static_cast<size_t>(t - text);
        auto it = skips.find(key);
        if (it != skips.end()) return decode(text, it->second);
        pending->push_back(key);
        t += tlen;
    }
}

// The rest p after a run of stars, tried at each position from t on:
// only where the rest's literal first character stands.  A forward pass
// notes the answer of the rest alone at each position until it reaches
// the end, a position already answered, or (unless the farthest is
// wanted) a match; a backward pass turns those into the star's answers.
const char* Wild::star(const char* t, const char* p) {
    const size_t k = star_index(p);
    const auto at = [&](const char* s) { return static_cast<size_t>(s - text); };
    int32_t v = 0;
    if (g_memo.get(k, at(t), &v) == 1) return decode(text, v);
    const char* lit = (*p == '?' || *p == '\\') ? nullptr : p;
    const int plen = lit ? pattern_char_len(lit) : 0;
    const char* last = nullptr;
    int32_t acc = 0;   // the answer after the last position visited
    for (const char* s = t; s < end; s += match_char_len(s, end)) {
        if (s != t && g_memo.get(k, at(s), &v) == 1) {
            acc = v;
            break;
        }
        const char* r = nullptr;
        if (!lit || match_same_char(s, match_char_len(s, end), lit, plen, ignore_case))
            r = run(s, p);
        else
            ++g_steps;   // the rest's first character, rejected here
        g_memo.put(k, at(s), encode(text, r), true);
        last = s;
        if (r && (!longest || r >= end)) break;
    }
    if (!last) return decode(text, acc);
    for (size_t b = at(last) + 1; b-- > at(t);) {
        if (g_memo.get(k, b, &v) != 2) continue;   // inside a double-byte character
        if (v && (!longest || v > acc)) acc = v;
        g_memo.put(k, b, acc, false);
    }
    return decode(text, acc);
}

}  // namespace

const char* match_wildcard(const char* text, const char* end, const char* pattern, int ignore_case, int ignore_punct,
                           int longest) {
    g_steps = 0;
    if (!text || !end || !pattern || end < text) return nullptr;
    Wild w{text, end, pattern, ignore_case != 0, ignore_punct != 0, longest != 0, {}, false, {}};
    return w.run(text, pattern);
}

int64_t match_last_steps() { return g_steps; }
