// Messages between processes.  Each process holds an flock on
// slot-N.lock in the runtime folder (N is the high word of its window
// handles) and listens on slot-N.sock.  Packets are length-prefixed and
// little-endian; a sender waiting for its answer keeps serving messages
// sent to it, so two processes may send to each other re-entrantly.  A
// descriptor handed to a peer travels as SCM_RIGHTS with its own packet.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/win/state.h"
#include "platform/win/wire.h"

namespace pf {
namespace {

enum PacketKind : uint8_t {
    kHello = 1, kSend = 2, kNotify = 3, kPost = 4, kReply = 5, kQuery = 6, kQueryReply = 7, kHand = 8,
};
constexpr uint32_t kMaxPacket = 16u * 1024 * 1024 + 256;
constexpr uint32_t kMaxCopyData = 16u * 1024 * 1024;
constexpr int kMaxSlot = 0xFFFE;
constexpr int kLockCheckMs = 100;
constexpr int kFirstCheckMs = 1;
constexpr int kQueryTimeoutMs = 5000;
constexpr size_t kMaxIncoming = 10000;
constexpr uint32_t kQueryTops = 4;   // query kinds: 0 alive, 1 text, 2 class, 3 pid, 4 top-level list
constexpr size_t kMaxConnFds = 4;    // descriptors a connection may have waiting for their packets
constexpr size_t kMaxHandName = 256;

struct Conn {
    int id = 0;
    int fd = -1;
    int peer_slot = 0;        // the slot we connected to, or that the peer proved it holds
    DWORD peer_pid = 0;       // the kernel's word on the process at the other end
    bool outgoing = false;
    bool hello = false;       // incoming: HELLO received
    bool dead = false;
    std::vector<uint8_t> in;
    std::deque<int> fds;      // descriptors received, in order, each for the next hand packet
};

struct Incoming {
    int conn = 0;
    DWORD sender = 0;         // the sending process
    uint8_t kind = 0;
    uint32_t seq = 0;
    HWND hwnd = 0;
    UINT msg = 0;
    uint64_t wp = 0, lp = 0;
    bool copydata = false;
    uint64_t cd_data = 0;
    std::vector<uint8_t> bytes;
    uint32_t what = 0;        // query kind
};

struct Reply {
    uint32_t status = 0;      // 0 answered, 1 no such window
    uint64_t value = 0;
    std::string text;
};

struct ServeCtx {
    int conn = 0;
    uint32_t seq = 0;
    bool replied = false;
    bool wants_reply = true;
};

std::map<int, Conn> g_conns;   // by id
int g_next_conn = 1;
std::deque<Incoming> g_incoming;
std::map<uint32_t, Reply> g_replies;
std::map<uint32_t, int> g_waiting;   // sequence number -> connection it was sent on
uint32_t g_seq = 0;
std::vector<ServeCtx> g_serving;
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A process the kernel holds stopped (a stop signal, a debugger) answers
// nothing until it is continued, however long one waits: a wait for it is
// given up at once, as for a window that does not respond.
bool process_stopped(DWORD pid) {
    if (!pid) return false;
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%u/stat", static_cast<unsigned>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char text[512];
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // "pid (name) S ...": the name may hold anything, so the state follows
    // the last closing parenthesis.
    const char* end = std::strrchr(text, ')');
    if (!end || end[1] != ' ') return false;
    return end[2] == 'T' || end[2] == 't';
}

// ---- sockets ----

void close_fds(Conn& c) {
    for (int fd : c.fds) close(fd);
    c.fds.clear();
}

void close_conn(Conn& c) {
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
    c.dead = true;
    close_fds(c);
}

// Keeps the descriptors that came with a read for the packets they belong
// to; past a few, a peer is sending more than it says and they are closed.
void keep_fds(Conn& c, msghdr& m) {
    for (cmsghdr* h = CMSG_FIRSTHDR(&m); h; h = CMSG_NXTHDR(&m, h)) {
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
        size_t n = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < n; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(h) + i * sizeof(int), sizeof fd);
            if (c.fds.size() < kMaxConnFds) c.fds.push_back(fd);
            else close(fd);
        }
    }
}

