// Any bytes as a settings file: every read (a value, a section's keys, the
// list of sections, an integer) stays inside its buffer, NUL-terminates it
// and reports no more bytes than it copied.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/profile.h"

namespace {

std::string g_file;

void check(const char* section, const char* key, uint32_t size) {
    char buf[300];
    std::memset(buf, 0x5A, sizeof buf);
    uint32_t n = pf::GetProfileStringA(section, key, "dflt", buf, size);
    if (size == 0) {
        if (n != 0 || buf[0] != 0x5A) std::abort();
        return;
    }
    if (n >= size || buf[size] != 0x5A) std::abort();   // never past the buffer
    // A list ends with two NULs; a value with one, right after what was copied.
    if (buf[n] != 0 && !(n + 1 < size && buf[n + 1] == 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The settings file lives in memory: a file on disk, rewritten at every
    // run, would make the disk the measure of the fuzzer's speed.
    static int fd = memfd_create("fuzz_ini", 0);
    if (fd < 0) return 0;
    if (g_file.empty()) {
        g_file = "/proc/self/fd/" + std::to_string(fd);
        pf::profile_set_file(g_file);
    }
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    for (uint32_t sz : {0u, 1u, 2u, 7u, 256u}) {
        check(nullptr, nullptr, sz);
        check("intl", nullptr, sz);
        check("intl", "sDecimal", sz);
        check("windows", "device", sz);
        check("", "", sz);
    }
    pf::GetProfileIntA("intl", "iCountry", 7);
    return 0;
}
