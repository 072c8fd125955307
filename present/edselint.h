// Shared by the selection, key and attribute modules of edit records.
#pragma once
#include "present/edsel.h"

// The DC a call was given becomes the record's operation DC until the
// call returns (the one before is put back).
struct EdCallDc {
    EdCallDc(EditRecord* r, pf::HDC dc) : record(r), saved(r->op_dc) {
        if (dc) r->op_dc = dc;
    }
    ~EdCallDc() { record->op_dc = saved; }
    EdCallDc(const EdCallDc&) = delete;
    EdCallDc& operator=(const EdCallDc&) = delete;
    EditRecord* record;
    pf::HDC saved;
};

// The part of the view that shows: the view extended by the scroll
// record's added height.
pf::RECT ed_shown_view(const EditRecord* r);
// The caret redrawn through the record's operation DC.
void ed_update_caret_of(EditRecord* r);
// Inverts [start, end) clipped to the shown view.
void ed_invert_clipped(EditRecord* r, pf::HDC dc, int start, int end);
void ed_hide_pointer();
