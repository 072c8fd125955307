// The periodic-task list.  Each task lives in a block of its own, so its
// record stays put while callbacks add tasks and the list grows; deleted
// tasks are only marked during a walk and removed after it.
#include "shell/task.h"

#include <cstring>
#include <new>
#include <vector>

#include "shell/clk.h"

namespace {

struct TaskList {
    std::vector<IdleTask*> tasks;
    int32_t last_id = 0;
    uint32_t last_poll = 0;
    bool active = false;
    bool to_remove = false;
    int walking = 0;   // nesting of walks; the list is compacted only outside them
};

TaskList* g_list = nullptr;

// Tick comparison across the wrap of the 32-bit clock: whether `due` is not
// after `now`.
bool is_due(uint32_t due, uint32_t now) { return static_cast<int32_t>(now - due) >= 0; }

// Records a callback's verdict on a task; true when the walk ends here.
bool visit_one(IdleTask* t, int result) {
    if (result != kTaskDelete && !t->paused) g_list->active = true;
    if (result == kTaskDelete) {
        t->deleted = 1;
        g_list->to_remove = true;
    }
    return result == kTaskStop;
}

}  // namespace

uint32_t task_delay(int32_t interval) { return interval > 56 ? static_cast<uint32_t>(interval - 56) : 1u; }

int task_init() {
    if (!g_list) g_list = new (std::nothrow) TaskList;
    return g_list != nullptr;
}

void task_free_all() {
    if (!g_list) return;
    for (IdleTask* t : g_list->tasks) ::operator delete(t);
    delete g_list;
    g_list = nullptr;
}

namespace {

// Copies the record into a block of its own under the given id.
IdleTask* add_with_id(const IdleTask* record, int32_t id) {
    if (!g_list || !record || record->size < kTaskMinSize) return nullptr;
    void* block = ::operator new(record->size, std::nothrow);
    if (!block) return nullptr;
    std::memcpy(block, record, record->size);
    auto* t = static_cast<IdleTask*>(block);
    try {
        g_list->tasks.push_back(t);
    } catch (const std::bad_alloc&) {
        ::operator delete(block);
        return nullptr;
    }
    t->id = id;
    t->deleted = 0;
    t->next_due = clk_get_ticks();
    if (!t->paused) g_list->active = true;
    return t;
}

}  // namespace

int32_t task_add(const IdleTask* record) {
    if (!g_list) return 0;
    IdleTask* t = add_with_id(record, g_list->last_id + 1);
    if (!t) return 0;
    g_list->last_id = t->id;
    return t->id;
}

int32_t task_set(int32_t id, IdleTask* record, uint16_t size, IdleTaskProc callback, int32_t interval,
                 uint16_t event_mask) {
    record->size = size;
    record->callback = callback;
    record->interval = interval;
    record->event_mask = event_mask;
    record->paused = 0;
    record->deleted = 0;
    record->id = 0;
    if (!g_list || size < kTaskMinSize) return 0;
    if (id != 0) task_delete(id);
    IdleTask* t = add_with_id(record, id != 0 ? id : g_list->last_id + 1);
    if (!t) return 0;
    if (t->id > g_list->last_id) g_list->last_id = t->id;
    t->next_due = clk_get_ticks() + static_cast<uint32_t>(interval);
    record->id = t->id;
    record->next_due = t->next_due;
    return t->id;
}

int32_t task_enumerate(TaskVisitor visit, void* data) {
    if (!g_list) return 0;
    // By index: a callback may append tasks, which then take part.
    int32_t ended = 0;
    ++g_list->walking;
    for (size_t i = 0; i < g_list->tasks.size(); ++i) {
        IdleTask* t = g_list->tasks[i];
        if (t->size == 0) {
            ended = t->id;
            break;
        }
        if (t->deleted) {
            g_list->to_remove = true;
            continue;
        }
        if (visit_one(t, visit(t, data))) {
            ended = t->id;
            break;
        }
    }
    --g_list->walking;
    return ended;
}

void task_delete(int32_t id) {
    if (!g_list || id == 0) return;
    for (IdleTask* t : g_list->tasks) {
        if (t->id == id && !t->deleted) {
            t->deleted = 1;
            g_list->to_remove = true;
            return;
        }
    }
}

int task_poll(uint16_t event_bits) {
    if (!g_list) return 0;
    uint32_t now = clk_get_ticks();
    if (now < g_list->last_poll) {
        // The clock wrapped: every task waiting for a tick beyond the wrap
        // becomes due at once.
        for (IdleTask* t : g_list->tasks)
            if (task_delay(t->interval) < t->next_due) t->next_due = 0;
    }
    g_list->active = false;
    ++g_list->walking;
    for (size_t i = 0; i < g_list->tasks.size(); ++i) {
        IdleTask* t = g_list->tasks[i];
        if (t->size == 0) break;
        if (t->deleted) {
            g_list->to_remove = true;
            continue;
        }
        if (t->paused || !(t->event_mask & event_bits) || !is_due(t->next_due, now)) {
            if (!t->paused) g_list->active = true;
            continue;
        }
        int result = t->callback ? t->callback(t) : kTaskGoOn;
        t = g_list->tasks[i];   // the list may have grown; the block has not moved
        t->next_due = now + task_delay(t->interval);
        if (visit_one(t, result)) break;
    }
    --g_list->walking;
    g_list->last_poll = now;
    if (g_list->to_remove) task_compact();
    return g_list->active;
}

uint32_t task_next_due_in(int with_margin) {
    if (!g_list) return kTaskNoneDue;
    uint32_t now = clk_get_ticks();
    uint32_t min = kTaskNoneDue;
    bool any = false;
    for (IdleTask* t : g_list->tasks) {
        if (t->paused || t->deleted) continue;
        any = true;
        int32_t diff = static_cast<int32_t>(t->next_due - now);
        if (diff <= 0) {
            min = 0;
            break;
        }
        if (static_cast<uint32_t>(diff) < min) min = static_cast<uint32_t>(diff);
    }
    if (!any) return kTaskNoneDue;
    if (with_margin) min = min <= 2 ? 0 : min - 2;
    return min;
}

void task_compact() {
    if (!g_list || g_list->walking) return;
    auto& v = g_list->tasks;
    size_t w = 0;
    for (IdleTask* t : v) {
        if (t->deleted)
            ::operator delete(t);
        else
            v[w++] = t;
    }
    v.resize(w);
    g_list->to_remove = false;
}
