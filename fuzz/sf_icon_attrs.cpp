// The icon, post, target and motion functions over a testkit piece made
// from the bytes: up to 12 icons of any type and response type, each with
// a fuzzed response part and type part, any of attributes 5, 7, 12, 13,
// 28, 30, 33, 39 and 75 of any length up to 24 bytes, parent links that
// may loop, and the last record of the node chunk cut short.  Every icon
// has a registry object.  Each function runs on every icon (and every
// pair for the binding functions); a write may change only the icons it
// names: every other icon's record and attribute group must come back
// byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/sficon.h"
#include "present/dml.h"
#include "present/dobj.h"
#include "script/evsf.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/list.h"
#include "script/sfconst.h"
#include "shell/symd.h"
#include "store/nd.h"
#include "store/open.h"
#include "testkit/icontree.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

namespace {

constexpr size_t kMaxIcons = 12;
constexpr uint16_t kTags[] = {5, 7, 12, 13, 28, 30, 33, 39, 75};
constexpr uint32_t kKind = 50;

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
};

uint16_t number_of(size_t i) { return static_cast<uint16_t>(7 + i); }

tk::IconTree tree_of(Reader* r, size_t* count, uint8_t* cut) {
    tk::IconTree t;
    t.add(1, 6);
    size_t n = 1 + r->next() % kMaxIcons;
    std::vector<uint16_t> numbers{1};
    std::vector<uint8_t> kinds{6};
    for (size_t i = 0; i < n; ++i) {
        uint8_t kind = static_cast<uint8_t>(r->next() % 16);
        size_t p = r->next() % numbers.size();
        int list = kinds[p] == 12 ? 2 + r->next() % 3 : 2;
        tk::TreeIcon& icon = t.add(number_of(i), kind, numbers[p], list, "I" + std::to_string(i));
        icon.response = static_cast<uint8_t>(r->next() % 16);
        for (int k = 0; k < 14; ++k) icon.response_part.push_back(r->next());
        for (int k = 0; k < 8; ++k) icon.type_part.push_back(r->next());
        uint16_t mask = static_cast<uint16_t>(r->next() | (r->next() << 8));
        for (size_t k = 0; k < sizeof kTags / sizeof kTags[0]; ++k) {
            if (!(mask & (1u << k))) continue;
            std::vector<uint8_t> bytes(r->next() % 25);
            for (uint8_t& b : bytes) b = r->next();
            icon.attrs.push_back({kTags[k], [bytes](TkBytes& d) {
                                      for (uint8_t b : bytes) d.u8(b);
                                  }});
        }
        numbers.push_back(number_of(i));
        kinds.push_back(kind);
    }
    // Parents taken from the bytes, loops included.
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = r->next();
        if (b & 0x80) t.find(number_of(i))->parent = numbers[b % numbers.size()];
    }
    *cut = r->next();
    *count = n;
    return t;
}

// Cuts the node chunk's last record to its head and `cut % 24` bytes.
void cut_last_record(tk::StoreImage* image, uint16_t last, uint8_t cut) {
    if (!cut) return;
    for (tk::StoreObject& o : image->objects) {
        if (o.number != tk::TREE_NODE_CHUNK) continue;
        auto off = [&o](int k) { return static_cast<uint16_t>(o.data[2 * k] | (o.data[2 * k + 1] << 8)); };
        if (static_cast<size_t>(2 * last + 4) > o.data.size() || 2 * last + 4 > off(0)) return;
        uint16_t at = off(last), end = off(last + 1), want = static_cast<uint16_t>(at + 10 + cut % 24);
        if (want >= end || end > o.data.size()) return;
        o.data.resize(want);
        o.data[2 * (last + 1)] = static_cast<uint8_t>(want);
        o.data[2 * (last + 1) + 1] = static_cast<uint8_t>(want >> 8);
    }
}

int32_t g_sink = 0;

// The arguments are plain 16-byte values: copied onto the stack, they are
// the call's own and freed after it.
void call(int fn, std::initializer_list<ScriptValue> args) {
    ScriptValue argv[4];
    int argc = 0;
    for (const ScriptValue& v : args) argv[argc++] = v;
    ScriptValue result;
    ev_value_clear(&result);
    evsf_call(nd_make_id(OPEN_PIECE_SLOT, 1), fn, argc, argv, &result);
    g_sink += ev_type(&result);
    ev_value_free(&result);
    for (int k = 0; k < argc; ++k) ev_value_free(&argv[k]);
}

ScriptValue integer(int32_t v) {
    ScriptValue s;
    ev_value_set_int(v, &s);
    return s;
}
ScriptValue symbol(SfConst c) {
    ScriptValue s;
    ev_value_set_symbol(sfconst_symbol(c), &s);
    return s;
}
ScriptValue point(int32_t x, int32_t y) {
    ScriptValue s;
    ev_value_clear(&s);
    const int32_t c[4] = {x, y, 0, 0};
    if (list_value_new(EV_POINT, 0, &s)) list_value_set_coords(&s, c);
    return s;
}

