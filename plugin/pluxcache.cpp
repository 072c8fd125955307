#include "plugin/pluxcache.h"

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "plugin/pluxlib.h"
#include "plugin/veakalloc.h"
#include "plugin/veakdict.h"
#include "plugin/veakdictio.h"
#include "plugin/veakstream.h"
#include "plugin/veaksym.h"
#include "platform/sys/file.h"
#include "platform/sys/folders.h"
#include "platform/sys/lasterror.h"
#include "shell/mem.h"

namespace {

const char kSignature[16] = {'V', 'e', 'a', 'C', 'a', 'c', 'h', 'e', 'W', 'i', 'n', '3', '2', '_', '3', '2'};
constexpr int32_t kBuffer = 32768;
constexpr uint32_t kEnd = 0xFFFFFFFFu;
// A stored name takes at least 7 bytes: index, length and one byte.
constexpr uint64_t kNameBytes = 7;

int64_t g_fail_after = -1;

// The mark of the check that closes a cache file this program wrote: after
// the end of the folders, "L6CK" and the CRC-32 of every byte before it.
// A file without it (as another writer makes them) is read as it is; one
// with it must match it whole.
const char kSumMark[4] = {'L', '6', 'C', 'K'};
constexpr uint32_t kSumBytes = 8;

// The CRC-32 of zlib, as the journal's records use.
uint32_t crc32_of(const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(crc32_z(0L, p, n));
}


// ---- lists ------------------------------------------------------------------------

void release_plux_state(VeaDict* plux) {
    plux_clear_registrations(plux);
    if (auto* node = static_cast<PluxLibrary*>(plux_get_object(plux, pluxkey::PluxRef)))
        node->vt->SetPluxRecord(node, nullptr);
    veak_dict_drop_type(plux, VEA_TYPE_OBJECT);
}

}  // namespace

// ---- accessors --------------------------------------------------------------------

void plux_get_text(VeaDict* d, const char* key, int32_t type, char* buffer, uint32_t size) {
    buffer[0] = 0;
    int32_t t = 0, n = 0;
    if (!d || d->vt->GetInfo(d, &t, &n, key) != VEA_OK || t != type || n < 1 || static_cast<uint32_t>(n) > size)
        return;
    if (d->vt->Get(d, type, buffer, size, key) != VEA_OK || strnlen(buffer, n) != static_cast<size_t>(n - 1))
        buffer[0] = 0;
}

VeaResult plux_put_text(VeaDict* d, const char* key, int32_t type, const char* text) {
    return d->vt->Put(d, type, text, static_cast<uint32_t>(std::strlen(text) + 1), key);
}

uint8_t plux_get_flag(VeaDict* d, const char* key) {
    uint8_t v = 0;
    if (!d || d->vt->Get(d, VEA_TYPE_FLAG, &v, 1, key) != VEA_OK) return 0;
    return v;
}

VeaResult plux_put_flag(VeaDict* d, const char* key, uint8_t value) {
    return d->vt->Put(d, VEA_TYPE_FLAG, &value, 1, key);
}

int64_t plux_get_date(VeaDict* d) {
    uint8_t b[8] = {};
    if (!d || d->vt->Get(d, VEA_TYPE_FILETIME, b, 8, pluxkey::Date) != VEA_OK) return 0;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return static_cast<int64_t>(v);
}

VeaResult plux_put_date(VeaDict* d, int64_t date) {
    uint8_t b[8];
    auto v = static_cast<uint64_t>(date);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return d->vt->Put(d, VEA_TYPE_FILETIME, b, 8, pluxkey::Date);
}

int32_t plux_get_int(VeaDict* d, const char* key) {
    int32_t v = 0;
    if (!d || d->vt->Get(d, VEA_TYPE_INT32, &v, 4, key) != VEA_OK) return 0;
    return v;
}

VeaResult plux_put_int(VeaDict* d, const char* key, int32_t value) {
    return d->vt->Put(d, VEA_TYPE_INT32, &value, 4, key);
}

void plux_get_guid(VeaDict* d, const char* key, VeaGuid* out) {
    *out = VeaGuid{};
    if (d && d->vt->Get(d, VEA_TYPE_GUID, out, sizeof *out, key) != VEA_OK) *out = VeaGuid{};
}

VeaResult plux_put_guid(VeaDict* d, const char* key, const VeaGuid* value) {
    return d->vt->Put(d, VEA_TYPE_GUID, value, sizeof *value, key);
}

