// The attributes in effect at an edit record's selection (see edsel.h).
#include <algorithm>
#include <cstring>

#include "present/edlayout.h"
#include "present/edselint.h"
#include "present/txtstyle.h"

namespace {

// The run whose style answers for the selection: before the caret (at
// it after a CR or at the start) for an empty selection; the selected
// character on the anchor's side for a non-empty one.
int answering_position(const EditRecord* r) {
    const int s = r->sel_start, e = r->sel_end;
    if (s == e) return s > 0 && r->text[static_cast<size_t>(s - 1)] != ED_CR ? s - 1 : s;
    return r->anchor[0] == s ? s : e - 1;
}

// Bits lost for every pair of neighbouring runs within the selection.
uint32_t agreeing(const EditRecord* r) {
    uint32_t mask = ED_ATTRS_ALL;
    const int s = r->sel_start, e = r->sel_end;
    if (s >= e) return mask;
    const int first = ed_run_at(r, s), last = ed_run_at(r, e - 1);
    for (int i = first; i < last; ++i)
        mask &= ~txt_style_differences(r->runs[static_cast<size_t>(i)].style, r->file,
                                       r->runs[static_cast<size_t>(i + 1)].style, r->file);
    return mask;
}

}  // namespace

uint32_t ed_get_selection_attrs(EdHandle handle, EdCharAttrs* chars, EdParaAttrs* para, EdFieldAttrs* field) {
    EditRecord* r = ed_record(handle);
    if (!r) return 0;
    const int file = r->file;
    const uint16_t temp = txt_new_temp_style(3, file);
    if (r->sel_start == r->sel_end && r->pending_set && set_get_count(r->pending) > 0) {
        txt_style_overlay(1, temp, file);
        txt_style_overlay_set(r->pending, temp, file);
    } else {
        txt_style_overlay(r->runs[static_cast<size_t>(ed_run_at(r, answering_position(r)))].style, temp, file);
    }
    if (chars) {
        *chars = EdCharAttrs{};
        chars->number_format = txt_style_number_format(temp, file);
        txt_style_font_name(temp, file, chars->font, sizeof chars->font);
        chars->size = static_cast<int16_t>(txt_style_size(temp, file));
        chars->face = static_cast<int16_t>(txt_style_face(temp, file));
        chars->color = txt_style_color(temp, file);
    }
    if (para) {
        EdParaFormat f;
        ed_paragraph_format(r, temp, &f);
        para->alignment = f.alignment;
        para->indent = f.indent;
        para->left = f.left;
        para->right = f.right;
        para->tabs.assign(f.tabs, f.tabs + std::max<int>(f.tab_count, 0));
    }
    if (field) {
        field->background = r->background;
        field->draw_mode = r->draw_mode;
        field->line_spacing = static_cast<int16_t>(r->line_spacing);
    }
    txt_free_style(temp, file);
    return agreeing(r);
}
