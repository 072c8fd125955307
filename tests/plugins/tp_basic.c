/*
 * tp_basic: a small Plux for the binding tests, built from vea.h alone.
 *
 * Class A is made from its class form (the host allocates it) and offers
 * the Plux's own interface through DllGetInterface; class B is made by its
 * factory; a third class logs the host's interrogation and termination
 * calls.  Built again with TP_NO_FORM (no "DllGetClassForm"), with TP_ABI
 * (another interface version), and with TP_NO_ONCE (no interrogated class,
 * so that a run with an up-to-date cache needs not load it).
 */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vea.h"

#ifndef TP_ABI
/* The host reads this number through the exported VeaAbiVersion, so a build with another TP_ABI
   differs from the normal one in that constant alone. */
#define TP_ABI VEA_ABI_VERSION
#endif

/* {7E1A0001-0000-4000-8000-00000000000A} and ...0B: the two classes. */
static const VeaGuid kClassA = VEA_GUID_INIT(0x7E1A0001u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x0A);
static const VeaGuid kClassB = VEA_GUID_INIT(0x7E1A0001u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x0B);
/* {7E1A0002-0000-4000-8000-000000000001}: the Plux's own interface. */
static const VeaGuid kIidValue = VEA_GUID_INIT(0x7E1A0002u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);
static const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
static const VeaGuid kIidFactory = VEA_IID_CLASS_FACTORY;

/* {7E1A0003-0000-4000-8000-000000000001}: the registration class. */
static const VeaGuid kClassReg = VEA_GUID_INIT(0x7E1A0003u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);
static const VeaGuid kIidRegistration = VEA_IID_REGISTRATION;
/* {7E1A0004-0000-4000-8000-000000000001}: the class the host interrogates
   at start-up and terminates at its end, once per run each. */
static const VeaGuid kClassOnce = VEA_GUID_INIT(0x7E1A0004u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);
static const VeaGuid kIidInterrogate = VEA_IID_INTERROGATE;
static const VeaGuid kIidTerminate = VEA_IID_TERMINATE;

#ifndef TP_NAME
/* The name leads each log line, so a build with a TP_NAME of its own can be told apart from others
   writing to the same log. */
#define TP_NAME "tp_basic"
#endif

/* Counts the living objects of classes A and B. The static factories, the registration object and
   the once-call objects are not counted, so they do not hold the Plux in memory. */
static int g_live = 0;

/* Appends one line such as "tp_basic register". With the variable unset or empty nothing is
   written, so the Plux also works outside a logging test. The file is opened and closed for each
   line, which lets several libraries or processes add to one log in turn. */
static void tp_log(const char* what) {
    const char* path = getenv("L6_TEST_PLUX_LOG");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s %s\n", TP_NAME, what);
    fclose(f);
}

/* A constructor runs while the library is being loaded, before the host can call an entry point,
   so "load" comes before the other lines of the same load. */
__attribute__((constructor)) static void tp_loaded(void) { tp_log("load"); }

static int same(const VeaGuid* a, const VeaGuid* b) { return memcmp(a, b, sizeof *a) == 0; }

/* ---- the Plux's own interface: Value() answers a number ------------------- */

typedef struct TpValue TpValue;
/* Callers reach the methods by slot position. The first three must stay in the order of the
   general unknown interface, because b_query hands out this same pointer for kIidUnknown. */
