/*
 * vea.h: the binary interface between the player and its plug-ins (Plux).
 *
 * Plain C, usable from C11 and C++20.  Every interface is a struct whose
 * first member points to a table of functions; the object itself comes
 * first in every call and results are 32-bit VeaResult codes (0 = success).
 * Slots that a table reserves are filled by the host with a function that
 * answers VEA_E_NOT_OFFERED, and a plug-in fills them with a stub.
 *
 * Building a Plux
 *   - an ELF shared object named *.p32, compiled with -fPIC and linked with
 *     RPATH $ORIGIN (a Plux finds its own helper libraries beside itself);
 *   - it exports only the five entry points below and VeaAbiVersion;
 *   - it includes only this header: the host exports no symbol of its own,
 *     and a Plux reaches the host only through the interfaces handed to it.
 *   The host loads a Plux by its full path (never by searching folders) and
 *   refuses one whose VeaAbiVersion is missing or differs from
 *   VEA_ABI_VERSION, since it would read these records with other layouts.
 *
 * What the host promises
 *   - every call into a Plux is made on the host's one GUI thread;
 *   - no exception unwinds through a Plux's frames, in either direction: a
 *     Plux must not let one escape from a call either.
 *
 * Records that hold pointers are pointer-sized on every build; the asserts
 * at the end pin their offsets.
 */
#ifndef VEA_H
#define VEA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEA_ABI_VERSION 1u

/* ---- results ------------------------------------------------------------ */

typedef int32_t VeaResult;

#define VEA_OK 0
#define VEA_E_INVALID_ARG ((VeaResult)0x80040001u)     /* bad argument or value */
#define VEA_E_OUT_OF_MEMORY ((VeaResult)0x80040002u)
#define VEA_E_STILL_IN_USE ((VeaResult)0x80040003u)    /* cannot unload now */
#define VEA_E_NO_INTERFACE ((VeaResult)0x80040004u)
#define VEA_E_NO_CLASS ((VeaResult)0x80040005u)        /* not registered, or not implemented */
#define VEA_E_NOT_FOUND ((VeaResult)0x80040006u)
#define VEA_E_NO_ENTRY ((VeaResult)0x80040008u)        /* a library lacks an entry point */
#define VEA_E_LOAD_FAILED ((VeaResult)0x80040009u)     /* a library cannot be loaded */
#define VEA_E_NOT_LOADED ((VeaResult)0x8004000Au)      /* an entry that is not bound */
#define VEA_E_NO_CALLBACK ((VeaResult)0x80040012u)     /* host class lacks the callback interface */
#define VEA_E_NOT_READY ((VeaResult)0x80040014u)
#define VEA_E_DUPLICATE ((VeaResult)0x80040016u)
#define VEA_E_DEAD ((VeaResult)0x80040017u)            /* call on a destroyed object */
#define VEA_E_KEY_ABSENT ((VeaResult)0x8004002Au)
#define VEA_E_TYPE ((VeaResult)0x8004002Bu)
#define VEA_E_SIZE ((VeaResult)0x8004002Du)
#define VEA_E_STREAM_CLOSED ((VeaResult)0x80040050u)
#define VEA_E_STREAM_OPEN ((VeaResult)0x80040051u)
#define VEA_E_DAMAGED ((VeaResult)0x80040053u)         /* file failure or damaged data */
#define VEA_E_END_OF_FILE ((VeaResult)0x80040054u)
#define VEA_E_ACCESS ((VeaResult)0x80040055u)
#define VEA_E_POSITION ((VeaResult)0x80040056u)
#define VEA_E_NOT_OFFERED ((VeaResult)0x800407D0u)     /* a reserved slot */

/* ---- identifiers -------------------------------------------------------- */

/* A 16-byte identifier, compared as its bytes. */
typedef struct VeaGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} VeaGuid;

