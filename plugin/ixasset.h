// The plug-in media store: one live asset object per icon whose content
// comes from an asset plug-in.  A node is made on first use from the
// icon's asset type, loads the asset's properties and media data on demand
// (from the piece, the icon's external file or URL), saves them when the
// asset reports changes, and gives up the media data of idle nodes, least
// recently touched first, when memory runs short; the piece's object store
// asks it to through its outer-cache hooks.
#pragma once
#include <cstdint>

#include "plugin/xasset.h"

struct AssetNode {
    AssetWrapper base;   // first: a node is a wrapper
    NodeId icon;
    uint32_t listed;     // on the purge list
    AssetNode* next;     // towards the least recently touched
    AssetNode* prev;
    uint32_t touched;    // tick count of the last touch
    int32_t holds;
    uint32_t size;       // media bytes counted for this node
};

constexpr uint32_t IXASSET_PROP_INITIALISED = 0x2070780;
constexpr uint32_t IXASSET_PROP_NEW_CONTENT = 0x4040002;
constexpr uint16_t IXASSET_FILE_PROPERTY = 1700;
constexpr int32_t IXASSET_LOAD_RESERVE = 0x100000;

// Start-up (the store and its place in the memory budget) and shut-down.
VeaResult ixasset_init();
void ixasset_shutdown();

VeaResult ixasset_get_node(NodeId icon, int32_t argument, AssetNode** out);
AssetNode* ixasset_find_node(NodeId icon);
AssetActor* ixasset_get_sprite(AssetNode* node);
// Every node destroyed, last first (the running piece closes).
void ixasset_clear_store();
// Nodes without actors destroyed.
void ixasset_drop_idle();
int ixasset_count();
AssetNode* ixasset_node_at(int position);
AssetNode* ixasset_remove(NodeId icon);
AssetNode* ixasset_find_by_asset(const IVeaAsset* asset);
NodeId ixasset_icon_of_asset(const IVeaAsset* asset);
void ixasset_destroy(AssetNode* node);

int64_t ixasset_total_size();
int64_t ixasset_purgeable_size();
// -1 when no node is purgeable (as a tick count: 0xFFFFFFFF).
uint32_t ixasset_oldest_touch();
int64_t ixasset_purge(int64_t bytes);
void ixasset_ensure_free(int32_t bytes);

// The script functions' Preload and Unload of Sprite icons.
int ixasset_preload_icon(NodeId icon, int64_t* allowance);
void ixasset_unload_icon(NodeId icon);

// Opens a download stream on a URL; installed by the media players.
// Unset: URL media cannot be had.
using IxassetUrlOpener = VeaResult (*)(const char* url, IVeaStream** out);
void ixasset_set_url_opener(IxassetUrlOpener opener);
IxassetUrlOpener ixasset_url_opener();

// The media loading and saving of a node (ixassload.cpp).
VeaResult ixasset_load_media(AssetNode* node);
VeaResult ixasset_save_media(AssetNode* node);
// The icon's external media path (made absolute unless a URL), "" when it
// names none; 0, or VEA_E_OUT_OF_MEMORY.
VeaResult ixasset_external_path(NodeId icon, char* buffer, int size);
// The running piece's store object holding the icon's content, 0 none.
uint32_t ixasset_content_object(NodeId icon);
