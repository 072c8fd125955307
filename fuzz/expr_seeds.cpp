// Writes seed inputs of the expression fuzz targets into two folders:
// sources (first byte: mode and options) for fuzz_expr_source, and their
// compiled blocks in both byte orders for fuzz_expr_block.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "script/evblk.h"
#include "script/evname.h"
#include "script/evp.h"
#include "script/evsf.h"
#include "script/sysvar.h"
#include "shell/mem.h"
#include "shell/str.h"

namespace {

// Writes each sample text twice as a source seed, once per compile mode, and each block it
// compiles to in both byte orders. main sets up the function and system variable tables and the
// variable store first, because evp_compile resolves names through them. The lookup here knows
// five names, matched without regard to case, and returns ids 1 to 5, or 0 for an unknown name.
int find_user(NodeId, const char* name) {
    const char* names[] = {"x", "y", "total score", "a", "i"};
    for (int i = 0; i < 5; ++i) {
        if (str_compare_nocase(name, names[i]) == 0) return i + 1;
    }
    return 0;
}

const EvVariableStore kStore = {nullptr, find_user, nullptr, nullptr, nullptr};

const char* const kSources[] = {
    "x := 5",
    "x = 1 + 2 * 3 - 4 / 5 ** 2 ^ \"s\\t\\\"\"",
    "if x > 1 & < 10 then y := [1, 2] else y := [#a: 1.5, \"b\": [:]]",
    "repeat with i := 1 to 10\r  if i = 3 then next repeat\r  exit repeat\rend repeat",
    "repeat with a[2] in [1, 2, 3]\r y := Test(~x, 40000, -2)\rend repeat",
    "repeat while x < 3\r x := x + 1 -- note\rend repeat\rABS(x)",
    "a := [1, 2]\ra[5] := 7\ry := a[1, 1] | x & 0",
    "if x then\r y := 1\relse if y then\r y := 2\rend if",
    "Total Score := 1,5",
    // the runs the interpreter fuses
    "x := 0\rrepeat with i := 1 to 20\r x := x + i * 2 - 1\rend repeat",
    "y := \"\"\rrepeat with i := 10 down to 1\r if i > 5 then y := y ^ \"a\" else y := y ^ \"b\"\rend repeat",
    "a := []\rrepeat with i := 1 to 5\r a[i] := i\rend repeat\rx := 0\rrepeat with i := 1 to 6\r x := x + a[i]\rend repeat",
    // statements in register form, and where they fall back
    "x := 2147483640\rrepeat with i := 1 to 9\r y := (x > 3) + x * 2 - i\r x := x + i\rend repeat",
    "a := [1, 2.5, \"3\", [4]]\rrepeat with i := 0 to 5\r a[i] := a[i] * 2 + 1\rend repeat",
};

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s source-folder block-folder\n", argv[0]);
        return 2;
    }
    evsf_init_table();
    sysvar_init_table();
    ev_set_variable_store(&kStore);
    int n = 0;
    for (const char* text : kSources) {
        // Only "Total Score := 1,5" matches, as the other texts put a space after their commas. It
        // is compiled with a decimal comma and ';' as separator.
        int comma = std::string(text).find(",5") != std::string::npos;
        for (int mode = 0; mode < 2; ++mode) {
            std::vector<uint8_t> src{static_cast<uint8_t>(mode | (comma ? 2 : 0))};
            src.insert(src.end(), text, text + std::strlen(text));
            // Written before compiling, so a text that fails in this mode is still a source seed,
            // just without block files.
            write(std::string(argv[1]) + "/seed" + std::to_string(n) + "_" + std::to_string(mode), src);
            MemHandle block = 0;
            int32_t size = 0;
            int pos, len;
            if (evp_compile(0x10001, text, &block, &size, mode, comma ? ',' : '.', comma ? ';' : ',', &pos, &len)) continue;
            const uint8_t* p = static_cast<const uint8_t*>(mem_lock(block));
            // The block target reads bit 0 of this byte as "other byte order" and passes bit 1 to
            // the run, so 2 marks a native block and 3 a swapped one.
            std::vector<uint8_t> b{static_cast<uint8_t>(2)};
            b.insert(b.end(), p, p + size);
            mem_unlock(block);
            mem_free(block);
            write(std::string(argv[2]) + "/seed" + std::to_string(n) + "_" + std::to_string(mode), b);
            b[0] = 3;
            // Swaps in place past the flag byte. Direction 0 is the reverse of the 1 that the
            // block target uses to convert its input.
            ev_swap_block(b.data() + 1, static_cast<uint32_t>(size), 0);
            write(std::string(argv[2]) + "/swapped" + std::to_string(n) + "_" + std::to_string(mode), b);
        }
        // Counts texts, not files, so a seed's number is its text's index in kSources.
        ++n;
    }
    sysvar_free_table();
    evsf_free_table();
    return 0;
}
