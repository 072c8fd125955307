// External events over outside data: an Event response of a testkit piece
// whose subscription attributes 77 and 78 come from the input, written in
// either byte order (so the other order goes through the converter), then
// tested, changed (catalogue op 6, adding and removing) and asked again
// (ops 5-7); the active-list record of the variable store, restored and
// saved again; and a double sender whose event table and name come from
// the input, posting up to 40 arguments whose names the table declares.
//
// Input: a flag byte (bit 0: the other byte order), then length-prefixed
// parts (u16 length, then the bytes) in the order of Part below.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/parts.h"
#include "interact/eevt.h"
#include "script/exstate.h"
#include "script/list.h"
#include "shell/symd.h"
#include "store/nd.h"
#include "store/open.h"
#include "testkit/icontree.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

namespace {

// Splits the input into seven parts and runs the external-event code over them. Two become
// attributes of the response icon that piece() builds, the sender's table and name are handed out
// by the host callbacks, and the rest drive subscriptions(), active_record() and posts(), in that
// order, once the piece is open and a state exists. The callbacks capture nothing, so the parts
// and the sender live in globals. One object plays every sender, and its reference count must be
// back at 1 when the state has closed.
enum Part : int { ATTR_77, ATTR_78, NAMES, ACTIVE, TABLE, SENDER_NAME, POSTS, PART_COUNT };
constexpr uint16_t kAsk = 7, kResponse = 8, kSpriteA = 9, kSpriteB = 10;

std::vector<uint8_t> g_parts[PART_COUNT];

void decode(const uint8_t* data, size_t size, uint8_t* flags) {
    fuzz_split_parts(data, size, flags, g_parts, PART_COUNT);
}

// The double sender: its tables and name are the input's, written without
// regard to the buffer's NUL; its references are counted.
struct Sender {
    // The 1 is the harness's own reference. Each sender given out or posted adds one, and
    // sender_release takes one off.
    int refs = 1;
    int replies = 0;
} g_sender;

int32_t write(const std::vector<uint8_t>& part, char* buffer, int32_t size) {
    if (size < 1) return 1;
    const size_t n = part.size() < static_cast<size_t>(size) ? part.size() : static_cast<size_t>(size);
    if (n) std::memcpy(buffer, part.data(), n);
    // The NUL is written only if there is room: with size 4, "abc" is terminated, but "abcd" fills
    // the buffer and has no end mark.
    if (n < static_cast<size_t>(size)) buffer[n] = 0;
    return 0;
}

// Entries "name|description|arg,arg..." a line, parsed within the bytes.
int parse(const char* text, int32_t length, int32_t* offset, EventDescription* out) {
    if (*offset < 0 || *offset >= length) return 0;
    const char* start = text + *offset;
    const auto* end = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(length - *offset)));
    // A last line without a newline ends at length, which leaves the offset at length + 1, so the
    // next call returns 0. The search goes by length because the text may have no NUL.
    if (!end) end = text + length;
    *offset = static_cast<int32_t>(end - text) + 1;
    std::string fields[3];
    int f = 0;
    for (const char* p = start; p < end; ++p) {
        if (*p == '|' && f < 2) ++f;
        else fields[f] += *p;
    }
    eevt_desc_set_name(out, fields[0].c_str());
    eevt_desc_set_description(out, fields[1].c_str());
    int32_t n = 0;
    std::string arg;
    // Runs one step past the end to flush the last name: "x,y" gives 2 arguments. An empty field
    // still gives 1, with an empty name.
    for (size_t i = 0; i <= fields[2].size(); ++i) {
        if (i == fields[2].size() || fields[2][i] == ',') {
            eevt_desc_set_arg_name(out, n++, arg.c_str());
            arg.clear();
        } else {
            arg += fields[2][i];
        }
    }
    eevt_desc_set_arg_count(out, n);
    return 1;
}

EevtSender* sender() { return reinterpret_cast<EevtSender*>(&g_sender); }