typedef struct TpValueVtbl {
    VeaResult (*QueryInterface)(TpValue* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(TpValue* self);
    uint32_t (*Release)(TpValue* self);
    int32_t (*Value)(TpValue* self);
} TpValueVtbl;
struct TpValue {
    const TpValueVtbl* vt;
    /* Set for class A, whose interface is only a part of a larger object. Class B leaves it NULL,
       since its methods find their object by a cast. */
    VeaUnknown* owner;   /* the object that holds the data */
    int32_t value;
};

/* ---- class A: from the class form ------------------------------------------ */

typedef struct ClassA {
    /* The header must stay first: a_init and DllGetInterface turn the host's instance pointer into
       a ClassA pointer by a plain cast. */
    VeaClassInstance header;
    TpValue value_if;
} ClassA;

/* Stands outside the TP_NO_FORM condition because class B's table uses it too. It reads nothing
   but the TpValue, so it works for both classes. */
static int32_t a_value(TpValue* self) { return self->value; }

#ifndef TP_NO_FORM
/* Queries and counting on the inner interface go to the owning instance. The object thus has one
   reference count, whichever of its interfaces the caller holds. */
static VeaResult a_value_query(TpValue* self, const VeaGuid* iid, void** out) {
    return self->owner->vt->QueryInterface(self->owner, iid, out);
}
static uint32_t a_value_add_ref(TpValue* self) { return self->owner->vt->AddRef(self->owner); }
static uint32_t a_value_release(TpValue* self) { return self->owner->vt->Release(self->owner); }
static const TpValueVtbl kAValue = {a_value_query, a_value_add_ref, a_value_release, a_value};

/* Fills in only the part behind the header, which is the host's. The value 41 differs from class
   B's 42, so an answer from Value() shows which class made the object. */
static VeaResult a_init(VeaClassInstance* instance) {
    ClassA* a = (ClassA*)instance;
    a->value_if.vt = &kAValue;
    a->value_if.owner = (VeaUnknown*)instance;
    a->value_if.value = 41;
    ++g_live;
    return VEA_OK;
}

/* Undoes the count of a_init and frees nothing, as the memory is the host's. */
static void a_destroy(VeaClassInstance* instance) {
    (void)instance;
    --g_live;
}
#endif

/* ---- class B: from its factory --------------------------------------------- */

typedef struct ClassB {
    /* Must stay first: b_add_ref and b_release cast the TpValue pointer back to ClassB. */
    TpValue value_if;
    uint32_t refs;
} ClassB;

static VeaResult b_query(TpValue* self, const VeaGuid* iid, void** out);
static uint32_t b_add_ref(TpValue* self) { return ++((ClassB*)self)->refs; }
static uint32_t b_release(TpValue* self) {
    ClassB* b = (ClassB*)self;
    /* Reaching zero gives the single slot back, since f_create looks at refs to see whether it is
       free. The table pointer is cleared as well, so the interface must not be called after its
       last release. */
    if (--b->refs == 0) {
        --g_live;
        b->value_if.vt = NULL;
        /* A static pool of one keeps the Plux free of a heap of its own. */
    }
    return b->refs;
}
static const TpValueVtbl kBValue = {b_query, b_add_ref, b_release, a_value};
static ClassB g_b;

/* Each successful query adds a reference that the caller has to release. A refused one sets the
   result to NULL and leaves the count alone. */
static VeaResult b_query(TpValue* self, const VeaGuid* iid, void** out) {
    if (same(iid, &kIidUnknown) || same(iid, &kIidValue)) {
        b_add_ref(self);
        *out = self;
        return VEA_OK;
    }
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}

/* Serves all three factories of this Plux. They are static objects, so no reference is counted
   here, and f_add_ref and f_release answer a constant 1. */
static VeaResult f_query(VeaClassFactory* self, const VeaGuid* iid, void** out) {
    if (same(iid, &kIidUnknown) || same(iid, &kIidFactory)) {
        *out = self;
        return VEA_OK;
    }
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}
static uint32_t f_add_ref(VeaClassFactory* self) { (void)self; return 1; }
static uint32_t f_release(VeaClassFactory* self) { (void)self; return 1; }
static VeaResult f_create(VeaClassFactory* self, VeaUnknown* outer, const VeaGuid* iid, void** out) {
    (void)self;
    (void)outer;
    /* There is room for one class B object. A second request while the first still has references
       is refused, and succeeds again after the last release. */
    if (g_b.refs != 0) return VEA_E_OUT_OF_MEMORY;
    g_b.value_if.vt = &kBValue;
    g_b.value_if.owner = NULL;
    g_b.value_if.value = 42;
    /* The count starts at 0 and b_query raises it to 1, so the caller ends up with exactly one
       reference. */
    g_b.refs = 0;
    ++g_live;
    VeaResult r = b_query(&g_b.value_if, iid, out);
    /* With an unknown interface b_query has added no reference, so b_release will never run for
       this object. The live count is therefore taken back here, and refs, still 0, leaves the slot
       free. */
    if (r != VEA_OK) --g_live;
    return r;
}
static VeaResult f_lock(VeaClassFactory* self, int32_t lock) { (void)self; (void)lock; return VEA_OK; }
/* Fills the last slot of the factory table, so that a host calling it gets a clear refusal and a
   NULL result instead of jumping through an empty slot. */
static VeaResult f_unused(VeaClassFactory* self, VeaUnknown* o, const VeaGuid* i, void** out, VeaRuntimeCallback* c) {
    (void)self; (void)o; (void)i; (void)c;
    *out = NULL;
    return VEA_E_NOT_OFFERED;
}
static const VeaClassFactoryVtbl kFactory = {f_query, f_add_ref, f_release, f_create, f_lock, f_unused};
static VeaClassFactory g_factory = {&kFactory};

/* ---- the registration class (a static object from its own factory) -------- */

typedef struct TpReg {
    const VeaRegistrationVtbl* vt;
} TpReg;

static VeaResult r_query(VeaRegistration* self, const VeaGuid* iid, void** out) {
    if (same(iid, &kIidUnknown) || same(iid, &kIidRegistration)) {
        *out = self;
        return VEA_OK;
    }
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}
static uint32_t r_add_ref(VeaRegistration* self) { (void)self; return 1; }
static uint32_t r_release(VeaRegistration* self) { (void)self; return 1; }
static VeaResult r_register(VeaRegistration* self, VeaPluxManager* m, VeaDict* plux) {
    (void)self;
    /* Logged before anything can fail, so the line also appears in the build that refuses
       registration. */
    tp_log("register");
#ifdef TP_FAIL_REGISTER
    (void)m;
    (void)plux;
    return VEA_E_INVALID_ARG;
#else
    VeaDict* reg = NULL;
    /* Each step runs only if those before it succeeded, and the first failure is the result of the
       whole call. Each AddRegistration replaces reg, so it refers to the latest registration. */
    VeaResult r = m->vt->AddRegistration(m, plux, &kClassA, &kIidValue, &reg);
    if (r == VEA_OK) r = m->vt->AddRegistration(m, plux, &kClassB, &kIidValue, &reg);
#ifndef TP_NO_ONCE
    if (r == VEA_OK) r = m->vt->AddRegistration(m, plux, &kClassOnce, &kIidInterrogate, &reg);
    if (r == VEA_OK) r = m->vt->AddRegistration(m, plux, &kClassOnce, &kIidTerminate, &reg);
#endif
#ifdef TP_ALWAYS
    if (r == VEA_OK) r = m->vt->SetAlwaysCallRegister(m, plux);
    static const VeaGuid kIidLoadControl = VEA_IID_LOAD_CONTROL;
    /* This registration has to come directly before the Put below, which writes its option into
       the dictionary that reg then refers to. */
    if (r == VEA_OK) r = m->vt->AddRegistration(m, plux, &kClassA, &kIidLoadControl, &reg);
    if (r == VEA_OK) {
        int32_t options = 1;
        /* The 4 is the size in bytes of the int32_t option. */
        r = reg->vt->Put(reg, VEA_TYPE_INT32, &options, 4, "PluxLoadControlOptions");
    }
#endif
    return r;
#endif
}
static const VeaRegistrationVtbl kRegTable = {r_query, r_add_ref, r_release, r_register};
static TpReg g_reg = {&kRegTable};

/* Hands out the one static registration object each time, and r_query decides whether the wanted
   interface is offered. */
static VeaResult rf_create(VeaClassFactory* self, VeaUnknown* outer, const VeaGuid* iid, void** out) {
    (void)self;
    (void)outer;
    return r_query((VeaRegistration*)&g_reg, iid, out);
}
static const VeaClassFactoryVtbl kRegFactory = {f_query, f_add_ref, f_release, rf_create, f_lock, f_unused};
static VeaClassFactory g_reg_factory = {&kRegFactory};

/* ---- the interrogated class: two static objects, one per call ------------- */

typedef struct TpOnce {
    const IVeaOnceCallVtbl* vt;
    const char* what;
} TpOnce;

/* Both objects share this function and differ by the first letter of their text: "interrogate"
   starts with an i, "terminate" does not. Each offers its own interface and the unknown one, so
   renaming the texts can change what is offered. */
static VeaResult o_query(IVeaOnceCall* self, const VeaGuid* iid, void** out) {
    TpOnce* o = (TpOnce*)self;
    const VeaGuid* own = o->what[0] == 'i' ? &kIidInterrogate : &kIidTerminate;
    if (same(iid, &kIidUnknown) || same(iid, own)) {
        *out = self;
        return VEA_OK;
    }
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}
static uint32_t o_add_ref(IVeaOnceCall* self) { (void)self; return 1; }
static uint32_t o_release(IVeaOnceCall* self) { (void)self; return 1; }
static VeaResult o_call(IVeaOnceCall* self) {
    /* The same text that tells the objects apart is the word written to the log. */
    tp_log(((TpOnce*)self)->what);
    return VEA_OK;
}
static const IVeaOnceCallVtbl kOnceTable = {o_query, o_add_ref, o_release, o_call};
static TpOnce g_interrogate = {&kOnceTable, "interrogate"};
static TpOnce g_terminate = {&kOnceTable, "terminate"};

static VeaResult of_create(VeaClassFactory* self, VeaUnknown* outer, const VeaGuid* iid, void** out) {
    (void)self;
    (void)outer;
    /* The wanted interface picks the object. Whatever is not the terminate interface goes to the
       interrogate object, whose query then refuses ids it does not know. */
    if (same(iid, &kIidTerminate)) return o_query((IVeaOnceCall*)&g_terminate, iid, out);
    return o_query((IVeaOnceCall*)&g_interrogate, iid, out);
}
static const VeaClassFactoryVtbl kOnceFactory = {f_query, f_add_ref, f_release, of_create, f_lock, f_unused};
static VeaClassFactory g_once_factory = {&kOnceFactory};

/* ---- the entry points ------------------------------------------------------ */

VEA_EXPORT const uint32_t VeaAbiVersion = TP_ABI;

/* Class A gets VEA_E_NO_CLASS here because it has no factory in this Plux; its objects are made
   through DllGetClassForm. */
VEA_EXPORT VeaResult DllGetClassObject(const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    *out = NULL;
    if (same(class_id, &kClassReg)) return f_query(&g_reg_factory, iid, out);
    if (same(class_id, &kClassOnce)) return f_query(&g_once_factory, iid, out);
    if (!same(class_id, &kClassB)) return VEA_E_NO_CLASS;
    return f_query(&g_factory, iid, out);
}

VEA_EXPORT VeaResult DllGetInterface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid,
                                     void** out) {
    *out = NULL;
    if (!same(class_id, &kClassA) || !same(iid, &kIidValue)) return VEA_E_NO_INTERFACE;
    ClassA* a = (ClassA*)instance;
    /* The returned interface carries a reference of its own. It is given back through
       a_value_release, which passes the release on to the instance. */
    ++instance->refs;
    *out = &a->value_if;
    return VEA_OK;
}

