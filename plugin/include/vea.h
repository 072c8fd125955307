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
#define VEA_E_REFUSED ((VeaResult)0x800412C4u)         /* a URL this run may not reach (error 8004) */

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


/* ---- the host's classes and interfaces ---------------------------------- */

/* The host's interfaces are interface objects: a table, the instance that
   owns them, and a count of references on the object itself. */
typedef struct VeaInterface {
    const void* vt;
    VeaClassInstance* owner;
    uint32_t refs;
} VeaInterface;

/* Classes the host implements. */
#define VEA_CLSID_HOST_CALLBACK VEA_GUID_INIT(0xAC5A4F4Du, 0x000C, 0x9760, 0x00, 0x00, 0x08, 0x00, 0x14, 0x92, 0x16, 0x89)
#define VEA_CLSID_STREAM VEA_GUID_INIT(0xACAC0D42u, 0x0000, 0x1122, 0x00, 0x00, 0x00, 0x00, 0x94, 0x07, 0xD0, 0x99)
#define VEA_CLSID_CALLBACK_STREAM VEA_GUID_INIT(0x73D6F5F6u, 0xE562, 0x11CF, 0xA9, 0x59, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0)
#define VEA_CLSID_DOWNLOAD_STREAM VEA_GUID_INIT(0xA0E2BEE6u, 0x2B8D, 0x11D1, 0x98, 0x28, 0x00, 0x05, 0x02, 0xD0, 0x96, 0x0E)

/* Interfaces of the host callback class. */
#define VEA_IID_HANDLE_DETACH VEA_GUID_INIT(0xDEB0F19Eu, 0x9ED8, 0x11D0, 0xA3, 0xC1, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF)
#define VEA_IID_VALUES VEA_GUID_INIT(0x151A5780u, 0x32BD, 0x11D0, 0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08)
#define VEA_IID_VALUE_CONVERT VEA_GUID_INIT(0x638A3D90u, 0xF6DF, 0x11D0, 0xB4, 0xFA, 0x00, 0x05, 0x9A, 0x20, 0x19, 0x5A)
#define VEA_IID_LIST_SERVICES VEA_GUID_INIT(0xAC96CF98u, 0x0045, 0x5C0B, 0x00, 0x00, 0x00, 0x40, 0x10, 0x50, 0x23, 0xFB)
#define VEA_IID_LINEAR_LISTS VEA_GUID_INIT(0x1399C84Cu, 0x43E6, 0x11D1, 0x95, 0x19, 0x00, 0x05, 0x9A, 0x20, 0x19, 0x5A)
#define VEA_IID_PROPERTY_LISTS VEA_GUID_INIT(0xD9864BEEu, 0x43E5, 0x11D1, 0x95, 0x19, 0x00, 0x05, 0x9A, 0x20, 0x19, 0x5A)
#define VEA_IID_NOTIFY VEA_GUID_INIT(0xCA015FDAu, 0x3D86, 0x11D0, 0x81, 0x25, 0x00, 0x05, 0x9A, 0x80, 0xE8, 0x2F)
/* Interfaces of the stream classes. */
#define VEA_IID_STREAM VEA_GUID_INIT(0xAC734D52u, 0x005D, 0x042A, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3)
#define VEA_IID_MEMORY_STREAM VEA_GUID_INIT(0xACAC0D60u, 0x0000, 0x1832, 0x00, 0x00, 0x00, 0x00, 0x94, 0x07, 0xD0, 0x99)
#define VEA_IID_FILE_STREAM VEA_GUID_INIT(0x6A9CE612u, 0x78EC, 0x11D0, 0x90, 0x37, 0x00, 0x05, 0x9A, 0x20, 0x19, 0x5A)
#define VEA_IID_CALLBACK_STREAM_SETUP VEA_GUID_INIT(0x25DED8A6u, 0xE561, 0x11CF, 0x95, 0xE4, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0)
#define VEA_IID_STREAM_STATUS VEA_GUID_INIT(0x787AFE90u, 0x398A, 0x11D1, 0x87, 0xBB, 0x00, 0x05, 0x02, 0xD0, 0x96, 0x0E)
/* Interfaces plug-in classes offer the host. */
#define VEA_IID_PERSIST VEA_GUID_INIT(0x18DBCCF2u, 0x3671, 0x11D0, 0x82, 0xA3, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF)
#define VEA_IID_INTERROGATE VEA_GUID_INIT(0xAA3E3B1Eu, 0x4773, 0x11CF, 0x82, 0x4E, 0x00, 0x00, 0x94, 0x03, 0xC7, 0x0F)
#define VEA_IID_TERMINATE VEA_GUID_INIT(0xD74E09F4u, 0x4773, 0x11CF, 0x82, 0x4E, 0x00, 0x00, 0x94, 0x03, 0xC7, 0x0F)

/* Notification kinds. */
#define VEA_NOTIFY_PALETTE VEA_GUID_INIT(0xAF37A967u, 0x0021, 0x7E22, 0x00, 0x00, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF)
#define VEA_NOTIFY_DISPLAY VEA_GUID_INIT(0xAF37A967u, 0x0021, 0x7E24, 0x00, 0x00, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF)
#define VEA_NOTIFY_CLOCK VEA_GUID_INIT(0xAF37A967u, 0x0021, 0x7E26, 0x00, 0x00, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF)
#define VEA_NOTIFY_WINDOW_A VEA_GUID_INIT(0xCB20C321u, 0xFE26, 0x11D2, 0x8C, 0xF9, 0x00, 0xA0, 0xCC, 0x3A, 0xA9, 0x19)
#define VEA_NOTIFY_WINDOW_B VEA_GUID_INIT(0x09766761u, 0xFE27, 0x11D2, 0x8C, 0xF9, 0x00, 0xA0, 0xCC, 0x3A, 0xA9, 0x19)

/* Result codes of the value, list and stream services. */
#define VEA_E_NOT_INTEGER ((VeaResult)0x800407D9u)
#define VEA_E_NOT_STRING ((VeaResult)0x800407DCu)
#define VEA_E_NOT_POINT ((VeaResult)0x800407DDu)
#define VEA_E_NOT_RECT ((VeaResult)0x800407DEu)
#define VEA_E_BAD_MODE ((VeaResult)0x80040052u)
#define VEA_E_BLOCK_FULL ((VeaResult)0x80040058u)

/* A value handed between host and plug-in: {type, payload}.  Integers and
   symbols are the payload itself; strings, reals, points, rectangles and
   lists are handles of the host's reference table, which owns the data. */
typedef struct VeaValue {
    uint32_t type;
    uint32_t payload;
} VeaValue;
enum {
    VEA_VALUE_EMPTY = 0,
    VEA_VALUE_INTEGER = 1,
    VEA_VALUE_REAL = 2,
    VEA_VALUE_STRING = 3,
    VEA_VALUE_SYMBOL = 4,
    VEA_VALUE_POINT = 5,
    VEA_VALUE_RECT = 6,
    VEA_VALUE_LIST = 7,
    VEA_VALUE_PROPLIST = 8
};

#define VEA_IFACE_HEAD(T)                                                   \
    VeaResult (*QueryInterface)(T* self, const VeaGuid* iid, void** out);   \
    uint32_t (*AddRef)(T* self);                                            \
    uint32_t (*Release)(T* self)

/* IVeaCallback: movable blocks named by handle numbers (1-based, 0 none). */
typedef struct IVeaCallback IVeaCallback;
typedef struct IVeaCallbackVtbl {
    VEA_IFACE_HEAD(IVeaCallback);
    uint32_t (*NewHandle)(IVeaCallback* self, uint32_t size);
    uint32_t (*NewClearedHandle)(IVeaCallback* self, uint32_t size);
    void (*FreeHandle)(IVeaCallback* self, uint32_t handle);
    uint32_t (*GetSize)(IVeaCallback* self, uint32_t handle);
    int32_t (*Resize)(IVeaCallback* self, uint32_t handle, uint32_t size);   /* 1 done, 0 not */
    void* (*Lock)(IVeaCallback* self, uint32_t handle);
    int32_t (*Unlock)(IVeaCallback* self, uint32_t handle);
    uint32_t (*AvailableMemory)(IVeaCallback* self);
} IVeaCallbackVtbl;
struct IVeaCallback { const IVeaCallbackVtbl* vt; };

/* IVeaHandleDetach: the block of a handle, handed over to the caller (a
   host memory handle) and the handle freed; 0 for a free or unknown one. */
typedef struct IVeaHandleDetach IVeaHandleDetach;
typedef struct IVeaHandleDetachVtbl {
    VEA_IFACE_HEAD(IVeaHandleDetach);
    uint32_t (*Detach)(IVeaHandleDetach* self, uint32_t handle);
} IVeaHandleDetachVtbl;
struct IVeaHandleDetach { const IVeaHandleDetachVtbl* vt; };

/* IVeaValues (IVeaUtilities repeats slots 3-23 at its slots 8-28).  Point
   records are two int32 words, rectangle records four. */
