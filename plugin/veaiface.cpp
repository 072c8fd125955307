// Interface objects, the door, and the class table of the built-in provider.
#include "plugin/veaiface.h"

#include <cstring>
#include <iterator>

#include "plugin/veahandle.h"
#include "plugin/vealist.h"
#include "plugin/veastrm.h"
#include "plugin/veaval.h"
#include "plugin/veakalloc.h"
#include "plugin/xnotify.h"

namespace {

// Counts interface objects from vea_iface_create to their last release; vea_builtin_can_unload
// answers from it.
int32_t g_live = 0;
// True while g_jump holds an error that vea_door_rethrow has yet to raise. There is room for one
// error only.
bool g_kept = false;
SyserrJump g_jump{0};

// ---- the table of a service that is not offered ---------------------------------

using Slot = void (*)();
// Brings functions of different signatures to one pointer type, so that a single array can stand
// in for the table of any interface.
template <class F>
Slot slot(F f) {
    return reinterpret_cast<Slot>(f);
}
// Equals the largest slot count in the rows below. An interface with more methods needs a higher
// number here, or a call to its last slots would read past the array.
constexpr int kMostSlots = 48;

struct NotOffered {
    Slot slots[kMostSlots];
    // The first three slots are the real ones, so a plug-in can still query, count and release an
    // interface whose other methods are not offered.
    NotOffered() {
        slots[0] = slot(vea_iface_query);
        slots[1] = slot(vea_iface_add_ref);
        slots[2] = slot(vea_iface_release);
        for (int i = 3; i < kMostSlots; ++i) slots[i] = slot(vea_not_offered);
    }
};
const NotOffered g_not_offered;

// ---- the class table ----------------------------------------------------------------

struct IfaceRow {
    VeaGuid iid;
    int slots;
    const void* table;   // null: not offered yet
};
// The rows stay writable because vea_set_class_form and vea_set_interface_table fill them in
// later. The init and destroy pointers are not null in any row, and the setter keeps that so.
struct ClassRow {
    VeaGuid id;
    uint32_t size;
    VeaInitFn init;
    VeaDestroyFn destroy;
    IfaceRow* ifaces;
    int count;
};

// Header plus the class's own bytes, rounded up to a multiple of 8: own(27) adds 32 and own(67)
// adds 72.
constexpr uint32_t own(uint32_t bytes) { return static_cast<uint32_t>(sizeof(VeaClassInstance)) + ((bytes + 7) & ~7u); }

VeaResult init_clear(VeaClassInstance* inst) {
    // Classes whose fields later subsystems fill: the words after the
    // header start cleared (the allocator already clears them).
    (void)inst;
    return VEA_OK;
}
void destroy_nothing(VeaClassInstance*) {}

// These interfaces are served by one instance, which is how the callback and the detach interface
// reach the same handle table through their owner. A null table is replaced by the not-offered one
// when the interface is created.
IfaceRow g_host[] = {
    {VEA_IID_HOST_CALLBACK, 11, veahnd_callback_table()},
    {VEA_IID_HANDLE_DETACH, 4, veahnd_detach_table()},
    {VEA_IID_PROGRESS, 9, nullptr},
    {vea_guid("AC96CF89-0045-5879-0000-0040105023FB"), 48, veaval_utilities_table()},
    {VEA_IID_LIST_SERVICES, 13, vealist_services_table()},
    {vea_guid("73D73CFA-54E9-11CF-967F-080007EF5449"), 5, nullptr},
    {vea_guid("AE5C6B3A-00A8-ED2F-0000-080007CC18DF"), 7, nullptr},
    {vea_guid("ACC7E2B8-000A-B4D0-0000-080007160DC3"), 4, nullptr},
    {vea_guid("3F698780-32BE-11D0-8151-00AA005F3C08"), 11, nullptr},
    {VEA_IID_VALUES, 24, veaval_values_table()},
    {vea_guid("D9088160-32BF-11D0-8151-00AA005F3C08"), 14, nullptr},
    {vea_guid("D9088161-32BF-11D0-8151-00AA005F3C08"), 8, nullptr},
    {VEA_IID_NOTIFY, 6, xnotify_table()},
    {VEA_IID_LINEAR_LISTS, 11, vealist_linear_table()},
    {VEA_IID_PROPERTY_LISTS, 14, vealist_property_table()},
    {VEA_IID_VALUE_CONVERT, 4, veaval_convert_table()},
    {vea_guid("F7A9F060-6A86-11D1-81F7-00AA00B901D6"), 4, nullptr},
    {vea_guid("F7A9F061-6A86-11D1-81F7-00AA00B901D6"), 4, nullptr},
};
IfaceRow g_asset[] = {
    {vea_guid("ACC33D03-0136-8B39-0000-080007FC20C1"), 7, nullptr},
    {vea_guid("5B0D82A6-3257-11D0-A222-00A02453444C"), 9, nullptr},
    {vea_guid("0E1FF891-5451-11D0-85EB-00C04FD44677"), 4, nullptr},
    {vea_guid("91432B40-3DCE-11D0-8151-00AA005F3C08"), 11, nullptr},
    {vea_guid("1C292400-1A7C-11D2-A718-00A0C98B9FF5"), 13, nullptr},
};
IfaceRow g_sprite[] = {
    {vea_guid("8F274464-D126-11CF-B70A-0800076F51A0"), 8, nullptr},
    {vea_guid("50A45060-473C-11D0-8151-00AA005F3C08"), 6, nullptr},
};
IfaceRow g_piece[] = {{vea_guid("ECFE0820-1329-11D0-85BC-00C04FD44677"), 16, nullptr}};
IfaceRow g_context[] = {
    {vea_guid("AC96CF3E-0045-4748-0000-0040105023FB"), 8, nullptr},
    {vea_guid("77FEF70C-50F5-11CF-96C6-080007EF5449"), 5, nullptr},
};
IfaceRow g_stream[] = {
    {VEA_IID_STREAM, 13, veastrm_stream_table()},
    {VEA_IID_FILE_STREAM, 21, veastrm_file_table()},
    {VEA_IID_MEMORY_STREAM, 9, veastrm_memory_table()},
};
// VEA_IID_STREAM is also listed for other classes with other tables, so an interface id names a
// table only together with its class id.
IfaceRow g_cbstream[] = {
    {VEA_IID_STREAM, 13, veastrm_cb_stream_table()},
    {VEA_IID_CALLBACK_STREAM_SETUP, 5, veastrm_cb_setup_table()},
    {VEA_IID_STREAM_STATUS, 6, veastrm_cb_status_table()},
};
IfaceRow g_download[] = {
    {VEA_IID_STREAM, 13, nullptr},
    {vea_guid("38D27576-2DDB-11D1-AAE9-000502D0960E"), 14, nullptr},
    {vea_guid("A7BC0111-0B36-11D0-B8ED-0020AF233A70"), 7, nullptr},
    {VEA_IID_STREAM_STATUS, 6, nullptr},
};
IfaceRow g_region[] = {
    {vea_guid("AC96CF79-0045-551B-0000-0040105023FB"), 5, nullptr},
    {vea_guid("7B40B32E-51CC-11CF-9D58-080007EF5449"), 4, nullptr},
};
// The first id here also stands in g_download. Each class has its own row for it, so setting the
// table for one class leaves the other unchanged.
IfaceRow g_status[] = {
    {vea_guid("A7BC0111-0B36-11D0-B8ED-0020AF233A70"), 7, nullptr},
    {vea_guid("FC1FFC23-532E-11D0-8420-00AA00B4DAA4"), 5, nullptr},
};

// Gives the row pointer and the count together, so an interface added to an array is counted
// without another edit. It needs the array itself, not a pointer.
#define ROWS(a) a, static_cast<int>(std::size(a))
// The size in each row covers the whole instance, header included: own adds the header, and
// veahnd_instance_size measures a struct that contains it.
ClassRow g_classes[] = {
    {VEA_CLSID_HOST_CALLBACK, veahnd_instance_size(), veahnd_init, veahnd_destroy, ROWS(g_host)},
    {vea_guid("7643527E-D128-11CF-93B4-0800076F51A0"), own(4), init_clear, destroy_nothing, ROWS(g_asset)},
    {vea_guid("84E8B62A-D128-11CF-93B4-0800076F51A0"), own(8), init_clear, destroy_nothing, ROWS(g_sprite)},
    {vea_guid("940878F0-1B1A-11D0-85C2-00C04FD44677"), own(0), init_clear, destroy_nothing, ROWS(g_piece)},
    {vea_guid("E812AC60-50F4-11CF-96C6-080007EF5449"), own(27), init_clear, destroy_nothing, ROWS(g_context)},
    {VEA_CLSID_STREAM, veastrm_stream_size(), veastrm_stream_init, veastrm_stream_destroy, ROWS(g_stream)},
    {VEA_CLSID_CALLBACK_STREAM, veastrm_cb_size(), veastrm_cb_init, veastrm_cb_destroy, ROWS(g_cbstream)},
    {VEA_CLSID_DOWNLOAD_STREAM, own(67), init_clear, destroy_nothing, ROWS(g_download)},
    {vea_guid("D581007A-51B6-11CF-9634-080007EF5449"), own(4), init_clear, destroy_nothing, ROWS(g_region)},
    {vea_guid("FC1FFC21-532E-11D0-8420-00AA00B4DAA4"), own(19), init_clear, destroy_nothing, ROWS(g_status)},
};
#undef ROWS

// The one walk of the table: classes in order, each passing the filter
// visited first, then its interfaces; a non-zero visitor answer stops it.
using ClassVisit = VeaResult (*)(const ClassRow& c, void* context);
using IfaceVisit = VeaResult (*)(const ClassRow& c, IfaceRow& i, void* context);

// A filter that matches no class ends in VEA_OK without calling a visitor. Callers therefore set a
// failing answer beforehand or test for kFound, and do not take VEA_OK as a match.
VeaResult walk(const VeaGuid* filter, ClassVisit on_class, IfaceVisit on_iface, void* context) {
    for (ClassRow& c : g_classes) {
        if (filter && !veak_guid_equal(filter, &c.id)) continue;
        if (on_class)
            if (VeaResult r = on_class(c, context)) return r;
        if (on_iface)
            for (int i = 0; i < c.count; ++i)
                if (VeaResult r = on_iface(c, c.ifaces[i], context)) return r;
    }
    return VEA_OK;
}

// A walk's answer that means "found, stop" (never handed out).
constexpr VeaResult kFound = 1;

// Hands out the row for writing, which a class visitor of walk cannot do. The id must not be null.
ClassRow* find_class(const VeaGuid* id) {
    for (ClassRow& c : g_classes)
        if (veak_guid_equal(id, &c.id)) return &c;
    return nullptr;
}

}  // namespace