bool write_all(Conn& c, const std::vector<uint8_t>& data);

bool send_packet(Conn& c, const WireWriter& body) {
    WireWriter w;
    w.u32(static_cast<uint32_t>(body.b.size()));
    w.bytes(body.b.data(), body.b.size());
    return write_all(c, w.b);
}

void parse_packet(Conn& c, const uint8_t* p, size_t n);
void reply_to(int conn, uint8_t kind, uint32_t seq, uint32_t status, uint64_t value, const std::string* text);

// Only integers cross a process boundary.  System messages whose
// parameters are addresses (texts, structures) cannot be served for another
// process: they are refused rather than dereferenced.  Application and
// registered messages (WM_USER and up) are the sender's business.
bool crosses(UINT msg) {
    if (msg >= WM_USER || msg == WM_COPYDATA) return true;
    if ((msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
        (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST))
        return true;
    static const UINT ok[] = {WM_NULL, WM_MOVE, WM_SIZE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_ENABLE,
                              WM_SETREDRAW, WM_GETTEXTLENGTH, WM_PAINT, WM_CLOSE, WM_QUERYENDSESSION, WM_QUIT,
                              WM_SYSCOLORCHANGE, WM_ENDSESSION, WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_CANCELMODE,
                              WM_SETCURSOR, WM_MOUSEACTIVATE, WM_CHILDACTIVATE, WM_DISPLAYCHANGE, WM_NCHITTEST,
                              WM_NCACTIVATE, WM_COMMAND, WM_SYSCOMMAND, WM_TIMER, WM_HSCROLL, WM_VSCROLL,
                              WM_CAPTURECHANGED, WM_QUERYNEWPALETTE, WM_PALETTEISCHANGING,
                              WM_PALETTECHANGED};
    for (UINT m : ok)
        if (m == msg) return true;
    return false;
}

// The sender's own refusals: what the receiver would refuse anyway.
bool may_travel(UINT msg) {
    if (!crosses(msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return false;
    }
    if (msg < WM_USER && msg != WM_COPYDATA && msg != WM_NULL) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

void take_packets(Conn& c);

// Read whatever a connection has; false when it closed.
void read_conn(Conn& c) {
    if (c.fd < 0) return;
    uint8_t buf[65536];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxConnFds)];
    bool ended = false;   // the peer closed its end: what it wrote before still counts
    for (;;) {
        iovec iov{buf, sizeof buf};
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        ssize_t r = recvmsg(c.fd, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (r >= 0 && m.msg_controllen > 0) keep_fds(c, m);
        if (r > 0) {
            c.in.insert(c.in.end(), buf, buf + r);
            if (c.in.size() > 2 * static_cast<size_t>(kMaxPacket)) break;
            continue;
        }
        if (r == 0) ended = true;
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) close_conn(c);
        if (r < 0 && errno == EINTR) continue;
        break;
    }
    take_packets(c);
    if (ended) close_conn(c);
}

// Parses the whole packets a connection has gathered.
void take_packets(Conn& c) {
    size_t off = 0;
    while (!c.dead && c.in.size() - off >= 4) {
        WireReader h(c.in.data() + off, 4);
        uint32_t len = h.u32();
        if (len == 0 || len > kMaxPacket) {   // garbage: drop the peer
            close_conn(c);
            break;
        }
        if (c.in.size() - off - 4 < len) break;
        parse_packet(c, c.in.data() + off + 4, len);
        off += 4 + len;
    }
    if (off) c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(std::min(off, c.in.size())));
}

