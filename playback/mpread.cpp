// The provider's reader class: the reader hands out an empty media box
// as its media object, and reading a stream puts into it an asset of the
// format read; the format mapper completes the reader's parameter record
// for a format name.  Formats read here: BMP pictures, the pictures the
// platform decodes (MPROV_PICTURES) and the sound formats of the
// provider's sound asset (mpsound_format_at).
#include <cstring>

#include "playback/mpclass.h"
#include "playback/mview.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"

namespace {

// Turns a stream into an asset of a named format and keeps it in a box that the caller holds. A
// caller gets an empty box from r_get_media, has m_complete turn a format name into the code in
// the parameters, and passes both with the stream to r_read; mpbox_asset then gives the asset. The
// reader itself keeps no state between calls: the result lives in the box alone.
struct Reader {
    VeaClassInstance head;
};

// What a read made: the asset, held.
struct Box {
    VeaClassInstance head;
    // An owned reference, null until a read succeeds; box_init leaves it alone, so the instance's
    // memory must arrive zeroed.
    VeaUnknown* asset;
};

struct Format {
    int code;
    const char* name;
};
// Only the formats missing from MPROV_PICTURES need a row here; both mapper methods search this
// table first.
const Format kFormats[] = {
    {MPROV_FORMAT_BMP, MPROV_BMP_FORMAT}, {MPROV_FORMAT_L3SND, MPROV_L3SND_FORMAT}, {MPROV_FORMAT_WAVE, MPROV_WAVE_FORMAT}};

VeaResult r_init(VeaClassInstance*) { return VEA_OK; }
void r_destroy(VeaClassInstance*) {}

VeaResult box_init(VeaClassInstance*) { return VEA_OK; }
void box_destroy(VeaClassInstance* i) {
    auto* b = reinterpret_cast<Box*>(i);
    if (b->asset) b->asset->vt->Release(b->asset);
    b->asset = nullptr;
}

// The box behind a media object handed out by the reader; null for any
// other object.
Box* box_of(VeaUnknown* media) {
    // The cast below is valid only for our own Box, and answering to this interface is what tells
    // one from a foreign object.
    const VeaGuid iid = MPROV_IID_MEDIA_BOX;
    void* p = nullptr;
    if (!media || media->vt->QueryInterface(media, &iid, &p) != VEA_OK || !p) return nullptr;
    Box* b = reinterpret_cast<Box*>(vea_iface_owner(p));
    // Drops the reference the query added, so the returned box is borrowed and lives only as long
    // as the caller holds media.
    static_cast<VeaUnknown*>(p)->vt->Release(static_cast<VeaUnknown*>(p));
    return b;
}

VeaResult r_get_media(MreaderIface*, VeaUnknown** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!vea_get_callback()) return VEA_E_NO_CLASS;
    const VeaGuid cls = MPROV_CLSID_MEDIA_BOX, iid = MPROV_IID_MEDIA_BOX;
    void* p = nullptr;
    const VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &p);
    vea_door_rethrow();
    if (r == VEA_OK) *out = static_cast<VeaUnknown*>(p);
    return r;
}

VeaResult r_not_offered(MreaderIface*) { return VEA_E_NOT_OFFERED; }

// Must accept only formats that read_asset can handle: there, whatever is neither BMP nor a
// picture is treated as a sound.
bool read_here(int f) { return f == MPROV_FORMAT_BMP || mppic_is_format(f) || mpsound_format_of_code(f); }

// A new asset of the format holding the stream's bytes.
VeaResult read_asset(int format, IVeaStream* stream, VeaUnknown** out) {
    MemHandle block = 0;
    VeaResult r = mpbmp_read_stream(stream, &block);
    const bool picture = mppic_is_format(format);
    // A sound with no bytes, or fewer than its stream claims, is the data's
    // fault, which alert 90 then names.
    if (r == VEA_E_DAMAGED && format != MPROV_FORMAT_BMP && !picture) return VEA_E_BAD_FORMAT;
    if (r != VEA_OK) return r;
    VeaUnknown* asset = nullptr;
    r = format == MPROV_FORMAT_BMP ? mpbmp_new_asset(&asset) : picture ? mppic_new_asset(&asset) : mpsound_new_asset(&asset);
    if (r != VEA_OK) {
        // No asset has taken the block yet, so it is freed here.
        mem_free(block);
        return r;
    }
    // The block passes to the asset with this call, even if it fails: mppic_take_file, for one,
    // frees it on its error paths. Freeing it again below would be a double free.
    r = format == MPROV_FORMAT_BMP ? mpbmp_take_file(asset, block)
        : picture                  ? mppic_take_file(asset, format, block)
                                   : mpsound_take_bytes(asset, format, block);
    if (r != VEA_OK) {
        asset->vt->Release(asset);
        return r;
    }
    *out = asset;
    return VEA_OK;
}

