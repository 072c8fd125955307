// The Vea host: its result maps, folders, class table, interface objects,
// object data, the door between plug-in and host, and start-up without a
// Plux folder.
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "hostfix.h"
#include "platform/backend/backend.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "shell/ini.h"
#include "shell/msg.h"
#include "shell/wnd.h"
#include "shell/syserr.h"

namespace hosttest {
namespace {

using VeaHost = HostEnv;

// Many results share one error code, and a result the map does not list, such as 0x12345678, ends
// at 8008.
TEST(VeaHostMaps, ResultsBecomeErrorCodes) {
    struct Case {
        uint32_t result;
        int error;
    } cases[] = {
        {0, 0},           {0x80040002, 8},     {0x80040004, 8011}, {0x80040005, 8011}, {0x80040007, 8011},
        {0x800407D3, 8011}, {0x800412C0, 8011}, {0x800412C1, 8011}, {0x80040006, 2},    {0x80041045, 2},
        {0x80040389, 1118}, {0x800412C2, 8012}, {0x800412C4, 8004}, {0x800413CC, 5003}, {0x80040003, 8008}, {0x80040001, 8008},
        {0x12345678, 8008},
    };
    for (const Case& c : cases) EXPECT_EQ(vea_map_error(static_cast<VeaResult>(c.result)), c.error) << std::hex << c.result;
}

// This map is not the reverse of the one above. Result 0x800412C4 gives error 8004, but 8004 gives
// back 0x80040001, which in turn maps to 8008. Codes without an entry, here 6000 and -1, become
// 0x80040014.
TEST(VeaHostMaps, ErrorCodesBecomeResults) {
    struct Case {
        int error;
        uint32_t result;
    } cases[] = {{0, 0},          {2, 0x80040006},    {8, 0x80040002},    {5003, 0x800413CC},
                 {8004, 0x80040001}, {8012, 0x800412C2}, {6000, 0x80040014}, {-1, 0x80040014}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(vea_result_from_error(c.error)), c.result) << c.error;
}

// The expected results follow the error number with one break. Errors 1 and 10 are 0x80041364 plus
// the code; 11 has the result 0x80040002 to itself, so 12, 18, 22 and 46 are 0x80041363 plus the
// code (18 is 0x12, giving 0x80041375). Past the end, at 47, and below 0 the answer is the same as
// for 18.
TEST(VeaHostMaps, ScriptErrorsBecomeResults) {
    struct Case {
        int error;
        uint32_t result;
    } cases[] = {{0, 0},           {1, 0x80041365},  {10, 0x8004136E}, {11, 0x80040002}, {12, 0x8004136F},
                 {18, 0x80041375}, {22, 0x80041379}, {46, 0x80041391}, {47, 0x80041375}, {-3, 0x80041375}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(vea_map_script_error(c.error)), c.result) << c.error;
}

TEST_F(VeaHost, TheClassTableHoldsTenClassesAndFortyTwoInterfaces) {
    EXPECT_EQ(vea_class_count(), 10);
    EXPECT_EQ(vea_interface_count(), 42);
    // The class table is allocated with this allocator and belongs to the caller, so the Free at
    // the end has to go through the same one.
    VeaAllocator* a = veak_runtime_allocator(vea_get_callback());
    VeaClassInfo* table = nullptr;
    ASSERT_EQ(vea_builtin_class_info(a, &table), VEA_OK);
    const VeaGuid host = VEA_CLSID_HOST_CALLBACK, factory = VEA_IID_CLASS_FACTORY, zero{};
    EXPECT_TRUE(veak_guid_equal(&table[0].class_id, &host));
    EXPECT_TRUE(veak_guid_equal(&table[0].interface_id, &factory));
    EXPECT_EQ(table[0].class_precedence, 1);
    EXPECT_EQ(table[0].interface_precedence, 1);
    // The table has 52 rows, one class factory row for each of the 10 classes plus the 42
    // interfaces. Row 52 has zero ids and marks the end for readers that are given no count.
    EXPECT_TRUE(veak_guid_equal(&table[52].class_id, &zero));
    EXPECT_TRUE(veak_guid_equal(&table[52].interface_id, &zero));
    // Every (class, interface) pair answers from its class only.
    std::set<std::vector<uint8_t>> classes;
    for (int i = 0; i < 52; ++i) {
        const VeaClassInfo& r = table[i];
        // The id is copied as its 16 bytes, because a vector of bytes has the ordering that a set
        // needs.
        classes.insert(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&r.class_id),
                                            reinterpret_cast<const uint8_t*>(&r.class_id) + 16));
        // A factory row describes the class itself and is not an interface to ask an instance for,
        // so it counts as a class but is not created.
        if (veak_guid_equal(&r.interface_id, &factory)) continue;
        void* out = nullptr;
        ASSERT_EQ(veak_create_instance(vea_get_callback(), &r.class_id, &r.interface_id, &out), VEA_OK) << i;
        ASSERT_NE(out, nullptr) << i;
        release(static_cast<VeaUnknown*>(out));
    }
    EXPECT_EQ(classes.size(), 10u);
    a->vt->Free(a, table);
}