// ---- interface objects ------------------------------------------------------------

VeaResult vea_iface_create(VeaClassInstance* owner, const void* table, void** out) {
    *out = nullptr;
    // The memory comes from the owner's allocator, so it has to go back there and the owner must
    // outlive it.
    auto* i = static_cast<VeaInterface*>(veak_alloc(owner->allocator, sizeof(VeaInterface)));
    if (!i) return VEA_E_OUT_OF_MEMORY;
    i->owner = owner;
    i->refs = 1;
    VeaUnknown* o = reinterpret_cast<VeaUnknown*>(owner);
    // One reference is for the object's life and one for its first user. Create adds 2 to the
    // owner, each add_ref adds 1, each release takes 1 away and the last takes 2, so the owner's
    // count balances.
    o->vt->AddRef(o);
    o->vt->AddRef(o);
    ++g_live;
    i->vt = table;
    *out = i;
    return VEA_OK;
}

// The owner answers, not this object, so a query gives the same result from whichever interface of
// the instance it is made.
VeaResult vea_iface_query(void* self, const VeaGuid* iid, void** out) {
    VeaUnknown* o = reinterpret_cast<VeaUnknown*>(vea_iface_owner(self));
    return o->vt->QueryInterface(o, iid, out);
}

uint32_t vea_iface_add_ref(void* self) {
    VeaUnknown* o = reinterpret_cast<VeaUnknown*>(vea_iface_owner(self));
    o->vt->AddRef(o);
    return ++static_cast<VeaInterface*>(self)->refs;
}

