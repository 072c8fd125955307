// Media objects' streams, readers and format lookup (see mobj.h).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "playback/dlstream.h"
#include "playback/mobj.h"
#include "playback/mview.h"
#include "plugin/lminet.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/viewer.h"
#include "store/chunk.h"
#include "store/fsp.h"
#include "store/open.h"

namespace {

// Supplies the streams, readers and format names by which a media object reaches its bytes. The
// object holds at most one set of interfaces, `stream`, `setup` and `download`, and
// mobj_drop_streams lets all three go before another set is made. Callers go through `m->ops`, so
// the open, size, read and reader calls work on whichever stream the object's type builds: store
// object, chunk list, memory block, URL download or local file. Each opened stream is handed out
// with a reference of its own, which the caller releases. For URLs and preloaded files the run's
// download cache is looked up first, and a finished download is moved into it when its stream is
// dropped.
const VeaGuid kIidStream = VEA_IID_STREAM;
const VeaGuid kMemoryClass = VEA_CLSID_STREAM, kIidMemory = VEA_IID_MEMORY_STREAM;
const VeaGuid kCallbackClass = VEA_CLSID_CALLBACK_STREAM, kIidCallbackSetup = VEA_IID_CALLBACK_STREAM_SETUP;

// Takes the pointer by reference and nulls it, so releasing the same field twice, or one never
// filled, does nothing. The cast relies on every interface passed here starting with the
// VeaUnknown slots.
template <class T>
void release(T*& p) {
    if (p) reinterpret_cast<VeaUnknown*>(p)->vt->Release(reinterpret_cast<VeaUnknown*>(p));
    p = nullptr;
}

int mapped(VeaResult r) {
    // Runs before the translation and on success too, since callers end with `return mapped(r)`
    // whatever r is.
    vea_door_rethrow();
    // A format no reader takes is refused as any failed reader is.
    if (r == VEA_E_TYPE_UNKNOWN) return MOBJ_ERR_FAILED;
    return vea_map_error(r);
}

// A stream instance of `cls` with its set-up interface; both held by the
// object.  On failure nothing is held.
int make_stream(MediaObject* m, const VeaGuid& cls, const VeaGuid& setup_iid) {
    // The old set must go first: the assignments below overwrite the fields and would otherwise
    // lose their references.
    mobj_drop_streams(m);
    void* setup = nullptr;
    void* stream = nullptr;
    // One instance answers both interfaces, so `setup` and `stream` are two references to the same
    // object and each needs its own release.
    const VeaResult r = vea_create_and_query(&cls, &setup_iid, &setup, &kIidStream, &stream);
    if (r != VEA_OK) return mapped(r);
    m->setup = static_cast<VeaUnknown*>(setup);
    m->stream = static_cast<IVeaStream*>(stream);
    return 0;
}

// A memory stream over the bytes (copied into a block the stream owns).
int memory_stream_over(MediaObject* m, const void* data, uint32_t size) {
    if (const int r = make_stream(m, kMemoryClass, kIidMemory)) return r;
    auto* memory = reinterpret_cast<IVeaMemoryStream*>(m->setup);
    VeaResult r = memory->vt->OpenOnMemory(memory, size, 1, 0, 0, 1024);
    uint32_t done = 0;
    // The stream is opened for writing only to take the copy, and closed again below so that a
    // later reader can open it itself.
    if (r == VEA_OK) r = m->stream->vt->Open(m->stream, 2, 1);
    // Size 0 skips the write, which lets callers pass null data for an empty stream.
    if (r == VEA_OK && size) {
        r = m->stream->vt->Write(m->stream, data, size, &done);
        // A short write counts as lack of memory; a truncated stream is never left on the object.
        if (r == VEA_OK && done != size) r = VEA_E_OUT_OF_MEMORY;
    }
    if (r == VEA_OK) r = m->stream->vt->Close(m->stream);
    if (r != VEA_OK) {
        mobj_drop_streams(m);
        return mapped(r);
    }
    return 0;
}

int callback_stream_over(MediaObject* m, uint32_t chunks) {
    if (const int r = make_stream(m, kCallbackClass, kIidCallbackSetup)) return r;
    auto* setup = reinterpret_cast<IVeaCallbackStreamSetup*>(m->setup);
    // The list handle stays in `m->chunks`, so a stream made after a drop can use the same list
    // again.
    const VeaResult r = setup->vt->SetChunkList(setup, chunks);
    if (r != VEA_OK) {
        mobj_drop_streams(m);
        return mapped(r);
    }
    return 0;
}

int store_stream(MediaObject* m, uint32_t object) {
    if (const int r = make_stream(m, kMemoryClass, kIidMemory)) return r;
    auto* memory = reinterpret_cast<IVeaMemoryStream*>(m->setup);
    // The store reference: u32 valid, u16 type, u32 object id.
    uint8_t ref[10];
    // The ten bytes are laid out by hand as 4 + 2 + 4, because a struct with these fields would
    // usually be padded to 12. The type is 0xFFFF and the object id starts at offset 6.
    mem_put_u32(ref, 1);
    ref[4] = 0xFF;
    ref[5] = 0xFF;
    mem_put_u32(ref + 6, object);
    const VeaResult r = memory->vt->OpenOnStoreObject(memory, ref);
    if (r != VEA_OK) {
        mobj_drop_streams(m);
        return mapped(r);
    }
    return 0;
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a char above 0x7F can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The state of one format search, passed through the enumeration's `void*`. `buffer` belongs to
// the caller and `size` counts its terminator; `found` is set only once a format name has been
// written.
struct Lookup {
    std::string ext;
    char* buffer;
    int size;
    int found = 0;
};

int32_t on_format_class(VeaDict* reg, void* data) {
    auto* q = static_cast<Lookup*>(data);
    // Zeroed, and one byte longer than the size given to Get, so the text ends in a zero even when
    // it fills all 256 bytes.
    char exts[257] = {};
    // A class without a list of extensions is passed over, not treated as an error.
    if (!reg || reg->vt->Get(reg, VEA_TYPE_TEXT, exts, sizeof exts - 1, "FileExts") != VEA_OK || !exts[0]) return 0;
    if (!mobj_ext_in_list(q->ext.c_str(), exts)) return 0;
    // Clearing the buffer and offering Get one byte less keeps the last byte zero: with a size of
    // 64, at most 63 bytes are written.
    std::memset(q->buffer, 0, static_cast<size_t>(q->size));
    if (reg->vt->Get(reg, VEA_TYPE_TEXT, q->buffer, static_cast<uint32_t>(q->size - 1), "Format") != VEA_OK)
        return 0;
    q->found = 1;
    return 1;
}

// The text after the last '/' or '\\'.
std::string file_part(const std::string& url) {
    // Either separator counts, so "media/pics\\a.bmp" gives "a.bmp". Text ending in a separator
    // gives an empty name, which mobj_format_for_name refuses.
    const size_t at = url.find_last_of("/\\");
    return at == std::string::npos ? url : url.substr(at + 1);
}

}  // namespace

// ---- the format lookup -------------------------------------------------------------------

int mobj_ext_in_list(const char* ext, const char* list) {
    if (!ext || !*ext || !list) return 0;
    // Both sides are lowered, so case does not matter, and only whole words match: "jp" does not
    // find "jpg".
    const std::string want = lower(ext);
    std::string word;
    for (const char* p = list;; ++p) {
        const char c = *p;
        // The terminating zero also ends a word, so the last one is compared before the loop
        // returns. For "DIB" in "bmp dib", the space compares and clears "bmp", then the zero
        // compares "dib" and finds it.
        if (c == 0 || c == ' ' || c == '\t' || c == ',' || c == ';') {
            // Adjacent separators leave an empty word, which is skipped.
            if (!word.empty() && lower(word) == want) return 1;
            word.clear();
            if (c == 0) return 0;
        } else {
            word += c;
        }
    }
}

int mobj_format_for_name(const char* file_name, char* buffer, int size) {
    if (!file_name || !*file_name || !buffer || size <= 0) return MOBJ_ERR_NULL;
    VeaUnknown* services = mobj_media_services();
    if (!services) return MOBJ_ERR_NO_SERVICES;
    FileSpec* spec = nullptr;
    int r = fsp_new_from_path(file_name, &spec);
    if (r || !spec) return r ? r : MOBJ_ERR_FAILED;
    char ext[64] = {};
    fsp_get_extension(spec, ext, sizeof ext);
    // The extension has been copied out, so the file spec can go before either return below.
    fsp_release(spec);
    if (!ext[0]) return MOBJ_ERR_FAILED;
    Lookup q{ext, buffer, size};
    const VeaGuid iid = MVIEW_IID_FORMAT_CLASS;
    auto* viewer = reinterpret_cast<MviewIface*>(services);
    // `q` lives on this stack frame and holds the caller's buffer; on_format_class fills it during
    // this call.
    viewer->vt->EnumFormatClasses(viewer, &iid, on_format_class, &q);
    // No result goes through mapped() here, so the rethrow has to be called directly.
    vea_door_rethrow();
    return q.found ? 0 : MOBJ_ERR_FAILED;
}

// ---- streams -------------------------------------------------------------------------------

VeaUnknown* mobj_media_services() { return reinterpret_cast<VeaUnknown*>(viewer_get()); }

namespace {

// A download that became complete is kept in the run's cache under its
// URL, so the next reader of the URL does not fetch it again.
void cache_finished_download(IVeaDownload* dl) {
    DownloadCache* cache = lminet_cache();
    uint32_t url = 0;
    // GetUrl hands over a memory block, which is copied and freed just below. An unfinished
    // download leaves here and is not cached.
    if (!cache || !dl->vt->IsComplete(dl) || dl->vt->GetUrl(dl, &url) != VEA_OK || !url) return;
    const std::string text(static_cast<const char*>(mem_lock(url)));
    mem_unlock(url);
    mem_free(url);
    DownloadEntry* entry = nullptr;
    // An entry already cached for the URL is kept, and the download's data is not taken.
    if (lminet_find_cached_download(cache, text.c_str(), &entry) == 0) return;
    uint32_t block = 0, size = 0;
    // From here the block belongs to this function until an entry takes it, so it must be freed
    // when no entry can be made.
    if (dl->vt->TakeData(dl, &block, &size) != VEA_OK || !block) return;
    entry = lminet_download_init(text.c_str(), nullptr, block, static_cast<int32_t>(size));
    if (!entry) {
        mem_free(block);
        return;
    }
    // A nonzero result means the cache did not take the entry, which is then freed here.
    if (lminet_cache_download(cache, entry)) lminet_download_free(entry);
}

}  // namespace

// Lets go of everything the object holds to read by; calling it with nothing held does nothing.
// The download is released last because its data is moved to the cache through that interface.
// `m->chunks` and `m->block` are left alone.
void mobj_drop_streams(MediaObject* m) {
    release(m->stream);
    release(m->setup);
    if (m->download) cache_finished_download(reinterpret_cast<IVeaDownload*>(m->download));
    release(m->download);
}

int mobj_fill_memory_stream(MediaObject* m, const uint8_t* data, uint32_t size) {
    return memory_stream_over(m, data, size);
}

int mobj_open_stream(MediaObject* m, IVeaStream** out) {
    if (!out) return MOBJ_ERR_NULL;
    *out = nullptr;
    const int type = m->ops->type_code(m);
    // The stream is made on the first call and kept, so later callers share one stream and its
    // open state. mobj_data_size allows for this by accepting a stream that is already open.
    if (!m->stream) {
        int r = 0;
        if (type == MOBJ_STORE) {
            r = store_stream(m, m->object);
        } else if (type == MOBJ_ICON_DATA) {
            if (!m->context) return MOBJ_ERR_FAILED;
            // Built once and kept on the object, so it outlives mobj_drop_streams.
            if (!m->chunks) m->chunks = chunk_get_node_list(m->context);
            if (!m->chunks) return MOBJ_ERR_FAILED;
            r = callback_stream_over(m, m->chunks);
        } else if (type == MOBJ_MEMORY) {
            if (!m->block) return MOBJ_ERR_FAILED;
            // A negative size is read as 0, as the cast to unsigned below would turn -1 into about
            // 4 GB.
            const int32_t n = std::max(0, mem_get_size(m->block));
            // The block stays locked until memory_stream_over has copied the bytes, and is
            // unlocked whether or not that worked.
            const void* p = mem_lock(m->block);
            r = memory_stream_over(m, p, static_cast<uint32_t>(n));
            mem_unlock(m->block);
        } else {
            // Type 6 keeps the stream its Load made; without one it is empty.
            r = memory_stream_over(m, nullptr, 0);
        }
        if (r) return r;
    }
    // This reference is the caller's; the object keeps its own in `m->stream`.
    m->stream->vt->AddRef(m->stream);
    *out = m->stream;
    return 0;
}

int mobj_data_size(MediaObject* m, uint32_t* out, int) {
    if (!out) return MOBJ_ERR_NULL;
    *out = 0;
    IVeaStream* s = nullptr;
    if (const int r = m->ops->open_stream(m, &s)) return r;
    VeaResult r = s->vt->Open(s, 0, 1);
    // Remembers whether this call did the opening. A stream someone else has open can still give
    // its size, but must not be closed under them.
    const bool opened = r == VEA_OK;
    if (r == VEA_E_STREAM_OPEN) r = VEA_OK;
    uint32_t n = 0;
    if (r == VEA_OK) r = s->vt->GetSize(s, &n);
    if (opened) s->vt->Close(s);
    s->vt->Release(s);
    if (r != VEA_OK) return mapped(r);
    *out = n;
    return 0;
}

int mobj_read_all(MediaObject* m, uint8_t* out, uint32_t n) {
    IVeaStream* s = nullptr;
    if (const int r = m->ops->open_stream(m, &s)) return r;
    VeaResult r = s->vt->Open(s, 0, 0);
    // Unlike mobj_data_size, a stream that is already open is an error here.
    if (r != VEA_OK) {
        s->vt->Release(s);
        return mapped(r);
    }
    uint32_t done = 0;
    int result = 0;
    // Fewer bytes than asked for is a failure, so on success all n bytes of `out` are filled. With
    // n of 0 nothing is read.
    if (n && (s->vt->Read(s, out, n, &done) != VEA_OK || done < n)) result = MOBJ_ERR_FAILED;
    r = s->vt->Close(s);
    s->vt->Release(s);
    // A failed read is reported ahead of whatever Close returned.
    if (result) return result;
    return mapped(r);
}

// ---- readers -----------------------------------------------------------------------------

int mobj_named_make_reader(MediaObject* m, IVeaAsset** out, char* name, int size) {
    if (!out) return MOBJ_ERR_NULL;
    *out = nullptr;
    IVeaStream* s = nullptr;
    if (const int r = m->ops->open_stream(m, &s)) return r;
    const int r = m->ops->create_reader(m, s, m->format, out, name, size);
    // Only the reference from open_stream is dropped; the stream stays on the object as long as
    // `m->stream` holds it.
    s->vt->Release(s);
    return r;
}

int mobj_create_reader(MediaObject*, IVeaStream* stream, const char* format, IVeaAsset** out, char* name,
                       int size) {
    if (!out) return MOBJ_ERR_NULL;
    *out = nullptr;
    const VeaGuid cls = MVIEW_CLSID_READER, reader_iid = MVIEW_IID_READER, mapper_iid = MVIEW_IID_FORMAT_MAPPER;
    void* a = nullptr;
    void* b = nullptr;
    VeaResult r = vea_create_and_query(&cls, &reader_iid, &a, &mapper_iid, &b);
    if (r != VEA_OK) return mapped(r);
    auto* reader = static_cast<MreaderIface*>(a);
    auto* mapper = static_cast<MformatIface*>(b);
    VeaUnknown* media = nullptr;
    // From here each step runs only if the one before succeeded: get the empty media, complete the
    // parameters from the format name, read the stream into the media, then make the asset from
    // it.
    r = reader->vt->GetMedia(reader, &media);
    MreaderParams params;
    if (r == VEA_OK) r = mapper->vt->Complete(mapper, format ? format : "", &params);
    if (r == VEA_OK) r = reader->vt->Read(reader, &params, media, &params, stream);
    if (r == VEA_OK) {
        auto* services = reinterpret_cast<MviewIface*>(mobj_media_services());
        r = services ? services->vt->MakeAsset(services, media, name, size, out) : VEA_E_NO_INTERFACE;
    }
    // Reached on success and failure alike. `media` may still be null, which release() accepts.
    release(media);
    release(reader);
    release(mapper);
    return mapped(r);
}

// ---- type 1 ------------------------------------------------------------------------------

namespace {

// The host path of the located external file; 2 when there is none.
int located_path(MediaObject* m, std::string* path) {
    FileSpec* spec = m->ops->get_file_spec(m);
    if (!spec) return MOBJ_ERR_NOT_FOUND;
    FileSpec* found = nullptr;
    // The call must succeed and also give a spec before the file counts as located.
    const bool located = open_locate_file(spec, &found) && found;
    char buffer[FSP_PATH_BUFFER] = {};
    fsp_get_full_path(located ? found : spec, buffer, sizeof buffer);
    // Both specs are owned here and released on every path, before the result is decided.
    if (found) fsp_release(found);
    fsp_release(spec);
    if (!located) return MOBJ_ERR_NOT_FOUND;
    *path = buffer;
    return 0;
}

// A download stream over the URL, started: the object holds its download
// interface and its stream.  On failure neither is held.
int download_stream(MediaObject* m, const std::string& url) {
    // Expects the object to hold no streams, as the fields are overwritten; mobj_file_open_stream
    // drops them before calling.
    const VeaGuid cls = VEA_CLSID_DOWNLOAD_STREAM, iid = VEA_IID_DOWNLOAD;
    void* a = nullptr;
    void* b = nullptr;
    VeaResult r = vea_create_and_query(&cls, &iid, &a, &kIidStream, &b);
    if (r != VEA_OK) return mapped(r);
    auto* dl = static_cast<IVeaDownload*>(a);
    r = dl->vt->SetUrl(dl, url.c_str());
    if (r == VEA_OK) r = dl->vt->Start(dl);
    // Stored before r is checked, so that a failed SetUrl or Start is cleaned up by
    // mobj_drop_streams.
    m->download = static_cast<VeaUnknown*>(a);
    m->stream = static_cast<IVeaStream*>(b);
    if (r != VEA_OK) {
        mobj_drop_streams(m);
        return mapped(r);
    }
    return 0;
}

std::string file_text(MediaObject* m) {
    char text[FSP_PATH_BUFFER] = {};
    // Without a file the text stays empty, which callers test for or pass on to be refused.
    if (m->file) xfsp_extfile_get_text(m->file, text, sizeof text);
    return text;
}

}  // namespace

int mobj_file_open_stream(MediaObject* m, IVeaStream** out) {
    if (!out) return MOBJ_ERR_NULL;
    *out = nullptr;
    // Each call starts afresh, where mobj_open_stream returns the stream it already has.
    mobj_drop_streams(m);
    if (m->ops->is_url(m)) {
        // A URL already in the run's download cache is read from there;
        // any other is fetched by a download stream as it is read.
        const std::string url = file_text(m);
        DownloadEntry* entry = nullptr;
        DownloadCache* cache = lminet_cache();
        if (cache && lminet_find_cached_download(cache, url.c_str(), &entry) == 0 && entry) {
            if (const int r = store_stream(m, lminet_entry_object(entry))) return r;
        } else if (const int r = download_stream(m, url)) {
            return r;
        }
    } else {
        std::string path;
        if (const int r = located_path(m, &path)) return r;
        const VeaGuid cls = VEA_CLSID_LOCAL_FILE, iid = VEA_IID_LOCAL_FILE;
        void* p = nullptr;
        // Without a host callback no instance can be made, and the missing class is reported
        // instead.
        VeaResult r = vea_get_callback() ? veak_create_instance(vea_get_callback(), &cls, &iid, &p) : VEA_E_NO_CLASS;
        if (r != VEA_OK || !p) return mapped(r != VEA_OK ? r : VEA_E_NO_CLASS);
        auto* file = static_cast<IVeaLocalFile*>(p);
        r = file->vt->Open(file, path.c_str(), 1);
        IVeaStream* s = nullptr;
        if (r == VEA_OK) r = file->vt->GetStream(file, 1024, &s);
        if (r != VEA_OK) {
            file->vt->Release(file);
            return mapped(r);
        }
        // The file interface is kept beside its stream as `setup`, so mobj_drop_streams releases
        // both. GetStream's reference becomes the object's own, and the caller gets another below.
        m->setup = reinterpret_cast<VeaUnknown*>(file);
        m->stream = s;
    }
    m->stream->vt->AddRef(m->stream);
    *out = m->stream;
    return 0;
}

int mobj_file_format_name(MediaObject* m, char* buffer, int size) {
    if (!buffer || size <= 0) return MOBJ_ERR_NULL;
    const std::string text = file_text(m);
    // A URL is cut to its last part before the lookup; a local path goes in whole. The temporary
    // string from file_part lives until the full expression ends, so its c_str() is valid
    // throughout the call.
    return mobj_format_for_name(m->ops->is_url(m) ? file_part(text).c_str() : text.c_str(), buffer, size);
}

int mobj_file_make_reader(MediaObject* m, IVeaAsset** out, char* name, int size) {
    if (!out) return MOBJ_ERR_NULL;
    *out = nullptr;
    const std::string text = file_text(m);
    if (text.empty()) return MOBJ_ERR_NOT_FOUND;
    if (m->ops->is_url(m)) {
        char format[64] = {};
        // The format comes from the name alone and is settled before the stream is opened, so an
        // unknown extension starts no download.
        if (const int r = mobj_format_for_name(file_part(text).c_str(), format, sizeof format)) return r;
        IVeaStream* s = nullptr;
        if (const int r = m->ops->open_stream(m, &s)) return r;
        const int r = m->ops->create_reader(m, s, format, out, name, size);
        s->vt->Release(s);
        return r;
    }
    auto* services = reinterpret_cast<MviewIface*>(mobj_media_services());
    if (!services) return MOBJ_ERR_NO_SERVICES;
    std::string path;
    if (const int r = located_path(m, &path)) return r;
    VeaUnknown* media = nullptr;
    // A local file is read by its path through the media services; no stream is put on the object.
    VeaResult r = services->vt->MediaFromPath(services, path.c_str(), &media);
    if (r == VEA_OK) r = services->vt->MakeAsset(services, media, name, size, out);
    release(media);
    return mapped(r);
}

namespace {

// A URL downloaded whole now; letting the download go keeps its bytes in
// the cache.
int preload_url(MediaObject* m) {
    IVeaStream* s = nullptr;
    if (const int r = m->ops->open_stream(m, &s)) return r;
    // Borrowed from the object, and null when the stream reads a cached entry. It must not be used
    // after mobj_drop_streams below.
    auto* dl = reinterpret_cast<IVeaDownload*>(m->download);
    VeaResult r = s->vt->Open(s, 0, 0);
    if (r == VEA_OK) {
        uint32_t size = 0;
        r = s->vt->GetSize(s, &size);
        // Waits for as many bytes as the stream says it has.
        if (r == VEA_OK && dl) r = dl->vt->Wait(dl, size);
        s->vt->Close(s);
    }
    s->vt->Release(s);
    // Asked before the drop, which releases the download; the same drop moves a complete one into
    // the cache.
    const bool complete = !dl || dl->vt->IsComplete(dl);
    mobj_drop_streams(m);
    if (r != VEA_OK) return mapped(r);
    return complete ? 0 : MOBJ_ERR_NOT_FOUND;
}

}  // namespace

int mobj_file_preload(MediaObject* m, int flag) {
    const std::string text = file_text(m);
    DownloadCache* cache = lminet_cache();
    DownloadEntry* entry = nullptr;
    if (!cache || text.empty()) return MOBJ_ERR_FAILED;
    // Already cached counts as done, for URLs and local files alike.
    if (lminet_find_cached_download(cache, text.c_str(), &entry) == 0) return 0;
    if (m->ops->is_url(m)) return preload_url(m);
    // A local file is read whole and kept under its name.
    uint32_t n = 0;
    if (const int r = m->ops->data_size(m, &n, 1)) return r;
    MemHandle block = mem_alloc(static_cast<int32_t>(n), 0);
    if (!block) return MOBJ_ERR_NO_MEMORY;
    const int r = mobj_read_all(m, static_cast<uint8_t*>(mem_lock(block)), n);
    mem_unlock(block);
    mobj_drop_streams(m);
    if (r) {
        mem_free(block);
        // A failed read is reported as a missing file; other errors pass through unchanged.
        return r == MOBJ_ERR_FAILED ? MOBJ_ERR_NOT_FOUND : r;
    }
    // Only the low byte counts, so 0x100 is the same as 0. With it clear, the file has been read
    // through but nothing is kept.
    if (!(flag & 0xFF)) {
        mem_free(block);
        return 0;
    }
    // Once the entry exists the block goes with it; before that, a failure must free the block
    // here.
    entry = lminet_download_init(text.c_str(), nullptr, block, static_cast<int32_t>(n));
    if (!entry) {
        mem_free(block);
        return MOBJ_ERR_NO_MEMORY;
    }
    if (lminet_cache_download(cache, entry)) {
        lminet_download_free(entry);
        return MOBJ_ERR_FAILED;
    }
    return 0;
}

int mobj_file_unload(MediaObject* m) {
    const std::string text = file_text(m);
    DownloadCache* cache = lminet_cache();
    DownloadEntry* entry = nullptr;
    // Nothing cached under the name means nothing to unload, which is success.
    if (!cache || text.empty() || lminet_find_cached_download(cache, text.c_str(), &entry)) return 0;
    // The object's stream may be reading the entry's store object, so it is let go before the
    // entry is forgotten.
    mobj_drop_streams(m);
    return lminet_forget_cached_download(cache, text.c_str()) ? MOBJ_ERR_FAILED : 0;
}

int mobj_file_download_state(MediaObject* m) {
    // Only a URL being fetched has a download; for anything else the state is 0.
    if (!m->download) return 0;
    auto* dl = reinterpret_cast<IVeaDownload*>(m->download);
    return mapped(dl->vt->Status(dl, nullptr));
}

int mobj_file_set_stream_option(MediaObject* m, int32_t value) {
    if (!m->download) return 0;
    auto* dl = reinterpret_cast<IVeaDownload*>(m->download);
    return mapped(dl->vt->SetOption(dl, static_cast<uint32_t>(value)));
}
