// Spec texts, double-byte paths and allocation failures.
#include <cstring>

#include "filelayer_fixture.h"
#include "shell/str.h"

namespace {

using l6test::FileLayer;
using l6test::Spec;

// Checks the text helpers under a file spec, how specs treat double-byte and overlong paths, and
// what callers see when memory runs out. SpecText functions change a text in place and report
// lengths and shifts, which the specs rely on to split a path into folder and name. The memory
// tests install a hook that makes allocations fail, always after the objects they need exist, and
// remove it before going on. Failed calls must leave the old contents usable.
TEST(SpecText, LockGrowReplaceAndCompare) {
    SpecText s;
    fsp_str_init(&s);
    EXPECT_EQ(fsp_str_is_set(&s), 0);
    EXPECT_EQ(fsp_str_length(&s), 0);
    char* p = fsp_str_lock(&s);   // an empty text gets a 1-byte block
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "");
    EXPECT_EQ(fsp_str_grow(&s, 4), FSP_ERR_NO_MEMORY);   // not while locked
    fsp_str_unlock(&s);
    EXPECT_EQ(fsp_str_is_set(&s), 0);
    ASSERT_EQ(fsp_str_set(&s, "C:\\Folder\\Name"), 0);
    EXPECT_EQ(fsp_str_length(&s), 14);
    // length goes in as the number of characters to replace and comes back as the number put
    // there. Six characters at offset 3 become three, so delta is -3, the shift of the text behind
    // them.
    int length = 6, delta = 0;
    ASSERT_EQ(fsp_str_replace(&s, "Dir", 3, &length, &delta), 0);
    EXPECT_EQ(fsp_str_get(&s), "C:\\Dir\\Name");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(delta, -3);
    ASSERT_EQ(fsp_str_append(&s, ".TXTXX", 5), 0);   // up to n - 1 characters
    EXPECT_EQ(fsp_str_get(&s), "C:\\Dir\\Name.TXT");
    SpecText t;
    fsp_str_init(&t);
    ASSERT_EQ(fsp_str_set(&t, "c:\\dir\\name.txt"), 0);
    EXPECT_EQ(fsp_str_equal_nocase(&s, &t), 1);
    SpecText e1, e2;
    fsp_str_init(&e1);
    fsp_str_init(&e2);
    EXPECT_EQ(fsp_str_equal_nocase(&e1, &e2), 1);
    // Growing adds room, not text: the length goes from 15 to 25 while the text still reads the
    // same.
    ASSERT_EQ(fsp_str_grow(&t, 10), 0);
    EXPECT_EQ(fsp_str_length(&t), 25);
    EXPECT_EQ(fsp_str_get(&t), "c:\\dir\\name.txt");
    length = 1;
    EXPECT_EQ(fsp_str_replace(&t, "x", 99, &length, &delta), FSP_ERR_NULL);
    fsp_str_clear(&s);
    fsp_str_clear(&t);
}

// In Shift-JIS the trail byte of a character may be 0x5C, the code of '\';
// it must not split the name.
TEST_F(FileLayer, DoubleByteTrailBytesAreNotSeparators) {
    str_set_code_page(932);
    str_init(0, 0);
    Spec s("C:\\A\\\x95\x5C.TXT");
    EXPECT_EQ(s.disk()->folder_length, 5);
    EXPECT_EQ(s.disk()->name_length, 6);
    char name[16];
    fsp_get_name(s, name, sizeof name);
    EXPECT_STREQ(name, "\x95\x5C.TXT");
    // Three bytes hold one double-byte character and its NUL. With a size of 2 only one byte is
    // left beside the NUL, so the character is dropped and the result is empty.
    char cut[3];
    fsp_get_name(s, cut, sizeof cut);   // never half a character
    EXPECT_STREQ(cut, "\x95\x5C");
    fsp_get_name(s, cut, 2);
    EXPECT_STREQ(cut, "");
    str_set_code_page(1252);
    str_init(0, 0);
}

