// List snapshots: a save and restore of nested and shared lists of every
// kind into moved slots, and damaged snapshots.
#include <cstring>
#include <map>
#include <set>

#include "env.h"

namespace scripttest {
namespace {

using Snapshots = ScriptEnv;

std::vector<uint8_t> snapshot(const ScriptValue& list) {
    uint32_t size = 0;
    // The snapshot comes back as a memory handle that belongs to the caller: the bytes are copied
    // into a vector while the block is locked, and then the block is unlocked and freed.
    MemHandle h = list_value_snapshot(&list, &size);
    EXPECT_NE(h, 0u);
    auto* p = static_cast<const uint8_t*>(mem_lock(h));
    std::vector<uint8_t> bytes(p, p + size);
    mem_unlock(h);
    mem_free(h);
    return bytes;
}

// The slot lies in bytes 2 to 5 of a list value. String values keep their storage kind in byte 2
// and their character-set mark in byte 3, so this reads a slot only when the value is a list.
int32_t slot_of(const ScriptValue& v) { return static_cast<int32_t>(mem_get_u32(v.bytes + 2)); }

// Saves every list reachable from the variables' values, by slot, the way
// the variable store's save pass does.
std::map<int32_t, std::vector<uint8_t>> save_all(const std::vector<ScriptValue>& roots) {
    // The map is also the mark of what has been visited: a slot already in it is skipped, so a
    // shared list is saved once and the walk ends. The values on the stack are plain copies for
    // which no reference is taken, and none is freed.
    std::map<int32_t, std::vector<uint8_t>> saved;
    std::vector<ScriptValue> todo(roots);
    while (!todo.empty()) {
        ScriptValue v = todo.back();
        todo.pop_back();
        if (saved.count(slot_of(v))) continue;
        saved[slot_of(v)] = snapshot(v);
        ListObject* l = list_value_object(&v);
        ScriptValue e;
        // The position goes in by address, so the call can move it on to the next item that is a
        // list; the increment then steps past that item.
        for (int32_t i = 1; list_object_ops(l)->next_list_item(l, &i, &e); ++i) todo.push_back(e);
    }
    return saved;
}

// Restores the variables' lists and every list nested in them.  Nested
// lists are restored through values of the walk's own, released once the
// restore has ended; slots are rewritten while the map exists.
void restore_all(std::vector<ScriptValue>& vars, const std::map<int32_t, std::vector<uint8_t>>& saved) {
    ASSERT_EQ(list_restore_begin(), 0);
    std::vector<ScriptValue> temps;
    std::set<int32_t> restored;
    std::vector<ScriptValue> walk;
    // A list held by two variables is restored once for each, since each variable frees its own
    // reference later, but it is walked only the first time. Until the slots are rewritten at the
    // end, the values carry their old slots, which are the keys of both saved and restored.
    for (ScriptValue& v : vars) {
        const std::vector<uint8_t>& s = saved.at(slot_of(v));
        ASSERT_EQ(list_value_restore(s.data(), static_cast<uint32_t>(s.size()), &v), 0);
        if (restored.insert(slot_of(v)).second) walk.push_back(v);
    }
    while (!walk.empty()) {
        ScriptValue v = walk.back();
        walk.pop_back();
        ListObject* l = list_value_object(&v);
        ASSERT_NE(l, nullptr);
        ScriptValue e;
        for (int32_t i = 1; list_object_ops(l)->next_list_item(l, &i, &e); ++i) {
            // A nested list is restored once, whether it was met first as a variable's list or
            // inside another list. Its old slot goes into the set before its own items are walked,
            // so lists that share items do not repeat the work.
            if (!restored.insert(slot_of(e)).second) continue;
            const std::vector<uint8_t>& s = saved.at(slot_of(e));
            ASSERT_EQ(list_value_restore(s.data(), static_cast<uint32_t>(s.size()), &e), 0);
            temps.push_back(e);
            walk.push_back(e);
        }
    }
    // During a restore list_value_is_current gives the new slot for a value that still has its old
    // one. The temporaries need it as much as the variables do, because freeing them below goes by
    // the slot.
    for (std::vector<ScriptValue>* group : {&vars, &temps})
        for (ScriptValue& v : *group) mem_put_u32(v.bytes + 2, static_cast<uint32_t>(list_value_is_current(&v)));
    list_restore_end();
    for (ScriptValue& t : temps) ev_value_free(&t);
}

TEST_F(Snapshots, RoundTripOfNestedAndSharedListsIntoMovedSlots) {
    const uint32_t scope = 0x00010000;
    ScriptValue inner = int_list({1});
    ScriptValue abc = text_value("abc"), sym = symbol_value("s"), block = text_value("a block string");
    list_value_append(&inner, &abc);
    list_value_append(&inner, &sym);
    ScriptValue rect, point;
    list_value_new(EV_RECT, 0, &rect);
    list_value_new(EV_POINT, 0, &point);
    for (int32_t i = 1; i <= 4; ++i) {
        ScriptValue v = int_value(i * 11);
        list_value_set_at(&rect, i, &v);
        list_value_set_at(&point, i, &v);
    }
    // The places in big matter further down: 1 is inner, 2 the rect, 3 the point, 4 is 2.5 and 5
    // is inner again.
    ScriptValue big = int_list({});
    for (ScriptValue* v : {&inner, &rect, &point}) list_value_append(&big, v);
    ScriptValue half = real_value(2.5);
    list_value_append(&big, &half);
    list_value_append(&big, &inner);   // shared within one list
    ScriptValue record;
    ev_value_set_record_text(&record, 12, 20);
    int replaced = 0;
    // Position 6 is just past the five elements, so the insert adds a placeholder at the end,
    // which the put then replaces with the record string.
    list_value_insert_at(&big, 6, &half);
    list_value_put_at(&big, 6, &record, &replaced);   // kept as a record string
    list_value_append(&big, &block);                   // a block: nothing in another run
    ev_value_free(&block);
    ScriptValue prop, event, a = symbol_value("a"), b = symbol_value("b"), x = symbol_value("x"), one = int_value(1);
    list_value_new(EV_PROPLIST, 0, &prop);
    list_value_add_prop(&prop, &a, &inner);
    list_value_add_prop(&prop, &b, &big);
    list_value_add_prop(&prop, &point, &one);   // a list as a name
    list_value_new(EV_EVENT, 0, &event);
    list_value_add_prop(&event, &x, &one);

    // Variables 1-6; variable 6 shares inner with variable 4.
    std::vector<ScriptValue> vars = {big, prop, event, inner, rect, inner};
    // The variables' values are plain struct copies, so inner stands there twice on a single
    // reference. The extra one pays for variable 6, as each of the six values is freed on its own.
    list_value_add_ref(&inner);
    // The holders are registered here and not again after the restore, so the variable ids heard
    // at the end of the test must have come out of the snapshots.
    for (size_t k = 0; k < vars.size(); ++k)
        list_value_hold_by_variable(scope, static_cast<uint16_t>(k + 1), &vars[k]);
    const std::string before = list_text(big) + list_text(prop) + list_text(event);
    std::set<int32_t> old_slots;
    auto saved = save_all(vars);
    for (auto& [slot, bytes] : saved) old_slots.insert(slot);
    // Six variables name five different lists, as inner is there twice; the sixth snapshot is the
    // point, reached through big.
    ASSERT_EQ(saved.size(), 6u);

    // The run ends; a new one has lists of its own before the restore.
    std::vector<ScriptValue> saved_vars = vars;
    // The texts and snapshots have been taken by now. The copies in saved_vars keep the old slots,
    // by which restore_all looks up the saved bytes.
    for (ScriptValue& v : vars) ev_value_free(&v);
    for (int32_t s : old_slots) {
        ScriptValue stale = saved_vars[0];
        mem_put_u32(stale.bytes + 2, static_cast<uint32_t>(s));
        EXPECT_EQ(list_value_is_current(&stale), 0);
    }
    // The fillers take slots before the restore starts, so the restored lists cannot all get their
    // old numbers back. Without them the check that something moved could fail.
    std::vector<ScriptValue> fillers;
    for (int k = 0; k < 3; ++k) fillers.push_back(int_list({k}));
    restore_all(saved_vars, saved);
    vars = saved_vars;

    EXPECT_EQ(list_text(vars[0]) + list_text(vars[1]) + list_text(vars[2]),
              [&] {
                  std::string s = before;
                  // The block's text is in the expected string twice, once in big and once in big
                  // as a property of prop, hence the loop. With its quotes it is 16 characters
                  // long; the two quotes put in its place cannot match again, so the search ends.
                  for (size_t at; (at = s.find("\"a block string\"")) != std::string::npos;)
                      s.replace(at, 16, "\"\"");   // the block became empty
                  return s;
              }());
    // One list in a new slot is enough; some may well land in a slot that another list had before.
    bool moved = false;
    for (const ScriptValue& v : vars) moved |= !old_slots.count(slot_of(v));
    EXPECT_TRUE(moved);
    EXPECT_EQ(slot_of(vars[3]), slot_of(vars[5]));   // still one list

    ScriptValue got;
    list_value_get_at(&vars[0], 6, &got);
    EXPECT_EQ(ev_text_kind(&got), EV_TEXT_INLINE);   // a copy of the record's text (not available: empty)
    ev_value_free(&got);

    // The restored lists are shared as before: a change to inner shows
    // everywhere and reaches every variable that holds it.
    notices().clear();
    ScriptValue nine = int_value(9);
    // The change is made through variable 4 alone. The first 14 characters of big's text then
    // cover inner's new 9, its "abc" and its symbol.
    ASSERT_EQ(list_value_set_at(&vars[3], 1, &nine), 0);
    EXPECT_EQ(list_text(vars[0]).substr(0, 14), "[[9, \"abc\", #s");
    EXPECT_NE(list_text(vars[1]).find("#a:[9,"), std::string::npos);
    // A set, because a variable may be told more than once. Variables 4 and 6 hold inner itself, 1
    // holds it through big and 2 through prop; the event and the rect do not contain it, so 3 and
    // 5 must stay silent.
    std::set<uint16_t> heard;
    for (auto& [s, id] : notices()) heard.insert(id);
    EXPECT_EQ(heard, (std::set<uint16_t>{1, 2, 4, 6}));
    // And no list can be put into one it holds.
    EXPECT_EQ(list_value_append(&vars[3], &vars[1]), EV_ERR_BAD);

    // Every reference is accounted for: releasing the variables and the
    // fillers frees everything (the leak check of the fixture).
    for (ScriptValue& v : vars) ev_value_free(&v);
    for (ScriptValue& f : fillers) ev_value_free(&f);
}

TEST_F(Snapshots, ListsKeptOnlyAsPropertyValuesComeBack) {
    ScriptValue p, a = symbol_value("a"), only = int_list({4, 5});
    list_value_new(EV_PROPLIST, 0, &p);
    list_value_add_prop(&p, &a, &only);
    // From here the property list has the one reference to [4, 5], so the walk can find that list
    // only by looking at property values.
    ev_value_free(&only);
    list_value_hold_by_variable(1, 1, &p);
    auto saved = save_all({p});
    EXPECT_EQ(saved.size(), 2u);
    // The copy is made before p is freed, since it has to carry the old slot into restore_all.
    std::vector<ScriptValue> vars = {p};
    ev_value_free(&p);
    restore_all(vars, saved);
    EXPECT_EQ(list_text(vars[0]), "[#a:[4, 5]]");
    ev_value_free(&vars[0]);
}

// A snapshot of [1, "ab"] held by one variable.
struct Base {
    std::vector<uint8_t> bytes;
    // The value as it was when saved. Its list has been freed by the time base_snapshot returns,
    // so it serves only to give a restore the type and the old slot.
    ScriptValue value;
};

Base base_snapshot() {
    ScriptValue l = int_list({1});
    ScriptValue ab = text_value("ab");
    list_value_append(&l, &ab);
    // The variable must hold the list while the snapshot is taken, or there would be no holder
    // entry in the bytes to damage. The hold is undone before the list is freed.
    list_value_hold_by_variable(3, 4, &l);
    Base b{snapshot(l), l};
    list_value_unhold_by_variable(3, 4, &l);
    ev_value_free(&l);
    return b;
}

TEST_F(Snapshots, DamagedSnapshotsAreRefused) {
    const Base base = base_snapshot();
    // The layout the cases rely on: a 13-byte header with the kind at 0, the holder bytes at 1,
    // the count at 5 and the element bytes at 9; then 8 bytes for the one holder, and 16 for each
    // of the two elements.
    ASSERT_EQ(base.bytes.size(), 13u + 8u + 32u);
    constexpr size_t kFirst = 21, kSecond = 37;   // the two elements
    using Bytes = std::vector<uint8_t>;
    // The sizes are chosen to get past simple checks. In the overflow case 0x10000001 elements of
    // 16 bytes make 0x100000010, whose low 32 bits are 16, just what the element bytes say; a
    // product kept in 32 bits would find them in agreement.
    struct Case {
        const char* what;
        // Works on copies of the bytes and of the value. Where a case tries another kind for its
        // own sake, it changes the value's type in byte 1 as well, so that a difference between
        // the two is not what gets refused.
        std::function<void(Bytes&, ScriptValue&)> damage;
        int want;
    } cases[] = {
        {"shorter than a header", [](Bytes& b, ScriptValue&) { b.resize(12); }, 8004},
        {"kind 4", [](Bytes& b, ScriptValue& v) { b[0] = 4; v.bytes[1] = 4; }, 8004},
        {"kind 10", [](Bytes& b, ScriptValue& v) { b[0] = 10; v.bytes[1] = 10; }, 8004},
        {"kind differs from the value's", [](Bytes& b, ScriptValue&) { b[0] = EV_PROPLIST; }, 8004},
        {"a property list without its values", [](Bytes& b, ScriptValue& v) { b[0] = EV_PROPLIST; v.bytes[1] = EV_PROPLIST; }, 8006},
        {"holder bytes not a multiple of 8", [](Bytes& b, ScriptValue&) { mem_put_u32(&b[1], 7); }, 8004},
        {"holder bytes past the end", [](Bytes& b, ScriptValue&) { mem_put_u32(&b[1], 0xFFFFFFF8u); }, 8004},
        {"too many elements", [](Bytes& b, ScriptValue&) { mem_put_u32(&b[5], 32768); mem_put_u32(&b[9], 16 * 32768); }, 8004},
        {"count against element bytes", [](Bytes& b, ScriptValue&) { mem_put_u32(&b[5], 3); }, 8006},
        {"element bytes against count", [](Bytes& b, ScriptValue&) { mem_put_u32(&b[9], 31); }, 8006},
        {"element bytes overflowing", [](Bytes& b, ScriptValue&) { mem_put_u32(&b[5], 0x10000001); mem_put_u32(&b[9], 16); }, 8004},
        {"one byte too many", [](Bytes& b, ScriptValue&) { b.push_back(0); }, 8006},
        {"one byte short", [](Bytes& b, ScriptValue&) { b.pop_back(); }, 8006},
        {"holder kind 3", [](Bytes& b, ScriptValue&) { b[13] = 3; }, 8004},
        {"holder kind 0", [](Bytes& b, ScriptValue&) { b[13] = 0; }, 8004},
        {"a reference element", [](Bytes& b, ScriptValue&) { b[kFirst + 1] = EV_REF; }, 8004},
        {"element type 10", [](Bytes& b, ScriptValue&) { b[kFirst + 1] = 10; }, 8004},
        {"reserved byte set", [](Bytes& b, ScriptValue&) { b[kFirst] = 1; }, 8004},
        {"inline text without its NUL", [](Bytes& b, ScriptValue&) { std::memset(&b[kSecond + 8], 'x', 8); }, 8004},
        {"storage kind 7", [](Bytes& b, ScriptValue&) { b[kSecond + 2] = 7; }, 8004},
        {"value slot 0", [](Bytes&, ScriptValue& v) { mem_put_u32(v.bytes + 2, 0); }, 8004},
        {"value slot past the store", [](Bytes&, ScriptValue& v) { mem_put_u32(v.bytes + 2, 40000); }, 8004},
        {"a rect of three", [](Bytes& b, ScriptValue& v) {
             // The buffer becomes 25 zero bytes, so kind, count and element bytes are written anew
             // and there are no holders. Three elements in 12 bytes make four bytes each, unlike
             // the 16 of a plain list.
             b.assign(13 + 12, 0);
             b[0] = EV_RECT;
             mem_put_u32(&b[5], 3);
             mem_put_u32(&b[9], 12);
             v.bytes[1] = EV_RECT;
         }, 8004},
    };
    for (const Case& c : cases) {
        Bytes bytes = base.bytes;
        ScriptValue value = base.value;
        c.damage(bytes, value);
        ASSERT_EQ(list_restore_begin(), 0);
        // EXPECT rather than ASSERT, so that a wrong result still reaches the end of this restore
        // and the remaining cases run.
        EXPECT_EQ(list_value_restore(bytes.data(), static_cast<uint32_t>(bytes.size()), &value), c.want) << c.what;
        list_restore_end();
    }
    // Outside a restore nothing is read.
    ScriptValue value = base.value;
    // The bytes are undamaged here; the refusal comes only from there being no restore under way.
    EXPECT_EQ(list_value_restore(base.bytes.data(), static_cast<uint32_t>(base.bytes.size()), &value), 8006);
}

TEST_F(Snapshots, HandlesAddressesAndUnknownSlotsBecomeEmpty) {
    Base base = base_snapshot();
    std::vector<uint8_t> bytes = base.bytes;
    // Element 1: a block string; element 2: a constant-text address.
    std::memset(&bytes[21], 0, 16);
    // The first element was the integer 1. It is now a string whose block handle, at byte 8 of the
    // element, is a made-up number that belongs to no block of this run.
    bytes[22] = EV_STRING;
    bytes[23] = EV_TEXT_BLOCK;
    mem_put_u32(&bytes[29], 0x1234);
    // Only the storage kind of "ab" changes. Such elements do not make the restore fail: it
    // returns 0 and each of them reads as empty text.
    bytes[37 + 2] = EV_TEXT_POINTER;
    ScriptValue value = base.value;
    ASSERT_EQ(list_restore_begin(), 0);
    ASSERT_EQ(list_value_restore(bytes.data(), static_cast<uint32_t>(bytes.size()), &value), 0);
    mem_put_u32(value.bytes + 2, static_cast<uint32_t>(list_value_is_current(&value)));
    list_restore_end();
    EXPECT_EQ(list_text(value), "[\"\", \"\"]");
    ev_value_free(&value);

    // A list element whose slot was never restored.
    ScriptValue holder = int_list({});
    ScriptValue stale = int_list({5});
    list_value_append(&holder, &stale);
    std::vector<uint8_t> s = snapshot(holder);
    // Keeps the holder's old slot. Only the holder is saved and restored, so its element names a
    // list that the restore never sees.
    ScriptValue old = holder;
    ev_value_free(&holder);
    ev_value_free(&stale);
    ASSERT_EQ(list_restore_begin(), 0);
    ASSERT_EQ(list_value_restore(s.data(), static_cast<uint32_t>(s.size()), &old), 0);
    mem_put_u32(old.bytes + 2, static_cast<uint32_t>(list_value_is_current(&old)));
    list_restore_end();
    EXPECT_EQ(list_text(old), "[\"\"]");
    ev_value_free(&old);
}

TEST_F(Snapshots, ALoopInSavedListsIsBroken) {
    // Two snapshots that name each other as elements: restored, one of the
    // two links is dropped, so no list contains itself.
    ScriptValue a = int_list({}), b = int_list({});
    list_value_append(&a, &b);
    std::vector<uint8_t> sa = snapshot(a), sb = snapshot(b);
    // b's saved form gets a as its element.
    std::vector<uint8_t> loop(13 + 16, 0);
    // The snapshot is put together by hand, because an append that closes a loop is refused: a
    // plain list, no holders, one element of 16 bytes.
    loop[0] = EV_LIST;
    mem_put_u32(&loop[5], 1);
    mem_put_u32(&loop[9], 16);
    // Copied while a is still alive, so the element carries the slot that va will be restored
    // from.
    std::memcpy(&loop[13], a.bytes, 16);
    ScriptValue va = a, vb = b;
    ev_value_free(&a);
    ev_value_free(&b);
    ASSERT_EQ(list_restore_begin(), 0);
    ASSERT_EQ(list_value_restore(sa.data(), static_cast<uint32_t>(sa.size()), &va), 0);
    ASSERT_EQ(list_value_restore(loop.data(), static_cast<uint32_t>(loop.size()), &vb), 0);
    mem_put_u32(va.bytes + 2, static_cast<uint32_t>(list_value_is_current(&va)));
    mem_put_u32(vb.bytes + 2, static_cast<uint32_t>(list_value_is_current(&vb)));
    list_restore_end();
    // The link from a to b is kept and the one from b back to a reads as empty text, so both texts
    // come to an end.
    EXPECT_EQ(list_text(va), "[[\"\"]]");
    EXPECT_EQ(list_text(vb), "[\"\"]");
    ev_value_free(&va);
    ev_value_free(&vb);
}

}  // namespace
}  // namespace scripttest
