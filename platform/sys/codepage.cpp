#include "platform/sys/codepage.h"

#include <cstdlib>
#include <cstring>

#include "platform/sys/charcase.h"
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

bool in_lead(const CodePage* p, uint8_t b) {
    if (!p) return false;
    for (int i = 0; i < 4 && p->lead[i]; i += 2)
        if (b >= p->lead[i] && b <= p->lead[i + 1]) return true;
    return false;
}

const CodePage* page_or_system(uint32_t code_page) {
    return find_page(code_page ? code_page : GetACP());
}

size_t next_in(const CodePage* p, const std::string& s, size_t i) {
    bool pair = in_lead(p, static_cast<uint8_t>(s[i])) && i + 1 < s.size();
    return i + (pair ? 2 : 1);
}

// The character at s[i] as a number that orders as its bytes do; i moves
// past it.
int char_key(const CodePage* p, const std::string& s, size_t& i) {
    size_t next = next_in(p, s, i);
    int lead = static_cast<uint8_t>(s[i]);
    int key = next - i == 2 ? (lead << 8) | static_cast<uint8_t>(s[i + 1]) : lead << 8;
    i = next;
    return key;
}

// The text in lower case by the code page's own rules (CharLowerA's), so
// that names match as the system's file names do.
std::string lowered(std::string s, uint32_t code_page) {
    CharLowerA(s.data(), code_page ? code_page : GetACP());
    return s;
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

BOOL IsDBCSLeadByteEx(uint32_t code_page, uint8_t b) {
    return in_lead(page_or_system(code_page), b) ? 1 : 0;
}

size_t codepage_next(const std::string& s, size_t i, uint32_t code_page) {
    return i >= s.size() ? s.size() : next_in(page_or_system(code_page), s, i);
}

int codepage_compare_nocase(const std::string& a_text, const std::string& b_text, uint32_t code_page) {
    const CodePage* p = page_or_system(code_page);
    std::string a = lowered(a_text, code_page), b = lowered(b_text, code_page);
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        int ka = char_key(p, a, i), kb = char_key(p, b, j);
        if (ka != kb) return ka - kb;
    }
    return (i < a.size()) - (j < b.size());
}

}  // namespace pf
