// The provider's local-file class: opened on the host path of a located
// file, it gives a Vea stream over the file's bytes.
#include <cstring>
#include <string>

#include "playback/mpclass.h"
#include "plugin/veahost.h"

namespace {

// Reads a file whole into one memory block and hands out memory streams that each work on their
// own copy of it. f_open must succeed before f_get_stream; the block then stays until f_destroy,
// so one object serves one file in its life. The tables at the end publish these functions to the
// host.
struct LocalFile {
    VeaClassInstance head;
    MemHandle bytes;   // the file read whole at its opening
};

LocalFile* file_of(void* self) { return reinterpret_cast<LocalFile*>(vea_iface_owner(self)); }

// Sets nothing, so the tests of bytes in f_open and f_destroy rely on the instance's memory
// arriving zeroed.
VeaResult f_init(VeaClassInstance*) { return VEA_OK; }
void f_destroy(VeaClassInstance* i) {
    auto* f = reinterpret_cast<LocalFile*>(i);
    if (f->bytes) mem_free(f->bytes);
    f->bytes = 0;
}

VeaResult f_not_offered(IVeaLocalFile*) { return VEA_E_NOT_OFFERED; }

VeaResult f_open(IVeaLocalFile* self, const char* path, int32_t mode) {
    if (!path || mode != 1) return VEA_E_INVALID_ARG;
    LocalFile* f = file_of(self);
    if (f->bytes) return VEA_E_STREAM_OPEN;
    return mpbmp_read_file(path, &f->bytes);
}

VeaResult f_get_stream(IVeaLocalFile* self, uint32_t, IVeaStream** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    LocalFile* f = file_of(self);
    if (!f->bytes) return VEA_E_STREAM_CLOSED;
    const VeaGuid cls = VEA_CLSID_STREAM, iid = VEA_IID_MEMORY_STREAM, stream_iid = VEA_IID_STREAM;
    void* m = nullptr;
    void* s = nullptr;
    // One stream object with two references: m opens it and is released below either way, s goes
    // to the caller or is released on failure.
    VeaResult r = vea_create_and_query(&cls, &iid, &m, &stream_iid, &s);
    if (r != VEA_OK) return r;
    auto* memory = static_cast<IVeaMemoryStream*>(m);
    const uint32_t n = static_cast<uint32_t>(mem_get_size(f->bytes));
    // With its own copy the stream does not depend on this object's block, which f_destroy frees.
    MemHandle copy = mem_alloc_copy(mem_lock(f->bytes), static_cast<int32_t>(n));
    mem_unlock(f->bytes);
    r = copy ? memory->vt->OpenOnMemory(memory, n, 0, copy, n, 1024) : VEA_E_OUT_OF_MEMORY;
    // After a failed open the copy is still ours to free; after success it belongs to the stream.
    if (r != VEA_OK && copy) mem_free(copy);
    memory->vt->Release(memory);
    if (r != VEA_OK) {
        static_cast<IVeaStream*>(s)->vt->Release(static_cast<IVeaStream*>(s));
        return r;
    }
    *out = static_cast<IVeaStream*>(s);
    return VEA_OK;
}

IVeaLocalFileVtbl make_table() {
    IVeaLocalFileVtbl t{};
    t.QueryInterface = reinterpret_cast<VeaResult (*)(IVeaLocalFile*, const VeaGuid*, void**)>(vea_iface_query);
    t.AddRef = reinterpret_cast<uint32_t (*)(IVeaLocalFile*)>(vea_iface_add_ref);
    t.Release = reinterpret_cast<uint32_t (*)(IVeaLocalFile*)>(vea_iface_release);
    // The table starts zeroed, so a slot left unfilled would be a call through null instead of an
    // error result.
    for (auto& slot : t.Reserved3) slot = f_not_offered;
    for (auto& slot : t.Reserved7) slot = f_not_offered;
    t.Open = f_open;
    t.GetStream = f_get_stream;
    return t;
}

const IVeaLocalFileVtbl kFile = make_table();
const MprovIface kIfaces[] = {{VEA_IID_LOCAL_FILE, 25, &kFile}};
const MprovClass kClass = {VEA_CLSID_LOCAL_FILE, mprov_size(sizeof(LocalFile) - sizeof(VeaClassInstance)), f_init,
                           f_destroy, kIfaces, 1};

}  // namespace

const MprovClass* mpfile_class() { return &kClass; }
