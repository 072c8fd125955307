// Start-up holders.
#include "shell/nmenu.h"

namespace {

NmenuHolderA* g_a = nullptr;
NmenuHolderB* g_b = nullptr;

}  // namespace

void nmenu_free_holder_a() {
    if (!g_a) return;
    if (g_a->object3) g_a->object3->ops->destroy(g_a->object3, 1);
    if (g_a->object1) g_a->object1->ops->destroy(g_a->object1, 1);
    mlist_free(g_a);
    g_a = nullptr;
}

void nmenu_free_holder_b() {
    if (!g_b) return;
    mlist_destroy(&g_b->list);
    mlist_free(g_b);
    g_b = nullptr;
}

// Creates holder B, then holder A, each replacing a previous one; 0 when
// either cannot be allocated.
int nmenu_init() {
    nmenu_free_holder_b();
    g_b = static_cast<NmenuHolderB*>(mlist_alloc(sizeof(NmenuHolderB)));
    if (!g_b) return 0;
    mlist_init(&g_b->list);
    g_b->word1 = 256;
    g_b->word2 = 1;
    nmenu_free_holder_a();
    g_a = static_cast<NmenuHolderA*>(mlist_alloc(sizeof(NmenuHolderA)));
    return g_a ? 1 : 0;
}

NmenuHolderA* nmenu_holder_a() { return g_a; }
NmenuHolderB* nmenu_holder_b() { return g_b; }
