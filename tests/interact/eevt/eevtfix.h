// The world of the external-event tests: a testkit piece run by the flow
// kernel with the module registered, and a double of the plug-in host whose
// senders count their references and note the replies they get.
#pragma once
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "../../flow/kernel/kernfix.h"
#include "flow/sficon.h"
#include "interact/eevt.h"
#include "script/exeval.h"
#include "script/sflist.h"
#include "script/svid.h"
#include "shell/symd.h"
#include "testkit/flowpiece.h"

namespace eevttest {

using namespace kerntest;

// Sets up a running piece with event-response icons next to a fake plug-in host kept in one static
// HostState. SetUp fills that state with three senders, registers the module and installs the
// callbacks of double_host. A test then calls build to start the piece and post to raise events,
// and judges the outcome by the queue, the noted replies and the refs counts. Senders cross the
// interface as EevtSender pointers that are really DoubleSender pointers. TearDown closes the
// script state first and clears the host only after the module is unregistered.
constexpr uint8_t kSprite = 14;
constexpr uint8_t kEventResponse = 12;
// Icon numbers inside the piece. kBall and kBox are also the keys of HostState::sprites, so the
// tree and the double host must use the same numbers.
constexpr uint16_t kAsk = 2, kOnClick = 3, kOnSprite = 4, kBall = 9, kBox = 10, kReader = 11, kFlusher = 12;
// The literal is above the largest int32_t, so the cast turns it into the negative number that
// value_to_runtime returns for an argument of type 99.
constexpr int32_t kConvertFails = static_cast<int32_t>(0x80040005);

struct Reply {
    std::string event;
    // The payload of the reply's value, read as signed.
    int32_t value;
    int32_t reference;
};

// A sender of the double host.  Its tables hold entries "name|description|arg,arg\n".
struct DoubleSender {
    std::string name;
    // Kept apart because the host answers for them through two callbacks; a test can give a sender
    // events in one table only.
    std::string class_table, instance_table;
    bool name_fails = false;
    bool fill_without_nul = false;   // writes the whole buffer, no NUL
    // Starts at 1 for the fixture's own hold. Creating a sender, looking up a sprite and posting
    // each add one and sender_release takes one, so a count back at 1 means every reference handed
    // out was returned.
    int refs = 1;
    std::vector<Reply> replies;
};

struct HostState {
    // A deque, because push_back leaves existing elements where they are: plux, sprites and the
    // fixture's members all point into it.
    std::deque<DoubleSender> senders;
    std::vector<DoubleSender*> plux;
    std::map<uint16_t, DoubleSender*> sprites;   // by icon number
};
// One shared instance, since the host callbacks capture nothing and need a fixed place to find the
// senders.
inline HostState& dhost() {
    static HostState h;
    return h;
}

// Valid only for pointers that as_sender made; nothing checks this.
inline DoubleSender* of(EevtSender* s) { return reinterpret_cast<DoubleSender*>(s); }
inline EevtSender* as_sender(DoubleSender* s) { return reinterpret_cast<EevtSender*>(s); }

// Returns 0 on success and 1 when there is no room even for the NUL. Longer text is cut and still
// ended: "Clicked" into a buffer of 4 leaves "Cli" and the NUL.
inline int32_t write_text(const DoubleSender* s, const std::string& text, char* buffer, int32_t size) {
    if (size < 1) return 1;
    if (s->fill_without_nul) {
        std::memset(buffer, 'x', static_cast<size_t>(size));
        return 0;
    }
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return 0;
}

// Starts with one empty part, so empty input gives one empty string and a separator at the end
// gives an empty last part: "Released|Let go|" splits into three.
inline std::vector<std::string> split(const std::string& s, char c) {
    std::vector<std::string> out(1);
    for (char ch : s) {
        if (ch == c) out.emplace_back();
        else out.back() += ch;
    }
    return out;
}

// Reads the line at *offset and moves *offset past it, so repeated calls walk the table. In
// Clicker's table the first line takes 20 characters with its newline, and the offset goes from 0
// to 20, the start of "Released". Returns 0 at the end of the table.
inline int parse_entry(const char* text, int32_t length, int32_t* offset, EventDescription* out) {
    if (*offset >= length) return 0;
    const char* start = text + *offset;
    const char* end = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(length - *offset)));
    // A last line may lack its newline; it then ends with the table, and the offset stops at
    // length instead of one beyond.
    if (!end) end = text + length;
    const std::vector<std::string> parts = split(std::string(start, end), '|');
    *offset = static_cast<int32_t>(end - text) + (end < text + length ? 1 : 0);
    // A line without a '|' is no entry. The offset has already moved past it by now.
    if (parts.size() < 2) return 0;
    eevt_desc_set_name(out, parts[0].c_str());
    eevt_desc_set_description(out, parts[1].c_str());
    // The empty check matters: split would turn an empty third part into one argument with an
    // empty name, where "Released" must have none.
    std::vector<std::string> args = parts.size() > 2 && !parts[2].empty() ? split(parts[2], ',') : std::vector<std::string>{};
    eevt_desc_set_arg_count(out, static_cast<int32_t>(args.size()));
    for (size_t i = 0; i < args.size(); ++i) eevt_desc_set_arg_name(out, static_cast<int32_t>(i), args[i].c_str());
    return 1;
}

