// The system functions' hook table.
#include "script/sfsvc.h"

namespace {

SfServices g_svc;

template <typename F>
void take(F& slot, F hook) {
    if (hook) slot = hook;
}

}  // namespace

void evsf_set_services(const SfServices* s) {
    if (!s) {
        g_svc = SfServices{};
        return;
    }
    take(g_svc.match_wildcard, s->match_wildcard);
    take(g_svc.match_next_word, s->match_next_word);
    take(g_svc.match_count_words, s->match_count_words);
    take(g_svc.qplux_method_desc_init, s->qplux_method_desc_init);
    take(g_svc.qplux_method_desc_done, s->qplux_method_desc_done);
    take(g_svc.qplux_find_global_method, s->qplux_find_global_method);
    take(g_svc.qplux_call_method, s->qplux_call_method);
}

const SfServices& evsf_services() { return g_svc; }