#define VEA_GUID_INIT(a, b, c, d0, d1, d2, d3, d4, d5, d6, d7) \
    { a, b, c, { d0, d1, d2, d3, d4, d5, d6, d7 } }

/* {00000000-0000-0000-C000-000000000046} */
#define VEA_IID_UNKNOWN VEA_GUID_INIT(0x00000000u, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
/* {00000001-0000-0000-C000-000000000046}: the class factory; classes are
   registered under it. */
#define VEA_IID_CLASS_FACTORY VEA_GUID_INIT(0x00000001u, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
/* {AF107CE0-31EA-101C-9A9F-0000C0DDAA4B}: interfaces registered under this
   class are offered to instances of every class lacking them. */
#define VEA_CLSID_GENERIC VEA_GUID_INIT(0xAF107CE0u, 0x31EA, 0x101C, 0x9A, 0x9F, 0x00, 0x00, 0xC0, 0xDD, 0xAA, 0x4B)
/* {3A698C20-39C3-101C-9A9F-0000C0DDAA4B} */
#define VEA_IID_ALLOCATOR VEA_GUID_INIT(0x3A698C20u, 0x39C3, 0x101C, 0x9A, 0x9F, 0x00, 0x00, 0xC0, 0xDD, 0xAA, 0x4B)
/* {C00BFC80-3164-101C-9A9C-0000C0DDAA4B} */
#define VEA_IID_RUNTIME_CALLBACK VEA_GUID_INIT(0xC00BFC80u, 0x3164, 0x101C, 0x9A, 0x9C, 0x00, 0x00, 0xC0, 0xDD, 0xAA, 0x4B)
/* {58003E80-3164-101C-9A9C-0000C0DDAA4B}: a factory that also takes the
   runtime callback. */
#define VEA_IID_VEA_CLASS_FACTORY VEA_GUID_INIT(0x58003E80u, 0x3164, 0x101C, 0x9A, 0x9C, 0x00, 0x00, 0xC0, 0xDD, 0xAA, 0x4B)
/* {AB9D9921-7F02-2F99-487F-080007160DC3}: the host callback interface. */
#define VEA_IID_HOST_CALLBACK VEA_GUID_INIT(0xAB9D9921u, 0x7F02, 0x2F99, 0x48, 0x7F, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3)
/* {ABB2E822-0000-74CD-0000-080007160DC3}: progress of a scan. */
#define VEA_IID_PROGRESS VEA_GUID_INIT(0xABB2E822u, 0x0000, 0x74CD, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3)
/* {AC3E7803-0002-8FE5-0000-080007160DC3}: classes that register themselves. */
#define VEA_IID_REGISTRATION VEA_GUID_INIT(0xAC3E7803u, 0x0002, 0x8FE5, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3)
/* {AC3E7803-0002-8FE3-0000-080007160DC3}: the Plux cache manager. */
#define VEA_IID_PLUX_MANAGER VEA_GUID_INIT(0xAC3E7803u, 0x0002, 0x8FE3, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3)
/* {AC41A018-0013-4760-0000-08000737AF92}: the dictionary. */
#define VEA_IID_DICT VEA_GUID_INIT(0xAC41A018u, 0x0013, 0x4760, 0x00, 0x00, 0x08, 0x00, 0x07, 0x37, 0xAF, 0x92)

/* ---- the generic slots -------------------------------------------------- */

/* Every table starts with these three.  AddRef and Release answer the new
   count; a destroyed object answers VEA_E_DEAD from every slot. */
typedef struct VeaUnknown VeaUnknown;
typedef struct VeaUnknownVtbl {
    VeaResult (*QueryInterface)(VeaUnknown* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaUnknown* self);
    uint32_t (*Release)(VeaUnknown* self);
} VeaUnknownVtbl;
struct VeaUnknown {
    const VeaUnknownVtbl* vt;
};

/* ---- the allocator ------------------------------------------------------ */

