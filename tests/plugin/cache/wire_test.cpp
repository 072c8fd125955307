// What the Plux scanner says of a file, as the player takes it: a whole
// answer goes into the file's own Plux records (keys, nested records,
// registrations in their order, no registration left to run), and an
// answer that is cut, too long or inconsistent anywhere is refused whole.
#include <cstring>

#include "plugin/pluxwire.h"
#include "tests/plugin/cache/cachefix.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The interface id put into the class-info tables below.
const VeaGuid kIidRegistration = VEA_IID_REGISTRATION;

// Bytes of the wire, written by hand.
struct W {
    Bytes b;
    // Keeps the low eight bits only, which lets u16 and u32 pass shifted values without masking.
    // Returning the writer allows chained calls.
    W& u8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // Low byte first: 0x0102 becomes 02 01, and through u32 0x01020304 becomes 04 03 02 01.
    W& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    W& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    W& raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    // One entry: name (its NUL added), type, value bytes.
    W& entry(const std::string& name, uint32_t type, const Bytes& value) {
        // The length counts the NUL: "Depth" is written as 06 00, six bytes of name, then the type
        // byte. c_str() guarantees that the extra byte can be read.
        u16(static_cast<uint32_t>(name.size() + 1)).raw(name.c_str(), name.size() + 1).u8(type);
        // The size has 16 bits, so a value above 65535 bytes would announce less than it carries;
        // the values used here are far shorter.
        return u16(static_cast<uint32_t>(value.size())).raw(value.data(), value.size());
    }
};

// A class-info table of one class and its end record.
Bytes class_table(const VeaGuid& iid) {
    // Zero initialisation makes the second element the end record; only the first is filled in.
    VeaClassInfo t[2] = {};
    t[0].class_id = cachetest::kClassA;
    t[0].interface_id = iid;
    Bytes b(sizeof t);
    // The table travels as the plain memory image of the structures, so its layout is the one
    // VeaClassInfo has in this build.
    std::memcpy(b.data(), t, sizeof t);
    return b;
}

Bytes guid_bytes(const VeaGuid& g) {
    Bytes b(16);
    std::memcpy(b.data(), &g, 16);
    return b;
}

// A whole answer for one Plux: its table and a key of its own, a nested
// record, and two registrations.
W good_answer() {
    W w;
    // The answer opens with the number of Plux in 32 bits, then for each Plux a byte that says
    // whether it registered.
    w.u32(1).u8(1);
    // A record starts with its number of entries in 16 bits: the table, the flag and the nested
    // record. What the nested record holds is not counted here.
    w.u16(3);
    w.entry("PluxClassInfo", VEA_TYPE_BYTES, class_table(kIidRegistration));
    w.entry("AlwaysCallRegister", VEA_TYPE_FLAG, {1});
    // Written without entry(), since a nested record has a size of 0 and its content follows as
    // another count with entries. The 5 includes the NUL of "Nest".
    w.u16(5).raw("Nest", 5).u8(VEA_TYPE_DICT).u16(0);   // a nested record...
    w.u16(1).entry("Depth", VEA_TYPE_INT32, {7, 0, 0, 0});   // ...of one entry
    // The registrations follow the record: their number in 32 bits, then one record for each.
    w.u32(2);
    for (uint8_t n : {1, 2}) {
        w.u16(2);
        w.entry("ClassID", VEA_TYPE_GUID, guid_bytes(cachetest::kClassA));
        // Gives the texts "t1" and "t2", three bytes each with the NUL, so that a test can tell
        // the order of the registrations.
        w.entry("msgTable", VEA_TYPE_TEXT, {'t', static_cast<uint8_t>('0' + n), 0});
    }
    return w;
}