TEST_F(VeaHost, StreamStatusBelongsToTheChunkAndDownloadStreamsOnly) {
    const VeaGuid status = VEA_IID_STREAM_STATUS;
    struct Case {
        VeaGuid class_id;
        VeaResult want;
    } cases[] = {{VEA_CLSID_CALLBACK_STREAM, VEA_OK}, {VEA_CLSID_DOWNLOAD_STREAM, VEA_OK},
                 {VEA_CLSID_STREAM, VEA_E_NO_INTERFACE}};
    for (const Case& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(veak_create_instance(vea_get_callback(), &c.class_id, &status, &out), c.want);
        // For the refused third case out is null, which release skips, so no branch is needed
        // here.
        release(static_cast<VeaUnknown*>(out));
    }
}

TEST_F(VeaHost, InterfaceObjectsAreCountedAndLeadToEachOther) {
    int32_t before = vea_iface_live_count();
    auto* a = host<IVeaValues>(VEA_IID_VALUES);
    auto* b = host<IVeaValues>(VEA_IID_VALUES);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);   // two objects of two instances
    // Each host() call makes a new instance with one interface object, hence two more than before.
    EXPECT_EQ(vea_iface_live_count(), before + 2);
    EXPECT_EQ(vea_builtin_can_unload(), VEA_E_STILL_IN_USE);
    // Any interface leads to the others of its instance.
    void* lists = nullptr;
    const VeaGuid linear = VEA_IID_LINEAR_LISTS;
    // Asking a for another interface makes a third object, but no new instance: its owner is the
    // same as that of a.
    ASSERT_EQ(a->vt->QueryInterface(a, &linear, &lists), VEA_OK);
    EXPECT_EQ(vea_iface_owner(lists), vea_iface_owner(a));
    EXPECT_EQ(vea_iface_live_count(), before + 3);
    // AddRef and Release return the new count. The object starts at 1, so it goes to 2 and back to
    // 1 and stays alive for the release below.
    EXPECT_EQ(a->vt->AddRef(a), 2u);
    EXPECT_EQ(a->vt->Release(a), 1u);
    release(static_cast<IVeaLinearLists*>(lists));
    release(a);
    release(b);
    EXPECT_EQ(vea_iface_live_count(), before);
}

TEST_F(VeaHost, CanUnloadOnlyWithoutInterfaceObjects) {
    // The runtime callback's own instance holds no interface object.
    EXPECT_EQ(vea_builtin_can_unload(), VEA_OK);
    auto* s = make<IVeaStream>(VEA_CLSID_STREAM, VEA_IID_STREAM);
    // A single interface object held by a plug-in is enough to keep the built-in classes loaded.
    EXPECT_EQ(vea_builtin_can_unload(), VEA_E_STILL_IN_USE);
    release(s);
    EXPECT_EQ(vea_builtin_can_unload(), VEA_OK);
}

