// The runtime object driven through its scan cycle against a recording
// cache manager: the order of the calls, the cache read once, the host
// callback check, creation of instances from an in-process provider and
// from the real test Plux, and the end while others still hold objects.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/pluxlib.h"
#include "plugin/veakalloc.h"
#include "plugin/veakdead.h"
#include "plugin/veakdict.h"
#include "plugin/veakrt.h"
#include "plugin/veakshell.h"

namespace scan_t {

const VeaGuid kHost = VEA_GUID_INIT(0x7E1A00FFu, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0xFF);
const VeaGuid kTiny = VEA_GUID_INIT(0x7E1A00FEu, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0xFE);
const VeaGuid kFailing = VEA_GUID_INIT(0x7E1A00FDu, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0xFD);
const VeaGuid kSelfReg = VEA_GUID_INIT(0x7E1A00FCu, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0xFC);
// This id is in no class row, which makes it the unknown class in the instance test. bi_class_info
// also uses it as an interface id that is not the host callback.
const VeaGuid kNobody = VEA_GUID_INIT(0x7E1A00FBu, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0xFB);
const VeaGuid kClassA = VEA_GUID_INIT(0x7E1A0001u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x0A);
const VeaGuid kClassB = VEA_GUID_INIT(0x7E1A0001u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x0B);
const VeaGuid kIidValue = VEA_GUID_INIT(0x7E1A0002u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);
const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
const VeaGuid kIidFactory = VEA_IID_CLASS_FACTORY;
const VeaGuid kIidCallback = VEA_IID_HOST_CALLBACK;
const VeaGuid kIidRuntimeCallback = VEA_IID_RUNTIME_CALLBACK;
const VeaGuid kIidAllocator = VEA_IID_ALLOCATOR;
const VeaGuid kIidRegistration = VEA_IID_REGISTRATION;
const VeaGuid kGeneric = VEA_CLSID_GENERIC;

// Shared by the free functions below, which have no fixture to write to. Tests compare the whole
// list, so an extra, missing or misplaced call fails them. SetUp clears it.
std::vector<std::string> g_log;
std::vector<std::string> g_libraries;   // Plux files the next Reconcile finds
// Read each time the class table is built, so a test must change it before calling scan().
bool g_host_has_callback = true;
int g_inits = 0, g_destroys = 0;

// ---- the built-in provider ------------------------------------------------------------

VeaResult bi_class_info(VeaAllocator* a, VeaClassInfo** out) {
    // The empty last row ends the table. The rows live on the stack, so they are copied into
    // memory from the caller's allocator before being handed out.
    const VeaClassInfo rows[] = {
        {kHost, 0, kIidFactory, 0},
        {kHost, 0, g_host_has_callback ? kIidCallback : kNobody, 0},
        {kGeneric, 0, kIidFactory, 0},
        {kTiny, 0, kIidFactory, 0},
        {kFailing, 0, kIidFactory, 0},
        {kSelfReg, 0, kIidRegistration, 0},
        {},
    };
    auto* t = static_cast<VeaClassInfo*>(a->vt->Alloc(a, sizeof rows));
    std::memcpy(t, rows, sizeof rows);
    *out = t;
    return VEA_OK;
}

VeaResult bi_init(VeaClassInstance*) {
    ++g_inits;
    return VEA_OK;
}
// Counts as an init even though it fails. The unusual code lets the test see that
// veak_create_instance passes it on unchanged.
VeaResult bi_init_fails(VeaClassInstance*) {
    ++g_inits;
    return static_cast<VeaResult>(0x80041234u);
}
void bi_destroy(VeaClassInstance*) { ++g_destroys; }

// Gives a form for whatever class it is asked about, so refusing an unknown class is left to the
// runtime. kFailing changes the init function but keeps bi_destroy, which is how the test can
// count the release of its half-made instance.
VeaResult bi_class_form(const VeaGuid* c, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    *size = sizeof(VeaClassInstance) + 16;
    *init = bi_init;
    *destroy = bi_destroy;
    if (veak_guid_equal(c, &kTiny)) *size = 8;   // smaller than the header
    if (veak_guid_equal(c, &kFailing)) *init = bi_init_fails;
    return VEA_OK;
}

// The instance itself serves as the callback interface, so handing it out adds a reference to it.
// Other class and interface pairs are refused.
VeaResult bi_interface(VeaClassInstance* inst, const VeaGuid* c, const VeaGuid* iid, void** out) {
    if (veak_guid_equal(c, &kHost) && veak_guid_equal(iid, &kIidCallback)) {
        ++inst->refs;
        *out = inst;
        return VEA_OK;
    }
    return VEA_E_NO_INTERFACE;
}

// Refuses every class, which leaves the class form as the way to make an instance.
VeaResult bi_class_object(const VeaGuid*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_CLASS;
}
VeaResult bi_can_unload() { return VEA_OK; }

// ---- the recording manager ----------------------------------------------------------

struct RecMgr {
    // Must stay the first member: rec() casts a manager pointer straight to RecMgr, which works
    // only while both share one address.
    VeaPluxManager base;
    uint32_t refs;
    VeaRuntime* rt;
    // Owns one reference to each dictionary. The array has a fixed size: a scan uses one entry for
    // the file, one for the built-in provider and one for each library, and a test has to stay
    // within 32.
    VeaDict* dicts[32];
    int ndicts;
    PluxLibrary* nodes[8];
    int nnodes;
    // Borrowed from dicts, which holds the reference. rm_reconcile passes it on when it adds
    // libraries, so AddFile has to come first.
    VeaDict* file;
};

RecMgr* rec(VeaPluxManager* m) { return reinterpret_cast<RecMgr*>(m); }

// Used in two ways: as the hook given to the runtime and from rm_release when the last reference
// goes. Resetting both counts means that a second call logs again but releases nothing twice.
void rec_drop_tree(VeaPluxManager* m) {
    RecMgr* r = rec(m);
    g_log.push_back("DropTree");
    for (int i = 0; i < r->nnodes; ++i) {
        // The node is detached from its record before the dictionaries are released, because
        // others may still hold the node and it must not keep a pointer to a freed record.
        r->nodes[i]->vt->SetPluxRecord(r->nodes[i], nullptr);
        r->nodes[i]->vt->Release(r->nodes[i]);
    }
    for (int i = 0; i < r->ndicts; ++i) r->dicts[i]->vt->Release(r->dicts[i]);
    r->nnodes = r->ndicts = 0;
}

// The reference from veak_dict_new stays in dicts; the caller gets a borrowed pointer that is good
// until the tree is dropped.
VeaDict* rec_dict(RecMgr* r) {
    VeaDict* d = veak_dict_new(r->rt->allocator, r->rt->keys, 4);
    r->dicts[r->ndicts++] = d;
    return d;
}

VeaResult rm_query(VeaPluxManager*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_INTERFACE;
}
uint32_t rm_add_ref(VeaPluxManager* m) { return ++rec(m)->refs; }
// The last release logs Destroyed and then DropTree through rec_drop_tree. A tree dropped while
// somebody still holds the manager logs DropTree alone, and the tests tell the two endings apart
// by this.
uint32_t rm_release(VeaPluxManager* m) {
    if (--rec(m)->refs != 0) return rec(m)->refs;
    g_log.push_back("Destroyed");
    rec_drop_tree(m);
    // Retiring comes last because rec_drop_tree still reads the manager's arrays.
    veak_shell_retire(m);
    return 0;
}
VeaResult rm_read(VeaPluxManager*, const char*, VeaSymbolTable*) {
    g_log.push_back("ReadCacheFile");
    return VEA_OK;
}
VeaResult rm_write(VeaPluxManager*, const char*, VeaSymbolTable*) {
    g_log.push_back("WriteCacheFile");
    return VEA_OK;
}
VeaResult rm_rebuild(VeaPluxManager*) {
    g_log.push_back("RebuildIndex");
    return VEA_OK;
}
VeaResult rm_add_file(VeaPluxManager* m, const char*, uint32_t, uint32_t, int32_t, VeaDict** out) {
    g_log.push_back("AddFile");
    *out = rec(m)->file = rec_dict(rec(m));
    return VEA_OK;
}
// A null node gets a dictionary and nothing else. For a real node the manager takes a reference of
// its own, which rec_drop_tree gives back.
VeaResult rm_add_plux(VeaPluxManager* m, VeaDict*, PluxLibrary* node, VeaDict** out) {
    g_log.push_back("AddPlux");
    RecMgr* r = rec(m);
    *out = rec_dict(r);
    if (node) {
        node->vt->SetPluxRecord(node, *out);
        node->vt->AddRef(node);
        r->nodes[r->nnodes++] = node;
    }
    return VEA_OK;
}
// Makes a node for each path in g_libraries and stops at the first that fails, returning its code.
VeaResult rm_reconcile(VeaPluxManager* m, VeaRuntime* rt) {
    g_log.push_back("Reconcile");
    for (const std::string& path : g_libraries) {
        PluxLibrary* node = nullptr;
        if (VeaResult r = plux_node_new_library(rt, path.c_str(), 0, &node)) return r;
        VeaDict* plux = nullptr;
        rm_add_plux(m, rec(m)->file, node, &plux);
        // rm_add_plux was called directly here and logged AddPlux. Removing that entry keeps the
        // log to the calls the runtime made.
        g_log.pop_back();
        // Drops the creator's reference; the manager holds its own since rm_add_plux.
        node->vt->Release(node);
    }
    return VEA_OK;
}
// A call without a record, or for a class other than kSelfReg, is logged with a question mark, so
// the comparison with the expected log fails.
VeaResult rm_run_registration(VeaPluxManager*, VeaDict* plux, const VeaGuid* c) {
    g_log.push_back(plux && veak_guid_equal(c, &kSelfReg) ? "RunRegistration" : "RunRegistration?");
    return VEA_OK;
}
VeaResult rm_apply(VeaPluxManager*) {
    g_log.push_back("ApplyLoadOptions");
    return VEA_OK;
}

// Fills the slots that this manager does not implement. The table is initialised by position, so
// its entries must follow the slot order of VeaPluxManagerVtbl exactly.
#define U(slot) VEAK_DEAD(VeaPluxManagerVtbl, slot)
const VeaPluxManagerVtbl kRecTable = {
    rm_query, rm_add_ref, rm_release, U(EnumFiles), U(EnumPlux), U(EnumRegistrations), U(SetAlwaysCallRegister),
    U(AddRegistration), U(GetRegistrationInstance), U(NewRegistrationInstance), U(EnumFolderRegistrations),
    U(GetFilePath), rm_read, rm_write, rm_rebuild, rm_add_file, U(RemoveFile), rm_add_plux, rm_reconcile,
    rm_run_registration, rm_apply};
#undef U

// The single reference belongs to the runtime. The two counts and the file pointer are not set
// here, so this relies on veak_shell_new returning zeroed memory.
VeaResult rec_make(VeaRuntime* rt, VeaPluxManager** out) {
    auto* r = static_cast<RecMgr*>(veak_shell_new(sizeof(RecMgr)));
    r->base.vt = &kRecTable;
    r->refs = 1;
    r->rt = rt;
    *out = &r->base;
    return VEA_OK;
}

const VeakManagerHooks kHooks = {rec_make, rec_drop_tree};

// The hooks go in before the runtime is created and come out after it is destroyed, so the
// recording manager serves it from start to end. The globals are reset first because they outlive
// a single test.
class VeaRegistryScan : public ::testing::Test {
protected:
    VeaRuntime* rt = nullptr;

