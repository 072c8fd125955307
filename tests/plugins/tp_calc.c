/*
 * tp_calc: a scripting Plux for the bridge's tests ("plux tcalc"), built
 * from vea.h alone.
 *
 * Its one class keeps a running total and a counter; objects keep both
 * through persistence.  The registration class publishes the msgTable
 * below.  Built with TP_IN_PROCESS, the entry points get the prefix
 * tp_calc_ and nothing is exported, so that a test can register the
 * classes as an in-process provider.
 */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vea.h"

#ifdef TP_IN_PROCESS
/* TC_ENTRY(DllCanUnloadNow) becomes tp_calc_DllCanUnloadNow in the in-process build, so the entry
   points do not clash with the same names elsewhere in the test program. */
#define TC_ENTRY(name) tp_calc_##name
#define TC_EXPORT
#else
#define TC_ENTRY(name) name
#define TC_EXPORT VEA_EXPORT
#endif

/* {7E1A0011-0000-4000-8000-000000000001}: the calculator class, and
   ...0002: its registration class. */
static const VeaGuid kClassCalc = VEA_GUID_INIT(0x7E1A0011u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);
static const VeaGuid kClassReg = VEA_GUID_INIT(0x7E1A0011u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x02);
static const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
static const VeaGuid kIidFactory = VEA_IID_CLASS_FACTORY;
static const VeaGuid kIidRegistration = VEA_IID_REGISTRATION;
static const VeaGuid kIidScripting = VEA_IID_SCRIPTING;
static const VeaGuid kIidPersist = VEA_IID_PERSIST;
/* The class id under which the host callback is asked for its own services, here the value and the
   linear-list interfaces. */
static const VeaGuid kHostClass = VEA_CLSID_HOST_CALLBACK;
static const VeaGuid kIidValues = VEA_IID_VALUES;
static const VeaGuid kIidLinearLists = VEA_IID_LINEAR_LISTS;
/* The piece access class {940878F0-1B1A-11D0-85C2-00C04FD44677} and its
   interface {ECFE0820-1329-11D0-85BC-00C04FD44677}. */
static const VeaGuid kPieceClass = VEA_GUID_INIT(0x940878F0u, 0x1B1A, 0x11D0, 0x85, 0xC2, 0x00, 0xC0, 0x4F, 0xD4, 0x46, 0x77);
static const VeaGuid kIidPiece = VEA_GUID_INIT(0xECFE0820u, 0x1329, 0x11D0, 0x85, 0xBC, 0x00, 0xC0, 0x4F, 0xD4, 0x46, 0x77);

/* The piece access interface, as far as the calculator uses it: slot 5
   evaluates an expression, slot 8 sets a variable. */
typedef struct TcPiece TcPiece;
/* The position of a slot is what counts. The head takes slots 0 to 2, and the void pointers only
   hold places, so that Evaluate stays slot 5 and SetVariable slot 8. Leaving one out would shift
   the calls to the wrong function. */
typedef struct TcPieceVtbl {
    VEA_IFACE_HEAD(TcPiece);
    void* graphic_bitmap;
    void* graphic_picture;
    VeaResult (*Evaluate)(TcPiece* self, const char* text, VeaValue* out, int32_t options, int32_t* error_start,
                          int32_t* error_end);
    void* variable_id;
    void* get_variable;
    VeaResult (*SetVariable)(TcPiece* self, const char* name, uint32_t scope, int32_t create, const VeaValue* value);
} TcPieceVtbl;
struct TcPiece {
    const TcPieceVtbl* vt;
};

/* The order of the method lines fixes the method numbers: "new" is 0, "forget" is 1, and "add" is
   2, as the comment line between them is not counted. The enum below must follow the same order. */
