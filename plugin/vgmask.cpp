// The mask services of the host callback class: one-bit masks of the white
// areas of an image (all of them, or those that reach its edges), handed
// back as graphics contexts over memory device contexts.
#include <cstring>

#include "plugin/veaiface.h"
#include "plugin/vgctx.h"

using namespace pf;

namespace {

// Turns an image into a one-bit mask of its white areas and hands the mask back as a graphics
// context. The four table entries differ only in the kind of mask and in where the pixels come
// from; each goes through of_bitmap or of_context to mask_of_view. A context over a bitmap is
// unwrapped to that bitmap, while one over a device context is first captured into a temporary
// block. The output is cleared before the work starts, and VEA_OK with a null output means there
// was nothing to mask.
constexpr COLORREF kWhite = 0xFFFFFF;

enum class Kind { Edge, Colour };

// The builders take the colour the masked areas get: black when the
// polarity flag is clear, white when it is set.
VeaResult mask_of_view(Kind kind, const DibView& v, IVeaGraphicsContext** out, int32_t polarity) {
    MemHandle mask = 0;
    // The builders' flag runs opposite to the polarity: polarity 0 passes 1, and any other value
    // passes 0.
    const int black_key = polarity ? 0 : 1;
    const int e = kind == Kind::Edge ? dib_make_edge_mask(v, &mask, kWhite, black_key)
                                     : dib_make_color_mask(v, &mask, kWhite, black_key);
    if (e) return VEA_E_OUT_OF_MEMORY;
    if (!mask) return VEA_OK;   // nothing to mask
    const VeaResult r = vgctx_from_mask(mask, out);
    // The mask handle stays owned here and is freed whether or not the context was made.
    mem_free(mask);
    return r;
}

VeaResult of_bitmap(Kind kind, const void* header, const void* bits, uintptr_t size, IVeaGraphicsContext** out,
                    int32_t polarity) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    DibView v;
    if (VeaResult r = vgctx_check_dib(header, bits, size, &v)) return r;
    return mask_of_view(kind, v, out, polarity);
}

VeaResult of_context(Kind kind, IVeaGraphicsContext* source, IVeaGraphicsContext** out, int32_t polarity) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!source) return VEA_E_INVALID_ARG;
    VeaDrawTarget t{};
    if (VeaResult r = source->vt->GetTarget(source, &t)) return r;
    // For this kind, words 2, 3 and 4 are the header address, the bits address and the size of the
    // bits, so the target passes the same check as a bitmap handed in directly.
    if (t.kind == VEA_TARGET_DIB)
        return of_bitmap(kind, reinterpret_cast<const void*>(t.word2), reinterpret_cast<const void*>(t.word3),
                         t.word4, out, polarity);
    if (!t.dc) return VEA_E_NOT_LOADED;
    const MemHandle captured = dib_capture_selected(t.dc);
    if (!captured) return VEA_E_OUT_OF_MEMORY;
    auto* p = static_cast<const uint8_t*>(mem_lock(captured));
    DibView v;
    // Preset so that a failed lock or an unreadable capture reports this error; only mask_of_view
    // replaces it.
    VeaResult r = VEA_E_OUT_OF_MEMORY;
    if (p && dib_view_packed(p, static_cast<size_t>(mem_get_size(captured)), &v) == 0)
        r = mask_of_view(kind, v, out, polarity);
    // The view was built over the locked block, so the lock is held until the mask is finished.
    if (p) mem_unlock(captured);
    mem_free(captured);
    return r;
}

VeaResult edge_of_context(IVeaMaskServices*, IVeaGraphicsContext* source, IVeaGraphicsContext** out, int32_t pol) {
    return vea_door(VEA_E_NOT_READY, [&] { return of_context(Kind::Edge, source, out, pol); });
}
VeaResult edge_of_bitmap(IVeaMaskServices*, const void* header, const void* bits, uintptr_t size,
                         IVeaGraphicsContext** out, int32_t pol) {
    return vea_door(VEA_E_NOT_READY, [&] { return of_bitmap(Kind::Edge, header, bits, size, out, pol); });
}
VeaResult colour_of_context(IVeaMaskServices*, IVeaGraphicsContext* source, IVeaGraphicsContext** out, int32_t pol) {
    return vea_door(VEA_E_NOT_READY, [&] { return of_context(Kind::Colour, source, out, pol); });
}
VeaResult colour_of_bitmap(IVeaMaskServices*, const void* header, const void* bits, uintptr_t size,
                           IVeaGraphicsContext** out, int32_t pol) {
    return vea_door(VEA_E_NOT_READY, [&] { return of_bitmap(Kind::Colour, header, bits, size, out, pol); });
}

const IVeaMaskServicesVtbl kMasks = {
    reinterpret_cast<VeaResult (*)(IVeaMaskServices*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaMaskServices*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaMaskServices*)>(vea_iface_release),
    edge_of_context, edge_of_bitmap, colour_of_context, colour_of_bitmap};

}  // namespace

const void* vgmask_table() { return &kMasks; }
