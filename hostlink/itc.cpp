// The host channel: window, shared block, open, call, return and close.
// The block is read and written field by field (little-endian words at
// fixed offsets); the message order is its only synchronisation.
#include "hostlink/itc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/ui/dlg.h"
#include "platform/win/handoff.h"

using namespace pf;

namespace {

const char kClassName[] = "netItcWinClass";
constexpr int kQ = 'Q';
constexpr DWORD kKeyWaitMs = 30000;      // longest wait for a held Ctrl+Q to be released
constexpr DWORD kWaitSliceMs = 250;      // one sleep of the reply wait
constexpr UINT kMsgHostGone = WM_USER + 1;   // posted by the watch on the host's process
constexpr DWORD kLiveCheckMs = 1000;     // how often the wait asks whether the host still exists
constexpr DWORD kWaitMask = QS_POSTMESSAGE | QS_SENDMESSAGE | QS_INPUT;

uint32_t get32(const uint8_t* b, uint32_t off) {
    return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
           (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

void put32(uint8_t* b, uint32_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t geti(const HostChannel* ch, uint32_t off) { return static_cast<int32_t>(get32(ch->block, off)); }
void puti(HostChannel* ch, uint32_t off, int32_t v) { put32(ch->block, off, static_cast<uint32_t>(v)); }

void block_name(HWND channel, char out[16]) { std::snprintf(out, 16, "itc%08x", static_cast<unsigned>(channel)); }

bool ctrl_q_down() { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) && (GetAsyncKeyState(kQ) & 0x8000); }

// ---- messages kept aside during a wait ----

// Only the channel window's messages are dispatched while a call waits.
// Posted and input messages of other windows are taken off the queue (so the
// wait can sleep, and key state keeps following the keyboard for Ctrl+Q)
// and posted again, in their order, when the wait ends.
struct Held {
    std::vector<MSG> msgs;
    bool quit = false;
    int quit_code = 0;
};

bool same_timer(const MSG& a, const MSG& b) {
    return a.message == WM_TIMER && b.message == WM_TIMER && a.hwnd == b.hwnd && a.wParam == b.wParam &&
           a.lParam == b.lParam;
}

// Takes every posted and input message now waiting: the channel window's
// are dispatched, the others kept aside, WM_QUIT noted.  Returns whether
// anything was taken.
bool pump_queue(HWND channel, Held* held) {
    bool any = false;
    MSG m;
    while (!held->quit && PeekMessage(&m, 0, 0, 0, PM_NOREMOVE)) {
        if (m.message == WM_PAINT) break;   // painting waits until the call is over
        if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) break;
        any = true;
        if (m.message == WM_QUIT) {
            held->quit = true;
            held->quit_code = static_cast<int>(m.wParam);
            break;
        }
        if (channel && m.hwnd == channel) {
            TranslateMessage(&m);
            DispatchMessage(&m);
            continue;
        }
        bool dup = false;
        for (const MSG& h : held->msgs) dup = dup || same_timer(h, m);   // timers coalesce
        if (!dup) held->msgs.push_back(m);
    }
    return any;
}

void release_held(Held* held) {
    for (const MSG& m : held->msgs) PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    held->msgs.clear();
    if (held->quit) PostQuitMessage(held->quit_code);
    held->quit = false;
}

// ---- the wait cursor ----

void wait_cursor(bool on) {
    Backend& b = backend();
    b.set_cursor(on ? IDC_WAIT : IDC_ARROW, nullptr, POINT{});
    if (on) b.show_cursor(true);
}

// ---- reply rules ----

void take_text(HostChannel* ch, char* dst, int32_t size) {
    if (!dst || size <= 0) return;
    const uint8_t* data = ch->block + ITC_OFF_DATA;
    int32_t n = 0;
    while (n < size - 1 && n < static_cast<int32_t>(ITC_DATA_SIZE) && data[n]) {
        dst[n] = static_cast<char>(data[n]);
        ++n;
    }
    dst[n] = 0;
}

void take_value(int32_t* dst, int32_t v) {
    if (dst) *dst = v;
}

// A read reply may not deliver more than was asked: a host that claims more
// would otherwise make us copy past the caller's buffer.
int32_t take_read(HostChannel* ch, ItcReplyTarget* t, int32_t status) {
    int32_t got = geti(ch, ITC_OFF_ARG3);
    if (got < 0 || got > t->asked || got > static_cast<int32_t>(ITC_DATA_SIZE)) return ITC_FAIL;
    if (got && t->bytes) std::memcpy(t->bytes, ch->block + ITC_OFF_DATA, static_cast<size_t>(got));
    t->delivered = got;
    return status;
}

// Applies the reply rule of the call code in the header.  Returns false for
// codes without a rule.
bool apply_rule(HostChannel* ch, int32_t status) {
    ItcReplyTarget none;
    ItcReplyTarget* t = ch->target ? ch->target : &none;
    int32_t code = geti(ch, ITC_OFF_CALL_CODE);
    bool ok0 = status == 0, pos = status >= 0;
    ch->result = status;
    switch (code) {
    case 1: if (ok0) take_value(t->value, geti(ch, ITC_OFF_ARG1)); return true;
    case 2: case 5: case 18: case 22: return true;
    case 3: if (ok0) ch->result = take_read(ch, t, status); return true;
    case 4: if (ok0) take_value(t->value, geti(ch, ITC_OFF_ARG3)); return true;
    case 8: case 9: case 10: case 11: if (ok0) take_text(ch, t->text, t->textSize); return true;
    case 14: if (pos) take_value(t->value, geti(ch, ITC_OFF_ARG2)); return true;
    case 15: case 16: if (pos) take_value(t->value, geti(ch, ITC_OFF_ARG1)); return true;
    case 17: case 20: if (pos) take_text(ch, t->text, t->textSize); return true;
    case 19:
        if (pos && t->words) {
            t->words[0] = geti(ch, ITC_OFF_ARG1);
            t->words[1] = geti(ch, ITC_OFF_ARG2);
            t->words[2] = geti(ch, ITC_OFF_ARG3);
            t->words[3] = 0;
        }
        return true;
    case 21: case 23: if (pos) take_value(t->value, geti(ch, ITC_OFF_ARG3)); return true;
    default: return false;
    }
}

void reset_header(HostChannel* ch) {
    puti(ch, ITC_OFF_CALL_CODE, 0);
    puti(ch, ITC_OFF_STATUS, 0);
}

// ---- the host's messages ----

// Wakes a wait that served the host's message inside its sleep.
void wake_wait(HostChannel* ch) { PostMessage(ch->channelWindow, WM_NULL, 0, 0); }

// The host is the process that held its window when the channel opened:
// a host started later in the same slot gets the same window numbers.
bool host_lives(const HostChannel* ch) {
    DWORD pid = 0;
    return ch->hostProcess && GetWindowThreadProcessId(ch->hostWindow, &pid) && pid == ch->hostProcess;
}

bool from_host(HostChannel* ch, WPARAM wp) {
    DWORD sender = win_message_sender();
    if (ch->hostProcess && sender == ch->hostProcess && static_cast<HWND>(wp) == ch->hostWindow) return true;
    if (!ch->strangerLogged) {
        std::fprintf(stderr, "runl6w32: host channel message from process %u ignored: not the host's\n",
                     static_cast<unsigned>(sender));
        ch->strangerLogged = true;
    }
    return false;
}

void on_return(HostChannel* ch) {
    // With no call waiting the message is stale (the reply was taken inside
    // the send): the header may already hold the next request.
    if (!ch->busy || !ch->block) {
        ch->result = ITC_FAIL;
        return;
    }
    if (!apply_rule(ch, geti(ch, ITC_OFF_STATUS))) ch->result = ITC_FAIL;
    ch->busy = 0;
    reset_header(ch);
    wake_wait(ch);
}

void on_closed(HostChannel* ch) {
    ch->busy = 0;
    ch->result = ITC_FAIL;
    ch->closedByHost = 1;
    if (ch->block) {
        puti(ch, ITC_OFF_CALL_CODE, 0);
        puti(ch, ITC_OFF_STATUS, -1);
    }
    wake_wait(ch);
    // An alert or dialog up now waits for a learner whose page has gone:
    // it is cancelled, so that the run ends and saves as after a close.
    ui_cancel_modals();
    HWND p = ch->playerWindow;
    if (!p || !IsWindow(p)) return;
    if (!GetParent(p)) {   // a captioned window of its own: take it off the screen first
        RECT r;
        GetWindowRect(p, &r);
        ShowWindow(p, SW_HIDE);
        SetWindowPos(p, 0, -(r.right - r.left), -(r.bottom - r.top), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
        SetParent(p, 0);
    }
    PostMessage(p, WM_CLOSE, 0, 0);
}

// ---- the call ----

// A user still holding Ctrl+Q from an earlier abort gets the chance to let
// go before the next call starts.
void wait_keys_released(HostChannel* ch, Held* held) {
    DWORD limit = GetTickCount() + kKeyWaitMs;
    pump_queue(ch->channelWindow, held);
    while (!held->quit && ctrl_q_down() && static_cast<int32_t>(GetTickCount() - limit) < 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, limit - GetTickCount(), kWaitMask);
        pump_queue(ch->channelWindow, held);
    }
}

int end_wait(HostChannel* ch, Held* held, int rc) {
    ch->busy = 0;
    wait_cursor(false);
    release_held(held);
    return rc;
}

// The asynchronous reply: dispatch the channel window's messages until the
// reply (or the host's close) clears busy.
int wait_reply(HostChannel* ch, Held* held) {
    // The host answers in its own time: the virtual clock of test runs
    // holds still meanwhile.
    struct Hold {
        Hold() { clock_hold_virtual(true); }
        ~Hold() { clock_hold_virtual(false); }
    } hold;
    wait_cursor(true);
    DWORD next_check = GetTickCount() + kLiveCheckMs;
    while (ch->busy) {
        bool any = pump_queue(ch->channelWindow, held);
        if (held->quit) {
            // Handed back to the main loop, which only exists with a player window.
            if (!ch->playerWindow) held->quit = false;
            return end_wait(ch, held, ITC_FAIL);
        }
        if (!ch->busy) break;
        if (ctrl_q_down()) {
            ch->aborted = 1;
            return end_wait(ch, held, ITC_FAIL);
        }
        if (any) continue;
        // A host that vanished without saying so would leave us here for good.
        if (static_cast<int32_t>(GetTickCount() - next_check) >= 0) {
            next_check = GetTickCount() + kLiveCheckMs;
            if (!host_lives(ch)) {
                on_closed(ch);
                break;
            }
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kWaitSliceMs, kWaitMask);
    }
    return end_wait(ch, held, 0);
}

// ---- request helpers ----

int32_t req_begin(const HostChannel* ch) {
    if (ch->busy) return ITC_REENTERED;
    if (ch->aborted || ch->closedByHost || !ch->block || !geti(ch, ITC_OFF_HOST_WINDOW)) return ITC_FAIL;
    return 0;
}

void req_fill(HostChannel* ch, int32_t code, int32_t handle, int32_t a1, int32_t a2, int32_t a3,
              bool write_a3 = true) {
    puti(ch, ITC_OFF_CALL_CODE, code);
    puti(ch, ITC_OFF_STATUS, 0);
    puti(ch, ITC_OFF_HANDLE, handle);
    puti(ch, ITC_OFF_ARG1, a1);
    puti(ch, ITC_OFF_ARG2, a2);
    if (write_a3) puti(ch, ITC_OFF_ARG3, a3);
}

size_t text_len(const char* s) { return s ? std::strlen(s) : 0; }

// Writes one text (and a second one behind its NUL) into the data area;
// false when they do not fit.  *second gets the second text's offset.
bool req_texts(HostChannel* ch, const char* a, const char* b, int32_t* second) {
    size_t la = text_len(a), lb = text_len(b);
    size_t need = la + 1 + (b ? lb + 1 : 0);
    if (need > ITC_DATA_SIZE) return false;
    uint8_t* d = ch->block + ITC_OFF_DATA;
    if (la) std::memcpy(d, a, la);
    d[la] = 0;
    if (b) {
        if (lb) std::memcpy(d + la + 1, b, lb);
        d[la + 1 + lb] = 0;
    }
    if (second) *second = static_cast<int32_t>(la + 1);
    return true;
}

bool texts_fit(const char* a, const char* b) {
    return text_len(a) + 1 + (b ? text_len(b) + 1 : 0) <= ITC_DATA_SIZE;
}

int32_t req_run(HostChannel* ch, ItcReplyTarget* t) {
    ch->target = t;
    ch->result = 0;
    int rc = inet_channel_call(ch);
    ch->target = nullptr;
    return rc < 0 ? rc : ch->result;
}

int32_t req_simple(HostChannel* ch, int32_t code, int32_t handle, int32_t a1, int32_t a2, int32_t a3,
                   ItcReplyTarget* t) {
    int32_t rc = req_begin(ch);
    if (rc) return rc;
    req_fill(ch, code, handle, a1, a2, a3);
    return req_run(ch, t);
}

int32_t req_text(HostChannel* ch, int32_t code, const char* text, int32_t a1, int32_t a2, int32_t a3,
                 ItcReplyTarget* t) {
    int32_t rc = req_begin(ch);
    if (rc) return rc;
    if (!texts_fit(text, nullptr)) return ITC_FAIL;
    req_fill(ch, code, 0, a1, a2, a3);
    req_texts(ch, text, nullptr, nullptr);
    return req_run(ch, t);
}

int32_t req_two(HostChannel* ch, int32_t code, const char* a, const char* b, int32_t a2, int32_t a3,
                ItcReplyTarget* t) {
    int32_t rc = req_begin(ch);
    if (rc) return rc;
    if (!texts_fit(a, b ? b : "")) return ITC_FAIL;
    req_fill(ch, code, 0, 0, a2, a3);
    int32_t second = 0;
    req_texts(ch, a, b ? b : "", &second);
    puti(ch, ITC_OFF_ARG1, second);
    return req_run(ch, t);
}

}  // namespace

// ---- class, object, open and close ----

int inet_channel_register_class() {
    WNDCLASS wc;
    wc.lpfnWndProc = inet_channel_wndproc;
    wc.cbWndExtra = sizeof(void*);   // the HostChannel of the window
    wc.lpszClassName = kClassName;
    RegisterClass(&wc);
    return 0;
}

void inet_channel_unregister_class() { UnregisterClass(kClassName, 0); }

void inet_channel_init(HostChannel* ch) {
    *ch = HostChannel{};
    ch->msgOpened = RegisterWindowMessage("itcMsgOpened");
    ch->msgClosed = RegisterWindowMessage("itcMsgClosed");
    ch->msgCall = RegisterWindowMessage("itcMsgCall");
    ch->msgReturn = RegisterWindowMessage("itcMsgReturn");
    // The host answers with these two; a guarded player takes nothing else
    // of the channel's from elsewhere.
    win_accept_from_elsewhere(ch->msgReturn);
    win_accept_from_elsewhere(ch->msgClosed);
}

int inet_channel_open(HostChannel* ch, HWND host) {
    if (!host || !IsWindow(host)) return ITC_BAD_ARG;
    ch->hostWindow = host;
    GetWindowThreadProcessId(host, &ch->hostProcess);
    if (!ch->hostProcess) return ITC_FAIL;   // gone since the question before
    HWND w = CreateWindowEx(0, kClassName, "", WS_MINIMIZE, 0, 0, 0, 0, 0, 0, 0, ch);
    if (!w) return ITC_FAIL;
    // A host that is killed never says "itcMsgClosed": its end is watched
    // for from here on, so that the run still ends, saved, within a second,
    // however early it dies.
    // (A host window of this very process ends with it.)
    ch->hostHere = ch->hostProcess == GetCurrentProcessId();
    bool watched = ch->hostHere || win_watch_owner(host, w, kMsgHostGone);
    if (!watched || !host_lives(ch)) return ITC_FAIL;
    // The block has no name that anybody could open: it is handed to the
    // host's process alone, which opens it under the channel's name.
    ch->mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ITC_BLOCK_SIZE, nullptr);
    if (!ch->mapping) return ITC_FAIL;
    ch->block = static_cast<uint8_t*>(MapViewOfFile(ch->mapping, FILE_MAP_WRITE, 0, 0, ITC_BLOCK_SIZE));
    if (!ch->block) {
        CloseHandle(ch->mapping);
        ch->mapping = 0;
        return ITC_FAIL;
    }
    std::memset(ch->block, 0, ITC_BLOCK_SIZE);
    put32(ch->block, ITC_OFF_CHANNEL_WINDOW, w);
    put32(ch->block, ITC_OFF_PLAYER_WINDOW, ch->playerWindow);
    put32(ch->block, ITC_OFF_HOST_WINDOW, host);
    char name[16];
    block_name(w, name);
    // A host that died before it answered answers nothing (0 too).
    LRESULT answer = win_hand_mapping(ch->mapping, host, name) ? SendMessage(host, ch->msgOpened, w, 0) : 1;
    if (answer != 0 || !host_lives(ch)) {
        UnmapViewOfFile(ch->block);
        CloseHandle(ch->mapping);
        ch->block = nullptr;
        ch->mapping = 0;
        return ITC_FAIL;
    }
    return 0;
}

