// The download stream's four interfaces: the byte stream, the download
// itself, the transport's reports and the transport's questions.
#include <algorithm>
#include <cstring>

#include "playback/dlsint.h"
#include "platform/win/win.h"

namespace {

// Fills the first three slots of a table with the shared query, add-reference and release
// functions, cast to the interface's own type. Each table must therefore begin with those three in
// that order.
#define GENERIC(T)                                                                 \
    reinterpret_cast<VeaResult (*)(T*, const VeaGuid*, void**)>(vea_iface_query), \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_add_ref), reinterpret_cast<uint32_t (*)(T*)>(vea_iface_release)

// ---- IVeaStream --------------------------------------------------------------------------------

using IS = IVeaStream;

VeaResult s_open(IS* self, int32_t mode, int32_t seek_kind) {
    Dls* d = dls_of(self);
    if (d->open) return VEA_E_STREAM_OPEN;
    if (!d->url) return VEA_E_DAMAGED;
    // Both modes are recorded before the mode is judged, so s_get_modes reports them even after a
    // refused open. Only mode 0 is accepted, as the stream cannot be written.
    d->open_mode = mode;
    d->seek_kind = seek_kind;
    if (mode != 0) return VEA_E_ACCESS;
    // A transfer that is running or done is reused, so closing and reopening does not fetch the
    // URL again.
    if (!d->transport && !d->done)
        if (VeaResult r = dls_start(d)) return r;
    d->open = 1;
    d->position = 0;
    return VEA_OK;
}

VeaResult s_close(IS* self) {
    Dls* d = dls_of(self);
    if (!d->open) return VEA_E_STREAM_CLOSED;
    // Only the flag changes: a running transfer goes on and the received bytes stay. d_take
    // depends on the stream being closed.
    d->open = 0;
    return VEA_OK;
}

VeaResult s_get_size(IS* self, uint32_t* out) {
    Dls* d = dls_of(self);
    if (!out) return VEA_E_BAD_MODE;
    if (!d->open) return VEA_E_STREAM_CLOSED;
    // The wait has to come before the total is read, since the total is -1 until it is announced.
    if (VeaResult r = dls_wait(d, 0)) return r;
    *out = static_cast<uint32_t>(d->total);
    return VEA_OK;
}

// The bytes at the position that have arrived: only those are copied,
// even when the announced size promised more.
// While the transfer runs, what the memory stream really holds bounds
// what the reports claim, so a transport that reports more than it wrote
// cannot send a read past the block.
uint32_t held(Dls* d) {
    // Without a memory stream the received count is used alone.
    if (!d->memory) return d->received;
    const VeaGuid iid = VEA_IID_STREAM;
    void* p = nullptr;
    // The query adds a reference, which is released below. If it or the size call fails, 0 is
    // returned and no byte may be read.
    if (!d->file_stream || d->file_stream->vt->QueryInterface(d->file_stream, &iid, &p) != VEA_OK || !p) return 0;
    auto* s = static_cast<IVeaStream*>(p);
    uint32_t size = 0;
    if (s->vt->GetSize(s, &size) != VEA_OK) size = 0;
    s->vt->Release(s);
    // With 500 bytes reported and 300 in the stream, the answer is 300.
    return std::min(size, d->received);
}

VeaResult copy_out(Dls* d, void* buffer, uint32_t count, uint32_t* copied) {
    *copied = 0;
    const uint32_t have = held(d);
    // A position past the held bytes gives 0 instead of wrapping: 300 held at position 250 leaves
    // 50, at position 400 nothing.
    const uint32_t arrived = have > d->position ? have - d->position : 0;
    const uint32_t n = std::min(count, arrived);
    // Nothing to copy is a success here; the caller decides whether it means the end of the file.
    if (n == 0) return VEA_OK;
    void* p = nullptr;
    // The bytes are in the memory stream while it exists and in the data block afterwards. The
    // unlock below makes the same choice, so each lock is matched.
    if (d->memory) {
        if (d->memory->vt->LockBlock(d->memory, &p) != VEA_OK) p = nullptr;
    } else if (d->data) {
        p = mem_lock(d->data);
    }
    if (!p) return VEA_E_DAMAGED;
    std::memcpy(buffer, static_cast<const uint8_t*>(p) + d->position, n);
    if (d->memory)
        d->memory->vt->UnlockBlock(d->memory);
    else
        mem_unlock(d->data);
    d->position += n;
    *copied = n;
    return VEA_OK;
}