void* plux_get_object(VeaDict* d, const char* key) {
    void* p = nullptr;
    if (!d || d->vt->Get(d, VEA_TYPE_OBJECT, &p, sizeof p, key) != VEA_OK) return nullptr;
    return p;
}

VeaResult plux_put_object(VeaDict* d, const char* key, void* object) {
    return d->vt->Put(d, VEA_TYPE_OBJECT, &object, sizeof object, key);
}

VeaList* plux_get_list(VeaDict* d, const char* key) { return static_cast<VeaList*>(plux_get_object(d, key)); }

VeaList* plux_list_of(VeaDict* d, const char* key) {
    if (VeaList* l = plux_get_list(d, key)) return l;
    VeaList* l = veak_list_new(d->allocator);
    if (!l) return nullptr;
    VeaResult r = plux_put_object(d, key, l);
    l->vt->Release(l);   // the record holds it now, or nobody does
    return r == VEA_OK ? l : nullptr;
}

VeaResult plux_new_record(PluxCacheManager* m, VeaList* list, int32_t capacity, VeaDict** out) {
    if (out) *out = nullptr;
    if (!list) return VEA_E_INVALID_ARG;
    VeaDict* d = veak_dict_new(m->allocator, m->keys, capacity);
    if (!d) return VEA_E_OUT_OF_MEMORY;
    VeaResult r = list->vt->Push(list, d);
    d->vt->Release(d);
    if (r != VEA_OK) return r;
    if (out) *out = d;
    return VEA_OK;
}

void plux_clear_registrations(VeaDict* plux) {
    if (VeaList* regs = plux_get_list(plux, pluxkey::RegList)) {
        plux_each(regs, [](VeaDict* reg) { veak_dict_drop_type(reg, VEA_TYPE_OBJECT); });
        regs->vt->Clear(regs);
    }
}

void plux_release_plux_records(VeaDict* file) {
    if (VeaList* pluxes = plux_get_list(file, pluxkey::PluxList)) {
        plux_each(pluxes, release_plux_state);
        pluxes->vt->Clear(pluxes);
    }
}

void plux_release_file_state(VeaDict* file) {
    plux_release_plux_records(file);
    veak_dict_clear(file);
}

void plux_tree_clear(PluxCacheManager* m) {
    if (VeaList* root = m->root) {
        m->root = nullptr;
        plux_each(root, [](VeaDict* folder) {
            plux_each(plux_get_list(folder, pluxkey::FileList), plux_release_file_state);
            veak_dict_clear(folder);
        });
        root->vt->Release(root);
    }
    m->root = veak_list_new(m->allocator);
}

void plux_cache_fail_writes_after(int64_t bytes) { g_fail_after = bytes; }

// ---- reading ----------------------------------------------------------------------

namespace {

VeaResult read_exact(VeaFileStream* s, void* b, uint32_t n) { return s->vt->Read(s, b, n); }

VeaResult read_i32(VeaFileStream* s, uint32_t* v) {
    uint8_t b[4];
    if (VeaResult r = read_exact(s, b, 4)) return r;
    *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return VEA_OK;
}

int zero_value(VeaKey key, void* data) {
    veak_sym_set_key_value(static_cast<VeaSymbolTable*>(data), key, 0);
    return 0;
}

// The key table: every name gets the index the file gives it; indices are
// 1..N and unique, names 1..260 bytes ending with their only NUL.
VeaResult read_keys(VeaFileStream* s, VeaSymbolTable* keys) {
    veak_sym_enumerate(keys, zero_value, keys);
    uint32_t n = 0;
    if (VeaResult r = read_i32(s, &n)) return r;
    uint64_t left = 0;
    if (VeaResult r = veak_stream_bytes_left(s, &left)) return r;
    if (n > 0x7FFFFFFF || n > left / kNameBytes) return VEA_E_DAMAGED;
    std::vector<bool> seen(n + 1, false);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t index = 0;
        uint8_t lb[2];
        char name[VEAK_SYM_MAX];
        if (VeaResult r = read_i32(s, &index)) return r;
        if (VeaResult r = read_exact(s, lb, 2)) return r;
        uint32_t length = lb[0] | (lb[1] << 8);
        if (index < 1 || index > n || seen[index] || length < 1 || length > VEAK_SYM_MAX) return VEA_E_DAMAGED;
        if (VeaResult r = read_exact(s, name, length)) return r;
        if (strnlen(name, length) != length - 1) return VEA_E_DAMAGED;
        seen[index] = true;
        VeaKey k = veak_sym_intern(keys, name, static_cast<int32_t>(length));
        if (!k) return VEA_E_OUT_OF_MEMORY;
        if (veak_sym_value(k) != 0) return VEA_E_DAMAGED;   // one name twice
        veak_sym_set_key_value(keys, k, index);
    }
    return VEA_OK;
}