static const char kMsgTable[] =
    "PLUX tcalc  -- a calculator that keeps a total\r\n"
    "\r\n"
    "new me, integer start\r\n"
    "forget me\r\n"
    "-- the total\r\n"
    "add me, integer a, integer b -- adds both to the total\r\n"
    "total me\r\n"
    "settotal me, integer t\r\n"
    "+count me\r\n"
    "*sum integer a, integer b\r\n"
    "*concat string s, * rest\r\n"
    "items me, list l\r\n"
    "eval me, string e\r\n"
    "setvar me, string n, any v\r\n";

enum { M_NEW, M_FORGET, M_ADD, M_TOTAL, M_SETTOTAL, M_COUNT, M_SUM, M_CONCAT, M_ITEMS, M_EVAL, M_SETVAR };

/* Raised by c_init and lowered by c_destroy; the Plux may be unloaded only at 0. */
static int g_live = 0;
/* Counts "forget" calls over all objects, apart from g_live: a script's call to forget does not
   itself destroy the object. */
static int g_forgets = 0;

/* Appends a line such as "tp_calc forget 12" to the file named by the environment, and does
   nothing when the variable is unset or empty. */
static void tc_log(const char* what, int32_t number) {
    const char* path = getenv("L6_TEST_PLUX_LOG");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "tp_calc %s %d\n", what, (int)number);
    fclose(f);
}

static int same(const VeaGuid* a, const VeaGuid* b) { return memcmp(a, b, sizeof *a) == 0; }

#ifndef TP_IN_PROCESS
/* Loading is logged with the process that loads it: the player's Plux
   scanner (its switch follows the program's name) or the player itself. */
__attribute__((constructor)) static void tc_loaded(void) {
    char line[256] = "";
    size_t n = 0;
    FILE* f = fopen("/proc/self/cmdline", "rb");
    if (f) {
        /* One byte is kept back for the zero written below. If the file cannot be opened, n stays
           0 and the load is logged as the player's. */
        n = fread(line, 1, sizeof line - 1, f);
        fclose(f);
    }
    line[n] = 0;
    /* The arguments in this file are separated by zero bytes, so strlen stops at the end of the
       program's name. */
    size_t first = strlen(line);
    /* For "player", first is 6 and the switch starts at offset 7. The test against n comes first,
       so that a command line without a second argument is not compared. */
    int scanner = first + 1 < n && strcmp(line + first + 1, "--l6-plux-scan") == 0;
    tc_log(scanner ? "load scanner" : "load player", 0);
}
#endif

/* ---- the calculator ---------------------------------------------------------- */

typedef struct TCalc TCalc;
/* The table pointer comes first so that an IVeaScripting pointer can be cast to TcScript. As this
   part lies inside TCalc and not at its start, the owner pointer is the way back to the object.
   TcPersist works alike. */
typedef struct TcScript {
    const IVeaScriptingVtbl* vt;
    TCalc* owner;
} TcScript;
typedef struct TcPersist {
    const IVeaPersistVtbl* vt;
    TCalc* owner;
} TcPersist;
struct TCalc {
    /* Must stay first, because the host's instance pointer and the TCalc pointer are cast into
       each other. */
    VeaClassInstance header;
    TcScript script;
    TcPersist persist;
    IVeaValues* values;   /* taken at the first call */
    int32_t total;
    int32_t count;
};

/* Both inner interfaces send their queries and counting here, so the object has a single reference
   count. */
static VeaUnknown* unknown_of(TCalc* c) { return (VeaUnknown*)&c->header; }

/* Asks the host for the value service once and keeps it until c_destroy. A failed attempt is not
   remembered, so the next call tries again; until then the result is NULL and callers must test
   for it. */
static IVeaValues* values_of(TCalc* c) {
    VeaRuntimeCallback* cb = c->header.callback;
    void* out = NULL;
    if (!c->values && cb && cb->vt->CreateInstance(cb, &kHostClass, &kIidValues, &out) == VEA_OK)
        c->values = (IVeaValues*)out;
    return c->values;
}

