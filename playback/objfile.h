// The file an icon's file property names, as a disk spec: what external
// movie drivers open.
#pragma once
#include <cstdint>

#include "store/fspec.h"
#include "store/nd.h"

// The spec of the icon's file property copied into `out`: 0, 8004 when
// the icon gives no spec (no reference, no text, a path refused), 8 when
// memory is short.
int obj_get_icon_file_spec(NodeId icon, int property, DiskFileSpec* out);
// Keeps the spec as the icon's file property (a file the user chose).
int obj_store_icon_file_spec(NodeId icon, int property, DiskFileSpec* spec);