// Reads the records of one level and pushes them on the parent's list;
// `below` reads each record's own children.  The list is put back in file
// order once its end is read.
template <typename Below>
VeaResult read_level(VeaFileStream* s, PluxCacheManager* m, VeaList* list, Below below) {
    for (;;) {
        VeaDict* d = nullptr;
        if (VeaResult r = veak_dict_read(&d, m->keys, s, m->allocator)) return r;
        if (!d) break;
        VeaResult r = list->vt->Push(list, d);
        d->vt->Release(d);
        if (r) return r;
        if ((r = below(d))) return r;
    }
    return list->vt->Reverse(list);
}

VeaResult read_child_list(VeaFileStream* s, PluxCacheManager* m, VeaDict* parent, const char* key,
                          VeaResult (*below)(VeaFileStream*, PluxCacheManager*, VeaDict*)) {
    VeaList* list = plux_list_of(parent, key);
    if (!list) return VEA_E_OUT_OF_MEMORY;
    return read_level(s, m, list, [&](VeaDict* d) { return below ? below(s, m, d) : VEA_OK; });
}

VeaResult read_plux(VeaFileStream* s, PluxCacheManager* m, VeaDict* plux) {
    return read_child_list(s, m, plux, pluxkey::RegList, nullptr);
}
VeaResult read_file(VeaFileStream* s, PluxCacheManager* m, VeaDict* file) {
    return read_child_list(s, m, file, pluxkey::PluxList, read_plux);
}
VeaResult read_folder(VeaFileStream* s, PluxCacheManager* m, VeaDict* folder) {
    return read_child_list(s, m, folder, pluxkey::FileList, read_file);
}

// True when the raw-bytes or text key is absent or a whole text.
bool text_whole(VeaDict* d, const char* key, int32_t type, bool may_be_empty) {
    int32_t t = 0, n = 0;
    if (d->vt->GetInfo(d, &t, &n, key) != VEA_OK) return may_be_empty;
    std::vector<char> b(static_cast<size_t>(n) + 1);
    if (t != type || n < 1 || d->vt->Get(d, type, b.data(), static_cast<uint32_t>(n), key) != VEA_OK) return false;
    size_t len = strnlen(b.data(), static_cast<size_t>(n));
    return len == static_cast<size_t>(n - 1) && (may_be_empty || len > 0);
}

// Records whose path texts are not whole are dropped with what they hold;
// so is a folder without a path, which only the built-in classes have.
void drop_bad_records(PluxCacheManager* m) {
    plux_each(m->root, [m](VeaDict* folder) {
        VeaList* files = plux_get_list(folder, pluxkey::FileList);
        if (!text_whole(folder, pluxkey::DirSpec, VEA_TYPE_BYTES, false)) {
            plux_each(files, plux_release_file_state);
            veak_dict_clear(folder);
            m->root->vt->Remove(m->root, folder);
            return;
        }
        plux_each(files, [files](VeaDict* file) {
            if (text_whole(file, pluxkey::FileName, VEA_TYPE_TEXT, true)) return;
            plux_release_file_state(file);
            files->vt->Remove(files, file);
        });
    });
}

// Where the records must end: before a whole check (which must match the
// bytes before it), or at the end of a file that has none.  The stream is
// left at its start.
VeaResult records_end(VeaFileStream* s, uint64_t* end) {
    if (VeaResult r = s->vt->GetEnd(s, end)) return r;
    if (*end < kSumBytes + 16 || *end > 0x7FFFFFFFu) return s->vt->SetPosition(s, 0);
    std::vector<uint8_t> all(static_cast<size_t>(*end));
    VeaResult r = s->vt->SetPosition(s, 0);
    if (!r) r = read_exact(s, all.data(), static_cast<uint32_t>(all.size()));
    if (!r) r = s->vt->SetPosition(s, 0);
    if (r) return r;
    const uint8_t* tail = all.data() + all.size() - kSumBytes;
    if (std::memcmp(tail, kSumMark, 4) != 0) return VEA_OK;
    if (crc32_of(all.data(), all.size() - kSumBytes) != mem_get_u32(tail + 4)) return VEA_E_DAMAGED;
    *end -= kSumBytes;
    return VEA_OK;
}

