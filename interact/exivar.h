// The owner of the system variables that text matching and scoring answer.
#pragma once

// 0, or 8 when the owner table is full.
int exivar_register();
void exivar_unregister();
