// The piece access class (VeaPieceAccess, interface IVeaPiece): the piece
// that runs as a plug-in sees it, its expressions, variables, Display
// graphics, palette and files, a context on the presentation window, and
// events sent to it.  Instances hold nothing: every method works on the
// piece that runs when it is called.
#pragma once
#include "plugin/include/vea.h"

// The longest name locate file takes, in bytes.
constexpr int VEAPIECE_NAME_MAX = 260;

// Start-up: fills the class table's row of the interface.
void veapiece_install();
