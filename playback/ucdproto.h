// User code prototypes and the descriptions a library gives of itself.
// A prototype is a text of type letters: the result's letter, then the
// arguments' (a leading "A" adds the runtime record, a leading "V" means
// no arguments).  From it come the argument count and classes the
// expression compiler checks, and the libffi call interface a call goes
// through.  A library describes its functions in exported data objects:
// "DLL_HEADER_1", lines mapping function names to export names, and
// "DLL_HEADER_<NAME>", the real library, result and argument letters of
// one function.  Everything here reads only the bytes it is given.
#pragma once
#include <ffi.h>

#include <cstddef>
#include <cstdint>

// Letters after the result at most; a longer prototype is unusable.
constexpr int UCD_MAX_LETTERS = 64;
constexpr uint8_t UCD_CLASS_NONE = 255;
constexpr int UCD_NAME_MAX = 40;   // characters of a name in the header's map

struct UcdProto {
    char result = 0;
    bool runtime = false;          // a leading "A": the record goes first
    int count = 0;                 // the arguments the function takes
    char letters[UCD_MAX_LETTERS + 1] = {};   // one per argument, NUL-ended
};

// Parses the text up to its NUL or `length`: 0 and the prototype, else -1
// (empty, or more letters than a call can carry).
int ucd_proto_parse(const char* text, size_t length, UcdProto* out);
// The value class an argument letter asks the compiler for (0 text, 1
// integer, 2 real), UCD_CLASS_NONE for none.
uint8_t ucd_letter_class(char letter);
// 1 when the result letter names a result a call can take.
int ucd_result_callable(char letter);

// The call interface of a prototype: the types of the values pushed, in
// order (the runtime record first), and the result's.
struct UcdCallShape {
    ffi_cif cif;
    ffi_type* args[UCD_MAX_LETTERS + 1];
    int pushed = 0;
    ffi_type* result = nullptr;
};
// 0 when the interface is built, else -1.
int ucd_shape_build(const UcdProto* proto, UcdCallShape* shape);
// The libffi type one letter pushes, null for letters that push nothing.
ffi_type* ucd_letter_type(char letter);

// The symbol an entry name stands for: "@n" is "ordinal_n".  0, else -1
// when it does not fit.
int ucd_entry_symbol(const char* name, char* out, size_t size);
// The symbol of the header of `name` ("1", or a function's name), in
// upper case: "DLL_HEADER_<NAME>".  0, else -1.
int ucd_header_symbol(const char* name, char* out, size_t size);

// The export name the map of "DLL_HEADER_1" gives `name` (compared without
// case): 1 with it in `out`; 0 when the map has no such line or is not
// ended by an empty line within `size` bytes.
int ucd_header_map(const uint8_t* data, size_t size, const char* name, char* out, size_t out_size);

// A function's own header: the library that really holds it (empty for
// this one) and its prototype (result letter, then argument letters).
struct UcdHeaderFunction {
    char path[261] = {};
    char proto[UCD_MAX_LETTERS + 2] = {};
};
// 0 when the three texts all end within `size`, else -1.
int ucd_header_function(const uint8_t* data, size_t size, UcdHeaderFunction* out);
