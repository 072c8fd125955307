// The Plux cache manager: owns the registration cache, brings it up to
// date with what a scan finds (files added, vanished ones dropped, a
// library node per Plux), runs the registrations that must run and applies
// load options; afterwards it lists files, Plux and registrations and makes
// the instances registrations stand for.
#include "plugin/pluxmgr.h"

#include <cstring>
#include <string>

#include "plugin/pluxcache.h"
#include "plugin/pluxlib.h"
#include "plugin/veakalloc.h"
#include "plugin/veakdict.h"
#include "plugin/veakfind.h"
#include "plugin/veakrt.h"
#include "plugin/veakshell.h"
#include "plugin/veaksym.h"

namespace {

const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
const VeaGuid kIidManager = VEA_IID_PLUX_MANAGER;
const VeaGuid kIidRegistration = VEA_IID_REGISTRATION;
const VeaGuid kIidSetup = VEA_IID_REGISTRATION_SETUP;
const VeaGuid kIidLoadControl = VEA_IID_LOAD_CONTROL;

// The interface pointer and the manager share one address, cast this way here and back again in
// make, so a VeaPluxManager that did not come from make must not reach these functions.
PluxCacheManager* self_of(VeaPluxManager* p) { return reinterpret_cast<PluxCacheManager*>(p); }

// Walks a list until fn returns something other than VEA_OK and hands that result back. A null
// list counts as empty, so callers pass plux_get_list results straight in. A search can therefore
// end early by returning an error code of its own choice.
template <typename F>
VeaResult each(VeaList* list, F fn) {
    if (!list) return VEA_OK;
    VeaListIter it{};
    for (list->vt->First(list, &it); it.current; list->vt->Next(list, &it))
        if (VeaResult r = fn(it.current)) return r;
    return VEA_OK;
}

// "DirSpec" followed by "FileName"; no path for an empty name.
VeaResult full_path(VeaDict* folder, VeaDict* file, char* buffer, uint32_t size) {
    char dir[VEAK_PATH_MAX], name[VEAK_PATH_MAX];
    plux_get_text(folder, pluxkey::DirSpec, VEA_TYPE_BYTES, dir, sizeof dir);
    plux_get_text(file, pluxkey::FileName, VEA_TYPE_TEXT, name, sizeof name);
    if (size) buffer[0] = 0;
    if (!name[0]) return VEA_E_NOT_FOUND;
    size_t dl = std::strlen(dir), nl = std::strlen(name);
    // The ending zero counts too: a 7-character folder and a 5-character name need 13 bytes, so a
    // size of 12 gives VEA_E_SIZE and leaves the buffer an empty string.
    if (dl + nl + 1 > size) return VEA_E_SIZE;
    std::memcpy(buffer, dir, dl);
    std::memcpy(buffer + dl, name, nl + 1);
    return VEA_OK;
}

// A file record holds its name but not its folder, so the folder is found by asking each folder's
// FileList for the record. The cost grows with the number of folders. Returns null when no list
// holds the file.
VeaDict* folder_of(PluxCacheManager* m, VeaDict* file) {
    VeaDict* found = nullptr;
    each(m->root, [&](VeaDict* folder) {
        VeaList* files = plux_get_list(folder, pluxkey::FileList);
        int32_t at = -1;
        // Both tests are needed: the call must succeed and must also have set a real position, as
        // -1 is the starting value for "not there".
        if (files && files->vt->IndexOf(files, file, &at) == VEA_OK && at >= 0) {
            found = folder;
            return VEA_E_DUPLICATE;   // stops the walk
        }
        return VEA_OK;
    });
    return found;
}

// Null stands for three cases alike: no index, no entry for the path, and an entry whose value was
// set to null by mg_remove_file.
VeaDict* index_lookup(PluxCacheManager* m, const char* path) {
    uintptr_t value = 0;
    if (!m->index || !veak_sym_index_of(m->index, path ? path : "", &value)) return nullptr;
    return reinterpret_cast<VeaDict*>(value);
}

// Stores the record's bare address without taking a reference, so an entry must be cleared or the
// index freed before its file record goes. The key length includes the ending zero.
VeaResult index_set(PluxCacheManager* m, const char* path, VeaDict* file) {
    const char* p = path ? path : "";
    return veak_sym_set_value(m->index, p, static_cast<int32_t>(std::strlen(p) + 1), reinterpret_cast<uintptr_t>(file))
               ? VEA_OK
               : VEA_E_OUT_OF_MEMORY;
}

// Reads the callback through the current runtime, which mg_reconcile may replace, and gives null
// when the manager has no runtime.
VeaRuntimeCallback* callback_of(PluxCacheManager* m) { return m->runtime ? m->runtime->callback : nullptr; }

// ---- slots 0-2 ----------------------------------------------------------------------

VeaResult mg_query(VeaPluxManager* p, const VeaGuid* iid, void** out) {
    if (!out) return VEA_E_INVALID_ARG;
    if (iid && (veak_guid_equal(iid, &kIidUnknown) || veak_guid_equal(iid, &kIidManager))) {
        ++self_of(p)->refs;
        *out = p;
        return VEA_OK;
    }
    *out = nullptr;
    return VEA_E_NO_INTERFACE;
}

uint32_t mg_add_ref(VeaPluxManager* p) { return ++self_of(p)->refs; }

// Empties the tree, then gives up the root list and the path index. It serves both the last
// release and the runtime's hook, so the manager may outlive its tree; with root null the
// enumerations simply find nothing.
void drop_tree(VeaPluxManager* p) {
    PluxCacheManager* m = self_of(p);
    plux_tree_clear(m);
    if (VeaList* root = m->root) {
        // The field is cleared before the release, so nothing that runs during the release can
        // reach the list through the manager.
        m->root = nullptr;
        root->vt->Release(root);
    }
    veak_sym_free(&m->index);
}

uint32_t mg_release(VeaPluxManager* p) {
    PluxCacheManager* m = self_of(p);
    if (--m->refs != 0) return m->refs;
    drop_tree(p);
    // The table is swapped while the memory still belongs to the manager, so it has to come before
    // the free.
    m->vt = veak_manager_dead_table();
    veak_shell_free(m);
    return 0;
}

// ---- enumerations ---------------------------------------------------------------------

VeaResult mg_enum_files(VeaPluxManager* p, VeaEnumFilesFn fn, void* data) {
    PluxCacheManager* m = self_of(p);
    // A file whose path cannot be built is still reported, with a null path and zeros for date and
    // type, so a callback must check the path before using it. Any result but VEA_OK from the
    // callback ends the whole enumeration.
    return each(m->root, [&](VeaDict* folder) {
        return each(plux_get_list(folder, pluxkey::FileList), [&](VeaDict* file) {
            char path[VEAK_PATH_MAX];
            if (full_path(folder, file, path, sizeof path) != VEA_OK)
                return fn(file, nullptr, 0, 0, 0, data);
            // The date is one 64-bit value handed over as two halves, low first; mg_add_file joins
            // them again in the same order.
            auto date = static_cast<uint64_t>(plux_get_date(file));
            return fn(file, path, static_cast<uint32_t>(date), static_cast<uint32_t>(date >> 32),
                      plux_get_int(file, pluxkey::OsType), data);
        });
    });
}

// Goes down root, FileList and PluxList, calling fn on each Plux record. A failing fn ends all
// three levels, because each inner walk returns its result to the outer one.
template <typename F>
VeaResult each_plux(PluxCacheManager* m, F fn) {
    return each(m->root, [&](VeaDict* folder) {
        return each(plux_get_list(folder, pluxkey::FileList),
                    [&](VeaDict* file) { return each(plux_get_list(file, pluxkey::PluxList), fn); });
    });
}

VeaResult mg_enum_plux(VeaPluxManager* p, VeaEnumPluxFn fn, void* data) {
    return each_plux(self_of(p), [&](VeaDict* plux) { return fn(plux, data); });
}

VeaResult mg_enum_registrations(VeaPluxManager* p, VeaEnumRegistrationsFn fn, void* data) {
    return each_plux(self_of(p), [&](VeaDict* plux) {
        return each(plux_get_list(plux, pluxkey::RegList), [&](VeaDict* reg) {
            VeaGuid c, i;
            plux_get_guid(reg, pluxkey::ClassId, &c);
            plux_get_guid(reg, pluxkey::InterfaceId, &i);
            return fn(reg, &c, &i, data);
        });
    });
}

// ---- registrations ----------------------------------------------------------------

VeaResult mg_set_always(VeaPluxManager*, VeaDict* plux) {
    if (!plux || !plux_get_object(plux, pluxkey::PluxRef)) return VEA_E_INVALID_ARG;
    return plux_put_flag(plux, pluxkey::Always, 1);
}

// The new record joins RegList before its ids are written, so a failed write takes it out again
// and no registration with half its ids stays behind. The pointer given in out is the list's
// record, with no reference added for the caller.
VeaResult mg_add_registration(VeaPluxManager* p, VeaDict* plux, const VeaGuid* class_id, const VeaGuid* iid,
                              VeaDict** out) {
    if (out) *out = nullptr;
    if (!plux || !class_id || !iid || !plux_get_object(plux, pluxkey::PluxRef)) return VEA_E_INVALID_ARG;
    VeaList* list = plux_list_of(plux, pluxkey::RegList);
    if (!list) return VEA_E_OUT_OF_MEMORY;
    VeaDict* reg = nullptr;
    if (VeaResult r = plux_new_record(self_of(p), list, PLUX_CAP_REG, &reg)) return r;
    VeaResult r = plux_put_guid(reg, pluxkey::ClassId, class_id);
    if (!r) r = plux_put_guid(reg, pluxkey::InterfaceId, iid);
    if (r) {
        list->vt->Remove(list, reg);
        return r;
    }
    if (out) *out = reg;
    return VEA_OK;
}

// Makes a fresh instance at each call and passes its one reference to the caller. A null iid means
// the interface named in the registration itself.
VeaResult mg_new_instance(VeaPluxManager* p, VeaDict* reg, const VeaGuid* iid, void** out) {
    *out = nullptr;
    VeaRuntimeCallback* cb = callback_of(self_of(p));
    if (!reg || !cb) return VEA_E_INVALID_ARG;
    VeaGuid c, own;
    plux_get_guid(reg, pluxkey::ClassId, &c);
    plux_get_guid(reg, pluxkey::InterfaceId, &own);
    void* inst = nullptr;
    if (VeaResult r = cb->vt->CreateInstance(cb, &c, iid ? iid : &own, &inst)) return r;
    if (!inst) return VEA_E_NO_CLASS;
    VeaUnknown* u = static_cast<VeaUnknown*>(inst);
    void* setup = nullptr;
    // An instance that offers the setup interface is told which registration it stands for before
    // the caller sees it. One that does not offer it is returned as it is; one that refuses the
    // registration is released and its error returned.
    if (u->vt->QueryInterface(u, &kIidSetup, &setup) == VEA_OK && setup) {
        auto* s = static_cast<VeaRegistrationSetup*>(setup);
        VeaResult r = s->vt->SetRegistration(s, reg);
        s->vt->Release(s);
        if (r) {
            u->vt->Release(u);
            return r;
        }
    }
    *out = inst;
    return VEA_OK;
}

// Unlike mg_new_instance, this shares one instance per registration: the first call stores it
// under Saved, and later calls only query that object for the interface wanted.
VeaResult mg_get_instance(VeaPluxManager* p, VeaDict* reg, const VeaGuid* iid, void** out) {
    *out = nullptr;
    if (!reg) return VEA_E_INVALID_ARG;
    if (auto* kept = static_cast<VeaUnknown*>(plux_get_object(reg, pluxkey::Saved))) {
        VeaGuid own;
        plux_get_guid(reg, pluxkey::InterfaceId, &own);
        return kept->vt->QueryInterface(kept, iid ? iid : &own, out);
    }
    if (VeaResult r = mg_new_instance(p, reg, iid, out)) return r;
    auto* u = static_cast<VeaUnknown*>(*out);
    void* unknown = nullptr;
    // What is stored is the object's base interface, not the one the caller asked for, so later
    // calls may ask for a different one. If this query fails, the caller still gets the instance,
    // and the next call makes another.
    if (u->vt->QueryInterface(u, &kIidUnknown, &unknown) == VEA_OK && unknown) {
        plux_put_object(reg, pluxkey::Saved, unknown);   // the record holds its own reference
        static_cast<VeaUnknown*>(unknown)->vt->Release(static_cast<VeaUnknown*>(unknown));
    }
    return VEA_OK;
}

// Acts only on a Plux that mg_reconcile marked with Needs; for others it returns VEA_OK without
// making anything. The registration object receives the manager and the Plux record, which are
// what mg_add_registration takes.
VeaResult mg_run_registration(VeaPluxManager* p, VeaDict* plux, const VeaGuid* class_id) {
    if (!plux || !plux_get_flag(plux, pluxkey::Needs)) return VEA_OK;
    VeaRuntimeCallback* cb = callback_of(self_of(p));
    if (!cb) return VEA_E_NOT_READY;
    void* inst = nullptr;
    if (VeaResult r = cb->vt->CreateInstance(cb, class_id, &kIidRegistration, &inst)) return r;
    if (!inst) return VEA_E_NO_CLASS;
    auto* reg = static_cast<VeaRegistration*>(inst);
    VeaResult r = reg->vt->Register(reg, p, plux);
    reg->vt->Release(reg);
    if (r != VEA_OK) {
        // A failed Register leaves no partial list: what it had added is cleared. CalledOnce stays
        // as it was, and the caller still gets VEA_OK, so one Plux's failure does not look like a
        // failure of the manager.
        if (VeaList* l = plux_get_list(plux, pluxkey::RegList)) l->vt->Clear(l);
    } else {
        plux_put_flag(plux, pluxkey::CalledOnce, 1);
    }
    return VEA_OK;
}

// Copies cached load options to the library nodes, so it needs the nodes that mg_reconcile
// attaches; a Plux without one is passed over. The options are read from registrations whose
// interface id is the load-control one.
VeaResult mg_apply_load_options(VeaPluxManager* p) {
    return each_plux(self_of(p), [](VeaDict* plux) {
        auto* node = static_cast<PluxLibrary*>(plux_get_object(plux, pluxkey::PluxRef));
        if (!node) return VEA_OK;
        return each(plux_get_list(plux, pluxkey::RegList), [node](VeaDict* reg) {
            VeaGuid i;
            plux_get_guid(reg, pluxkey::InterfaceId, &i);
            if (veak_guid_equal(&i, &kIidLoadControl))
                node->vt->SetLoadOptions(node, static_cast<uint32_t>(plux_get_int(reg, pluxkey::LoadOptions)));
            return VEA_OK;
        });
    });
}

// ---- files ------------------------------------------------------------------------

VeaResult mg_rebuild_index(VeaPluxManager* p) {
    PluxCacheManager* m = self_of(p);
    veak_sym_free(&m->index);
    if (VeaResult r = veak_sym_new(&m->index)) return r;
    return each(m->root, [&](VeaDict* folder) {
        return each(plux_get_list(folder, pluxkey::FileList), [&](VeaDict* file) {
            char path[VEAK_PATH_MAX];
            bool has = full_path(folder, file, path, sizeof path) == VEA_OK;
            return index_set(m, has ? path : nullptr, file);
        });
    });
}

VeaResult fill_file(VeaDict* file, const char* path, int64_t date, int32_t type) {
    const char* slash = path ? std::strrchr(path, '\\') : nullptr;
    // Only the part after the last backslash is kept, since the folder record holds the rest:
    // C:\app\x.dll is stored here as x.dll.
    const char* name = !path ? "" : slash ? slash + 1 : path;
    VeaResult r = plux_put_text(file, pluxkey::FileName, VEA_TYPE_TEXT, name);
    if (!r) r = plux_put_date(file, date);
    if (!r) r = plux_put_int(file, pluxkey::OsType, type);
    return r;
}

// Folders are matched by exact, case-sensitive text, so two spellings of one directory get two
// records. A new folder whose DirSpec cannot be written is removed from the root again.
VeaDict* find_or_make_folder(PluxCacheManager* m, const std::string& dir) {
    VeaDict* found = nullptr;
    each(m->root, [&](VeaDict* folder) {
        char spec[VEAK_PATH_MAX];
        int32_t t = 0, n = 0;
        // A record without a DirSpec is skipped; otherwise it could be taken for a folder whose
        // path is empty.
        if (folder->vt->GetInfo(folder, &t, &n, pluxkey::DirSpec) != VEA_OK) return VEA_OK;
        plux_get_text(folder, pluxkey::DirSpec, VEA_TYPE_BYTES, spec, sizeof spec);
        if (dir != spec) return VEA_OK;
        found = folder;
        return VEA_E_DUPLICATE;   // stops the walk
    });
    if (found) return found;
    VeaDict* folder = nullptr;
    if (plux_new_record(m, m->root, PLUX_CAP_FOLDER, &folder) != VEA_OK) return nullptr;
    if (folder->vt->Put(folder, VEA_TYPE_BYTES, dir.c_str(), static_cast<uint32_t>(dir.size() + 1),
                        pluxkey::DirSpec) != VEA_OK) {
        m->root->vt->Remove(m->root, folder);
        return nullptr;
    }
    return folder;
}

// Records that a scan met this file: finds its record or makes one, refreshes it when the date
// calls for it, and sets Keep, without which mg_reconcile drops the file.
VeaResult mg_add_file(VeaPluxManager* p, const char* path, uint32_t low, uint32_t high, int32_t type, VeaDict** out) {
    if (out) *out = nullptr;
    PluxCacheManager* m = self_of(p);
    if (!m->index) return VEA_E_NOT_READY;
    // Paths are rebuilt in buffers of VEAK_PATH_MAX bytes, so one that would not fit with its
    // ending zero is turned away before any record is made.
    if (path && std::strlen(path) >= VEAK_PATH_MAX) return VEA_E_SIZE;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // With high 1 and low 2 the date is 4294967298.
    auto date = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    VeaDict* file = index_lookup(m, path);
    // A file that failed its scan is tried again when its date moves
    // either way: a good copy put back may well be older.
    bool changed = file && path &&
                   (plux_get_date(file) < date || (plux_get_flag(file, pluxkey::Bad) && plux_get_date(file) != date));
    // With a stored date of 100, an offered 110 counts as a change and an offered 90 does not,
    // unless the record is marked Bad. An equal date leaves the record alone in both cases.
    if (changed) {
        // The file changed: everything it held goes, its registrations too.
        plux_release_file_state(file);
        if (VeaResult r = fill_file(file, path, date, type)) return r;
        if (VeaResult r = index_set(m, path, file)) return r;
    }
    if (!file) {
        std::string dir;
        if (path) {
            const char* slash = std::strrchr(path, '\\');
            if (slash) dir.assign(path, static_cast<size_t>(slash - path + 1));
        }
        VeaDict* folder = find_or_make_folder(m, dir);
        VeaList* files = folder ? plux_list_of(folder, pluxkey::FileList) : nullptr;
        if (!files) return VEA_E_OUT_OF_MEMORY;
        if (VeaResult r = plux_new_record(m, files, PLUX_CAP_FILE, &file)) return r;
        VeaResult r = fill_file(file, path, date, type);
        if (!r) r = index_set(m, path, file);
        if (r) {
            files->vt->Remove(files, file);
            return r;
        }
    }
    if (VeaResult r = plux_put_flag(file, pluxkey::Keep, 1)) return r;
    if (out) *out = file;
    return VEA_OK;
}

// The order matters: the index entry is set to null while the record still exists, then its state
// is released, and only then does it leave the list. A later mg_add_file for the path makes a new
// record.
VeaResult mg_remove_file(VeaPluxManager* p, const char* path) {
    PluxCacheManager* m = self_of(p);
    if (!m->index) return VEA_E_NOT_READY;
    VeaDict* file = path ? index_lookup(m, path) : nullptr;
    VeaDict* folder = file ? folder_of(m, file) : nullptr;
    if (!folder) return VEA_E_NOT_FOUND;
    index_set(m, path, nullptr);
    plux_release_file_state(file);
    VeaList* files = plux_get_list(folder, pluxkey::FileList);
    return files->vt->Remove(files, file);
}

VeaResult mg_get_file_path(VeaPluxManager* p, VeaDict* file, char* buffer, uint32_t size) {
    VeaDict* folder = file ? folder_of(self_of(p), file) : nullptr;
    if (!folder) return VEA_E_INVALID_ARG;
    return full_path(folder, file, buffer, size);
}

// The node may be null: the record then waits for reconcile_plux to give it one. With a node, the
// two are tied both ways, the record through PluxRef and the node through SetPluxRecord.
VeaResult mg_add_plux(VeaPluxManager* p, VeaDict* file, PluxLibrary* node, VeaDict** out) {
    if (out) *out = nullptr;
    if (!file) return VEA_E_INVALID_ARG;
    VeaList* list = plux_list_of(file, pluxkey::PluxList);
    if (!list) return VEA_E_OUT_OF_MEMORY;
    VeaDict* plux = nullptr;
    if (VeaResult r = plux_new_record(self_of(p), list, PLUX_CAP_PLUX, &plux)) return r;
    if (node) {
        if (VeaResult r = plux_put_object(plux, pluxkey::PluxRef, node)) {
            list->vt->Remove(list, plux);
            return r;
        }
        node->vt->SetPluxRecord(node, plux);
    }
    if (out) *out = plux;
    return VEA_OK;
}

// ---- the end of a scan ----------------------------------------------------------------

VeaResult reconcile_plux(PluxCacheManager* m, VeaDict* plux, const char* path, int32_t at) {
    if (path && !plux_get_object(plux, pluxkey::PluxRef)) {
        PluxLibrary* node = nullptr;
        if (VeaResult r = plux_node_new_library(m->runtime, path, at, &node)) return r;
        VeaResult r = plux_put_object(plux, pluxkey::PluxRef, node);
        if (!r) node->vt->SetPluxRecord(node, plux);
        // Drops the creator's reference whether or not the record took the node; the runtime's
        // provider list keeps its own.
        node->vt->Release(node);
        if (r) return r;
    }
    VeaList* regs = plux_get_list(plux, pluxkey::RegList);
    // Must come before the emptiness test below. With Always set, CalledOnce clear and two cached
    // registrations, the list is cleared and Needs becomes 1; with CalledOnce set, both stay and
    // Needs becomes 0.
    if (regs && plux_get_flag(plux, pluxkey::Always) && !plux_get_flag(plux, pluxkey::CalledOnce))
        regs->vt->Clear(regs);
    VeaListIter it{};
    bool empty = !regs || (regs->vt->First(regs, &it), it.current == nullptr);
    return plux_put_flag(plux, pluxkey::Needs, empty ? 1 : 0);
}

VeaResult reconcile_file(PluxCacheManager* m, VeaDict* folder, VeaList* files, VeaDict* file) {
    if (!plux_get_flag(file, pluxkey::Keep)) {
        // Not met by this scan: only files of the scanned tree keep records,
        // so no library outside it is ever loaded from a cached path.
        plux_release_file_state(file);
        return files->vt->Remove(files, file);
    }
    char path[VEAK_PATH_MAX];
    bool has = full_path(folder, file, path, sizeof path) == VEA_OK;
    // The Plux in a file are counted once and the flag remembers it, so a file known from the
    // cache is not opened again for counting. A file where none was found, or whose path cannot be
    // built, is flagged as well.
    if (!plux_get_flag(file, pluxkey::HasPlux)) {
        int32_t count = 0;
        if (has) plux_count_in_file(m->runtime, path, plux_get_int(file, pluxkey::OsType), &count);
        for (int32_t i = 0; i < count; ++i)
            if (VeaResult r = mg_add_plux(reinterpret_cast<VeaPluxManager*>(m), file, nullptr, nullptr)) return r;
        if (VeaResult r = plux_put_flag(file, pluxkey::HasPlux, 1)) return r;
    }
    // Numbers the file's Plux from 0 in list order for the nodes made below.
    int32_t at = 0;
    return each(plux_get_list(file, pluxkey::PluxList),
                [&](VeaDict* plux) { return reconcile_plux(m, plux, has ? path : nullptr, at++); });
}

// Ends a scan: files without Keep go, the others get their Plux records, nodes and Needs flags.
// Run it after the mg_add_file calls and before mg_run_registration and mg_apply_load_options,
// which rely on those flags and nodes.
VeaResult mg_reconcile(VeaPluxManager* p, VeaRuntime* rt) {
    PluxCacheManager* m = self_of(p);
    if (rt) m->runtime = rt;
    // The index holds bare addresses of file records, and the walk below may remove some of them,
    // so it is freed first.
    veak_sym_free(&m->index);
    return each(m->root, [&](VeaDict* folder) {
        VeaList* files = plux_get_list(folder, pluxkey::FileList);
        return each(files, [&](VeaDict* file) { return reconcile_file(m, folder, files, file); });
    });
}

// ---- folders of registrations ---------------------------------------------------------

struct FolderWalk {
    PluxCacheManager* m;
    VeaEnumFolderFn fn;
    void* data;
};

// Called for a file the folder scan meets; reports one call per registration in it. Path, date and
// type come from the scan, while the Plux and registrations come from the cached tree. A file with
// no record gives VEA_E_NOT_FOUND.
VeaResult folder_file(const char* path, uint32_t low, uint32_t high, int32_t type, void* data) {
    auto* w = static_cast<FolderWalk*>(data);
    VeaDict* file = index_lookup(w->m, path);
    if (!file) return VEA_E_NOT_FOUND;
    return each(plux_get_list(file, pluxkey::PluxList), [&](VeaDict* plux) {
        return each(plux_get_list(plux, pluxkey::RegList), [&](VeaDict* reg) {
            VeaGuid c, i;
            plux_get_guid(reg, pluxkey::ClassId, &c);
            plux_get_guid(reg, pluxkey::InterfaceId, &i);
            return w->fn(file, path, low, high, type, plux, reg, &c, &i, w->data);
        });
    });
}

VeaResult mg_enum_folder(VeaPluxManager* p, const char* folder, int32_t depth, VeaEnumFolderFn fn, void* data) {
    PluxCacheManager* m = self_of(p);
    if (!fn) return VEA_E_INVALID_ARG;
    // folder_file looks its records up by path, and the index is normally gone after mg_reconcile,
    // so it is built again first.
    if (VeaResult r = mg_rebuild_index(p)) return r;
    FolderWalk w{m, fn, data};
    VeaResult r = veak_scan_folder_tree(folder, depth, folder_file, &w);
    if (r == VEA_OK) veak_sym_free(&m->index);
    return r;
}

VeaResult mg_read(VeaPluxManager* p, const char* path, VeaSymbolTable* keys) {
    return plux_cache_read(self_of(p), path, keys);
}
VeaResult mg_write(VeaPluxManager* p, const char* path, VeaSymbolTable* keys) {
    return plux_cache_write(self_of(p), path, keys);
}

// The entries are matched to the interface's slots by position alone. Several share a signature,
// such as mg_get_instance and mg_new_instance, so swapping two of those would compile and call the
// wrong one.
const VeaPluxManagerVtbl kManagerTable = {
    mg_query,         mg_add_ref,          mg_release,        mg_enum_files,        mg_enum_plux,
    mg_enum_registrations, mg_set_always,  mg_add_registration, mg_get_instance,    mg_new_instance,
    mg_enum_folder,   mg_get_file_path,    mg_read,           mg_write,             mg_rebuild_index,
    mg_add_file,      mg_remove_file,      mg_add_plux,       mg_reconcile,         mg_run_registration,
    mg_apply_load_options};

// The caller receives the first reference. If the root list cannot be made, the memory is freed
// directly rather than through mg_release, as there is no tree to drop yet.
VeaResult make(VeaRuntime* rt, VeaPluxManager** out) {
    *out = nullptr;
    auto* m = static_cast<PluxCacheManager*>(veak_shell_new(sizeof(PluxCacheManager)));
    if (!m) return VEA_E_OUT_OF_MEMORY;
    m->vt = &kManagerTable;
    m->allocator = rt->allocator;
    m->callback = rt->callback;
    m->keys = rt->keys;
    m->refs = 1;
    m->runtime = rt;
    if (!(m->root = veak_list_new(m->allocator))) {
        veak_shell_free(m);
        return VEA_E_OUT_OF_MEMORY;
    }
    *out = reinterpret_cast<VeaPluxManager*>(m);
    return VEA_OK;
}

// Pairs the making of a manager with the dropping of its tree. The second hook leaves the manager
// itself allocated; its memory goes when mg_release brings the count to zero.
const VeakManagerHooks kHooks = {make, drop_tree};

}  // namespace

const VeakManagerHooks* plux_manager_hooks() { return &kHooks; }
