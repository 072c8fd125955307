// The cache file read from bytes made by hand, written back and read
// again: its lists, its key table, damaged files (dropped whole, or by
// record), a failed write and a cache another player holds.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/sys/file.h"
#include "tests/plugin/cache/cachefix.h"
#include "tests/plugin/plugfix.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// The cache stores its numbers little-endian, so the low byte goes first whatever the host's own
// order: 0x7E1A0001 becomes 01 00 1A 7E.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Writes neither a length nor a NUL; callers add both where the format wants them, which lets a
// test leave one out or get it wrong.
void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// The signature and a key table of names numbered 1, 2, ...
Bytes head(const Lines& names) {
    Bytes b;
    // The signature is 16 bytes, so the name count sits at offset 16, the first index at 20 and
    // the first name's length at 24. ADamagedCacheIsSetAsideAndBuiltAnew relies on that last
    // offset.
    put_text(b, "VeaCacheWin32_32");
    put32(b, static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        put32(b, static_cast<uint32_t>(i + 1));
        // The stored length counts the closing NUL: "DirSpec" is written as 8.
        put16(b, static_cast<uint32_t>(names[i].size() + 1));
        put_text(b, names[i]);
        b.push_back(0);
    }
    return b;
}

// Key 1 "DirSpec", key 2 "FileName".
const Lines kNames = {"DirSpec", "FileName"};

// A dictionary with one text entry of the key index (type 8 or 9).
void text_dict(Bytes& b, uint32_t key, uint8_t type, const std::string& text, bool nul = true) {
    put32(b, 1);
    put32(b, 1);
    // As with the key names, the size includes the NUL. With nul false the size shrinks too, so
    // the record stays consistent in length and only the terminator is absent.
    uint32_t size = static_cast<uint32_t>(text.size() + (nul ? 1 : 0));
    put32(b, key);
    uint32_t word = 0;
    // A value of up to four bytes lives in the entry's own word and nothing follows the entry.
    // "abc" has size 4 and gives 0x00636261; the loop stops at the text's end, so the NUL is the
    // zero byte left on top. An empty string has size 1 and word 0.
    if (size <= 4)
        for (size_t i = 0; i < size && i < text.size(); ++i) word |= static_cast<uint32_t>(uint8_t(text[i])) << (8 * i);
    put32(b, word);
    put16(b, size);
    b.push_back(type);
    b.push_back(1);
    // Longer values leave the word 0 and follow the entry: "A.p32" has size 6, so its five
    // characters and the NUL come after the type bytes.
    if (size > 4) {
        put_text(b, text);
        if (nul) b.push_back(0);
    }
}

// Works on a runtime created without a cache path and never scanned, so the tree holds just what a
// test's own ReadCacheFile call put there and the call's result code can be checked directly.
class PluxCacheFile : public cachetest::PluxFolder {
protected:
    void SetUp() override {
        PluxFolder::SetUp();
        ASSERT_EQ(veak_runtime_create(nullptr, nullptr, &cachetest::kHost, VEAK_NO_PROGRESS, &rt), VEA_OK);
    }
    void TearDown() override {
        plux_cache_fail_writes_after(-1);
        PluxFolder::TearDown();
    }
    VeaResult read(const Bytes& b) {
        // Built from the iterator range, not from a C string, because the bytes are full of NULs.
        l6test::tt_make_file(root, "c.mch", std::string(b.begin(), b.end()));
        return rt->manager->vt->ReadCacheFile(rt->manager, cachetest::win(root + "/c.mch").c_str(), rt->keys);
    }
    VeaResult write(const std::string& name) {
        return rt->manager->vt->WriteCacheFile(rt->manager, cachetest::win(root + "/" + name).c_str(), rt->keys);
    }
    // Folders and files of the tree as "dir|file" lines.
    Lines tree() {
        Lines out;
        // Two iterators are needed because the walk over a folder's files runs inside the walk
        // over the folders; a null current ends either one.
        VeaListIter f{}, g{};
        VeaList* root_list = manager()->root;
        for (root_list->vt->First(root_list, &f); f.current; root_list->vt->Next(root_list, &f)) {
            char dir[VEAK_PATH_MAX];
            plux_get_text(f.current, pluxkey::DirSpec, VEA_TYPE_BYTES, dir, sizeof dir);
            out.push_back(std::string("dir ") + dir);
            VeaList* files = plux_get_list(f.current, pluxkey::FileList);
            for (files->vt->First(files, &g); g.current; files->vt->Next(files, &g)) {
                char name[VEAK_PATH_MAX];
                plux_get_text(g.current, pluxkey::FileName, VEA_TYPE_TEXT, name, sizeof name);
                out.push_back(std::string("file ") + name);
            }
        }
        return out;
    }
};

