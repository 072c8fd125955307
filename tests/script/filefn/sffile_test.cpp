// The file functions over a folder mapped as drive D:, each case trusting
// (the result, IOStatus and the bytes on disk) and non-trusting (refused
// with its variant of alert 240, and the folder untouched).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "tests/script/filefn/fffix.h"

namespace fftest {
namespace {

// 40000 bytes of numbered lines ended by CR LF.
std::string big_text() {
    std::string s;
    for (int i = 0; s.size() < 40000; ++i) s += "line " + std::to_string(i) + "\r\n";
    // The loop stops at the first line that reaches or passes 40000 bytes, so the last line is cut
    // here to give the exact size.
    s.resize(40000);
    return s;
}

// Builds the text expected from reading big_text(). The cut to 30000 bytes comes first and the LF
// of each CR LF pair is dropped afterwards, so the result is shorter than 30000. In the other
// order more of the file would be expected than the bound lets through.
std::string big_read() {
    std::string s = big_text().substr(0, 30000);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\n' && i > 0 && s[i - 1] == '\r')) out += s[i];
    return out;
}

// One row gives both runs of a call. Tree keys are paths relative to the D: folder with forward
// slashes; a trailing slash marks a folder, whose text is empty.
struct Case {
    const char* what;
    const char* fn;
    std::vector<SfArg> args;
    Tree before;
    std::string result;                                   // trusting
    int32_t io;                                           // trusting; -1: IOStatus untouched
    // Differences from the tree on disk just before the call. A folder the call makes needs an
    // entry of its own, as sub/ has in the row that appends to sub/new.txt.
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;   // on disk (nullopt: gone)
    int variant;                                          // non-trusting: alert 240 variant
    std::string refused;                                  // non-trusting result
    int32_t refused_io;                                   // non-trusting IOStatus; -1: untouched
};

const std::vector<Case>& cases() {
    // Some rows carry a rule in their data. Appending "y" CR to "x" Ctrl-Z gives "xy" CR LF, since
    // the Ctrl-Z byte is overwritten. A rename to D:\other\new.txt yields sub/new.txt, because the
    // target's folder is not used. The catalog order A, b, c.txt, D.dat ignores letter case; plain
    // byte order would put D.dat before b.
    static const std::vector<Case> k = {
        {"a long file reads as its first 30000 bytes", "ReadExtFile", {"D:\\big.txt"}, {{"big.txt", big_text()}},
         big_read(), 0, {}, 11, "", 108},
        {"a, CR, b is written with CR LF", "WriteExtFile", {"D:\\w.txt", "a\rb"}, {}, "0", 0,
         {{"w.txt", "a\r\nb"}}, 2, "108", 108},
        {"a write replaces the old file", "WriteExtFile", {"D:\\w.txt", "new"}, {{"w.txt", "old text"}}, "0", 0,
         {{"w.txt", "new"}}, 2, "108", 108},
        {"CR LF in the file reads as CR", "ReadExtFile", {"D:\\w.txt"}, {{"w.txt", "a\r\nb\nc"}}, "a\rb\rc", 0, {},
         11, "", 108},
        {"an append writes over a final Ctrl-Z", "AppendExtFile", {"D:\\z.txt", "y\r"}, {{"z.txt", "x\x1A"}}, "0", 0,
         {{"z.txt", "xy\r\n"}}, 1, "108", 108},
        {"an append goes on at the end", "AppendExtFile", {"D:\\z.txt", "y"}, {{"z.txt", "x\n"}}, "0", 0,
         {{"z.txt", "x\ny"}}, 1, "108", 108},
        {"an append to a missing file creates it", "AppendExtFile", {"D:\\sub\\new.txt", "a\rb"}, {}, "0", 0,
         {{"sub/", ""}, {"sub/new.txt", "a\r\nb"}}, 1, "108", 108},
        {"a rename into another folder stays in place", "RenameFile", {"D:\\sub\\old.txt", "D:\\other\\new.txt"},
         {{"sub/old.txt", "o"}, {"other/", ""}}, "0", 0, {{"sub/old.txt", std::nullopt}, {"sub/new.txt", "o"}}, 5,
         "108", 108},
        {"a rename onto an existing name fails", "RenameFile", {"D:\\a.txt", "D:\\b.txt"},
         {{"a.txt", "a"}, {"b.txt", "b"}}, "183", 183, {}, 5, "108", 108},
        {"the catalog of an empty folder is empty", "Catalog", {"D:\\empty"}, {{"empty/", ""}}, "", 0, {}, 12, "",
         1005},
        {"option d lists folders only", "Catalog", {"D:\\mixed", "d"},
         {{"mixed/b/", ""}, {"mixed/A/", ""}, {"mixed/c.txt", ""}}, "A\rb", 0, {}, 12, "", 1005},
        {"the catalog separates names by CR", "Catalog", {"D:\\mixed"},
         {{"mixed/b/", ""}, {"mixed/A/", ""}, {"mixed/c.txt", ""}, {"mixed/D.dat", "1"}}, "A\rb\rc.txt\rD.dat", 0, {},
         12, "", 1005},
        {"option f lists files only", "Catalog", {"D:\\mixed", "F"}, {{"mixed/b/", ""}, {"mixed/c.txt", ""}},
         "c.txt", 0, {}, 12, "", 1005},
        {"a bare name is deleted in the records folder", "DeleteFile", {"gone.txt"},
         {{"SAVES/gone.txt", "g"}, {"gone.txt", "stays"}}, "0", 0, {{"SAVES/gone.txt", std::nullopt}}, 3, "108",
         108},
        {"deleting a missing file reports 2", "DeleteFile", {"D:\\none.txt"}, {}, "2", 2, {}, 3, "108", 108},
        {"an empty folder is deleted", "DeleteFile", {"D:\\hollow"}, {{"hollow/", ""}}, "0", 0,
         {{"hollow/", std::nullopt}}, 3, "108", 108},
        {"folders are made along the path", "CreateFolder", {"D:\\made\\deep"}, {}, "0", 0,
         {{"made/", ""}, {"made/deep/", ""}}, 4, "108", 108},
        {"a bare folder name is made in the records folder", "CreateFolder", {"fresh"}, {}, "0", 0,
         {{"SAVES/fresh/", ""}}, 4, "108", 108},
        {"the kind of a packaged piece", "FileType", {"D:\\x.l6r"}, {{"x.l6r", "p"}}, "3", -1, {}, 13, "0", -1},
        {"a folder is of kind 1", "FileType", {"D:\\dir.l6r"}, {{"dir.l6r/", ""}}, "1", -1, {}, 13, "0", -1},
        {"a missing file has no kind", "FileType", {"D:\\x.l6r"}, {}, "0", -1, {}, 13, "0", -1},
        {"another letter case finds the file", "ReadExtFile", {"d:\\SUB\\MiXed.TXT"}, {{"sub/mixed.txt", "found"}},
         "found", 0, {}, 11, "", 108},
        {"a missing file reads as empty with 2", "ReadExtFile", {"D:\\none.txt"}, {}, "", 2, {}, 11, "", 108},
    };
    return k;
}

class SfFileTable : public SfFileTest {};

TEST_F(SfFileTable, EachCaseTrustingAndNot) {
    for (const Case& c : cases()) {
        // Both runs start from the same tree, so a refused call is checked against the very files
        // the trusting call would have changed.
        for (bool trust : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (trust ? " (trusting)" : " (non-trusting)"));
            // Clears what the previous run left on disk. SAVES must be made again because a bare
            // name such as gone.txt is looked for there.
            std::filesystem::remove_all(ddir);
            std::filesystem::create_directories(ddir + "/SAVES");
            put_tree(c.before);
            // Taken after the set-up, so it holds SAVES/ and the row's files. Without changes
            // applied it is what a refused call must leave behind.
            Tree expected = snapshot();
            // Drops alerts of the previous run, which would otherwise be counted against this one.
            trace().clear();
            // No row expects 77, so finding it afterwards shows that the call left IOStatus alone,
            // which 0 could not show.
            set_io_status(77);
            trusting(trust);
            SfCall r = call(c.fn, c.args);
            // Trust goes back on before the checks, so neither the next row's set-up nor a later
            // test runs in the refused state.
            trusting(true);
            if (trust) {
                for (const auto& [rel, bytes] : c.changes) {
                    // This tests whether a value is present, not whether it is empty: {"made/",
                    // ""} adds a folder, while nullopt removes the entry.
                    if (bytes) expected[rel] = *bytes;
                    else expected.erase(rel);
                }
            }
            EXPECT_EQ(r.text, trust ? c.result : c.refused);
            // A negative number in the row stands for the preset 77. FileType has -1 in both
            // columns and so expects 77 twice; a refused read expects 108.
            EXPECT_EQ(r.io, (trust ? c.io : c.refused_io) < 0 ? 77 : (trust ? c.io : c.refused_io));
            // A trusting run shows no alert even when the operation fails, as with the missing
            // file that reports 2. A refused run shows exactly one.
            EXPECT_EQ(alerts(), trust ? std::vector<std::string>{}
                                      : std::vector<std::string>{"240 " + std::to_string(c.variant)});
            // Comparing whole trees also catches stray files and changes to files the row does not
            // name.
            EXPECT_EQ(snapshot(), expected);
        }
    }
}

TEST_F(SfFileTable, WhatIsWrittenReadsBack) {
    EXPECT_EQ(call("WriteExtFile", {"D:\\r.txt", "a\rb"}).text, "0");
    EXPECT_EQ(call("ReadExtFile", {"D:\\r.txt"}).text, "a\rb");
    // The file holds a CR LF b, and the appended CR is expanded the same way, giving a CR LF b CR
    // LF c on disk. Reading folds both pairs back to single CRs.
    EXPECT_EQ(call("AppendExtFile", {"D:\\r.txt", "\rc"}).text, "0");
    EXPECT_EQ(call("ReadExtFile", {"D:\\r.txt"}).text, "a\rb\rc");
    // An LF after a CR stays: CR LF LF on disk.
    EXPECT_EQ(call("WriteExtFile", {"D:\\r.txt", "x\r\ny"}).text, "0");
    // The CR is written as CR LF and the text's own LF follows it, so three line-end bytes lie
    // between x and y.
    EXPECT_EQ(snapshot()["r.txt"], "x\r\n\ny");
}

// ---- mends ---------------------------------------------------------------------------------

class SfFileMend : public SfFileTest {};

// A write that fails keeps the old file, and an append never deletes a
// file it cannot open.
TEST_F(SfFileMend, AReadOnlyFileIsNeitherReplacedNorDeleted) {
    for (const char* fn : {"WriteExtFile", "AppendExtFile"}) {
        SCOPED_TRACE(fn);
        // Written anew for each function, so the second starts from the same contents and not from
        // what the first left.
        put("keep.txt", "old");
        ::chmod(host_d("keep.txt").c_str(), 0444);   // refused by the platform for anyone
        SfCall r = call(fn, {"D:\\keep.txt", "new"});
        ::chmod(host_d("keep.txt").c_str(), 0644);
        // The functions answer with the error number as text and put the same number in IOStatus.
        EXPECT_EQ(r.text, "5");
        EXPECT_EQ(r.io, 5);
        EXPECT_EQ(snapshot(), (Tree{{"SAVES/", ""}, {"keep.txt", "old"}})) << "no temporary file is left";
    }
}

// Here the file itself may be written but its folder takes no new entries, so a replacement cannot
// be prepared beside it.
TEST_F(SfFileMend, AWriteIntoAReadOnlyFolderKeepsTheOldFile) {
    put("ro/keep.txt", "old");
    ::chmod(host_d("ro").c_str(), 0555);
    // The folder's bits bind everyone but the superuser, so the superuser
    // makes the write from a child that has become an unprivileged user.
    int outcome = 0;
    // For an ordinary user the 0555 mode denies writing and the call can be made directly. The
    // superuser passes this check in spite of the mode and needs the child below.
    if (::access(host_d("ro").c_str(), W_OK) != 0) {
        SfCall r = call("WriteExtFile", {"D:\\ro\\keep.txt", "new"});
        outcome = r.text == "5" && r.io == 5 ? 0 : 1;
    } else {
        ::chmod(root.c_str(), 0755);
        // Giving up superuser rights cannot be undone, so it happens in a child and the test
        // process keeps its own. A failed expectation there would not reach the parent, so the
        // child reports through its exit code.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group must change first: once the user is no longer the superuser, setgid would
            // be refused.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            // Makes sure the folder really binds the new user. Otherwise a write that succeeds
            // would be blamed on the function.
            if (::access(host_d("ro").c_str(), W_OK) == 0) ::_exit(4);
            SfCall r = call("WriteExtFile", {"D:\\ro\\keep.txt", "new"});
            ::_exit(r.text == "5" && r.io == 5 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit code means something only if the child ended by itself and was not killed by a
        // signal.
        ASSERT_TRUE(WIFEXITED(status));
        outcome = WEXITSTATUS(status);
    }
    ::chmod(host_d("ro").c_str(), 0755);
    EXPECT_EQ(outcome, 0) << "1: the write was not refused with 5; 3: no unprivileged user; 4: the folder binds no one";
    EXPECT_EQ(snapshot()["ro/keep.txt"], "old");
}

// A full disk: the process may write files of at most 8 bytes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Passing the limit raises SIGXFSZ, whose default action ends the process. With the signal
        // ignored, the write fails with an error the function can report.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    // The limit is restored before the signal handler, so at no moment does the low limit stand
    // together with the default action.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(SfFileMend, AFullDiskReportsTheErrorAndKeepsTheOldFile) {
    for (const char* fn : {"WriteExtFile", "AppendExtFile"}) {
        SCOPED_TRACE(fn);
        // These 16 bytes are themselves above the limit, so the file has to be written before the
        // limit is set.
        put("keep.txt", "the old contents");
        SfCall r;
        {
            // The inner scope ends the limit before the checks, since a test report written to a
            // file would be cut by it too.
            FileSizeLimit limit(8);
            r = call(fn, {"D:\\keep.txt", "more than eight bytes"});
        }
        EXPECT_EQ(r.text, "112");
        EXPECT_EQ(r.io, 112);
        EXPECT_EQ(snapshot(), (Tree{{"SAVES/", ""}, {"keep.txt", "the old contents"}})) << "no temporary file is left";
    }
}

// With its separator a name takes 201 bytes, and a text shorter than 65504 holds at most 325 of
// them (325 * 201 - 1 = 65324). The 400 files therefore cannot all fit, and the expected count
// lies between 300 and 400.
TEST_F(SfFileMend, ACatalogStopsWithEightWhereTheBlockEnds) {
    // Names of 200 characters: the block reaches its bound after about 300.
    std::string name(196, 'n');
    for (int i = 0; i < 400; ++i) {
        char tail[16];
        // Four digits bring each name to 200 characters, and the leading zeros make name order the
        // same as number order.
        std::snprintf(tail, sizeof tail, "%04d", i);
        put("many/" + name + tail, "");
    }
    SfCall r = call("Catalog", {"D:\\many"});
    EXPECT_EQ(r.io, 8);
    // Stops here on an empty text, because back() below needs at least one character.
    ASSERT_FALSE(r.text.empty());
    EXPECT_LT(r.text.size(), 65504u);
    EXPECT_NE(r.text.back(), '\r');
    // Counting separators and adding one is right only because the text is neither empty nor ended
    // by a CR.
    size_t names = std::count(r.text.begin(), r.text.end(), '\r') + 1;
    EXPECT_GT(names, 300u);
    EXPECT_LT(names, 400u);
    // The list keeps its beginning and loses its tail: the first name is still number 0000.
    EXPECT_EQ(r.text.substr(0, 200), name + "0000");
}

// ---- the start-up step ----------------------------------------------------------------------

TEST(SfFileInstall, EveryEntryBuiltHereHasAHandler) {
    // The table has to be set up before the two install steps, which put their handlers into it.
    ASSERT_EQ(evsf_init_table(), 1);
    sffile_install();
    sfjump_install();
    const char* names[] = {"ReadExtFile", "WriteExtFile", "AppendExtFile", "DeleteFile", "CreateFolder",
                           "RenameFile", "FileType", "Catalog", "ReadURL", "PostURL", "JumpFile",
                           "JumpFileReturn", "ResumeFile", "ResumeFileName", "Quit", "QuitRestart"};
    for (const char* n : names) {
        const SystemFunctionEntry* e = evsf_entry(evsf_find(n));
        ASSERT_NE(e, nullptr) << n;
        const SfHandler& h = e->handler;
        // A handler has one pointer for functions that give text and one for those that give an
        // integer; the entry's result type tells which must be set.
        bool set = e->result_type == EV_STRING ? h.text != nullptr : h.integer != nullptr;
        EXPECT_TRUE(set) << n;
        // The stub that returns zero is not null either, so the check above would pass with it
        // still in place.
        EXPECT_NE(h.integer, sf_stub_return_zero) << n;
        // The constant table keeps them unbuilt.
        const SfHandler& c = sf_table_data[evsf_find(n) - SF_FIRST_ID].handler;
        // The id less SF_FIRST_ID is the index into the constant table. Both pointers must be null
        // there, which shows that installing wrote to the run-time table alone.
        EXPECT_FALSE(c.text || c.integer) << n;
    }
    evsf_free_table();
}

}  // namespace
}  // namespace fftest
