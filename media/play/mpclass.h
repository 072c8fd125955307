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

// The one format the provider reads.
constexpr int MPROV_FORMAT_BMP = 1;
inline constexpr const char* MPROV_BMP_FORMAT = "kVeaCfFormat_BMP";
inline constexpr const char* MPROV_BMP_EXTS = "bmp dib";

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
// The bytes of a stream, read whole from its start into a new block.
VeaResult mpbmp_read_stream(IVeaStream* stream, MemHandle* out);
// The bytes of a host file into a new block.
VeaResult mpbmp_read_file(const char* path, MemHandle* out);
