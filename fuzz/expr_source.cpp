// Author text as compiler input: the first byte chooses statement or
// expression mode, the decimal point, and a single- or double-byte code
// page; the rest is the source.  A text that compiles is shown again from
// its block, and the shown text must compile to the same code.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/evblk.h"
#include "script/evname.h"
#include "script/evp.h"
#include "script/evsf.h"
#include "script/evshow.h"
#include "script/sysvar.h"
#include "shell/mem.h"
#include "shell/str.h"

namespace {

// A few user variables so that names resolve.
const char* const kNames[] = {"x", "y", "total score", "a", "i"};

int find_user(NodeId, const char* name) {
    for (int i = 0; i < 5; ++i) {
        if (str_compare_nocase(name, kNames[i]) == 0) return i + 1;
    }
    return 0;
}

int name_of(uint16_t id, char* buffer, int size) {
    if (id < 1 || id > 5) return 0;
    return str_copy(buffer, kNames[id - 1], size);
}

const EvVariableStore kStore = {nullptr, find_user, name_of, nullptr, nullptr};

struct Compiled {
    int error;
    std::string bytes;
};

Compiled compile(const std::string& text, int mode, char decimal) {
    MemHandle block = 0;
    int32_t size = 0;
    int pos, len;
    Compiled c{evp_compile(0x10001, text.c_str(), &block, &size, mode, decimal, 0, &pos, &len), {}};
    if (block) {
        c.bytes.assign(static_cast<const char*>(mem_lock(block)), static_cast<size_t>(size));
        mem_unlock(block);
        mem_free(block);
    }
    return c;
}

// Constants and code: the block without its token stream.
std::string code_of(const std::string& b) {
    EvBlockView v;
    if (ev_validate_block(reinterpret_cast<const uint8_t*>(b.data()), static_cast<uint32_t>(b.size()), &v)) {
        __builtin_trap();
    }
    return b.substr(EVB_HEADER_SIZE, v.code_end - EVB_HEADER_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        evsf_init_table();
        sysvar_init_table();
        ev_set_variable_store(&kStore);
        std::atexit([] {
            sysvar_free_table();
            evsf_free_table();
        });
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    int mode = data[0] & 1;
    char decimal = (data[0] & 2) ? ',' : 0;
    str_set_code_page((data[0] & 4) ? 932 : 1252);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());

    Compiled first = compile(text, mode, decimal);
    if (first.error || decimal) return 0;
    MemHandle shown = ev_block_to_text(0x10001, reinterpret_cast<const uint8_t*>(first.bytes.data()),
                                       static_cast<uint32_t>(first.bytes.size()));
    if (!shown) __builtin_trap();
    std::string again(static_cast<const char*>(mem_lock(shown)));
    mem_unlock(shown);
    mem_free(shown);
    Compiled second = compile(again, mode, decimal);
    if (second.error || code_of(second.bytes) != code_of(first.bytes)) __builtin_trap();
    return 0;
}