TEST_F(PluxCacheFile, NoNamesAndNoFoldersReadsAsEmpty) {
    // An empty table followed at once by the mark that ends the folder list, 24 bytes in all. No
    // closing check is appended here or in the other handmade files, and the reader accepts a file
    // that simply ends after its folders.
    Bytes b = head({});
    put32(b, 0xFFFFFFFFu);
    EXPECT_EQ(read(b), VEA_OK);
    EXPECT_EQ(tree(), Lines{});
}

TEST_F(PluxCacheFile, ListOrderIsKeptThroughReadAndWrite) {
    // The lists nest: a folder record is followed by its files, each file record by its Plux, and
    // every list is closed by its own 0xFFFFFFFF. One mark too few or too many shifts everything
    // after it to another level.
    Bytes b = head(kNames);
    text_dict(b, 1, VEA_TYPE_BYTES, "Z:\\p\\");
    text_dict(b, 2, VEA_TYPE_TEXT, "A.p32");
    put32(b, 0xFFFFFFFFu);   // no Plux in A
    text_dict(b, 2, VEA_TYPE_TEXT, "B.p32");
    put32(b, 0xFFFFFFFFu);
    put32(b, 0xFFFFFFFFu);   // files
    text_dict(b, 1, VEA_TYPE_BYTES, "Z:\\q\\");
    put32(b, 0xFFFFFFFFu);   // a folder without files
    put32(b, 0xFFFFFFFFu);   // folders
    ASSERT_EQ(read(b), VEA_OK);
    const Lines expected = {"dir Z:\\p\\", "file A.p32", "file B.p32", "dir Z:\\q\\"};
    EXPECT_EQ(tree(), expected);
    ASSERT_EQ(write("w.mch"), VEA_OK);
    std::string w = l6test::tt_read_file(root + "/w.mch");
    // The folder without files is its record and one end mark, then the
    // end of the folders; the check closes the file.
    ASSERT_GE(w.size(), 16u);
    EXPECT_EQ(w.substr(w.size() - 16, 8), std::string(8, '\xFF'));
    EXPECT_EQ(w.substr(w.size() - 8, 4), "L6CK");
    // The manager still holds the tree from the first read, so an unchanged result also shows that
    // a read replaces the tree and does not append to it.
    ASSERT_EQ(rt->manager->vt->ReadCacheFile(rt->manager, cachetest::win(root + "/w.mch").c_str(), rt->keys),
              VEA_OK);
    EXPECT_EQ(tree(), expected);
}

