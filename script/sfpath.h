// Path arguments of system functions: a string value as a Windows path,
// through the external-files hook when it is installed.
#pragma once

#include "script/ev.h"

// The buffer holding the path (cut at size - 1), or null when the value
// holds no text.  Without the hook the text is copied unchanged, which is
// already right for Windows paths and URLs.
char* sfpath_value_to_local(const ScriptValue* value, char* buffer, int size);
