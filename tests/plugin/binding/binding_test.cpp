// Binding Plux libraries: the real test Plux loaded lazily, their entry
// points bound by name, the soft unload, the load options, and libraries
// that must be refused before or after the loader sees them.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/sys/module.h"
#include "plugin/pluxlib.h"
#include "plugin/veakalloc.h"
#include "plugin/veakdict.h"
#include "plugin/veakdll.h"
#include "plugin/veakreg.h"
#include "plugin/veakrt.h"
#include "plugin/veaksym.h"
#include "shell/dll.h"
#include "tests/common/tmptree.h"

namespace {

const VeaGuid kHost = VEA_GUID_INIT(0x7E1A00FFu, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0xFF);
const VeaGuid kClassA = VEA_GUID_INIT(0x7E1A0001u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x0A);
const VeaGuid kIidFactory = VEA_IID_CLASS_FACTORY;

// The host path serves dlopen checks, while plux_win() gives the same file the Z: form that
// library nodes are created with.
std::string plux_host(const char* name) { return std::string(L6_BIN_DIR) + "/tests/plugins/" + name + ".p32"; }
std::string plux_win(const char* name) { return "Z:" + plux_host(name); }

// RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
// load it. The handle counts as a reference and is closed again; without that, the check itself
// would keep the library mapped and spoil later checks.
bool mapped(const std::string& host) {
    void* h = ::dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

// Each test gets its own runtime and an empty temporary folder. The runtime is destroyed before
// the folder is removed, because nodes may name files in it.
class VeaBinding : public ::testing::Test {
protected:
    VeaRuntime* rt = nullptr;
    std::string root;

    void SetUp() override {
        ASSERT_EQ(veak_runtime_create(nullptr, nullptr, &kHost, VEAK_NO_PROGRESS, &rt), VEA_OK);
        root = l6test::tt_make_temp("veabind");
    }
    void TearDown() override {
        veak_runtime_destroy(&rt);
        l6test::tt_remove_tree(root);
    }
    // Returns a borrowed pointer: the creator's reference is dropped here, so tests must not
    // release the node or use it after the runtime is destroyed. If creation fails, the check is
    // recorded and null comes back.
    PluxLibrary* node(const std::string& win) {
        PluxLibrary* n = nullptr;
        EXPECT_EQ(plux_node_new_library(rt, win.c_str(), 0, &n), VEA_OK);
        if (n) n->vt->Release(n);   // the provider list keeps its own
        return n;
    }
};

TEST_F(VeaBinding, MissingEntryEndsTheBindingAndIsNotRetried) {
    PluxLibrary* n = node(plux_win("tp_noform"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->vt->Load(n), VEA_E_NO_ENTRY);
    EXPECT_EQ(n->vt->IsLoaded(n), VEA_OK);   // stays marked loaded
    VeaClassInfo* table = nullptr;
    // The answer is now VEA_E_NOT_LOADED and no longer VEA_E_NO_ENTRY. The node counts as loaded,
    // so the call does not start a new binding and finds its entry unbound.
    EXPECT_EQ(n->vt->GetClassInfo(n, nullptr, &table), VEA_E_NOT_LOADED);
    uint32_t size = 0;
    VeaInitFn init = nullptr;
    VeaDestroyFn destroy = nullptr;
    EXPECT_EQ(n->vt->GetClassForm(n, &kClassA, &size, &init, &destroy), VEA_E_NOT_LOADED);
    // Entries bound before the missing one still answer.
    void* out = nullptr;
    // VEA_E_NO_CLASS differs from the answers above: this entry was bound, and the request was
    // turned down for the class asked for.
    EXPECT_EQ(n->vt->GetClassObject(n, &kClassA, &kIidFactory, &out), VEA_E_NO_CLASS);
}

TEST_F(VeaBinding, CachedClassInfoDoesNotLoadTheLibrary) {
    std::string host = plux_host("tp_basic");
    // The test stops here if the library is already in the process, since the later check that it
    // is not mapped would then prove nothing.
    ASSERT_FALSE(mapped(host)) << "an earlier test left the library mapped";
    PluxLibrary* n = node(plux_win("tp_basic"));
    VeaDict* record = veak_dict_new(rt->allocator, rt->keys, 0);
    // One class record followed by an all-zero end record. Together they take 80 bytes, the size
    // that must come back after SaveClassInfo.
    VeaClassInfo cached[2] = {{kClassA, 0, kIidFactory, 0}, {}};
    ASSERT_EQ(record->vt->Put(record, VEA_TYPE_BYTES, cached, sizeof cached, PLUX_CLASS_INFO_KEY), VEA_OK);
    VeaClassInfo* table = nullptr;
    ASSERT_EQ(n->vt->GetClassInfo(n, record, &table), VEA_OK);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(veak_guid_equal(&table[0].class_id, &kClassA));
    EXPECT_FALSE(mapped(host));
    EXPECT_EQ(n->vt->IsLoaded(n), VEA_E_NOT_LOADED);
    int32_t type = 0;
    // GetClassInfo moved the table out of the record, so the key is absent until SaveClassInfo
    // writes it again.
    EXPECT_EQ(record->vt->GetInfo(record, &type, nullptr, PLUX_CLASS_INFO_KEY), VEA_E_KEY_ABSENT);
    // SaveClassInfo puts the table back, end record included.
    ASSERT_EQ(n->vt->SaveClassInfo(n, record), VEA_OK);
    int32_t size = 0;
    EXPECT_EQ(record->vt->GetInfo(record, &type, &size, PLUX_CLASS_INFO_KEY), VEA_OK);
    EXPECT_EQ(size, 80);
    record->vt->Release(record);
}

TEST_F(VeaBinding, DamagedCachedTableIsAskedOfTheLibraryInstead) {
    PluxLibrary* n = node(plux_win("tp_basic"));
    VeaDict* record = veak_dict_new(rt->allocator, rt->keys, 0);
    // The table lacks the zero end record, so walking it would run past its last byte. It has to
    // be rejected, and the node then loads the library to get a table.
    VeaClassInfo no_end[1] = {{kClassA, 0, kIidFactory, 0}};
    record->vt->Put(record, VEA_TYPE_BYTES, no_end, sizeof no_end, PLUX_CLASS_INFO_KEY);
    VeaClassInfo* table = nullptr;
    ASSERT_EQ(n->vt->GetClassInfo(n, record, &table), VEA_OK);
    EXPECT_EQ(veak_class_info_count(table), 8);   // the library's own table
    EXPECT_EQ(n->vt->IsLoaded(n), VEA_OK);
    record->vt->Release(record);
}

TEST_F(VeaBinding, SoftUnloadBindsAgainWithoutASecondLoad) {
    PluxLibrary* n = node(plux_win("tp_basic"));
    EXPECT_EQ(n->vt->CanUnloadNow(n), VEA_OK);   // never loaded
    ASSERT_EQ(n->vt->Load(n), VEA_OK);
    // The count is taken after the first load, so an equal count further down means that the later
    // binding did not load the library again.
    int loads = veak_dll_load_calls();
    uint32_t module = n->dll->module;
    EXPECT_EQ(n->vt->MarkUnloaded(n), VEA_OK);
    EXPECT_EQ(n->vt->IsLoaded(n), VEA_E_NOT_LOADED);
    EXPECT_TRUE(mapped(plux_host("tp_basic")));   // the module stays mapped
    void* factory = nullptr;
    const VeaGuid kClassB = VEA_GUID_INIT(0x7E1A0001u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x0B);
    // No Load call comes before this one. Asking the unloaded node for a class object makes it
    // bind again by itself, using the module that is still mapped.
    EXPECT_EQ(n->vt->GetClassObject(n, &kClassB, &kIidFactory, &factory), VEA_OK);
    EXPECT_NE(factory, nullptr);
    EXPECT_EQ(veak_dll_load_calls(), loads);
    EXPECT_EQ(n->dll->module, module);
    // third starts at 9 so that the 0 expected below shows the call wrote it.
    uint32_t m = 0, second = 0, third = 9;
    EXPECT_EQ(n->vt->GetModuleInfo(n, &m, &second, &third), VEA_OK);
    EXPECT_EQ(m, module);
    EXPECT_EQ(second, 128u);
    EXPECT_EQ(third, 0u);
}

TEST_F(VeaBinding, LoadOptionsLoadAtOnceAndKeepLoaded) {
    PluxLibrary* n = node(plux_win("tp_basic"));
    // The option takes effect inside this call: the node is loaded when it returns, without a Load
    // call.
    EXPECT_EQ(n->vt->SetLoadOptions(n, PLUX_LOAD_AT_ONCE), VEA_OK);
    EXPECT_EQ(n->vt->IsLoaded(n), VEA_OK);
    EXPECT_EQ(n->vt->CanUnloadNow(n), VEA_OK);   // the Plux agrees
    n->vt->SetLoadOptions(n, PLUX_NEVER_UNLOAD);
    EXPECT_EQ(n->vt->CanUnloadNow(n), VEA_E_STILL_IN_USE);
    // Options replace the ones set before, so 0 lifts PLUX_NEVER_UNLOAD. The refusal after Lock
    // therefore comes from the lock alone, and Unlock ends it.
    n->vt->SetLoadOptions(n, 0);
    n->vt->Lock(n);
    EXPECT_EQ(n->vt->CanUnloadNow(n), VEA_E_STILL_IN_USE);
    n->vt->Unlock(n);
    EXPECT_EQ(n->vt->CanUnloadNow(n), VEA_OK);
}

TEST_F(VeaBinding, RefusedLibraries) {
    // Another interface version: loaded, found wrong, and let go unbound.
    PluxLibrary* bad = node(plux_win("tp_badver"));
    EXPECT_EQ(bad->vt->Load(bad), VEA_E_LOAD_FAILED);
    EXPECT_EQ(bad->vt->IsLoaded(bad), VEA_E_NOT_LOADED);
    EXPECT_EQ(bad->class_object, nullptr);
    // The module was let go as well as refused; a handle left open would show up here.
    EXPECT_FALSE(mapped(plux_host("tp_badver")));
    // A text file named like a Plux never reaches the system loader.
    l6test::tt_make_file(root, "x.p32", "not a library\n");
    // The system loader's last message is kept for comparison. If it is unchanged after the failed
    // load, the file was turned away before that loader could complain about it.
    std::string before = pf::sys_module_last_message();
    // The last error is cleared so that DLL_ERR_BAD_IMAGE below can only come from this load.
    dll_reset();
    PluxLibrary* text = node("Z:" + root + "/x.p32");
    EXPECT_EQ(text->vt->Load(text), VEA_E_LOAD_FAILED);
    EXPECT_EQ(dll_last_error(), DLL_ERR_BAD_IMAGE);
    EXPECT_EQ(std::string(pf::sys_module_last_message()), before);
    // Neither does a bare name or a missing file.
    PluxLibrary* bare = node("tp_basic.p32");
    EXPECT_EQ(bare->vt->Load(bare), VEA_E_LOAD_FAILED);
    PluxLibrary* gone = node("Z:" + root + "/gone.p32");
    EXPECT_EQ(gone->vt->Load(gone), VEA_E_LOAD_FAILED);
    // A node offers no interface; the built-in provider has no module.
    void* out = &out;
    EXPECT_EQ(bad->vt->QueryInterface(bad, &kIidFactory, &out), VEA_E_NO_INTERFACE);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
