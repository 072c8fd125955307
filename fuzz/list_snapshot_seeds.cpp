// Writes seed inputs for fuzz_list_snapshot: runs of real snapshots (each
// after its u16 length) of nested and shared lists of every kind.
#include <cstdio>
#include <string>
#include <vector>

#include "script/ev.h"
#include "script/list.h"
#include "shell/mem.h"
#include "shell/symd.h"

namespace {

// Appends one length-prefixed snapshot to the run. The prefix holds only the low 16 bits of the
// size, so a snapshot must stay below 65536 bytes for the fuzzer to split the run where it was
// joined.
void add_snapshot(std::vector<uint8_t>& out, const ScriptValue& list) {
    uint32_t size = 0;
    MemHandle h = list_value_snapshot(&list, &size);
    auto* p = static_cast<const uint8_t*>(mem_lock(h));
    // Low byte first, as the fuzzer reads it: a size of 300 (0x012C) goes out as 2C 01.
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    // The bytes are copied while the handle is still locked, since p points into its block.
    out.insert(out.end(), p, p + size);
    mem_unlock(h);
    mem_free(h);
}

ScriptValue int_list(std::initializer_list<int32_t> items) {
    ScriptValue l;
    list_value_new(EV_LIST, 0, &l);
    for (int32_t i : items) {
        ScriptValue v;
        ev_value_set_int(i, &v);
        list_value_append(&l, &v);
    }
    return l;
}

void write(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    symd_create_global();
    list_store_init();
    ScriptValue inner = int_list({1, 2}), outer = int_list({3});
    ScriptValue text, sym;
    ev_value_set_text(&text, "ab\"c");
    ev_value_set_symbol(symd_string_to_symbol("name", 1), &sym);
    list_value_append(&inner, &text);
    // The text goes into inner before this, so outer ends up as 3, inner, the symbol, inner: one
    // list reached twice.
    list_value_append(&outer, &inner);
    list_value_append(&outer, &sym);
    list_value_append(&outer, &inner);
    list_value_hold_by_variable(0x10000, 1, &outer);
    ScriptValue prop, rect, point;
    list_value_new(EV_PROPLIST, 0, &prop);
    list_value_add_prop(&prop, &sym, &inner);
    // The pair turned round, so that a list also stands as a property key.
    list_value_add_prop(&prop, &inner, &sym);
    list_value_new(EV_RECT, 0, &rect);
    list_value_new(EV_POINT, 0, &point);
    for (int32_t i = 1; i <= 4; ++i) {
        ScriptValue v;
        ev_value_set_int(i * 7, &v);
        list_value_set_at(&rect, i, &v);
        list_value_set_at(&point, i, &v);
    }
    std::vector<uint8_t> nested, single, kinds;
    add_snapshot(nested, outer);   // slot 1 in the fuzzer's numbering
    add_snapshot(nested, inner);
    // A lone snapshot is still restored twice, because the fuzzer's loop runs one step past the
    // end and takes the first again for slot 1.
    add_snapshot(single, inner);
    add_snapshot(kinds, prop);
    add_snapshot(kinds, rect);
    add_snapshot(kinds, point);
    add_snapshot(kinds, inner);
    write(argv[1], "nested", nested);
    write(argv[1], "single", single);
    write(argv[1], "kinds", kinds);
    // Teardown reverses the setup order: lists go before the symbol table.
    list_store_free();
    symd_free_global();
    return 0;
}
