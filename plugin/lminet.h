// URL downloads through a net component that a Plux supplies: one URL
// fetched into memory while the caller waits (wait cursor, Esc, the
// caller's time limit, an inactivity time-out), the download status class
// that receives the component's reports, and the run's cache of finished
// downloads, kept by URL in a scratch store so that a URL is fetched once
// per run.
#pragma once
#include <cstdint>

#include "shell/mem.h"

constexpr int LMINET_OK = 0;
constexpr int LMINET_FAILED = 2;
constexpr int LMINET_NO_MEMORY = 8;
constexpr int LMINET_REFUSED = 8004;
constexpr int LMINET_NOT_CACHED = 8006;

// The inactivity time-out of a download without a caller's limit.
constexpr int32_t LMINET_IDLE_TIMEOUT_MS = 30000;
// The object type of downloaded data in the scratch store.
constexpr uint16_t LMINET_OBJECT_TYPE = 0xFFFE;

// ---- one download -----------------------------------------------------------------------

// Fetches the URL: `limit_ms` 0 waits until the data is whole or nothing
// came for 30 s; another limit ends the wait that long after the start.
// Without `block` it is a probe, which succeeds as soon as any byte or the
// total size arrived.  On success `*block` owns the data (the caller frees
// it), `*size` is its length, and `name` receives the URL's last path part.
// 0; 2 failed, timed out, cancelled or nothing received; 8 out of memory;
// 8004 without a URL, size or cancel flag, or for a URL a run that does
// not trust its host may not reach (after alert 257).
int lminet_download(const char* url, int32_t limit_ms, MemHandle* block, char* name, int name_size, int32_t* size,
                    int* cancelled);
// The part of the path after its last '/' or '\' (the whole text without
// either), cut to size - 1 bytes at a character boundary.
void lminet_get_file_part(const char* path, char* buffer, int size);

// ---- the status class ----------------------------------------------------------------------

// Fills the download status class's row of the built-in class table.
void lminet_status_install();

// ---- the download cache ----------------------------------------------------------------------

struct DownloadCache;
struct DownloadEntry;

// Start-up: a fresh, empty cache (an existing one freed); 1 on success.
int lminet_cache_open();
// Shut-down: every entry and the scratch store freed.
void lminet_cache_close();
// The run's cache; null when it is not open.
DownloadCache* lminet_cache();

// A new entry for the URL holding the data block (which it then owns); the
// second text may be null.  Null when memory is short.
DownloadEntry* lminet_download_init(const char* url, const char* second, MemHandle data, int32_t size);
// Frees an entry that was not added to a cache, with its data.
void lminet_download_free(DownloadEntry* entry);
// Adds the entry: its data moves into a new object of the scratch store
// (the store owns the block from then on) and the cache owns the entry.
// 0; 8006 without an open cache; a store error (the entry stays the
// caller's).
int lminet_cache_download(DownloadCache* cache, DownloadEntry* entry);
// 0 and the entry when the URL (any case) is cached and its data can be
// loaded; an entry whose data is gone is dropped; 8006 otherwise.
int lminet_find_cached_download(DownloadCache* cache, const char* url, DownloadEntry** entry);
// Drops the URL's entry and its store object: 0; 8006 when absent, or
// when its object is in use.
int lminet_forget_cached_download(DownloadCache* cache, const char* url);

// What an entry holds.
const char* lminet_entry_url(const DownloadEntry* entry);
uint32_t lminet_entry_object(const DownloadEntry* entry);
uint32_t lminet_entry_created(const DownloadEntry* entry);
// Entries in the cache (0 when it is not open).
int lminet_cache_count();