void accept_new() {
    if (slot_listen_fd() < 0) return;
    for (;;) {
        int fd = accept4(slot_listen_fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred cred{};
        socklen_t len = sizeof(cred);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
            close(fd);
            continue;
        }
        Conn c;
        c.id = g_next_conn++;
        c.fd = fd;
        c.peer_pid = static_cast<DWORD>(cred.pid);
        g_conns[c.id] = std::move(c);
    }
}

// Takes in new peers and what the connected ones sent.  One poll asks which
// sockets have something first: the queue is pumped at every peek, often
// thousands of times a second (a transition checks for Esc at each step),
// and an accept or a read on an idle socket costs far more than the poll.
// When the sockets were last asked (steady clock, microseconds; 0: ask
// at the next peek).
int64_t g_read_at_us = 0;

int64_t now_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void read_all() {
    g_read_at_us = now_us();
    static std::vector<pollfd> fds;
    static std::vector<int> ids;
    fds.clear();
    ids.clear();
    if (slot_listen_fd() >= 0) {
        fds.push_back(pollfd{slot_listen_fd(), POLLIN, 0});
        ids.push_back(-1);
    }
    for (auto& kv : g_conns) {
        if (kv.second.fd < 0) continue;
        fds.push_back(pollfd{kv.second.fd, POLLIN, 0});
        ids.push_back(kv.first);
    }
    const bool any = !fds.empty() && poll(fds.data(), fds.size(), 0) > 0;
    for (size_t i = 0; any && i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        if (ids[i] < 0) {
            accept_new();
            continue;
        }
        auto it = g_conns.find(ids[i]);
        if (it != g_conns.end()) read_conn(it->second);
    }
    for (auto it = g_conns.begin(); it != g_conns.end();) {
        if (it->second.dead) it = g_conns.erase(it);
        else ++it;
    }
}

// Writes `data` with descriptor `fd` riding on its first bytes.
bool write_with_fd(Conn& c, const std::vector<uint8_t>& data, int fd) {
    int64_t give_up = now_ms() + 10000;
    for (;;) {
        if (c.fd < 0) return false;
        iovec iov{const_cast<uint8_t*>(data.data()), data.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr* h = CMSG_FIRSTHDR(&m);
        h->cmsg_level = SOL_SOCKET;
        h->cmsg_type = SCM_RIGHTS;
        h->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(h), &fd, sizeof fd);
        ssize_t r = sendmsg(c.fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            if (static_cast<size_t>(r) == data.size()) return true;
            return write_all(c, std::vector<uint8_t>(data.begin() + r, data.end()));
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && now_ms() < give_up) {
            pollfd p{c.fd, POLLOUT, 0};
            poll(&p, 1, 50);
            int id = c.id;
            read_all();
            if (g_conns.find(id) == g_conns.end()) return false;
            continue;
        }
        close_conn(c);
        return false;
    }
}

bool write_all(Conn& c, const std::vector<uint8_t>& data) {
    size_t off = 0;
    int64_t give_up = now_ms() + 10000;
    while (off < data.size()) {
        if (c.fd < 0) return false;
        ssize_t r = send(c.fd, data.data() + off, data.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            off += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && now_ms() < give_up) {
            // The peer may itself be writing to us: keep our side drained.
            pollfd p{c.fd, POLLOUT, 0};
            poll(&p, 1, 50);
            int id = c.id;
            read_all();
            auto it = g_conns.find(id);
            if (it == g_conns.end()) return false;
            continue;
        }
        close_conn(c);
        return false;
    }
    return true;
}

// ---- packets ----

