// Variable store: the text of string values.  Every reader of a string
// value's text goes through this pair, whatever the value's storage kind;
// each lock is paired with an unlock of the same value (or a copy of its 16
// bytes).
#pragma once

#include "script/ev.h"

// The text, its storage locked; never null.  A value that is not a string,
// text that cannot be loaded and text without its NUL read as "".
const char* exvar_lock_text(const ScriptValue* value);
void exvar_unlock_text(const ScriptValue* value);