// Builds the chain of folder, file and Plux records by hand, so that an answer can be decoded
// without a scan or a real library.
class PluxWire : public ::testing::Test {
protected:
    VeaRuntime* rt = nullptr;
    PluxCacheManager* m = nullptr;
    VeaDict* file = nullptr;
    VeaDict* plux = nullptr;
    void SetUp() override {
        ASSERT_EQ(veak_runtime_create(nullptr, nullptr, &cachetest::kHost, VEAK_NO_PROGRESS, &rt), VEA_OK);
        // The runtime hands out the manager under its general type; the record helpers and the
        // decoder take the cache manager and its root.
        m = reinterpret_cast<PluxCacheManager*>(rt->manager);
        VeaDict* folder = nullptr;
        // Each record goes into a list of the one before it, so this order is fixed: folder, then
        // file, then Plux.
        ASSERT_EQ(plux_new_record(m, m->root, PLUX_CAP_FOLDER, &folder), VEA_OK);
        ASSERT_EQ(plux_new_record(m, plux_list_of(folder, pluxkey::FileList), PLUX_CAP_FILE, &file), VEA_OK);
        ASSERT_EQ(plux_new_record(m, plux_list_of(file, pluxkey::PluxList), PLUX_CAP_PLUX, &plux), VEA_OK);
        // Set beforehand so that a test can see a good answer clear it.
        plux_put_flag(plux, pluxkey::Needs, 1);
    }
    // Destroying the runtime is the only cleanup; the tests release neither file nor plux
    // themselves.
    void TearDown() override { veak_runtime_destroy(&rt); }
    VeaResult decode(const Bytes& b) { return pluxwire_decode(m, file, b.data(), b.size()); }
    // Reads the msgTable text of each registration in list order. A record without a registration
    // list gives an empty result.
    std::vector<std::string> tables() {
        std::vector<std::string> out;
        VeaList* regs = plux_get_list(plux, pluxkey::RegList);
        VeaListIter it{};
        if (regs)
            for (regs->vt->First(regs, &it); it.current; regs->vt->Next(regs, &it)) {
                char text[16];
                plux_get_text(it.current, "msgTable", VEA_TYPE_TEXT, text, sizeof text);
                out.push_back(text);
            }
        return out;
    }
};

TEST_F(PluxWire, AWholeAnswerFillsThePluxRecordAndLeavesNoRegistrationToRun) {
    ASSERT_EQ(decode(good_answer().b), VEA_OK);
    EXPECT_TRUE(plux_record_has_class_info(plux));
    // The name "AlwaysCallRegister" on the wire is read back here through the key Always.
    EXPECT_EQ(plux_get_flag(plux, pluxkey::Always), 1);
    // SetUp left this at 1. The registration has already run on the scanner's side, so nothing is
    // left to run, and CalledOnce records that it did.
    EXPECT_EQ(plux_get_flag(plux, pluxkey::Needs), 0);
    EXPECT_EQ(plux_get_flag(plux, pluxkey::CalledOnce), 1);
    VeaDict* nest = nullptr;
    ASSERT_EQ(plux->vt->Get(plux, VEA_TYPE_DICT, &nest, sizeof nest, "Nest"), VEA_OK);
    EXPECT_EQ(plux_get_int(nest, "Depth"), 7);
    EXPECT_EQ(tables(), (std::vector<std::string>{"t1", "t2"}));

    // What the player's own records hold travels back the same way.
    Bytes again;
    ASSERT_EQ(pluxwire_encode(file, &again), VEA_OK);
    // Equal byte for byte, so entry order and registration order survive, and the Needs and
    // CalledOnce marks kept in the record are not sent as entries.
    EXPECT_EQ(again, good_answer().b);
    // A second answer replaces the registrations; it does not add to them.
    ASSERT_EQ(decode(again), VEA_OK);
    // Two texts and not four: the old registrations were dropped first.
    EXPECT_EQ(tables(), (std::vector<std::string>{"t1", "t2"}));
}

TEST_F(PluxWire, EveryCutOfAWholeAnswerIsRefused) {
    const Bytes whole = good_answer().b;
    // Runs from no bytes at all to one byte short, so the cut falls inside each count, name and
    // value in turn.
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(decode(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n))), VEA_E_DAMAGED);
    }
}

