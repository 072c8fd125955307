// What the response-cursor module's two files share.
#pragma once
#include "interact/excurs.h"
#include "shell/wbs.h"

// Out of memory, as the module-state protocol reports it.
constexpr int EX_ERR_NO_MEMORY = 8;

ElementTable* excurs_areas();
NodeId excurs_area_interaction(int position);
// The default cursor noted and shown, the response cursor forgotten.
void excurs_show_default();