typedef struct IVeaValues IVeaValues;
typedef struct IVeaValuesVtbl {
    VEA_IFACE_HEAD(IVeaValues);
    VeaResult (*StringToSymbol)(IVeaValues* self, const char* text, uint32_t* out);
    VeaResult (*SymbolToString)(IVeaValues* self, uint32_t symbol, char* buffer, uint32_t size);
    VeaResult (*ValueKind)(IVeaValues* self, const VeaValue* value, int32_t* out);
    VeaResult (*OwnCopy)(IVeaValues* self, VeaValue* value);
    VeaResult (*Free)(IVeaValues* self, VeaValue* value);
    VeaResult (*GetInteger)(IVeaValues* self, const VeaValue* value, int32_t* out);
    VeaResult (*GetSymbol)(IVeaValues* self, const VeaValue* value, uint32_t* out);
    VeaResult (*GetReal)(IVeaValues* self, const VeaValue* value, double* out);
    VeaResult (*StringLength)(IVeaValues* self, const VeaValue* value, uint32_t* out);
    /* size counts the terminating NUL: at most size - 1 bytes of text. */
    VeaResult (*GetString)(IVeaValues* self, const VeaValue* value, char* buffer, uint32_t size);
    VeaResult (*LockString)(IVeaValues* self, const VeaValue* value, const char** out);
    VeaResult (*UnlockString)(IVeaValues* self, const VeaValue* value);
    VeaResult (*GetPoint)(IVeaValues* self, const VeaValue* value, int32_t* out);
    VeaResult (*GetRect)(IVeaValues* self, const VeaValue* value, int32_t* out);
    VeaResult (*MakeInteger)(IVeaValues* self, int32_t number, VeaValue* out);
    VeaResult (*MakeSymbol)(IVeaValues* self, uint32_t symbol, VeaValue* out);
    VeaResult (*MakeReal)(IVeaValues* self, uint32_t low, uint32_t high, VeaValue* out);
    VeaResult (*MakeString)(IVeaValues* self, const char* text, VeaValue* out);
    VeaResult (*MakeStringFromHandle)(IVeaValues* self, uint32_t handle, VeaValue* out);
    VeaResult (*MakePoint)(IVeaValues* self, const int32_t* point, VeaValue* out);
    VeaResult (*MakeRect)(IVeaValues* self, const int32_t* rect, VeaValue* out);
} IVeaValuesVtbl;
struct IVeaValues { const IVeaValuesVtbl* vt; };

/* IVeaValueConvert: kinds 1 integer, 3 string, 6 real. */
typedef struct IVeaValueConvert IVeaValueConvert;
typedef struct IVeaValueConvertVtbl {
    VEA_IFACE_HEAD(IVeaValueConvert);
    VeaResult (*Convert)(IVeaValueConvert* self, const VeaValue* value, int32_t kind, VeaValue* out);
} IVeaValueConvertVtbl;
struct IVeaValueConvert { const IVeaValueConvertVtbl* vt; };

/* The three list interfaces.  Positions are 1-based. */
typedef struct IVeaListServices IVeaListServices;
typedef struct IVeaListServicesVtbl {
    VEA_IFACE_HEAD(IVeaListServices);
    VeaResult (*NewLinear)(IVeaListServices* self, VeaValue* out);
    VeaResult (*Append)(IVeaListServices* self, VeaValue* list, const VeaValue* value);
    int32_t (*Count)(IVeaListServices* self, VeaValue* list);
    VeaResult (*GetAt)(IVeaListServices* self, VeaValue* list, int32_t position, VeaValue* out);
    VeaResult (*SetAt)(IVeaListServices* self, VeaValue* list, int32_t position, const VeaValue* value);
    VeaResult (*NewProperty)(IVeaListServices* self, VeaValue* out);
    VeaResult (*AddProp)(IVeaListServices* self, VeaValue* list, const VeaValue* name, const VeaValue* value);
    VeaResult (*GetProp)(IVeaListServices* self, VeaValue* list, const VeaValue* name, VeaValue* out);
    VeaResult (*SetProp)(IVeaListServices* self, VeaValue* list, const VeaValue* name, const VeaValue* value);
    VeaResult (*GetValueAt)(IVeaListServices* self, VeaValue* list, int32_t position, VeaValue* out);
} IVeaListServicesVtbl;
struct IVeaListServices { const IVeaListServicesVtbl* vt; };

typedef struct IVeaLinearLists IVeaLinearLists;
typedef struct IVeaLinearListsVtbl {
    VEA_IFACE_HEAD(IVeaLinearLists);
    VeaResult (*New)(IVeaLinearLists* self, VeaValue* out);
    int32_t (*Count)(IVeaLinearLists* self, VeaValue* list);
    VeaResult (*GetAt)(IVeaLinearLists* self, VeaValue* list, int32_t position, VeaValue* out);
    VeaResult (*SetAt)(IVeaLinearLists* self, VeaValue* list, int32_t position, const VeaValue* value);
    VeaResult (*Append)(IVeaLinearLists* self, VeaValue* list, const VeaValue* value);
    VeaResult (*Find)(IVeaLinearLists* self, VeaValue* list, const VeaValue* value, int32_t* out);
    VeaResult (*InsertAt)(IVeaLinearLists* self, VeaValue* list, int32_t position, const VeaValue* value);
    VeaResult (*DeleteAt)(IVeaLinearLists* self, VeaValue* list, int32_t position);
} IVeaLinearListsVtbl;
struct IVeaLinearLists { const IVeaLinearListsVtbl* vt; };

typedef struct IVeaPropertyLists IVeaPropertyLists;
typedef struct IVeaPropertyListsVtbl {
    VEA_IFACE_HEAD(IVeaPropertyLists);
    VeaResult (*New)(IVeaPropertyLists* self, VeaValue* out);
    int32_t (*Count)(IVeaPropertyLists* self, VeaValue* list);
    /* The value at the position, and its name. */
    VeaResult (*GetPairAt)(IVeaPropertyLists* self, VeaValue* list, int32_t position, VeaValue* value, VeaValue* name);
    VeaResult (*SetPairAt)(IVeaPropertyLists* self, VeaValue* list, int32_t position, const VeaValue* value,
                           const VeaValue* name);
    VeaResult (*AddProp)(IVeaPropertyLists* self, VeaValue* list, const VeaValue* name, const VeaValue* value);
    VeaResult (*GetProp)(IVeaPropertyLists* self, VeaValue* list, const VeaValue* name, VeaValue* out);
    VeaResult (*SetProp)(IVeaPropertyLists* self, VeaValue* list, const VeaValue* name, const VeaValue* value);
    VeaResult (*FindValue)(IVeaPropertyLists* self, VeaValue* list, const VeaValue* value, int32_t* out);
    VeaResult (*InsertPairAt)(IVeaPropertyLists* self, VeaValue* list, int32_t position, const VeaValue* name,
                              const VeaValue* value);
    VeaResult (*DeleteAt)(IVeaPropertyLists* self, VeaValue* list, int32_t position);
    VeaResult (*DeleteProp)(IVeaPropertyLists* self, VeaValue* list, const VeaValue* name);
} IVeaPropertyListsVtbl;
struct IVeaPropertyLists { const IVeaPropertyListsVtbl* vt; };

/* IVeaStream: the byte stream of every host stream class.  Modes: 0 read,
   1 read and write, 2 write; seek modes 0 none, 1 and 2 seeking. */
typedef struct IVeaStream IVeaStream;
typedef struct IVeaStreamVtbl {
    VEA_IFACE_HEAD(IVeaStream);
    VeaResult (*Open)(IVeaStream* self, int32_t mode, int32_t seek_mode);
    VeaResult (*Close)(IVeaStream* self);
    VeaResult (*Read)(IVeaStream* self, void* buffer, uint32_t count, uint32_t* done);
    VeaResult (*Peek)(IVeaStream* self, void* buffer, uint32_t count, uint32_t* done);
    VeaResult (*Write)(IVeaStream* self, const void* data, uint32_t count, uint32_t* done);
    VeaResult (*GetPosition)(IVeaStream* self, uint32_t* out);
    VeaResult (*SetPosition)(IVeaStream* self, uint32_t position);
    VeaResult (*GetSize)(IVeaStream* self, uint32_t* out);
    VeaResult (*IsOpen)(IVeaStream* self);
    VeaResult (*GetModes)(IVeaStream* self, int32_t* mode, int32_t* seek_mode);
} IVeaStreamVtbl;
struct IVeaStream { const IVeaStreamVtbl* vt; };

/* IVeaMemoryStream: the stream's block.  Blocks are host memory handles;
   a block handed in belongs to the stream from then on. */
typedef struct IVeaMemoryStream IVeaMemoryStream;
typedef struct IVeaMemoryStreamVtbl {
    VEA_IFACE_HEAD(IVeaMemoryStream);
    VeaResult (*OpenOnMemory)(IVeaMemoryStream* self, uint32_t initial_size, int32_t access, uint32_t block,
                              uint32_t data_length, uint32_t grow_step);
    VeaResult (*TakeBlock)(IVeaMemoryStream* self, uint32_t* block, uint32_t* size);
    VeaResult (*OpenOnStoreObject)(IVeaMemoryStream* self, const uint8_t* reference);
    VeaResult (*LockBlock)(IVeaMemoryStream* self, void** out);
    VeaResult (*UnlockBlock)(IVeaMemoryStream* self);
    VeaResult (*DeleteOnClose)(IVeaMemoryStream* self);
} IVeaMemoryStreamVtbl;
struct IVeaMemoryStream { const IVeaMemoryStreamVtbl* vt; };

typedef struct IVeaCallbackStreamSetup IVeaCallbackStreamSetup;
typedef struct IVeaCallbackStreamSetupVtbl {
    VEA_IFACE_HEAD(IVeaCallbackStreamSetup);
    VeaResult (*SetChunkList)(IVeaCallbackStreamSetup* self, uint32_t chunk_list);
    VeaResult (*SetReadAhead)(IVeaCallbackStreamSetup* self, uint32_t bytes);
} IVeaCallbackStreamSetupVtbl;
struct IVeaCallbackStreamSetup { const IVeaCallbackStreamSetupVtbl* vt; };