// Every icon's record and attribute group, one byte string each.
using Snapshot = std::vector<std::vector<uint8_t>>;
void take(NodeId icon, std::vector<uint8_t>* out) {
    int32_t length = 0;
    const uint8_t* record = nd_get_node_bytes(icon, &length);
    uint32_t size = 0;
    const uint8_t* group = nd_get_attr_list(icon, &size);
    out->assign(record, record + length);
    out->insert(out->end(), group, group + size);
}
void snapshot(const std::vector<NodeId>& icons, Snapshot* out) {
    out->resize(icons.size());
    for (size_t k = 0; k < icons.size(); ++k) take(icons[k], &(*out)[k]);
}

// The icon's record and group still are the bytes `was`, compared where
// they lie: the checks run after every call, and copying every icon's
// bytes each time would cost more than the calls.
bool same(NodeId icon, const std::vector<uint8_t>& was) {
    int32_t length = 0;
    const uint8_t* record = nd_get_node_bytes(icon, &length);
    uint32_t size = 0;
    const uint8_t* group = nd_get_attr_list(icon, &size);
    const size_t n = static_cast<size_t>(length);
    return n + size == was.size() && (n == 0 || std::memcmp(record, was.data(), n) == 0) &&
           (size == 0 || std::memcmp(group, was.data() + n, size) == 0);
}

// A write naming a and b changed no other icon; `state` then holds the
// state after the call, for the next call's check.
void check_only(const std::vector<NodeId>& icons, Snapshot* state, NodeId a, NodeId b) {
    for (size_t k = 0; k < icons.size(); ++k) {
        if (icons[k] == a || icons[k] == b) take(icons[k], &(*state)[k]);
        else if (!same(icons[k], (*state)[k])) __builtin_trap();
    }
}

void run_functions(const std::vector<NodeId>& icons) {
    Snapshot state;
    for (NodeId x : icons) {
        const auto xi = static_cast<int32_t>(x);
        for (int fn : {31148, 31149, 31153, 31172, 31050, 31158}) call(fn, {integer(xi)});
        for (int list = 0; list < 3; ++list) {
            call(31150, {integer(xi), integer(list)});
            call(31152, {integer(xi), integer(list)});
            call(31155, {integer(xi), integer(2), integer(list)});
        }
        // The climbs, which meet the parent loops.
        call(31154, {integer(static_cast<int32_t>(icons[0])), integer(xi)});
        call(31157, {integer(xi)});
        for (SfConst c : {SFCONST_DISPLAY, SFCONST_RESPONSE}) {
            call(31314, {integer(xi), symbol(c)});
            call(31316, {integer(xi), symbol(c)});
        }
        snapshot(icons, &state);
        call(31317, {integer(xi), symbol(SFCONST_DISPLAY), point(320, 200)});
        check_only(icons, &state, x, x);
        for (NodeId y : icons) {
            const auto yi = static_cast<int32_t>(y);
            for (int fn : {31351, 31350, 31349}) {
                call(fn, {integer(xi), integer(yi)});
                check_only(icons, &state, x, y);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit([] {
        exobj_unregister();
        tk::tk_world_down();
    });
    tk::tk_world_up({exbr_register, exseq_register, [] { return exobj_register(); }}, 64 << 20);
    sfconst_init_symbols();
    sficon_install_all();
    dobj_set_handler(kKind, dobj_default_proc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    Reader r{data, size};
    size_t count = 0;
    uint8_t cut = 0;
    tk::IconTree tree = tree_of(&r, &count, &cut);
    tk::StoreImage image = tk::tk_tree_image(tree, false);
    cut_last_record(&image, number_of(count - 1), cut);
    if (tk::tk_open_running_bytes(tk::tk_store_build(image)) != 0) return 0;
    if (ex_new_state(nullptr) == 0) {
        std::vector<NodeId> icons{nd_make_id(OPEN_PIECE_SLOT, 1)};
        for (size_t i = 0; i < count; ++i) icons.push_back(nd_make_id(OPEN_PIECE_SLOT, number_of(i)));
        for (size_t i = 0; i < icons.size(); ++i) {
            uint8_t record[60] = {};
            const int32_t x = static_cast<int32_t>(10 * i);
            dobj_init_record(record, sizeof record, 0, 0, Rect{x, x, x + 40, x + 30});
            exobj_create(record, kKind, icons[i], 0, 2, 0);
        }
        run_functions(icons);
        ex_close_state();
        dml_free(exobj_display_list());
    }
    tk::tk_close_running();
    return 0;
}