void parse_packet(Conn& c, const uint8_t* p, size_t n) {
    WireReader r(p, n);
    uint8_t kind = r.u8();
    if (!c.outgoing && !c.hello && kind != kHello) {   // unknown peer
        close_conn(c);
        return;
    }
    switch (kind) {
    case kHello: {
        // The peer names its slot and process: both must be what the kernel
        // says, or it is somebody speaking for a process it is not.
        int slot = r.u16();
        DWORD pid = r.u32();
        if (r.done() && !c.hello && pid == c.peer_pid && peer_holds_slot(slot, pid)) {
            c.hello = true;
            c.peer_slot = slot;
        } else {
            close_conn(c);
        }
        return;
    }
    case kSend:
    case kNotify:
    case kPost:
    case kQuery: {
        Incoming in;
        in.conn = c.id;
        in.sender = c.peer_pid;
        in.kind = kind;
        in.seq = kind == kPost || kind == kNotify ? 0 : r.u32();
        in.hwnd = r.u32();
        if (kind == kQuery) {
            in.what = r.u32();
        } else {
            in.msg = r.u32();
            in.wp = r.u64();
            in.lp = r.u64();
        }
        if (kind == kSend) {
            in.copydata = r.u8() != 0;
            if (in.copydata) {
                in.cd_data = r.u64();
                uint32_t cb = r.u32();
                const uint8_t* b = cb <= kMaxCopyData ? r.bytes(cb) : nullptr;
                if (!b && cb) return;   // malformed: dropped
                if (b) in.bytes.assign(b, b + cb);
            }
        }
        if (!r.done()) return;
        // WM_COPYDATA's lParam is ours to make (a pointer to the bytes that
        // came with it): one without its bytes, or bytes with another
        // message, would have us use the sender's number as an address.
        if (kind != kQuery && (in.msg == WM_COPYDATA) != in.copydata) {
            if (kind == kSend) reply_to(c.id, kReply, in.seq, 2, 0, nullptr);
            return;
        }
        if (kind != kQuery && !crosses(in.msg)) {   // its parameters would be our addresses
            if (kind == kSend) reply_to(c.id, kReply, in.seq, 2, 0, nullptr);
            return;
        }
        if (kind != kQuery && !guard_accepts(in.msg)) {   // input and commands are ours alone
            if (kind == kSend) reply_to(c.id, kReply, in.seq, 4, 0, nullptr);
            return;
        }
        if (kind == kPost) {
            if (Window* w = wnd_get(in.hwnd)) {
                MSG m;
                m.hwnd = w->hwnd;
                m.message = in.msg;
                m.wParam = static_cast<WPARAM>(in.wp);
                m.lParam = static_cast<LPARAM>(in.lp);
                m.sender = in.sender;
                q_post_local(m);
            }
            return;
        }
        if (g_incoming.size() >= kMaxIncoming) {   // a flooding peer is refused, not queued
            static const std::string none;
            if (kind == kQuery) reply_to(c.id, kQueryReply, in.seq, 3, 0, &none);
            if (kind == kSend) reply_to(c.id, kReply, in.seq, 3, 0, nullptr);
            return;
        }
        g_incoming.push_back(std::move(in));
        return;
    }
    case kHand: {
        // The descriptor came with this packet's bytes: it is the first one
        // waiting, whatever the packet says.
        int fd = -1;
        if (!c.fds.empty()) {
            fd = c.fds.front();
            c.fds.pop_front();
        }
        std::string name = r.str(kMaxHandName);
        if (fd < 0) return;
        if (r.done() && c.peer_pid) shm_take_handed(name, c.peer_pid, fd);
        else close(fd);
        return;
    }
    case kReply:
    case kQueryReply: {
        uint32_t seq = r.u32();
        Reply rep;
        rep.status = r.u32();
        rep.value = r.u64();
        if (kind == kQueryReply) rep.text = r.str(65536);
        // Only the connection a request went out on may answer it.
        auto w = g_waiting.find(seq);
        if (r.done() && w != g_waiting.end() && w->second == c.id) g_replies[seq] = std::move(rep);
        return;
    }
    default: return;   // unknown kinds are ignored
    }
}

void reply_to(int conn, uint8_t kind, uint32_t seq, uint32_t status, uint64_t value, const std::string* text) {
    auto it = g_conns.find(conn);
    if (it == g_conns.end() || it->second.dead) return;
    WireWriter w;
    w.u8(kind);
    w.u32(seq);
    w.u32(status);
    w.u64(value);
    if (text) w.str(*text);
    send_packet(it->second, w);
}

