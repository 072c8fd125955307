// Picture files as pieces and downloads give them, to the media
// provider's picture reader.  The first byte of the input chooses the
// format the picture is stored as (so TGA, which has no signature, is
// reached), the rest is the file.  The platform's decoder must answer
// within its limits, with rows, colour table and mask of the sizes its
// picture states; the reader must make an asset of exactly what the
// decoder reads, whose actor then draws it with each ink into a small
// bitmap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/media_world.h"
#include "playback/mobj.h"
#include "playback/mpclass.h"
#include "platform/backend/imgdec.h"
#include "platform/gdi/gdi.h"
#include "plugin/viewer.h"
#include "plugin/vgctx.h"
#include "plugin/xasset.h"

namespace {

using pf::ImageKind;

constexpr ImageKind kKinds[] = {ImageKind::Png, ImageKind::Jpeg, ImageKind::Gif,
                                ImageKind::Tiff, ImageKind::Tga, ImageKind::Pcx};

void check_decoded(const pf::DecodedImage& d) {
    if (d.width < 1 || d.height < 1 || d.width > pf::IMGDEC_MAX_SIDE || d.height > pf::IMGDEC_MAX_SIDE ||
        int64_t{d.width} * d.height > pf::IMGDEC_MAX_PIXELS)
        std::abort();
    if (d.bits != 8 && d.bits != 24) std::abort();
    if (!d.rows || d.rows != d.pixels.data() ||
        d.pixels.size() != pf::imgdec_stride(d.width, d.bits) * static_cast<size_t>(d.height))
        std::abort();
    if (!d.mask.empty() && d.mask.size() != pf::imgdec_stride(d.width, 1) * static_cast<size_t>(d.height))
        std::abort();
    if (d.bits == 24) return;
    if (d.colors < 1 || d.colors > 256 || d.table.size() != static_cast<size_t>(d.colors) * 4) std::abort();
    const size_t stride = pf::imgdec_stride(d.width, 8);
    for (int32_t y = 0; y < d.height; ++y)
        for (int32_t x = 0; x < d.width; ++x)
            if (d.pixels[static_cast<size_t>(y) * stride + x] >= d.colors) std::abort();
}

// The asset's actor draws the picture with each ink into a small bitmap.
void draw(AssetWrapper* w) {
    IVeaActor* actor = nullptr;
    if (xasset_new_actor(w, &actor) != VEA_OK || !actor) return;
    const pf::HDC screen = pf::GetDC(0);
    const pf::HDC dc = pf::CreateCompatibleDC(screen);
    const pf::HBITMAP bm = pf::CreateCompatibleBitmap(screen, 24, 24);
    const pf::HGDIOBJ old = pf::SelectObject(dc, bm);
    IVeaGraphicsContext* ctx = nullptr;
    if (vea_new_graphics_context(dc, 0, &ctx) == VEA_OK && ctx) {
        AssetRect bounds{};
        xasset_get_bounds(w, &bounds);
        for (int32_t ink : {VEA_INK_MATTE, VEA_INK_TRANSPARENT, VEA_INK_COPY}) {
            VeaSpriteInfo info{};
            info.rect[2] = info.rect[3] = 24;   // the whole picture into 24 x 24
            info.reserved[2] = bounds.bottom - bounds.top;
            info.reserved[3] = bounds.right - bounds.left;
            info.ink = ink;
            actor->vt->Draw(actor, &info, ctx);
        }
        ctx->vt->Release(ctx);
    }
    vea_door_rethrow();
    pf::SelectObject(dc, old);
    pf::DeleteObject(bm);
    pf::DeleteDC(dc);
    pf::ReleaseDC(0, screen);
    xasset_release_actor(w, actor);
}

void through_provider(const uint8_t* data, size_t size, const char* format, bool decoded) {
    MediaObject* m = mobj_new(MOBJ_EMBEDDED);
    if (!m) return;
    std::vector<uint8_t> form(270, 0);
    form[0] = 2;
    std::memcpy(form.data() + 10, format, std::strlen(format));
    const uint32_t n = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) form[266 + i] = static_cast<uint8_t>(n >> (8 * i));
    form.insert(form.end(), data, data + size);
    IVeaAsset* asset = nullptr;
    char name[32] = {};
    const bool read = m->ops->init(m, 0x10001, 0) == 0 &&
                      m->ops->load(m, form.data(), static_cast<uint32_t>(form.size())) == 0 &&
                      m->ops->make_reader(m, &asset, name, sizeof name) == 0 && asset;
    if (read != decoded) std::abort();   // the reader reads exactly what the decoder does
    if (read) {
        AssetWrapper w;
        xasset_init(&w);
        if (viewer_attach_asset(&w, asset) == VEA_OK) draw(&w);
        w.ops->destroy(&w);
        asset->vt->Release(asset);
    }
    mobj_free(m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("L6_BACKEND", "headless", 1);
    media_world_up();
    std::atexit(media_world_down);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    const int which = data[0] % MPROV_PICTURE_COUNT;
    const uint8_t* p = data + 1;
    const size_t n = size - 1;
    const ImageKind hint = kKinds[which];
    const ImageKind kind = pf::imgdec_kind_of(p, n, hint);
    pf::DecodedImage d;
    const int e = kind == ImageKind::Unknown ? pf::IMGDEC_ERR_KIND : pf::imgdec_decode(p, n, kind, &d);
    if (e == pf::IMGDEC_OK) check_decoded(d);
    if (e != pf::IMGDEC_OK && !d.pixels.empty()) std::abort();
    through_provider(p, n, MPROV_PICTURES[which].format, e == pf::IMGDEC_OK);
    return 0;
}
