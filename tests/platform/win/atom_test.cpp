// Global atoms and registered messages over the shared table file, the
// runtime folder's checks, and slot claiming.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "winfix.h"

namespace wt {
namespace {

// Calls the atom, message and file-mapping functions as a program would, then checks their results
// and, for the atom table and the slots, the files left in the runtime folder. The table is read
// and rewritten directly through its path, and its lock is probed by opening the lock file a
// second time, so these checks need a folder that win_runtime_dir() accepts. The held-table test
// runs one callback twice from the same starting bytes, first plainly and then under
// win_with_atom_table_held, and expects the same atom and the same final file. Other tests make a
// damaged or hostile starting state by hand before the first window or call.
class AtomTest : public WinTest {};

TEST_F(AtomTest, AtomsAreCaseInsensitiveAndCounted) {
    ATOM a = GlobalAddAtom("C:\\Course\\Intro.l6r");
    ASSERT_GE(a, 0xC000);
    // A second add under another spelling returns the same atom and takes a second reference,
    // which is why two deletes are needed below before the name is gone.
    EXPECT_EQ(GlobalAddAtom("c:\\COURSE\\intro.L6R"), a);
    EXPECT_EQ(GlobalFindAtom("C:\\COURSE\\INTRO.L6R"), a);
    char buf[64];
    EXPECT_EQ(GlobalGetAtomName(a, buf, sizeof(buf)), 19u);
    EXPECT_STREQ(buf, "C:\\Course\\Intro.l6r") << "the first spelling is kept";
    // A 5-byte buffer gets 4 characters and the closing zero. The return value counts the
    // characters without that zero, as with the 19 above.
    EXPECT_EQ(GlobalGetAtomName(a, buf, 5), 4u);
    EXPECT_STREQ(buf, "C:\\C");
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("c:\\course\\intro.l6r"), a) << "one reference left";
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("c:\\course\\intro.l6r"), 0);
    EXPECT_EQ(GlobalGetAtomName(a, buf, sizeof(buf)), 0u);
    EXPECT_NE(GlobalDeleteAtom(a), 0) << "deleting an unknown atom fails";
}

TEST_F(AtomTest, IntegerAtoms) {
    // A name of # and decimal digits stands for the number itself, so the result lies below
    // 0xC000, where string atoms begin.
    EXPECT_EQ(GlobalAddAtom("#1036"), 1036);
    EXPECT_EQ(GlobalAddAtom(MAKEINTATOM(12)), 12);
    char buf[16];
    EXPECT_EQ(GlobalGetAtomName(1036, buf, sizeof(buf)), 5u);
    EXPECT_STREQ(buf, "#1036");
    EXPECT_EQ(GlobalAddAtom(""), 0);
    // 300 characters is over the 255 that an atom name may have, so the add fails with 0, as it
    // does for the empty name.
    EXPECT_EQ(GlobalAddAtom(std::string(300, 'x').c_str()), 0);
}