VeaResult read_all(PluxCacheManager* m, VeaFileStream* s, VeaSymbolTable* keys) {
    uint64_t end = 0;
    if (VeaResult r = records_end(s, &end)) return r;
    char sig[16];
    if (VeaResult r = read_exact(s, sig, 16)) return r;
    if (std::memcmp(sig, kSignature, 16) != 0) return VEA_E_DAMAGED;
    if (VeaResult r = read_keys(s, keys)) return r;
    if (!m->root) return VEA_E_OUT_OF_MEMORY;
    if (VeaResult r = read_level(s, m, m->root, [&](VeaDict* d) { return read_folder(s, m, d); })) return r;
    // Nothing may follow the records but the check.
    uint64_t total = 0, left = 0;
    if (VeaResult r = veak_stream_bytes_left(s, &left)) return r;
    if (VeaResult r = s->vt->GetEnd(s, &total)) return r;
    return left == total - end ? VEA_OK : VEA_E_DAMAGED;
}

// A cache that opened but could not be read whole and consistent is put
// aside (beside it, as ".bad", for a look later), so the next start does
// not read it again; the run goes on as if there were none and writes a
// new one at its end.
void set_aside(const char* path) {
    std::string aside = std::string(path) + ".bad";
    pf::MoveFileExA(path, aside.c_str(), pf::MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

VeaResult plux_cache_read(PluxCacheManager* m, const char* path, VeaSymbolTable* keys) {
    plux_tree_clear(m);
    VeaFileStream* s = veak_stream_new(m->allocator, path, kBuffer);
    if (!s) return VEA_E_OUT_OF_MEMORY;
    VeaResult r = s->vt->Open(s, 0);
    bool opened = r == VEA_OK;
    if (opened) {
        r = read_all(m, s, keys);
        s->vt->Close(s);
    }
    s->vt->Release(s);
    if (r == VEA_OK) {
        drop_bad_records(m);
        return r;
    }
    plux_tree_clear(m);   // the run goes on as if there were no cache
    if (opened && r != VEA_E_OUT_OF_MEMORY) set_aside(path);
    return r;
}

// ---- writing ----------------------------------------------------------------------

namespace {

struct Writer {
    VeaFileStream* s;
    int64_t written;
    VeaResult write(const void* b, uint32_t n) {
        if (g_fail_after >= 0 && written + n > g_fail_after) return VEA_E_DAMAGED;
        written += n;
        return s->vt->Write(s, b, n);
    }
    VeaResult i32(uint32_t v) {
        uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
        return write(b, 4);
    }
};

struct Numbering {
    VeaSymbolTable* keys;
    uint32_t next;
};

int number_key(VeaKey key, void* data) {
    auto* n = static_cast<Numbering*>(data);
    veak_sym_set_key_value(n->keys, key, ++n->next);
    return 0;
}

struct KeyWriter {
    Writer* w;
    VeaResult r;
};

int write_key(VeaKey key, void* data) {
    auto* kw = static_cast<KeyWriter*>(data);
    int32_t length = veak_sym_length(key);
    uint8_t lb[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    VeaResult r = kw->w->i32(static_cast<uint32_t>(veak_sym_value(key)));
    if (!r) r = kw->w->write(lb, 2);
    if (!r) r = kw->w->write(key, static_cast<uint32_t>(length));
    kw->r = r;
    return r != VEA_OK;
}

// A dictionary through the stream, counted against the test switch.
VeaResult write_dict(Writer& w, VeaDict* d) {
    if (g_fail_after >= 0 && w.written >= g_fail_after) return VEA_E_DAMAGED;
    w.written += 8;
    return veak_dict_write(d, w.s);
}

template <typename Below>
VeaResult write_level(Writer& w, VeaList* list, Below below) {
    VeaResult r = VEA_OK;
    plux_each(list, [&](VeaDict* d) {
        if (r == VEA_OK) r = below(d);
    });
    return r ? r : w.i32(kEnd);
}

VeaResult write_tree(Writer& w, VeaList* root) {
    VeaResult r = VEA_OK;
    plux_each(root, [&](VeaDict* folder) {
        char dir[4];
        plux_get_text(folder, pluxkey::DirSpec, VEA_TYPE_BYTES, dir, sizeof dir);
        int32_t t = 0, n = 0;
        bool builtin = folder->vt->GetInfo(folder, &t, &n, pluxkey::DirSpec) != VEA_OK || n <= 1;
        if (r || builtin) return;
        if ((r = write_dict(w, folder))) return;
        r = write_level(w, plux_get_list(folder, pluxkey::FileList), [&](VeaDict* file) {
            if (VeaResult e = write_dict(w, file)) return e;
            return write_level(w, plux_get_list(file, pluxkey::PluxList), [&](VeaDict* plux) {
                if (VeaResult e = write_dict(w, plux)) return e;
                return write_level(w, plux_get_list(plux, pluxkey::RegList),
                                   [&](VeaDict* reg) { return write_dict(w, reg); });
            });
        });
    });
    return r ? r : w.i32(kEnd);
}

VeaResult write_all(PluxCacheManager* m, VeaFileStream* s, VeaSymbolTable* keys) {
    Writer w{s, 0};
    Numbering numbering{keys, 0};
    veak_sym_enumerate_chains(keys, number_key, &numbering);
    if (VeaResult r = w.write(kSignature, 16)) return r;
    if (VeaResult r = w.i32(numbering.next)) return r;
    KeyWriter kw{&w, VEA_OK};
    veak_sym_enumerate_chains(keys, write_key, &kw);
    if (kw.r) return kw.r;
    return write_tree(w, m->root);
}

void save_class_info(VeaDict* plux) {
    if (auto* node = static_cast<PluxLibrary*>(plux_get_object(plux, pluxkey::PluxRef)))
        node->vt->SaveClassInfo(node, plux);
}

// Writes the cache into the file at `path` (made anew).
VeaResult write_file(PluxCacheManager* m, const char* path, VeaSymbolTable* keys) {
    VeaFileStream* s = veak_stream_new(m->allocator, path, kBuffer);
    if (!s) return VEA_E_OUT_OF_MEMORY;
    VeaResult r = s->vt->Open(s, 2);
    if (r == VEA_OK) {
        r = write_all(m, s, keys);
        VeaResult c = s->vt->Close(s);
        if (r == VEA_OK) r = c;
    }
    s->vt->Release(s);
    return r;
}

// Closes the file just written with its check.
VeaResult append_check(const char* path) {
    pf::HANDLE h = pf::CreateFileA(path, pf::GENERIC_READ | pf::GENERIC_WRITE, 0, nullptr, pf::OPEN_EXISTING, 0, 0);
    if (h == pf::INVALID_HANDLE_VALUE) return VEA_E_DAMAGED;
    pf::DWORD high = 0;
    pf::DWORD size = pf::GetFileSize(h, &high);
    std::vector<uint8_t> all(high == 0 && size < 0x7FFFFFF0u ? size : 0);
    pf::DWORD got = 0;
    bool ok = high == 0 && all.size() == size && pf::ReadFile(h, all.data(), size, &got, nullptr) && got == size;
    uint8_t check[kSumBytes];
    std::memcpy(check, kSumMark, 4);
    mem_put_u32(check + 4, crc32_of(all.data(), all.size()));
    pf::DWORD put = 0;
    ok = ok && (g_fail_after < 0 || size + kSumBytes <= static_cast<uint64_t>(g_fail_after)) &&
         pf::WriteFile(h, check, kSumBytes, &put, nullptr) && put == kSumBytes;
    pf::CloseHandle(h);
    return ok ? VEA_OK : VEA_E_DAMAGED;
}

}  // namespace

VeaResult plux_cache_write(PluxCacheManager* m, const char* path, VeaSymbolTable* keys) {
    plux_each(m->root, [](VeaDict* folder) {
        plux_each(plux_get_list(folder, pluxkey::FileList),
             [](VeaDict* file) { plux_each(plux_get_list(file, pluxkey::PluxList), save_class_info); });
    });
    // The cache is written beside itself and put in place once whole, so a
    // failed or interrupted write never leaves a partial cache.  The file
    // layer's temporary-file helpers serve a piece's own files and refuse
    // in non-trusting mode; the player's cache is not a piece's file.
    std::string folder(path);
    size_t cut = folder.find_last_of("\\/");
    folder = cut == std::string::npos ? std::string(".") : folder.substr(0, cut + 1);
    char temp[pf::MAX_PATH] = {};
    if (pf::GetTempFileNameA(folder.c_str(), "vea", 0, temp) == 0) return static_cast<VeaResult>(pf::GetLastError());
    VeaResult r = write_file(m, temp, keys);
    if (r == VEA_OK) r = append_check(temp);
    if (r == VEA_OK && !pf::MoveFileExA(temp, path, pf::MOVEFILE_REPLACE_EXISTING))
        r = static_cast<VeaResult>(pf::GetLastError());
    if (r != VEA_OK) pf::DeleteFileA(temp);
    return r;
}
