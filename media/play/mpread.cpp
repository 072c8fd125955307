// The provider's reader class: the reader makes an empty asset as its
// media object and reads a stream into it; the format mapper completes the
// reader's parameter record for a format name.  One format is read here,
// BMP pictures.
#include <cstring>

#include "media/play/mpclass.h"
#include "media/play/mview.h"

namespace {

// Holds nothing beyond the instance head: the media object, parameters and stream arrive with each
// call, which is why the class asks for mprov_size(0).
struct Reader {
    VeaClassInstance head;
};

VeaResult r_init(VeaClassInstance*) { return VEA_OK; }
void r_destroy(VeaClassInstance*) {}

VeaResult r_get_media(MreaderIface*, VeaUnknown** out) { return mpbmp_new_asset(out); }
VeaResult r_not_offered(MreaderIface*) { return VEA_E_NOT_OFFERED; }

// The format code in params is the one m_complete stores; any other is refused before the stream
// is touched.
VeaResult r_read(MreaderIface*, const MreaderParams* params, VeaUnknown* media, MreaderParams*, IVeaStream* stream) {
    if (!params || !media || !stream) return VEA_E_INVALID_ARG;
    if (params->format != MPROV_FORMAT_BMP) return VEA_E_TYPE_UNKNOWN;
    MemHandle block = 0;
    const VeaResult r = mpbmp_read_stream(stream, &block);
    // mpbmp_take_file owns the block from here and frees it itself when the bytes are refused, so
    // freeing it here as well would be a double free.
    return r == VEA_OK ? mpbmp_take_file(media, block) : r;
}

// The name must match exactly, case included; only the format field is written, and a refused name
// leaves the record untouched.
VeaResult m_complete(MformatIface*, const char* format, MreaderParams* params) {
    if (!format || !params) return VEA_E_INVALID_ARG;
    if (std::strcmp(format, MPROV_BMP_FORMAT) != 0) return VEA_E_TYPE_UNKNOWN;
    params->format = MPROV_FORMAT_BMP;
    return VEA_OK;
}

VeaResult m_format_name(MformatIface*, int32_t code, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return VEA_E_INVALID_ARG;
    if (code != MPROV_FORMAT_BMP) return VEA_E_TYPE_UNKNOWN;
    // The name has 16 characters and strcpy adds a terminator, so a size of 16 is refused and 17
    // is enough.
    if (static_cast<size_t>(size) <= std::strlen(MPROV_BMP_FORMAT)) return VEA_E_SIZE;
    std::strcpy(buffer, MPROV_BMP_FORMAT);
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

// The numbers count table slots: the reader has three shared calls, r_get_media, two refusals and
// r_read, making 7; the mapper has three plus two, making 5.
const MprovIface kIfaces[] = {{MVIEW_IID_READER, 7, &kReader},
                              {MVIEW_IID_FORMAT_MAPPER, 5, &kMapper},
                              {MVIEW_IID_FORMAT_CLASS, 3, nullptr}};
// The closing 3 is the number of rows in kIfaces and must change with them.
const MprovClass kClass = {MVIEW_CLSID_READER, mprov_size(0), r_init, r_destroy, kIfaces, 3};

}  // namespace

const MprovClass* mpread_class() { return &kClass; }
