// Resource groups: records of a store file whose tagged items each hold one
// resource (a file's cursors, for one) behind a 2-byte prefix.
#pragma once
#include <cstdint>

// Called for each item of the group: its tag (the resource's index), the
// data after the item's 2-byte prefix and its length, and the caller's data.
// The bytes are valid during the call only.  Answers 0 to stop the walk.
using RgrpVisit = int (*)(uint16_t tag, const uint8_t* data, uint16_t length, void* user);

// Walks the items of the record in order.  Items shorter than their 2-byte
// prefix carry no resource and are passed over.  Returns the tag of the item
// where the callback stopped, 0 when the walk ran to the end or the record
// is missing or unreadable.
int rgrp_enumerate(uint32_t record_id, RgrpVisit callback, void* user);
