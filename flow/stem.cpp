// Suffix stripping by the ending, then a clean-up of the stem's end.
#include "flow/stem.h"

#include <cstring>
#include <string>

#include "shell/util.h"

namespace {

struct Forms {
    const uint8_t* forms = nullptr;
    uint32_t form_count = 0;
    const uint8_t* bases = nullptr;
    uint32_t base_count = 0;
};
Forms g_forms;

bool in(char c, const char* set) { return c && std::strchr(set, c) != nullptr; }
bool vowel(char c) { return in(c, "aeiou"); }

bool ends_with(const std::string& w, const char* tail) {
    const size_t n = std::strlen(tail);
    return w.size() >= n && w.compare(w.size() - n, n, tail) == 0;
}

// Consonant-vowel-consonant ending just before position p.
bool cvc_at(const std::string& w, size_t p) {
    return p >= 3 && p <= w.size() && !vowel(w[p - 3]) && vowel(w[p - 2]) && !in(w[p - 1], "aeiouwxy");
}
bool cvc(const std::string& w) { return cvc_at(w, w.size()); }

// The last two letters equal and no vowel (y counts) ...
bool doubled(const std::string& w) {
    const size_t n = w.size();
    return n >= 2 && w[n - 1] == w[n - 2] && !in(w[n - 1], "aeiouy");
}
// ... lose one of them unless the stem is short or ends in f, s or z.
void undouble(std::string& w) {
    if (w.size() > 3 && !in(w.back(), "fsz")) w.pop_back();
}

// Changes from a vowel to a non-vowel, counted to 2; after a non-vowel a
// "y" is a vowel too.
int measure(const std::string& w) {
    int m = 0;
    bool was_vowel = false;
    for (size_t i = 0; i < w.size() && m < 2; ++i) {
        const bool v = vowel(w[i]) || (w[i] == 'y' && i > 0 && !was_vowel);
        if (was_vowel && !v) ++m;
        was_vowel = v;
    }
    return m;
}

// A final v of the stem becomes f.
void v_to_f(std::string& w) {
    if (!w.empty() && w.back() == 'v') w.back() = 'f';
}

void strip_ed(std::string& w) {
    w.resize(w.size() - 2);
    if (doubled(w)) return undouble(w);
    if (!w.empty() && w.back() == 'i' && w.size() > 1) {
        w.back() = 'y';
        return;
    }
    v_to_f(w);
    if (cvc(w)) w += 'e';
}

bool has_vowel(const std::string& stem) {
    if (stem.empty() || vowel(stem[0])) return !stem.empty();
    for (size_t i = 1; i < stem.size(); ++i)
        if (in(stem[i], "aeiouy")) return true;
    return false;
}

void strip_ing(std::string& w) {
    w.resize(w.size() - 3);
    if (doubled(w)) return undouble(w);
    v_to_f(w);
    if (w.size() == 2 && w[1] == 'y' && in(w[0], "dhltv")) w = std::string(1, w[0]) + "ie";
    else if (cvc(w)) w += 'e';
}

void strip_s(std::string& w) {
    if (ends_with(w, "ies") && w.size() > 3) {
        w.resize(w.size() - 3);
        w += 'y';
    } else if (ends_with(w, "ches") || ends_with(w, "shes") || ends_with(w, "sses") || ends_with(w, "zzes")) {
        w.resize(w.size() - 2);
    } else {
        w.pop_back();
    }
}

// Step 3: the end of a stem of at least 3 letters.
void clean_end(std::string& w) {
    if (w.size() < 3) return;
    if (ends_with(w, "ll")) {
        w.pop_back();
        return;
    }
    if (w.back() != 'e') return;
    const int m = measure(w);
    const size_t before = w.size() - 1;
    if (m >= 2 || (m == 1 && !cvc_at(w, before))) w.pop_back();
    if (before > 0 && w[before - 1] == 'v') w[before - 1] = 'f';
}

void put(char* out, const std::string& w) {
    const size_t n = w.size() < STEM_OUT_SIZE - 1 ? w.size() : STEM_OUT_SIZE - 1;
    std::memcpy(out, w.data(), n);
    out[n] = 0;
}

}  // namespace

int stem_load_forms() {
    uint32_t forms = 0, bases = 0;
    const uint8_t* f = res_load(0, STEM_RES_FORMS, STEM_RT_RCDATA, &forms);
    const uint8_t* b = res_load(0, STEM_RES_BASES, STEM_RT_RCDATA, &bases);
    g_forms = Forms{};
    if (!f || !b) return 0;
    g_forms = Forms{f, forms / STEM_FORM_SIZE, b, bases / STEM_BASE_SIZE};
    return 1;
}

void stem_free_forms() { g_forms = Forms{}; }

const char* stem_find_irregular(const char* word) {
    if (!word || !g_forms.forms) return nullptr;
    char key[STEM_BASE_SIZE] = {};
    const size_t n = strnlen(word, STEM_BASE_SIZE + 1);
    if (n >= STEM_BASE_SIZE) return nullptr;   // longer than any form
    std::memcpy(key, word, n);
    // The first entry not below the key: a form listed for two bases
    // answers the first of them.
    uint32_t lo = 0, hi = g_forms.form_count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint8_t* e = g_forms.forms + static_cast<size_t>(mid) * STEM_FORM_SIZE;
        if (std::memcmp(e + 2, key, STEM_BASE_SIZE) < 0) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= g_forms.form_count) return nullptr;
    const uint8_t* e = g_forms.forms + static_cast<size_t>(lo) * STEM_FORM_SIZE;
    if (std::memcmp(e + 2, key, STEM_BASE_SIZE) != 0) return nullptr;
    const uint32_t base = static_cast<uint32_t>(e[0] | (e[1] << 8));
    if (base >= g_forms.base_count) return nullptr;
    return reinterpret_cast<const char*>(g_forms.bases + static_cast<size_t>(base) * STEM_BASE_SIZE);
}

int stem_word(char* out, const char* word) {
    std::string w;
    for (const char* p = word; p && *p && w.size() < STEM_WORD_LIMIT; ++p)
        w += (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
    if (w.size() < 3) return put(out, w), 0;
    if (ends_with(w, "'s")) w.resize(w.size() - 2);
    if (w.size() < 4) return put(out, w), 0;
    if (ends_with(w, "ed") && !ends_with(w, "eed")) {
        strip_ed(w);
    } else if (ends_with(w, "ing") && w.size() >= 5) {
        const std::string stem = w.substr(0, w.size() - 3);
        if (!has_vowel(stem)) {
            // The word stays whole; its stem's end is cleaned before "ing".
            std::string s = stem;
            clean_end(s);
            return put(out, s + "ing"), 0;
        }
        strip_ing(w);
    } else if (ends_with(w, "s") && !ends_with(w, "ss")) {
        strip_s(w);
    } else if (const char* base = stem_find_irregular(w.c_str())) {
        return put(out, std::string(base, strnlen(base, STEM_BASE_SIZE))), 0;
    }
    clean_end(w);
    put(out, w);
    return 0;
}
