// The host's side of the channel.  The block layout is the player's: a
// 60-byte header of little-endian words and a 65536-byte data area; every
// field is read and written on its own, every text read from the data area
// stops at its end.
#include "host/lib/hst.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/sys/clock.h"

using namespace pf;

namespace {

// Serves one player's file and text requests over a mapped memory block, driven by window
// messages. hst_start creates the window; on_opened then maps the block, and each later call
// message goes through on_call, answer and answer_code, which read arguments from the header or
// data area and leave results there. The status word reads 0 for done, -1 for failed and 1 for
// pending. Every channel end passes through unmap, which clears block and channel, so handlers
// test these before touching memory. hst_run pumps messages until the channel has ended.
const char kClassName[] = "l6HostWinClass";
constexpr UINT kMsgClose = WM_APP + 2;    // close the channel (fault: after N calls)
constexpr UINT_PTR kLateTimer = 1;
constexpr UINT kLateMs = 20;              // how late a late reply comes
// The header up to kData (0x3C) plus the data area (0x10000).
constexpr uint32_t kBlockSize = 0x1003C;
// Serves twice: as the longest sleep of hst_pump and as the shortest gap between two IsWindow
// checks.
constexpr DWORD kLiveCheckMs = 500;
constexpr int32_t kDataSize = 65536;
// The argument words change meaning with the call: kHandle can carry a file handle, a download id,
// a traffic kind or mode flags. Some also take the result, so an argument must be read before its
// word is written.
enum : uint32_t {
    kOwnWindow = 0x08, kForcePalette = 0x0C, kTrust = 0x10, kChannelWindow = 0x18, kHostWindow = 0x1C,
    kCallCode = 0x20, kStatus = 0x24, kHandle = 0x2C, kArg1 = 0x30, kArg2 = 0x34, kArg3 = 0x38, kData = 0x3C,
};

int32_t rd(const HostServer* hs, uint32_t off) {
    const uint8_t* b = hs->block + off;
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void wr(HostServer* hs, uint32_t off, int32_t v) {
    // Low byte first: 0x1234 is stored as 34 12 00 00. Shifting the unsigned value keeps negative
    // numbers well defined, and -1 becomes four FF bytes.
    for (int i = 0; i < 4; ++i) hs->block[off + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// The NUL-terminated text at `offset` of the data area, cut at its end.
std::string data_text(const HostServer* hs, int32_t offset) {
    if (offset < 0 || offset >= kDataSize) return {};
    const char* d = reinterpret_cast<const char*>(hs->block + kData);
    // The bound makes a text without a NUL end with the area: from offset 65530 at most 6 bytes
    // are taken.
    size_t n = strnlen(d + offset, static_cast<size_t>(kDataSize - offset));
    return std::string(d + offset, n);
}

// Puts a reply text into the data area, cut to `limit` bytes with its NUL.
void put_text(HostServer* hs, const std::string& s, int32_t limit) {
    // A missing or oversized limit means the whole area. From here limit is at least 1, so limit -
    // 1 below cannot go negative.
    if (limit <= 0 || limit > kDataSize) limit = kDataSize;
    if (hs->cfg.faults.longText) {   // a misbehaving host: no NUL anywhere in reach
        std::memset(hs->block + kData, 'L', static_cast<size_t>(std::min(limit, 4096)));
        return;
    }
    // With limit 512 a text of 600 bytes is cut to 511, and the NUL lands at index 511.
    size_t n = std::min(s.size(), static_cast<size_t>(limit - 1));
    std::memcpy(hs->block + kData, s.data(), n);
    hs->block[kData + n] = 0;
}

// ---- the calls ----

int32_t do_read(HostServer* hs) {
    int32_t asked = rd(hs, kArg2);
    // The full 65536 is allowed, since file data carries no NUL. A refused size is not counted in
    // reads.
    if (asked < 0 || asked > kDataSize) return -1;
    int32_t n = asked;
    const HostFaults& f = hs->cfg.faults;
    ++hs->reads;
    // With shortRead 10 and shortReadFrom 3, the first two reads are untouched and a third one
    // asking for 100 bytes delivers at most 10.
    if (f.shortRead > 0 && hs->reads >= f.shortReadFrom && n > f.shortRead) n = f.shortRead;
    int32_t got = hfile_read(&hs->served, rd(hs, kHandle), hs->block + kData, n);
    if (got < 0) return -1;
    hs->bytesServed += got;
    // Only the reported count is inflated: with 10 bytes read and excessRead 5 the player is told
    // 15, while bytesServed grows by 10.
    wr(hs, kArg3, got + (hs->cfg.faults.excessRead > 0 ? hs->cfg.faults.excessRead : 0));
    return 0;
}

int32_t do_seek(HostServer* hs) {
    int64_t pos = hfile_seek(&hs->served, rd(hs, kHandle), rd(hs, kArg1), rd(hs, kArg2));
    // The answer has to fit one signed 32-bit word.
    if (pos < 0 || pos > INT32_MAX) return -1;
    // Only a seek from the end is falsified: for a 1000-byte file and lyingSize -100 the answer is
    // 900, though the file's real position stays at 1000.
    if (rd(hs, kArg2) == 2) pos += hs->cfg.faults.lyingSize;
    wr(hs, kArg3, static_cast<int32_t>(pos));
    return 0;
}

int32_t do_fetch(HostServer* hs) {
    if (rd(hs, kArg3) & 0x10000) return -1;   // nobody to post to
    int32_t limit = rd(hs, kArg2);
    if (limit <= 0 || limit > kDataSize) limit = kDataSize;
    // The name lies in the same data area that the contents are about to overwrite, so the file is
    // opened before anything is read into it.
    int32_t h = hfile_open(&hs->served, data_text(hs, 0).c_str());
    if (h < 0) return -1;
    // One byte is held back for the NUL, so a file longer than limit - 1 arrives cut and still
    // counts as a success.
    int32_t got = hfile_read(&hs->served, h, hs->block + kData, limit - 1);
    // Closed before the result is looked at, so a failed read does not leave a handle open.
    hfile_close(&hs->served, h);
    if (got < 0) return -1;
    hs->block[kData + got] = 0;
    return 0;
}

int32_t do_locate(HostServer* hs, bool as_url) {
    // Resolved into a string of its own, because put_text writes the reply over the name.
    std::string path = hfile_resolve(&hs->served, data_text(hs, 0).c_str());
    if (path.empty()) return -1;
    put_text(hs, as_url ? hfile_url(path) : path, rd(hs, kArg2));
    return 0;
}

int32_t do_download(HostServer* hs, int32_t code) {
    int32_t id = rd(hs, kHandle);
    auto it = hs->downloads.find(id);
    // Starting a download copies nothing: the id just stands for the resolved path. The id goes
    // out in kArg2, and the follow-up calls bring it back in kHandle.
    if (code == 14) {
        std::string path = hfile_resolve(&hs->served, data_text(hs, 0).c_str());
        if (path.empty()) return -1;
        id = hs->nextDownload++;
        hs->downloads[id] = path;
        wr(hs, kArg2, id);
        return 0;
    }
    // Covers ids never given out as well as those already dropped by code 18.
    if (it == hs->downloads.end()) return -1;
    if (code == 15) wr(hs, kArg1, 100);   // local files are there at once
    if (code == 16) wr(hs, kArg1, 0);
    if (code == 17) put_text(hs, it->second, 512);
    // Forgets the id only; the served file stays, and later calls with this id get -1.
    if (code == 18) hs->downloads.erase(it);
    return 0;
}

int32_t do_url_info(HostServer* hs) {
    int64_t size = 0, mtime = 0;
    bool there = hfile_stat(&hs->served, data_text(hs, 0).c_str(), &size, &mtime);
    // A missing file is a successful call that answers 0 in all three words.
    wr(hs, kArg1, there ? 1 : 0);
    wr(hs, kArg2, there && size <= INT32_MAX ? static_cast<int32_t>(size) : 0);
    wr(hs, kArg3, there ? static_cast<int32_t>(mtime) : 0);
    return 0;
}

int32_t do_range(HostServer* hs) {
    HostFile* f = hfile_get(&hs->served, rd(hs, kHandle));
    int64_t off = rd(hs, kArg1), len = rd(hs, kArg2);
    if (!f || off < 0 || len < 0) return -1;
    // For a 1000-byte file, offset 900 and length 200 give 100; offset 1200 gives 0 rather than a
    // negative count.
    int64_t have = std::max<int64_t>(0, std::min(len, f->size - off));
    wr(hs, kArg3, static_cast<int32_t>(have));
    return 0;
}

int32_t do_bandwidth(HostServer* hs) {
    int32_t traffic = rd(hs, kHandle), what = rd(hs, kArg1);
    if (traffic < 0 || traffic > 2) return -1;
    // Unsigned subtraction stays right when the tick counter wraps past 32 bits.
    uint32_t elapsed = GetTickCount() - hs->statStart;
    int64_t bytes = traffic == 0 ? hs->bytesServed : 0;   // every read here is piece traffic
    int64_t v = 0;
    // The byte count is cleared only for traffic 0, but the clock restarts for each kind, as all
    // three share statStart.
    if (what == -1) {
        if (traffic == 0) hs->bytesServed = 0;
        hs->statStart = GetTickCount();
    } else if (what == 0) {
        // Bytes per second: 50000 bytes in 2000 ms give 25000. An elapsed time of 0 answers 0
        // instead of dividing by it.
        v = elapsed ? bytes * 1000 / elapsed : 0;
    } else if (what == 1) {
        v = bytes;
    } else if (what == 2) {
        v = elapsed;
    }
    wr(hs, kArg3, static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)));
    return 0;
}

// The value returned becomes the status word; results proper go into the argument words or the
// data area.
int32_t answer_code(HostServer* hs, int32_t code) {
    switch (code) {
    case 1: {
        int32_t h = hfile_open(&hs->served, data_text(hs, 0).c_str());
        if (h < 0) return -1;
        // The new handle is returned in kArg1, while the calls that use it expect it in kHandle.
        wr(hs, kArg1, h);
        return 0;
    }
    case 2: return hfile_close(&hs->served, rd(hs, kHandle));
    case 3: return do_read(hs);
    case 4: return do_seek(hs);
    case 5: return hfile_get(&hs->served, rd(hs, kHandle)) ? 0 : -1;
    case 6: hs->lastPage = data_text(hs, 0); return 0;
    case 7: put_text(hs, hs->cfg.startUrl, rd(hs, kArg1)); return 0;
    case 8: return do_locate(hs, false);
    case 9: return do_fetch(hs);
    case 10: return do_locate(hs, false);
    case 11: return do_locate(hs, true);
    case 14: case 15: case 16: case 17: case 18: return do_download(hs, code);
    case 19: return do_url_info(hs);
    case 20: {
        int32_t which = rd(hs, kHandle);
        if (which != 0 && which != 1) return -1;
        put_text(hs, which == 0 ? "l6host" : "1.0", 304);
        return 0;
    }
    case 21: return do_range(hs);
    case 22: hs->modeFlags = static_cast<uint32_t>(rd(hs, kHandle)); return 0;
    case 23: return do_bandwidth(hs);
    // Codes without a case, such as 12 and 13, are answered as failed.
    default: return -1;
    }
}

void answer(HostServer* hs, int32_t code) {
    if (!hs->block) return;
    // answer_code runs before the status is stored, so the results are in place when the status
    // changes.
    wr(hs, kStatus, answer_code(hs, code));
}

// ---- the channel ----

void unmap(HostServer* hs) {
    if (hs->block) UnmapViewOfFile(hs->block);
    if (hs->mapping) CloseHandle(hs->mapping);
    hs->block = nullptr;
    hs->mapping = 0;
    hs->channel = 0;
    hs->lateCode = 0;
}

// False, reported once, for a channel message from a process that is not
// `expected` (0 when no process may speak yet).
bool from_peer(HostServer* hs, DWORD expected) {
    DWORD sender = win_message_sender();
    if (expected && sender == expected) return true;
    if (!hs->strangerLogged) {
        std::fprintf(stderr, "l6host: channel message from process %u ignored: not the player's\n",
                     static_cast<unsigned>(sender));
        hs->strangerLogged = true;
    }
    return false;
}

LRESULT on_opened(HostServer* hs, HWND channel) {
    // One player per host, and none after the host has ended the channel.
    if (hs->channel || hs->closed || hs->cfg.faults.refuseOpen || !channel) return 1;
    if (hs->player && !from_peer(hs, hs->player)) return 1;   // not the player this host started
    DWORD sender = win_message_sender();
    char name[16];
    // The mapping's name comes from the channel window's number: 0x1a2b gives "itc00001a2b".
    std::snprintf(name, sizeof(name), "itc%08x", static_cast<unsigned>(channel));
    hs->mapping = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (hs->mapping) hs->block = static_cast<uint8_t*>(MapViewOfFile(hs->mapping, FILE_MAP_WRITE, 0, 0, kBlockSize));
    hs->channel = channel;
    hs->channelProcess = sender;
    // The block must be the one this player made for us.
    if (!hs->block || static_cast<HWND>(rd(hs, kChannelWindow)) != channel ||
        static_cast<HWND>(rd(hs, kHostWindow)) != hs->window) {
        // Also reached when the mapping or view could not be made; unmap copes with either being
        // absent and clears channel again, so another open can be tried.
        unmap(hs);
        return 1;
    }
    wr(hs, kOwnWindow, hs->cfg.ownWindow ? 1 : 0);
    wr(hs, kForcePalette, hs->cfg.forcePalette ? 1 : 0);
    // With noTrust the word keeps whatever the player put there.
    if (!hs->cfg.faults.noTrust) wr(hs, kTrust, hs->cfg.untrusted ? 1 : 0);
    hs->everOpened = true;
    hs->closed = false;
    hs->statStart = GetTickCount();
    return 0;
}

// Each call is logged before any fault applies, so callLog and callHandles stay index for index in
// step. closeAfter is tested before late and wins when both are set.
void on_call(HostServer* hs) {
    int32_t code = rd(hs, kCallCode);
    ++hs->calls;
    hs->lastCode = code;
    hs->callLog.emplace_back(code, rd(hs, kArg2));
    hs->callHandles.push_back(rd(hs, kHandle));
    const HostFaults& f = hs->cfg.faults;
    if (f.closeAfter > 0 && hs->calls >= f.closeAfter) {
        wr(hs, kStatus, 1);
        // Posted rather than done here, so this call returns with status 1 before the block is
        // unmapped.
        PostMessage(hs->window, kMsgClose, 0, 0);
        return;
    }
    if (f.late) {
        wr(hs, kStatus, 1);
        // Only the code is kept; the arguments are read from the block when the timer fires.
        hs->lateCode = code;
        SetTimer(hs->window, kLateTimer, kLateMs, nullptr);
        return;
    }
    answer(hs, code);
}

void on_late(HostServer* hs) {
    if (!hs->block || !hs->lateCode) return;
    int32_t code = hs->lateCode;
    // Cleared before the nudge, so the reply is no longer marked as due while SendMessage runs.
    hs->lateCode = 0;
    if (hs->cfg.faults.nudge) SendMessage(hs->cfg.faults.nudge, WM_APP, hs->channel, code);
    // The block is tested again because the channel may have ended during the nudge.
    if (!hs->block || hs->cfg.faults.silent) return;
    answer(hs, code);
    PostMessage(hs->channel, hs->msgReturn, hs->window, 0);
}

HostServer* server_of(HWND hwnd) { return reinterpret_cast<HostServer*>(GetWindowLongPtr(hwnd, 0)); }

LRESULT host_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
        // Keeps the HostServer passed to CreateWindowEx in the window's extra bytes, where
        // server_of finds it. Messages that come earlier get default handling.
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return 1;
    }
    HostServer* hs = server_of(hwnd);
    if (!hs) return DefWindowProc(hwnd, msg, wp, lp);
    HWND from = static_cast<HWND>(wp);
    if (msg == hs->msgOpened) return on_opened(hs, from);
    // The channel's other messages come from the process that opened it.
    if ((msg == hs->msgCall || msg == hs->msgClosed) && !from_peer(hs, hs->channelProcess)) return 0;
    if (msg == hs->msgCall) {
        // The right process is not enough: the message must also name the open channel window.
        if (hs->block && from == hs->channel) on_call(hs);
        return 0;
    }
    if (msg == hs->msgClosed) {
        if (hs->channel && from == hs->channel) {
            unmap(hs);
            hs->closed = true;
            PostMessage(hwnd, WM_NULL, 0, 0);   // wakes hst_run if it served this inside its sleep
        }
        return 0;
    }
    if (msg == WM_TIMER && wp == kLateTimer) {
        KillTimer(hwnd, kLateTimer);
        on_late(hs);
        return 0;
    }
    if (msg == kMsgClose) {
        hst_close_channel(hs);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

int hst_start(HostServer* hs, const HostConfig& cfg) {
    hs->cfg = cfg;
    if (hfile_set_root(&hs->served, cfg.folder.c_str()) != 0) return -1;
    // The message numbers must be known before the window exists, since host_proc compares every
    // message with them.
    hs->msgOpened = RegisterWindowMessage("itcMsgOpened");
    hs->msgClosed = RegisterWindowMessage("itcMsgClosed");
    hs->msgCall = RegisterWindowMessage("itcMsgCall");
    hs->msgReturn = RegisterWindowMessage("itcMsgReturn");
    win_accept_from_elsewhere(hs->msgOpened);
    win_accept_from_elsewhere(hs->msgCall);
    win_accept_from_elsewhere(hs->msgClosed);
    WNDCLASS wc;
    wc.lpfnWndProc = host_proc;
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = kClassName;
    RegisterClass(&wc);
    hs->window = CreateWindowEx(0, kClassName, "l6host", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, hs);
    return hs->window ? 0 : -1;
}

int hst_pump(HostServer* hs) { return hst_pump_for(hs, kLiveCheckMs); }

int hst_pump_for(HostServer* hs, DWORD wait_ms) {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) return 1;
        TranslateMessage(&m);
        DispatchMessage(&m);
        // Leaves the rest of the queue alone once the channel has ended, so hst_run can return at
        // once.
        if (hs->everOpened && hs->closed) return 0;
    }
    // A player that died without closing leaves its channel window dead.
    // Asking wakes the player, so a host that pumps often (l6host looks
    // for its player's end every 40 ms) does not ask each time: an idle
    // player would never sleep long.
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, wait_ms, QS_ALLINPUT) != WAIT_TIMEOUT || !hs->channel) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (now < hs->nextLiveCheck) return 0;
    hs->nextLiveCheck = now + std::chrono::milliseconds(kLiveCheckMs);
    if (!IsWindow(hs->channel)) {
        unmap(hs);
        hs->closed = true;
    }
    return 0;
}

int hst_run(HostServer* hs) {
    for (;;) {
        // Tested before stop, so a channel that has already ended gives 0 even when stop is set as
        // well.
        if (hs->everOpened && hs->closed) return 0;
        if (hs->stop && *hs->stop) return 1;
        if (hst_pump(hs) != 0) return 1;
    }
}

void hst_close_channel(HostServer* hs) {
    // Must come before unmap, which zeroes the channel window this is posted to.
    if (hs->channel) PostMessage(hs->channel, hs->msgClosed, hs->window, 0);
    unmap(hs);
    hs->closed = true;
}

// Sends the player nothing; hst_close_channel is what announces an end.
void hst_stop(HostServer* hs) {
    hfile_close_all(&hs->served);
    unmap(hs);
    if (hs->window) DestroyWindow(hs->window);
    hs->window = 0;
    // Comes after DestroyWindow, because a class cannot be unregistered while a window of it
    // exists.
    UnregisterClass(kClassName, 0);
}