typedef struct IVeaStreamStatus IVeaStreamStatus;
typedef struct IVeaStreamStatusVtbl {
    VEA_IFACE_HEAD(IVeaStreamStatus);
    int32_t (*IsAvailable)(IVeaStreamStatus* self, uint32_t count);   /* 1 now, 0 not yet */
    uint32_t (*GetReadAhead)(IVeaStreamStatus* self);
    VeaResult (*ReadAhead)(IVeaStreamStatus* self);
} IVeaStreamStatusVtbl;
struct IVeaStreamStatus { const IVeaStreamStatusVtbl* vt; };

/* ---- URL downloads ------------------------------------------------------ */

/* The net component a Plux supplies: it fetches a URL into a stream the
   host hands it, reporting to a status object as it goes.  It does its work
   only inside slot 4 of its work interface, which the host calls once per
   turn of its wait. */
#define VEA_CLSID_NET VEA_GUID_INIT(0xA7BC0117u, 0x0B36, 0x11D0, 0xB8, 0xED, 0x00, 0x20, 0xAF, 0x23, 0x3A, 0x70)
#define VEA_IID_NET VEA_GUID_INIT(0xA7BC0105u, 0x0B36, 0x11D0, 0xB8, 0xED, 0x00, 0x20, 0xAF, 0x23, 0x3A, 0x70)
#define VEA_IID_NET_WORK VEA_GUID_INIT(0xB22D3324u, 0xC88C, 0x11D0, 0xA3, 0xD0, 0x00, 0xA0, 0x24, 0x6E, 0x22, 0xB3)
/* The status reports a net component sends (also offered by the download
   stream class). */
#define VEA_IID_TRANSFER_CALLBACK VEA_GUID_INIT(0xA7BC0111u, 0x0B36, 0x11D0, 0xB8, 0xED, 0x00, 0x20, 0xAF, 0x23, 0x3A, 0x70)
/* The host's download status class, and the player's query interface. */
#define VEA_CLSID_DOWNLOAD_STATUS VEA_GUID_INIT(0xFC1FFC21u, 0x532E, 0x11D0, 0x84, 0x20, 0x00, 0xAA, 0x00, 0xB4, 0xDA, 0xA4)
#define VEA_IID_DOWNLOAD_STATUS VEA_GUID_INIT(0xFC1FFC23u, 0x532E, 0x11D0, 0x84, 0x20, 0x00, 0xAA, 0x00, 0xB4, 0xDA, 0xA4)

typedef struct IVeaTransferCallback IVeaTransferCallback;
/* Start: the URL and the stream to write into, reached through
   VEA_IID_FILE_STREAM (it starts closed; the component opens it for writing
   and closes it).  Stop(0) ends the transfer. */
typedef struct IVeaNet IVeaNet;
typedef struct IVeaNetVtbl {
    VEA_IFACE_HEAD(IVeaNet);
    VeaResult (*Start)(IVeaNet* self, const char* url, VeaUnknown* stream, IVeaTransferCallback* status);
    VeaResult (*Reserved4)(IVeaNet* self, void* a);
    VeaResult (*Reserved5)(IVeaNet* self, void* a);
    VeaResult (*Stop)(IVeaNet* self, int32_t flags);
} IVeaNetVtbl;
struct IVeaNet { const IVeaNetVtbl* vt; };

typedef struct IVeaNetWork IVeaNetWork;
typedef struct IVeaNetWorkVtbl {
    VEA_IFACE_HEAD(IVeaNetWork);
    VeaResult (*Reserved3)(IVeaNetWork* self, void* a);
    VeaResult (*Work)(IVeaNetWork* self);
} IVeaNetWorkVtbl;
struct IVeaNetWork { const IVeaNetWorkVtbl* vt; };

/* Status 0 is "all well"; any other status ends the wait.  Progress adds
   `bytes` (new since the last report) and gives the announced total; the
   unnamed words are ignored. */
typedef struct IVeaTransferCallbackVtbl {
    VEA_IFACE_HEAD(IVeaTransferCallback);
    VeaResult (*Started)(IVeaTransferCallback* self, int32_t status);
    VeaResult (*Finished)(IVeaTransferCallback* self, int32_t status);
    VeaResult (*Progress)(IVeaTransferCallback* self, int32_t status, int32_t unused1, int32_t unused2,
                          int32_t total, int32_t unused3, int32_t bytes);
    VeaResult (*SetStatus)(IVeaTransferCallback* self, int32_t status);
} IVeaTransferCallbackVtbl;
struct IVeaTransferCallback { const IVeaTransferCallbackVtbl* vt; };

/* The player's side of a status object: an inactivity time-out in ms
   (0 or less: none; at most 32767), and what was reported so far; each
   output may be null. */
typedef struct IVeaDownloadStatus IVeaDownloadStatus;
typedef struct IVeaDownloadStatusVtbl {
    VEA_IFACE_HEAD(IVeaDownloadStatus);
    VeaResult (*SetTimeout)(IVeaDownloadStatus* self, int32_t ms);
    VeaResult (*Poll)(IVeaDownloadStatus* self, int32_t* status, int32_t* bytes, int32_t* total, uint8_t* timed_out,
                      uint8_t* done);
} IVeaDownloadStatusVtbl;
struct IVeaDownloadStatus { const IVeaDownloadStatusVtbl* vt; };

/* Notification clients.  The host's registration interface, and the
   client a plug-in registers: Notify receives the kind and its data (for
   the clock kind a pointer to the elapsed 16-ms units). */
typedef struct IVeaNotifyClient IVeaNotifyClient;
typedef struct IVeaNotifyClientVtbl {
    VEA_IFACE_HEAD(IVeaNotifyClient);
    VeaResult (*Notify)(IVeaNotifyClient* self, const VeaGuid* kind, void* data);
} IVeaNotifyClientVtbl;
struct IVeaNotifyClient { const IVeaNotifyClientVtbl* vt; };

typedef struct IVeaNotify IVeaNotify;
typedef struct IVeaNotifyVtbl {
    VEA_IFACE_HEAD(IVeaNotify);
    /* For the clock kind, value is null or points to the period in 16-ms
       units, which must stay valid while registered. */
    VeaResult (*Register)(IVeaNotify* self, IVeaNotifyClient* client, const VeaGuid* kind, void* value, void* second);
    VeaResult (*Unregister)(IVeaNotify* self, IVeaNotifyClient* client, const VeaGuid* kind, void* value);
    VeaResult (*Notify)(IVeaNotify* self, const VeaGuid* kind, void* data);
} IVeaNotifyVtbl;
struct IVeaNotify { const IVeaNotifyVtbl* vt; };

/* What a plug-in class offers the host: persistence (data size, where -1
   means "unknown, let the block grow"; save; load), and the interrogation
   and termination calls made once per run. */
typedef struct IVeaPersist IVeaPersist;
typedef struct IVeaPersistVtbl {
    VEA_IFACE_HEAD(IVeaPersist);
    VeaResult (*GetSize)(IVeaPersist* self, int32_t* out);
    VeaResult (*Save)(IVeaPersist* self, IVeaStream* stream);
    VeaResult (*Load)(IVeaPersist* self, IVeaStream* stream);
} IVeaPersistVtbl;
struct IVeaPersist { const IVeaPersistVtbl* vt; };

typedef struct IVeaOnceCall IVeaOnceCall;
typedef struct IVeaOnceCallVtbl {
    VEA_IFACE_HEAD(IVeaOnceCall);
    VeaResult (*Call)(IVeaOnceCall* self);
} IVeaOnceCallVtbl;
struct IVeaOnceCall { const IVeaOnceCallVtbl* vt; };

/* {161D29AC-438C-11D0-8A0E-080007F78FBF}: a class that sends events to
   the running piece.  Tables are written into the buffer (size counts the
   NUL); a reply's value is lent for the call. */
#define VEA_IID_EVENT_SENDER VEA_GUID_INIT(0x161D29ACu, 0x438C, 0x11D0, 0x8A, 0x0E, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF)
typedef struct IVeaEventSender IVeaEventSender;
typedef struct IVeaEventSenderVtbl {
    VEA_IFACE_HEAD(IVeaEventSender);
    VeaResult (*ClassEvents)(IVeaEventSender* self, char* buffer, int32_t size);
    VeaResult (*InstanceEvents)(IVeaEventSender* self, char* buffer, int32_t size);
    VeaResult (*Name)(IVeaEventSender* self, char* buffer, int32_t size);
    VeaResult (*Reply)(IVeaEventSender* self, uint32_t event_symbol, const VeaValue* value, int32_t reference);
} IVeaEventSenderVtbl;
struct IVeaEventSender { const IVeaEventSenderVtbl* vt; };

/* ---- graphics contexts, masks, update regions and transitions ----------- */

/* The graphics context class: one drawing target wrapped for a plug-in. */
#define VEA_CLSID_GRAPHICS_CONTEXT VEA_GUID_INIT(0xE812AC60u, 0x50F4, 0x11CF, 0x96, 0xC6, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49)
#define VEA_IID_GRAPHICS_CONTEXT VEA_GUID_INIT(0xAC96CF3Eu, 0x0045, 0x4748, 0x00, 0x00, 0x00, 0x40, 0x10, 0x50, 0x23, 0xFB)
#define VEA_IID_GRAPHICS_CONTEXT_SETUP VEA_GUID_INIT(0x77FEF70Cu, 0x50F5, 0x11CF, 0x96, 0xC6, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49)
/* Masks, an interface of the host callback class. */
#define VEA_IID_MASK_SERVICES VEA_GUID_INIT(0xAE5C6B3Au, 0x00A8, 0xED2F, 0x00, 0x00, 0x08, 0x00, 0x07, 0xCC, 0x18, 0xDF)
/* The update region class: what a plug-in drawing into a display object
   changed. */
