// Texts in movable blocks (SpecText) and the text helpers of the spec modules.
#include <algorithm>
#include <cstring>

#include "shell/str.h"
#include "store/fspec.h"
#include "store/fspint.h"

// Keeps a text in a movable memory block whose size counts the closing NUL, so "abc" has size 4,
// and supplies the character and separator searches the spec code shares. Edits go through one
// path: fsp_str_get copies the text out, the copy is changed, and fsp_str_set stores it in a new
// block. For writing in place, a caller grows the block first, then locks it, writes and unlocks,
// because a locked block cannot grow. Having no block and holding an empty text both count as
// unset.
void fsp_str_init(SpecText* s) { *s = SpecText{}; }

// Drops the locks still held through fsp_str_lock before freeing, so pointers it handed out are
// dead afterwards.
void fsp_str_clear(SpecText* s) {
    if (s->block) {
        while (s->locked && mem_lock_count(s->block) > 0) mem_unlock(s->block);
        mem_free(s->block);
    }
    *s = SpecText{};
}

// The old block is freed first, so text must not point into it, and a failed allocation leaves s
// empty. Null just clears; "" still gets a one-byte block.
int fsp_str_set(SpecText* s, const char* text) {
    fsp_str_clear(s);
    if (!text) return 0;
    size_t n = std::strlen(text) + 1;
    // Keeps the size positive once it is cast to int32_t.
    if (n > 0x7FFFFFF0u) return FSP_ERR_NO_MEMORY;
    MemHandle h = mem_alloc_copy(text, static_cast<int32_t>(n));
    if (!h) return FSP_ERR_NO_MEMORY;
    s->block = h;
    s->size = static_cast<uint32_t>(n);
    return 0;
}

int fsp_str_copy(SpecText* dest, const SpecText* src) {
    if (dest == src) return 0;
    std::string t = fsp_str_get(src);
    // A source without a block leaves dest without one too, instead of with a one-byte empty text.
    if (!src->block) {
        fsp_str_clear(dest);
        return 0;
    }
    return fsp_str_set(dest, t.c_str());
}

int fsp_str_is_set(const SpecText* s) { return s->block && s->size > 1; }

char* fsp_str_lock(SpecText* s) {
    // An unset text gets a one-byte block, so the caller receives a valid empty string rather than
    // null.
    if (!s->block) {
        s->block = mem_alloc(1, MEM_MOVEABLE | MEM_ZEROINIT);
        if (!s->block) return nullptr;
        s->size = 1;
    }
    char* p = static_cast<char*>(mem_lock(s->block));
    if (!p) return nullptr;
    // Whatever was written or left over from growing, the last byte ends the text; the caller may
    // use size - 1 characters.
    p[s->size - 1] = 0;
    s->locked = p;
    return p;
}

void fsp_str_unlock(SpecText* s) {
    if (!s->block || !s->locked) return;
    mem_unlock(s->block);
    // Locks nest; the pointer is forgotten only when the last one is released.
    if (mem_lock_count(s->block) == 0) s->locked = nullptr;
}

int fsp_str_length(const SpecText* s) { return s->size > 1 ? static_cast<int>(s->size - 1) : 0; }

std::string fsp_str_get(const SpecText* s) {
    if (!s->block || s->size == 0) return std::string();
    const char* p = static_cast<const char*>(mem_lock(s->block));
    if (!p) return std::string();
    // Stops at the first NUL, so after growing this can be shorter than fsp_str_length, which
    // reports the room in the block.
    std::string t(p, strnlen(p, s->size - 1));
    mem_unlock(s->block);
    return t;
}