TEST_F(PluxWire, InconsistentAnswersAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // One Plux whose record has the table and then `extra` entries.
    auto one_plux = [](uint32_t registered, const std::vector<W>& extra, uint32_t regs = 0) {
        // regs is only the announced number; no registration bytes are written, so any value above
        // 0 promises more than is there.
        W w;
        // The entry count includes the table, hence the 1 added to the extras.
        w.u32(1).u8(registered).u16(static_cast<uint32_t>(1 + extra.size()));
        w.entry("PluxClassInfo", VEA_TYPE_BYTES, class_table(kIidRegistration));
        for (const W& e : extra) w.raw(e.b.data(), e.b.size());
        w.u32(regs);
        return w.b;
    };
    // Wraps a single entry in a writer of its own, the form that one_plux takes for its extras.
    auto entry = [](const std::string& name, uint32_t type, const Bytes& value) {
        W w;
        w.entry(name, type, value);
        return w;
    };
    std::vector<Case> cases;
    {
        Bytes b = good_answer().b;
        b.push_back(0);
        cases.push_back({"a byte after the answer", b});
    }
    cases.push_back({"two Plux for a file of one", W().u32(2).b});
    cases.push_back({"no Plux", W().u32(0).b});
    // The registered byte is a strict flag: 2 is refused and not read as true.
    cases.push_back({"registered neither 0 nor 1", one_plux(2, {})});
    cases.push_back({"a run-time key", one_plux(1, {entry("_rt_PluxRef", VEA_TYPE_INT32, {0, 0, 0, 0})})});
    cases.push_back({"an object", one_plux(1, {entry("Thing", VEA_TYPE_OBJECT, {0, 0, 0, 0})})});
    cases.push_back({"a type past the table", one_plux(1, {entry("Thing", 13, {0})})});
    cases.push_back({"an integer of two bytes", one_plux(1, {entry("Thing", VEA_TYPE_INT32, {1, 0})})});
    cases.push_back({"a text without its NUL", one_plux(1, {entry("Thing", VEA_TYPE_TEXT, {'a', 'b'})})});
    cases.push_back({"empty raw bytes", one_plux(1, {entry("Thing", VEA_TYPE_BYTES, {})})});
    {
        W e;
        // The length of 3 covers "abc", so the place of the NUL holds a letter.
        e.u16(3).raw("ab", 2).u8('c').u8(VEA_TYPE_FLAG).u16(1).u8(1);
        cases.push_back({"a name without its NUL", one_plux(1, {e})});
    }
    {
        W e;
        e.u16(0).u8(VEA_TYPE_FLAG).u16(1).u8(1);
        cases.push_back({"a name of no bytes", one_plux(1, {e})});
    }
    {
        W e;
        std::string name(260, 'n');
        // 260 letters and the NUL make 261 bytes. The length and the bytes agree, so it is the
        // length itself that is refused.
        e.u16(261).raw(name.c_str(), 261).u8(VEA_TYPE_FLAG).u16(1).u8(1);
        cases.push_back({"a name of 261 bytes", one_plux(1, {e})});
    }
    {
        W e;
        e.u16(5).raw("Deep", 5).u8(VEA_TYPE_DICT).u16(0);
        // Each round opens one more record inside the last, so with the first there are
        // PLUXWIRE_MAX_DEPTH + 1 nested records. The count of 0 after the loop closes the
        // innermost, which leaves depth as the only thing wrong.
        for (int level = 0; level < PLUXWIRE_MAX_DEPTH; ++level) e.u16(1).u16(5).raw("Deep", 5).u8(VEA_TYPE_DICT).u16(0);
        e.u16(0);
        cases.push_back({"records nested too deep", one_plux(1, {e})});
    }
    {
        W e;
        // The size of a nested record must be 0, since its extent follows from its own entries.
        e.u16(5).raw("Nest", 5).u8(VEA_TYPE_DICT).u16(4).u16(0);
        cases.push_back({"a nested record with a size", one_plux(1, {e})});
    }
    {
        W w;
        // The flag entry is well formed; the record is refused because a Plux must bring its
        // table.
        w.u32(1).u8(1).u16(1).entry("AlwaysCallRegister", VEA_TYPE_FLAG, {1}).u32(0);
        cases.push_back({"no class-info table", w.b});
    }
    {
        Bytes table = class_table(kIidRegistration);
        table.resize(40);   // the end record is missing
        W w;
        w.u32(1).u8(1).u16(1).entry("PluxClassInfo", VEA_TYPE_BYTES, table).u32(0);
        cases.push_back({"a table without its end record", w.b});
    }
    cases.push_back({"more registrations than bytes", one_plux(1, {}, 1000)});
    {
        W w;
        // Announces 65535 entries and then ends.
        w.u32(1).u8(1).u16(0xFFFF);
        cases.push_back({"more entries than bytes", w.b});
    }
    // The cases are decoded into the same file record one after another, so a refusal must not
    // depend on a fresh one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.bytes), VEA_E_DAMAGED);
    }
}

}  // namespace
