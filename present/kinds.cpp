// Enters the shape, group, movie and OLE kinds (see kinds.h).
#include "present/kinds.h"

#include "present/grpobj.h"
#include "present/movieobj.h"
#include "present/oleobj.h"
#include "present/shapeobj.h"

// Puts six message procedures in the handler table and installs the OLE code's display hooks; it
// has to run before records of these kinds are sent messages.
void dobj_kinds_init() {
    dobj_set_handler(DOBJ_HANDLER_LINE, lineobj_proc);
    dobj_set_handler(DOBJ_HANDLER_RECT, rectobj_proc);
    dobj_set_handler(DOBJ_HANDLER_ELLIPSE, ellipseobj_proc);
    dobj_set_handler(DOBJ_HANDLER_GROUP, grpobj_proc);
    dobj_set_handler(DOBJ_HANDLER_OLE, oleobj_proc);
    oleobj_connect();
    dobj_set_handler(DOBJ_HANDLER_MOVIE, movieobj_proc);
}