int fsp_str_grow(SpecText* s, int n) {
    if (n < 0) return FSP_ERR_NO_MEMORY;
    // Reallocation may move the block, which would leave a locked pointer dangling.
    if (s->block && mem_lock_count(s->block) > 0) return FSP_ERR_NO_MEMORY;
    // n is extra characters; an unset text counts as its NUL alone, so growing it by 10 asks for
    // 11 bytes.
    uint32_t want = (s->size ? s->size : 1) + static_cast<uint32_t>(n);
    if (!s->block) {
        s->block = mem_alloc(static_cast<int32_t>(want), MEM_MOVEABLE | MEM_ZEROINIT);
        if (!s->block) return FSP_ERR_NO_MEMORY;
    } else if (!mem_realloc(s->block, static_cast<int32_t>(want), MEM_MOVEABLE)) {
        return FSP_ERR_NO_MEMORY;
    }
    s->size = want;
    return 0;
}

// n counts a closing NUL, like a buffer size: "abcdef" with n = 4 appends "abc".
int fsp_str_append(SpecText* s, const char* text, int n) {
    if (!text || n <= 1) return 0;
    std::string t = fsp_str_get(s);
    size_t add = strnlen(text, static_cast<size_t>(n - 1));
    t.append(text, add);
    return fsp_str_set(s, t.c_str());
}

// On entry *length is how many characters to replace; on success it is the length put in, and
// *delta the change in total length. Replacing 5 characters at 5 in "C:\a\b.txt" with "long.txt"
// gives *length 8 and *delta 3. A null length inserts; a null text deletes.
int fsp_str_replace(SpecText* s, const char* text, int start, int* length, int* delta) {
    std::string t = fsp_str_get(s);
    int len = length ? *length : 0;
    if (start < 0 || len < 0 || static_cast<size_t>(start) > t.size()) return FSP_ERR_NULL;
    // A length running past the end is cut to the end, and *delta is worked out from this cut
    // value.
    len = std::min(len, static_cast<int>(t.size()) - start);
    std::string with = text ? text : "";
    t.replace(static_cast<size_t>(start), static_cast<size_t>(len), with);
    int err = fsp_str_set(s, t.c_str());
    if (err) return err;
    if (length) *length = static_cast<int>(with.size());
    if (delta) *delta = static_cast<int>(with.size()) - len;
    return 0;
}

int fsp_str_equal_nocase(const SpecText* a, const SpecText* b) {
    return str_compare_bytes_nocase(fsp_str_get(a).c_str(), fsp_str_get(b).c_str()) == 0;
}

// ---- helpers ------------------------------------------------------------------------

void fsp_copy_out(const std::string& text, char* buffer, int size) {
    if (!buffer || size < 1) return;
    int n = str_fit_length(text.c_str(), size - 1);
    n = std::min(n, static_cast<int>(text.size()));
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = 0;
}

int fsp_last_sep(const std::string& text) {
    int last = -1;
    const char* base = text.c_str();
    // Advances with str_next_char, not byte by byte, so a byte it steps over is never taken for a
    // separator.
    for (const char* p = base; *p; p = str_next_char(p))
        if (fsp_is_sep(*p)) last = static_cast<int>(p - base);
    return last;
}

int fsp_next_sep(const std::string& text, int from) {
    const char* base = text.c_str();
    if (from < 0 || static_cast<size_t>(from) > text.size()) return -1;
    // Walks from the start even when from is larger, since character boundaries are only known
    // from there. from itself is included, so callers pass the last hit + 1 to go on.
    for (const char* p = base; *p; p = str_next_char(p))
        if (p - base >= from && fsp_is_sep(*p)) return static_cast<int>(p - base);
    return -1;
}

int fsp_last_char(const std::string& text, char c) {
    int last = -1;
    const char* base = text.c_str();
    for (const char* p = base; *p; p = str_next_char(p))
        if (*p == c) last = static_cast<int>(p - base);
    return last;
}

bool fsp_equal_nocase(const std::string& a, const std::string& b) {
    return str_compare_bytes_nocase(a.c_str(), b.c_str()) == 0;
}

std::string fsp_upper(const std::string& text) {
    std::string t = text;
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return t;
}