/* Gives 0 when the argument is missing or the value service cannot be had. For methods with "me"
   the object is argument 0, so the first real argument has index 1. */
static int32_t int_arg(TCalc* c, const VeaCallRecord* call, int i) {
    int32_t v = 0;
    IVeaValues* values = values_of(c);
    if (values && i < call->argc) values->vt->GetInteger(values, &call->argv[i], &v);
    return v;
}

/* Without the value service the result of the call stays as the host prepared it. */
static void set_int(TCalc* c, VeaCallRecord* call, int32_t v) {
    IVeaValues* values = values_of(c);
    if (values) values->vt->MakeInteger(values, v, &call->result);
}

/* Appends a value's text: strings as they are, integers in decimal. */
static void append_text(TCalc* c, const VeaValue* v, char* out, size_t size) {
    IVeaValues* values = values_of(c);
    /* Starts empty, so a value that is neither a string nor readable as an integer adds nothing. */
    char part[256] = "";
    int32_t n = 0;
    if (!values) return;
    if (v->type == VEA_VALUE_STRING) values->vt->GetString(values, v, part, sizeof part);
    else if (values->vt->GetInteger(values, v, &n) == VEA_OK) snprintf(part, sizeof part, "%d", (int)n);
    /* The limit is the room left besides the final zero, which strncat adds itself. With 10
       characters in a 1024-byte buffer that is 1013, and longer text is cut. */
    strncat(out, part, size - strlen(out) - 1);
}

/* The sum of the list's integer items, through the linear-list service. */
static int32_t sum_items(TCalc* c, VeaValue* list) {
    VeaRuntimeCallback* cb = c->header.callback;
    void* out = NULL;
    int32_t sum = 0;
    /* The value -1 reports that the list service is not available; an empty list gives 0. */
    if (!cb || cb->vt->CreateInstance(cb, &kHostClass, &kIidLinearLists, &out) != VEA_OK || !out) return -1;
    IVeaLinearLists* lists = (IVeaLinearLists*)out;
    int32_t n = lists->vt->Count(lists, list);
    /* Positions in a linear list start at 1, so the last one is n itself. */
    for (int32_t i = 1; i <= n; ++i) {
        VeaValue item = {0, 0};
        int32_t v = 0;
        /* An item that cannot be fetched is passed over, and so is one that does not read as an
           integer; neither ends the loop. */
        if (lists->vt->GetAt(lists, list, i, &item) != VEA_OK) continue;
        if (values_of(c) && values_of(c)->vt->GetInteger(values_of(c), &item, &v) == VEA_OK) sum += v;
        /* Each fetched item is freed in the same round, whether or not it was added to the sum. */
        if (values_of(c)) values_of(c)->vt->Free(values_of(c), &item);
    }
    lists->vt->Release(lists);
    return sum;
}

/* Every call asks the host anew, so a caller that gets a piece must release it. NULL means that
   there is no callback or that the host refused. */
static TcPiece* piece_of(TCalc* c) {
    VeaRuntimeCallback* cb = c->header.callback;
    void* out = NULL;
    if (!cb || cb->vt->CreateInstance(cb, &kPieceClass, &kIidPiece, &out) != VEA_OK) return NULL;
    return (TcPiece*)out;
}

static void eval_text(TCalc* c, VeaCallRecord* call) {
    char text[1024] = "";
    TcPiece* piece = piece_of(c);
    if (!piece || call->argc < 2 || !values_of(c)) {
        /* The piece may have been obtained although an argument or the value service is missing,
           so this way out has to release it too. */
        if (piece) piece->vt->Release(piece);
        return;
    }
    values_of(c)->vt->GetString(values_of(c), &call->argv[1], text, sizeof text);
    /* The host writes the value straight into the call's result. The two NULLs mean that the
       position of an error is not asked for. */
    piece->vt->Evaluate(piece, text, &call->result, 0, NULL, NULL);
    piece->vt->Release(piece);
}

