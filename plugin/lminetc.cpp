// The download cache: finished downloads kept by URL (compared without
// regard to case) for the rest of the run, their data as objects of a
// scratch store that lives only in memory.
#include <string>

#include "plugin/lminet.h"
#include "shell/clk.h"
#include "shell/str.h"
#include "shell/wbs.h"
#include "store/rm.h"

struct DownloadEntry {
    MemHandle data = 0;      // until it moves into the store
    int32_t size = 0;
    std::string url;
    std::string second;      // kept for the caller; the cache never reads it
    bool has_second = false;
    uint32_t created = 0;
    uint32_t reserved = 0;
    ObjectRef object;        // the data's store object
};

struct DownloadCache {
    ElementTable entries;    // DownloadEntry pointers, sorted by URL
    bool store_open = false;
};

namespace {

// Scratch store: memory only, writable, written through, no change mark.
constexpr int kStoreFlags = RM_OPEN_WRITABLE | RM_OPEN_WRITE_THROUGH | RM_OPEN_NO_CHANGE_MARK;
constexpr uint32_t kTypeCode = 0x20202020;   // four spaces

DownloadCache* g_cache = nullptr;

DownloadEntry* entry_at(const void* element) { return *static_cast<DownloadEntry* const*>(element); }

int compare_urls(const void* a, const void* b, uint32_t) {
    return str_compare_bytes_nocase(entry_at(a)->url.c_str(), entry_at(b)->url.c_str());
}

// The store opens with the first entry: the object store's own start-up,
// later in the start-up chain than the cache, clears every slot.
bool ensure_store(DownloadCache* c) {
    if (c->store_open && (rm_get_flags(RM_SLOT_DOWNLOADS) & RM_SF_OPEN)) return true;
    c->store_open = rm_open_store(nullptr, RM_SLOT_DOWNLOADS, kStoreFlags, nullptr, kTypeCode, 1) == RM_OK;
    return c->store_open;
}

void free_entry(DownloadEntry* e) {
    if (!e) return;
    if (e->data) mem_free(e->data);
    delete e;
}

// The position of the URL's entry, 0 when absent.
uint32_t find(DownloadCache* c, const char* url) {
    if (!url) return 0;
    DownloadEntry key;
    key.url = url;
    DownloadEntry* k = &key;
    return wbs_find_sorted(&c->entries, &k, nullptr, 0);
}

DownloadEntry* at(DownloadCache* c, uint32_t position) {
    DownloadEntry* e = nullptr;
    wbs_get_item(&c->entries, position, &e);
    return e;
}

// Drops an entry and, when the store still has it, its object.
void drop(DownloadCache* c, uint32_t position) {
    DownloadEntry* e = at(c, position);
    wbs_delete(&c->entries, position);
    if (e && e->object.id) rm_delete_object(e->object.id);
    free_entry(e);
}

void free_cache(DownloadCache* c) {
    while (wbs_get_count(&c->entries)) drop(c, wbs_get_count(&c->entries));
    wbs_free(&c->entries);
    if (c->store_open && (rm_get_flags(RM_SLOT_DOWNLOADS) & RM_SF_OPEN)) rm_close_store(RM_SLOT_DOWNLOADS);
    delete c;
}

}  // namespace

int lminet_cache_open() {
    lminet_cache_close();
    auto* c = new DownloadCache;
    if (!wbs_create(&c->entries, sizeof(DownloadEntry*), compare_urls)) {
        delete c;
        return 0;
    }
    g_cache = c;
    return 1;
}

void lminet_cache_close() {
    if (!g_cache) return;
    DownloadCache* c = g_cache;
    g_cache = nullptr;
    free_cache(c);
}

DownloadCache* lminet_cache() { return g_cache; }

DownloadEntry* lminet_download_init(const char* url, const char* second, MemHandle data, int32_t size) {
    if (!url) return nullptr;
    auto* e = new DownloadEntry;
    e->url = url;
    if (second) {
        e->second = second;
        e->has_second = true;
    }
    e->data = data;
    e->size = size < 0 ? 0 : size;
    e->created = clk_get_ticks();
    rm_ref_init(&e->object);
    return e;
}

void lminet_download_free(DownloadEntry* entry) { free_entry(entry); }

int lminet_cache_download(DownloadCache* cache, DownloadEntry* entry) {
    if (!cache || !entry) return LMINET_NOT_CACHED;
    if (!ensure_store(cache)) return rm_last_error() ? rm_last_error() : LMINET_NOT_CACHED;
    if (!entry->data) return LMINET_NOT_CACHED;
    ObjectRef ref;
    if (int rc = rm_ref_set_new(&ref, RM_SLOT_DOWNLOADS, LMINET_OBJECT_TYPE)) return rc;
    if (int rc = rm_store_object(ref.id, LMINET_OBJECT_TYPE, entry->data, entry->size)) return rc;
    // The store owns the block now; it stays loaded only while in use.
    rm_unlock_object(ref.id, 0);
    entry->data = 0;
    entry->object = ref;
    // A URL cached again replaces its older entry.
    if (uint32_t old = find(cache, entry->url.c_str())) drop(cache, old);
    if (!wbs_append(&cache->entries, &entry)) {
        rm_delete_object(ref.id);
        rm_ref_init(&entry->object);
        return LMINET_NO_MEMORY;
    }
    wbs_sort(&cache->entries, 0);
    return LMINET_OK;
}

int lminet_find_cached_download(DownloadCache* cache, const char* url, DownloadEntry** entry) {
    if (entry) *entry = nullptr;
    if (!cache) return LMINET_NOT_CACHED;
    const uint32_t position = find(cache, url);
    if (!position) return LMINET_NOT_CACHED;
    DownloadEntry* e = at(cache, position);
    // Data the store let go of (a scratch store has no file to reload it
    // from) makes the entry worthless.
    if (!e || !e->object.id || !rm_load_object(e->object.id)) {
        drop(cache, position);
        return LMINET_NOT_CACHED;
    }
    rm_unlock_object(e->object.id, 0);
    if (entry) *entry = e;
    return LMINET_OK;
}

int lminet_forget_cached_download(DownloadCache* cache, const char* url) {
    if (!cache) return LMINET_NOT_CACHED;
    const uint32_t position = find(cache, url);
    if (!position) return LMINET_NOT_CACHED;
    DownloadEntry* e = at(cache, position);
    // An object a reader holds stays until it is let go.
    if (e && e->object.id && rm_get_users(e->object.id) > 0) return LMINET_NOT_CACHED;
    drop(cache, position);
    return LMINET_OK;
}

const char* lminet_entry_url(const DownloadEntry* entry) { return entry ? entry->url.c_str() : ""; }
uint32_t lminet_entry_object(const DownloadEntry* entry) { return entry ? entry->object.id : 0; }
uint32_t lminet_entry_created(const DownloadEntry* entry) { return entry ? entry->created : 0; }

int lminet_cache_count() { return g_cache ? static_cast<int>(wbs_get_count(&g_cache->entries)) : 0; }