/* Vea objects take their memory from an allocator that is passed in.  Alloc
   answers zeroed memory aligned to 8 bytes, or null; Free ignores null.  A
   destroyed allocator answers null from Alloc. */
typedef struct VeaAllocator VeaAllocator;
typedef struct VeaAllocatorVtbl {
    VeaResult (*QueryInterface)(VeaAllocator* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaAllocator* self);
    uint32_t (*Release)(VeaAllocator* self);
    void* (*Alloc)(VeaAllocator* self, uint32_t size);
    VeaResult (*Free)(VeaAllocator* self, void* address);
} VeaAllocatorVtbl;

#define VEA_ALLOCATOR_MAGIC 0xCA110C99u

struct VeaAllocator {
    const VeaAllocatorVtbl* vt;
    uint32_t magic;
    uint32_t refs;
    uint32_t context;
    VeaAllocator* outer;     /* when set, every request goes to it */
    void* blocks;            /* pool blocks, newest first */
    uint8_t* rover;          /* the free chunk the last split left behind */
    uint8_t* rover_end;      /* end of the block holding the rover */
    int32_t block_size;
    int32_t direct_threshold;
    void* direct;            /* requests served by the system, linked */
};

/* ---- dictionaries and lists --------------------------------------------- */

/* Value types of dictionary entries. */
enum {
    VEA_TYPE_DICT = 1,      /* a nested dictionary (reference held) */
    VEA_TYPE_OBJECT = 2,    /* an interface (reference held); never stored */
    VEA_TYPE_INT32 = 3,
    VEA_TYPE_WORD = 4,
    VEA_TYPE_FILETIME = 5,
    VEA_TYPE_FLAG = 6,
    VEA_TYPE_GUID = 7,
    VEA_TYPE_BYTES = 8,     /* raw bytes, at least 1 */
    VEA_TYPE_TEXT = 9,      /* a C string, stored with its NUL */
    VEA_TYPE_VALUE8A = 10,
    VEA_TYPE_VALUE8B = 11,
    VEA_TYPE_VALUE16 = 12
};

/* Keys are interned names: equal names give the same handle. */
typedef const char* VeaKey;

/* One entry: values of up to 4 bytes live in the value word, larger ones
   in an allocator block it points to. */
typedef struct VeaDictEntry {
    VeaKey key;
    union {
        uint32_t word;
        void* block;
    } value;
    uint16_t size;
    uint8_t type;
    uint8_t used;
} VeaDictEntry;

typedef struct VeaDict VeaDict;
typedef struct VeaDictVtbl {
    VeaResult (*QueryInterface)(VeaDict* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaDict* self);
    uint32_t (*Release)(VeaDict* self);
    VeaResult (*Reserve)(VeaDict* self, int32_t count);
    VeaResult (*NewSubDict)(VeaDict* self, VeaDict** out, const char* key);
    VeaResult (*Get)(VeaDict* self, int32_t type, void* buffer, uint32_t size, const char* key);
    /* Types 1 and 2 take the address of the object pointer, with length 0
       or sizeof(void*), and hold a reference; Get gives the pointer back
       into a buffer of sizeof(void*) without adding one. */
    VeaResult (*Put)(VeaDict* self, int32_t type, const void* data, uint32_t length, const char* key);
    VeaResult (*Remove)(VeaDict* self, const char* key);
    VeaResult (*Count)(VeaDict* self, int32_t* out);
    VeaResult (*GetAt)(VeaDict* self, int32_t index, int32_t* type, int32_t* size, VeaKey* key);
    VeaResult (*GetInfo)(VeaDict* self, int32_t* type, int32_t* size, const char* key);
    VeaKey (*Intern)(VeaDict* self, const char* key);
} VeaDictVtbl;

