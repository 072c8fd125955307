// Library loading: missing files, images that are not shared objects of
// this build, missing entry points, the program-folder search for bare
// names, and unloading with the last entry point.
#include <cstring>

#include "shell/dll.h"
#include "store/fspec.h"
#include "store/fspsys.h"
#include "uifix.h"

namespace ut {
namespace {

const std::string kGood = std::string(L6_BIN_DIR) + "/tests/l6t_dllgood.p32";

using DllLoad = ShellUiTest;

TEST_F(DllLoad, LoadResultsAndLastError) {
    write_file(dir + "/text.p32", "not a library at all");
    // An ELF header of the other word size: found, but not loadable here.
    std::string other("\x7f" "ELF", 4);
    other += static_cast<char>(sizeof(void*) == 8 ? 1 : 2);
    other += std::string(60, '\0');
    write_file(dir + "/other.p32", other);
    // This word size, built for another machine (e_machine at byte 18).
    std::string foreign = read_file(kGood).substr(0, 64);
    foreign[18] = static_cast<char>(foreign[18] == 40 ? 62 : 40);
    foreign[19] = 0;
    foreign += std::string(64, '\0');
    write_file(dir + "/foreign.p32", foreign);
    // A planted library beside the piece, reachable only through the
    // current folder.
    fs::copy_file(kGood, dir + "/planted.p32");
    ASSERT_TRUE(pf::SetCurrentDirectoryA(win_path(dir).c_str()));

    struct Case {
        const char* name;
        std::string path;
        bool loads;
        int last_error;
    };
    const Case cases[] = {
        {"missing file", win_path(dir) + "\\none.p32", false, DLL_ERR_MISSING},
        {"a folder is not a library", win_path(dir), false, DLL_ERR_MISSING},
        {"text file", win_path(dir) + "\\text.p32", false, DLL_ERR_BAD_IMAGE},
        {"other word size", win_path(dir) + "\\other.p32", false, DLL_ERR_BAD_IMAGE},
        {"other machine", win_path(dir) + "\\foreign.p32", false, DLL_ERR_BAD_IMAGE},
        {"full path", win_path(kGood), true, 0},
        {"bare name in the program folder", "l6t_dllgood.p32", true, 0},
        {"bare name in any case", "L6T_DLLGOOD.P32", true, 0},
        {"bare name only in the current folder", "planted.p32", false, DLL_ERR_MISSING},
        {"relative path is explicit", ".\\planted.p32", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dll_reset();
        pf::HMODULE m = dll_load(c.path.c_str());
        EXPECT_EQ(m != 0, c.loads);
        EXPECT_EQ(dll_last_error(), c.last_error);
        dll_free(m);
    }
}

TEST_F(DllLoad, EntryPointsBindOrReportTheMissingOne) {
    pf::HMODULE m = dll_load(win_path(kGood).c_str());
    ASSERT_NE(m, 0u);
    DllBinding b{0, nullptr};
    ASSERT_EQ(dll_get_proc(&b, m, "l6t_entry"), 0);
    EXPECT_EQ(b.module, m);
    auto fn = reinterpret_cast<int (*)()>(dll_get_binding_address(&b));
    EXPECT_EQ(fn(), 42);

    DllBinding untouched{77, &b};
    EXPECT_EQ(dll_get_proc(&untouched, m, "no_such_entry"), DLL_ERR_NO_ENTRY);
    EXPECT_EQ(untouched.module, 77u);
    EXPECT_EQ(untouched.address, &b);
    EXPECT_EQ(dll_last_error(), DLL_ERR_NO_ENTRY);
    // A later success does not clear the last error.
    EXPECT_EQ(dll_get_proc(&b, m, "l6t_entry"), 0);
    EXPECT_EQ(dll_last_error(), DLL_ERR_NO_ENTRY);
    dll_free(m);
    EXPECT_EQ(pf::GetModuleHandleA(win_path(kGood).c_str()), 0u);
}

TEST_F(DllLoad, LastEntryReleaseUnloadsTheLibrary) {
    std::string path = win_path(kGood);
    DllLibrary* lib = dll_lib_new();
    ASSERT_EQ(dll_lib_load(lib, path.c_str()), 0);
    EXPECT_EQ(lib->refs, 0);
    DllEntry* a = dll_lib_get_proc(lib, "l6t_entry");
    DllEntry* b = dll_lib_get_proc(lib, "l6t_entry");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(dll_lib_get_proc(lib, "missing"), nullptr);
    EXPECT_EQ(lib->refs, 2);
    EXPECT_EQ(reinterpret_cast<int (*)()>(dll_proc_get_address(a))(), 42);
    dll_proc_release(a);
    EXPECT_NE(pf::GetModuleHandleA(path.c_str()), 0u);
    dll_proc_release(b);   // deletes the library object too
    EXPECT_EQ(pf::GetModuleHandleA(path.c_str()), 0u);

    // A library that never handed out an entry stays until its owner unloads it.
    DllLibrary kept;
    dll_lib_init(&kept);
    ASSERT_EQ(dll_lib_load(&kept, path.c_str()), 0);
    EXPECT_NE(pf::GetModuleHandleA(path.c_str()), 0u);
    dll_lib_unload(&kept);
    EXPECT_EQ(kept.module, 0u);
    EXPECT_EQ(pf::GetModuleHandleA(path.c_str()), 0u);
}

TEST_F(DllLoad, LoadFromAFileSpec) {
    DiskFileSpec spec;
    ASSERT_EQ(spec.set_folder(win_path(std::string(L6_BIN_DIR) + "/tests").c_str()), 0);
    ASSERT_EQ(spec.set_name("l6t_dllgood.p32"), 0);
    DllLibrary lib;
    dll_lib_init(&lib);
    EXPECT_EQ(dll_lib_load_from(&lib, &spec), 0);
    EXPECT_NE(lib.module, 0u);
    dll_lib_unload(&lib);
    ASSERT_EQ(spec.set_name("absent.p32"), 0);
    EXPECT_EQ(dll_lib_load_from(&lib, &spec), DLL_ERR_MISSING);
    EXPECT_EQ(dll_lib_load_from(&lib, nullptr), DLL_ERR_MISSING);
}

TEST_F(DllLoad, ObjectLoadCodesLeaveTheLastErrorAlone) {
    write_file(dir + "/text.p32", "text");
    DllLibrary lib;
    dll_lib_init(&lib);
    EXPECT_EQ(dll_lib_load(&lib, (win_path(dir) + "\\none.p32").c_str()), DLL_ERR_MISSING);
    EXPECT_EQ(dll_lib_load(&lib, (win_path(dir) + "\\text.p32").c_str()), DLL_ERR_BAD_IMAGE);
    EXPECT_EQ(lib.module, 0u);
    EXPECT_EQ(dll_last_error(), 0);
}

}  // namespace
}  // namespace ut
