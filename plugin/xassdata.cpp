// The asset wrapper's stored data (see xasset.h): properties and media
// data moved through memory streams into blocks, icon attributes and store
// objects, and back.
#include <cstring>

#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/xasset.h"
#include "store/rm.h"

namespace {

const VeaGuid kStreamClass = VEA_CLSID_STREAM;
const VeaGuid kIidStream = VEA_IID_STREAM;
const VeaGuid kIidMemory = VEA_IID_MEMORY_STREAM;

// Step sizes given to the memory stream for saving and loading alike.
constexpr uint32_t kPropsStep = 1024;
constexpr uint32_t kMediaStep = 4096;

// One kind of data as the four things to_block and from_block need, so that both kinds share one
// path. The function pointers come from one asset's own table and are called with that same asset.
struct Kind {
    VeaResult (*size)(IVeaAsset*, int32_t*);
    VeaResult (*save)(IVeaAsset*, IVeaStream*);
    VeaResult (*load)(IVeaAsset*, IVeaStream*);
    uint32_t step;
};

// Reads the asset's table, so the asset must not be null. That is why the public functions below
// test w->asset before they build a Kind.
Kind props_kind(IVeaAsset* a) {
    return {a->vt->GetPropertiesSaveSize, a->vt->SaveProperties, a->vt->LoadProperties, kPropsStep};
}
Kind media_kind(IVeaAsset* a) { return {a->vt->GetMediaSaveSize, a->vt->SaveMedia, a->vt->LoadMedia, kMediaStep}; }

template <class T>
void release(T* p) {
    if (p) p->vt->Release(p);
}

// Asks the asset for a size, lets it save into a new memory stream, then takes the stream's block.
// The outputs are zeroed first, so an early return leaves no block behind.
VeaResult to_block(AssetWrapper* w, const Kind& k, MemHandle* block, uint32_t* size) {
    *block = 0;
    *size = 0;
    if (!w->asset) return VEA_E_NOT_READY;
    int32_t want = 0;
    VeaResult r = k.size(w->asset, &want);
    vea_door_rethrow();
    if (r != VEA_OK) return r;
    // Without this, the cast below would turn -1 into a request for 4294967295 bytes.
    if (want == -1 || want < 0) want = 0;   // "not known": the block grows
    void* s = nullptr;
    void* ms = nullptr;
    r = vea_create_and_query(&kStreamClass, &kIidStream, &s, &kIidMemory, &ms);
    if (r != VEA_OK) return r;
    auto* stream = static_cast<IVeaStream*>(s);
    auto* memory = static_cast<IVeaMemoryStream*>(ms);
    r = memory->vt->OpenOnMemory(memory, static_cast<uint32_t>(want), 1, 0, 0, k.step);
    if (r == VEA_OK) r = stream->vt->Open(stream, 1, 1);
    if (r == VEA_OK) r = k.save(w->asset, stream);
    if (r == VEA_OK) {
        // The stream is closed before its block is taken, and only after a successful save. On
        // failure the two releases below are the whole clean-up.
        stream->vt->Close(stream);
        r = memory->vt->TakeBlock(memory, block, size);
    }
    // A block of no bytes is dropped, because callers recognise "nothing saved" by the handle
    // alone.
    if (r == VEA_OK && *block && *size == 0) *block = mem_free(*block);
    release(memory);
    release(stream);
    // Rethrowing waits until both interfaces are released, so leaving through it cannot leak them.
    vea_door_rethrow();
    return r;
}

// Owns the block from entry on. The local handle stays non-zero while the block is still to be
// freed here.
VeaResult from_block(AssetWrapper* w, const Kind& k, MemHandle block, uint32_t size) {
    VeaResult r = w->asset ? VEA_OK : VEA_E_NOT_READY;
    // With nothing to read, the asset's load is not called and the answer is VEA_OK. A real handle
    // with size 0 is still freed at the end.
    if (r == VEA_OK && block && size) {
        void* s = nullptr;
        void* ms = nullptr;
        r = vea_create_and_query(&kStreamClass, &kIidStream, &s, &kIidMemory, &ms);
        if (r == VEA_OK) {
            auto* stream = static_cast<IVeaStream*>(s);
            auto* memory = static_cast<IVeaMemoryStream*>(ms);
            r = memory->vt->OpenOnMemory(memory, size, 0, block, size, k.step);
            // Clearing the handle prevents a second free below. If OpenOnMemory fails, the handle
            // stays set and the block is freed here.
            if (r == VEA_OK) block = 0;   // the stream's now
            if (r == VEA_OK) r = stream->vt->Open(stream, 0, 1);
            if (r == VEA_OK) r = k.load(w->asset, stream);
            release(memory);
            release(stream);
        }
    }
    if (block) mem_free(block);
    vea_door_rethrow();
    return r;
}

}  // namespace