struct VeaSymbolTable;
struct VeaDict {
    const VeaDictVtbl* vt;
    VeaAllocator* allocator;
    VeaDict* link;                 /* the next dictionary of its list */
    struct VeaSymbolTable* keys;
    uint32_t refs;
    int16_t capacity;
    int16_t count;
    VeaDictEntry* entries;         /* sorted by key, no two alike */
};

/* A list of dictionaries, each held by one reference.  The iterator takes
   the next element before the caller sees the current one, so the current
   element may be removed during a walk. */
typedef struct VeaList VeaList;
typedef struct VeaListIter {
    VeaDict* current;
    VeaDict* next;
} VeaListIter;
typedef struct VeaListVtbl {
    VeaResult (*QueryInterface)(VeaList* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaList* self);
    uint32_t (*Release)(VeaList* self);
    VeaResult (*Clear)(VeaList* self);
    VeaResult (*Push)(VeaList* self, VeaDict* element);
    VeaResult (*Reverse)(VeaList* self);
    VeaResult (*Remove)(VeaList* self, VeaDict* element);
    VeaResult (*IndexOf)(VeaList* self, VeaDict* element, int32_t* index);
    VeaResult (*First)(VeaList* self, VeaListIter* iter);
    VeaResult (*Next)(VeaList* self, VeaListIter* iter);
} VeaListVtbl;
struct VeaList {
    const VeaListVtbl* vt;
    VeaAllocator* allocator;
    uint32_t refs;
    VeaDict* head;
};

/* ---- classes ------------------------------------------------------------ */

/* One record of a Plux's class-info table (40 bytes, the same in memory
   and in the cache file).  A table ends with a record whose class id is
   all zero; a class is creatable when it has a record with the class
   factory interface. */
typedef struct VeaClassInfo {
    VeaGuid class_id;
    int32_t class_precedence;      /* 0 = none */
    VeaGuid interface_id;
    int32_t interface_precedence;  /* 0 = none */
} VeaClassInfo;

/* The most records a class-info table may hold, its end record included
   (the most whose bytes a 16-bit size can give). */
#define VEA_CLASS_INFO_MAX 1638

typedef struct VeaRuntimeCallback VeaRuntimeCallback;
typedef struct VeaPluxManager VeaPluxManager;
typedef struct PluxLibrary PluxLibrary;

/* The callback handed to every class instance and to registration code. */
typedef struct VeaRuntimeCallbackVtbl {
    VeaResult (*QueryInterface)(VeaRuntimeCallback* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaRuntimeCallback* self);
    uint32_t (*Release)(VeaRuntimeCallback* self);
    VeaResult (*CreateInstance)(VeaRuntimeCallback* self, const VeaGuid* class_id, const VeaGuid* iid, void** out);
    VeaPluxManager* (*GetPluxManager)(VeaRuntimeCallback* self);   /* reference added */
    VeaResult (*FailWith)(VeaRuntimeCallback* self, VeaResult status, void** out);
    VeaResult (*Reserved6)(VeaRuntimeCallback* self, void* a, void* b);
} VeaRuntimeCallbackVtbl;
struct VeaRuntimeCallback {
    const VeaRuntimeCallbackVtbl* vt;
    struct VeaRuntime* runtime;
    VeaUnknown* inner;             /* the host callback instance */
    uint32_t refs;
    uint32_t context;
};

/* The header at the start of an instance that the host allocates from a
   class form; the class's own data follows it, and the size the class form
   gives counts the header. */
typedef struct VeaClassInstance VeaClassInstance;
struct VeaClassInstance {
    const VeaUnknownVtbl* vt;
    PluxLibrary* provider;
    VeaRuntimeCallback* callback;
    VeaAllocator* allocator;
    const VeaGuid* class_id;
    uint32_t refs;
};

typedef VeaResult (*VeaInitFn)(VeaClassInstance* instance);
typedef void (*VeaDestroyFn)(VeaClassInstance* instance);

/* A class factory.  Slots 0-4 are the standard factory; a factory that
   also answers VEA_IID_VEA_CLASS_FACTORY fills slot 5, which receives the
   runtime callback. */
