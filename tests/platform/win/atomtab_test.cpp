// The shared atom table file under damage and kills: a damaged table is
// repaired (its valid entries keep their numbers, and the number of an entry
// it lost is not handed out again), and a writer killed at any point leaves
// a table that the next session reads whole.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <random>

#include "platform/win/state.h"
#include "platform/win/tabnote.h"
#include "winfix.h"

namespace wt {
namespace {

std::string le(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// One entry as it is stored: atom, references, pinned flag, name.
std::string entry(uint32_t atom, const std::string& name, int pinned = 1, uint32_t len = 0) {
    return le(atom, 2) + le(0, 2) + static_cast<char>(pinned) + le(len ? len : name.size(), 2) + name;
}

std::string header(uint32_t count, uint32_t next = 0xC000) { return "L6A2" + le(count, 4) + le(next, 2); }

class AtomTableTest : public WinTest {
protected:
    std::string table() { return win_runtime_dir() + "/atoms"; }

    void put(const std::string& path, const std::string& bytes) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << bytes;
    }

    std::string get(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    // The table on disk reads whole, with no damage left to repair.
    bool clean() {
        std::string b = get(table());
        AtomTable t;
        return atomtab_parse(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &t);
    }
};

struct Damage {
    const char* name;
    std::string bytes;
    bool keeps_alpha;   // the entry "Alpha" = 0xC010 is before the damage
};

TEST_F(AtomTableTest, DamagedTableIsRepairedAndKeepsItsValidEntries) {
    const std::string alpha = entry(0xC010, "Alpha");
    const std::string beta = entry(0xC011, "Beta");
    const Damage cases[] = {
        {"trailing bytes", header(2, 0xC012) + alpha + beta + "zz", true},
        {"cut inside the second entry", header(2, 0xC012) + alpha + beta.substr(0, 6), true},
        {"cut inside the header", header(2, 0xC012).substr(0, 7), false},
        {"bad magic", "XXXX" + le(1, 4) + le(0xC012, 2) + alpha, false},
        {"older layout", "L6AT" + le(1, 4) + alpha, false},
        {"count beyond the entries", header(3, 0xC012) + alpha + beta, true},
        {"huge count", header(0xFFFFFFFF, 0xC012) + alpha + beta, true},
        {"empty name", header(2, 0xC012) + alpha + entry(0xC011, ""), true},
        {"atom below the range", header(2, 0xC012) + alpha + entry(0x100, "Beta"), true},
        {"pinned flag not 0 or 1", header(2, 0xC012) + alpha + entry(0xC011, "Beta", 7), true},
        {"name holding a zero", header(2, 0xC012) + alpha + entry(0xC011, std::string("Be\0ta", 5)), true},
        {"name past the end", header(2, 0xC012) + alpha + entry(0xC011, "Beta", 1, 200), true},
        {"atom given twice", header(2, 0xC012) + alpha + entry(0xC010, "Beta"), true},
        {"name given twice", header(2, 0xC012) + alpha + entry(0xC011, "ALPHA"), true},
        {"cursor below the range", header(2, 5) + alpha + beta, true},
    };
    ASSERT_FALSE(win_runtime_dir().empty());
    int n = 0;
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        put(table(), d.bytes);
        EXPECT_EQ(GlobalFindAtom("alpha"), d.keeps_alpha ? 0xC010 : 0);
        // A name never registered in this process, so no cached number hides the table.
        std::string fresh = "Fresh" + std::to_string(n++);
        UINT m = RegisterWindowMessage(fresh.c_str());
        ASSERT_NE(m, 0u) << "registration survives the damage";
        EXPECT_EQ(GlobalFindAtom(fresh.c_str()), m) << "and the number is stored";
        ATOM a = GlobalAddAtom("Other");
        EXPECT_NE(a, 0);
        EXPECT_NE(a, m);
        EXPECT_EQ(GlobalAddAtom("OTHER"), a);
        if (d.keeps_alpha) {
            EXPECT_EQ(GlobalFindAtom("Alpha"), 0xC010) << "a valid entry keeps its number";
            EXPECT_NE(m, 0xC010u);
            EXPECT_NE(a, 0xC010);
        }
        EXPECT_TRUE(clean()) << "the repaired table is written back";
    }
}

// A folder (or a link) where the table belongs is moved aside with what it
// holds, never deleted, and registration goes on with a table afresh.
TEST_F(AtomTableTest, SomethingOtherThanAFileInPlaceOfTheTableIsMovedAside) {
    ASSERT_FALSE(win_runtime_dir().empty());
    ASSERT_EQ(::mkdir(table().c_str(), 0700), 0);
    put(table() + "/mine.txt", "kept");
    ASSERT_EQ(::mkdir((table() + ".kept").c_str(), 0700), 0);   // the first name is taken
    UINT m = RegisterWindowMessage("AfterTheFolder");
    ASSERT_NE(m, 0u) << "registration survives a folder in the table's place";
    EXPECT_EQ(GlobalFindAtom("AfterTheFolder"), m);
    EXPECT_TRUE(clean()) << "a table is in its place";
    EXPECT_EQ(get(table() + ".kept-2/mine.txt"), "kept") << "the folder was moved aside whole";
    std::string path, cause;
    ASSERT_TRUE(win_take_table_notice(&path, &cause)) << "the learner is to be told";
    EXPECT_EQ(path, table());
    EXPECT_NE(cause.find("a folder"), std::string::npos) << cause;
    EXPECT_NE(cause.find(table() + ".kept-2"), std::string::npos) << cause;
    EXPECT_FALSE(win_take_table_notice(&path, &cause)) << "told once";
    ASSERT_EQ(::unlink(table().c_str()), 0);
    ASSERT_EQ(::symlink("/nowhere", table().c_str()), 0);
    EXPECT_NE(GlobalAddAtom("AfterTheLink"), 0);
    EXPECT_TRUE(clean());
    char target[64] = {};
    EXPECT_GT(::readlink((table() + ".kept-3").c_str(), target, sizeof target - 1), 0) << "the link was kept";
    ASSERT_TRUE(win_take_table_notice(&path, &cause));
    EXPECT_NE(cause.find("a link"), std::string::npos) << cause;
}

TEST_F(AtomTableTest, NumberOfALostEntryIsNotHandedOutAgain) {
    // "Beta" = 0xC011 is cut off; a process may still hold 0xC011 for it.
    put(table(), header(2, 0xC012) + entry(0xC010, "Alpha") + entry(0xC011, "Beta").substr(0, 9));
    ATOM a = GlobalAddAtom("Gamma");
    EXPECT_EQ(a, 0xC012) << "the cursor survived the cut";
    EXPECT_EQ(GlobalAddAtom("Beta"), 0xC013);
}

TEST_F(AtomTableTest, NumbersComeFromACursorThatWraps) {
    ATOM a = GlobalAddAtom("First");
    ASSERT_NE(a, 0);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    ATOM b = GlobalAddAtom("Second");
    EXPECT_EQ(b, a + 1) << "a deleted number is not reused at once";
    // At the top of the range the search wraps to the lowest free number.
    put(table(), header(2, 0xFFFF) + entry(0xC000, "Low") + entry(0xFFFF, "Top"));
    EXPECT_EQ(GlobalAddAtom("Next"), 0xC001);
    EXPECT_EQ(GlobalAddAtom("After"), 0xC002);
}

TEST_F(AtomTableTest, RandomBytesNeverBreakRegistration) {
    std::mt19937 rng(24);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = round % 2 ? header(rng() % 8, 0xC000 + rng() % 0x4000) : std::string();
        size_t n = rng() % 96;
        for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(rng() & 0xFF);
        put(table(), bytes);
        std::string name = "Random" + std::to_string(round);
        UINT m = RegisterWindowMessage(name.c_str());
        ASSERT_NE(m, 0u);
        EXPECT_EQ(GlobalFindAtom(name.c_str()), m);
        EXPECT_EQ(GlobalAddAtom(name.c_str()), m) << "the same name gives the same number";
        EXPECT_TRUE(clean());
    }
}

// A writer killed after writing its new table and before renaming it over
// the old one leaves atoms.new beside an intact table.
TEST_F(AtomTableTest, LeftoverNewFileOfAKilledWriterIsIgnored) {
    UINT m = RegisterWindowMessage("Kept");
    ASSERT_NE(m, 0u);
    const std::string leftovers[] = {"", "L6A2", header(1) + entry(m, "Intruder"), std::string(64, '\xFF')};
    int n = 0;
    for (const std::string& left : leftovers) {
        put(table() + ".new", left);
        EXPECT_EQ(GlobalFindAtom("Kept"), m) << "the old table stands";
        EXPECT_EQ(GlobalFindAtom("Intruder"), 0);
        std::string name = "Later" + std::to_string(n++);
        ATOM a = GlobalAddAtom(name.c_str());
        ASSERT_NE(a, 0) << "the next write replaces the leftover";
        EXPECT_NE(a, m);
        EXPECT_EQ(GlobalFindAtom("Kept"), m);
        EXPECT_TRUE(clean());
    }
    struct stat st;
    EXPECT_NE(stat((table() + ".new").c_str(), &st), 0) << "no leftover after a completed write";
}

// Real kills: a child adds and deletes atoms without pause and is killed
// wherever it happens to be; the table must read whole every time.
TEST_F(AtomTableTest, WriterKilledAnywhereLeavesAWholeTable) {
    UINT stable = RegisterWindowMessage("Stable");
    ASSERT_NE(stable, 0u);
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        unsigned goal = 1 + rng() % 40;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            for (unsigned i = 0;; ++i) {
                std::string name = "Churn" + std::to_string(i % 50);
                ATOM a = GlobalAddAtom(name.c_str());
                if (i % 3 == 0) GlobalDeleteAtom(a);
                if (i == goal && write(fds[1], "k", 1) != 1) _exit(1);
            }
        }
        close(fds[1]);
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(fds[0]);
        EXPECT_TRUE(clean());
        EXPECT_EQ(GlobalFindAtom("Stable"), stable);
        EXPECT_NE(GlobalAddAtom("AfterKill"), 0);
    }
}

}  // namespace
}  // namespace wt
