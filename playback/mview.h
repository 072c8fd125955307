// The interfaces through which media objects reach the media services
// object (the viewer), the reader and the reader's format mapper.  The
// player's own provider implements them; a Plux of the same classes would
// answer the same slots.
#pragma once
#include <cstdint>

#include "playback/msplay.h"
#include "plugin/include/vea.h"
#include "plugin/veaiface.h"

// Classes that read a media format register under this interface, with
// "FileExts" (the extensions, blank separated) and "Format" (the Vea
// format name) in their registration.
inline constexpr VeaGuid MVIEW_IID_FORMAT_CLASS = vea_guid("8C94EF06-D047-11CF-A567-0800076F51A0");
inline constexpr VeaGuid MVIEW_CLSID_READER = vea_guid("F3C0E046-33C0-11CF-B96E-080007160DC3");
inline constexpr VeaGuid MVIEW_IID_READER = vea_guid("2253DDA6-CA88-11CF-AD29-080007160DC3");
inline constexpr VeaGuid MVIEW_IID_FORMAT_MAPPER = vea_guid("0DC991D2-CA88-11CF-AD29-080007160DC3");

// Slot 19 of the viewer serves text services the player lacks.
constexpr VeaResult MVIEW_NOT_OFFERED = VEA_E_NOT_OFFERED;

using MviewEnumFn = int32_t (*)(VeaDict* registration, void* data);

struct MviewIface;
struct MviewVtbl {
    VEA_IFACE_HEAD(MviewIface);
    VeaResult (*Start)(MviewIface* self);
    VeaResult (*Stop)(MviewIface* self);
    // Hands each registration of a class offering the interface to fn
    // until fn answers non-zero.
    VeaResult (*EnumFormatClasses)(MviewIface* self, const VeaGuid* iid, MviewEnumFn fn, void* data);
    VeaResult (*Reserved6[2])(MviewIface* self);
    // A reader's media object read from a located host file.
    VeaResult (*MediaFromPath)(MviewIface* self, const char* path, VeaUnknown** out);
    VeaResult (*Reserved9[8])(MviewIface* self);
    // An asset instance made from a reader's media object, and its name.
    VeaResult (*MakeAsset)(MviewIface* self, VeaUnknown* media, char* name, int32_t size, IVeaAsset** out);
    VeaResult (*Reserved18)(MviewIface* self);
    VeaResult (*TextServices)(MviewIface* self);
    // A new sound player (msplay.h), one reference for the caller.
    VeaResult (*SoundServices)(MviewIface* self, SoundPlayer** out);
};
struct MviewIface {
    const MviewVtbl* vt;
};
static_assert(offsetof(MviewVtbl, EnumFormatClasses) == 5 * sizeof(void*));
static_assert(offsetof(MviewVtbl, MediaFromPath) == 8 * sizeof(void*));
static_assert(offsetof(MviewVtbl, MakeAsset) == 17 * sizeof(void*));
static_assert(sizeof(MviewVtbl) == 21 * sizeof(void*));

// The draw parameters handed to an actor of imported media: T, where the
// picture goes, in the record's rectangle, and S, the part of the picture
// drawn, in its first four reserved words (both top, left, bottom, right).
inline const int32_t* mpview_source_rect(const VeaSpriteInfo* info) { return info->reserved; }

// The parameter record a format mapper completes for a format: the
// format's code goes into the first word.
struct MreaderParams {
    int16_t format = 0;
    int32_t flags = 0;
    int32_t first = 1;
    int32_t last = -1;
    int32_t limit = 2147483647;
};

struct MreaderIface;
struct MreaderVtbl {
    VEA_IFACE_HEAD(MreaderIface);
    // The reader's media object, with a reference for the caller.
    VeaResult (*GetMedia)(MreaderIface* self, VeaUnknown** out);
    VeaResult (*Reserved4[2])(MreaderIface* self);
    // Reads the stream into the media object as the record says.
    VeaResult (*Read)(MreaderIface* self, const MreaderParams* params, VeaUnknown* media, MreaderParams* out,
                      IVeaStream* stream);
};
struct MreaderIface {
    const MreaderVtbl* vt;
};
static_assert(offsetof(MreaderVtbl, Read) == 6 * sizeof(void*));

struct MformatIface;
struct MformatVtbl {
    VEA_IFACE_HEAD(MformatIface);
    // Fills the record for the named format; VEA_E_TYPE_UNKNOWN for a
    // format no reader of the class takes.
    VeaResult (*Complete)(MformatIface* self, const char* format, MreaderParams* params);
    // The name of a format code, into the buffer.
    VeaResult (*FormatName)(MformatIface* self, int32_t code, char* buffer, int32_t size);
};
struct MformatIface {
    const MformatVtbl* vt;
};
