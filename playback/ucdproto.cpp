// Prototypes, call interfaces and library headers of user code.
#include "playback/ucdproto.h"

#include <cstdio>
#include <cstring>


namespace {

// The text's length up to its NUL, at most `length`.
size_t bounded_length(const char* text, size_t length) {
    const void* nul = std::memchr(text, 0, length);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_nocase(const char* a, size_t n, const char* b) {
    // Equal lengths are settled first, so the loop cannot run past the end of `b`; `a` needs no
    // NUL of its own.
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

}  // namespace

int ucd_proto_parse(const char* text, size_t length, UcdProto* out) {
    *out = UcdProto{};
    if (!text) return -1;
    const size_t n = bounded_length(text, length);
    if (n == 0) return -1;
    out->result = text[0];
    size_t at = 1;
    // "IAPS" parses to result 'I', runtime set, letters "PS" and count 2. Only an "A" right after
    // the result is taken this way; a later one stays among the letters.
    if (at < n && text[at] == 'A') {
        out->runtime = true;
        ++at;
    }
    // "V" first: the function takes nothing, whatever follows.
    if (at < n && text[at] == 'V') return 0;
    // At most 64 letters fit, which leaves the last byte of the array for the NUL.
    if (n - at > static_cast<size_t>(UCD_MAX_LETTERS)) return -1;
    std::memcpy(out->letters, text + at, n - at);
    out->letters[n - at] = 0;
    out->count = static_cast<int>(n - at);
    return 0;
}

uint8_t ucd_letter_class(char letter) {
    switch (letter) {
        case 'B': case 'C': case 'I': case 'L': case 'P': case 'U': case 'W': return 1;
        case 'D': case 'F': return 2;
        // 'X' is text to the compiler, yet ucd_letter_type has no type for it: it counts as an
        // argument but pushes nothing.
        case 'S': case 'X': return 0;
        default: return UCD_CLASS_NONE;
    }
}

// strchr also finds the terminating NUL, so a zero letter has to be ruled out first.
int ucd_result_callable(char letter) { return letter && std::strchr("BCDFILPSUVW", letter) ? 1 : 0; }

ffi_type* ucd_letter_type(char letter) {
    switch (letter) {
        case 'B': case 'C': case 'I': case 'L': case 'U': case 'W': return &ffi_type_sint32;
        case 'D': return &ffi_type_double;
        case 'F': return &ffi_type_float;
        case 'P': case 'S': case 'A': return &ffi_type_pointer;
        default: return nullptr;
    }
}

int ucd_shape_build(const UcdProto* proto, UcdCallShape* shape) {
    shape->pushed = 0;
    // The record takes the one slot that `args` has beyond UCD_MAX_LETTERS.
    if (proto->runtime) shape->args[shape->pushed++] = &ffi_type_pointer;
    // Letters without a type are skipped, so `pushed` can be smaller than `count`: letters "SXI"
    // count 3 but push 2. Whoever fills in the values must skip the same letters, or they shift
    // against the types.
    for (int i = 0; i < proto->count; ++i)
        if (ffi_type* t = ucd_letter_type(proto->letters[i])) shape->args[shape->pushed++] = t;
    // 'V' and 'S' need cases of their own: ucd_letter_type knows no 'V', and it makes 'S' a
    // pointer, which holds for an argument but not for a result.
    switch (proto->result) {
        case 'V': shape->result = &ffi_type_void; break;
        case 'S': shape->result = &ffi_type_uint32; break;   // a memory handle
        case 'P': shape->result = &ffi_type_pointer; break;
        default: shape->result = ucd_letter_type(proto->result); break;
    }
    // The second test stops 'A', which has a pointer type but is no result a call can take.
    if (!shape->result || !ucd_result_callable(proto->result)) return -1;
    // libffi keeps the pointer to `args` inside the cif, so the shape must stay alive and in place
    // while the cif is in use; a copied shape would still point at the old array.
    return ffi_prep_cif(&shape->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(shape->pushed), shape->result,
                        shape->args) == FFI_OK
               ? 0
               : -1;
}

int ucd_entry_symbol(const char* name, char* out, size_t size) {
    if (!name || !out || size == 0) return -1;
    out[0] = 0;
    // "@" and digits only: an ordinal.
    bool ordinal = name[0] == '@' && name[1];
    // "@12" becomes "ordinal_12"; "@" alone and "@1a" are copied unchanged as ordinary names.
    for (const char* p = name + 1; ordinal && *p; ++p) ordinal = *p >= '0' && *p <= '9';
    const int n = ordinal ? std::snprintf(out, size, "ordinal_%s", name + 1) : std::snprintf(out, size, "%s", name);
    // snprintf returns the length it needed, so a value of `size` or more means the text was cut.
    return n >= 0 && static_cast<size_t>(n) < size ? 0 : -1;
}

int ucd_header_symbol(const char* name, char* out, size_t size) {
    if (!name || !out) return -1;
    const int n = std::snprintf(out, size, "DLL_HEADER_%s", name);
    if (n < 0 || static_cast<size_t>(n) >= size) return -1;
    for (char* p = out; *p; ++p) *p = upper(*p);
    return 0;
}

int ucd_header_map(const uint8_t* data, size_t size, const char* name, char* out, size_t out_size) {
    if (!data || !name || !out || out_size == 0) return 0;
    out[0] = 0;
    const char* text = reinterpret_cast<const char*>(data);
    // The map counts only when its empty line lies within the object.
    size_t at = 0, end = 0;
    bool ended = false;
    // First pass: walk the lines until an empty one. For the five bytes of "a=b", NUL, NUL the
    // first line has length 3, `at` moves to 4, and the empty line there sets `end` to 4.
    while (at < size) {
        const size_t n = bounded_length(text + at, size - at);
        if (at + n >= size) break;   // a line without its NUL
        if (n == 0) {
            ended = true;
            end = at;
            break;
        }
        at += n + 1;
    }
    if (!ended) return 0;
    for (at = 0; at < end;) {
        const char* line = text + at;
        // The first pass found a NUL for each line before `end`, so plain strlen stays within the
        // object here.
        const size_t n = std::strlen(line);
        at += n + 1;
        const char* eq = static_cast<const char*>(std::memchr(line, '=', n));
        // A line without '=' is both sides at once: the name maps to itself, in the map's
        // spelling.
        const size_t left = eq ? static_cast<size_t>(eq - line) : n;
        if (left > static_cast<size_t>(UCD_NAME_MAX) || !same_nocase(line, left, name)) continue;
        const char* right = line;
        size_t right_n = n;
        if (eq) {
            right = eq + 1;
            while (*right == ' ' || *right == '\t') ++right;
            right_n = std::strlen(right);
        }
        // A right side that does not fit is passed over, not cut, and a later line for the same
        // name can still match.
        if (right_n > static_cast<size_t>(UCD_NAME_MAX) || right_n >= out_size) continue;
        std::memcpy(out, right, right_n);
        out[right_n] = 0;
        return 1;
    }
    return 0;
}

int ucd_header_function(const uint8_t* data, size_t size, UcdHeaderFunction* out) {
    *out = UcdHeaderFunction{};
    if (!data) return -1;
    const char* text = reinterpret_cast<const char*>(data);
    const char* part[3];
    size_t length[3], at = 0;
    for (int i = 0; i < 3; ++i) {
        if (at >= size) return -1;
        length[i] = bounded_length(text + at, size - at);
        // A text that runs to the end of the data without its NUL makes the whole header unusable.
        if (at + length[i] >= size) return -1;
        part[i] = text + at;
        at += length[i] + 1;
    }
    // The +2 covers the result letter and the NUL, so 64 argument letters still fit. The path may
    // be empty, the result may not.
    if (length[0] >= sizeof out->path || length[1] == 0 || length[2] + 2 > sizeof out->proto) return -1;
    std::memcpy(out->path, part[0], length[0]);
    // Only the first character of the second text counts: texts "", "I" and "PS" give the
    // prototype "IPS". The NULs come from the reset of `out` above.
    out->proto[0] = part[1][0];
    std::memcpy(out->proto + 1, part[2], length[2]);
    return 0;
}
