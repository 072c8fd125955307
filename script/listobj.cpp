// List objects: creation by kind, destruction, ids and list values.
#include <new>

#include "script/listint.h"

namespace {

uint32_t g_serial = 0;

void set_texts(ListObject* list, uint16_t open, uint16_t close, uint16_t sep) {
    list->open_text = open;
    list->close_text = close;
    list->sep_text = sep;
}

}  // namespace

// Ids and stamps come from one counter.  A clock would repeat within a
// second, and a freed slot is reused first, so a stale value could pass for
// a new list; the counter never gives the same number twice in a process.
uint32_t listobj_serial() {
    if (++g_serial == 0) ++g_serial;
    return g_serial;
}

ListObject* listobj_create(uint8_t kind) {
    if (!ev_type_is_list(kind)) return nullptr;
    auto* list = new (std::nothrow) ListObject;
    if (!list) return nullptr;
    list->kind = kind;
    list->id = listobj_serial();
    bool ok = true;
    switch (kind) {
        case EV_RECT:
        case EV_POINT:
            list->ops = &list_coord_ops;
            list->coord_count = kind == EV_RECT ? 4 : 2;
            set_texts(list, kind == EV_RECT ? LIST_TEXT_RECT : LIST_TEXT_POINT, LIST_TEXT_PAREN, LIST_TEXT_COMMA);
            break;
        case EV_LIST:
            list->ops = &list_linear_ops;
            set_texts(list, LIST_TEXT_OPEN, LIST_TEXT_CLOSE, LIST_TEXT_COMMA);
            ok = listpart_create(&list->names);
            break;
        default:
            list->ops = &list_prop_ops;
            set_texts(list, LIST_TEXT_OPEN, LIST_TEXT_CLOSE, LIST_TEXT_COMMA);
            ok = listpart_create(&list->names) && listpart_create(&list->values);
            break;
    }
    if (!ok) {
        listobj_destroy(list);
        return nullptr;
    }
    return list;
}

void listobj_destroy(ListObject* list) {
    if (!list) return;
    wbs_free(&list->names.elements);
    wbs_free(&list->values.elements);
    delete list;
}

void listval_make(ScriptValue* out, uint8_t kind, int32_t slot, uint32_t id, uint32_t stamp) {
    ev_value_set_typed(kind, static_cast<uint32_t>(slot), out);
    mem_put_u32(out->bytes + 6, id);
    mem_put_u32(out->bytes + 10, stamp);
}

const ListOps* list_object_ops(const ListObject* list) { return list ? list->ops : nullptr; }
uint8_t list_object_kind(const ListObject* list) { return list ? list->kind : 0; }
