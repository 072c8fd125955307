// The Sprite icon's asset, as the icon-property functions see it: its
// properties set and read through the asset node that the sprite owner
// keeps, with the icon's external file name as the fallback of the
// "filename" property.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "store/nd.h"

// The icon's stored hidden variable that holds its external file name.
constexpr int EXASSET_FILE_VARIABLE = 8438;
// The icon's file-name expression.
constexpr uint16_t EXASSET_ATTR_FILE_EXPRESSION = 1700;
// Characters of a file name kept.
constexpr int EXASSET_FILE_NAME_MAX = 409;

// Sets a property of a Sprite icon's asset instance: 1 for any valid
// Sprite icon, 0 otherwise.
int exasset_set_icon_property(NodeId icon, uint32_t symbol, const ScriptValue* value);
// The property's value into *out (owned by the caller; the empty value when
// it cannot be read): 1 for a valid Sprite icon, 0 otherwise.
int exasset_get_icon_property(NodeId icon, uint32_t symbol, ScriptValue* out);

// The registered sprite asset types, a paragraph each (BackDoor 13); 0 when
// there are none.
MemHandle exasset_type_list();

// The sprite-property functions join the function table (start-up).
void exasset_install();
