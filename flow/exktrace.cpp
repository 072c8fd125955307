// The step trace: one line per kernel step, message, queued operation and
// request, written as it happens so that a run that ends abruptly still
// leaves its trace.
#include <cstdio>
#include <cstdlib>

#include "flow/exkint.h"

// Formats kernel activity as text lines and hands each one to a callback, a file, or both. This
// flag mirrors whether either output is set, so update() has to follow every change to g_file or
// g_sink. The step count restarts whenever an output is changed.
bool exk_tracing = false;

namespace {

std::FILE* g_file = nullptr;
ExkTraceSink g_sink = nullptr;
uint32_t g_steps = 0;

bool on() { return exk_tracing; }
void update() { exk_tracing = g_file || g_sink; }

void emit(const char* line) {
    // The sink gets the line without a line end; the newline is added for the file alone.
    if (g_sink) g_sink(line);
    if (g_file) {
        std::fputs(line, g_file);
        std::fputc('\n', g_file);
        std::fflush(g_file);
    }
}

}  // namespace

int exk_trace_open(const char* path) {
    // Closing comes first, so an empty path or a failed open also ends the previous file trace.
    exk_trace_close();
    if (!path || !*path) return 0;
    g_file = std::fopen(path, "w");
    update();
    return g_file ? 1 : 0;
}

void exk_trace_start_from_env() {
    if (const char* path = std::getenv("L6_STEP_TRACE")) exk_trace_open(path);
}

void exk_trace_set_sink(ExkTraceSink sink) {
    g_sink = sink;
    g_steps = 0;
    update();
}

void exk_trace_close() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_steps = 0;
    // Tracing stays on here if a sink is still set.
    update();
}

void exk_trace_line(const char* line) {
    if (on() && line) emit(line);
}

void exk_trace_step() {
    if (!on()) return;
    const KernelVars& v = exk_vars();
    char line[96];
    // The count advances just while tracing is on. exk_step calls this before dispatch, so the
    // line shows the state about to be worked on.
    std::snprintf(line, sizeof line, "step %u state %d icon %08X type %d", ++g_steps, v.state, v.current, v.type);
    emit(line);
}

void exk_trace_message(const KernelMessage* m, int answer) {
    if (!on()) return;
    char line[96];
    std::snprintf(line, sizeof line, "  msg %d icon %08X arg %08X -> %d", m->code, static_cast<uint32_t>(m->icon),
                  static_cast<uint32_t>(m->argument), answer);
    emit(line);
}

void exk_trace_note(const char* what, NodeId icon, int value) {
    if (!on()) return;
    char line[96];
    std::snprintf(line, sizeof line, "  %s %d icon %08X", what, value, icon);
    emit(line);
}