VeaResult r_read(MreaderIface*, const MreaderParams* params, VeaUnknown* media, MreaderParams*, IVeaStream* stream) {
    if (!params || !media || !stream) return VEA_E_INVALID_ARG;
    const int f = params->format;
    if (!read_here(f)) return VEA_E_TYPE_UNKNOWN;
    // Checked before the stream is touched, so a wrong media object costs no stream data.
    Box* box = box_of(media);
    if (!box) return VEA_E_INVALID_ARG;
    VeaUnknown* asset = nullptr;
    const VeaResult r = read_asset(f, stream, &asset);
    if (r != VEA_OK) return r;
    // The old asset goes only once the new one is complete, so a failed read leaves the box as it
    // was. The new reference moves into the box without an AddRef, and box_destroy or the next
    // read releases it.
    if (box->asset) box->asset->vt->Release(box->asset);
    box->asset = asset;
    return VEA_OK;
}

// Matches names exactly, including case, and writes only the format field; for an unknown name the
// record stays untouched.
VeaResult m_complete(MformatIface*, const char* format, MreaderParams* params) {
    if (!format || !params) return VEA_E_INVALID_ARG;
    for (const Format& f : kFormats) {
        if (std::strcmp(format, f.name) != 0) continue;
        params->format = static_cast<int16_t>(f.code);
        return VEA_OK;
    }
    for (const MprovNamedFormat& f : MPROV_PICTURES) {
        if (std::strcmp(format, f.format) != 0) continue;
        params->format = static_cast<int16_t>(f.code);
        return VEA_OK;
    }
    if (const MpSoundFormat* f = mpsound_format_of_name(format)) {
        params->format = static_cast<int16_t>(f->code);
        return VEA_OK;
    }
    return VEA_E_TYPE_UNKNOWN;
}

VeaResult m_format_name(MformatIface*, int32_t code, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return VEA_E_INVALID_ARG;
    const char* name = nullptr;
    for (const Format& f : kFormats)
        if (f.code == code) name = f.name;
    for (const MprovNamedFormat& f : MPROV_PICTURES)
        if (f.code == code) name = f.format;
    // The sound formats are asked only when neither table knew the code.
    if (const MpSoundFormat* f = name ? nullptr : mpsound_format_of_code(code)) name = f->name;
    if (!name) return VEA_E_TYPE_UNKNOWN;
    // Leaves room for the closing zero: a four-character name needs a size of at least 5, and size
    // 4 gives VEA_E_SIZE with the buffer unwritten.
    if (static_cast<size_t>(size) <= std::strlen(name)) return VEA_E_SIZE;
    std::strcpy(buffer, name);
    return VEA_OK;
}

const MreaderVtbl kReader = {reinterpret_cast<VeaResult (*)(MreaderIface*, const VeaGuid*, void**)>(vea_iface_query),
                             reinterpret_cast<uint32_t (*)(MreaderIface*)>(vea_iface_add_ref),
                             reinterpret_cast<uint32_t (*)(MreaderIface*)>(vea_iface_release),
                             r_get_media,
                             {r_not_offered, r_not_offered},
                             r_read};

const MformatVtbl kMapper = {reinterpret_cast<VeaResult (*)(MformatIface*, const VeaGuid*, void**)>(vea_iface_query),
                             reinterpret_cast<uint32_t (*)(MformatIface*)>(vea_iface_add_ref),
                             reinterpret_cast<uint32_t (*)(MformatIface*)>(vea_iface_release), m_complete,
                             m_format_name};

// The number in each row is the table's slot count: the reader's 7 are three base methods,
// r_get_media, two slots not offered and r_read. For the null table in the last row,
// mprov_interface substitutes the host's not-offered table.
const MprovIface kIfaces[] = {{MVIEW_IID_READER, 7, &kReader},
                              {MVIEW_IID_FORMAT_MAPPER, 5, &kMapper},
                              {MVIEW_IID_FORMAT_CLASS, 3, nullptr}};
// Reader adds no fields to its head, hence size 0; a field added there must be counted here as
// kBoxClass does. The closing 3 must match the rows of kIfaces, since mprov_interface loops up to
// it.
const MprovClass kClass = {MVIEW_CLSID_READER, mprov_size(0), r_init, r_destroy, kIfaces, 3};

// Just the base methods: the box's interface serves to recognise it, and the asset is reached
// through mpbox_asset.
const VeaUnknownVtbl kBox = {reinterpret_cast<VeaResult (*)(VeaUnknown*, const VeaGuid*, void**)>(vea_iface_query),
                             reinterpret_cast<uint32_t (*)(VeaUnknown*)>(vea_iface_add_ref),
                             reinterpret_cast<uint32_t (*)(VeaUnknown*)>(vea_iface_release)};
const MprovIface kBoxIfaces[] = {{MPROV_IID_MEDIA_BOX, 3, &kBox}};
const MprovClass kBoxClass = {MPROV_CLSID_MEDIA_BOX, mprov_size(sizeof(Box) - sizeof(VeaClassInstance)), box_init,
                              box_destroy, kBoxIfaces, 1};

}  // namespace

const MprovClass* mpread_class() { return &kClass; }
const MprovClass* mpbox_class() { return &kBoxClass; }

// Gives a borrowed pointer with no AddRef, which the next successful read into the box or the
// box's end may invalidate. Null means either a foreign object or a box not yet filled.
VeaUnknown* mpbox_asset(VeaUnknown* media) {
    Box* b = box_of(media);
    return b ? b->asset : nullptr;
}
