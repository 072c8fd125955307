// The file, URL, jump and quit functions of the scripting language: their
// handlers join the system-function table here (start-up, after the table
// is built).
#pragma once
#include "script/ev.h"

void sffile_install();
void sfjump_install();

// The body of WriteExtFile (append 0) and AppendExtFile (append 1): writes
// the second argument's text into the file the first names, every CR as
// CR LF; 0 or an error code, also reported in IOStatus.
int sffile_write_text(int argc, ScriptValue* argv, int append);