#define VEA_CLSID_UPDATE_REGION VEA_GUID_INIT(0xD581007Au, 0x51B6, 0x11CF, 0x96, 0x34, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49)
#define VEA_IID_UPDATE_REGION VEA_GUID_INIT(0xAC96CF79u, 0x0045, 0x551B, 0x00, 0x00, 0x00, 0x40, 0x10, 0x50, 0x23, 0xFB)
#define VEA_IID_UPDATE_REGION_SETUP VEA_GUID_INIT(0x7B40B32Eu, 0x51CC, 0x11CF, 0x9D, 0x58, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49)

/* Kinds of drawing target. */
enum {
    VEA_TARGET_WINDOW = 1,   /* dc: a window's device context; word2: the window */
    VEA_TARGET_DIB = 2,      /* word2: BITMAPINFO (a header of 12, 40, 52, 56, 108
                                or 124 bytes, then masks and colour table as its
                                version lays them out);
                                word3: the pixel bits, bottom-up rows (top-down
                                under a negative height), or an RLE8/RLE4 stream;
                                word4: the byte size of the bits */
    VEA_TARGET_MEMORY = 3,   /* dc: a memory device context; word2: its bitmap */
    VEA_TARGET_IMAGE = 7     /* dc: an image of the image library */
};

/* A drawing target.  Handles (device contexts, windows, bitmaps) are 32-bit
   words; the last three words are pointer-sized.  A kind-2 target is
   refused (VEA_E_INVALID_ARG) unless its header is a 40-byte one of width
   and height 1..32767, 1/4/8/16/24/32 bits, colours <= 2^bits, no
   compression but bit fields, and rows x height within word4. */
typedef struct VeaDrawTarget {
    uint32_t kind;
    uint32_t dc;
    uintptr_t word2;
    uintptr_t word3;
    uintptr_t word4;
} VeaDrawTarget;

/* The colours of a blit: each a palette index in byte 0 (flag 0) or red,
   green, blue (flag 1); any other flag is refused. */
typedef struct VeaBlitColours {
    uint8_t fore[3];
    uint8_t fore_is_rgb;
    uint8_t back[3];
    uint8_t back_is_rgb;
} VeaBlitColours;

/* Inks of a blit: 0 copy, 1 and 36 white transparent, 8 white transparent
   where it reaches the edges, 2 erase, 3 merge paint, 4 inverted copy,
   6 inverted erase. */
enum {
    VEA_INK_COPY = 0,
    VEA_INK_TRANSPARENT = 1,
    VEA_INK_ERASE = 2,
    VEA_INK_MERGE_PAINT = 3,
    VEA_INK_NOT_COPY = 4,
    VEA_INK_NOT_ERASE = 6,
    VEA_INK_MATTE = 8,
    VEA_INK_BACKGROUND_TRANSPARENT = 36
};

/* Rectangles of these interfaces are four int32 words: top, left, bottom,
   right. */
typedef struct IVeaGraphicsContext IVeaGraphicsContext;
typedef struct IVeaGraphicsContextVtbl {
    VEA_IFACE_HEAD(IVeaGraphicsContext);
    /* Viewport origin x, y, then x + width, y + height (kind 7: 0, 0, the
       image's width and height). */
    VeaResult (*GetBounds)(IVeaGraphicsContext* self, int32_t* out);
    VeaResult (*GetDepth)(IVeaGraphicsContext* self, int32_t* out);
    VeaResult (*GetTarget)(IVeaGraphicsContext* self, VeaDrawTarget* out);
    /* -1 when the context is locked. */
    VeaResult (*Retarget)(IVeaGraphicsContext* self, const VeaDrawTarget* target);
    /* colours and clip (a region handle) may be null / 0. */
    VeaResult (*Blit)(IVeaGraphicsContext* self, const int32_t* dest, IVeaGraphicsContext* source,
                      const int32_t* src, int32_t ink, const VeaBlitColours* colours, uint32_t clip);
} IVeaGraphicsContextVtbl;
struct IVeaGraphicsContext { const IVeaGraphicsContextVtbl* vt; };

typedef struct IVeaGraphicsContextSetup IVeaGraphicsContextSetup;
typedef struct IVeaGraphicsContextSetupVtbl {
    VEA_IFACE_HEAD(IVeaGraphicsContextSetup);
    VeaResult (*TakeTarget)(IVeaGraphicsContextSetup* self, const VeaDrawTarget* target, int32_t owns,
                            int32_t locked);
    /* The device context is a memory context made for this object, which
       first held `bitmap`; answers the bitmap. */
    uint32_t (*SetMemoryContext)(IVeaGraphicsContextSetup* self, uint32_t bitmap);
} IVeaGraphicsContextSetupVtbl;
struct IVeaGraphicsContextSetup { const IVeaGraphicsContextSetupVtbl* vt; };

/* One-bit masks of the white (0xFFFFFF) areas of an image, as a new
   graphics context: the edge masks only of white that reaches the
   image's edges, the colour masks of every white pixel.  With polarity set
   the masked areas are white, else black.  Nothing to mask: VEA_OK and a
   null context.  A bitmap comes as header (with its colour table), bits and
   the byte size of the bits, and is checked as a kind-2 target is. */
typedef struct IVeaMaskServices IVeaMaskServices;
typedef struct IVeaMaskServicesVtbl {
    VEA_IFACE_HEAD(IVeaMaskServices);
    VeaResult (*EdgeMaskOfContext)(IVeaMaskServices* self, IVeaGraphicsContext* source, IVeaGraphicsContext** out,
                                   int32_t polarity);
    VeaResult (*EdgeMaskOfBitmap)(IVeaMaskServices* self, const void* header, const void* bits, uintptr_t bits_size,
                                  IVeaGraphicsContext** out, int32_t polarity);
    VeaResult (*ColourMaskOfContext)(IVeaMaskServices* self, IVeaGraphicsContext* source,
                                     IVeaGraphicsContext** out, int32_t polarity);
    VeaResult (*ColourMaskOfBitmap)(IVeaMaskServices* self, const void* header, const void* bits,
                                    uintptr_t bits_size, IVeaGraphicsContext** out, int32_t polarity);
} IVeaMaskServicesVtbl;
struct IVeaMaskServices { const IVeaMaskServicesVtbl* vt; };

/* Coordinates of an update region's rectangles are the signed 16-bit low
   halves of their words; rectangles are cut to the presentation. */
typedef struct IVeaUpdateRegion IVeaUpdateRegion;
typedef struct IVeaUpdateRegionVtbl {
    VEA_IFACE_HEAD(IVeaUpdateRegion);
    VeaResult (*Invalidate)(IVeaUpdateRegion* self, const int32_t* rect);
    VeaResult (*MarkDrawn)(IVeaUpdateRegion* self, const int32_t* rect);
} IVeaUpdateRegionVtbl;
struct IVeaUpdateRegion { const IVeaUpdateRegionVtbl* vt; };

/* The host binds a region to a display object by its id. */
typedef struct IVeaUpdateRegionSetup IVeaUpdateRegionSetup;
typedef struct IVeaUpdateRegionSetupVtbl {
    VEA_IFACE_HEAD(IVeaUpdateRegionSetup);
    VeaResult (*Bind)(IVeaUpdateRegionSetup* self, uint32_t display_object);
} IVeaUpdateRegionSetupVtbl;
struct IVeaUpdateRegionSetup { const IVeaUpdateRegionSetupVtbl* vt; };

/* {7E1A5120-0000-4000-8000-0000000000FF}: transitions.  A transition
   registers its class under this interface with "actorType" (int32) 2,
   "symbolString" (text, the name icons give; 32 bytes are used) and
   "transitionCaps" (4 raw bytes). */
#define VEA_IID_TRANSITION VEA_GUID_INIT(0x7E1A5120u, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF)
#define VEA_TRANSITION_ACTOR_TYPE 2

/* The setting a transition runs with: chunk 0..128 (larger is coarser),
   duration in ms, 1, the ms since the start (updated before each step and
   before end), 0.  It stays valid from begin to end. */
typedef struct VeaTransitionSetting {
    int32_t chunk;
    int32_t duration;
    int32_t set;
    int32_t elapsed;
    int32_t reserved;
} VeaTransitionSetting;

/* A run: load parameters (only when the icon has some), prepare, begin,
   step until it sets *done (or the learner cuts it short), end.  The area
   is a rectangle of both contexts. */
typedef struct IVeaTransition IVeaTransition;
typedef struct IVeaTransitionVtbl {
    VEA_IFACE_HEAD(IVeaTransition);
    VeaResult (*Reserved3)(IVeaTransition* self);
    VeaResult (*Begin)(IVeaTransition* self, IVeaGraphicsContext* window, IVeaGraphicsContext* offscreen,
                       const int32_t* area, VeaTransitionSetting* setting);
    VeaResult (*Step)(IVeaTransition* self, int32_t* done);
    VeaResult (*End)(IVeaTransition* self);
    VeaResult (*Reserved7[9])(IVeaTransition* self);
    VeaResult (*LoadParameters)(IVeaTransition* self, IVeaStream* stream);
    VeaResult (*Reserved17[3])(IVeaTransition* self);
    VeaResult (*Prepare)(IVeaTransition* self);
} IVeaTransitionVtbl;
struct IVeaTransition { const IVeaTransitionVtbl* vt; };

/* {AC401FB6-0001-F9B0-0000-0800072C6326}: the scripting interface.  A
   scripting Plux registers its class under it with "msgTable" (a C string)
   in the registration record: the methods its objects offer.  Call (slot
   3) runs method `method` (the entry's position in the msgTable) on the
   values of the call record, and fills `result`. */