typedef struct VeaClassFactory VeaClassFactory;
typedef struct VeaClassFactoryVtbl {
    VeaResult (*QueryInterface)(VeaClassFactory* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaClassFactory* self);
    uint32_t (*Release)(VeaClassFactory* self);
    VeaResult (*CreateInstance)(VeaClassFactory* self, VeaUnknown* outer, const VeaGuid* iid, void** out);
    VeaResult (*LockServer)(VeaClassFactory* self, int32_t lock);
    VeaResult (*CreateVeaInstance)(VeaClassFactory* self, VeaUnknown* outer, const VeaGuid* iid, void** out,
                                   VeaRuntimeCallback* callback);
} VeaClassFactoryVtbl;
struct VeaClassFactory {
    const VeaClassFactoryVtbl* vt;
};

/* The progress of a scan: one progress window for the whole program. */
typedef struct VeaProgress VeaProgress;
typedef struct VeaProgressVtbl {
    VeaResult (*QueryInterface)(VeaProgress* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaProgress* self);
    uint32_t (*Release)(VeaProgress* self);
    VeaResult (*Open)(VeaProgress* self, int32_t show_cancel);
    VeaResult (*SetTitle)(VeaProgress* self, const char* text);
    VeaResult (*SetText)(VeaProgress* self, const char* text);
    VeaResult (*SetValue)(VeaProgress* self, uint32_t done, uint32_t total);
    int32_t (*Poll)(VeaProgress* self);      /* 1 when cancelled since the last poll */
    VeaResult (*Close)(VeaProgress* self);
} VeaProgressVtbl;
struct VeaProgress {
    const VeaProgressVtbl* vt;
};

/* ---- the Plux cache manager --------------------------------------------- */

typedef int32_t (*VeaEnumFilesFn)(VeaDict* file, const char* path, uint32_t time_low, uint32_t time_high,
                                  int32_t file_type, void* data);
typedef int32_t (*VeaEnumPluxFn)(VeaDict* plux, void* data);
typedef int32_t (*VeaEnumRegistrationsFn)(VeaDict* registration, const VeaGuid* class_id,
                                          const VeaGuid* interface_id, void* data);
typedef int32_t (*VeaEnumFolderFn)(VeaDict* file, const char* path, uint32_t time_low, uint32_t time_high,
                                   int32_t file_type, VeaDict* plux, VeaDict* registration,
                                   const VeaGuid* class_id, const VeaGuid* interface_id, void* data);

typedef struct VeaPluxManagerVtbl {
    VeaResult (*QueryInterface)(VeaPluxManager* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaPluxManager* self);
    uint32_t (*Release)(VeaPluxManager* self);
    VeaResult (*EnumFiles)(VeaPluxManager* self, VeaEnumFilesFn fn, void* data);
    VeaResult (*EnumPlux)(VeaPluxManager* self, VeaEnumPluxFn fn, void* data);
    VeaResult (*EnumRegistrations)(VeaPluxManager* self, VeaEnumRegistrationsFn fn, void* data);
    VeaResult (*SetAlwaysCallRegister)(VeaPluxManager* self, VeaDict* plux);
    VeaResult (*AddRegistration)(VeaPluxManager* self, VeaDict* plux, const VeaGuid* class_id,
                                 const VeaGuid* interface_id, VeaDict** out);
    VeaResult (*GetRegistrationInstance)(VeaPluxManager* self, VeaDict* registration, const VeaGuid* iid,
                                         void** out);
    VeaResult (*NewRegistrationInstance)(VeaPluxManager* self, VeaDict* registration, const VeaGuid* iid,
                                         void** out);
    VeaResult (*EnumFolderRegistrations)(VeaPluxManager* self, const char* folder, int32_t depth,
                                         VeaEnumFolderFn fn, void* data);
    VeaResult (*GetFilePath)(VeaPluxManager* self, VeaDict* file, char* buffer, uint32_t size);
    VeaResult (*ReadCacheFile)(VeaPluxManager* self, const char* path, struct VeaSymbolTable* keys);
    VeaResult (*WriteCacheFile)(VeaPluxManager* self, const char* path, struct VeaSymbolTable* keys);
    VeaResult (*RebuildIndex)(VeaPluxManager* self);
    VeaResult (*AddFile)(VeaPluxManager* self, const char* path, uint32_t time_low, uint32_t time_high,
                         int32_t file_type, VeaDict** out);
    VeaResult (*RemoveFile)(VeaPluxManager* self, const char* path);
    VeaResult (*AddPlux)(VeaPluxManager* self, VeaDict* file, PluxLibrary* node, VeaDict** out);
    VeaResult (*Reconcile)(VeaPluxManager* self, struct VeaRuntime* runtime);
    VeaResult (*RunRegistration)(VeaPluxManager* self, VeaDict* plux, const VeaGuid* class_id);
    VeaResult (*ApplyLoadOptions)(VeaPluxManager* self);
} VeaPluxManagerVtbl;
struct VeaPluxManager {
    const VeaPluxManagerVtbl* vt;
};