inline EevtHost double_host() {
    EevtHost h;
    h.value_to_runtime = [](const EevtValue* v, ScriptValue* out) -> int32_t {
        // Type 99 is the double's own mark for a value that can't be converted; out is left
        // unwritten.
        if (v->type == 99) return kConvertFails;
        ev_value_set_int(static_cast<int32_t>(v->payload), out);
        return 0;
    };
    h.value_from_runtime = [](const ScriptValue* v, EevtValue* out) -> int32_t {
        ScriptValue c;
        ev_value_clear(&c);
        // Converts a copy, because ev_value_convert works in place and the caller's value must
        // keep its type. The copy is freed once its number is taken.
        ev_value_copy(&c, v);
        ev_value_convert(&c, EV_INT);
        *out = {1, static_cast<uint32_t>(ev_get_int(&c))};
        ev_value_free(&c);
        return 0;
    };
    h.sender_class_events = [](EevtSender* s, char* b, int32_t n) { return write_text(of(s), of(s)->class_table, b, n); };
    h.sender_instance_events = [](EevtSender* s, char* b, int32_t n) {
        return write_text(of(s), of(s)->instance_table, b, n);
    };
    h.sender_name = [](EevtSender* s, char* b, int32_t n) -> int32_t {
        return of(s)->name_fails ? 1 : write_text(of(s), of(s)->name, b, n);
    };
    // Turns the symbol back into its name, so tests can compare replies as plain text.
    h.sender_reply = [](EevtSender* s, uint32_t symbol, const EevtValue* v, int32_t ref) -> int32_t {
        char name[256] = {};
        symd_get_name(symd_global(), symbol, name, sizeof name);
        of(s)->replies.push_back({name, static_cast<int32_t>(v->payload), ref});
        return 0;
    };
    // Only counts. The deque owns the sender, so it stays readable at a count of zero, and one
    // release too many shows as a lower number.
    h.sender_release = [](EevtSender* s) { --of(s)->refs; };
    h.plux_sender_count = [] { return static_cast<int32_t>(dhost().plux.size()); };
    // The index counts from 0 and must be below plux_sender_count. The caller receives a reference
    // of its own.
    h.plux_sender_create = [](int32_t i) -> EevtSender* {
        DoubleSender* s = dhost().plux[static_cast<size_t>(i)];
        ++s->refs;
        return as_sender(s);
    };
    h.sprite_sender = [](NodeId icon) -> EevtSender* {
        // The low 16 bits of a node id are the icon number. An icon with no sprite sender gives
        // null, and no reference is counted.
        auto it = dhost().sprites.find(static_cast<uint16_t>(icon & 0xFFFF));
        if (it == dhost().sprites.end()) return nullptr;
        ++it->second->refs;
        return as_sender(it->second);
    };
    h.parse_entry = parse_entry;
    return h;
}

// A subscription attribute: sender items of {sender, event names}.
struct SubSender {
    // Only one of name and icon is written, chosen by the attribute's tag; the other is ignored.
    std::string name;    // attribute 77
    uint16_t icon = 0;   // attribute 78
    std::vector<std::string> events;
};

// Writes tag, size and data, then pads to an even length. The size leaves out the pad: three bytes
// of data after an even start take 2 + 2 + 3 + 1 bytes, with 3 as the size.
inline void tagged_item(TkBytes& b, uint16_t tag, const TkBytes& data) {
    b.u16(tag).u16(static_cast<uint32_t>(data.size())).raw(data.bytes().data(), data.size()).pad_even();
}