// The part offsets are 16 bits: a text they cannot describe is refused and
// the spec keeps what it had.
TEST_F(FileLayer, TextsBeyondThePartFieldsAreRefused) {
    // 70000 is above 65535, the largest offset 16 bits can hold.
    std::string huge = "C:\\" + std::string(70000, 'f') + "\\N.TXT";
    Spec s("C:\\A\\B.TXT");
    EXPECT_EQ(fsp_set_folder(s, huge.c_str()), 8);
    EXPECT_EQ(s.path(), "C:\\A\\B.TXT");
    EXPECT_EQ(fsp_set_name(s, (std::string(70000, 'n')).c_str()), 8);
    EXPECT_EQ(s.path(), "C:\\A\\B.TXT");
    EXPECT_EQ(fsp_set_path(s, huge.c_str()), 8);
    char buf[8];
    // The path is 10 characters and needs 11 bytes with its NUL, so a buffer of 8 is refused with
    // 2.
    EXPECT_EQ(fsp_get_path(s, buf, sizeof buf), 2);
}

struct FailAfter {
    int left;
    // Allocation hook: a nonzero return makes the allocation fail. The first "left" calls are let
    // through, so 0 fails from the very first.
    static int hook(int32_t, void* data) {
        auto* f = static_cast<FailAfter*>(data);
        if (f->left > 0) {
            --f->left;
            return 0;
        }
        return 1;
    }
};

TEST_F(FileLayer, OutOfMemoryIsReportedNotSwallowed) {
    FailAfter none{0};
    Spec s("C:\\A\\B.TXT");
    mem_set_fail_hook(FailAfter::hook, &none);
    EXPECT_EQ(fsp_set_path(s, "C:\\Other\\Path.TXT"), 8);
    FileSpec* made = nullptr;
    EXPECT_EQ(fsp_new_from_path("C:\\X", &made), 8);
    mem_set_fail_hook(nullptr, nullptr);
    fsp_release(made);

    FileSpec* mem = fsp_new_memory();
    ASSERT_EQ(fs_create_file(mem), 0);
    FsHandle h = fs_open(mem, FS_MODE_READ_WRITE);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(fs_write_at(h, "abc", 3, 0, 0), 3);
    mem_set_fail_hook(FailAfter::hook, &none);
    std::string big(5000, 'x');
    // 5000 bytes do not fit the three-byte file, so the write has to grow it, and that is what
    // fails.
    EXPECT_EQ(fs_write_at(h, big.data(), static_cast<int32_t>(big.size()), 0, 0), -1);
    EXPECT_EQ(fs_take_last_error(), 112);
    EXPECT_EQ(fs_set_size(h, 100000), -1);
    EXPECT_EQ(fs_take_last_error(), 112);
    EXPECT_EQ(fs_create_file(mem), 112);
    MemHandle block = mem_alloc_copy("xyz", 3);
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(fs_get_open_size(h), 3);   // the failed growth left it whole
    char buf[4] = {};
    EXPECT_EQ(fs_read_at(h, buf, 3, 0, 0), 3);
    EXPECT_STREQ(buf, "abc");
    fs_close(h);
    mem_set_fail_hook(FailAfter::hook, &none);
    block = mem_alloc_copy("xyz", 3);
    EXPECT_EQ(block, 0u);
    mem_set_fail_hook(nullptr, nullptr);
    // Allocated with the hook off and used with it on, so that fsp_memory_set gets a real block
    // and fails on its own allocation.
    block = mem_alloc_copy("xyz", 3);
    mem_set_fail_hook(FailAfter::hook, &none);
    EXPECT_EQ(fsp_memory_set(mem, block, 3, 8), 8);
    EXPECT_EQ(fs_open(mem, FS_MODE_READ), 0u);   // the copy for the record fails
    EXPECT_EQ(fs_take_last_error(), 8);
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(fs_open_count(), 0);
    // The refused fsp_memory_set did not take the block over, so it is still the test's to free.
    mem_free(block);
    fsp_release(mem);
}

}  // namespace