void install_host() {
    EevtHost h;
    h.value_to_runtime = [](const EevtValue* v, ScriptValue* out) -> int32_t {
        // A posted argument takes its type from an input byte, so 0xFF lets the input choose a
        // failed conversion.
        if (v->type == 0xFF) return static_cast<int32_t>(0x80040005);
        ev_value_set_int(static_cast<int32_t>(v->payload), out);
        return 0;
    };
    h.value_from_runtime = [](const ScriptValue*, EevtValue* out) -> int32_t {
        *out = {1, 0};
        return 0;
    };
    h.sender_class_events = [](EevtSender*, char* b, int32_t n) { return write(g_parts[TABLE], b, n); };
    h.sender_instance_events = [](EevtSender*, char* b, int32_t n) { return write(g_parts[TABLE], b, n); };
    h.sender_name = [](EevtSender*, char* b, int32_t n) { return write(g_parts[SENDER_NAME], b, n); };
    h.sender_reply = [](EevtSender*, uint32_t, const EevtValue*, int32_t) -> int32_t {
        ++g_sender.replies;
        return 0;
    };
    h.sender_release = [](EevtSender*) { --g_sender.refs; };
    h.plux_sender_count = [] { return 1; };
    h.plux_sender_create = [](int32_t) {
        ++g_sender.refs;
        return sender();
    };
    h.sprite_sender = [](NodeId) {
        ++g_sender.refs;
        return sender();
    };
    h.parse_entry = parse;
    eevt_set_host(&h);
}

tk::IconTree piece() {
    tk::IconTree t;
    t.add(1, 6);
    t.add(kAsk, 4, 1, 2, "Ask");
    tk::TreeIcon& r = t.add(kResponse, 6, kAsk, 2, "On event");
    r.response = 12;
    for (int k : {0, 1}) {
        const std::vector<uint8_t> bytes = g_parts[k == 0 ? ATTR_77 : ATTR_78];
        if (bytes.empty()) continue;
        // The bytes are captured by value because the writer is kept in the tree and runs when the
        // image is built, after this loop's copy is gone.
        r.attrs.push_back({static_cast<uint16_t>(k == 0 ? 77 : 78), [bytes](TkBytes& d) {
                               d.raw(bytes.data(), bytes.size());
                               d.pad_even();
                           }});
    }
    for (uint16_t n : {kSpriteA, kSpriteB}) {
        tk::TreeIcon& s = t.add(n, 14, 1, 2, n == kSpriteA ? "Ball" : "Box");
        s.attrs.push_back({74, [](TkBytes& d) { d.text("ball"); }});
    }
    return t;
}

uint32_t g_sink = 0;

// The first number is the catalogue op. argv holds five values, so a caller may pass no more than
// that; an answer that is not an integer counts as 0.
int32_t ask(std::initializer_list<int32_t> args) {
    ScriptValue argv[5], result;
    int argc = 0;
    for (int32_t a : args) ev_value_set_int(a, &argv[argc++]);
    ev_value_clear(&result);
    eevt_catalogue(&result, argc, argv);
    const int32_t n = ev_type(&result) == EV_INT ? ev_get_int(&result) : 0;
    ev_value_free(&result);
    return n;
}

// Subscriptions: tested, changed and tested again, for each sender.
void subscriptions() {
    const auto response = static_cast<int32_t>(nd_make_id(OPEN_PIECE_SLOT, kResponse));
    const std::vector<uint8_t>& names = g_parts[NAMES];
    for (size_t k = 0; k + 1 < names.size() && k < 64; k += 2) {
        // The sender runs from -1 to 2 and the event from -4 to 4, as the remainder keeps the
        // sign: 0xFE is -2 and stays -2. Bits 7 and 0 of the first byte also serve as the flags of
        // ops 6 and 7 below, so 0x82 means sender 1, op 6 flag set, op 7 flag clear.
        const int32_t who = names[k] % 4 - 1, event = static_cast<int8_t>(names[k + 1]) % 5;
        g_sink += static_cast<uint32_t>(ask({5, response, who, event}));
        ask({6, response, who, event, names[k] & 0x80});
        g_sink += static_cast<uint32_t>(ask({5, response, who, event}));
        ask({7, response, 0, 0, names[k] & 1});
    }
    for (int32_t who = 0; who < 4; ++who) g_sink += static_cast<uint32_t>(ask({2, 0, who})) + static_cast<uint32_t>(ask({5, response, who, -1}));
}

