// Media objects (see mobj.h): the class tables, the stored forms and the
// operations that need no stream.
#include "playback/mobj.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "script/exvars.h"
#include "store/chunk.h"
#include "store/rm.h"

namespace {

// Supplies the operation tables behind mobj_new, which picks one of five by source type and gives
// the object a serial number that starts at 1. The types share a base part that stores, loads and
// evaluates the file reference. Types 2, 3 and 6 write that part first and append their own tail,
// so their loaders measure the base part to find where the tail begins. An object needs its init
// slot run before load, because init creates the file reference and sets the icon. Streams are
// opened elsewhere, but the clear and destroy operations here drop them along with the data they
// own.
uint32_t g_next_id = 0;

// ---- the base: the file reference's part --------------------------------------------------

int zero(MediaObject*) { return 0; }
// Fills the preload slot of types 3, 4 and 6, where preloading does nothing and reports success.
int zero_flag(MediaObject*, int) { return 0; }

uint32_t base_stored_size(MediaObject*, const uint8_t* record, uint32_t length) {
    return xfsp_extfile_form_size(record, length);
}

// The record must be exactly the base part, with no bytes after it. Classes with a tail therefore
// pass the measured base size here, not their whole record size. Without a prior successful init
// there is no reference to read into, and the load fails.
int base_load(MediaObject* m, const uint8_t* record, uint32_t size) {
    const uint32_t s = base_stored_size(m, record, size);
    if (s == 0 || s != size) return MOBJ_ERR_DAMAGED;
    if (!m->file) return MOBJ_ERR_FAILED;
    return xfsp_extfile_read(m->file, record, size);
}

// An object without a file reference is sized as a blank one. base_write makes the same
// substitution, so the size asked for and the bytes written describe the same reference.
uint32_t base_write_size(MediaObject* m, int mode) {
    ExtFileRef blank;
    return xfsp_extfile_stored_size(m->file ? m->file : &blank, mode);
}

int base_write(MediaObject* m, uint8_t* buffer, int mode) {
    ExtFileRef blank;
    return xfsp_extfile_write(m->file ? m->file : &blank, buffer, mode);
}

// May run again on a live object: an existing reference is reused and initialised afresh, and a
// new one is allocated only when none is there.
int base_init(MediaObject* m, NodeId icon, uint16_t word) {
    m->context = icon;
    if (!m->file) {
        m->file = new (std::nothrow) ExtFileRef;
        if (!m->file) return MOBJ_ERR_NO_MEMORY;
    }
    const int r = xfsp_extfile_init(m->file, icon, word);
    if (r) {
        // A failed Init leaves no half-made reference behind.
        delete m->file;
        // The null matters because the other operations test this pointer to learn whether a
        // reference exists, and base_destroy deletes whatever it still holds.
        m->file = nullptr;
    }
    return r;
}

// Streams go first, since they may still read from the chunk list or block freed after them. Bit 0
// of the flag also frees the object itself; without it the object stays allocated with these
// fields emptied, so a second call finds nothing left to free.
void base_destroy(MediaObject* m, int flag) {
    mobj_drop_streams(m);
    if (m->chunks) chunk_free_list(m->chunks);
    m->chunks = 0;
    if (m->block) mem_free(m->block);
    m->block = 0;
    delete m->file;
    m->file = nullptr;
    if (flag & 1) delete m;
}

NodeId base_context(MediaObject* m) { return m->context; }
uint16_t base_stored_word(MediaObject* m) { return m->file ? m->file->property : 0; }

FileSpec* base_get_file_spec(MediaObject* m) {
    if (!m->file) return nullptr;
    // The file expression is evaluated as the icon's own variables see it.
    const NodeId saved = exvar_set_binding_icon(m->context);
    // The binding is shared state, so the previous icon is put back straight after the evaluation,
    // whether or not a spec came out.
    FileSpec* spec = xfsp_extfile_make_spec(m->file);
    exvar_set_binding_icon(saved);
    return spec;
}

int base_set_file(MediaObject* m, FileSpec* spec) { return m->file ? xfsp_extfile_store_spec(m->file, spec) : 0; }

// Type 1 uses this: unlike named_clear it leaves an open stream in place.
int base_clear(MediaObject*) { return 0; }

// ---- the named classes ------------------------------------------------------------------

void copy_format(MediaObject* m, const uint8_t* stored) {
    // The stored name has 256 bytes and may lack its end.
    size_t n = 0;
    while (n < MOBJ_FORMAT_MAX && stored[n]) ++n;
    // At most 255 bytes are taken, so a stored field of 256 non-zero bytes loses its last one and
    // the terminator still fits in the 256-byte buffer.
    std::memcpy(m->format, stored, n);
    m->format[n] = 0;
}

// Clearing all 256 bytes first keeps leftover buffer contents out of the record. The name has at
// most 255 characters, so a field written here always ends in a NUL.
void put_format(const MediaObject* m, uint8_t* out) {
    std::memset(out, 0, 256);
    std::memcpy(out, m->format, std::strlen(m->format));
}

int named_clear(MediaObject* m) {
    mobj_drop_streams(m);
    m->format[0] = 0;
    return 0;
}

// Goes through the table so that type 3 also frees its chunk list. The format name is lost here,
// so it has to be set after init, not before.
int named_init(MediaObject* m, NodeId icon, uint16_t word) {
    m->ops->clear(m);
    return base_init(m, icon, word);
}

// A name too long for the buffer is cut and still reported as success.
int named_format_name(MediaObject* m, char* buffer, int size) {
    if (!buffer || size <= 0) return MOBJ_ERR_NULL;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", m->format);
    return 0;
}

// Null empties the name, and text beyond 255 characters is cut. Streams already open are not
// touched.
int named_set_format_name(MediaObject* m, const char* text) {
    std::snprintf(m->format, sizeof m->format, "%s", text ? text : "");
    return 0;
}

// The base part's size for a named class's form of `length` bytes, and
// the fixed tail it must leave room for; 0 when it does not fit.
uint32_t named_size(MediaObject* m, const uint8_t* record, uint32_t length, uint32_t tail) {
    const uint32_t s = base_stored_size(m, record, length);
    // The sum is taken in 64 bits so that a huge base size cannot wrap and seem to fit. With a
    // base of 40 and a tail of 260, a length of 300 passes and 299 gives 0.
    if (s == 0 || static_cast<uint64_t>(s) + tail > length) return 0;
    return s;
}

// ---- type 2: a store object ---------------------------------------------------------------

uint32_t store_stored_size(MediaObject* m, const uint8_t* record, uint32_t length) {
    const uint32_t s = named_size(m, record, length, MOBJ_STORE_TAIL);
    return s ? s + MOBJ_STORE_TAIL : 0;
}

// The tail is the 256-byte format name followed by a 32-bit object number, 260 bytes in all. The
// size must match exactly, and this is checked before anything in the object changes.
int store_load(MediaObject* m, const uint8_t* record, uint32_t size) {
    const uint32_t s = base_stored_size(m, record, size);
    if (s == 0 || static_cast<uint64_t>(s) + MOBJ_STORE_TAIL != size) return MOBJ_ERR_DAMAGED;
    if (const int r = base_load(m, record, s)) return r;
    m->ops->clear(m);
    // Only the low 16 bits of the stored number count: 0x00010005 gives object 5. The id is
    // completed with the file of the context icon, so the context must be set before loading.
    m->object = rm_make_id(nd_file_of(m->context), mem_get_u32(record + s + 256) & 0xFFFF);
    copy_format(m, record + s);
    return 0;
}

uint32_t store_write_size(MediaObject* m, int mode) { return base_write_size(m, mode) + MOBJ_STORE_TAIL; }

// The buffer must hold what store_write_size gives for the same mode, because the mode can affect
// the base size and with it where the tail starts.
int store_write(MediaObject* m, uint8_t* buffer, int mode) {
    if (const int r = base_write(m, buffer, mode)) return r;
    const uint32_t s = base_write_size(m, mode);
    put_format(m, buffer + s);
    mem_put_u32(buffer + s + 256, rm_id_number(m->object));
    return 0;
}

int store_type(MediaObject*) { return MOBJ_STORE; }

int store_describe(MediaObject* m, char* buffer, int size) {
    if (!buffer || size <= 0) return MOBJ_ERR_NULL;
    std::snprintf(buffer, static_cast<size_t>(size), "%ld [%s]", static_cast<long>(rm_id_number(m->object)),
                  m->format);
    return 0;
}

int store_preload(MediaObject* m, int flag) {
    if (!m->object) return MOBJ_ERR_FAILED;
    if (!rm_load_object(m->object)) return rm_last_error() == 8 ? MOBJ_ERR_NO_MEMORY : MOBJ_ERR_FAILED;
    // Only the low byte of the flag is looked at, so 0x100 counts as zero. With a zero flag no
    // unlock is done here, and the object stays as rm_load_object left it.
    if (flag & 0xFF) rm_unlock_object(m->object, 0);
    return 0;
}

int store_unload(MediaObject* m) {
    if (m->object) rmlru_purge_object(m->object);
    return 0;
}

int store_prefetch(MediaObject* m) { return m->object && rm_prefetch_object(m->object) ? 0 : MOBJ_ERR_FAILED; }

int store_data_size(MediaObject* m, uint32_t* out, int) {
    if (!out) return MOBJ_ERR_NULL;
    // A missing object is treated as a negative size: the output becomes 0 and the call fails. An
    // object of size 0 is a success with 0, so callers need the return value to tell the two
    // apart.
    const int32_t n = m->object ? rm_get_object_size(m->object, 1) : -1;
    *out = n > 0 ? static_cast<uint32_t>(n) : 0;
    return n >= 0 ? 0 : MOBJ_ERR_FAILED;
}

// ---- type 3: the icon's node data -------------------------------------------------------

uint32_t icon_stored_size(MediaObject* m, const uint8_t* record, uint32_t length) {
    const uint32_t s = named_size(m, record, length, MOBJ_ICON_TAIL);
    return s ? s + MOBJ_ICON_TAIL : 0;
}

// Beyond the shared clearing this frees the chunk list, after the streams that may read through it
// are gone.
int icon_clear(MediaObject* m) {
    named_clear(m);
    if (m->chunks) chunk_free_list(m->chunks);
    m->chunks = 0;
    return 0;
}

int icon_load(MediaObject* m, const uint8_t* record, uint32_t size) {
    const uint32_t s = base_stored_size(m, record, size);
    if (s == 0) return MOBJ_ERR_DAMAGED;
    if (const int r = base_load(m, record, s)) return r;
    if (static_cast<uint64_t>(s) + MOBJ_ICON_TAIL != size) return MOBJ_ERR_DAMAGED;
    // Clearing has to come before the copy, as it empties the format name.
    m->ops->clear(m);
    copy_format(m, record + s);
    // The exact old short name of the vox format.
    if (std::strcmp(m->format, "VOX") == 0) named_set_format_name(m, "kVeaCfFormat_VOX");
    return 0;
}

uint32_t icon_write_size(MediaObject* m, int mode) { return base_write_size(m, mode) + MOBJ_ICON_TAIL; }

int icon_write(MediaObject* m, uint8_t* buffer, int mode) {
    if (const int r = base_write(m, buffer, mode)) return r;
    put_format(m, buffer + base_write_size(m, mode));
    return 0;
}

int icon_type(MediaObject*) { return MOBJ_ICON_DATA; }

// The number is the id of the context icon, since the bytes belong to the icon and have no id of
// their own.
int icon_describe(MediaObject* m, char* buffer, int size) {
    if (!buffer || size <= 0) return MOBJ_ERR_NULL;
    std::snprintf(buffer, static_cast<size_t>(size), "NODE_CHUNKS: %ld", static_cast<long>(m->context));
    return 0;
}

// Serves types 3 and 4, whose set-up instance is a callback stream. Before a stream is set up
// there is nothing to tell, and the value is dropped with a return of 0.
int callback_option(MediaObject* m, int32_t value) {
    if (!m->setup) return 0;
    auto* setup = reinterpret_cast<IVeaCallbackStreamSetup*>(m->setup);
    return setup->vt->SetReadAhead(setup, static_cast<uint32_t>(value)) == VEA_OK ? 0 : MOBJ_ERR_FAILED;
}

// ---- type 4: a block handed over at run time ----------------------------------------------

uint32_t memory_stored_size(MediaObject*, const uint8_t*, uint32_t) { return 0; }
// Type 4 has no stored form: its sizes are 0, writing puts nothing in the buffer, and loading is
// refused.
int memory_load(MediaObject*, const uint8_t*, uint32_t) { return MOBJ_ERR_NOT_FOUND; }
uint32_t memory_write_size(MediaObject*, int) { return 0; }
int memory_write(MediaObject*, uint8_t*, int) { return 0; }
int memory_type(MediaObject*) { return MOBJ_MEMORY; }

// The object takes ownership of the block and frees it when another is attached or on destroy.
// Streams over the old block are dropped before it goes. Attaching the same handle again must not
// free it, hence the comparison.
int memory_attach(MediaObject* m, MemHandle block) {
    mobj_drop_streams(m);
    if (m->block && m->block != block) mem_free(m->block);
    m->block = block;
    return 0;
}

// Resets the streams, format name and file reference but keeps the attached block, which neither
// clear nor init touches.
int memory_reinit(MediaObject* m, int32_t, NodeId icon, uint16_t word) {
    m->ops->clear(m);
    return m->ops->init(m, icon, word);
}

int memory_describe(MediaObject* m, char* buffer, int size) {
    if (!buffer || size <= 0) return MOBJ_ERR_NULL;
    std::snprintf(buffer, static_cast<size_t>(size), "%lx", static_cast<unsigned long>(m->block));
    return 0;
}

// ---- type 6: bytes embedded in the record ------------------------------------------------

uint32_t embed_stored_size(MediaObject* m, const uint8_t* record, uint32_t length) {
    const uint32_t s = named_size(m, record, length, MOBJ_EMBED_HEAD);
    if (!s) return 0;
    // named_size has already shown that the 264-byte head is present, so the byte count at offset
    // 260 can be read. With a base of 40 and a count of 1000 the form takes 40 + 264 + 1000 = 1304
    // bytes; if fewer are there the answer is 0.
    const uint64_t total = static_cast<uint64_t>(s) + MOBJ_EMBED_HEAD + mem_get_u32(record + s + 260);
    return total <= length ? static_cast<uint32_t>(total) : 0;
}

int embed_load(MediaObject* m, const uint8_t* record, uint32_t size) {
    const uint32_t s = base_stored_size(m, record, size);
    if (s == 0) return MOBJ_ERR_DAMAGED;
    if (const int r = base_load(m, record, s)) return r;
    // The head must be known to fit before its count is read, and only then can the whole size be
    // compared. The head is 4 bytes that loading skips, the 256-byte name and the 4-byte count.
    if (static_cast<uint64_t>(s) + MOBJ_EMBED_HEAD > size) return MOBJ_ERR_DAMAGED;
    const uint32_t n = mem_get_u32(record + s + 260);
    if (static_cast<uint64_t>(s) + MOBJ_EMBED_HEAD + n != size) return MOBJ_ERR_DAMAGED;
    // Drops any earlier stream and name before the new bytes go into a fresh memory stream;
    // clearing later would throw that stream away.
    m->ops->clear(m);
    copy_format(m, record + s + 4);
    return mobj_fill_memory_stream(m, record + s + MOBJ_EMBED_HEAD, n);
}

// The payload is measured through the data_size slot. If that fails it counts as empty here, while
// embed_write returns the error instead.
uint32_t embed_write_size(MediaObject* m, int mode) {
    uint32_t n = 0;
    if (m->ops->data_size(m, &n, 0)) n = 0;
    return base_write_size(m, mode) + MOBJ_EMBED_HEAD + n;
}

int embed_write(MediaObject* m, uint8_t* buffer, int mode) {
    if (const int r = base_write(m, buffer, mode)) return r;
    const uint32_t s = base_write_size(m, mode);
    mem_put_u32(buffer + s, 0);
    put_format(m, buffer + s + 4);
    uint32_t n = 0;
    if (const int r = m->ops->data_size(m, &n, 0)) return r;
    mem_put_u32(buffer + s + 260, n);
    // Copies the payload directly behind the head, so the buffer needs the full embed_write_size
    // for the same mode.
    return mobj_read_all(m, buffer + s + MOBJ_EMBED_HEAD, n);
}

int embed_type(MediaObject*) { return MOBJ_EMBEDDED; }

int embed_describe(MediaObject* m, char* buffer, int size) {
    if (!buffer || size <= 0) return MOBJ_ERR_NULL;
    // The object's serial number names it; its address would tell nothing.
    std::snprintf(buffer, static_cast<size_t>(size), "%ld [%s]", static_cast<long>(m->id), m->format);
    return 0;
}

// ---- type 1: an external file or a URL ------------------------------------------------------

int file_type(MediaObject*) { return MOBJ_FILE; }

int file_describe(MediaObject* m, char* buffer, int size) {
    if (!buffer || size <= 0) return MOBJ_ERR_NULL;
    // Leaves an empty string for an object without a file reference, which still returns 0.
    buffer[0] = 0;
    return m->file ? xfsp_extfile_get_text(m->file, buffer, size) : 0;
}

int file_is_url(MediaObject* m) { return m->file ? xfsp_extfile_is_url(m->file) : 0; }

int no_option(MediaObject*, int32_t) { return 0; }
// The handle is not taken over, so the caller still owns the block when the type is not 4.
int no_attach(MediaObject*, MemHandle) { return 0; }
int no_reinit(MediaObject*, int32_t, NodeId, uint16_t) { return 0; }
int no_set_format(MediaObject*, const char*) { return 0; }

// The entries are matched to MobjOps by position alone, so a slot added or moved there has to
// change in all five tables. Type 1 stores just the base part and has no name field in its record,
// so setting a name is ignored.
constexpr MobjOps kFile = {
    zero, zero, base_stored_size, base_load, base_write_size, base_write, zero, base_init, no_attach, no_reinit,
    base_clear, base_destroy, file_type, mobj_file_make_reader, mobj_file_open_stream, mobj_create_reader,
    base_context, mobj_file_format_name, base_stored_word, file_describe, file_is_url, mobj_file_download_state,
    base_get_file_spec, base_set_file, mobj_file_preload, mobj_file_unload, zero, mobj_file_set_stream_option,
    mobj_data_size, no_set_format};

// Type 2 answers preload, unload, prefetch and data size from the object store, without opening a
// stream.
constexpr MobjOps kStore = {
    zero, zero, store_stored_size, store_load, store_write_size, store_write, zero, named_init, no_attach,
    no_reinit, named_clear, base_destroy, store_type, mobj_named_make_reader, mobj_open_stream, mobj_create_reader,
    base_context, named_format_name, base_stored_word, store_describe, zero, zero, base_get_file_spec,
    base_set_file, store_preload, store_unload, store_prefetch, no_option, store_data_size, named_set_format_name};

constexpr MobjOps kIconData = {
    zero, zero, icon_stored_size, icon_load, icon_write_size, icon_write, zero, named_init, no_attach, no_reinit,
    icon_clear, base_destroy, icon_type, mobj_named_make_reader, mobj_open_stream, mobj_create_reader,
    base_context, named_format_name, base_stored_word, icon_describe, zero, zero, base_get_file_spec,
    base_set_file, zero_flag, zero, zero, callback_option, mobj_data_size, named_set_format_name};

// The one table whose attach and reinit slots do any work.
constexpr MobjOps kMemory = {
    zero, zero, memory_stored_size, memory_load, memory_write_size, memory_write, zero, named_init, memory_attach,
    memory_reinit, named_clear, base_destroy, memory_type, mobj_named_make_reader, mobj_open_stream,
    mobj_create_reader, base_context, named_format_name, base_stored_word, memory_describe, zero, zero,
    base_get_file_spec, base_set_file, zero_flag, zero, zero, callback_option, mobj_data_size, named_set_format_name};

constexpr MobjOps kEmbedded = {
    zero, zero, embed_stored_size, embed_load, embed_write_size, embed_write, zero, named_init, no_attach,
    no_reinit, named_clear, base_destroy, embed_type, mobj_named_make_reader, mobj_open_stream, mobj_create_reader,
    base_context, named_format_name, base_stored_word, embed_describe, zero, zero, base_get_file_spec,
    base_set_file, zero_flag, zero, zero, no_option, mobj_data_size, named_set_format_name};

}  // namespace

MediaObject* mobj_new(int type) {
    // Any other type, 5 included, gives null, the same answer as running out of memory.
    const MobjOps* ops = type == MOBJ_FILE        ? &kFile
                         : type == MOBJ_STORE     ? &kStore
                         : type == MOBJ_ICON_DATA ? &kIconData
                         : type == MOBJ_MEMORY    ? &kMemory
                         : type == MOBJ_EMBEDDED  ? &kEmbedded
                                                  : nullptr;
    if (!ops) return nullptr;
    auto* m = new (std::nothrow) MediaObject;
    if (!m) return nullptr;
    m->ops = ops;
    // Counted only once the allocation has succeeded, so a failed call uses up no number.
    m->id = ++g_next_id;
    return m;
}