#define VEA_IID_SCRIPTING VEA_GUID_INIT(0xAC401FB6u, 0x0001, 0xF9B0, 0x00, 0x00, 0x08, 0x00, 0x07, 0x2C, 0x63, 0x26)
typedef struct IVeaScripting IVeaScripting;
/* For an instance or plug-in method, value 0 holds the object's id (an
   integer; 0 for the plug-in's own object) and the script's arguments
   follow.  The values belong to the host; the result is the plug-in's,
   handed over to the host after the call. */
typedef struct VeaCallRecord {
    IVeaScripting* target;   /* the interface whose Call runs */
    uint32_t reserved;       /* always 0 */
    int32_t method;
    VeaValue result;         /* empty before the call */
    int32_t argc;
    VeaValue* argv;
} VeaCallRecord;
typedef struct IVeaScriptingVtbl {
    VEA_IFACE_HEAD(IVeaScripting);
    VeaResult (*Call)(IVeaScripting* self, VeaCallRecord* call);
} IVeaScriptingVtbl;
struct IVeaScripting { const IVeaScriptingVtbl* vt; };

/* ---- the host's general services ---------------------------------------- */

/* Interfaces of the host callback class beyond values, lists and handles. */
#define VEA_IID_UTILITIES VEA_GUID_INIT(0xAC96CF89u, 0x0045, 0x5879, 0x00, 0x00, 0x00, 0x40, 0x10, 0x50, 0x23, 0xFB)
#define VEA_IID_DRAW_SERVICES VEA_GUID_INIT(0x3F698780u, 0x32BE, 0x11D0, 0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08)
#define VEA_IID_WINDOWS VEA_GUID_INIT(0xD9088160u, 0x32BF, 0x11D0, 0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08)
#define VEA_IID_DIALOGS VEA_GUID_INIT(0xD9088161u, 0x32BF, 0x11D0, 0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08)
#define VEA_IID_PLAYER VEA_GUID_INIT(0x73D73CFAu, 0x54E9, 0x11CF, 0x96, 0x7F, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49)
#define VEA_IID_HOST_INFO VEA_GUID_INIT(0xACC7E2B8u, 0x000A, 0xB4D0, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3)
#define VEA_IID_OPEN_URL VEA_GUID_INIT(0xF7A9F060u, 0x6A86, 0x11D1, 0x81, 0xF7, 0x00, 0xAA, 0x00, 0xB9, 0x01, 0xD6)
#define VEA_IID_ALERT VEA_GUID_INIT(0xF7A9F061u, 0x6A86, 0x11D1, 0x81, 0xF7, 0x00, 0xAA, 0x00, 0xB9, 0x01, 0xD6)
/* The piece that runs, and its one interface. */
#define VEA_CLSID_PIECE_ACCESS VEA_GUID_INIT(0x940878F0u, 0x1B1A, 0x11D0, 0x85, 0xC2, 0x00, 0xC0, 0x4F, 0xD4, 0x46, 0x77)
#define VEA_IID_PIECE VEA_GUID_INIT(0xECFE0820u, 0x1329, 0x11D0, 0x85, 0xBC, 0x00, 0xC0, 0x4F, 0xD4, 0x46, 0x77)

#define VEA_E_RANGE ((VeaResult)0x80040013u)       /* a selector past its table */
#define VEA_E_NO_WINDOW ((VeaResult)0x800407ECu)   /* no presentation window */

/* Slots the player keeps for plug-ins built against the full interfaces:
   each takes the arguments its name counts and answers VEA_E_NOT_OFFERED,
   except those named Ignored, which answer 0. */
#define VEA_NA1(T, n) VeaResult (*n)(T * self, void* a)
#define VEA_NA2(T, n) VeaResult (*n)(T * self, void* a, void* b)
#define VEA_NA3(T, n) VeaResult (*n)(T * self, void* a, void* b, void* c)
#define VEA_NA4(T, n) VeaResult (*n)(T * self, void* a, void* b, void* c, void* d)
#define VEA_NA5(T, n) VeaResult (*n)(T * self, void* a, void* b, void* c, void* d, void* e)

/* New graphics context: `target` is a draw target record whose first
   32-bit word is its kind (1 window, 2 bitmap, 3 memory context, 7 image
   library); other kinds answer VEA_E_INVALID_ARG. */
#define VEA_DRAW_SLOTS(T)                                                          \
    VeaResult (*NewGraphicsContext)(T * self, const void* target, void** out);    \
    /* The nearest entry of the installed palette to {red, green, blue}. */       \
    VeaResult (*NearestPaletteIndex)(T * self, const uint8_t* rgb, uint8_t* out); \
    /* Entry index modulo 256 of the installed palette as {red, green, blue}. */  \
    VeaResult (*PaletteColor)(T * self, int32_t index, uint8_t* rgb)

/* The window services: all reserved but slot 7 (Ignored). */
#define VEA_WINDOW_SLOTS(T)                                         \
    VEA_NA1(T, Reserved30); VEA_NA1(T, Reserved31);                  \
    VEA_NA3(T, Reserved32); VEA_NA1(T, Reserved33);                  \
    VEA_NA2(T, Ignored34); VEA_NA4(T, Reserved35);                   \
    VEA_NA1(T, Reserved36); VEA_NA3(T, Reserved37);                  \
    VEA_NA1(T, Reserved38); VEA_NA1(T, Reserved39);                  \
    VEA_NA1(T, Reserved40)

/* The dialog services.  A plug-in's dialog cannot be run here: the modal
   dialog slots answer -1, the dialog call's failure.  Handles are the
   program's instance and its main window. */
#define VEA_DIALOG_SLOTS(T)                                                                          \
    int32_t (*ModalDialog)(T * self, void* module, const char* name, void* procedure);               \
    VeaResult (*AppHandles)(T * self, uint32_t* instance, uint32_t* window);                         \
    int32_t (*ModalDialogParam)(T * self, void* module, const char* name, void* procedure,           \
                                intptr_t parameter)

typedef struct IVeaUtilities IVeaUtilities;
typedef struct IVeaUtilitiesVtbl {
    VEA_IFACE_HEAD(IVeaUtilities);
    VEA_NA1(IVeaUtilities, Reserved3);
    VEA_NA2(IVeaUtilities, Reserved4);
    VEA_NA3(IVeaUtilities, Reserved5);
    VEA_NA4(IVeaUtilities, Reserved6);
    VEA_NA5(IVeaUtilities, Reserved7);
    /* Slots 8-28: the value methods, as IVeaValues slots 3-23. */
    VeaResult (*StringToSymbol)(IVeaUtilities* self, const char* text, uint32_t* out);
    VeaResult (*SymbolToString)(IVeaUtilities* self, uint32_t symbol, char* buffer, uint32_t size);
    VeaResult (*ValueKind)(IVeaUtilities* self, const VeaValue* value, int32_t* out);
    VeaResult (*OwnCopy)(IVeaUtilities* self, VeaValue* value);
    VeaResult (*Free)(IVeaUtilities* self, VeaValue* value);
    VeaResult (*GetInteger)(IVeaUtilities* self, const VeaValue* value, int32_t* out);
    VeaResult (*GetSymbol)(IVeaUtilities* self, const VeaValue* value, uint32_t* out);
    VeaResult (*GetReal)(IVeaUtilities* self, const VeaValue* value, double* out);
    VeaResult (*StringLength)(IVeaUtilities* self, const VeaValue* value, uint32_t* out);
    VeaResult (*GetString)(IVeaUtilities* self, const VeaValue* value, char* buffer, uint32_t size);
    VeaResult (*LockString)(IVeaUtilities* self, const VeaValue* value, const char** out);
    VeaResult (*UnlockString)(IVeaUtilities* self, const VeaValue* value);
    VeaResult (*GetPoint)(IVeaUtilities* self, const VeaValue* value, int32_t* out);
    VeaResult (*GetRect)(IVeaUtilities* self, const VeaValue* value, int32_t* out);
    VeaResult (*MakeInteger)(IVeaUtilities* self, int32_t number, VeaValue* out);
    VeaResult (*MakeSymbol)(IVeaUtilities* self, uint32_t symbol, VeaValue* out);
    VeaResult (*MakeReal)(IVeaUtilities* self, uint32_t low, uint32_t high, VeaValue* out);
    VeaResult (*MakeString)(IVeaUtilities* self, const char* text, VeaValue* out);
    VeaResult (*MakeStringFromHandle)(IVeaUtilities* self, uint32_t handle, VeaValue* out);
    VeaResult (*MakePoint)(IVeaUtilities* self, const int32_t* point, VeaValue* out);
    VeaResult (*MakeRect)(IVeaUtilities* self, const int32_t* rect, VeaValue* out);
    VeaResult (*NewGraphicsContext)(IVeaUtilities* self, const void* target, void** out);
    VEA_WINDOW_SLOTS(IVeaUtilities);
    int32_t (*ModalDialog)(IVeaUtilities* self, void* module, const char* name, void* procedure);
    VeaResult (*AppHandles)(IVeaUtilities* self, uint32_t* instance, uint32_t* window);
    VeaResult (*NearestPaletteIndex)(IVeaUtilities* self, const uint8_t* rgb, uint8_t* out);
    VeaResult (*PaletteColor)(IVeaUtilities* self, int32_t index, uint8_t* rgb);
    int32_t (*ModalDialogParam)(IVeaUtilities* self, void* module, const char* name, void* procedure,
                                intptr_t parameter);
    VEA_NA1(IVeaUtilities, Ignored46);
    VEA_NA1(IVeaUtilities, Ignored47);
} IVeaUtilitiesVtbl;
struct IVeaUtilities { const IVeaUtilitiesVtbl* vt; };

