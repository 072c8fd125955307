// Values exchanged with plug-ins (VeaValue) and their conversion to and
// from the script's values, the %v text form, and the value interfaces.
// Strings, reals, points, rectangles and lists travel as handles of the
// host's reference table (veah.h).
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "script/ev.h"

void vea_value_init(VeaValue* value);
// Releases what the value owns and empties it; 0.
VeaResult vea_value_free(VeaValue* value);
// The value as a script value.  With take the value's entry moves into the
// output and the value ends empty; without, the output owns a copy (text)
// or its own list reference.  VEA_E_INVALID_ARG for a bad type or handle
// (the output is then the empty value), VEA_E_OUT_OF_MEMORY.
VeaResult vea_value_to_runtime(VeaValue* value, ScriptValue* out, int take);
// The script value as a VeaValue.  With take the script value ends as the
// empty string.  VEA_E_INVALID_ARG for a reference; VEA_E_OUT_OF_MEMORY
// (the output untouched).
VeaResult vea_value_from_runtime(ScriptValue* value, VeaValue* out, int take);
// The value kind plug-ins see (1 integer, 2 symbol, 3 string, 6 real,
// 7 list, 8 point, 9 rect, 10 property list, 0 other).
int32_t vea_value_kind(const VeaValue* value);
// The text of the %v directive; the characters written.
int vea_value_format(char* buffer, int size, const VeaValue* value);
// Installs vea_value_format as the formatted-output module's %v.
void vea_value_install_formatter();

const void* veaval_values_table();
const void* veaval_utilities_table();
const void* veaval_convert_table();
