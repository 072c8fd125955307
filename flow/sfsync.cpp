// SyncPoint and SyncWait.  A SyncWait waits on the message queue, not in a
// busy loop: when the pump found nothing and the idle pass is idle, it
// blocks until a message comes or the sync time is due.  It ends when the
// kernel's icon changes, on a close command, the quit flag or a dead host.
// A SyncWait inside a SyncWait (an expression run from the nested pump)
// answers at once: the inner one would end the outer one's wait state.
#include "flow/sfsync.h"

#include "flow/exidle.h"
#include "flow/exk.h"
#include "hostlink/inet.h"
#include "platform/win/win.h"
#include "script/evsf.h"
#include "script/sfstrint.h"
#include "shell/hook.h"
#include "shell/mainwnd.h"
#include "store/experm.h"

namespace {

SfSyncHost g_host;
int g_waiting = 0;

void program_wait(uint32_t timeout_ms) {
    pf::MsgWaitForMultipleObjects(0, nullptr, 0, timeout_ms, pf::QS_ALLINPUT);
}

int pump_one() { return g_host.pump_one ? g_host.pump_one() : main_pump_one_message(); }
int idle_pass() { return g_host.idle_pass ? g_host.idle_pass(EX_IDLE_ALL_EVENTS) : ex_idle_pass(EX_IDLE_ALL_EVENTS); }
void wait_for(uint32_t ms) { g_host.wait ? g_host.wait(ms) : program_wait(ms); }
int quit_flag() { return g_host.quit_flag ? g_host.quit_flag() : main_get_quit_flag(); }
int host_alive() { return g_host.host_alive ? g_host.host_alive() : inet_host_alive(); }

// Calls of the piece's exit Calculation icon neither set nor wait.
bool in_exit_icon() {
    NodeId exit = exk_get_exit_icon();
    return exit != 0 && evsf_calling_icon() == exit;
}

bool counts_at_once(int type) { return (type >= 4 && type <= 8) || type == 15; }

// SyncPoint(kind): awaits the current icon's event of that kind.
int32_t sf_sync_point(int argc, ScriptValue* argv) {
    if (in_exit_icon()) return 0;
    int type = exk_get_current_type();
    uint32_t kind = 1;
    if (argc >= 1) {
        int32_t a = sfstr_int_arg(argc, argv, 0, 0);
        if (a == 1) kind = 2;
        else if (a == 2) kind = type == 4 ? 3 : 2;
    }
    NodeId icon = exk_get_current_icon();
    experm_set_awaited(kind, icon);
    if (counts_at_once(type) && (g_waiting || exk_get_state() == EXK_ST_SYNC_WAIT)) experm_sync_event(1, type, icon);
    return 0;
}

// Milliseconds until the sync clock reaches `seconds`; INFINITE while an
// event is awaited (the clock stands until it comes).
uint32_t time_left(double seconds) {
    if (experm_get_record().awaited_kind != 0) return pf::INFINITE;
    double left = seconds * 1000.0 - experm_sync_elapsed();
    if (left <= 0) return 0;
    return left >= 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<uint32_t>(left + 0.999);
}

void wait_loop(double seconds, NodeId icon) {
    while (!experm_sync_reached(seconds)) {
        if (exk_get_current_icon() != icon || quit_flag() || !host_alive()) return;
        int pumped = pump_one();
        if (pumped == 2) return;
        int idle = idle_pass();
        if (experm_sync_reached(seconds)) return;
        if (pumped == 0 && idle) wait_for(time_left(seconds));
    }
}

// SyncWait(seconds): a nested pump until the sync clock reaches the time.
int32_t sf_sync_wait(int argc, ScriptValue* argv) {
    if (g_waiting || in_exit_icon() || experm_sync_clock_stopped()) return 0;
    double seconds = argc >= 1 && ev_type(&argv[0]) == EV_REAL ? ev_get_real(&argv[0]) : 0.0;
    NodeId icon = exk_get_current_icon();
    g_waiting = 1;
    exk_begin_sync_wait();
    wait_loop(seconds, icon);
    main_pump_release_held();
    exk_end_sync_wait();
    g_waiting = 0;
    return 0;
}

}  // namespace

void sfsync_set_host(const SfSyncHost* host) {
    if (!host) {
        g_host = SfSyncHost{};
        return;
    }
    hook_take(g_host.pump_one, host->pump_one);
    hook_take(g_host.idle_pass, host->idle_pass);
    hook_take(g_host.wait, host->wait);
    hook_take(g_host.quit_flag, host->quit_flag);
    hook_take(g_host.host_alive, host->host_alive);
}

int sfsync_waiting() { return g_waiting; }

void sfsync_install() {
    evsf_set_handler(31120, {.integer = sf_sync_point});
    evsf_set_handler(31121, {.integer = sf_sync_wait});
}