TEST_F(PluxCacheFile, DamagedFilesReadAsNoCache) {
    struct Case {
        const char* what;
        Bytes bytes;
        VeaResult result;
    };
    std::vector<Case> cases;
    // Adds one folder without files to whatever head it is given, which is why an accepted case
    // leaves exactly one line in the tree.
    auto body = [](Bytes b) {
        text_dict(b, 1, VEA_TYPE_BYTES, "Z:\\p\\");
        put32(b, 0xFFFFFFFFu);
        put32(b, 0xFFFFFFFFu);
        return b;
    };
    cases.push_back({"whole", body(head(kNames)), VEA_OK});
    {
        Bytes b = body(head(kNames));
        b[3] = 'X';
        cases.push_back({"signature", b, VEA_E_DAMAGED});
    }
    // Writes a table whose count, index and length need not agree with its name. The 0xFF bytes
    // behind it would read as end marks, so a table wrongly accepted would not be caught merely by
    // the file running out.
    auto table = [&](const char* what, uint32_t n, uint32_t index, uint32_t length, const std::string& name,
                     VeaResult r) {
        Bytes b;
        put_text(b, "VeaCacheWin32_32");
        put32(b, n);
        put32(b, index);
        put16(b, length);
        put_text(b, name);
        for (int i = 0; i < 40; ++i) b.push_back(0xFF);
        cases.push_back({what, b, r});
    };
    table("name length 0", 1, 1, 0, "", VEA_E_DAMAGED);
    // The name really is 261 bytes with its NUL, so the length itself is the only thing to refuse.
    table("name length 261", 1, 1, 261, std::string(260, 'a') + '\0', VEA_E_DAMAGED);
    // The explicit size 2 keeps the NUL in the string; the plain constructor would stop before it.
    table("index 0", 1, 0, 2, std::string("a\0", 2), VEA_E_DAMAGED);
    table("index above N", 1, 2, 2, std::string("a\0", 2), VEA_E_DAMAGED);
    table("name without its NUL", 1, 1, 2, "ab", VEA_E_DAMAGED);
    // The file is 68 bytes long, while 100 names would need at least 600 for their indexes and
    // lengths alone.
    table("more names than bytes", 100, 1, 2, std::string("a\0", 2), VEA_E_DAMAGED);
    {
        Bytes b;
        put_text(b, "VeaCacheWin32_32");
        // Both entries are well formed and index 1 is in range for two names; only the repetition
        // is wrong.
        put32(b, 2);
        for (int i = 0; i < 2; ++i) {
            put32(b, 1);
            put16(b, 2);
            put_text(b, std::string(i ? "b" : "a") + '\0');
        }
        put32(b, 0xFFFFFFFFu);
        cases.push_back({"one index twice", b, VEA_E_DAMAGED});
    }
    {
        Bytes b = head(kNames);
        // The table itself is good and holds two names, so key 7 fails only when the record is
        // read, and with a result of its own.
        text_dict(b, 7, VEA_TYPE_BYTES, "Z:\\p\\");
        put32(b, 0xFFFFFFFFu);
        put32(b, 0xFFFFFFFFu);
        cases.push_back({"key index naming no key", b, VEA_E_NOT_READY});
    }
    {
        Bytes b = head(kNames);
        text_dict(b, 1, VEA_TYPE_BYTES, "Z:\\p\\");
        // This mark closes the folder's file list; the one that would close the folder list is
        // left out.
        put32(b, 0xFFFFFFFFu);
        cases.push_back({"cut after the files", b, VEA_E_END_OF_FILE});
    }
    {
        Bytes b = head(kNames);
        text_dict(b, 1, VEA_TYPE_BYTES, "Z:\\p\\");
        // Unlike a folder path without its NUL, which costs only its record in the next test, a
        // text entry without one condemns the whole file. The bytes also stop here, yet the
        // expected result is damage and not end of file.
        text_dict(b, 2, VEA_TYPE_TEXT, "A.p32", false);
        cases.push_back({"file name without its NUL", b, VEA_E_DAMAGED});
    }
    // All cases go through one manager, and the whole file comes first. The empty tree expected
    // after the next case therefore also shows that a failed read drops what was loaded before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.bytes), c.result);
        EXPECT_EQ(tree().size(), c.result == VEA_OK ? 1u : 0u);
    }
}

TEST_F(PluxCacheFile, RecordsWhosePathsAreNotWholeAreDropped) {
    Bytes b = head(kNames);
    text_dict(b, 1, VEA_TYPE_BYTES, "Z:\\bad\\", false);   // no NUL
    // The dropped folder still has a file below it. The reader has to consume that list as well,
    // or the records after it would be read from the wrong offset.
    text_dict(b, 2, VEA_TYPE_TEXT, "A.p32");
    put32(b, 0xFFFFFFFFu);
    put32(b, 0xFFFFFFFFu);
    text_dict(b, 1, VEA_TYPE_BYTES, "");   // only the built-in classes have no folder
    put32(b, 0xFFFFFFFFu);
    text_dict(b, 1, VEA_TYPE_BYTES, "Z:\\good\\");
    put32(b, 0xFFFFFFFFu);
    put32(b, 0xFFFFFFFFu);
    ASSERT_EQ(read(b), VEA_OK);
    EXPECT_EQ(tree(), Lines{"dir Z:\\good\\"});
}