TEST_F(VeaHost, AServiceNotOfferedKeepsItsSlots) {
    // An interface of a class whose services are not built yet (the
    // download stream's transfer reports) answers "not offered" in its own
    // slots.
    const VeaGuid transfer_reports = vea_guid("A7BC0111-0B36-11D0-B8ED-0020AF233A70");
    auto* p = make<VeaProgress>(VEA_CLSID_DOWNLOAD_STREAM, transfer_reports);
    ASSERT_NE(p, nullptr);
    // Making the interface succeeded, so a valid pointer does not mean the service exists. The
    // refusal shows only in the result of each call.
    EXPECT_EQ(p->vt->Open(p, 1), VEA_E_NOT_OFFERED);
    EXPECT_EQ(p->vt->SetValue(p, 1, 2), VEA_E_NOT_OFFERED);
    release(p);
}

TEST_F(VeaHost, ClassFormsAndInterfacesOfUnknownClasses) {
    const VeaGuid nobody = vea_guid("01234567-89AB-CDEF-0123-456789ABCDEF");
    uint32_t size = 0;
    VeaInitFn init = nullptr;
    VeaDestroyFn destroy = nullptr;
    EXPECT_EQ(vea_builtin_class_form(&nobody, &size, &init, &destroy), VEA_E_NO_CLASS);
    const VeaGuid stream = VEA_CLSID_STREAM;
    EXPECT_EQ(vea_builtin_class_form(&stream, &size, &init, &destroy), VEA_OK);
    // An instance carries at least the common VeaClassInstance part, so a smaller size could not
    // hold it.
    EXPECT_GE(size, sizeof(VeaClassInstance));
    // A pointer that is not null goes in, so the null check below proves that the failing call
    // cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(vea_builtin_class_object(&stream, &stream, &out), VEA_E_NO_CLASS);
    EXPECT_EQ(out, nullptr);
}

