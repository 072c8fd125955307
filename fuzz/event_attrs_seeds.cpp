// Seeds of the external-event target: subscription attributes in both byte
// orders, an active-list record, a sender table with named arguments and
// posts of a few arguments each.
#include <cstring>
#include <string>
#include <vector>

#include "seedfile.h"

namespace {

using Bytes = std::vector<uint8_t>;

void u16(Bytes* b, uint32_t v, bool big) {
    if (big) b->insert(b->end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    else b->insert(b->end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}

void item(Bytes* b, uint16_t tag, const Bytes& data, bool big) {
    u16(b, tag, big);
    u16(b, static_cast<uint32_t>(data.size()), big);
    b->insert(b->end(), data.begin(), data.end());
    if (data.size() % 2) b->push_back(0);
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

// One sender item {sender, events...} in a list of one.
Bytes attribute(const Bytes& who, const std::vector<const char*>& events, bool big) {
    Bytes inner, outer;
    item(&inner, 1, who, big);
    uint16_t tag = 2;
    for (const char* e : events) item(&inner, tag++, text(e), big);
    u16(&inner, 0, big);
    item(&outer, 1, inner, big);
    u16(&outer, 0, big);
    return outer;
}

void part(Bytes* in, const Bytes& p) {
    u16(in, static_cast<uint32_t>(p.size()), false);
    in->insert(in->end(), p.begin(), p.end());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    for (int big = 0; big < 2; ++big) {
        Bytes in{static_cast<uint8_t>(big)};
        Bytes icon;
        u16(&icon, 9, big);
        part(&in, attribute(text("Plux Clicker"), {"Clicked", "Moved"}, big));
        part(&in, attribute(icon, {"Bounce"}, big));
        part(&in, {0x82, 0x00, 0x81, 0x01, 0x02, 0x02, 0x00, 0x03});   // change, test, activate
        Bytes active{2, 0, 0, 0, 8, 0, 1, 0, 7, 0, 1, 0};
        part(&in, active);
        const char* table = "Clicked|A click|x,y\nMoved|It moved|dx,dy,dz\nBounce||height\n";
        part(&in, Bytes(table, table + std::strlen(table)));
        part(&in, Bytes{'C', 'l', 'i', 'c', 'k', 'e', 'r'});
        part(&in, Bytes{3, 0x07, 'C', 'l', 'i', 'c', 'k', 'e', 'd', 1, 1, 1, 2, 0x05, 'M', 'o', 'v', 'e', 'd', 1, 1});
        seed_write(dir, big, in);
    }
    return 0;
}