typedef struct IVeaDrawServices IVeaDrawServices;
typedef struct IVeaDrawServicesVtbl {
    VEA_IFACE_HEAD(IVeaDrawServices);
    VEA_NA1(IVeaDrawServices, Reserved3);
    VEA_NA2(IVeaDrawServices, Reserved4);
    VEA_NA3(IVeaDrawServices, Reserved5);
    VEA_NA4(IVeaDrawServices, Reserved6);
    VEA_NA5(IVeaDrawServices, Reserved7);
    VEA_DRAW_SLOTS(IVeaDrawServices);
} IVeaDrawServicesVtbl;
struct IVeaDrawServices { const IVeaDrawServicesVtbl* vt; };

typedef struct IVeaWindows IVeaWindows;
typedef struct IVeaWindowsVtbl {
    VEA_IFACE_HEAD(IVeaWindows);
    VEA_WINDOW_SLOTS(IVeaWindows);
} IVeaWindowsVtbl;
struct IVeaWindows { const IVeaWindowsVtbl* vt; };

typedef struct IVeaDialogs IVeaDialogs;
typedef struct IVeaDialogsVtbl {
    VEA_IFACE_HEAD(IVeaDialogs);
    VEA_DIALOG_SLOTS(IVeaDialogs);
    VEA_NA1(IVeaDialogs, Ignored6);
    VEA_NA1(IVeaDialogs, Ignored7);
} IVeaDialogsVtbl;
struct IVeaDialogs { const IVeaDialogsVtbl* vt; };

/* The progress window of the host callback class is VeaProgress above:
   open answers VEA_E_STILL_IN_USE while one is open. */

typedef struct IVeaPiece IVeaPiece;
typedef struct IVeaPlayer IVeaPlayer;
typedef struct IVeaPlayerVtbl {
    VEA_IFACE_HEAD(IVeaPlayer);
    /* VEA_E_NOT_FOUND (and null) when no piece is open. */
    VeaResult (*GetPiece)(IVeaPlayer* self, IVeaPiece** out);
    VeaResult (*StopSound)(IVeaPlayer* self);
} IVeaPlayerVtbl;
struct IVeaPlayer { const IVeaPlayerVtbl* vt; };

/* Texts about the host, into a buffer of size bytes (NUL included): kinds
   0, 2 and 3 empty, 1 the host kind, 4 the program's path, 5 the product,
   6 the player's version.  Kinds past 6 or below 0: VEA_E_RANGE. */
typedef struct IVeaHostInfo IVeaHostInfo;
typedef struct IVeaHostInfoVtbl {
    VEA_IFACE_HEAD(IVeaHostInfo);
    VeaResult (*GetText)(IVeaHostInfo* self, int32_t kind, char* buffer, int32_t size);
} IVeaHostInfoVtbl;
struct IVeaHostInfo { const IVeaHostInfoVtbl* vt; };

typedef struct IVeaAlert IVeaAlert;
typedef struct IVeaAlertVtbl {
    VEA_IFACE_HEAD(IVeaAlert);
    VeaResult (*Show)(IVeaAlert* self, const char* text);
} IVeaAlertVtbl;
struct IVeaAlert { const IVeaAlertVtbl* vt; };

/* Shows an http or https URL in the user's browser.  Other schemes, a URL
   beginning with "-", one longer than 2047 bytes, or a run that does not
   trust its host: VEA_E_INVALID_ARG.  No browser: VEA_E_NOT_READY. */
typedef struct IVeaOpenUrl IVeaOpenUrl;
typedef struct IVeaOpenUrlVtbl {
    VEA_IFACE_HEAD(IVeaOpenUrl);
    VeaResult (*Open)(IVeaOpenUrl* self, const char* url);
} IVeaOpenUrlVtbl;
struct IVeaOpenUrl { const IVeaOpenUrlVtbl* vt; };

/* The piece that runs.  Blocks and palettes are host handles the caller
   then owns.  Script errors come back as 0x80041365-0x80041391. */
typedef struct IVeaPieceVtbl {
    VEA_IFACE_HEAD(IVeaPiece);
    /* A Display icon's graphic as a packed DIB drawn with the palette. */
    VeaResult (*GraphicAsBitmap)(IVeaPiece* self, uint32_t* block, uint32_t palette, uint32_t icon);
    /* There are no metafile pictures: always 0 and no block. */
    VeaResult (*GraphicAsPicture)(IVeaPiece* self, uint32_t* block, uint32_t icon);
    /* options bit 0: a statement list (assignments allowed).  A text that
       does not compile gives its error's start and end. */
    VeaResult (*Evaluate)(IVeaPiece* self, const char* text, VeaValue* out, int32_t options, int32_t* error_start,
                          int32_t* error_end);
    VeaResult (*VariableId)(IVeaPiece* self, const char* name, uint32_t* out);
    VeaResult (*GetVariable)(IVeaPiece* self, const char* name, uint32_t icon, VeaValue* out);
    VeaResult (*SetVariable)(IVeaPiece* self, const char* name, uint32_t icon, int32_t create, const VeaValue* value);
    VeaResult (*GetPalette)(IVeaPiece* self, uint32_t* out);
    VeaResult (*SetPalette)(IVeaPiece* self, uint32_t palette, int32_t mode, int32_t flags);
    VeaResult (*UsePiecePalette)(IVeaPiece* self);
    /* The full path of a file the piece refers to (names of at most 260
       bytes); at most size - 1 bytes are written. */
    VeaResult (*LocateFile)(IVeaPiece* self, const char* name, char* buffer, int32_t size);
    VeaResult (*ScreenContext)(IVeaPiece* self, void** out);
    /* The piece gets the event; the plug-in keeps its sender reference
       and its values. */
    VeaResult (*SendEvent)(IVeaPiece* self, uint32_t event_symbol, IVeaEventSender* sender, int32_t count,
                           const VeaValue* args);
    VeaResult (*SendEventReply)(IVeaPiece* self, uint32_t event_symbol, IVeaEventSender* sender, int32_t count,
                                const VeaValue* args, int32_t reference);
} IVeaPieceVtbl;
struct IVeaPiece { const IVeaPieceVtbl* vt; };

/* ---- assets and sprite actors ------------------------------------------- */

/* {AC401E5C-0001-A855-0000-0800072C6326}: assets.  An asset Plux registers
   its class under this interface with "actorType" (int32) 1, "symbolString"
   (text, the asset type's name; 32 bytes are used) and "assetCaps" (4 raw
   bytes; bit 15: the media data never comes from an external file). */
#define VEA_IID_ASSET VEA_GUID_INIT(0xAC401E5Cu, 0x0001, 0xA855, 0x00, 0x00, 0x08, 0x00, 0x07, 0x2C, 0x63, 0x26)
#define VEA_ASSET_ACTOR_TYPE 1

/* The host's asset services, one instance per asset, and its interfaces. */
#define VEA_CLSID_ASSET_SERVICES VEA_GUID_INIT(0x7643527Eu, 0xD128, 0x11CF, 0x93, 0xB4, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0)
#define VEA_IID_ASSET_CALLBACK VEA_GUID_INIT(0xACC33D03u, 0x0136, 0x8B39, 0x00, 0x00, 0x08, 0x00, 0x07, 0xFC, 0x20, 0xC1)
#define VEA_IID_ASSET_CALLBACK2 VEA_GUID_INIT(0x5B0D82A6u, 0x3257, 0x11D0, 0xA2, 0x22, 0x00, 0xA0, 0x24, 0x53, 0x44, 0x4C)
#define VEA_IID_ASSET_BINDING VEA_GUID_INIT(0x0E1FF891u, 0x5451, 0x11D0, 0x85, 0xEB, 0x00, 0xC0, 0x4F, 0xD4, 0x46, 0x77)
#define VEA_IID_ASSET_ICON VEA_GUID_INIT(0x91432B40u, 0x3DCE, 0x11D0, 0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08)
#define VEA_IID_PATHS VEA_GUID_INIT(0x1C292400u, 0x1A7C, 0x11D2, 0xA7, 0x18, 0x00, 0xA0, 0xC9, 0x8B, 0x9F, 0xF5)
/* The host's sprite services, one instance per actor, and its interfaces. */
#define VEA_CLSID_SPRITE_SERVICES VEA_GUID_INIT(0x84E8B62Au, 0xD128, 0x11CF, 0x93, 0xB4, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0)
#define VEA_IID_SPRITE_CALLBACK VEA_GUID_INIT(0x8F274464u, 0xD126, 0x11CF, 0xB7, 0x0A, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0)
#define VEA_IID_SPRITE_EVENTS VEA_GUID_INIT(0x50A45060u, 0x473C, 0x11D0, 0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08)
/* The optional viewer: a class a Plux may supply, started with the host. */
#define VEA_CLSID_VIEWER VEA_GUID_INIT(0xE534E6DEu, 0xD44D, 0x11CF, 0xA0, 0xED, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0)
#define VEA_IID_VIEWER VEA_GUID_INIT(0xBB5165EAu, 0xD44D, 0x11CF, 0x81, 0x47, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0)
/* A stream on a local file, supplied by a plug-in: opened (slot 6) with the
   host path of a located file, NUL-terminated, and 1 (read); slot 24 with
   a buffer size gives its byte stream (IVeaStream, reference added). */
