// The piece close's hook into the scripting plug-in bridge, which lives in
// a layer above: a piece closed without keeping plug-in objects lets go of
// the objects scripts made (the plug-ins keep their own).  Unset, nothing
// is let go.
#pragma once

void open_set_forget_plugin_objects(void (*forget)());
// The user code libraries' unload, run first when the piece closes.
void open_set_unload_user_code(void (*unload)());