// Each sender becomes one item numbered from 1, holding its name or icon as item 1 and its event
// names as items 2, 3 and so on. A zero tag ends both the inner and the outer list. An empty list
// of events writes just the sender, which stands for any event.
inline tk::TreeAttr subscriptions(uint16_t tag, std::vector<SubSender> senders) {
    // Captures by value, since the writer is called after this function has returned.
    return {tag, [tag, senders](TkBytes& b) {
                uint16_t k = 1;
                for (const SubSender& s : senders) {
                    // The nested buffers take the byte order of b; otherwise their numbers would
                    // disagree with the image around them.
                    TkBytes inner(b.other_order()), who(b.other_order());
                    if (tag == EEVT_ATTR_BY_ICON) who.u16(s.icon);
                    else who.text(s.name.c_str());
                    tagged_item(inner, 1, who);
                    uint16_t e = 2;
                    for (const std::string& name : s.events) {
                        TkBytes t(b.other_order());
                        t.text(name.c_str());
                        tagged_item(inner, e++, t);
                    }
                    inner.u16(0);
                    tagged_item(b, k++, inner);
                }
                b.u16(0);
            }};
}

class EevtWorld : public KernelTest {
protected:
    DoubleSender* clicker = nullptr;   // Plux sender 2
    DoubleSender* ball = nullptr;      // the sprite of icon 9
    DoubleSender* box = nullptr;       // the sprite of icon 10

    void SetUp() override {
        KernelTest::SetUp();
        // Must come before the senders are added: it drops the previous test's senders with their
        // counts and replies, and ends the life of pointers to them.
        dhost() = HostState{};
        // Covers events with two, no and three arguments.
        clicker = add_sender("Clicker", "Clicked|A click|x,y\nReleased|Let go|\nMoved|It moved|dx,dy,dz\n");
        ball = add_sender("Ball", "");
        ball->instance_table = "Bounce|It bounced|height\n";
        box = add_sender("Box", "");
        dhost().plux.push_back(clicker);
        dhost().sprites[kBall] = ball;
        dhost().sprites[kBox] = box;
        ASSERT_EQ(eevt_register(), 0);
        sfbackdoor_install();
        sflist_install();
        EevtHost h = double_host();
        eevt_set_host(&h);
    }
    // The script state closes while the module and the host are still in place, so values it lets
    // go of can still reach them.
    void TearDown() override {
        ex_close_state();
        eevt_unregister();
        eevt_set_host(nullptr);
        KernelTest::TearDown();
    }

    // The pointer stays good until the next SetUp replaces the host state.
    static DoubleSender* add_sender(const std::string& name, const std::string& table) {
        dhost().senders.push_back({});
        DoubleSender* s = &dhost().senders.back();
        s->name = name;
        s->class_table = table;
        return s;
    }

    // Root Map 1: Interaction 2 with Event responses 3 (Plux Clicker's
    // "Clicked") and 4 (sprite 9's "Bounce", and any event of Plux Other),
    // Sprite icons 9 and 10, Calculations 11 and 12 with the given code.
    tk::IconTree piece(const std::string& reader = "n := 0", const std::string& flusher = "m := 0") {
        tk::IconTree t = tree();
        t.add(kAsk, kInteraction, 1, 2, "Ask");
        // This response sets m to 1 and the sprite's sets it to 2, so a test can tell which one
        // ran; the default flusher code puts m back to 0.
        tk::TreeIcon& click = calc(t, kOnClick, kAsk, "m := 1");
        click.response = kEventResponse;
        // The subscription says "Plux Clicker", while the sender itself reports just "Clicker".
        click.attrs.push_back(subscriptions(EEVT_ATTR_BY_NAME, {{"Plux Clicker", 0, {"Clicked"}}}));
        tk::TreeIcon& sprite = calc(t, kOnSprite, kAsk, "m := 2");
        sprite.response = kEventResponse;
        sprite.attrs.push_back(subscriptions(EEVT_ATTR_BY_ICON, {{"", kBall, {"Bounce"}}}));
        sprite.attrs.push_back(subscriptions(EEVT_ATTR_BY_NAME, {{"Plux Other", 0, {}}}));
        for (uint16_t n : {kBall, kBox}) {
            tk::TreeIcon& s = t.add(n, kSprite, 1, 2, n == kBall ? "Ball" : "Box");
            s.attrs.push_back(tk::tk_attr_bytes(74, {'b', 'a', 'l', 'l', 0, 0}));
        }
        calc(t, kReader, 1, reader);
        calc(t, kFlusher, 1, flusher);
        return t;
    }
    void build(const std::string& reader = "n := 0", const std::string& flusher = "m := 0") {
        tk::IconTree t = piece(reader, flusher);
        start(t);
    }