void inet_channel_close(HostChannel* ch) {
    ch->busy = 0;
    HWND host = ch->block ? get32(ch->block, ITC_OFF_HOST_WINDOW) : 0;
    if (host && ch->channelWindow) SendMessage(host, ch->msgClosed, ch->channelWindow, 0);
    if (ch->block) {
        put32(ch->block, ITC_OFF_CHANNEL_WINDOW, 0);
        put32(ch->block, ITC_OFF_PLAYER_WINDOW, 0);
        UnmapViewOfFile(ch->block);
        ch->block = nullptr;
    }
    if (ch->mapping) CloseHandle(ch->mapping);
    ch->mapping = 0;
    HWND w = ch->channelWindow;
    if (w) {
        win_unwatch(w);
        DestroyWindow(w);
    }
    ch->channelWindow = 0;
}

void inet_channel_set_player_window(HostChannel* ch, HWND player) {
    ch->playerWindow = player;
    if (ch->block) put32(ch->block, ITC_OFF_PLAYER_WINDOW, player);
}

HWND inet_channel_host_window(const HostChannel* ch) {
    return ch->block ? get32(ch->block, ITC_OFF_HOST_WINDOW) : 0;
}

uint32_t inet_channel_get_word(const HostChannel* ch, uint32_t offset) {
    if (!ch->block || offset > ITC_OFF_DATA - 4) return 0;
    return get32(ch->block, offset);
}