VeaResult s_read(IS* self, void* buffer, uint32_t n, uint32_t* done) {
    Dls* d = dls_of(self);
    if (done) *done = 0;
    if (!d->open) return VEA_E_STREAM_CLOSED;
    if (!buffer && n) return VEA_E_BAD_MODE;
    uint32_t size = 0;
    if (VeaResult r = s_get_size(self, &size)) return r;
    uint32_t count = n;
    // The sum is made in 64 bits so that a large request cannot wrap round and pass the test. With
    // size 100 and position 90, a request for 20 is cut to 10.
    if (static_cast<uint64_t>(d->position) + n > size) count = d->position < size ? size - d->position : 0;
    // A transfer that finished well but brought fewer bytes than it
    // announced still gives the bytes it brought.
    if (VeaResult r = dls_wait(d, d->position + count))
        if (!d->done || d->status != 0) return r;
    uint32_t copied = 0;
    if (VeaResult r = copy_out(d, buffer, count, &copied)) return r;
    if (done) {
        *done = copied;
        // A caller that takes the count gets a short read as success, and the end of file only
        // when nothing came. Without a count, a short read is itself the end of file, since the
        // caller could not see it otherwise.
        return copied == 0 && n > 0 ? VEA_E_END_OF_FILE : VEA_OK;
    }
    return copied < n ? VEA_E_END_OF_FILE : VEA_OK;
}

VeaResult s_peek(IS* self, void* buffer, uint32_t n, uint32_t* done) {
    Dls* d = dls_of(self);
    const uint32_t at = d->position;
    VeaResult r = s_read(self, buffer, n, done);
    // Restored after a failed read too, so a peek does not move the stream.
    d->position = at;
    return r;
}

VeaResult s_write(IS*, const void*, uint32_t, uint32_t* done) {
    if (done) *done = 0;
    return VEA_E_ACCESS;
}

VeaResult s_get_position(IS* self, uint32_t* out) {
    Dls* d = dls_of(self);
    if (!d->open) return VEA_E_STREAM_CLOSED;
    if (!out) return VEA_E_BAD_MODE;
    *out = d->position;
    return VEA_OK;
}

VeaResult s_set_position(IS* self, uint32_t p) {
    Dls* d = dls_of(self);
    if (!d->open) return VEA_E_STREAM_CLOSED;
    uint32_t size = 0;
    if (VeaResult r = s_get_size(self, &size)) return r;
    // A position equal to the size is allowed, and a read there reports the end of the file.
    if (p > size) return VEA_E_POSITION;
    d->position = p;
    return VEA_OK;
}

VeaResult s_flush(IS*) { return VEA_OK; }

// Answers for a closed stream too, and either pointer may be null.
VeaResult s_get_modes(IS* self, int32_t* mode, int32_t* seek_kind) {
    Dls* d = dls_of(self);
    if (mode) *mode = d->open_mode;
    if (seek_kind) *seek_kind = d->seek_kind;
    return VEA_OK;
}

// The entries must follow the order in which the table type declares them, not the order of the
// functions above.
const IVeaStreamVtbl kStream = {GENERIC(IS),    s_open,         s_close,        s_read,     s_peek,     s_write,
                                s_get_position, s_set_position, s_get_size,     s_flush,    s_get_modes};

// ---- IVeaDownload ------------------------------------------------------------------------------

using DL = IVeaDownload;

VeaResult d_get_url(DL* self, uint32_t* block) {
    Dls* d = dls_of(self);
    if (!block) return VEA_E_BAD_MODE;
    *block = 0;
    // Having no URL is a success with a zero block. Otherwise the caller receives a separate copy,
    // which is its own to free.
    if (!d->url) return VEA_OK;
    const int32_t size = mem_get_size(d->url);
    MemHandle copy = mem_alloc(size, MEM_MOVEABLE);
    if (!copy) return VEA_E_OUT_OF_MEMORY;
    std::memcpy(mem_lock(copy), mem_lock(d->url), static_cast<size_t>(size));
    mem_unlock(d->url);
    mem_unlock(copy);
    *block = copy;
    return VEA_OK;
}

VeaResult d_set_url(DL* self, const char* url) {
    Dls* d = dls_of(self);
    // The new copy is made before the old URL is freed, so a failed allocation leaves the old one
    // in place. A null URL just clears it.
    MemHandle copy = 0;
    if (url) {
        const size_t length = std::strlen(url) + 1;
        // The allocator takes a signed 32-bit size, so a longer text must be refused before the
        // cast.
        if (length > INT32_MAX) return VEA_E_INVALID_ARG;
        copy = mem_alloc(static_cast<int32_t>(length), MEM_MOVEABLE);
        if (!copy) return VEA_E_OUT_OF_MEMORY;
        std::memcpy(mem_lock(copy), url, length);
        mem_unlock(copy);
    }
    if (d->url) mem_free(d->url);
    d->url = copy;
    // Another URL is fetched afresh by the next start.
    if (!d->transport) d->done = 0;
    return VEA_OK;
}

VeaResult d_set_option(DL* self, uint32_t value) {
    dls_of(self)->option = value;
    return VEA_OK;
}

int32_t d_is_complete(DL* self) {
    const Dls* d = dls_of(self);
    // The total is tested for 0 or more before the cast, because -1 would become 4294967295. The
    // data block is required too, so a download whose block was taken no longer counts as
    // complete.
    return d->done && d->data && d->status == 0 && d->total >= 0 &&
                   static_cast<uint32_t>(d->total) == d->received
               ? 1
               : 0;
}