#define VEA_CLSID_LOCAL_FILE VEA_GUID_INIT(0xAC721BD9u, 0x0015, 0x3F3E, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3)
#define VEA_IID_LOCAL_FILE VEA_GUID_INIT(0xAC6B6FA2u, 0x000E, 0x3DD0, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3)

/* The local-file stream class {AC721BD9...}, supplied by a plug-in. */
typedef struct IVeaLocalFile IVeaLocalFile;
typedef struct IVeaLocalFileVtbl {
    VEA_IFACE_HEAD(IVeaLocalFile);
    VeaResult (*Reserved3[3])(IVeaLocalFile* self);
    /* mode 1: reading. */
    VeaResult (*Open)(IVeaLocalFile* self, const char* host_path, int32_t mode);
    VeaResult (*Reserved7[17])(IVeaLocalFile* self);
    VeaResult (*GetStream)(IVeaLocalFile* self, uint32_t buffer_size, IVeaStream** out);
} IVeaLocalFileVtbl;
struct IVeaLocalFile { const IVeaLocalFileVtbl* vt; };

/* The viewer: started with the host and stopped at shut-down.  Its other
   slots (5-20) serve the media players. */
typedef struct IVeaViewer IVeaViewer;
typedef struct IVeaViewerVtbl {
    VEA_IFACE_HEAD(IVeaViewer);
    VeaResult (*Start)(IVeaViewer* self);
    VeaResult (*Stop)(IVeaViewer* self);
    VeaResult (*Reserved5[16])(IVeaViewer* self);
} IVeaViewerVtbl;
struct IVeaViewer { const IVeaViewerVtbl* vt; };

#define VEA_E_NO_ICON ((VeaResult)0x80041375u)          /* the asset's icon cannot be told */
#define VEA_E_NO_DISPLAY_OBJECT ((VeaResult)0x800407D2u)
#define VEA_E_TYPE_UNKNOWN ((VeaResult)0x800407D3u)     /* an asset type nobody registered */
#define VEA_E_BAD_FORMAT ((VeaResult)0x800412C2u)       /* data its reader cannot decode (an encoding it
                                                           lacks, or damaged); the player's error 8012 */
#define VEA_E_NO_PROPERTY ((VeaResult)0x800407D5u)      /* an asset or actor without that property */
#define VEA_E_DATA_TOO_LARGE ((VeaResult)0x800413CBu)   /* stored properties over 65498 bytes */
#define VEA_E_NO_CONTENT ((VeaResult)0x800413CCu)       /* no store object for the media data */

/* The notice an asset gets when a watched property of its icon changes:
   data points to this record. */
#define VEA_NOTICE_PROPERTY 0x10001
typedef struct VeaPropertyNotice {
    uint32_t number;              /* 1..100 */
    const struct VeaValue* value; /* lent for the call */
} VeaPropertyNotice;

typedef struct IVeaActor IVeaActor;

/* An asset.  Rectangles are four int32 words: top, left, bottom, right
   (the low 16 bits of each are used, sign-extended).  Sizes of -1 mean
   "not known".  Values handed in are lent; values handed out become the
   host's. */
typedef struct IVeaAsset IVeaAsset;
typedef struct IVeaAssetVtbl {
    VEA_IFACE_HEAD(IVeaAsset);
    VeaResult (*GetProperty)(IVeaAsset* self, uint32_t symbol, VeaValue* out);
    VeaResult (*SetProperty)(IVeaAsset* self, uint32_t symbol, const VeaValue* value);
    /* values[0] is reserved (empty); the arguments follow. */
    VeaResult (*CallFunction)(IVeaAsset* self, uint32_t symbol, int32_t count, const VeaValue* values,
                              VeaValue* out);
    /* The host's services (VEA_IID_ASSET_CALLBACK2); a reference to keep. */
    VeaResult (*SetServices)(IVeaAsset* self, VeaUnknown* services);
    VeaResult (*Notify)(IVeaAsset* self, uint32_t code, void* data);
    VeaResult (*GetBounds)(IVeaAsset* self, int32_t* rect);
    VeaResult (*Initialise)(IVeaAsset* self, int32_t argument);
    VeaResult (*SaveMedia)(IVeaAsset* self, IVeaStream* stream);
    VeaResult (*LoadMedia)(IVeaAsset* self, IVeaStream* stream);
    VeaResult (*FreeMedia)(IVeaAsset* self);
    VeaResult (*GetMediaSize)(IVeaAsset* self, int32_t* out);
    VeaResult (*GetMediaSaveSize)(IVeaAsset* self, int32_t* out);
    VeaResult (*SaveProperties)(IVeaAsset* self, IVeaStream* stream);
    VeaResult (*LoadProperties)(IVeaAsset* self, IVeaStream* stream);
    VeaResult (*FreeProperties)(IVeaAsset* self);
    VeaResult (*Reserved18)(IVeaAsset* self);
    VeaResult (*GetPropertiesSaveSize)(IVeaAsset* self, int32_t* out);
    VeaResult (*NewActor)(IVeaAsset* self, IVeaActor** out);
} IVeaAssetVtbl;
struct IVeaAsset { const IVeaAssetVtbl* vt; };

/* The capability record of an actor (16 bytes).  flags: 0x01 idle notices
   and drawing at each step, 0x02 mouse events, 0x04 keyboard focus and
   keys, 0x10 notices 18-20, 0x20 pause and resume notices, 0x40 creation
   and deletion notices (14 and 15), 0x80 step events; bit 0 of quiet: no
   animation steps unless flags hold 0x01 or 0x80; a drawing method of 2
   draws directly into the window. */
typedef struct VeaActorCaps {
    uint8_t flags;
    uint8_t reserved1[3];
    uint8_t quiet;
    uint8_t reserved5[3];
    int32_t draw_method_a;
    int32_t draw_method_b;
} VeaActorCaps;

/* The information record (92 bytes) handed with every actor call: the
   object's rectangle (top, left, bottom, right), its level (2 direct, 1
   not), options, ink, foreground and background colours {r, g, b, 1}, the
   window state (1 when the main window runs, and 1), then zero. */
typedef struct VeaSpriteInfo {
    int32_t rect[4];
    int32_t level;
    int32_t options;
    int32_t ink;
    uint8_t fore[4];
    uint8_t back[4];
    int32_t window_state[2];
    int32_t reserved[12];
} VeaSpriteInfo;

/* The event record: kind, 0, pointer y and x in window coordinates, tick
   count, character, modifiers (1 Shift, 4 Alt, 10 Control), key code, 0;
   then, for event 0, a graphics context over the presentation window
   (lent for the call). */
typedef struct VeaSpriteEvent {
    int32_t kind;
    int32_t reserved1;
    int32_t y;
    int32_t x;
    uint32_t ticks;
    int32_t character;
    int32_t modifiers;
    int32_t key_code;
    int32_t reserved8;
    IVeaGraphicsContext* context;
} VeaSpriteEvent;

/* A sprite actor: one showing of an asset. */
typedef struct IVeaActorVtbl {
    VEA_IFACE_HEAD(IVeaActor);
    VeaResult (*GetProperty)(IVeaActor* self, uint32_t symbol, VeaValue* out);
    VeaResult (*SetProperty)(IVeaActor* self, uint32_t symbol, const VeaValue* value);
    VeaResult (*CallMethod)(IVeaActor* self, uint32_t symbol, int32_t count, const VeaValue* values, VeaValue* out);
    /* The host's sprite services (VEA_IID_SPRITE_CALLBACK); a reference to keep. */
    VeaResult (*SetServices)(IVeaActor* self, VeaUnknown* services);
    VeaResult (*Notice)(IVeaActor* self, int32_t code, intptr_t argument);
    VeaResult (*GetCaps)(IVeaActor* self, VeaActorCaps* out);
    /* The region through which the actor reports what it changed (lent). */
    VeaResult (*UpdateRegion)(IVeaActor* self, const VeaSpriteInfo* info, IVeaUpdateRegion* region);
    /* *hit non-zero when the point (y, x) lies on the actor. */
    VeaResult (*HitTest)(IVeaActor* self, const VeaSpriteInfo* info, const int32_t* point, int32_t* hit);
    VeaResult (*Draw)(IVeaActor* self, const VeaSpriteInfo* info, IVeaGraphicsContext* context);
    VeaResult (*Event)(IVeaActor* self, const VeaSpriteInfo* info, const VeaSpriteEvent* event, int32_t* handled);
} IVeaActorVtbl;
struct IVeaActor { const IVeaActorVtbl* vt; };

/* The asset services. */
typedef struct IVeaAssetCallback2 IVeaAssetCallback2;
typedef struct IVeaAssetCallback2Vtbl {
    VEA_IFACE_HEAD(IVeaAssetCallback2);
    VeaResult (*GetChangeFlags)(IVeaAssetCallback2* self, uint32_t* out);
    /* Bits: 1 the media data changed, 2 the properties changed. */
    VeaResult (*MarkChanged)(IVeaAssetCallback2* self, uint32_t bits);
    VeaResult (*TellActors)(IVeaAssetCallback2* self, int32_t code, intptr_t argument);
    VeaResult (*ForgetBounds)(IVeaAssetCallback2* self);
    VeaResult (*ReloadMedia)(IVeaAssetCallback2* self);
    VeaResult (*UnloadMedia)(IVeaAssetCallback2* self);
} IVeaAssetCallback2Vtbl;
struct IVeaAssetCallback2 { const IVeaAssetCallback2Vtbl* vt; };

typedef struct IVeaAssetBinding IVeaAssetBinding;
typedef struct IVeaAssetBindingVtbl {
    VEA_IFACE_HEAD(IVeaAssetBinding);
    VeaResult (*Bind)(IVeaAssetBinding* self, void* wrapper);
} IVeaAssetBindingVtbl;
struct IVeaAssetBinding { const IVeaAssetBindingVtbl* vt; };