void serve(Incoming in) {
    if (in.kind == kQuery && in.what == kQueryTops) {
        // Our top-level windows in z-order, four bytes each.
        WireWriter list;
        for (HWND t : wnd_top_list())
            if (Window* tw = wnd_get(t); tw && !tw->destroying) list.u32(t);
        std::string text(list.b.begin(), list.b.end());
        reply_to(in.conn, kQueryReply, in.seq, 0, 0, &text);
        return;
    }
    if (in.kind == kQuery) {
        Window* w = wnd_get(in.hwnd);
        std::string text;
        uint64_t value = w ? 1 : 0;
        if (w && in.what == 1) text = w->text;
        if (w && in.what == 2) text = w->cls->name;
        if (w && in.what == 3) value = GetCurrentProcessId();
        reply_to(in.conn, kQueryReply, in.seq, w ? 0 : 1, value, &text);
        return;
    }
    Window* w = wnd_get(in.hwnd);
    if (!w) {
        if (in.kind == kSend) reply_to(in.conn, kReply, in.seq, 1, 0, nullptr);
        return;
    }
    g_serving.push_back(ServeCtx{in.conn, in.seq, false, in.kind == kSend});
    COPYDATASTRUCT cds;
    LPARAM lp = static_cast<LPARAM>(in.lp);
    if (in.copydata) {
        cds.dwData = static_cast<ULONG_PTR>(in.cd_data);
        cds.cbData = static_cast<DWORD>(in.bytes.size());
        cds.lpData = in.bytes.empty() ? nullptr : in.bytes.data();
        lp = reinterpret_cast<LPARAM>(&cds);
    }
    guard_push_sender(in.sender);
    LRESULT r = wnd_call(w, in.msg, static_cast<WPARAM>(in.wp), lp);
    guard_pop_sender();
    ServeCtx ctx = g_serving.back();
    g_serving.pop_back();
    if (ctx.wants_reply && !ctx.replied) reply_to(in.conn, kReply, in.seq, 0, static_cast<uint64_t>(r), nullptr);
}

void serve_all() {
    while (!g_incoming.empty()) {
        Incoming in = std::move(g_incoming.front());
        g_incoming.pop_front();
        serve(std::move(in));
    }
}


Conn* connect_slot(int slot) {
    for (auto it = g_conns.begin(); it != g_conns.end(); ++it) {
        if (!it->second.outgoing || it->second.peer_slot != slot) continue;
        // A cached connection may lead to a process that has since ended and
        // whose slot was claimed again: look before using it.
        read_conn(it->second);
        if (!it->second.dead) return &it->second;
        g_conns.erase(it);
        break;
    }
    sockaddr_un a;
    if (!slot_addr(slot, &a)) return nullptr;
    // The owner binds its socket right after taking the lock: give a young
    // peer a moment, but never longer than it stays alive.
    int64_t give_up = now_ms() + 2000;
    for (;;) {
        int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) return nullptr;
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
            // Whoever listens on the socket must be the slot's holder: a
            // socket file put in its place by another process is not.
            ucred cred{};
            socklen_t len = sizeof(cred);
            if (getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
                !peer_holds_slot(slot, static_cast<DWORD>(cred.pid))) {
                close(s);
                return nullptr;
            }
            fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
            Conn c;
            c.id = g_next_conn++;
            c.fd = s;
            c.peer_pid = static_cast<DWORD>(cred.pid);
            c.peer_slot = slot;
            c.outgoing = true;
            int id = c.id;
            g_conns[id] = std::move(c);
            WireWriter w;
            w.u8(kHello);
            w.u16(static_cast<uint16_t>(slot_own()));
            w.u32(static_cast<uint32_t>(getpid()));
            if (!send_packet(g_conns[id], w)) {
                g_conns.erase(id);
                return nullptr;
            }
            return &g_conns[id];
        }
        close(s);
        if (now_ms() > give_up || !ipc_slot_alive(slot)) return nullptr;
        poll(nullptr, 0, 10);
    }
}