uint32_t vea_iface_release(void* self) {
    auto* i = static_cast<VeaInterface*>(self);
    // The owner is read here because the object is gone by the time the last owner reference is
    // dropped.
    VeaUnknown* o = reinterpret_cast<VeaUnknown*>(i->owner);
    uint32_t left = --i->refs;
    if (left == 0) {
        // While the freed memory is not reused, a late call through the old pointer to a slot past
        // the third meets the not-offered answer instead of the real method.
        i->vt = &g_not_offered;
        // The object is freed before the owner is released, since the owner's last release may end
        // the owner and leave no allocator to reach.
        veak_free(i->owner->allocator, i);
        --g_live;
        // Drops the reference held for the object's life; the release below drops the one that
        // matches this call. Afterwards the owner may be gone, so only the local count is used.
        o->vt->Release(o);
    }
    o->vt->Release(o);
    return left;
}

int32_t vea_iface_live_count() { return g_live; }

VeaResult vea_not_offered() { return VEA_E_NOT_OFFERED; }

const void* vea_iface_not_offered_table() { return &g_not_offered; }

void vea_door_keep(const SyserrJump& jump) {
    if (g_kept) return;   // the first error is the one raised
    g_kept = true;
    g_jump = jump;
}

void vea_door_rethrow() {
    if (!g_kept) return;
    // Cleared before the throw, so the error is raised once and the next one can be kept.
    g_kept = false;
    throw g_jump;
}