void active_record() {
    const std::vector<uint8_t>& a = g_parts[ACTIVE];
    eevt_restore_active(a.empty() ? nullptr : a.data(), static_cast<uint32_t>(a.size()));
    MemHandle block = 0;
    uint32_t size = 0;
    if (eevt_save_active(&block, &size) && block) {
        // What was saved restores to the same list.
        std::vector<uint8_t> copy(size);
        std::memcpy(copy.data(), mem_lock(block), size);
        mem_unlock(block);
        mem_free(block);
        eevt_restore_active(copy.data(), size);
        MemHandle again = 0;
        uint32_t size2 = 0;
        eevt_save_active(&again, &size2);
        // The sizes are compared first, so memcmp reads size bytes only when both blocks have that
        // many. The lock taken here is undone below.
        if (size2 != size || (again && std::memcmp(mem_lock(again), copy.data(), size) != 0)) __builtin_trap();
        if (again) {
            mem_unlock(again);
            mem_free(again);
        }
    }
}

void posts() {
    const std::vector<uint8_t>& p = g_parts[POSTS];
    eevt_activate_response(nd_make_id(OPEN_PIECE_SLOT, kResponse));
    size_t at = 0;
    while (at + 2 <= p.size()) {
        const int count = p[at] % 41;
        // A multiple of 8 gives an empty name, otherwise the length is 1 to 7: byte 8 gives 0,
        // byte 7 gives 1 and byte 6 gives 7.
        const size_t want = p[at + 1] % 8 ? 1 + p[at + 1] % 7 : 0;
        at += 2;
        const size_t n = want < p.size() - at ? want : p.size() - at;
        const std::string event(reinterpret_cast<const char*>(p.data() + at), n);
        at += n;
        std::vector<EevtValue> args(static_cast<size_t>(count));
        // Braces evaluate left to right, so the payload is the position after the byte just read.
        // Once the input ends, the type is 0 and the payload stops changing.
        for (EevtValue& v : args) v = {at < p.size() ? p[at++] : 0u, static_cast<uint32_t>(at)};
        const uint32_t symbol = event.empty() ? 0 : symd_intern(symd_global(), event.c_str());
        // The post hands this reference over, so it is counted before the call; otherwise the
        // final check for 1 would fail.
        ++g_sender.refs;
        g_sink += static_cast<uint32_t>(eevt_post_event(symbol, sender(), args.data(), count, 7, count & 1,
                                                        count & 2 ? nd_make_id(OPEN_PIECE_SLOT, kSpriteA) : 0));
        // Other counts leave their event waiting, so the queue can grow before a later dispatch or
        // the read below.
        if (count % 3 == 0) eevt_dispatch();
    }
    ScriptValue q, e, v;
    eevt_get_queue(&q);
    if (list_value_get_at(&q, 1, &e) == 0) {
        ev_value_set_int(1, &v);
        eevt_send_reply(&e, &v);
        ev_value_free(&e);
    }
    ev_value_free(&q);
    // Events still queued may hold sender references, so the queue is emptied before the count is
    // checked.
    eevt_flush_queue();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit([] {
        eevt_unregister();
        tk::tk_world_down();
    });
    tk::tk_world_up({eevt_register}, 64 << 20);
    install_host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    uint8_t flags = 0;
    decode(data, size, &flags);
    tk::IconTree tree = piece();
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, flags & 1))) != 0) return 0;
    // The counters outlive an input, so each run starts again from one reference.
    g_sender = Sender{};
    if (ex_new_state(nullptr) == 0) {
        subscriptions();
        active_record();
        posts();
        ex_close_state();
        // Every reference handed over came back.
        if (g_sender.refs != 1) __builtin_trap();
    }
    tk::tk_close_running();
    return 0;
}
