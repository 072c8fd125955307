// Check marks (see exmark.h).  No mark is drawn yet.
#include "interact/exmark.h"

void exmark_show(NodeId) {}
void exmark_erase(NodeId) {}
void exmark_note_match(NodeId, const pf::RECT*) {}
