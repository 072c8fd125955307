// Host answers from the input, replayed by a stand-in for the host's file
// streams, under the network transport and the download stream: sizes
// (negative, huge, lying), read counts (short, zero, past what was asked),
// failed calls, seeks that land elsewhere.  The first byte picks the
// caller: a whole URL stream read to its end with reads, peeks and seeks
// between, or the download interface driven directly (stops, restarts,
// a release mid-transfer).  Every byte a reader gets must be the byte the
// host served at that offset, and every host stream opened is closed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostlink/inet.h"
#include "playback/dlstream.h"
#include "playback/mnet.h"
#include "playback/mplay.h"
#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "script/list.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace {

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t u8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t u32() { return u8() | u8() << 8 | u8() << 16 | static_cast<uint32_t>(u8()) << 24; }
    bool done() const { return n == 0; }
};

Bytes g_in{nullptr, 0};
int g_open_handles = 0;
int64_t g_host_at = 0;   // the stand-in stream's position

uint8_t served(int64_t i) { return static_cast<uint8_t>((i * 13 + 5) ^ (i >> 9)); }

// Each call may move the fake clock, so silences and time-outs happen.
void maybe_advance() {
    const uint8_t b = g_in.u8();
    if (b >= 0xF0) pf::clock_advance(static_cast<uint32_t>(b - 0xF0) * 1000u);
}

int h_open(const char*, uint32_t* handle) {
    maybe_advance();
    if (g_in.u8() == 0xFF) return 1;
    *handle = 7;
    ++g_open_handles;
    g_host_at = 0;
    return 0;
}

int h_seek(uint32_t, int32_t offset, int method, int32_t* position) {
    maybe_advance();
    const uint8_t kind = g_in.u8();
    if (kind == 0xFF) return 1;
    int64_t at = method == 2 ? static_cast<int64_t>(g_in.u32() % 200001u) : offset;
    if (kind == 0xFE) at = static_cast<int32_t>(g_in.u32());   // any answer at all
    g_host_at = at;
    *position = static_cast<int32_t>(at);
    return 0;
}

int h_read(uint32_t, void* buffer, int32_t count, int32_t* count_read) {
    // Past the input the host has nothing more to say: its stream ends.
    if (g_in.done()) {
        *count_read = 0;
        return 0;
    }
    maybe_advance();
    const uint8_t kind = g_in.u8();
    if (kind == 0xFF) return 1;
    int32_t claimed = count;
    if (kind == 0xFE) claimed = static_cast<int32_t>(g_in.u32());
    else if (kind >= 0xF8) claimed = count / (kind - 0xF6);
    // A channel never writes past the caller's buffer, whatever it claims.
    const int32_t filled = claimed < 0 ? 0 : claimed < count ? claimed : count;
    auto* out = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < filled; ++i) out[i] = served(g_host_at + i);
    g_host_at += filled;
    *count_read = claimed;
    return 0;
}

int h_close(uint32_t) {
    --g_open_handles;
    return 0;
}

const MnetHostFiles kStandIn = {h_open, h_read, h_seek, h_close};

void setup() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    pf::backend_install(pf::backend_create_headless(64, 64));
    pf::clock_use_fake(1000);
    str_init(0, 7);
    mem_init_budget();
    symd_create_global();
    list_store_init();
    inet_test_set_trust_mode(1);   // no registration cache file
    mplay_start();
    vea_start_host();
    mnet_set_host_files(&kStandIn);
    std::atexit([] {
        inet_test_set_trust_mode(1);
        vea_stop_host();
        vea_clear_builtin_providers();
        list_store_free();
        symd_free_global();
    });
}

// Every byte read at stream offset `at` is what the host served there.
void check_bytes(const std::vector<uint8_t>& got, uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (got[i] != served(static_cast<int64_t>(at) + i)) std::abort();
}

// Reads to the end, with peeks and seeks between.
void read_through(IVeaStream* s) {
    if (s->vt->Open(s, 0, 2) != VEA_OK) return;
    uint32_t size = 0;
    if (s->vt->GetSize(s, &size) != VEA_OK) {
        s->vt->Close(s);
        return;
    }
    std::vector<uint8_t> buffer(70000);
    for (int turn = 0; turn < 64; ++turn) {
        const uint8_t op = g_in.u8();
        uint32_t at = 0, done = 0;
        s->vt->GetPosition(s, &at);
        const uint32_t n = g_in.u32() % 70000u;
        if (op % 4 == 3) {
            const uint32_t to = size ? g_in.u32() % (size + 2) : 0;
            VeaResult r = s->vt->SetPosition(s, to);
            if ((r == VEA_OK) != (to <= size)) std::abort();
            continue;
        }
        VeaResult r = op % 4 == 2 ? s->vt->Peek(s, buffer.data(), n, &done) : s->vt->Read(s, buffer.data(), n, &done);
        if (done > n || at + done > size) std::abort();
        check_bytes(buffer, at, done);
        if (r != VEA_OK && r != VEA_E_END_OF_FILE) break;
        if (at >= size && g_in.done()) break;
    }
    s->vt->Close(s);
}

void whole_stream() {
    IVeaStream* s = nullptr;
    VeaResult r = inet_open_url_stream("http://media.example.com/clip.bin", &s);
    if ((r == VEA_OK) != (s != nullptr)) std::abort();
    if (!s) return;
    read_through(s);
    s->vt->Release(s);
}

void download_calls() {
    const VeaGuid cls = VEA_CLSID_DOWNLOAD_STREAM, iid = VEA_IID_DOWNLOAD, iid_stream = VEA_IID_STREAM;
    void* a = nullptr;
    void* b = nullptr;
    if (vea_create_and_query(&cls, &iid, &a, &iid_stream, &b) != VEA_OK) std::abort();
    auto* dl = static_cast<IVeaDownload*>(a);
    auto* s = static_cast<IVeaStream*>(b);
    dl->vt->SetUrl(dl, "http://media.example.com/other.bin");
    for (int turn = 0; turn < 16 && !g_in.done(); ++turn) {
        uint32_t received = 0, block = 0, size = 0;
        switch (g_in.u8() % 7) {
            case 0: dl->vt->Start(dl); break;
            case 1: dl->vt->Stop(dl); break;
            case 2: dl->vt->Wait(dl, g_in.u32() % 300000u); break;
            case 3: dl->vt->Status(dl, &received); break;
            case 4: read_through(s); break;
            case 5:
                if (dl->vt->TakeData(dl, &block, &size) == VEA_OK) {
                    if (!block) std::abort();
                    std::vector<uint8_t> got(size);
                    const void* bytes = mem_lock(block);
                    if (size) std::memcpy(got.data(), bytes, size);
                    mem_unlock(block);
                    check_bytes(got, 0, size);
                    mem_free(block);
                }
                break;
            default: turn = 16; break;   // let go mid-transfer
        }
    }
    dl->vt->Release(dl);
    s->vt->Release(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup();
    g_in = Bytes{data, size};
    const int32_t blocks = mem_live_blocks();
    const int32_t ifaces = vea_iface_live_count();
    inet_test_set_trust_mode(0);
    if (g_in.u8() & 1)
        download_calls();
    else
        whole_stream();
    inet_test_set_trust_mode(1);
    if (g_open_handles != 0) std::abort();   // a host stream left open
    if (vea_iface_live_count() != ifaces || mem_live_blocks() != blocks) std::abort();
    return 0;
}
