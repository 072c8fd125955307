#include "platform/sys/codepage.h"

#include <cstdlib>
#include <cstring>

#include "platform/sys/lasterror.h"

namespace pf {
namespace {

struct CodePage {
    uint32_t number;
    uint8_t lead[4];   // up to two lead-byte ranges; {0, 0} ends them
};

// The single-byte pages are the Windows and OEM pages a system may run
// with; the double-byte ones are the East Asian pages.
constexpr CodePage kPages[] = {
    {437, {}},  {850, {}},  {852, {}},  {866, {}},  {874, {}},  {1250, {}},
    {1251, {}}, {1252, {}}, {1253, {}}, {1254, {}}, {1255, {}}, {1256, {}},
    {1257, {}}, {1258, {}}, {932, {0x81, 0x9F, 0xE0, 0xFC}}, {936, {0x81, 0xFE}},
    {949, {0x81, 0xFE}},    {950, {0x81, 0xFE}},
};

uint32_t g_explicit = 0;

const CodePage* find_page(uint32_t number) {
    for (const CodePage& p : kPages)
        if (p.number == number) return &p;
    return nullptr;
}

// The code page named by L6_CODE_PAGE, or 1252 when it is unset, not a
// number or not a page we know.
uint32_t setting() {
    const char* env = std::getenv("L6_CODE_PAGE");
    if (!env || !*env) return 1252;
    char* end = nullptr;
    unsigned long v = std::strtoul(env, &end, 10);
    if (*end || v > 0xFFFF || !find_page(static_cast<uint32_t>(v))) return 1252;
    return static_cast<uint32_t>(v);
}

}  // namespace

uint32_t GetACP() { return g_explicit ? g_explicit : setting(); }

BOOL GetCPInfo(uint32_t code_page, CPINFO* info) {
    const CodePage* p = find_page(code_page);
    if (!p || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memset(info, 0, sizeof *info);
    info->MaxCharSize = p->lead[0] ? 2 : 1;
    info->DefaultChar[0] = '?';
    std::memcpy(info->LeadByte, p->lead, sizeof p->lead);
    return 1;
}

BOOL codepage_set_system(uint32_t code_page) {
    if (code_page != 0 && !find_page(code_page)) return 0;
    g_explicit = code_page;
    return 1;
}

}  // namespace pf
