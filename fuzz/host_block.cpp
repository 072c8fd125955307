// Any bytes as the host channel's shared block, from either side.  Even
// first byte: the player's reply reader, against a host (in this process)
// that writes the bytes into the block as its answer, at once or later.
// Odd: the host's request reader (l6host's side), over a served folder,
// handed the bytes as the player's request.  Nothing is read or written
// outside the block or the caller's buffers.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/lib/hst.h"
#include "hostlink/itc.h"
#include "platform/backend/backend.h"

using namespace pf;

namespace {

HostChannel g_ch;
HWND g_host = 0;
const uint8_t* g_reply = nullptr;
size_t g_reply_size = 0;
HostServer g_hs;
std::vector<uint8_t> g_block(ITC_BLOCK_SIZE);

// The player's own words stay: the reply is the host's part of the block.
void write_reply() {
    uint8_t* b = g_ch.block;
    uint8_t keep[12];
    std::memcpy(keep, b + ITC_OFF_PLAYER_WINDOW, sizeof keep);
    std::memcpy(b, g_reply, std::min<size_t>(g_reply_size, ITC_BLOCK_SIZE));
    std::memcpy(b + ITC_OFF_PLAYER_WINDOW, keep, sizeof keep);
}

LRESULT host_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == g_ch.msgOpened) return 0;
    if (m == g_ch.msgCall && g_ch.block) {
        write_reply();
        int32_t status = static_cast<int32_t>(g_ch.block[ITC_OFF_STATUS] | (g_ch.block[ITC_OFF_STATUS + 1] << 8) |
                                              (g_ch.block[ITC_OFF_STATUS + 2] << 16) |
                                              (static_cast<uint32_t>(g_ch.block[ITC_OFF_STATUS + 3]) << 24));
        if (status == 1) PostMessage(static_cast<HWND>(w), g_ch.msgReturn, h, 0);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// Everything the set-up made is given back at exit, before the platform's
// tables go: what they still held would read as leaks.
void tear_down() {
    g_hs.block = nullptr;   // the fuzzer's buffer, no view of a mapping
    hst_stop(&g_hs);
    inet_channel_close(&g_ch);
    DestroyWindow(g_host);
}

void set_up() {
    std::string dir = "/tmp/fuzz_host_block_" + std::to_string(getpid());
    setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
    std::string served = dir + "/served";
    std::string mk = "mkdir -p " + served;
    if (std::system(mk.c_str()) != 0) std::abort();
    if (FILE* f = std::fopen((served + "/a.txt").c_str(), "wb")) {
        std::fputs("0123456789", f);
        std::fclose(f);
    }
    backend_install(backend_create_headless(64, 64));
    inet_channel_register_class();
    inet_channel_init(&g_ch);
    WNDCLASS wc;
    wc.lpfnWndProc = host_proc;
    wc.lpszClassName = "FuzzHost";
    RegisterClass(&wc);
    g_host = CreateWindowEx(0, "FuzzHost", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
    if (inet_channel_open(&g_ch, g_host) != 0) std::abort();
    HostConfig cfg;
    cfg.folder = served;
    cfg.startUrl = "file:///a.txt";
    if (hst_start(&g_hs, cfg) != 0) std::abort();
    g_hs.channel = g_ch.channelWindow;
    g_hs.channelProcess = GetCurrentProcessId();
    g_hs.block = g_block.data();
    std::atexit(tear_down);
}

int32_t word(const uint8_t* d, size_t n, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < n; ++i) v |= static_cast<uint32_t>(d[at + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

void player_side(const uint8_t* data, size_t size) {
    g_reply = data;
    g_reply_size = size;
    char text[ITC_TEXT_FETCH];
    int32_t v = 0, words[4] = {};
    // Made once: a buffer this large, made and freed at every run, would
    // cost more than the run itself.
    static std::vector<uint8_t> bytes(3 * ITC_DATA_SIZE);
    int32_t count = word(data, size, 0x38) & 0x3FFFF;
    switch (size ? data[1 % size] % 10 : 0) {
    case 0: inet_channel_open_file(&g_ch, "a.txt", &v); break;
    case 1: inet_channel_read_file(&g_ch, 1, bytes.data(), std::min<int32_t>(count, 3 * ITC_DATA_SIZE), &v); break;
    case 2: inet_channel_seek_file(&g_ch, 1, 5, 0, &v); break;
    case 3: inet_channel_download(&g_ch, "http://x/y", text, ITC_TEXT_PATH); break;
    case 4: inet_channel_fetch_url(&g_ch, "http://x/y", text, ITC_TEXT_FETCH, 30); break;
    case 5: inet_channel_locate(&g_ch, 10, "a.txt", 1, text, ITC_TEXT_LOCAL); break;
    case 6: inet_channel_url_info(&g_ch, "http://x/y", 30, words); break;
    case 7: inet_channel_browser_info(&g_ch, 0, text, ITC_TEXT_BROWSER); break;
    case 8: inet_channel_start_url(&g_ch, text, ITC_TEXT_PATH); break;
    default: inet_channel_download_name(&g_ch, 1, text, ITC_TEXT_PATH); break;
    }
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

void host_side(const uint8_t* data, size_t size) {
    std::fill(g_block.begin(), g_block.end(), 0);
    std::memcpy(g_block.data(), data, std::min<size_t>(size, g_block.size()));
    g_hs.block = g_block.data();
    g_hs.channel = g_ch.channelWindow;
    SendMessage(g_hs.window, g_hs.msgCall, g_ch.channelWindow, 0);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    if (g_hs.calls > 64) {   // handles opened by the requests are given back now and then
        hfile_close_all(&g_hs.served);
        g_hs.calls = 0;
        g_hs.callLog.clear();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_host) set_up();
    if (size == 0) return 0;
    if (data[0] & 1) host_side(data + 1, size - 1);
    else player_side(data + 1, size - 1);
    return 0;
}