// ---- the built-in provider's entries ---------------------------------------------

VeaResult vea_builtin_class_object(const VeaGuid*, const VeaGuid*, void** out) {
    // A built-in class has no class object to give; its form comes from vea_builtin_class_form
    // instead.
    if (out) *out = nullptr;
    return VEA_E_NO_CLASS;
}

VeaResult vea_builtin_interface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!instance || !class_id || !iid) return VEA_E_INVALID_ARG;
    // The visitors are plain function pointers and cannot capture, so the request and its answer
    // travel through the context pointer. The answer starts as VEA_E_NO_INTERFACE, which is thus
    // also what an unknown class gives.
    struct Ask {
        VeaClassInstance* instance;
        const VeaGuid* iid;
        void** out;
        VeaResult r;
    } ask{instance, iid, out, VEA_E_NO_INTERFACE};
    walk(class_id, nullptr,
         [](const ClassRow&, IfaceRow& i, void* c) -> VeaResult {
             auto* a = static_cast<Ask*>(c);
             if (!veak_guid_equal(&i.iid, a->iid)) return VEA_OK;
             // The result of the creation is kept in r, so running out of memory reaches the
             // caller. The walk stops either way.
             a->r = vea_iface_create(a->instance, i.table ? i.table : &g_not_offered, a->out);
             return kFound;
         },
         &ask);
    return ask.r;
}