int inet_channel_busy(const HostChannel* ch) { return ch->busy ? 1 : 0; }

// Asked before every step of a transition, so it never asks the host
// anything: the host's end is heard the way the channel always hears it,
// as its "itcMsgClosed" or the watch's word that its process ended, here
// looked for while they wait in the queue.  Only a host window of this
// very process (which no watch covers) is looked at directly, and only a
// waiting word of the watch, which anybody could post, is checked with
// the host's process before it is believed.
int inet_channel_ending(const HostChannel* ch) {
    if (ch->closedByHost || ch->aborted) return 1;
    if (!ch->hostWindow) return 0;
    if ((ch->hostHere || !ch->channelWindow) && !host_lives(ch)) return 1;
    if (!ch->channelWindow) return 0;
    // One look covers both numbers (nearly always nothing waits for the
    // channel window); whatever it finds first, the close is looked for
    // on its own behind it before the watch's word is weighed.
    // (A channel whose close has no number looks for the watch's word only.)
    const UINT closed = ch->msgClosed ? ch->msgClosed : kMsgHostGone;
    const UINT low = std::min<UINT>(kMsgHostGone, closed), high = std::max<UINT>(kMsgHostGone, closed);
    MSG m;
    if (!PeekMessage(&m, ch->channelWindow, low, high, PM_NOREMOVE)) return 0;
    if (ch->msgClosed && m.message == ch->msgClosed) return 1;
    if (ch->msgClosed && PeekMessage(&m, ch->channelWindow, ch->msgClosed, ch->msgClosed, PM_NOREMOVE)) return 1;
    if (m.message != kMsgHostGone && !PeekMessage(&m, ch->channelWindow, kMsgHostGone, kMsgHostGone, PM_NOREMOVE))
        return 0;
    return static_cast<HWND>(m.wParam) == ch->hostWindow && !host_lives(ch) ? 1 : 0;
}

