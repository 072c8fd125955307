// The media provider's classes: each module exposes its row for the
// provider's table, and the few calls the others use.
#pragma once
#include <cstdint>

#include "playback/mprov.h"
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
// The sound files decoded by the provider's sound asset beside WAVE.
constexpr int MPROV_FORMAT_AIFF = 4, MPROV_FORMAT_AU = 5, MPROV_FORMAT_MP3 = 6, MPROV_FORMAT_VOX = 7,
              MPROV_FORMAT_MIDI = 8;

// A sound format of the provider: its reader code, its Vea name, the file
// extensions that name it ("" for none) and the asset's "format" text.
struct MpSoundFormat {
    int code;
    const char* name;
    const char* exts;
    const char* text;
};
// The provider's sound formats, by position (0 .. count - 1).
int mpsound_format_count();
const MpSoundFormat* mpsound_format_at(int index);
// The format of a reader code or Vea name; null for none of the sounds.
const MpSoundFormat* mpsound_format_of_code(int code);
const MpSoundFormat* mpsound_format_of_name(const char* name);
// The format a file extension names; null for none.
const MpSoundFormat* mpsound_format_of_ext(const char* ext);

// The provider's asset and actor classes for pictures it decodes (the
// formats of MPROV_PICTURES); the asset also answers the picture
// interface, by which the viewer tells it from other assets.
inline constexpr VeaGuid MPROV_CLSID_PICTURE_ASSET = vea_guid("7E1A010A-0000-4000-8000-00000000B0BA");
inline constexpr VeaGuid MPROV_IID_PICTURE_ASSET = vea_guid("7E1A010B-0000-4000-8000-00000000B0BB");
inline constexpr VeaGuid MPROV_CLSID_PICTURE_ACTOR = vea_guid("7E1A010C-0000-4000-8000-00000000B0BC");
inline constexpr VeaGuid MPROV_IID_PICTURE_ACTOR = vea_guid("7E1A010D-0000-4000-8000-00000000B0BD");

// The picture formats decoded through the platform's picture decoder:
// reader code, format name and the file extensions that name them.
constexpr int MPROV_FORMAT_PNG = 16, MPROV_FORMAT_JPEG = 17, MPROV_FORMAT_GIF = 18, MPROV_FORMAT_TIFF = 19,
              MPROV_FORMAT_TGA = 20, MPROV_FORMAT_PCX = 21;
struct MprovNamedFormat {
    int code;
    const char* format;
    const char* exts;
};
inline constexpr MprovNamedFormat MPROV_PICTURES[] = {
    {MPROV_FORMAT_PNG, "kVeaCfFormat_PNG", "png"},       {MPROV_FORMAT_JPEG, "kVeaCfFormat_JPEG", "jpg jpe jpeg"},
    {MPROV_FORMAT_GIF, "kVeaCfFormat_GIF", "gif"},       {MPROV_FORMAT_TIFF, "kVeaCfFormat_TIFF", "tif tiff"},
    {MPROV_FORMAT_TGA, "kVeaCfFormat_TGA", "tga"},       {MPROV_FORMAT_PCX, "kVeaCfFormat_PCX", "pcx"}};
constexpr int MPROV_PICTURE_COUNT = sizeof MPROV_PICTURES / sizeof MPROV_PICTURES[0];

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
// The length in frames of a provider's sound asset into *out: false for
// another object or an asset without a sound.
bool mpsound_frame_count(VeaUnknown* asset, uint32_t* out);

const MprovClass* mppic_asset_class();
const MprovClass* mppic_actor_class();
// The picture format code of a file extension; 0 for none.
int mppic_format_for_ext(const char* ext);
// True for the code of a picture format of MPROV_PICTURES.
bool mppic_is_format(int code);
// A new empty picture asset, one reference.
VeaResult mppic_new_asset(VeaUnknown** out);
// Decodes the bytes of a picture file of the format into the asset (the
// block is freed in every case).  The bytes' own signature decides the
// kind, but for TGA, which has none.  VEA_OK; VEA_E_DAMAGED for bytes of
// no readable picture, VEA_E_SIZE for a picture beyond the decoder's
// limits (refused before it is decoded), VEA_E_LOAD_FAILED when the
// decoder cannot be loaded, VEA_E_OUT_OF_MEMORY.
VeaResult mppic_take_file(VeaUnknown* asset, int format, MemHandle block);
// The format name of a provider's picture asset; null for another object.
const char* mppic_format_name(VeaUnknown* asset);

// The bytes of a stream, read whole from its start into a new block.
VeaResult mpbmp_read_stream(IVeaStream* stream, MemHandle* out);
// The bytes of a host file into a new block.
VeaResult mpbmp_read_file(const char* path, MemHandle* out);