VeaResult xasset_props_to_block(AssetWrapper* w, MemHandle* block, uint32_t* size) {
    return w->asset ? to_block(w, props_kind(w->asset), block, size) : (*block = 0, *size = 0, VEA_E_NOT_READY);
}

VeaResult xasset_media_to_block(AssetWrapper* w, MemHandle* block, uint32_t* size) {
    return w->asset ? to_block(w, media_kind(w->asset), block, size) : (*block = 0, *size = 0, VEA_E_NOT_READY);
}

VeaResult xasset_props_from_block(AssetWrapper* w, MemHandle block, uint32_t size) {
    if (!w->asset) {
        // from_block is not reached without an asset, so the block must be consumed here.
        if (block) mem_free(block);
        return VEA_E_NOT_READY;
    }
    return from_block(w, props_kind(w->asset), block, size);
}

VeaResult xasset_media_from_block(AssetWrapper* w, MemHandle block, uint32_t size) {
    if (!w->asset) {
        if (block) mem_free(block);
        return VEA_E_NOT_READY;
    }
    return from_block(w, media_kind(w->asset), block, size);
}

VeaResult xasset_props_to_attr(AssetWrapper* w, NodeId icon) {
    MemHandle block = 0;
    uint32_t size = 0;
    VeaResult r = xasset_props_to_block(w, &block, &size);
    if (r != VEA_OK) return r;
    // A size of exactly 65498 still fits; 65499 is refused and the block freed.
    if (size > XASSET_PROPS_MAX) {
        mem_free(block);
        return VEA_E_DATA_TOO_LARGE;
    }
    // An asset that saves nothing leaves an empty attribute item.
    if (!block) return nd_set_attr(icon, XASSET_ATTR_PROPS, nullptr, 0) == 0 ? VEA_OK : VEA_E_OUT_OF_MEMORY;
    const int rc = nd_set_attr_block(icon, XASSET_ATTR_PROPS, block, size);
    // The attribute call does not take the block over, so it is freed after success and failure
    // alike.
    mem_free(block);
    return rc == 0 ? VEA_OK : VEA_E_OUT_OF_MEMORY;
}

VeaResult xasset_props_from_attr(AssetWrapper* w, NodeId icon) {
    const uint32_t size = nd_get_attr_size_bytes(icon, XASSET_ATTR_PROPS);
    if (size == 0) return xasset_props_from_block(w, 0, 0);
    MemHandle block = nd_copy_attr(icon, XASSET_ATTR_PROPS);
    if (!block) return VEA_E_OUT_OF_MEMORY;
    return xasset_props_from_block(w, block, size);
}

VeaResult xasset_media_to_object(AssetWrapper* w, uint32_t object, uint32_t* written) {
    *written = 0;
    MemHandle block = 0;
    uint32_t size = 0;
    VeaResult r = xasset_media_to_block(w, &block, &size);
    // VEA_OK without a block means the asset saved nothing: the store object is left untouched and
    // written stays 0.
    if (r != VEA_OK || !block) return r;
    // The store keeps the block as the loaded object's.
    if (rm_store_object(object, XASSET_OBJECT_TYPE, block, static_cast<int32_t>(size)) != 0) {
        // A failed store has not taken the block, so it is still ours to free.
        mem_free(block);
        return VEA_E_NO_CONTENT;
    }
    rm_unlock_object(object, 0);
    *written = size;
    return VEA_OK;
}

VeaResult xasset_media_from_object(AssetWrapper* w, uint32_t object) {
    MemHandle copy = rm_copy_object(object);
    // No copy counts as empty media: an attached asset gives VEA_OK without its load being called.
    if (!copy) return xasset_media_from_block(w, 0, 0);
    const int32_t size = mem_get_size(copy);
    return xasset_media_from_block(w, copy, static_cast<uint32_t>(size > 0 ? size : 0));
}
