// Groups: display objects that hold other display objects in a member
// list of their own and pass messages on to them.  Saved groups store
// their member block with each member's handler as its index in
// GroupMemberKindTable, and each member then saves what it holds itself.
//
// Kind data: 50 the member list's 16-byte header.
#pragma once
#include <cstdint>

#include "present/dobj.h"

constexpr int GRP_OFF_MEMBERS = DOBJ_HEADER_SIZE;
constexpr uint16_t GRP_RECORD_SIZE = GRP_OFF_MEMBERS + DML_HEADER_SIZE;
// A group with this flag keeps messages 7 and 8 from its members.
constexpr uint16_t GRP_FLAG_QUIET = 0x0001;
constexpr int GRP_KIND_COUNT = 7;
// Index 2: an object a user code library draws.
constexpr int GRP_KIND_DLL = 2;

int32_t grpobj_proc(uint8_t* record, int code, DisplayMessage* msg);
void grpobj_init(uint8_t* out, const Rect& bounds, uint16_t flags);
// The member list of a group record (header only; lock it to walk) and
// writing it back.
DisplayList grpobj_members(const uint8_t* record);
void grpobj_set_members(uint8_t* record, const DisplayList& list);

// Index -> handler id (0-6: the table's, any other: the default handler);
// handler id -> the first matching index, 0 when not in the table.
uint32_t grpobj_kind_handler(int index);
int grpobj_kind_index(uint32_t handler_id);
// The member block's framing: a leading zero word, records of an even
// length of at least a header with their trailing copies, and the
// terminator at `used` - 2.  1 when sound.
int grpobj_check_block(const uint8_t* base, uint32_t size, uint32_t used);