// Here rt stays null until a test calls start(), and the cache files are the ones the runtime
// writes itself when stop() destroys it.
class PluxCacheScan : public cachetest::PluxFolder {
protected:
    void TearDown() override {
        // Must come before the base TearDown, which destroys the runtime and so may write the
        // cache while a test's write limit is still set.
        plux_cache_fail_writes_after(-1);
        PluxFolder::TearDown();
    }
    Lines folder_entries() {
        Lines out;
        for (const auto& e : std::filesystem::directory_iterator(root)) out.push_back(e.path().filename());
        // directory_iterator gives no fixed order, so two listings can be compared only once
        // sorted.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(PluxCacheScan, RunTimeKeysNeverReachTheFileButTheirNamesDo) {
    add("tp_basic", "tp_basic.p32");
    ASSERT_EQ(start(), VEA_OK);
    stop();
    std::string w = l6test::tt_read_file(cache);
    EXPECT_EQ(w.compare(0, 16, "VeaCacheWin32_32"), 0);
    // The size of 16 takes in the NUL, so the name has to end there and a longer name with the
    // same beginning does not match.
    EXPECT_NE(w.find(std::string("_rt_KeepInCache\0", 16)), std::string::npos);
    EXPECT_NE(w.find(std::string("PluxClassInfo\0", 14)), std::string::npos);
    // Read back without a scan, the file record holds no run-time flag.
    ASSERT_EQ(veak_runtime_create(nullptr, nullptr, &cachetest::kHost, VEAK_NO_PROGRESS, &rt), VEA_OK);
    ASSERT_EQ(rt->manager->vt->ReadCacheFile(rt->manager, cachetest::win(cache).c_str(), rt->keys), VEA_OK);
    VeaDict* record = nullptr;
    rt->manager->vt->EnumFiles(
        rt->manager,
        [](VeaDict* f, const char* path, uint32_t, uint32_t, int32_t, void* data) {
            // Records without a path are passed over; only one Plux was added, so the one kept is
            // its record.
            if (path) *static_cast<VeaDict**>(data) = f;
            return 0;
        },
        &record);
    ASSERT_NE(record, nullptr);
    int32_t type = 0, size = 0;
    EXPECT_EQ(record->vt->GetInfo(record, &type, &size, "_rt_KeepInCache"), VEA_E_KEY_ABSENT);
    // The counterpart to the check above: a key that is stored is found, so the missing flag is
    // not just the sign of an empty record.
    EXPECT_EQ(record->vt->GetInfo(record, &type, &size, "FileHasPluxEntriesAdded"), VEA_OK);
}

TEST_F(PluxCacheScan, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    add("tp_basic", "tp_basic.p32");
    ASSERT_EQ(start(), VEA_OK);
    stop();
    std::string before = l6test::tt_read_file(cache);
    // The load log from the first start is already among these entries. Calling take_log() before
    // this would delete it, and the second start could then add an entry that has nothing to do
    // with the failed write.
    Lines entries = folder_entries();
    cachetest::set_mtime(plux + "/tp_basic.p32", 1800000000);   // a changed tree to write
    ASSERT_EQ(start(), VEA_OK);
    for (int64_t cut : {0, 20, 200}) {
        SCOPED_TRACE(cut);
        plux_cache_fail_writes_after(cut);
        // Called directly because stop() gives no result back. The same manager is used for each
        // limit, so a failed write must also leave it able to try again.
        EXPECT_EQ(rt->manager->vt->WriteCacheFile(rt->manager, cachetest::win(cache).c_str(), rt->keys),
                  VEA_E_DAMAGED);
        EXPECT_EQ(l6test::tt_read_file(cache), before);
        EXPECT_EQ(folder_entries(), entries);
    }
}

// A cache that cannot be read whole and consistent costs one scan: it is
// put aside, the start registers its Plux anew and the cache written at
// its end is the whole one again, so the start after loads nothing.  The
// damage includes a bit of a class id, which no check of the records
// could see: the check that closes the file does.
TEST_F(PluxCacheScan, ADamagedCacheIsSetAsideAndBuiltAnew) {
    add("tp_basic", "tp_basic.p32");
    ASSERT_EQ(start(), VEA_OK);
    stop();
    // Empties the log, so the comparisons below see only what the later starts append.
    take_log();
    const std::string good = l6test::tt_read_file(cache);
    // Makes sure that the fixed offsets used below, 24 from the start and 8 from the end, lie
    // inside the file.
    ASSERT_GT(good.size(), 64u);
    const size_t class_id = good.find(std::string("\x01\x00\x1A\x7E", 4));   // {7E1A0001-...}, little-endian
    ASSERT_NE(class_id, std::string::npos);
    struct Damage {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the offset of the class
        // id is handed in as an argument.
        void (*apply)(std::string& bytes, size_t class_id);
    };
    const Damage damages[] = {
        {"a bit of a class id", [](std::string& b, size_t at) { b[at] = static_cast<char>(b[at] ^ 0x10); }},
        {"a bit of the signature", [](std::string& b, size_t) { b[3] = static_cast<char>(b[3] ^ 0x01); }},
        {"a bit of the first name's length", [](std::string& b, size_t) { b[24] = static_cast<char>(b[24] ^ 0x40); }},
        {"cut in the middle", [](std::string& b, size_t) { b.resize(b.size() / 2); }},
        {"a byte after the check", [](std::string& b, size_t) { b.push_back('\0'); }},
        {"a bit of the check", [](std::string& b, size_t) { b.back() = static_cast<char>(b.back() ^ 0x01); }},
        {"the check's mark", [](std::string& b, size_t) { b[b.size() - 8] = 'X'; }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::string bad = good;
        d.apply(bad, class_id);
        // The name must be that of the fixture's cache member. It is written while no runtime is
        // alive, since destroying one would write its own cache over the damaged bytes.
        l6test::tt_make_file(root, "Run32B65.mch", bad);
        ASSERT_EQ(start(), VEA_OK);
        EXPECT_EQ(take_log(), (Lines{"tp_basic load", "tp_basic register"}));
        EXPECT_EQ(registrations().size(), 4u);
        // Compared with EXPECT_TRUE so that a failure does not print two binary files. Every round
        // expects its own bytes here, so an earlier .bad file has to be replaced.
        EXPECT_TRUE(l6test::tt_read_file(cache + ".bad") == bad) << "put aside as it was";
        stop();
        // start() would hide a cache it could not read by scanning again, so a runtime without a
        // cache path reads the file first and shows the result.
        ASSERT_EQ(veak_runtime_create(nullptr, nullptr, &cachetest::kHost, VEAK_NO_PROGRESS, &rt), VEA_OK);
        EXPECT_EQ(rt->manager->vt->ReadCacheFile(rt->manager, cachetest::win(cache).c_str(), rt->keys), VEA_OK)
            << "a whole cache again";
        ASSERT_EQ(start(), VEA_OK);
        EXPECT_EQ(take_log(), Lines{});
        stop();
    }
}

TEST_F(PluxCacheScan, ACacheHeldByAnotherPlayerIsGoneWithout) {
    add("tp_basic", "tp_basic.p32");
    ASSERT_EQ(start(), VEA_OK);
    stop();
    take_log();
    plugtest::OtherProcessHolds other;
    ASSERT_TRUE(other.hold(cachetest::win(cache))) << "the other process could not hold the cache";
    ASSERT_EQ(veak_runtime_create(nullptr, nullptr, &cachetest::kHost, VEAK_NO_PROGRESS, &rt), VEA_OK);
    // A cache that cannot be opened gives the same result as one with bad contents.
    EXPECT_EQ(rt->manager->vt->ReadCacheFile(rt->manager, cachetest::win(cache).c_str(), rt->keys), VEA_E_DAMAGED);
    veak_runtime_destroy(&rt);
    // A whole start goes on without it: the Plux is registered anew.
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(take_log(), (Lines{"tp_basic load", "tp_basic register"}));
    // Destroyed before the release, so the runtime's end, too, runs while the other process still
    // holds the cache.
    veak_runtime_destroy(&rt);
    other.release();
}

}  // namespace
