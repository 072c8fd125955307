// The blocks user code may touch through its host interface: those it
// allocated there and those the player handed to it.  Any other handle is
// the player's own, and user code can neither see nor free it.
#pragma once
#include "shell/mem.h"

// 1 when user code holds the block.
int ucdhost_holds(MemHandle block);
// Hands a player block over to user code, which frees it.
void ucdhost_give(MemHandle block);
// Takes a block back from user code (a returned text the player keeps).
void ucdhost_take(MemHandle block);
// Frees what user code still holds (at the close of a piece).
void ucdhost_free_all();