// Each output may be null when the caller does not want it. For an unknown class none of them is
// written.
VeaResult vea_builtin_class_form(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    if (!class_id) return VEA_E_NO_CLASS;
    struct Form {
        uint32_t* size;
        VeaInitFn* init;
        VeaDestroyFn* destroy;
    } form{size, init, destroy};
    VeaResult r = walk(class_id,
                       [](const ClassRow& c, void* p) -> VeaResult {
                           auto* f = static_cast<Form*>(p);
                           if (f->size) *f->size = c.size;
                           if (f->init) *f->init = c.init;
                           if (f->destroy) *f->destroy = c.destroy;
                           return kFound;
                       },
                       nullptr, &form);
    return r == kFound ? VEA_OK : VEA_E_NO_CLASS;
}

VeaResult vea_builtin_can_unload() { return g_live == 0 ? VEA_OK : VEA_E_STILL_IN_USE; }

VeaResult vea_builtin_class_info(VeaAllocator* allocator, VeaClassInfo** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!allocator) return VEA_E_INVALID_ARG;
    // One factory record for each class and one for each interface: with 10 classes and 42
    // interfaces that is 52, plus an end record. The caller owns the table, which comes from its
    // allocator.
    uint32_t n = static_cast<uint32_t>(vea_class_count() + vea_interface_count());
    auto* table = static_cast<VeaClassInfo*>(veak_alloc(allocator, (n + 1) * sizeof(VeaClassInfo)));
    if (!table) return VEA_E_OUT_OF_MEMORY;
    struct Fill {
        VeaClassInfo* at;
    } fill{table};
    const VeaGuid factory = VEA_IID_CLASS_FACTORY;
    // A visitor without captures can reach a static but not a local, so the id is copied here for
    // the first visitor.
    static VeaGuid s_factory;
    s_factory = factory;
    walk(nullptr,
         [](const ClassRow& c, void* p) -> VeaResult {
             VeaClassInfo* r = static_cast<Fill*>(p)->at++;
             *r = VeaClassInfo{c.id, 1, s_factory, 1};
             return VEA_OK;
         },
         [](const ClassRow& c, IfaceRow& i, void* p) -> VeaResult {
             VeaClassInfo* r = static_cast<Fill*>(p)->at++;
             *r = VeaClassInfo{c.id, 1, i.iid, 1};
             return VEA_OK;
         },
         &fill);
    // After the walk the pointer stands just past the last record, and the zeroed record there
    // marks the end of the table.
    std::memset(fill.at, 0, sizeof(VeaClassInfo));
    *out = table;
    return VEA_OK;
}

VeaResult vea_set_class_form(const VeaGuid* class_id, uint32_t size, VeaInitFn init, VeaDestroyFn destroy) {
    ClassRow* c = class_id ? find_class(class_id) : nullptr;
    if (!c) return VEA_E_NO_CLASS;
    // The size counts the header too, so anything smaller could not hold an instance.
    if (size < sizeof(VeaClassInstance)) return VEA_E_INVALID_ARG;
    c->size = size;
    c->init = init ? init : init_clear;
    c->destroy = destroy ? destroy : destroy_nothing;
    return VEA_OK;
}

// Objects that already exist keep the table they were created with; only later creations see the
// change. A null table makes the interface not offered again. The interface id must not be null.
VeaResult vea_set_interface_table(const VeaGuid* class_id, const VeaGuid* iid, const void* table) {
    ClassRow* c = class_id ? find_class(class_id) : nullptr;
    if (!c) return VEA_E_NO_CLASS;
    for (int i = 0; i < c->count; ++i)
        if (veak_guid_equal(&c->ifaces[i].iid, iid)) {
            c->ifaces[i].table = table;
            return VEA_OK;
        }
    return VEA_E_NO_INTERFACE;
}

int vea_class_count() { return static_cast<int>(std::size(g_classes)); }

// Has to count the same rows that walk visits, because vea_builtin_class_info sizes its table from
// it.
int vea_interface_count() {
    int n = 0;
    for (const ClassRow& c : g_classes) n += c.count;
    return n;
}