/* Properties 1..100 of the asset's icon. */
typedef struct IVeaAssetIcon IVeaAssetIcon;
typedef struct IVeaAssetIconVtbl {
    VEA_IFACE_HEAD(IVeaAssetIcon);
    VeaResult (*GetIcon)(IVeaAssetIcon* self, int32_t* out);
    VEA_NA5(IVeaAssetIcon, Reserved4);
    VEA_NA2(IVeaAssetIcon, Reserved5);
    VEA_NA3(IVeaAssetIcon, Reserved6);
    VEA_NA1(IVeaAssetIcon, Reserved7);
    VeaResult (*GetProperty)(IVeaAssetIcon* self, int32_t number, VeaValue* out);
    /* Changes reach the asset's Notify as VEA_NOTICE_PROPERTY. */
    VeaResult (*WatchProperty)(IVeaAssetIcon* self, int32_t number, const VeaValue* initial);
    VeaResult (*StopWatching)(IVeaAssetIcon* self, int32_t number);
} IVeaAssetIconVtbl;
struct IVeaAssetIcon { const IVeaAssetIconVtbl* vt; };

/* The asset's external media file.  A "file object" answers its path's
   length at its slot 18 and the path (into a buffer of the size given) at
   slot 19; a stream object opens a path at its slot 3 (path, kind, 0, 0),
   kind 4 for a URL and -1 for a file. */
typedef struct IVeaPaths IVeaPaths;
typedef struct IVeaPathsVtbl {
    VEA_IFACE_HEAD(IVeaPaths);
    VeaResult (*OpenNamed)(IVeaPaths* self, VeaUnknown* file, void* unused, VeaUnknown* stream);
    VeaResult (*SetExternalFile)(IVeaPaths* self, VeaUnknown* file);
    VeaResult (*OpenExternalFile)(IVeaPaths* self, VeaUnknown* stream);
    VeaResult (*OpenExternalFile2)(IVeaPaths* self, VeaUnknown* stream);
    VeaResult (*Ignored7)(IVeaPaths* self, int32_t on);
    int32_t (*HasExternalFile)(IVeaPaths* self);
    VeaResult (*OpenExternalUrl)(IVeaPaths* self, IVeaStream** out);
    VeaResult (*Ignored10)(IVeaPaths* self, void* a, void* b, void* c, void* d);
    VeaResult (*SetFlag)(IVeaPaths* self, int32_t on);
    int32_t (*GetFlag)(IVeaPaths* self);
} IVeaPathsVtbl;
struct IVeaPaths { const IVeaPathsVtbl* vt; };

/* The sprite services. */
typedef struct IVeaSpriteCallback IVeaSpriteCallback;
typedef struct IVeaSpriteCallbackVtbl {
    VEA_IFACE_HEAD(IVeaSpriteCallback);
    VeaResult (*Redraw)(IVeaSpriteCallback* self);
    VeaResult (*BoundsChanged)(IVeaSpriteCallback* self);
    VeaResult (*NotifyAsset)(IVeaSpriteCallback* self, uint32_t code, void* data);
    VeaResult (*BindAsset)(IVeaSpriteCallback* self, IVeaAsset* asset);
    VeaResult (*BindSprite)(IVeaSpriteCallback* self, uint32_t display_object);
} IVeaSpriteCallbackVtbl;
struct IVeaSpriteCallback { const IVeaSpriteCallbackVtbl* vt; };

typedef struct IVeaSpriteEvents IVeaSpriteEvents;
typedef struct IVeaSpriteEventsVtbl {
    VEA_IFACE_HEAD(IVeaSpriteEvents);
    VeaResult (*GetPiece)(IVeaSpriteEvents* self, IVeaPiece** out);
    VeaResult (*SendEvent)(IVeaSpriteEvents* self, uint32_t event_symbol, int32_t count, const VeaValue* args);
    VeaResult (*SendEventReply)(IVeaSpriteEvents* self, uint32_t event_symbol, int32_t count, const VeaValue* args,
                                int32_t reference);
} IVeaSpriteEventsVtbl;
struct IVeaSpriteEvents { const IVeaSpriteEventsVtbl* vt; };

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
VEA_STATIC_ASSERT(sizeof(VeaValue) == 8, "value");
VEA_STATIC_ASSERT(offsetof(VeaInterface, owner) == VEA_PTR, "interface object");
VEA_STATIC_ASSERT(offsetof(VeaInterface, refs) == 2 * VEA_PTR, "interface object");
VEA_STATIC_ASSERT(offsetof(IVeaUtilitiesVtbl, StringToSymbol) == 8 * VEA_PTR, "utilities");
VEA_STATIC_ASSERT(offsetof(IVeaUtilitiesVtbl, NewGraphicsContext) == 29 * VEA_PTR, "utilities");
VEA_STATIC_ASSERT(offsetof(IVeaUtilitiesVtbl, ModalDialog) == 41 * VEA_PTR, "utilities");
VEA_STATIC_ASSERT(sizeof(IVeaUtilitiesVtbl) == 48 * VEA_PTR, "utilities");
VEA_STATIC_ASSERT(sizeof(IVeaDrawServicesVtbl) == 11 * VEA_PTR, "draw services");
VEA_STATIC_ASSERT(sizeof(IVeaWindowsVtbl) == 14 * VEA_PTR, "windows");
VEA_STATIC_ASSERT(sizeof(IVeaDialogsVtbl) == 8 * VEA_PTR, "dialogs");
VEA_STATIC_ASSERT(sizeof(IVeaPieceVtbl) == 16 * VEA_PTR, "piece");
VEA_STATIC_ASSERT(offsetof(IVeaNetVtbl, Stop) == 6 * VEA_PTR, "net");
VEA_STATIC_ASSERT(offsetof(IVeaNetWorkVtbl, Work) == 4 * VEA_PTR, "net work");
VEA_STATIC_ASSERT(sizeof(IVeaTransferCallbackVtbl) == 7 * VEA_PTR, "transfer callback");
VEA_STATIC_ASSERT(sizeof(IVeaDownloadStatusVtbl) == 5 * VEA_PTR, "download status");
VEA_STATIC_ASSERT(offsetof(VeaList, head) == 2 * VEA_PTR + 8 - (VEA_PTR == 4 ? 4 : 0), "list");
VEA_STATIC_ASSERT(offsetof(VeaDrawTarget, word2) == 8, "draw target");
VEA_STATIC_ASSERT(sizeof(VeaDrawTarget) == 8 + 3 * VEA_PTR, "draw target");
VEA_STATIC_ASSERT(sizeof(VeaBlitColours) == 8, "colour record");
VEA_STATIC_ASSERT(sizeof(VeaTransitionSetting) == 20, "transition setting");
VEA_STATIC_ASSERT(offsetof(IVeaTransitionVtbl, LoadParameters) == 16 * VEA_PTR, "transition slots");
VEA_STATIC_ASSERT(offsetof(IVeaTransitionVtbl, Prepare) == 20 * VEA_PTR, "transition slots");

VEA_STATIC_ASSERT(sizeof(VeaActorCaps) == 16, "capability record");
VEA_STATIC_ASSERT(offsetof(IVeaLocalFileVtbl, Open) == 6 * VEA_PTR, "local file");
VEA_STATIC_ASSERT(offsetof(IVeaLocalFileVtbl, GetStream) == 24 * VEA_PTR, "local file");
VEA_STATIC_ASSERT(sizeof(VeaSpriteInfo) == 92, "information record");
VEA_STATIC_ASSERT(offsetof(VeaSpriteInfo, window_state) == 36, "information record");
VEA_STATIC_ASSERT(offsetof(VeaSpriteEvent, context) == (VEA_PTR == 8 ? 40 : 36), "event record");
VEA_STATIC_ASSERT(offsetof(IVeaAssetVtbl, Reserved18) == 18 * VEA_PTR, "asset slots");
VEA_STATIC_ASSERT(offsetof(IVeaAssetVtbl, NewActor) == 20 * VEA_PTR, "asset slots");
VEA_STATIC_ASSERT(offsetof(IVeaActorVtbl, Event) == 12 * VEA_PTR, "actor slots");
VEA_STATIC_ASSERT(sizeof(IVeaAssetCallback2Vtbl) == 9 * VEA_PTR, "asset callback");
VEA_STATIC_ASSERT(sizeof(IVeaAssetIconVtbl) == 11 * VEA_PTR, "asset icon");
VEA_STATIC_ASSERT(sizeof(IVeaPathsVtbl) == 13 * VEA_PTR, "paths");
VEA_STATIC_ASSERT(sizeof(IVeaSpriteCallbackVtbl) == 8 * VEA_PTR, "sprite callback");
VEA_STATIC_ASSERT(sizeof(IVeaSpriteEventsVtbl) == 6 * VEA_PTR, "sprite events");

VEA_STATIC_ASSERT(offsetof(VeaCallRecord, reserved) == VEA_PTR, "call record");
VEA_STATIC_ASSERT(offsetof(VeaCallRecord, method) == VEA_PTR + 4, "call record");
VEA_STATIC_ASSERT(offsetof(VeaCallRecord, result) == VEA_PTR + 8, "call record");
VEA_STATIC_ASSERT(offsetof(VeaCallRecord, argc) == VEA_PTR + 16, "call record");
VEA_STATIC_ASSERT(offsetof(VeaCallRecord, argv) == (VEA_PTR == 8 ? 32 : 24), "call record");
#ifdef __cplusplus
}
#endif

#endif /* VEA_H */