/* {AC416431-000D-7D16-0000-080007160DC3}: an instance made for a
   registration record is handed that record through slot 3. */
#define VEA_IID_REGISTRATION_SETUP VEA_GUID_INIT(0xAC416431u, 0x000D, 0x7D16, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3)
/* {70D7CCF4-615F-11CF-B48D-080007160DC3}: a registration under this
   interface id carries "PluxLoadControlOptions" (i32): 1 loads the Plux at
   the end of the scan, 2 never unloads it. */
#define VEA_IID_LOAD_CONTROL VEA_GUID_INIT(0x70D7CCF4u, 0x615F, 0x11CF, 0xB4, 0x8D, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3)

/* The registration class of a Plux (VEA_IID_REGISTRATION): Register adds
   the Plux's registrations to its Plux record through the manager. */
typedef struct VeaRegistration VeaRegistration;
typedef struct VeaRegistrationVtbl {
    VeaResult (*QueryInterface)(VeaRegistration* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaRegistration* self);
    uint32_t (*Release)(VeaRegistration* self);
    VeaResult (*Register)(VeaRegistration* self, VeaPluxManager* manager, VeaDict* plux);
} VeaRegistrationVtbl;
struct VeaRegistration {
    const VeaRegistrationVtbl* vt;
};

typedef struct VeaRegistrationSetup VeaRegistrationSetup;
typedef struct VeaRegistrationSetupVtbl {
    VeaResult (*QueryInterface)(VeaRegistrationSetup* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(VeaRegistrationSetup* self);
    uint32_t (*Release)(VeaRegistrationSetup* self);
    VeaResult (*SetRegistration)(VeaRegistrationSetup* self, VeaDict* registration);
} VeaRegistrationSetupVtbl;
struct VeaRegistrationSetup {
    const VeaRegistrationSetupVtbl* vt;
};

/* ---- the entry points of a Plux ----------------------------------------- */

/* "DllGetClassObject": the class's factory, asked with the class factory
   interface. */
typedef VeaResult (*VeaGetClassObjectFn)(const VeaGuid* class_id, const VeaGuid* iid, void** out);
/* "DllGetInterface": an interface on an instance made from a class form. */
typedef VeaResult (*VeaGetInterfaceFn)(VeaClassInstance* instance, const VeaGuid* class_id,
                                       const VeaGuid* iid, void** out);
/* "DllGetClassForm": the instance size (header included), init and destroy
   of a class the host allocates; a failure means "use the factory". */
typedef VeaResult (*VeaGetClassFormFn)(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init,
                                       VeaDestroyFn* destroy);
/* "DllCanUnloadNow": 0 when the Plux holds no live object. */
typedef VeaResult (*VeaCanUnloadNowFn)(void);
/* "DllGetClassInfo": the class-info table, allocated from the allocator. */
typedef VeaResult (*VeaGetClassInfoFn)(VeaAllocator* allocator, VeaClassInfo** out);

#define VEA_ENTRY_CLASS_OBJECT "DllGetClassObject"
#define VEA_ENTRY_INTERFACE "DllGetInterface"
#define VEA_ENTRY_CLASS_FORM "DllGetClassForm"
#define VEA_ENTRY_CAN_UNLOAD "DllCanUnloadNow"
#define VEA_ENTRY_CLASS_INFO "DllGetClassInfo"
/* A Plux exports `const uint32_t VeaAbiVersion = VEA_ABI_VERSION;`. */
#define VEA_ENTRY_ABI_VERSION "VeaAbiVersion"

#if defined(__GNUC__)
#define VEA_EXPORT __attribute__((visibility("default")))
#else
#define VEA_EXPORT
#endif

/* ---- layouts ------------------------------------------------------------ */

#ifdef __cplusplus
#define VEA_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define VEA_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#define VEA_PTR sizeof(void*)
VEA_STATIC_ASSERT(sizeof(VeaGuid) == 16, "identifier");
VEA_STATIC_ASSERT(sizeof(VeaClassInfo) == 40, "class-info record");
VEA_STATIC_ASSERT(offsetof(VeaClassInfo, interface_id) == 20, "class-info record");
VEA_STATIC_ASSERT(offsetof(VeaClassInfo, interface_precedence) == 36, "class-info record");
VEA_STATIC_ASSERT(offsetof(VeaAllocator, magic) == VEA_PTR, "allocator");
VEA_STATIC_ASSERT(offsetof(VeaAllocator, outer) == (VEA_PTR == 8 ? 24 : 16), "allocator");
VEA_STATIC_ASSERT(offsetof(VeaAllocator, block_size) == offsetof(VeaAllocator, outer) + 4 * VEA_PTR, "allocator");
VEA_STATIC_ASSERT(offsetof(VeaClassInstance, provider) == VEA_PTR, "instance header");
VEA_STATIC_ASSERT(offsetof(VeaClassInstance, callback) == 2 * VEA_PTR, "instance header");
VEA_STATIC_ASSERT(offsetof(VeaClassInstance, allocator) == 3 * VEA_PTR, "instance header");
VEA_STATIC_ASSERT(offsetof(VeaClassInstance, class_id) == 4 * VEA_PTR, "instance header");
VEA_STATIC_ASSERT(offsetof(VeaClassInstance, refs) == 5 * VEA_PTR, "instance header");
VEA_STATIC_ASSERT(sizeof(VeaClassInstance) == 6 * VEA_PTR, "instance header");
VEA_STATIC_ASSERT(offsetof(VeaDictEntry, value) == VEA_PTR, "dictionary entry");
VEA_STATIC_ASSERT(offsetof(VeaDictEntry, size) == 2 * VEA_PTR, "dictionary entry");
VEA_STATIC_ASSERT(offsetof(VeaDictEntry, type) == 2 * VEA_PTR + 2, "dictionary entry");
VEA_STATIC_ASSERT(offsetof(VeaDictEntry, used) == 2 * VEA_PTR + 3, "dictionary entry");
VEA_STATIC_ASSERT(offsetof(VeaDict, link) == 2 * VEA_PTR, "dictionary");
VEA_STATIC_ASSERT(offsetof(VeaRuntimeCallback, inner) == 2 * VEA_PTR, "runtime callback");
VEA_STATIC_ASSERT(offsetof(VeaList, head) == 2 * VEA_PTR + 8 - (VEA_PTR == 4 ? 4 : 0), "list");

#ifdef __cplusplus
}
#endif

#endif /* VEA_H */
