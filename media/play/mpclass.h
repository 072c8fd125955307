// The media provider's classes: each module exposes its row for the
// provider's table, and the few calls the others use.
#pragma once
#include <cstdint>

#include "media/play/mprov.h"
#include "plugin/veaiface.h"
#include "shell/mem.h"

// The provider's own asset and actor classes for BMP pictures.
inline constexpr VeaGuid MPROV_CLSID_BMP_ASSET = vea_guid("7E1A0101-0000-4000-8000-00000000B0B1");
inline constexpr VeaGuid MPROV_CLSID_BMP_ACTOR = vea_guid("7E1A0102-0000-4000-8000-00000000B0B2");
inline constexpr VeaGuid MPROV_IID_BMP_ACTOR = vea_guid("7E1A0103-0000-4000-8000-00000000B0B3");

// The provider's sound asset and actor, and the media box its reader
// hands out before it knows what it will read.
inline constexpr VeaGuid MPROV_CLSID_SOUND_ASSET = vea_guid("7E1A0104-0000-4000-8000-00000000B0B4");
inline constexpr VeaGuid MPROV_IID_SOUND_ASSET = vea_guid("7E1A0105-0000-4000-8000-00000000B0B5");
inline constexpr VeaGuid MPROV_CLSID_SOUND_ACTOR = vea_guid("7E1A0106-0000-4000-8000-00000000B0B6");
inline constexpr VeaGuid MPROV_IID_SOUND_ACTOR = vea_guid("7E1A0107-0000-4000-8000-00000000B0B7");
inline constexpr VeaGuid MPROV_CLSID_MEDIA_BOX = vea_guid("7E1A0108-0000-4000-8000-00000000B0B8");
inline constexpr VeaGuid MPROV_IID_MEDIA_BOX = vea_guid("7E1A0109-0000-4000-8000-00000000B0B9");

// The formats the provider reads (reader codes), their names and the
// file extensions that name them.
constexpr int MPROV_FORMAT_BMP = 1, MPROV_FORMAT_L3SND = 2, MPROV_FORMAT_WAVE = 3;
inline constexpr const char* MPROV_BMP_FORMAT = "kVeaCfFormat_BMP";
inline constexpr const char* MPROV_BMP_EXTS = "bmp dib";
inline constexpr const char* MPROV_L3SND_FORMAT = "kVeaCfFormat_L3Snd";
inline constexpr const char* MPROV_WAVE_FORMAT = "kVeaCfFormat_WAVE";
inline constexpr const char* MPROV_WAVE_EXTS = "wav";

const MprovClass* mpview_class();
const MprovClass* mpread_class();
const MprovClass* mpbmp_asset_class();
const MprovClass* mpbmp_actor_class();
const MprovClass* mpfile_class();

// A new empty BMP asset (the reader's media object), one reference.
VeaResult mpbmp_new_asset(VeaUnknown** out);
// Gives the asset the bytes of a BMP file (the block becomes the asset's):
// VEA_OK, or VEA_E_DAMAGED for bytes that are not a BMP file the graphics
// layer draws (the block is then freed).
VeaResult mpbmp_take_file(VeaUnknown* asset, MemHandle block);
// A new empty sound asset, one reference.
VeaResult mpsound_new_asset(VeaUnknown** out);
// Gives the sound asset the bytes of a content of the format (the block
// becomes the asset's): VEA_OK; VEA_E_BAD_FORMAT for an encoding the
// provider does not play or a layout that does not hold together;
// VEA_E_TYPE_UNKNOWN for a format that is no sound's (the block is then
// freed).
VeaResult mpsound_take_bytes(VeaUnknown* asset, int format, MemHandle block);
const MprovClass* mpbox_class();
// The asset a read put into a media box of the reader (not a new
// reference); null for an empty box or another object.
VeaUnknown* mpbox_asset(VeaUnknown* media);
// The format name of a provider's sound asset; null for another object.
const char* mpsound_format_name(VeaUnknown* asset);

// The bytes of a stream, read whole from its start into a new block.
VeaResult mpbmp_read_stream(IVeaStream* stream, MemHandle* out);
// The bytes of a host file into a new block.
VeaResult mpbmp_read_file(const char* path, MemHandle* out);
