// Any bytes as what another process writes on its connection to us: the
// packets are read, checked and served without reading outside them, and
// whatever they post is dispatched to our windows as their procedures see
// it.  An odd first byte puts a true greeting first, so the fuzzer reaches
// the packets behind it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win/state.h"
#include "platform/win/wire.h"

namespace {

pf::HWND g_window = 0;

pf::LRESULT proc(pf::HWND h, pf::UINT m, pf::WPARAM w, pf::LPARAM l) {
    if (m == pf::WM_COPYDATA && l) {
        auto* cds = reinterpret_cast<const pf::COPYDATASTRUCT*>(l);
        volatile uint8_t sum = 0;
        for (pf::DWORD i = 0; i < cds->cbData; ++i) sum = sum + static_cast<const uint8_t*>(cds->lpData)[i];
        return sum;
    }
    if (m >= pf::WM_USER) return 0;
    return pf::DefWindowProc(h, m, w, l);
}

void set_up() {
    std::string dir = "/tmp/fuzz_win_packet_" + std::to_string(getpid());
    setenv("L6_RUNTIME_DIR", dir.c_str(), 1);
    pf::backend_install(pf::backend_create_headless(64, 64));
    pf::WNDCLASS wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "FuzzPacket";
    pf::RegisterClass(&wc);
    g_window = pf::CreateWindowEx(0, "FuzzPacket", "", pf::WS_POPUP, 0, 0, 8, 8, 0, 0, 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_window) set_up();
    std::vector<uint8_t> bytes;
    if (size && (data[0] & 1)) {
        pf::WireWriter hello;
        hello.u32(7);
        hello.u8(1);
        hello.u16(static_cast<uint16_t>(pf::win_slot()));
        hello.u32(static_cast<uint32_t>(getpid()));
        bytes = hello.b;
    }
    bytes.insert(bytes.end(), data, data + size);
    pf::ipc_feed(bytes.data(), bytes.size(), static_cast<pf::DWORD>(getpid()));
    pf::MSG m;
    while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
    return 0;
}
