// The display-object kinds of shapes, groups, movies and OLE objects,
// entered in the handler table by their ids.
#pragma once

void dobj_kinds_init();