TEST_F(VeaHost, CreateAndQueryGivesBothOrNothing) {
    const VeaGuid stream = VEA_CLSID_STREAM, is = VEA_IID_STREAM, ms = VEA_IID_MEMORY_STREAM,
                  status = VEA_IID_STREAM_STATUS;
    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(vea_create_and_query(&stream, &is, &a, &ms, &b), VEA_OK);
    ASSERT_TRUE(a && b);
    release(static_cast<VeaUnknown*>(a));
    release(static_cast<VeaUnknown*>(b));
    // The stream interface can be had but the status interface cannot. The call must give the
    // first one back as well, or the interface count in TearDown would be one too high. Both
    // pointers still hold their old values here, so the null checks show that they were cleared.
    EXPECT_EQ(vea_create_and_query(&stream, &is, &a, &status, &b), VEA_E_NO_INTERFACE);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

// ---- host paths ------------------------------------------------------------------

TEST_F(VeaHost, ThePluxFolderIsBesideTheProgram) {
    char path[260];
    ASSERT_EQ(vea_get_host_path(path, VEA_PATH_PLUX), VEA_OK);
    char program[260];
    ASSERT_GT(ini_get_program_folder(program, sizeof program, 1), 0);
    // The program folder already ends with its separator, so PLUX follows it directly.
    EXPECT_EQ(std::string(path), std::string(program) + "PLUX\\");
    // The marker shows that a path which is not found leaves the buffer of the caller alone.
    std::strcpy(path, "kept");
    EXPECT_EQ(vea_get_host_path(path, VEA_PATH_SECOND), VEA_E_NOT_FOUND);
    EXPECT_STREQ(path, "kept");
}

TEST_F(VeaHost, TheCacheFileNeedsATrustingRunAndIgnoresATrailingBackslash) {
    char path[260] = "kept";
    // The fixture runs with trust mode 1, which does not trust the host, so there is no cache path
    // yet. Mode 0 below is the trusting one.
    EXPECT_EQ(vea_get_host_path(path, VEA_PATH_CACHE), VEA_E_NOT_FOUND);
    EXPECT_STREQ(path, "kept");
    inet_test_set_trust_mode(0);
    // Both spellings must lead to the same file: a backslash is added between folder and name only
    // where the setting lacks one.
    for (const char* folder : {"C:\\VeaCache", "C:\\VeaCache\\"}) {
        ASSERT_EQ(ini_write_string(INI_DIRECTORY, INI_VEA_CACHE_FILES, folder), 1);
        ASSERT_EQ(vea_get_host_path(path, VEA_PATH_CACHE), VEA_OK) << folder;
        EXPECT_STREQ(path, "C:\\VeaCache\\Run32B65.mch") << folder;
    }
}

TEST_F(VeaHost, ATrustingRunWritesTheCacheAndAnUntrustingOneDoesNot) {
    // No cache folder is set in this test, so the file goes to the default place under the test's
    // own application data folder.
    const std::string cache = appdata_ + "/Run32B65.mch";
    // This run (started untrusting) ends without a file.
    vea_stop_host();
    EXPECT_FALSE(std::filesystem::exists(cache));
    inet_test_set_trust_mode(0);
    ASSERT_EQ(vea_start_host(), VEA_OK);
    // The file is written when the host stops, so its existence is checked after the stop and not
    // after the start.
    vea_stop_host();
    EXPECT_TRUE(std::filesystem::exists(cache));
    // The next trusting run reads it and writes it again.
    ASSERT_EQ(vea_start_host(), VEA_OK);
    vea_stop_host();
    EXPECT_TRUE(std::filesystem::exists(cache));
    inet_test_set_trust_mode(1);
    // The host is started once more, untrusting, because the counts that TearDown compares were
    // taken in SetUp with the host running.
    ASSERT_EQ(vea_start_host(), VEA_OK);
}

// ---- start-up ------------------------------------------------------------------------

TEST_F(VeaHost, WithoutAPluxFolderOnlyTheBuiltInClassesExist) {
    char plux[260];
    ASSERT_EQ(vea_get_host_path(plux, VEA_PATH_PLUX), VEA_OK);
    int n = 0;
    vea_enum_plux_folders(
        [](PluxLibrary*, const char*, const uint32_t*, VeaDict*, VeaDict*, const VeaGuid*, const VeaGuid*,
           void* user) -> int32_t {
            // The callback captures nothing, so the counter reaches it through the user pointer,
            // which is handed on from the enumeration call.
            ++*static_cast<int*>(user);
            return 0;
        },
        &n, 3);
    EXPECT_EQ(n, 0);
    ASSERT_NE(vea_get_plux_manager(), nullptr);
    // The runtime callback answers a host service.
    VeaRuntimeCallback* cb = vea_get_callback()->callback;
    void* values = nullptr;
    const VeaGuid iid = VEA_IID_VALUES;
    ASSERT_EQ(cb->vt->QueryInterface(cb, &iid, &values), VEA_OK);
    release(static_cast<IVeaValues*>(values));
    // The class of a built-in class has no Plux file.
    const uint8_t stream[16] = {0x42, 0x0D, 0xAC, 0xAC, 0, 0, 0x22, 0x11, 0, 0, 0, 0, 0x94, 0x07, 0xD0, 0x99};
    char file[260] = "x";
    // A result other than 0 means that no file was found for the class.
    EXPECT_NE(vea_plux_file_of_type(stream, file, sizeof file), 0);
}

TEST_F(VeaHost, AProviderRegisteredBeforeStartUpJoinsTheBuiltInClasses) {
    // Providers are read when the host starts, so the running host is stopped before one is
    // registered.
    vea_stop_host();
    // A static can be named inside the lambdas without a capture, which keeps them convertible to
    // plain function pointers.
    static const VeaGuid kOwnClass = vea_guid("7E1A0009-0000-4000-8000-000000000001");
    ASSERT_EQ(vea_register_builtin_provider(
                  [](const VeaGuid*, const VeaGuid*, void** out) {
                      *out = nullptr;
                      return VEA_E_NO_CLASS;
                  },
                  [](VeaClassInstance* inst, const VeaGuid*, const VeaGuid* iid, void** out) {
                      const VeaGuid values = VEA_IID_VALUES;
                      *out = nullptr;
                      if (!veak_guid_equal(iid, &values)) return VEA_E_NO_INTERFACE;
                      // The class has no methods of its own: it puts the host's table of value
                      // services on its own instance. That is enough to show that a provider's
                      // class can be created.
                      return vea_iface_create(inst, veaval_values_table(), out);
                  },
                  [](const VeaGuid* c, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
                      // A provider is asked about classes of others too and must refuse them. For
                      // its own class it reports the plain instance size and no init or destroy
                      // function.
                      if (!veak_guid_equal(c, &kOwnClass)) return VEA_E_NO_CLASS;
                      *size = sizeof(VeaClassInstance);
                      *init = nullptr;
                      *destroy = nullptr;
                      return VEA_OK;
                  },
                  [] { return VEA_OK; },
                  [](VeaAllocator* a, VeaClassInfo** out) {
                      // The rows come from the allocator passed in, so that the caller can free
                      // them. There is room for the factory row, the one interface and the closing
                      // row.
                      auto* t = static_cast<VeaClassInfo*>(a->vt->Alloc(a, 3 * sizeof(VeaClassInfo)));
                      t[0] = {kOwnClass, 0, VEA_IID_CLASS_FACTORY, 0};
                      t[1] = {kOwnClass, 0, VEA_IID_VALUES, 0};
                      // The zero row ends the list; without it a reader would run on past the
                      // block.
                      t[2] = {};
                      *out = t;
                      return VEA_OK;
                  }),
              VEA_OK);
    ASSERT_EQ(vea_start_host(), VEA_OK);
    // Clearing the list affects later starts and not this one: the class can still be made below.
    // It also keeps the provider out of the tests that follow.
    vea_clear_builtin_providers();
    auto* v = make<IVeaValues>(kOwnClass, VEA_IID_VALUES);
    ASSERT_NE(v, nullptr);
    release(v);
}

// A provider whose one class the next provider of the same kind claims too.
namespace dup {
const VeaGuid kClass = vea_guid("7E1A000A-0000-4000-8000-000000000001");
VeaResult class_object(const VeaGuid*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_CLASS;
}
VeaResult get_interface(VeaClassInstance*, const VeaGuid*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_INTERFACE;
}
VeaResult class_form(const VeaGuid* c, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    // Both registrations use this same function, so the two providers give identical answers for
    // kClass.
    if (!veak_guid_equal(c, &kClass)) return VEA_E_NO_CLASS;
    *size = sizeof(VeaClassInstance);
    *init = nullptr;
    *destroy = nullptr;
    return VEA_OK;
}
VeaResult can_unload() { return VEA_OK; }
VeaResult class_info(VeaAllocator* a, VeaClassInfo** out) {
    // One class row and the closing zero row: the class offers nothing but its factory, since
    // start-up is all that is tested with it.
    auto* t = static_cast<VeaClassInfo*>(a->vt->Alloc(a, 2 * sizeof(VeaClassInfo)));
    t[0] = {kClass, 1, VEA_IID_CLASS_FACTORY, 1};
    t[1] = {};
    *out = t;
    return VEA_OK;
}
}  // namespace dup

TEST_F(VeaHost, ADuplicateClassShowsTheDuplicateAlert) {
    vea_stop_host();
    // The alert needs a window layer, which the fixture does not set up. The old state is reset
    // first, then a headless backend and the window registry are put in place before the host
    // starts.
    pf::win_reset();
    pf::ui_reset();
    pf::backend_install(pf::backend_create_headless(640, 480));
    pf::ui_set_modal_hook(nullptr, nullptr);   // alerts end at once, recorded
    // Dialogs recorded earlier are dropped, so that the count of 1 below belongs to this start
    // alone.
    pf::ui_clear_shown();
    wnd_registry_init();
    // Registering the same five functions twice is enough to make a duplicate, because the class
    // id is what clashes.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(vea_register_builtin_provider(dup::class_object, dup::get_interface, dup::class_form,
                                                dup::can_unload, dup::class_info),
                  VEA_OK);
    EXPECT_EQ(vea_start_host(), VEA_OK);   // start-up goes on
    vea_clear_builtin_providers();
    // One alert is shown for the clashing pair, not one for each provider.
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_EQ(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT),
              "A duplicate Plux has been encountered in your Pluxs folder(s). Please quit and remove the duplicate "
              "to avoid a possible conflict.");
    pf::ui_clear_shown();
    wnd_registry_free();
    pf::win_reset();
    pf::ui_reset();
    // The host was restarted and the window layer set up and taken down since SetUp, so the base
    // has to compare with a new count.
    blocks_ = mem_live_blocks();
}