TEST_F(AtomTest, RegisteredMessagesShareTheAtomTable) {
    UINT m = RegisterWindowMessage("itcMsgReturn");
    ASSERT_GE(m, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("ITCMSGRETURN"), m);
    EXPECT_NE(RegisterWindowMessage("itcMsgClosed"), m);
    EXPECT_EQ(GlobalFindAtom("itcmsgreturn"), m);
    // The delete reports success (0) although the entry stays, so the lookup on the next line is
    // what proves the message survived.
    EXPECT_EQ(GlobalDeleteAtom(static_cast<ATOM>(m)), 0);
    EXPECT_EQ(GlobalFindAtom("itcMsgReturn"), m) << "a registered message is never deleted";
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

TEST_F(AtomTest, RuntimeFolderIsCreatedPrivate) {
    std::string d = win_runtime_dir();
    ASSERT_FALSE(d.empty());
    struct stat st;
    // lstat looks at the entry itself. With stat, a symbolic link to a private folder would pass
    // the mode check.
    ASSERT_EQ(lstat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    HWND w = top();
    ASSERT_NE(w, 0u);
    std::string lock = d + "/slot-" + std::to_string(win_slot()) + ".lock";
    std::string sock = d + "/slot-" + std::to_string(win_slot()) + ".sock";
    EXPECT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(stat(sock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(AtomTest, StaleSocketFileIsReplacedOnceTheLockIsHeld) {
    // The reset lets the test lay out the folder before the first window claims a slot. The folder
    // is made with mode 0700, since a wider mode is refused.
    win_reset();
    register_class("Rec", 0);
    std::string d = dir_ + "/rt";
    mkdir(d.c_str(), 0700);
    { std::ofstream f(d + "/slot-1.sock"); f << "stale"; }
    HWND w = top();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(win_slot(), 1);
    struct stat st;
    ASSERT_EQ(stat((d + "/slot-1.sock").c_str(), &st), 0);
    // The path held a plain file before the window was made, so finding a socket there shows that
    // the file was replaced and not merely left in place.
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

// Reads the file past the atom functions, so it takes no lock and sees just what is on disk. A
// file that cannot be opened gives an empty string.
std::string table_bytes() {
    std::ifstream f(win_runtime_dir() + "/atoms", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Whether another holder could take the table's lock now.
bool table_lock_free() {
    int fd = open((win_runtime_dir() + "/atoms.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // flock locks belong to an open file description, so this fresh open conflicts with a lock
    // held elsewhere in the same process. LOCK_NB makes it fail at once; without it the probe
    // would wait for a holder that is waiting for the probe.
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// The caller fills in before; add_look_delete fills in the rest.
struct HeldCalls {
    std::string before;           // the file when the table was taken
    bool file_kept = false;       // the file was untouched while held
    bool lock_taken = false;      // no one else could take the table meanwhile
    ATOM atom = 0;
    std::string name;
};

void add_look_delete(void* arg) {
    auto* h = static_cast<HeldCalls*>(arg);
    h->atom = GlobalAddAtom("C:\\COURSE\\REC.DAT");
    char buf[64] = {};
    GlobalGetAtomName(h->atom, buf, sizeof buf);
    h->name = buf;
    // The look at the file and the lock falls between the add and the delete, while there is a
    // change that could have been written.
    h->file_kept = table_bytes() == h->before;
    h->lock_taken = !table_lock_free();
    GlobalDeleteAtom(h->atom);
}

// Overwrites the table in place without taking its lock, so it must run while nothing else uses
// the table. The stream is flushed and closed on return.
void put_table(const std::string& bytes) {
    std::ofstream f(win_runtime_dir() + "/atoms", std::ios::binary | std::ios::trunc);
    f << bytes;
}

TEST_F(AtomTest, HeldTableEndsAsTheSameCallsLeaveItAndIsUntouchedMeanwhile) {
    // Registering a message first gives the table some content, so the starting bytes are a real
    // table.
    ASSERT_NE(RegisterWindowMessage("itcMsgReturn"), 0u);
    const std::string start = table_bytes();
    HeldCalls plain;
    plain.before = start;
    add_look_delete(&plain);
    const std::string plain_end = table_bytes();
    ASSERT_NE(plain_end, start) << "an atom added and deleted still moves the table's cursor";

    // Both runs must start from the same bytes. The plain run moved the cursor, and without this
    // step the held run would be given a different atom number.
    put_table(start);
    HeldCalls held;
    held.before = start;
    win_with_atom_table_held(add_look_delete, &held);
    EXPECT_TRUE(held.file_kept) << "nothing is written while the table is held";
    EXPECT_TRUE(held.lock_taken) << "no other process can read the table meanwhile";
    EXPECT_EQ(held.atom, plain.atom);
    EXPECT_EQ(held.name, "C:\\COURSE\\REC.DAT") << "calls inside see their own changes";
    EXPECT_TRUE(table_lock_free()) << "the table is let go at the end";
    EXPECT_EQ(table_bytes(), plain_end);
}

// Changes the table and then throws, so the caller can check both that the lock is released and
// that the change is kept.
void add_then_fail(void*) {
    GlobalAddAtom("Kept");
    throw std::runtime_error("failed inside");
}

TEST_F(AtomTest, HeldTableIsLetGoWithWhatChangedWhenAnErrorIsThrown) {
    EXPECT_THROW(win_with_atom_table_held(add_then_fail, nullptr), std::runtime_error);
    EXPECT_TRUE(table_lock_free());
    EXPECT_NE(GlobalFindAtom("kept"), 0) << "a change made before the error is written as it would have been";
}

struct BadDir {
    const char* name;
    int kind;   // 0 wrong mode, 1 symlink, 2 plain file
};

TEST_F(AtomTest, UnsafeRuntimeFolderIsRefused) {
    const BadDir cases[] = {{"group-readable", 0}, {"symbolic link", 1}, {"not a folder", 2}};
    for (const BadDir& c : cases) {
        SCOPED_TRACE(c.name);
        win_reset();
        register_class("Rec", 0);
        std::string p = dir_ + "/bad" + std::to_string(c.kind);
        if (c.kind == 0) {
            mkdir(p.c_str(), 0700);
            // The mode is set with chmod because mkdir's mode is cut by the umask: 0755 under a
            // umask of 077 would come out as 0700 and be accepted.
            chmod(p.c_str(), 0755);
        } else if (c.kind == 1) {
            // The link's target has an acceptable mode, so the refusal can only be due to the
            // link.
            mkdir((dir_ + "/real").c_str(), 0700);
            ASSERT_EQ(symlink((dir_ + "/real").c_str(), p.c_str()), 0);
        } else {
            std::ofstream f(p);
        }
        setenv("L6_RUNTIME_DIR", p.c_str(), 1);
        EXPECT_TRUE(win_runtime_dir().empty());
        // Registered messages and named mappings both fail with 0 when the folder is refused,
        // while window creation below does not depend on it.
        EXPECT_EQ(RegisterWindowMessage("x"), 0u);
        EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, "m"), 0u);
        HWND w = top();
        EXPECT_NE(w, 0u) << "windows still work inside the process";
        EXPECT_TRUE(IsWindow(w));
    }
}

TEST_F(AtomTest, UnnamedMappingsAndBadArguments) {
    HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, nullptr);
    ASSERT_NE(h, 0u);
    // A length of 0 maps from the offset to the end, so byte 8191, the last of the 8192, can be
    // written through this view.
    auto* v = static_cast<uint8_t*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(v, nullptr);
    v[8191] = 1;
    // The second view starts at 4096, so its byte 4095 is byte 4096 + 4095 = 8191 of the mapping,
    // the one written through the first view.
    auto* second = static_cast<uint8_t*>(MapViewOfFile(h, FILE_MAP_READ, 0, 4096, 4096));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[4095], 1) << "two views of one mapping share bytes";
    EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 8192, 0), nullptr) << "offset at the end";
    EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 100, 0), nullptr) << "unaligned offset";
    EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 9000), nullptr) << "longer than the mapping";
    EXPECT_TRUE(UnmapViewOfFile(v));
    EXPECT_TRUE(UnmapViewOfFile(second));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "zero"), 0u);
    // A handle other than INVALID_HANDLE_VALUE asks for a mapping backed by a file, which is
    // refused here.
    EXPECT_EQ(CreateFileMapping(5, nullptr, PAGE_READWRITE, 0, 16, "file"), 0u);
    EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "never-made"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Odd characters in a name map to a valid shared-memory name.
    HANDLE odd = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, "a/b\\c d%");
    ASSERT_NE(odd, 0u);
    HANDLE again = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "a/b\\c d%");
    EXPECT_NE(again, 0u);
    CloseHandle(again);
    CloseHandle(odd);
    EXPECT_EQ(RemoveFileMappingName("a/b\\c d%"), 0);
}

}  // namespace
}  // namespace wt