    void SetUp() override {
        g_log.clear();
        g_libraries.clear();
        g_host_has_callback = true;
        g_inits = g_destroys = 0;
        veak_set_manager_hooks(&kHooks);
        ASSERT_EQ(veak_runtime_create(nullptr, "C:\\cache.mch", &kHost, VEAK_NO_PROGRESS, &rt), VEA_OK);
    }
    void TearDown() override {
        veak_runtime_destroy(&rt);
        veak_set_manager_hooks(nullptr);
    }
    // Runs one full cycle with the built-in provider and returns the first error, so a test can
    // check the code of whichever step failed.
    VeaResult scan() {
        if (VeaResult r = veak_begin_scan(rt)) return r;
        if (VeaResult r = veak_add_builtin_provider(rt, bi_class_object, bi_interface, bi_class_form, bi_can_unload,
                                                    bi_class_info))
            return r;
        return veak_end_scan(rt, 0, nullptr);
    }
};

using Log = std::vector<std::string>;

TEST_F(VeaRegistryScan, CallsInOrderAndReadsTheCacheOnce) {
    void* out = nullptr;
    EXPECT_EQ(veak_create_instance(rt, &kHost, &kIidUnknown, &out), VEA_E_NOT_READY);   // no registry yet
    ASSERT_EQ(veak_begin_scan(rt), VEA_OK);
    // A cycle is already open, so a second begin is refused. The same code answers an end without
    // a begin further down.
    EXPECT_EQ(veak_begin_scan(rt), VEA_E_NOT_READY);
    ASSERT_EQ(veak_add_builtin_provider(rt, bi_class_object, bi_interface, bi_class_form, bi_can_unload, bi_class_info),
              VEA_OK);
    // Static so that the lambda can use it without a capture. It is set to 0 separately because
    // the initialiser runs only once, even if the test is repeated in one process.
    static int each = 0;
    each = 0;
    ASSERT_EQ(veak_end_scan(rt, 1, [](VeaDict* plux) { each += plux != nullptr; }), VEA_OK);
    EXPECT_EQ(each, 1);
    // One provider gives one AddFile and one AddPlux. RunRegistration comes from the kSelfReg row,
    // after Reconcile and before the load options are applied.
    EXPECT_EQ(g_log, (Log{"ReadCacheFile", "RebuildIndex", "AddFile", "AddPlux", "Reconcile", "RunRegistration",
                          "ApplyLoadOptions"}));
    EXPECT_EQ(veak_end_scan(rt, 0, nullptr), VEA_E_NOT_READY);
    EXPECT_EQ(veak_check_duplicates(rt), VEA_OK);
    g_log.clear();
    ASSERT_EQ(scan(), VEA_OK);   // a second cycle does not read the cache again
    EXPECT_EQ(g_log.front(), "RebuildIndex");
    g_log.clear();
    veak_runtime_destroy(&rt);
    EXPECT_EQ(rt, nullptr);
    // The runtime held the last reference, so the cache is written first and the release then logs
    // Destroyed and DropTree.
    EXPECT_EQ(g_log, (Log{"WriteCacheFile", "Destroyed", "DropTree"}));
    veak_runtime_destroy(&rt);   // nothing for a null runtime
}

TEST_F(VeaRegistryScan, HostClassWithoutCallbackInterface) {
    // The host's second row now names kNobody as its interface, so the scan finds no host
    // callback.
    g_host_has_callback = false;
    EXPECT_EQ(scan(), VEA_E_NO_CALLBACK);
}

TEST_F(VeaRegistryScan, InstancesFromTheClassFormAndTheFallBack) {
    ASSERT_EQ(scan(), VEA_OK);
    // The scan has already made an instance, so the checks below compare with this count and not
    // with zero.
    int inits = g_inits;   // the callback's inner object is one instance
    void* out = nullptr;
    ASSERT_EQ(veak_create_instance(rt, &kHost, &kIidCallback, &out), VEA_OK);
    auto* inst = static_cast<VeaClassInstance*>(out);
    // The creator's own reference is gone and the one from bi_interface remains. The
    // QueryInterface below raises it to 2, which is why the two releases answer 1 and 0.
    EXPECT_EQ(inst->refs, 1u);
    EXPECT_EQ(inst->allocator, rt->allocator);
    EXPECT_EQ(inst->callback, rt->callback);
    EXPECT_EQ(g_inits, inits + 1);
    void* again = nullptr;
    EXPECT_EQ(inst->vt->QueryInterface(reinterpret_cast<VeaUnknown*>(inst), &kIidUnknown, &again), VEA_OK);
    EXPECT_EQ(again, inst);
    EXPECT_EQ(inst->vt->QueryInterface(reinterpret_cast<VeaUnknown*>(inst), &kIidValue, &again), VEA_E_NO_INTERFACE);
    EXPECT_EQ(again, nullptr);
    int destroys = g_destroys;
    EXPECT_EQ(inst->vt->Release(reinterpret_cast<VeaUnknown*>(inst)), 1u);
    EXPECT_EQ(inst->vt->Release(reinterpret_cast<VeaUnknown*>(inst)), 0u);
    EXPECT_EQ(g_destroys, destroys + 1);
    // A stale call answers from the dead table.
    EXPECT_EQ(inst->vt->AddRef(reinterpret_cast<VeaUnknown*>(inst)), static_cast<uint32_t>(VEA_E_DEAD));
    struct Case {
        const VeaGuid* class_id;
        VeaResult result;
    };
    const Case cases[] = {
        {&kNobody, VEA_E_NO_CLASS},   // only the generic class answers: never made
        {&kGeneric, VEA_E_NO_CLASS},
        {&kTiny, VEA_E_INVALID_ARG},   // a class form smaller than the header
        {&kFailing, static_cast<VeaResult>(0x80041234u)},
    };
    for (const Case& c : cases) {
        destroys = g_destroys;
        // Set to a non-null value on each pass so that the null check shows every failing call
        // cleared it.
        out = &out;
        EXPECT_EQ(veak_create_instance(rt, c.class_id, &kIidUnknown, &out), c.result) << c.class_id->data1;
        EXPECT_EQ(out, nullptr);
        if (c.class_id == &kFailing) {
            EXPECT_EQ(g_destroys, destroys + 1);   // made half-way, released
        }
    }
}

TEST_F(VeaRegistryScan, RuntimeCallbackServices) {
    ASSERT_EQ(scan(), VEA_OK);
    VeaRuntimeCallback* cb = rt->callback;
    void* out = nullptr;
    // The callback answers with itself and a new reference, which the next release gives back. The
    // allocator and the host callback obtained below are released for the same reason.
    ASSERT_EQ(cb->vt->QueryInterface(cb, &kIidRuntimeCallback, &out), VEA_OK);
    EXPECT_EQ(out, cb);
    cb->vt->Release(cb);
    ASSERT_EQ(cb->vt->QueryInterface(cb, &kIidAllocator, &out), VEA_OK);
    EXPECT_EQ(out, rt->allocator);
    rt->allocator->vt->Release(rt->allocator);
    ASSERT_EQ(cb->vt->QueryInterface(cb, &kIidCallback, &out), VEA_OK);   // asked of the host instance
    static_cast<VeaUnknown*>(out)->vt->Release(static_cast<VeaUnknown*>(out));
    EXPECT_EQ(cb->vt->QueryInterface(cb, &kIidValue, &out), VEA_E_NO_INTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(cb->vt->CreateInstance(cb, &kHost, &kIidUnknown, &out), VEA_OK);
    static_cast<VeaUnknown*>(out)->vt->Release(static_cast<VeaUnknown*>(out));
    // The manager comes back with a reference added, so it has to be released here; otherwise the
    // runtime would not hold the last one at the end.
    VeaPluxManager* m = cb->vt->GetPluxManager(cb);
    EXPECT_EQ(m, rt->manager);
    m->vt->Release(m);
    out = &out;
    // Returns the code it was given and clears the output pointer, so a caller can fail in one
    // statement.
    EXPECT_EQ(cb->vt->FailWith(cb, VEA_E_NOT_FOUND, &out), VEA_E_NOT_FOUND);
    EXPECT_EQ(out, nullptr);
}

TEST_F(VeaRegistryScan, ClassesOfTheRealPlux) {
    // The path has to be in the list before scan(), because the manager turns it into a node
    // during Reconcile.
    g_libraries.push_back("Z:" + std::string(L6_BIN_DIR) + "/tests/plugins/tp_basic.p32");
    ASSERT_EQ(scan(), VEA_OK);
    struct Value {
        const void* vt;
    };
    using ValueFn = int32_t (*)(void*);
    using ReleaseFn = uint32_t (*)(void*);
    for (const VeaGuid* c : {&kClassA, &kClassB}) {
        void* out = nullptr;
        ASSERT_EQ(veak_create_instance(rt, c, &kIidValue, &out), VEA_OK) << c->data4[7];
        // An object starts with a pointer to its function table. Slot 2 is Release, after
        // QueryInterface and AddRef, and slot 3 is the value function, which gives 41 for class A
        // and 42 for class B.
        auto** table = *static_cast<void***>(out);
        EXPECT_EQ(reinterpret_cast<ValueFn>(table[3])(out), c == &kClassA ? 41 : 42);
        EXPECT_EQ(reinterpret_cast<ReleaseFn>(table[2])(out), 0u);
    }
}

TEST_F(VeaRegistryScan, EndWhileOthersHoldTheManagerAndCallback) {
    ASSERT_EQ(scan(), VEA_OK);
    // The test takes one reference to the manager here and one to the callback below, and keeps
    // both while the runtime ends.
    VeaPluxManager* m = veak_get_plux_manager(rt);
    VeaRuntimeCallback* cb = rt->callback;
    cb->vt->AddRef(cb);
    g_log.clear();
    veak_runtime_destroy(&rt);
    // Destroyed is absent because the test's reference keeps the count above zero. The tree is
    // still dropped, through the hook.
    EXPECT_EQ(g_log, (Log{"WriteCacheFile", "DropTree"}));
    // The held pointers can still be called, but the answer is now VEA_E_DEAD. It is cast because
    // AddRef and Release return an unsigned count.
    EXPECT_EQ(m->vt->AddRef(m), static_cast<uint32_t>(VEA_E_DEAD));
    EXPECT_EQ(m->vt->Release(m), static_cast<uint32_t>(VEA_E_DEAD));
    EXPECT_EQ(m->vt->ApplyLoadOptions(m), VEA_E_DEAD);
    EXPECT_EQ(cb->vt->Release(cb), static_cast<uint32_t>(VEA_E_DEAD));
    void* out = &out;
    EXPECT_EQ(cb->vt->CreateInstance(cb, &kHost, &kIidUnknown, &out), VEA_E_DEAD);
    // GetPluxManager returns a pointer and has no room for a code, so null is its answer after the
    // end.
    EXPECT_EQ(cb->vt->GetPluxManager(cb), nullptr);
}

}  // namespace scan_t
