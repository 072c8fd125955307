// The Plux registration cache: a tree of dictionaries owned by the cache
// manager (folders, their files, the Plux of each file and the
// registrations of each Plux), kept between runs in a cache file.
//
// The file, little-endian, items without gaps:
//   16 bytes "VeaCacheWin32_32";
//   i32 N, then N times {i32 index 1..N, i16 length L (NUL counted,
//   1..260), L bytes of the key name};
//   per folder: its dictionary, then per file its dictionary, then per Plux
//   its dictionary, its registration dictionaries and i32 -1; i32 -1 after
//   the Plux of a file; i32 -1 after the files of a folder;
//   i32 -1 after the folders.
// Dictionaries have the stored form of veakdictio.h.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

struct VeaSymbolTable;
struct VeaRuntime;

struct PluxCacheManager {
    const VeaPluxManagerVtbl* vt;
    VeaAllocator* allocator;
    VeaRuntimeCallback* callback;
    VeaSymbolTable* keys;          // the runtime's key table
    uint32_t refs;
    VeaList* root;                 // folder records
    VeaSymbolTable* index;         // full path -> file record (value word)
    VeaRuntime* runtime;
};

// Capacities of new records (the capacity is kept in the file).
constexpr int32_t PLUX_CAP_FOLDER = 1;
constexpr int32_t PLUX_CAP_FILE = 6;
constexpr int32_t PLUX_CAP_PLUX = 4;
constexpr int32_t PLUX_CAP_REG = 6;

// Key names of the records.
namespace pluxkey {
constexpr const char* DirSpec = "DirSpec";
constexpr const char* FileList = "_rt_FileDictList";
constexpr const char* FileName = "FileName";
constexpr const char* Date = "Date";
constexpr const char* OsType = "OsType";
constexpr const char* HasPlux = "FileHasPluxEntriesAdded";
constexpr const char* Keep = "_rt_KeepInCache";
constexpr const char* PluxList = "_rt_PluxDictList";
constexpr const char* Always = "AlwaysCallRegister";
constexpr const char* CalledOnce = "_rt_CalledRegisterOnceThisRun";
constexpr const char* PluxRef = "_rt_PluxRef";
constexpr const char* Needs = "_rt_NeedsRegistration";
constexpr const char* RegList = "_rt_RegDictList";
constexpr const char* ClassId = "ClassID";
constexpr const char* InterfaceId = "InterfaceID";
constexpr const char* Saved = "_rt_SavedInstance";
constexpr const char* LoadOptions = "PluxLoadControlOptions";
// The file's Plux could not be scanned (it crashed, hung or ended the
// scanning process, or could not be loaded): passed over until its date
// changes.
constexpr const char* Bad = "PluxScanFailed";
}  // namespace pluxkey

// ---- accessors: a failed get gives the default (empty text, 0, null) ----
// The text of a raw-bytes or text key into a buffer of `size`; empty when
// missing, of the wrong type, too long or not ended by its NUL.
void plux_get_text(VeaDict* d, const char* key, int32_t type, char* buffer, uint32_t size);
VeaResult plux_put_text(VeaDict* d, const char* key, int32_t type, const char* text);
uint8_t plux_get_flag(VeaDict* d, const char* key);
VeaResult plux_put_flag(VeaDict* d, const char* key, uint8_t value);
int64_t plux_get_date(VeaDict* d);
VeaResult plux_put_date(VeaDict* d, int64_t date);
int32_t plux_get_int(VeaDict* d, const char* key);
VeaResult plux_put_int(VeaDict* d, const char* key, int32_t value);
void plux_get_guid(VeaDict* d, const char* key, VeaGuid* out);
VeaResult plux_put_guid(VeaDict* d, const char* key, const VeaGuid* value);
// The object stored under a key (no reference added), or null.
void* plux_get_object(VeaDict* d, const char* key);
VeaResult plux_put_object(VeaDict* d, const char* key, void* object);
// The list under a key, or null; the get-or-make form makes and stores an
// empty one when absent.
VeaList* plux_get_list(VeaDict* d, const char* key);
VeaList* plux_list_of(VeaDict* d, const char* key);

// A new empty record at the head of the list (the list holds it).
VeaResult plux_new_record(PluxCacheManager* m, VeaList* list, int32_t capacity, VeaDict** out);
// Releases what a file record holds at run time: its Plux records, their
// nodes and registrations, and then every entry of the record.
void plux_release_file_state(VeaDict* file);
// Drops the Plux record's registrations (and the objects they hold); the
// list itself stays, empty.
void plux_clear_registrations(VeaDict* plux);
// Releases the file record's Plux records (their nodes are detached, their
// registrations dropped) and empties its Plux list; the record keeps its
// other entries.
void plux_release_plux_records(VeaDict* file);
// Calls fn on every record of the list (none for a null list); the walk is
// safe against removal of the current record.
template <typename F>
void plux_each(VeaList* list, F fn) {
    if (!list) return;
    VeaListIter it{};
    for (list->vt->First(list, &it); it.current; list->vt->Next(list, &it)) fn(it.current);
}
// Frees the whole tree, leaving an empty root list (or none when memory is
// short).
void plux_tree_clear(PluxCacheManager* m);

VeaResult plux_cache_read(PluxCacheManager* m, const char* path, VeaSymbolTable* keys);
VeaResult plux_cache_write(PluxCacheManager* m, const char* path, VeaSymbolTable* keys);
// Test switch: the cache writer fails after this many bytes (-1: never).
void plux_cache_fail_writes_after(int64_t bytes);