// Plain TEST without the fixture, because the fixture would have started the host already.
TEST(VeaHostStop, AStopBeforeAStartDoesNothing) {
    vea_stop_host();
    EXPECT_EQ(vea_get_callback(), nullptr);
    EXPECT_EQ(vea_get_plux_manager(), nullptr);
}

// ---- object data ------------------------------------------------------------------------

// A plug-in object with or without persistence that writes and reads a text.
struct Saved {
    // Must stay the first member: the tests cast the address of the whole object to VeaUnknown,
    // whose calls go through this table.
    const VeaUnknownVtbl* vt;
    // A second interface inside the same object. Its address differs from that of the object, so
    // its methods go through saved_of to get back.
    IVeaPersist persist;
    // Shared by both interfaces. The objects live on the stack of the test, so a count of 0 frees
    // nothing; it only shows whether the host balanced its references.
    uint32_t refs;
    bool has_persistence;
    int32_t size;   // what it reports
    std::string text;
    std::string loaded;
};

// Steps back from the embedded interface to the object around it by the offset of the member, so
// it holds only for a pointer to the persist member of a Saved.
Saved* saved_of(IVeaPersist* p) { return reinterpret_cast<Saved*>(reinterpret_cast<uint8_t*>(p) - offsetof(Saved, persist)); }

