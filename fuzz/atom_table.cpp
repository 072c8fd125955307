// Any bytes as the shared atom table file.  What the reader keeps must be a
// table that could have been written: numbers in range, no number or name
// twice, names of 1..255 bytes without zeros, and a cursor in range.  Written
// back, it must read clean and the same; a file read clean must be written
// back byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/win/state.h"

namespace {

bool same(const pf::AtomTable& a, const pf::AtomTable& b) {
    if (a.next != b.next || a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const pf::AtomEntry &x = a.entries[i], &y = b.entries[i];
        if (x.atom != y.atom || x.refs != y.refs || x.pinned != y.pinned || x.name != y.name) return false;
    }
    return true;
}

void check_sound(const pf::AtomTable& t) {
    if (t.next < pf::kAtomFirst) std::abort();
    std::set<pf::ATOM> atoms;
    std::set<std::string> names;
    for (const pf::AtomEntry& e : t.entries) {
        if (e.atom < pf::kAtomFirst || e.name.empty() || e.name.size() > pf::kAtomMaxName) std::abort();
        if (e.name.find('\0') != std::string::npos) std::abort();
        if (!atoms.insert(e.atom).second || !names.insert(pf::win_lower(e.name)).second) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pf::AtomTable t;
    bool clean = pf::atomtab_parse(data, size, &t);
    check_sound(t);
    std::vector<uint8_t> out = pf::atomtab_serialize(t);
    pf::AtomTable again;
    if (!pf::atomtab_parse(out.data(), out.size(), &again) || !same(t, again)) std::abort();
    if (clean && size > 0 && (out.size() != size || !std::equal(out.begin(), out.end(), data))) std::abort();
    return 0;
}
