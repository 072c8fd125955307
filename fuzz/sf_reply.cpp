// Bytes as a reply of the web host in Japanese mode (detected, converted
// into the 30001-byte result block, CR LF folded and the block shrunk),
// through the JIS and EUC converters directly, and as a local file that
// ReadExtFile reads.  Nothing may be written outside a block, and every
// text must end with its NUL within 30000 bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "script/evsf.h"
#include "script/exvar.h"
#include "script/sffile.h"
#include "script/sffileint.h"
#include "script/sjis.h"
#include "shell/str.h"
#include "store/fs.h"
#include "store/fsp.h"

namespace {

constexpr int32_t kBlock = 30001;
constexpr size_t kGuard = 64;

const uint8_t* g_data = nullptr;
size_t g_size = 0;
std::string g_folder;

// The output block and the guard after it, filled with one byte; after a
// run only what was written is filled again.
constexpr uint8_t kFill = 0xA5;
uint8_t g_out[kBlock + kGuard];
uint8_t g_fill[kBlock + kGuard];

// The host's reply: the bytes, NUL-terminated when they leave room.
int fake_fetch(const char*, char* buffer, int32_t size, uint32_t) {
    size_t n = g_size < static_cast<size_t>(size) ? g_size : static_cast<size_t>(size);
    std::memcpy(buffer, g_data, n);
    if (n < static_cast<size_t>(size)) buffer[n] = 0;
    return 0;
}

// The tables made at start are freed before the leak check at exit, and
// the folder of drive D: goes.
void shut_down() {
    evsf_free_table();
    fs_free();
    fsp_registry_free();
    ::unlink((g_folder + "/reply.txt").c_str());
    ::rmdir(g_folder.c_str());
}

void init_once() {
    static bool done = false;
    if (done) return;
    done = true;
    char tmpl[] = "/tmp/l6sfreplyXXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    g_folder = tmpl;
    pf::sys_map_drive('D', g_folder);
    fsp_registry_create();
    fs_init();
    inet_test_set_trust_mode(0);
    inet_test_set_fetch(fake_fetch);
    evsf_init_table();
    sffile_install();
    std::memset(g_out, kFill, sizeof g_out);
    std::memset(g_fill, kFill, sizeof g_fill);
    std::atexit(shut_down);
}

// A text block: NUL within 30000 bytes, and the block no longer than it.
void check_block(MemHandle block) {
    if (!block) return;
    const char* p = static_cast<const char*>(mem_lock(block));
    int32_t size = mem_get_size(block);
    size_t len = strnlen(p, static_cast<size_t>(size));
    if (len >= static_cast<size_t>(size) || len > 30000) std::abort();
    mem_unlock(block);
    mem_free(block);
}

using Converter = void (*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t*);

void check_converter(Converter convert, int32_t length) {
    int32_t n = -1;
    convert(g_data, g_out, length, kBlock, &n);
    if (n < 0 || n > kBlock - 1) std::abort();
    if (std::memcmp(g_out + n, g_fill, sizeof g_out - static_cast<size_t>(n)) != 0) std::abort();
    std::memset(g_out, kFill, static_cast<size_t>(n));
}

void check_reply_convert(const uint8_t* src, uint8_t* dst, int32_t length, int32_t size, int32_t* out) {
    sjis_convert_reply(src, dst, length, size, out);
}

void read_as_file() {
    std::ofstream(g_folder + "/reply.txt", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(g_data), static_cast<std::streamsize>(g_size));
    ScriptValue arg, result;
    ev_value_clear(&arg);
    ev_value_clear(&result);
    ev_value_set_text(&arg, "D:\\reply.txt");
    evsf_call(0, 31061, 1, &arg, &result);
    ev_value_free(&arg);
    std::string text = exvar_lock_text(&result);
    exvar_unlock_text(&result);
    if (text.size() > 30000) std::abort();
    ev_value_free(&result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    init_once();
    g_data = data;
    g_size = size;
    int32_t length = static_cast<int32_t>(size < 30000 ? size : 30000);
    str_japanese_font = 1;
    check_block(sfurl_read_reply(0, "http://host/reply", nullptr, 30));
    str_japanese_font = 0;
    check_converter(sjis_from_jis, length);
    check_converter(sjis_from_euc, length);
    check_converter(check_reply_convert, length);
    read_as_file();
    return 0;
}