VeaResult saved_query(VeaUnknown* self, const VeaGuid* iid, void** out) {
    auto* s = reinterpret_cast<Saved*>(self);
    const VeaGuid persist = VEA_IID_PERSIST;
    *out = nullptr;
    if (!s->has_persistence || !veak_guid_equal(iid, &persist)) return VEA_E_NO_INTERFACE;
    // The reference is counted before the pointer goes out, and the host has to release it through
    // the persist interface.
    ++s->refs;
    *out = &s->persist;
    return VEA_OK;
}
uint32_t saved_add_ref(VeaUnknown* self) { return ++reinterpret_cast<Saved*>(self)->refs; }
uint32_t saved_release(VeaUnknown* self) { return --reinterpret_cast<Saved*>(self)->refs; }
const VeaUnknownVtbl kSavedTable = {saved_query, saved_add_ref, saved_release};

// The entries are matched by position to the slots of IVeaPersistVtbl: query, add reference,
// release, size, save, load. A changed order would send calls to the wrong function.
const IVeaPersistVtbl kPersistTable = {
    [](IVeaPersist*, const VeaGuid*, void** out) {
        *out = nullptr;
        return VEA_E_NO_INTERFACE;
    },
    [](IVeaPersist* p) { return ++saved_of(p)->refs; },
    [](IVeaPersist* p) { return --saved_of(p)->refs; },
    [](IVeaPersist* p, int32_t* out) {
        *out = saved_of(p)->size;
        return VEA_OK;
    },
    [](IVeaPersist* p, IVeaStream* s) {
        const std::string& t = saved_of(p)->text;
        // The reported size plays no part here: the whole text is written, and the result of the
        // stream is passed on.
        return s->vt->Write(s, t.data(), static_cast<uint32_t>(t.size()), nullptr);
    },
    [](IVeaPersist* p, IVeaStream* s) {
        char buffer[64] = {};
        uint32_t n = 0;
        // The buffer holds 64 bytes, enough for the two texts of 5 and 34 characters. A longer
        // text would be cut on loading.
        s->vt->Read(s, buffer, sizeof buffer, &n);
        saved_of(p)->loaded.assign(buffer, n);
        return VEA_OK;
    }};

