// The display objects of imported media and the hooks through which the
// presentation and the flow reach them.
#pragma once
#include <cstdint>

#include "present/dobj.h"
#include "script/ev.h"
#include "store/nd.h"

// The message handler of imported-media display objects (and of group
// members of kind 6).
int32_t media_imported_display_proc(uint8_t* record, int code, DisplayMessage* msg);
// Trigger kind 8: the file name of an attached object changed; the display
// object with the id in `data` reloads.
void media_imported_refresh(NodeId icon, int property, const ScriptValue* value, int32_t data);
// Start-up: the handler, the trigger and the graphic's picture records.
void mimp_install();
