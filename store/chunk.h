// Chunk lists: the store objects that hold an icon's content when it is
// split into several objects, kept as the icon's attribute 35.  A list is
// a LongList: value 1 is the owner icon (its file addresses the chunks),
// values 2 .. count the object numbers of chunks 1 .. count - 1.
#pragma once
#include <cstdint>

#include "shell/keyset.h"
#include "store/nd.h"

LongList chunk_get_node_list(NodeId id);
void chunk_free_list(LongList list);
int chunk_get_count(LongList list);
NodeId chunk_get_owner(LongList list);
void chunk_set_owner(LongList list, NodeId owner);
// The store object of chunk i (1-based), 0 when there is none.
uint32_t chunk_object_id(LongList list, int i);
int32_t chunk_get_size(LongList list, int i, int expanded);
int32_t chunk_get_total_size(LongList list, int expanded);
int32_t nd_get_chunks_size(NodeId id);
MemHandle chunk_load(LongList list, int i);
void chunk_unlock(LongList list, int i);
int chunk_prefetch(LongList list, int i);
// Byte ranges of chunks first..last that are not in memory, merged where
// contiguous, handed to the open-file layer: fetched ahead, or checked for
// arrival.
int chunk_prefetch_range(LongList list, int first, int last);
int chunk_check_range(LongList list, int first, int last);
void chunk_purge(LongList list);
void chunk_purge_node(NodeId id);