TEST_F(VeaHost, ObjectDataIsSavedAndLoadedThroughAMemoryStream) {
    struct Case {
        int32_t size;
        const char* text;
    } cases[] = {{5, "hello"}, {-1, "a text longer than its first guess"}};
    // The first object reports its exact size. The second reports -1, so the block has to fit what
    // is really written, and the size returned is 34.
    for (const Case& c : cases) {
        Saved s{&kSavedTable, {&kPersistTable}, 1, true, c.size, c.text, ""};
        MemHandle block = 0;
        uint32_t size = 0;
        ASSERT_EQ(vea_save_object_data(reinterpret_cast<VeaUnknown*>(&s), &block, &size), VEA_OK);
        ASSERT_NE(block, 0u);
        EXPECT_EQ(size, std::strlen(c.text));
        // The block holds the bytes of the text without a closing zero, so the string is built
        // with the size.
        EXPECT_EQ(std::string(static_cast<const char*>(mem_lock(block)), size), c.text);
        mem_unlock(block);
        // Loading takes the block over and frees it, which is why the test does not.
        ASSERT_EQ(vea_load_object_data(reinterpret_cast<VeaUnknown*>(&s), block, size), VEA_OK);
        EXPECT_EQ(s.loaded, c.text);
        // Back at 1, so the save and the load each released the persist interface they had asked
        // for.
        EXPECT_EQ(s.refs, 1u);
    }
}

TEST_F(VeaHost, ObjectDataWithoutPersistenceIsNoBlockAndALoadFreesTheBlock) {
    Saved s{&kSavedTable, {&kPersistTable}, 1, false, 5, "hello", ""};
    // Values other than 0 go in, so that the checks below show both results being set although
    // nothing is saved.
    MemHandle block = 77;
    uint32_t size = 77;
    EXPECT_EQ(vea_save_object_data(reinterpret_cast<VeaUnknown*>(&s), &block, &size), VEA_OK);
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(size, 0u);
    int32_t before = mem_live_blocks();
    // Five bytes are the four letters and the closing zero. The block passes to the load, which
    // frees it even though this object cannot read it.
    MemHandle given = mem_alloc_copy("data", 5);
    ASSERT_EQ(vea_load_object_data(reinterpret_cast<VeaUnknown*>(&s), given, 5), VEA_OK);
    EXPECT_EQ(mem_live_blocks(), before);
    // A size of 0 saves nothing either.
    Saved empty{&kSavedTable, {&kPersistTable}, 1, true, 0, "", ""};
    EXPECT_EQ(vea_save_object_data(reinterpret_cast<VeaUnknown*>(&empty), &block, &size), VEA_OK);
    EXPECT_EQ(block, 0u);
}

// ---- the door -------------------------------------------------------------------------------

TEST(VeaHostDoor, AnInternalErrorIsAnsweredAtTheDoorAndRaisedInHostCode) {
    int calls = 0;
    // The first argument is what the door answers when the call inside it throws. The jump itself
    // is kept until host code asks for it.
    VeaResult r = vea_door(VEA_E_OUT_OF_MEMORY, [&]() -> VeaResult {
        ++calls;
        throw SyserrJump{1};
    });
    EXPECT_EQ(r, VEA_E_OUT_OF_MEMORY);   // the door's answer, not an unwinding
    EXPECT_EQ(calls, 1);
    int value = 0;
    try {
        // Raises the kept jump with its value, here 1, and forgets it, so the second call below
        // has nothing to throw.
        vea_door_rethrow();
    } catch (const SyserrJump& j) {
        value = j.value;
    }
    EXPECT_EQ(value, 1);
    EXPECT_NO_THROW(vea_door_rethrow());   // raised once
}

}  // namespace
}  // namespace hosttest
