// Any bytes as list snapshots inside one restore (begin, restore, end),
// then every restored list is written as text, compared, copied, sorted,
// searched and released.  The input is a run of snapshots, each after a
// u16 length; snapshot k is restored for the saved slot k + 1, and the
// first one once more to share it.  A list left over at the end is a
// reference-count fault and aborts.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "script/ev.h"
#include "script/list.h"
#include "shell/mem.h"
#include "shell/symd.h"

namespace {

void shut_down() {
    list_store_free();
    symd_free_global();
}

bool init_once() {
    std::atexit(shut_down);
    symd_create_global();
    symd_string_to_symbol("a", 1);
    list_store_init();
    return true;
}

void exercise(std::vector<ScriptValue>& values) {
    for (ScriptValue& v : values) {
        for (int escape = 0; escape < 2; ++escape)
            if (MemHandle text = list_value_to_text(&v, 1, 0, escape, escape ? ';' : 0)) mem_free(text);
        for (ScriptValue& w : values) list_element_compare(&v, &w);
        ScriptValue copy;
        ev_value_copy(&copy, &v);
        ev_value_convert(&copy, EV_LIST);
        ev_value_convert(&copy, EV_STRING);
        ev_value_free(&copy);
        ScriptValue e;
        for (int32_t i = 1; i <= list_value_count(&v) && i <= 4; ++i) {
            if (list_value_get_at(&v, i, &e) == 0) {
                list_value_find(&v, &e, 1);
                ev_value_free(&e);
            }
        }
        list_value_sort(&v, 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = init_once();
    (void)ready;
    const int32_t blocks = mem_live_blocks();
    std::vector<ScriptValue> values;
    if (list_restore_begin() != 0) return 0;
    std::vector<std::pair<const uint8_t*, uint32_t>> snapshots;
    for (size_t at = 0; at + 2 <= size && snapshots.size() < 8;) {
        size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        if (length > size - at) length = size - at;
        snapshots.emplace_back(data + at, static_cast<uint32_t>(length));
        at += length;
    }
    for (size_t k = 0; k <= snapshots.size() && !snapshots.empty(); ++k) {
        auto [bytes, length] = snapshots[k < snapshots.size() ? k : 0];
        ScriptValue v;
        ev_value_set_typed(length && ev_type_is_list(bytes[0]) ? bytes[0] : EV_LIST,
                           static_cast<uint32_t>(k < snapshots.size() ? k + 1 : 1), &v);
        if (list_value_restore(bytes, length, &v) == 0) values.push_back(v);
    }
    for (ScriptValue& v : values) mem_put_u32(v.bytes + 2, static_cast<uint32_t>(list_value_is_current(&v)));
    list_restore_end();
    exercise(values);
    for (ScriptValue& v : values) ev_value_free(&v);
    if (mem_live_blocks() != blocks) std::abort();
    return 0;
}
