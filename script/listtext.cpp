// List text: the opening text, the items with their separators, the
// closing text; nested lists are written in place with their own texts.
// Nesting has no bound, so the work is a loop over an explicit stack of
// lists being written rather than a recursion.
//
// Sharing has no bound either: a list may hold one sublist many times at
// every level, and its text then doubles with each level.  So, as the
// string functions cut what they make at max(30000, the length of their
// text), a list's text is cut at max(30000, the text of each of its lists
// written once); a list that shares nothing is never cut.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "script/exvar.h"
#include "script/listint.h"
#include "shell/str.h"

struct ListTextFrame {
    ListObject* list;
    int32_t next;        // next item slot, from 1
    int32_t slots;       // item slots: elements, or names and values in turn
    char sep;            // separator character of this list's items (0: its own text)
    bool close;          // write the closing text when done
    bool repeat;         // the list was written before in this text
    std::string after;   // text owed after the nested item now being written
};

struct ListTextJob {
    FlexBuffer buffer;
    int default_format;
    uint32_t format;
    int escape;
    char sep;            // separator character for the next list opened
    std::vector<ListTextFrame> frames;
    std::unordered_set<const ListObject*> written;   // lists opened so far
    int repeats;         // frames of lists written before, now open
    size_t first_bytes;  // bytes written outside them
    bool cut;            // the text reached its bound: nothing more is written
};

namespace {

bool is_prop(const ListObject* l) { return l->kind == EV_PROPLIST || l->kind == EV_EVENT; }

std::string list_text(uint16_t index) {
    char buf[32];
    str_load(buf, sizeof buf, LIST_TEXT_BASE, index);
    return buf;
}

constexpr size_t kTextGrowLimit = 30000;

// Appends s, or the whole characters of it that fit under the bound.
int put(ListTextJob* job, const std::string& s) {
    if (job->cut) return 0;
    size_t n = s.size();
    if (job->repeats == 0) job->first_bytes += n;
    size_t room = std::max(kTextGrowLimit, job->first_bytes) - job->buffer.total;
    if (n > room) {
        job->cut = true;
        n = 0;
        for (const char* p = s.c_str(); *p;) {
            size_t next = static_cast<size_t>(str_next_char(p) - s.c_str());
            if (next > room) break;
            n = next;
            p = s.c_str() + next;
        }
    }
    return flex_append(&job->buffer, s.data(), static_cast<uint32_t>(n)) ? 0 : EV_ERR_NO_MEMORY;
}

// A string element: quoted, with CR, tab, double quote and backslash
// escaped when asked.
int put_quoted(ListTextJob* job, const char* text) {
    std::string s = "\"";
    for (const char* p = text; *p;) {
        const char* n = str_next_char(p);
        if (job->escape && n == p + 1) {
            switch (*p) {
                case '\r': s += "\\r"; p = n; continue;
                case '\t': s += "\\t"; p = n; continue;
                case '"': s += "\\\""; p = n; continue;
                case '\\': s += "\\\\"; p = n; continue;
                default: break;
            }
        }
        s.append(p, static_cast<size_t>(n - p));
        p = n;
    }
    s += '"';
    return put(job, s);
}

int put_scalar(ListTextJob* job, const ScriptValue* e) {
    if (ev_type(e) == EV_STRING) {
        int code = put_quoted(job, exvar_lock_text(e));
        exvar_unlock_text(e);
        return code;
    }
    ScriptValue s;
    ev_value_copy(&s, e);
    ev_value_convert_fmt(&s, EV_STRING, job->default_format, job->format);
    int code = put(job, exvar_lock_text(&s));
    exvar_unlock_text(&s);
    ev_value_free(&s);
    return code;
}

// The text owed after item slot s of the frame's list.
std::string after_item(const ListTextFrame& f, int32_t s) {
    bool name_slot = is_prop(f.list) && (s % 2) == 1;
    if (name_slot) return list_text(LIST_TEXT_COLON);
    if (s >= f.slots) return {};
    if (f.sep) return std::string(1, f.sep) + " ";
    return list_text(f.list->sep_text);
}

int32_t item_slots(ListObject* l) {
    int32_t n = l->ops->count(l);
    return is_prop(l) ? 2 * n : n;
}

int run(ListTextJob* job, size_t base) {
    while (job->frames.size() > base && !job->cut) {
        size_t top = job->frames.size() - 1;
        ListTextFrame& f = job->frames[top];
        if (f.next > f.slots) {
            int code = f.close ? put(job, list_text(f.list->close_text)) : 0;
            if (f.repeat) --job->repeats;
            job->frames.pop_back();
            if (code) return code;
            if (job->frames.size() > base) {
                std::string owed = std::move(job->frames.back().after);
                job->frames.back().after.clear();
                if ((code = put(job, owed))) return code;
            }
            continue;
        }
        int32_t s = f.next++;
        std::string after = after_item(f, s);
        bool name_slot = is_prop(f.list) && (s % 2) == 1;
        job->sep = name_slot ? 0 : f.sep;
        if (int code = f.list->ops->item_text(f.list, job, s, s < f.slots)) return code;
        if (job->frames.size() > top + 1)
            job->frames[top].after = std::move(after);
        else if (int code = put(job, after))
            return code;
    }
    return 0;
}

int open_frame(ListObject* list, ListTextJob* job, bool close) {
    bool repeat = !job->written.insert(list).second;
    ListTextFrame f{list, 1, item_slots(list), job->sep, close, repeat, {}};
    job->repeats += repeat;
    job->frames.push_back(std::move(f));
    if (is_prop(list) && job->frames.back().slots == 0)
        if (int code = put(job, list_text(LIST_TEXT_COLON))) return code;
    return 0;
}

}  // namespace

int listtext_text(ListObject* list, ListTextJob* job) {
    // The opening text counts with the list's own text.
    bool repeat = job->written.count(list) != 0;
    job->repeats += repeat;
    int code = put(job, list_text(list->open_text));
    job->repeats -= repeat;
    return code ? code : open_frame(list, job, true);
}

int listtext_items(ListObject* list, ListTextJob* job) { return open_frame(list, job, false); }

// Item slot i: an element (a name or a value in turn for property lists),
// or a coordinate.  A nested list only opens its frame here.
int listtext_item(ListObject* list, ListTextJob* job, int32_t i, int /*more*/) {
    ScriptValue e;
    if (list->coord_count) {
        if (i < 1 || i > list->coord_count) return 0;
        ev_value_set_int(list->coords[i - 1], &e);
        return put_scalar(job, &e);
    }
    bool ok = is_prop(list) ? listpart_read((i % 2) ? &list->names : &list->values, (i + 1) / 2, &e)
                            : listpart_read(&list->names, i, &e);
    if (!ok) return 0;
    if (ev_is_list_type(&e)) {
        ListObject* nested = list_value_object(&e);
        return nested ? nested->ops->text(nested, job) : 0;
    }
    return put_scalar(job, &e);
}

MemHandle list_value_to_text(const ScriptValue* value, int default_format, uint32_t format, int escape,
                             char separator) {
    ListObject* list = list_value_object(value);
    if (!list) return 0;
    ListTextJob job{};
    job.default_format = default_format;
    job.format = format;
    job.escape = escape;
    job.sep = separator;
    if (!flex_init(&job.buffer, 256, 256)) return 0;
    int code = list->ops->text(list, &job);
    if (code == 0) code = run(&job, 0);
    char nul = 0;
    if (code == 0) flex_append(&job.buffer, &nul, 1);
    MemHandle block = flex_finish(&job.buffer, nullptr);
    if (code != 0 && block) block = mem_free(block);
    return block;
}
