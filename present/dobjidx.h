// The painter's index of the presentation list (see dobjidx.cpp), for the
// level pass and the purge.  Entries are the list's records in list order,
// named by their place in that order.
#pragma once
#include <cstdint>
#include <vector>

#include "present/dobj.h"

// Brings the index up to date with `list` (locked); false when `list` is
// not the presentation list or the index cannot be had: walk it instead.
bool dobjidx_sync(DisplayList* list);
// The records every pass visits: loud ones and those noted or holding
// update words, in list order.
void dobjidx_visits(std::vector<uint32_t>* out);
uint32_t dobjidx_offset(uint32_t entry);
// Quiet records after `after` (all when it is -1) whose bounds meet `r`,
// each once a pass.
void dobjidx_meeting(const Rect& r, int64_t after, std::vector<uint32_t>* out);
// Whether `r` holds the bounds of every quiet record, so that every one
// with bounds meets it.
bool dobjidx_holds_all(const Rect& r);
// The visits and every quiet record with bounds, in list order: what the
// visits and the meeting records give for an area that holds them all,
// without searching the grid.
void dobjidx_all(std::vector<uint32_t>* out);
// Records noted since the last call, taken into the index (the pass adds
// those still ahead of it).  False when the index went out of date.
bool dobjidx_absorb(std::vector<uint32_t>* out);
// A new pass: no record is counted as met yet.
void dobjidx_new_pass();
// After a purge that removed nothing: records left with nothing to do
// stop being visited.
void dobjidx_settle(DisplayList* list);
