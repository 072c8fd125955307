// The program's wiring of edit records: the editor tables that embedded
// expressions and text links read marks through, the byte-order converter
// of stored texts, and the DisplayText system variable.
#pragma once

#include "script/embed.h"
#include "script/ev.h"

// Installs the tables, the converter and the variable's owner; 1 when done.
int winedit_install();
void winedit_remove();
// The mark view of an edit record (`text` is its EditRecord).
int winedit_get_mark(void* text, int n, EdMark* out);
// The text of every text record of an icon's graphic, a CR between them.
int winedit_display_text(NodeId icon, ScriptValue* out);