int inet_channel_call(HostChannel* ch) {
    if (ch->busy || !ch->block) return ITC_FAIL;
    Held held;
    wait_keys_released(ch, &held);
    if (held.quit) {
        if (!ch->playerWindow) held.quit = false;
        release_held(&held);
        return ITC_FAIL;
    }
    ch->busy = 1;
    puti(ch, ITC_OFF_STATUS, -1);
    HWND host = get32(ch->block, ITC_OFF_HOST_WINDOW);
    if (host) SendMessage(host, ch->msgCall, ch->channelWindow, 0);
    if (ch->busy && ch->block && geti(ch, ITC_OFF_STATUS) == 1) return wait_reply(ch, &held);
    if (ch->busy && ch->block) {
        // Answered inside the send: a Return posted as well is not needed.
        MSG m;
        while (PeekMessage(&m, ch->channelWindow, ch->msgReturn, ch->msgReturn, PM_REMOVE)) {
        }
        if (!apply_rule(ch, geti(ch, ITC_OFF_STATUS))) ch->result = geti(ch, ITC_OFF_STATUS);
        reset_header(ch);
    }
    ch->busy = 0;
    release_held(&held);
    return 0;
}

LRESULT inet_channel_wndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
        HostChannel* ch = cs ? static_cast<HostChannel*>(cs->lpCreateParams) : nullptr;
        if (!ch) return 0;
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(ch));
        ch->channelWindow = hwnd;
        return 1;
    }
    HostChannel* ch = reinterpret_cast<HostChannel*>(GetWindowLongPtr(hwnd, 0));
    if (!ch || ch->channelWindow != hwnd) return -1;
    // Only the host's process speaks for the host, and it names its window
    // in wParam; anyone else's word is not taken.
    if ((msg == ch->msgReturn || msg == ch->msgClosed) && !from_host(ch, wp)) return 0;
    if (msg == ch->msgReturn) {
        on_return(ch);
        return 0;
    }
    if (msg == ch->msgClosed) {
        on_closed(ch);
        return 0;
    }
    // The platform's word that the host's process has ended; anybody may
    // post this number, so the host's end is looked at once more.
    if (msg == kMsgHostGone) {
        if (win_message_sender() == GetCurrentProcessId() && static_cast<HWND>(wp) == ch->hostWindow && !host_lives(ch) &&
            !ch->closedByHost)
            on_closed(ch);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

// ---- one request per call code ----

int32_t inet_channel_open_file(HostChannel* ch, const char* path, int32_t* handle) {
    ItcReplyTarget t;
    t.value = handle;
    return req_text(ch, 1, path, handle ? *handle : 0, 0, 0, &t);
}

int32_t inet_channel_close_file(HostChannel* ch, int32_t handle) {
    return req_simple(ch, 2, handle, 0, 0, 0, nullptr);
}

int32_t inet_channel_read_file(HostChannel* ch, int32_t handle, void* dest, int32_t count, int32_t* delivered) {
    if (count < 0 || (count && !dest)) return ITC_BAD_ARG;
    uint8_t* out = static_cast<uint8_t*>(dest);
    int32_t total = 0, remaining = count;
    while (remaining > 0) {
        int32_t ask = remaining < static_cast<int32_t>(ITC_DATA_SIZE) ? remaining : static_cast<int32_t>(ITC_DATA_SIZE);
        ItcReplyTarget t;
        t.bytes = out + total;
        t.asked = ask;
        int32_t rc = req_simple(ch, 3, handle, 0, ask, 0, &t);
        if (rc != 0) return rc;
        total += t.delivered;
        if (t.delivered != ask) break;   // the file ended
        remaining -= ask;
    }
    if (delivered) *delivered = total;
    return 0;
}

int32_t inet_channel_seek_file(HostChannel* ch, int32_t handle, int32_t offset, int32_t method, int32_t* position) {
    if (method < 0 || method > 2) return ITC_BAD_ARG;
    ItcReplyTarget t;
    t.value = position;
    return req_simple(ch, 4, handle, offset, method, position ? *position : 0, &t);
}

int32_t inet_channel_prefetch(HostChannel* ch, int32_t handle, int32_t offset, int32_t length) {
    int32_t rc = req_begin(ch);
    if (rc) return rc;
    req_fill(ch, 5, handle, offset, length, 0, false);
    return req_run(ch, nullptr);
}

int32_t inet_channel_go_to_page(HostChannel* ch, const char* url, const char* target) {
    return req_two(ch, 6, url, target, 0, 0, nullptr);
}

int32_t inet_channel_start_url(HostChannel* ch, char* buffer, int32_t size) {
    int32_t rc = req_begin(ch);
    if (rc) return rc;
    req_fill(ch, 7, 0, size, 0, 0);
    rc = req_run(ch, nullptr);
    // No reply rule: the text is taken whenever the host answered.  The
    // header is cleared by now, but the data area still holds the reply.
    if (rc >= 0 && ch->block) take_text(ch, buffer, size);
    return rc;
}

int32_t inet_channel_download(HostChannel* ch, const char* url, char* buffer, int32_t size) {
    ItcReplyTarget t;
    t.text = buffer;
    t.textSize = size;
    return req_text(ch, 8, url, 0, 0, 0, &t);
}

int32_t inet_channel_fetch_url(HostChannel* ch, const char* url, char* buffer, int32_t size, uint32_t word) {
    if ((word & 0xFFFF) == 0) word |= 1;
    ItcReplyTarget t;
    t.text = buffer;
    t.textSize = size;
    return req_two(ch, 9, url, buffer, size, static_cast<int32_t>(word), &t);
}

int32_t inet_channel_locate(HostChannel* ch, int32_t code, const char* name, int32_t phase, char* buffer,
                            int32_t size) {
    if (code != 10 && code != 11) return ITC_BAD_ARG;
    ItcReplyTarget t;
    t.text = buffer;
    t.textSize = size;
    return req_text(ch, code, name, 0, size, phase, &t);
}

int32_t inet_channel_download_background(HostChannel* ch, const char* url, const char* path, int32_t* id) {
    ItcReplyTarget t;
    t.value = id;
    return req_two(ch, 14, url, path, id ? *id : 0, 0, &t);
}

int32_t inet_channel_download_percent(HostChannel* ch, int32_t id, int32_t* percent) {
    ItcReplyTarget t;
    t.value = percent;
    return req_simple(ch, 15, id, percent ? *percent : 100, 0, 0, &t);
}

int32_t inet_channel_download_error(HostChannel* ch, int32_t id, int32_t* error) {
    ItcReplyTarget t;
    t.value = error;
    return req_simple(ch, 16, id, error ? *error : -15, 0, 0, &t);
}

int32_t inet_channel_download_name(HostChannel* ch, int32_t id, char* buffer, int32_t size) {
    ItcReplyTarget t;
    t.text = buffer;
    t.textSize = size;
    return req_simple(ch, 17, id, 0, 0, 0, &t);
}

int32_t inet_channel_download_abort(HostChannel* ch, int32_t id) { return req_simple(ch, 18, id, 0, 0, 0, nullptr); }

int32_t inet_channel_url_info(HostChannel* ch, const char* url, int32_t count, int32_t words[4]) {
    ItcReplyTarget t;
    t.words = words;
    return req_text(ch, 19, url, count, 0, 0, &t);
}

int32_t inet_channel_browser_info(HostChannel* ch, int32_t which, char* buffer, int32_t size) {
    ItcReplyTarget t;
    t.text = buffer;
    t.textSize = size;
    return req_simple(ch, 20, which, 0, 0, 0, &t);
}

int32_t inet_channel_range_available(HostChannel* ch, int32_t handle, int32_t offset, int32_t length,
                                     int32_t* available) {
    ItcReplyTarget t;
    t.value = available;
    return req_simple(ch, 21, handle, offset, length, 0, &t);
}

int32_t inet_channel_send_mode_flags(HostChannel* ch, uint32_t flags) {
    return req_simple(ch, 22, static_cast<int32_t>(flags), 0, 0, 0, nullptr);
}

int32_t inet_channel_bandwidth(HostChannel* ch, int32_t traffic, int32_t argument, int32_t* value) {
    ItcReplyTarget t;
    t.value = value;
    return req_simple(ch, 23, traffic, argument, 0, 0, &t);
}