    static uint32_t sym(const char* name) { return symd_intern(symd_global(), name); }

    // Posts with a new reference of the sender, as the plug-in host does.
    static int32_t post(DoubleSender* s, const char* event, std::vector<EevtValue> args = {}, NodeId icon = 0,
                        int reply = 0, int32_t reference = 0) {
        // The post gives this reference away, so the count returns to its earlier value only when
        // the receiver releases it.
        ++s->refs;
        // An empty event name is posted as symbol 0 rather than as an interned empty string.
        return eevt_post_event(event[0] ? sym(event) : 0, as_sender(s), args.data(),
                               static_cast<int32_t>(args.size()), reference, reply, icon);
    }

    // Element i (1-based) of the queue, owned by the caller.
    static ScriptValue queued(int32_t i) {
        ScriptValue q, e;
        eevt_get_queue(&q);
        ev_value_clear(&e);
        list_value_get_at(&q, i, &e);
        ev_value_free(&q);
        return e;
    }

    // The event's keys in order, and its values as text.
    static std::vector<std::string> keys(const ScriptValue* event) {
        std::vector<std::string> out;
        // List positions run from 1 up to and including the count.
        for (int32_t i = 1; i <= list_value_count(event); ++i) {
            ScriptValue name;
            list_value_name_at(event, i, &name);
            char text[256] = {};
            symd_get_name(symd_global(), ev_get_word(&name), text, sizeof text);
            out.push_back(text);
            ev_value_free(&name);
        }
        return out;
    }
    // Gives -12345 when the key is absent and -999 when its value is no integer, so the two
    // failures can be told apart.
    static int32_t field(const ScriptValue* event, const char* key) {
        ScriptValue name, v;
        ev_value_set_symbol(sym(key), &name);
        if (list_value_get_prop(event, &name, &v)) return -12345;
        const int32_t n = ev_type(&v) == EV_INT ? ev_get_int(&v) : -999;
        ev_value_free(&v);
        return n;
    }
    static std::string text_field(const ScriptValue* event, const char* key) {
        ScriptValue name, v;
        ev_value_set_symbol(sym(key), &name);
        if (list_value_get_prop(event, &name, &v)) return "<none>";
        std::string s;
        if (ev_type(&v) == EV_SYMBOL) {
            char text[256] = {};
            symd_get_name(symd_global(), ev_get_word(&v), text, sizeof text);
            s = text;
        } else if (ev_type(&v) == EV_STRING) {
            // The text is copied into s before the value is unlocked and freed.
            s = exvar_lock_text(&v);
            exvar_unlock_text(&v);
        }
        ev_value_free(&v);
        return s;
    }

    static void set_suspended(int32_t n) {
        ScriptValue v;
        ev_value_set_int(n, &v);
        exvar_set_value(1u << 16, SVID_EventsSuspended, 0, &v);
    }
    static int32_t suspended_value() {
        ScriptValue v;
        sysvar_get_value(1u << 16, SVID_EventsSuspended, 0, &v);
        // Converts first, so the number can be read whatever type the variable hands back.
        ev_value_convert(&v, EV_INT);
        const int32_t n = ev_get_int(&v);
        ev_value_free(&v);
        return n;
    }

    // BackDoor 12 with the values after the selector.
    static ScriptValue catalogue(std::vector<int32_t> args) {
        // Takes integers only. The result belongs to the caller; catalogue_int and catalogue_text
        // free it themselves.
        std::vector<ScriptValue> argv(args.size());
        for (size_t i = 0; i < args.size(); ++i) ev_value_set_int(args[i], &argv[i]);
        ScriptValue r;
        ev_value_clear(&r);
        eevt_catalogue(&r, static_cast<int>(argv.size()), argv.data());
        return r;
    }
    static int32_t catalogue_int(std::vector<int32_t> args) {
        ScriptValue r = catalogue(std::move(args));
        const int32_t n = ev_type(&r) == EV_INT ? ev_get_int(&r) : -999;
        ev_value_free(&r);
        return n;
    }
    static std::string catalogue_text(std::vector<int32_t> args) {
        ScriptValue r = catalogue(std::move(args));
        // The text is copied here, so it outlives the unlock and the free below. A result of
        // another type gives "<not text>".
        std::string s = ev_type(&r) == EV_STRING ? exvar_lock_text(&r) : "<not text>";
        if (ev_type(&r) == EV_STRING) exvar_unlock_text(&r);
        ev_value_free(&r);
        return s;
    }
};

}  // namespace eevttest