// Wait for the reply to `seq` on connection `conn_id`; serves messages sent
// to us meanwhile unless `serve_others` is false.
bool wait_reply(int conn_id, int slot, uint32_t seq, int timeout_ms, bool serve_others, Reply* out) {
    int64_t deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    // A live peer answers well within the first check; a stopped one is
    // found out there, before any long wait.
    int64_t next_lock_check = now_ms() + kFirstCheckMs;
    for (;;) {
        read_all();
        if (auto it = g_replies.find(seq); it != g_replies.end()) {
            *out = std::move(it->second);
            g_replies.erase(it);
            g_waiting.erase(seq);
            return true;
        }
        auto c = g_conns.find(conn_id);
        if (c == g_conns.end() || c->second.dead) break;   // the peer went away
        if (serve_others && !g_incoming.empty()) {
            serve_all();
            continue;
        }
        int64_t now = now_ms();
        if (deadline >= 0 && now >= deadline) {
            g_waiting.erase(seq);
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        if (now >= next_lock_check) {
            if (!ipc_slot_alive(slot)) break;
            // Only a wait with a deadline gives up on a stopped peer: one
            // without any waits for it to be continued, as it always has.
            if (deadline >= 0 && process_stopped(c->second.peer_pid)) {
                g_waiting.erase(seq);
                SetLastError(ERROR_TIMEOUT);
                return false;
            }
            next_lock_check = now + kLockCheckMs;
        }
        int wait = static_cast<int>(next_lock_check - now);
        if (deadline >= 0) wait = static_cast<int>(std::min<int64_t>(wait, deadline - now));
        std::vector<pollfd> fds;
        if (slot_listen_fd() >= 0) fds.push_back(pollfd{slot_listen_fd(), POLLIN, 0});
        for (auto& kv : g_conns)
            if (kv.second.fd >= 0) fds.push_back(pollfd{kv.second.fd, POLLIN, 0});
        poll(fds.data(), fds.size(), std::max(wait, 0));
    }
    g_waiting.erase(seq);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// Common checks for a window of another process; its slot when usable.
int foreign_slot(HWND hwnd) {
    int slot = static_cast<int>(hwnd >> 16);
    if (slot < 1 || slot > kMaxSlot || (hwnd & 0xFFFF) == 0) return 0;
    if (!slot_claim() || slot == slot_own()) return 0;
    return ipc_slot_alive(slot) ? slot : 0;
}

// Sends a request that wants an answer; the connection's id, or 0.
int send_request(const WireWriter& body, uint32_t seq, int slot) {
    Conn* c = connect_slot(slot);
    if (!c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    int id = c->id;
    g_waiting[seq] = id;
    if (!send_packet(*c, body)) {
        g_waiting.erase(seq);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return id;
}

bool request(const WireWriter& body, uint32_t seq, int slot, int timeout, bool serve_others, Reply* rep) {
    int id = send_request(body, seq, slot);
    return id && wait_reply(id, slot, seq, timeout, serve_others, rep);
}

}  // namespace

// ---- interface for the other modules ----



void ipc_pump() {
    if (!slot_own() || ipc_forked()) return;
    read_all();
    serve_all();
}

// A transition peeks several times at each of its steps (Esc, each kind of
// close): sockets asked less than this long ago are not asked again by a
// peek, so a step costs one poll rather than one a peek.  A wait marks
// them due, so what woke it is read at the next peek.
constexpr int64_t kPeekReadGapUs = 200;

void ipc_pump_peek() {
    if (!slot_own() || ipc_forked()) return;
    if (now_us() - g_read_at_us >= kPeekReadGapUs) read_all();
    serve_all();
}

void ipc_read_due() { g_read_at_us = 0; }

void ipc_feed(const uint8_t* data, size_t n, DWORD peer_pid) {
    Conn c;
    c.id = g_next_conn++;
    c.peer_pid = peer_pid;
    c.in.assign(data, data + n);
    int id = c.id;
    take_packets(g_conns[id] = std::move(c));
    g_conns.erase(id);
    serve_all();
}

void ipc_fds(std::vector<int>& fds) {
    if (ipc_forked()) return;
    if (slot_listen_fd() >= 0) fds.push_back(slot_listen_fd());
    for (auto& kv : g_conns)
        if (kv.second.fd >= 0) fds.push_back(kv.second.fd);
}

bool ipc_pending() {
    if (!slot_own() || ipc_forked()) return false;
    read_all();
    return !g_incoming.empty();
}

LRESULT ipc_send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, int timeout_ms, bool* ok) {
    *ok = false;
    if (!may_travel(msg)) return 0;
    int slot = foreign_slot(hwnd);
    if (!slot) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    uint32_t seq = ++g_seq;
    WireWriter w;
    w.u8(kSend);
    w.u32(seq);
    w.u32(hwnd);
    w.u32(msg);
    w.u64(static_cast<uint64_t>(wp));
    bool copydata = msg == WM_COPYDATA;
    w.u64(copydata ? 0 : static_cast<uint64_t>(lp));
    w.u8(copydata ? 1 : 0);
    if (copydata) {
        // Only the bytes travel; the receiver gets a pointer to its copy.
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (!cds || cds->cbData > kMaxCopyData || (cds->cbData && !cds->lpData)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        w.u64(static_cast<uint64_t>(cds->dwData));
        w.u32(cds->cbData);
        w.bytes(cds->lpData, cds->cbData);
    }
    Reply rep;
    if (!request(w, seq, slot, timeout_ms, !(flags & SMTO_BLOCK), &rep)) return 0;
    if (rep.status != 0) {
        SetLastError(rep.status == 2   ? ERROR_MESSAGE_SYNC_ONLY
                     : rep.status == 4 ? ERROR_ACCESS_DENIED
                                       : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    *ok = true;
    return static_cast<LRESULT>(rep.value);
}

bool ipc_hand_fd(HWND to, int fd, const char* name) {
    int slot = foreign_slot(to);
    Conn* c = slot && live_peer_window(to) ? connect_slot(slot) : nullptr;
    if (!c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    WireWriter body;
    body.u8(kHand);
    body.str(name);
    WireWriter w;
    w.u32(static_cast<uint32_t>(body.b.size()));
    w.bytes(body.b.data(), body.b.size());
    if (write_with_fd(*c, w.b, fd)) return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

bool ipc_post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool notify) {
    if (!may_travel(msg)) return false;
    int slot = foreign_slot(hwnd);
    // A window its live owner has destroyed is as gone as a dead owner's.
    Conn* c = slot && live_peer_window(hwnd) ? connect_slot(slot) : nullptr;
    if (!c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    WireWriter w;
    w.u8(notify ? kNotify : kPost);
    w.u32(hwnd);
    w.u32(msg);
    w.u64(static_cast<uint64_t>(wp));
    w.u64(static_cast<uint64_t>(lp));
    return send_packet(*c, w);
}

static WireWriter query_packet(uint32_t seq, HWND hwnd, uint32_t what) {
    WireWriter w;
    w.u8(kQuery);
    w.u32(seq);
    w.u32(hwnd);
    w.u32(what);
    return w;
}

static bool query(HWND hwnd, uint32_t what, Reply* rep, bool* timed_out) {
    *timed_out = false;
    int slot = foreign_slot(hwnd);
    if (!slot) return false;
    uint32_t seq = ++g_seq;
    if (request(query_packet(seq, hwnd, what), seq, slot, kQueryTimeoutMs, true, rep)) return true;
    *timed_out = GetLastError() == ERROR_TIMEOUT;
    return false;
}

std::vector<HWND> ipc_foreign_tops() {
    std::vector<HWND> out;
    if (!slot_claim()) return out;
    std::vector<int> slots;
    if (DIR* d = opendir(win_runtime_dir().c_str())) {
        while (dirent* e = readdir(d)) {
            int n = 0;
            char tail[8] = {};
            if (std::sscanf(e->d_name, "slot-%d.%7s", &n, tail) == 2 && std::strcmp(tail, "lock") == 0 &&
                n >= 1 && n <= kMaxSlot && n != slot_own())
                slots.push_back(n);
        }
        closedir(d);
    }
    std::sort(slots.begin(), slots.end());
    // Every live process is asked at once and the answers are gathered
    // under one deadline: a process that does not answer (stopped, or busy
    // past the deadline) costs that wait once, not once for each process.
    struct Asked {
        int slot, conn;
        uint32_t seq;
    };
    std::vector<Asked> asked;
    for (int n : slots) {
        HWND any = (static_cast<HWND>(n) << 16) | 0xFFFF;
        if (!foreign_slot(any)) continue;
        uint32_t seq = ++g_seq;
        if (int conn = send_request(query_packet(seq, any, kQueryTops), seq, n)) asked.push_back({n, conn, seq});
    }
    const int64_t deadline = now_ms() + kQueryTimeoutMs;
    for (const Asked& a : asked) {
        Reply rep;
        const int left = static_cast<int>(std::max<int64_t>(deadline - now_ms(), 0));
        if (!wait_reply(a.conn, a.slot, a.seq, left, true, &rep) || rep.status != 0) continue;
        WireReader r(reinterpret_cast<const uint8_t*>(rep.text.data()), rep.text.size());
        while (r.ok && r.off + 4 <= r.n) {
            HWND h = r.u32();
            if (static_cast<int>(h >> 16) == a.slot) out.push_back(h);   // a peer speaks for its own slot only
        }
    }
    return out;
}

bool ipc_foreign_is_window(HWND hwnd) {
    Reply rep;
    bool timed_out = false;
    if (query(hwnd, 0, &rep, &timed_out)) return rep.status == 0;
    return timed_out;   // a live owner that is too busy to answer keeps its windows
}

// The process is the kernel's word on the connection, not the peer's own.
DWORD ipc_foreign_pid(HWND hwnd) {
    Reply rep;
    bool t = false;
    if (!query(hwnd, 3, &rep, &t) || rep.status != 0) return 0;
    Conn* c = connect_slot(static_cast<int>(hwnd >> 16));
    return c ? c->peer_pid : 0;
}

int ipc_foreign_text(HWND hwnd, int what, std::string* out) {
    Reply rep;
    bool t = false;
    if (!query(hwnd, static_cast<uint32_t>(what), &rep, &t) || rep.status != 0) return -1;
    *out = rep.text;
    return 0;
}

bool ipc_in_send() { return !g_serving.empty(); }

bool ipc_reply(LRESULT r) {
    if (g_serving.empty()) return false;
    ServeCtx& ctx = g_serving.back();
    if (ctx.replied || !ctx.wants_reply) return false;
    ctx.replied = true;
    reply_to(ctx.conn, kReply, ctx.seq, 0, static_cast<uint64_t>(r), nullptr);
    return true;
}

void ipc_forget_fds() {
    for (auto& c : g_conns)
        if (c.second.fd >= 0) close(c.second.fd);
    for (auto& c : g_conns) {
        c.second.fd = -1;
        close_fds(c.second);
    }
}

void ipc_reset() {
    if (!ipc_forked())
        for (auto& kv : g_conns) close_conn(kv.second);
    g_conns.clear();
    slot_reset();
    g_incoming.clear();
    g_replies.clear();
    g_waiting.clear();
    g_serving.clear();
}

}  // namespace pf