#ifndef TP_NO_FORM
VEA_EXPORT VeaResult DllGetClassForm(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    if (!same(class_id, &kClassA)) return VEA_E_NO_CLASS;
    *size = sizeof(ClassA);
    *init = a_init;
    *destroy = a_destroy;
    return VEA_OK;
}
#endif

/* VEA_OK is the answer only while no object of class A or B is alive. */
VEA_EXPORT VeaResult DllCanUnloadNow(void) { return g_live == 0 ? VEA_OK : VEA_E_STILL_IN_USE; }

VEA_EXPORT VeaResult DllGetClassInfo(VeaAllocator* allocator, VeaClassInfo** out) {
    /* Eight entries are filled in and the ninth is left as Alloc delivers it, so the end mark
       depends on zeroed memory. A new entry needs a larger count here too. */
    VeaClassInfo* t = (VeaClassInfo*)allocator->vt->Alloc(allocator, 9 * sizeof(VeaClassInfo));
    *out = t;
    if (!t) return VEA_E_OUT_OF_MEMORY;
    t[0].class_id = kClassA;
    t[0].interface_id = kIidFactory;
    t[1].class_id = kClassA;
    t[1].interface_id = kIidValue;
    t[2].class_id = kClassB;
    t[2].interface_id = kIidFactory;
    t[3].class_id = kClassReg;
    t[3].interface_id = kIidFactory;
    t[4].class_id = kClassReg;
    t[4].interface_id = kIidRegistration;
    t[5].class_id = kClassOnce;
    t[5].interface_id = kIidFactory;
    t[6].class_id = kClassOnce;
    t[6].interface_id = kIidInterrogate;
    t[7].class_id = kClassOnce;
    t[7].interface_id = kIidTerminate;
    return VEA_OK;   /* t[8], zeroed, ends the table */
}
