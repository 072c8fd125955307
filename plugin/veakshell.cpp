#include "plugin/veakshell.h"

#include <cstdlib>

namespace {

// Enough retired shells that a late call within one run finds its dead
// table; each is a few dozen bytes.
constexpr int kKept = 256;
void* g_retired[kKept];
int g_next = 0;

}  // namespace

void* veak_shell_new(size_t size) { return std::calloc(1, size); }

void veak_shell_free(void* shell) { std::free(shell); }

void veak_shell_retire(void* shell) {
    if (!shell) return;
    std::free(g_retired[g_next]);
    g_retired[g_next] = shell;
    g_next = (g_next + 1) % kKept;
}