VeaResult d_start(DL* self) { return dls_start(dls_of(self)); }
VeaResult d_stop(DL* self) { return dls_stop(dls_of(self)); }

VeaResult d_status(DL* self, uint32_t* received) {
    const Dls* d = dls_of(self);
    if (received) *received = d->received;
    // The result is the transport's last status, not whether this call worked.
    return d->status;
}

VeaResult d_wait(DL* self, uint32_t n) { return dls_wait(dls_of(self), n); }

VeaResult d_lock(DL* self, void** out) {
    Dls* d = dls_of(self);
    if (!out) return VEA_E_BAD_MODE;
    *out = nullptr;
    // While the memory stream exists it must do the locking; the data block is locked directly
    // only after that. Callers pair each lock with d_unlock.
    if (d->memory) return d->memory->vt->LockBlock(d->memory, out);
    if (!d->data) return VEA_E_BAD_MODE;
    *out = mem_lock(d->data);
    return *out ? VEA_OK : VEA_E_BAD_MODE;
}

VeaResult d_unlock(DL* self) {
    Dls* d = dls_of(self);
    if (d->memory) return d->memory->vt->UnlockBlock(d->memory);
    if (!d->data) return VEA_E_BAD_MODE;
    // The count is checked first, so one unlock too many is a success that does nothing.
    if (mem_lock_count(d->data) > 0) mem_unlock(d->data);
    return VEA_OK;
}

VeaResult d_take(DL* self, uint32_t* block, uint32_t* size) {
    Dls* d = dls_of(self);
    if (!block || !size) return VEA_E_BAD_MODE;
    *block = *size = 0;
    // Refused while the stream is open, since reads still need the block that would be handed
    // over.
    if (d->open || !d_is_complete(self)) return VEA_E_DAMAGED;
    // A complete transfer has stopped: the memory stream gave its block back.
    *block = d->data;
    *size = d->received;
    // The block now belongs to the caller. Clearing the handle ends this object's claim to it, and
    // makes a second take fail with VEA_E_DAMAGED.
    d->data = 0;
    return VEA_OK;
}

const IVeaDownloadVtbl kDownload = {GENERIC(DL), d_get_url, d_set_url, d_set_option, d_is_complete,
                                    d_start,     d_stop,    d_status,  d_wait,       d_lock,
                                    d_unlock,    d_take};

// ---- IVeaTransferCallback ------------------------------------------------------------------------

using TC = IVeaTransferCallback;

VeaResult t_started(TC* self, int32_t status) {
    dls_on_started(dls_of(self), status);
    return VEA_OK;
}
VeaResult t_finished(TC* self, int32_t status) {
    dls_on_finished(dls_of(self), status);
    return VEA_OK;
}
VeaResult t_data(TC* self, int32_t status, int32_t, int32_t, int32_t total, int32_t, int32_t count) {
    // Only the status, the total and the count are passed on; the other reported numbers are
    // dropped.
    dls_on_data(dls_of(self), status, total, count);
    return VEA_OK;
}
VeaResult t_status(TC* self, int32_t status) {
    // A nonzero status also makes q_has_enough answer 1.
    dls_of(self)->status = status;
    return VEA_OK;
}

const IVeaTransferCallbackVtbl kCallback = {GENERIC(TC), t_started, t_finished, t_data, t_status};

// ---- IVeaStreamStatus ----------------------------------------------------------------------------

using SS = IVeaStreamStatus;

int32_t q_has_enough(SS* self, uint32_t n) {
    const Dls* d = dls_of(self);
    const uint32_t ahead = d->received > d->position ? d->received - d->position : 0;
    // The comparison is strict: with 100 bytes ahead, 99 is enough and 100 is not. An error or a
    // finished transfer also answers 1, so nobody waits for bytes that will not come.
    return d->status != 0 || n < ahead || d->done ? 1 : 0;
}

uint32_t q_option(SS* self) { return dls_of(self)->option; }

VeaResult q_pump(SS* self) {
    dls_pump(dls_of(self));
    return VEA_OK;
}

const IVeaStreamStatusVtbl kStatus = {GENERIC(SS), q_has_enough, q_option, q_pump};

#undef GENERIC

}  // namespace

void dls_install_tables(const VeaGuid* class_id) {
    const VeaGuid stream = VEA_IID_STREAM, download = VEA_IID_DOWNLOAD, callback = VEA_IID_TRANSFER_CALLBACK,
                  status = VEA_IID_STREAM_STATUS;
    // The tables are constants that live as long as the program, so their addresses stay good
    // after this returns.
    vea_set_interface_table(class_id, &stream, &kStream);
    vea_set_interface_table(class_id, &download, &kDownload);
    vea_set_interface_table(class_id, &callback, &kCallback);
    vea_set_interface_table(class_id, &status, &kStatus);
}