static void set_variable(TCalc* c, VeaCallRecord* call) {
    char name[256] = "";
    TcPiece* piece = piece_of(c);
    if (!piece || call->argc < 3 || !values_of(c)) {
        if (piece) piece->vt->Release(piece);
        return;
    }
    values_of(c)->vt->GetString(values_of(c), &call->argv[1], name, sizeof name);
    /* The script receives the status code of SetVariable as an integer. The third argument is
       passed on as it is, without conversion, so it may be a value of any type. */
    set_int(c, call, piece->vt->SetVariable(piece, name, 0, 1, &call->argv[2]));
    piece->vt->Release(piece);
}

/* The method number is the position in kMsgTable. A missing record or an unknown number is an
   error, while a method that lacks a service or an argument still ends with VEA_OK. */
static VeaResult s_call(IVeaScripting* self, VeaCallRecord* call) {
    TCalc* c = ((TcScript*)self)->owner;
    char text[1024] = "";
    if (!call) return VEA_E_INVALID_ARG;
    switch (call->method) {
        /* Sets only the total; the counter has its 0 from c_init. No result is made. */
        case M_NEW: c->total = int_arg(c, call, 1); break;
        /* Records the call together with the last total. Releasing what the object holds is left
           to c_destroy. */
        case M_FORGET: ++g_forgets; tc_log("forget", c->total); break;
        /* With a total of 5, adding 2 and 3 stores 10 and answers 10. */
        case M_ADD: c->total += int_arg(c, call, 1) + int_arg(c, call, 2); set_int(c, call, c->total); break;
        case M_TOTAL: set_int(c, call, c->total); break;
        case M_SETTOTAL: c->total = int_arg(c, call, 1); set_int(c, call, c->total); break;
        /* Counts before answering, so the first call gives 1. */
        case M_COUNT: set_int(c, call, ++c->count); break;
        /* This method has no "me", so its numbers are arguments 0 and 1. The stored total is not
           touched. */
        case M_SUM: set_int(c, call, int_arg(c, call, 0) + int_arg(c, call, 1)); break;
        case M_CONCAT:
            /* Starts at argument 0, as there is no "me" here either. The arguments "a", 1 and "b"
               give "a1b". */
            for (int32_t i = 0; i < call->argc; ++i) append_text(c, &call->argv[i], text, sizeof text);
            if (values_of(c)) values_of(c)->vt->MakeString(values_of(c), text, &call->result);
            break;
        case M_ITEMS: set_int(c, call, call->argc > 1 ? sum_items(c, &call->argv[1]) : -1); break;
        case M_EVAL: eval_text(c, call); break;
        case M_SETVAR: set_variable(c, call); break;
        default: return VEA_E_INVALID_ARG;
    }
    return VEA_OK;
}

static VeaResult s_query(IVeaScripting* self, const VeaGuid* iid, void** out) {
    VeaUnknown* u = unknown_of(((TcScript*)self)->owner);
    return u->vt->QueryInterface(u, iid, out);
}
static uint32_t s_add_ref(IVeaScripting* self) {
    VeaUnknown* u = unknown_of(((TcScript*)self)->owner);
    return u->vt->AddRef(u);
}
static uint32_t s_release(IVeaScripting* self) {
    VeaUnknown* u = unknown_of(((TcScript*)self)->owner);
    return u->vt->Release(u);
}
static const IVeaScriptingVtbl kScriptTable = {s_query, s_add_ref, s_release, s_call};

/* ---- persistence: the total and the counter, 8 bytes little-endian ---------- */

