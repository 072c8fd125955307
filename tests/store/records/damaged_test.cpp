// Damaged user record files: whatever the damage (in the store's header or
// directory, in a record, a cut file, random bytes, a record that does not
// inflate, a state changed after it was saved), the piece opens afresh, the
// damaged file is kept beside the new one byte for byte under a name that
// says so, the learner is told that the file is damaged, and nothing speaks
// of memory.  Later damage never writes over a kept file; a file that is
// only busy is never moved.
#include <filesystem>

#include "open_fixture.h"

namespace l6test {
namespace {

constexpr int KERNEL_STATE = 32;

// A kernel module whose state the directory's checksum covers (more than
// four bytes), filled with a pattern.
int pattern_kernel(ModuleStateMessage* m) {
    if (m->operation == EXOP_INIT || m->operation == EXOP_SAVE) {
        if (m->operation == EXOP_INIT) ++g_inits;
        m->state_size = KERNEL_STATE;
        for (int i = 0; i < KERNEL_STATE && m->state; ++i) m->state[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    if (m->operation == EXOP_RESTORE) {
        ++g_restores;
        return m->state_size == KERNEL_STATE ? 0 : EX_ERR_STATE_SIZE;
    }
    return 0;
}

class DamagedRecordsTest : public OpenTest {
protected:
    std::vector<uint8_t> good;
    tk::ParsedStore layout;

    void SetUp() override {
        OpenTest::SetUp();
        ex_register_module(EXMOD_KERNEL, pattern_kernel);
        put_piece("COURSE.L6R", {"", true, 0});
        ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
        end_run();
        good = read_file("COURSE.rec");
        ASSERT_EQ(tk::tk_store_parse(good, &layout), "");
        ASSERT_GE(layout.entries.size(), 2u) << "the directory and a module's record";
        start_over();
    }

    void start_over() {
        pf::ui_clear_shown();
        g_inits = g_restores = 0;
    }

    // Opens the piece over `bytes` as its record file and checks what the
    // learner and the disk are left with; `kept` is the name it was moved to.
    void open_over_damage(const std::vector<uint8_t>& bytes, const std::string& kept) {
        write_file("COURSE.rec", bytes);
        start_over();
        ASSERT_EQ(open("C:\\COURSE.L6R"), 0) << "the piece opens";
        EXPECT_EQ(g_inits, 1) << "the run starts afresh";
        EXPECT_EQ(read_file(kept), bytes) << "the damaged file is kept byte for byte";
        EXPECT_TRUE(alert_shown("file is damaged")) << "the learner is told";
        EXPECT_TRUE(alert_shown(kept)) << "and where the file is";
        EXPECT_FALSE(alert_shown("memory"));
        end_run();
        tk::ParsedStore fresh;
        EXPECT_EQ(tk::tk_store_parse(read_file("COURSE.rec"), &fresh), "") << "a new record file";
    }

    void forget_kept() {
        for (const char* name : {"COURSE.damaged.rec", "COURSE.damaged-2.rec", "COURSE.damaged-3.rec"})
            ::remove(host(name).c_str());
    }
};

// ---- the damage -------------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;
constexpr size_t HEADER = 32;   // the store header follows the version header

const tk::ParsedEntry& record(const tk::ParsedStore& p, bool directory) {
    for (const tk::ParsedEntry& e : p.entries)
        if ((e.number == EXREC_DIRECTORY) == directory && e.compression == 2) return e;
    return p.entries.front();
}

size_t entry_at(const tk::ParsedStore& p, const tk::ParsedEntry& e) {
    for (size_t i = 0; i < p.entries.size(); ++i)
        if (p.entries[i].number == e.number) return p.dir_offset + i * RM_ENTRY_SIZE;
    return p.dir_offset;
}

Bytes flip(Bytes b, size_t at, int bit) {
    b.at(at) ^= static_cast<uint8_t>(1u << bit);
    return b;
}

Bytes cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

// Record 1 again with one bit of the kernel's item changed, deflated anew
// into an otherwise equal file: every record reads, but the state is not
// the one that was saved.
Bytes changed_kernel_state(const Bytes&, const tk::ParsedStore& p) {
    tk::StoreImage image;
    image.type_code = "WSTU";
    for (const tk::ParsedEntry& e : p.entries) {
        Bytes data = e.data;
        if (e.number == EXREC_DIRECTORY) {
            EXPECT_EQ(data[0] | data[1] << 8, EXMOD_KERNEL) << "the kernel's item comes first";
            data.at(4 + 5) ^= 0x10;
        }
        image.objects.push_back({e.number, e.type, data, e.compression == 2});
    }
    return tk::tk_store_build(image);
}

struct DamageCase {
    const char* name;
    Bytes (*damage)(const Bytes& good, const tk::ParsedStore& p);
};

const DamageCase kDamage[] = {
    {"a bit of the header's zero word", [](const Bytes& b, const tk::ParsedStore&) { return flip(b, HEADER + 32, 0); }},
    {"a bit of the end offset", [](const Bytes& b, const tk::ParsedStore&) { return flip(b, HEADER + 4 + 2, 6); }},
    {"a bit of the version header", [](const Bytes& b, const tk::ParsedStore&) { return flip(b, 5, 2); }},
    {"a bit of a directory entry's offset",
     [](const Bytes& b, const tk::ParsedStore& p) { return flip(b, entry_at(p, record(p, true)) + 24 + 3, 4); }},
    {"a bit of the directory's number for record 1",
     [](const Bytes& b, const tk::ParsedStore& p) { return flip(b, entry_at(p, record(p, true)), 3); }},
    {"a bit of the directory's compression mark for record 1",
     [](const Bytes& b, const tk::ParsedStore& p) { return flip(b, entry_at(p, record(p, true)) + 16, 0); }},
    {"a bit of a directory entry's size",
     [](const Bytes& b, const tk::ParsedStore& p) { return flip(b, entry_at(p, record(p, false)) + 8, 3); }},
    {"a bit of the state directory",
     [](const Bytes& b, const tk::ParsedStore& p) {
         const tk::ParsedEntry& e = record(p, true);
         return flip(b, e.offset + e.stored_size / 2, 1);
     }},
    {"a bit of a module's record",
     [](const Bytes& b, const tk::ParsedStore& p) {
         const tk::ParsedEntry& e = record(p, false);
         return flip(b, e.offset + e.stored_size / 2, 5);
     }},
    {"a module's record that does not inflate",
     [](const Bytes& b, const tk::ParsedStore& p) {
         Bytes out = b;
         const tk::ParsedEntry& e = record(p, false);
         out.at(e.offset) = 0xFF;
         out.at(e.offset + 1) = 0xFF;
         return out;
     }},
    {"a module's record claiming more bytes than it holds",
     [](const Bytes& b, const tk::ParsedStore& p) { return flip(b, entry_at(p, record(p, false)) + 12 + 1, 2); }},
    {"the kernel's state changed after it was saved", changed_kernel_state},
    {"one byte cut off", [](const Bytes& b, const tk::ParsedStore&) { return cut(b, b.size() - 1); }},
    {"cut in half", [](const Bytes& b, const tk::ParsedStore&) { return cut(b, b.size() / 2); }},
    {"cut inside the header", [](const Bytes& b, const tk::ParsedStore&) { return cut(b, 40); }},
    {"random bytes", [](const Bytes& b, const tk::ParsedStore&) { return tk::tk_filler(b.size(), 24, false); }},
};

TEST_F(DamagedRecordsTest, EachDamageIsKeptAsideTheLearnerToldAndThePieceOpens) {
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.damage(good, layout);
        ASSERT_NE(bytes, good);
        open_over_damage(bytes, "COURSE.damaged.rec");
        forget_kept();
    }
}

// A kernel module whose state is as long as the session asks, in bytes
// that pack to about half: a longer state in a later session moves its
// record and leaves a hole where it was.
int32_t g_state_size = 0;
int sized_kernel(ModuleStateMessage* m) {
    if (m->operation == EXOP_INIT || m->operation == EXOP_SAVE) {
        if (m->operation == EXOP_INIT) ++g_inits;
        m->state_size = static_cast<int16_t>(g_state_size);
        uint32_t x = 12345;
        for (int i = 0; i < g_state_size && m->state; ++i) {
            x = x * 1103515245u + 12345u;
            m->state[i] = static_cast<uint8_t>((x >> 16) & 0x0F);
        }
    }
    if (m->operation == EXOP_RESTORE) ++g_restores;
    return 0;
}

// The largest stretch of the data area that no record and no directory
// holds.
uint32_t largest_gap(const tk::ParsedStore& p) {
    std::vector<std::pair<uint32_t, uint32_t>> used{{p.dir_offset, p.dir_size}};
    for (const tk::ParsedEntry& e : p.entries) used.push_back({e.offset, e.stored_size});
    std::sort(used.begin(), used.end());
    uint32_t gap = 0, reach = used.front().first;
    for (const auto& [offset, size] : used) {
        if (offset > reach) gap = std::max(gap, offset - reach);
        reach = std::max(reach, offset + size);
    }
    return gap;
}

// A record file that has been saved over: its free space lies between
// records, where a directory written at open would fit.  Damage found in
// it is still kept exactly as it was found.
TEST_F(DamagedRecordsTest, DamageInAFileSavedOverIsKeptAsFound) {
    ex_register_module(EXMOD_KERNEL, sized_kernel);
    ::remove(host("COURSE.rec").c_str());
    // The first session keeps a large record, the second drops it.
    g_state_size = 400;
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    uint16_t large = 0;
    for (size_t size : {6000, 2000}) {   // the second keeps the first's place from being the file's end
        const uint16_t number = exrec_new_record();
        ASSERT_NE(number, 0);
        if (!large) large = number;
        const Bytes filler = tk::tk_filler(size, 5, false);
        MemHandle block = mem_alloc_copy(filler.data(), static_cast<int32_t>(filler.size()));
        ASSERT_EQ(exrec_store_record(number, block, static_cast<int32_t>(filler.size())), 0);
        exrec_release_record(number);
    }
    end_run();
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    ASSERT_EQ(exrec_delete_record(large), 0);
    end_run();
    const Bytes saved_over = read_file("COURSE.rec");
    tk::ParsedStore p;
    ASSERT_EQ(tk::tk_store_parse(saved_over, &p), "");
    ASSERT_GE(largest_gap(p), p.dir_size) << "a hole the directory fits in";
    ASSERT_EQ(record(p, false).compression, 2) << "the module's record is packed";
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.damage(saved_over, p);
        ASSERT_NE(bytes, saved_over);
        open_over_damage(bytes, "COURSE.damaged.rec");
        forget_kept();
    }
}

// A folder where the record file belongs is set aside like a damaged
// file, with what it holds, and the piece plays with a new file.
TEST_F(DamagedRecordsTest, AFolderWhereTheRecordFileBelongsIsSetAsideAndThePiecePlays) {
    ASSERT_EQ(::remove(host("COURSE.rec").c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(host("COURSE.rec")));
    write_file("COURSE.rec/inside.txt", {'h', 'i'});
    start_over();
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0) << "the piece opens";
    EXPECT_EQ(g_inits, 1) << "the run starts afresh";
    EXPECT_TRUE(alert_shown("file is damaged"));
    EXPECT_TRUE(alert_shown("COURSE.damaged.rec"));
    EXPECT_TRUE(std::filesystem::is_directory(host("COURSE.damaged.rec")));
    EXPECT_EQ(read_file("COURSE.damaged.rec/inside.txt"), (Bytes{'h', 'i'})) << "kept with what it holds";
    end_run();
    EXPECT_TRUE(std::filesystem::is_regular_file(host("COURSE.rec"))) << "a new record file";
    g_restores = 0;
    start_over();
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    EXPECT_EQ(g_restores, 1) << "the next session resumes from it";
    EXPECT_FALSE(alert_shown("file is damaged"));
}

TEST_F(DamagedRecordsTest, LaterDamageNeverWritesOverAKeptFile) {
    const Bytes first = kDamage[0].damage(good, layout);
    const Bytes second = tk::tk_filler(good.size(), 7, false);
    const Bytes third = cut(good, good.size() / 3);
    open_over_damage(first, "COURSE.damaged.rec");
    open_over_damage(second, "COURSE.damaged-2.rec");
    // A kept file named in another letter case is not written over either.
    ASSERT_EQ(::rename(host("COURSE.damaged.rec").c_str(), host("course.DAMAGED.rec").c_str()), 0);
    open_over_damage(third, "COURSE.damaged-3.rec");
    EXPECT_EQ(read_file("course.DAMAGED.rec"), first);
    EXPECT_EQ(read_file("COURSE.damaged-2.rec"), second);
}

TEST_F(DamagedRecordsTest, APieceThatDoesNotResumeKeepsItsDamagedFileToo) {
    put_piece("COURSE.L6R", {"", false, 0});
    const Bytes bytes = tk::tk_filler(400, 3, false);
    write_file("COURSE.rec", bytes);
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    EXPECT_EQ(read_file("COURSE.damaged.rec"), bytes);
    EXPECT_TRUE(alert_shown("file is damaged"));
    EXPECT_TRUE(exists("COURSE.rec")) << "its new record file";
}

TEST_F(DamagedRecordsTest, WhileDiskWritesAreRefusedTheFileStaysAndTheRunGoesOnWithoutIt) {
    const Bytes bytes = tk::tk_filler(good.size(), 11, false);
    write_file("COURSE.rec", bytes);
    inet_test_set_trust_mode(1);
    EXPECT_EQ(open("C:\\COURSE.L6R"), 0);
    EXPECT_EQ(exrec_is_memory_only(), 1);
    inet_test_set_trust_mode(0);
    EXPECT_EQ(read_file("COURSE.rec"), bytes) << "left where it was, never replaced";
    EXPECT_FALSE(exists("COURSE.damaged.rec"));
}

// Another player holds the record file (and not the piece).
int holds_records(const char* path, int) {
    std::string p = path;
    return p.size() > 4 && (p.substr(p.size() - 4) == ".rec" || p.substr(p.size() - 4) == ".REC") ? 1 : 0;
}

// A holder that lets the file go after three asks: a player still saving
// after its host died.
int g_asks = 0;
int lets_go_after_three(const char* path, int zero_counts) {
    return holds_records(path, zero_counts) && ++g_asks <= 3 ? 1 : 0;
}

TEST_F(DamagedRecordsTest, AHolderThatIsEndingIsWaitedForAndTheRunResumes) {
    g_asks = 0;
    fs_set_other_players_query(lets_go_after_three);
    EXPECT_EQ(open("C:\\COURSE.L6R"), 0);
    fs_set_other_players_query(nobody_has_it);
    EXPECT_EQ(g_asks, 4) << "asked until it let go";
    EXPECT_EQ(g_restores, 1) << "the saved run resumes";
    EXPECT_FALSE(alert_shown("file is damaged"));
}

TEST_F(DamagedRecordsTest, ABusyFileIsNeverMoved) {
    fs_set_ending_holder_wait(100);   // a holder that stays: refused after the wait
    fs_set_other_players_query(holds_records);
    EXPECT_EQ(open("C:\\COURSE.L6R"), FS_ERR_ACCESS);
    fs_set_other_players_query(nobody_has_it);
    fs_set_ending_holder_wait(2000);
    EXPECT_EQ(read_file("COURSE.rec"), good);
    EXPECT_FALSE(exists("COURSE.damaged.rec"));
    EXPECT_FALSE(alert_shown("file is damaged"));
}

// A first session cut short leaves the file it made at once: only the
// store's mark, never a saved state.  The next session starts afresh
// without a word and keeps nothing aside; with or without an empty journal.
TEST_F(OpenTest, AFirstSessionCutShortIsNoDamage) {
    put_piece("COURSE.L6R", {"", true, 0});
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    const std::vector<uint8_t> placeholder = read_file("COURSE.rec");
    close_current_piece(0);
    ASSERT_EQ(placeholder.size(), 4096u) << "the store's mark, grown";
    for (bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "with an empty journal" : "alone");
        write_file("COURSE.rec", placeholder);
        if (journal) write_file("COURSE.rec.jnl", {});
        pf::ui_clear_shown();
        g_inits = g_restores = 0;
        ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
        EXPECT_EQ(g_inits, 1) << "the run starts afresh";
        EXPECT_FALSE(alert_shown("file is damaged"));
        EXPECT_FALSE(exists("COURSE.damaged.rec"));
        end_run();
        EXPECT_FALSE(exists("COURSE.rec.jnl"));
    }
}

}  // namespace
}  // namespace l6test