static void put32(uint8_t* p, int32_t v) {
    /* Shifting the unsigned form gives the same bytes for negative numbers on every platform: -2
       is stored as FE FF FF FF. */
    uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)u;
    p[1] = (uint8_t)(u >> 8);
    p[2] = (uint8_t)(u >> 16);
    p[3] = (uint8_t)(u >> 24);
}
static int32_t get32(const uint8_t* p) {
    /* Each byte is widened to unsigned before its shift, since a high byte moved up by 24 bits
       would not fit a signed int. */
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static VeaResult p_query(IVeaPersist* self, const VeaGuid* iid, void** out) {
    VeaUnknown* u = unknown_of(((TcPersist*)self)->owner);
    return u->vt->QueryInterface(u, iid, out);
}
static uint32_t p_add_ref(IVeaPersist* self) {
    VeaUnknown* u = unknown_of(((TcPersist*)self)->owner);
    return u->vt->AddRef(u);
}
static uint32_t p_release(IVeaPersist* self) {
    VeaUnknown* u = unknown_of(((TcPersist*)self)->owner);
    return u->vt->Release(u);
}
/* Must agree with what p_save writes: two numbers of 4 bytes each. */
static VeaResult p_size(IVeaPersist* self, int32_t* out) {
    (void)self;
    *out = 8;
    return VEA_OK;
}
static VeaResult p_save(IVeaPersist* self, IVeaStream* stream) {
    TCalc* c = ((TcPersist*)self)->owner;
    uint8_t b[8];
    uint32_t done = 0;
    /* The total takes bytes 0 to 3 and the counter bytes 4 to 7; p_load relies on the same order. */
    put32(b, c->total);
    put32(b + 4, c->count);
    return stream->vt->Write(stream, b, 8, &done);
}
/* Whatever the stream holds: the fields it lacks are 0. */
static VeaResult p_load(IVeaPersist* self, IVeaStream* stream) {
    TCalc* c = ((TcPersist*)self)->owner;
    uint8_t b[8] = {0};
    uint32_t done = 0;
    stream->vt->Read(stream, b, 8, &done);
    /* Clears everything behind the bytes really read. A stream of 4 bytes thus restores the total
       and sets the counter to 0. */
    if (done < 8) memset(b + (done > 8 ? 8 : done), 0, 8 - (done > 8 ? 8 : done));
    c->total = get32(b);
    c->count = get32(b + 4);
    return VEA_OK;
}
static const IVeaPersistVtbl kPersistTable = {p_query, p_add_ref, p_release, p_size, p_save, p_load};

/* Sets every field behind the header, so nothing depends on what the memory held before. The two
   owner pointers refer to the object itself, so it must not be moved or copied byte by byte
   afterwards. */
static VeaResult c_init(VeaClassInstance* instance) {
    TCalc* c = (TCalc*)instance;
    c->script.vt = &kScriptTable;
    c->script.owner = c;
    c->persist.vt = &kPersistTable;
    c->persist.owner = c;
    c->values = NULL;
    c->total = 0;
    c->count = 0;
    ++g_live;
    return VEA_OK;
}

static void c_destroy(VeaClassInstance* instance) {
    TCalc* c = (TCalc*)instance;
    /* Gives back the reference that values_of took; an object that never needed the service has
       none. */
    if (c->values) c->values->vt->Release(c->values);
    c->values = NULL;
    --g_live;
}

/* ---- the registration class: publishes the msgTable -------------------------- */

typedef struct TcReg {
    const VeaRegistrationVtbl* vt;
} TcReg;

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
    VeaDict* reg = NULL;
    (void)self;
    VeaResult r = m->vt->AddRegistration(m, plux, &kClassCalc, &kIidScripting, &reg);
    /* The size from sizeof includes the final zero of the text. The table goes into the dictionary
       of the scripting registration just added, so this step needs the one before it to have
       succeeded. */
    if (r == VEA_OK) r = reg->vt->Put(reg, VEA_TYPE_TEXT, kMsgTable, sizeof kMsgTable, "msgTable");
    return r;
}
static const VeaRegistrationVtbl kRegTable = {r_query, r_add_ref, r_release, r_register};
static TcReg g_reg = {&kRegTable};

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
/* Creates nothing: each request gets the one static registration object, if r_query knows the
   interface. */
static VeaResult f_create(VeaClassFactory* self, VeaUnknown* outer, const VeaGuid* iid, void** out) {
    (void)self;
    (void)outer;
    return r_query((VeaRegistration*)&g_reg, iid, out);
}
static VeaResult f_lock(VeaClassFactory* self, int32_t lock) { (void)self; (void)lock; return VEA_OK; }
static VeaResult f_unused(VeaClassFactory* self, VeaUnknown* o, const VeaGuid* i, void** out, VeaRuntimeCallback* c) {
    (void)self; (void)o; (void)i; (void)c;
    *out = NULL;
    return VEA_E_NOT_OFFERED;
}
static const VeaClassFactoryVtbl kRegFactory = {f_query, f_add_ref, f_release, f_create, f_lock, f_unused};
static VeaClassFactory g_reg_factory = {&kRegFactory};

/* ---- the entry points ----------------------------------------------------------- */

TC_EXPORT const uint32_t TC_ENTRY(VeaAbiVersion) = VEA_ABI_VERSION;

TC_EXPORT VeaResult TC_ENTRY(DllGetClassObject)(const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    *out = NULL;
    /* The registration class alone has a factory. The calculator class is answered with
       VEA_E_NO_CLASS and is made through DllGetClassForm. */
    if (same(class_id, &kClassReg)) return f_query(&g_reg_factory, iid, out);
    return VEA_E_NO_CLASS;
}

TC_EXPORT VeaResult TC_ENTRY(DllGetInterface)(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid,
                                              void** out) {
    TCalc* c = (TCalc*)instance;
    *out = NULL;
    if (!same(class_id, &kClassCalc)) return VEA_E_NO_INTERFACE;
    if (same(iid, &kIidScripting)) *out = &c->script;
    else if (same(iid, &kIidPersist)) *out = &c->persist;
    else return VEA_E_NO_INTERFACE;
    /* Reached only when an interface was handed out. The caller returns this reference through
       s_release or p_release, which both end at the instance's own Release. */
    ++instance->refs;
    return VEA_OK;
}

TC_EXPORT VeaResult TC_ENTRY(DllGetClassForm)(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init,
                                              VeaDestroyFn* destroy) {
    if (!same(class_id, &kClassCalc)) return VEA_E_NO_CLASS;
    *size = sizeof(TCalc);
    *init = c_init;
    *destroy = c_destroy;
    return VEA_OK;
}

TC_EXPORT VeaResult TC_ENTRY(DllCanUnloadNow)(void) { return g_live == 0 ? VEA_OK : VEA_E_STILL_IN_USE; }

TC_EXPORT VeaResult TC_ENTRY(DllGetClassInfo)(VeaAllocator* allocator, VeaClassInfo** out) {
    /* Five entries are filled in and the sixth has to be zero already when Alloc returns it. The
       count must grow with each new entry. */
    VeaClassInfo* t = (VeaClassInfo*)allocator->vt->Alloc(allocator, 6 * sizeof(VeaClassInfo));
    *out = t;
    if (!t) return VEA_E_OUT_OF_MEMORY;
    t[0].class_id = kClassCalc;
    t[0].interface_id = kIidFactory;
    t[1].class_id = kClassCalc;
    t[1].interface_id = kIidScripting;
    t[2].class_id = kClassCalc;
    t[2].interface_id = kIidPersist;
    t[3].class_id = kClassReg;
    t[3].interface_id = kIidFactory;
    t[4].class_id = kClassReg;
    t[4].interface_id = kIidRegistration;
    return VEA_OK; /* t[5], zeroed, ends the table */
}

#ifdef TP_IN_PROCESS
/* What the in-process tests look at: "forget" calls and live objects. */
int tp_calc_forgets(void) { return g_forgets; }
/* Lets a test check that its objects are really gone, as the count falls only in c_destroy. */
int tp_calc_live(void) { return g_live; }
#endif
