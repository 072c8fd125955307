// Seeds of the found-list target: saved states naming a record of entries
// on the piece's two text Displays (with positions, without, a keyword
// hit), with and without the highlight, and context lengths around the
// sharing limits.
#include <string>
#include <vector>

#include "seedfile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as the target reads its lengths; bits above the sixteenth are dropped.
void u16(Bytes* b, uint32_t v) { b->insert(b->end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
void u32(Bytes* b, uint32_t v) {
    u16(b, v & 0xFFFF);
    u16(b, v >> 16);
}

// The prefix holds at most 65535, so a longer part would put every later part out of step.
void part(Bytes* in, const Bytes& p) {
    u16(in, static_cast<uint32_t>(p.size()));
    in->insert(in->end(), p.begin(), p.end());
}

struct Entry {
    uint16_t page, icon;
    int16_t ordinal;
    int32_t first, last, how;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    // In the first list 4 to 6, both ends included, is "cat" in "the cat sat on the mat"; in the
    // last, 30000 runs past that text and icon 200 is not in the piece.
    const std::vector<std::vector<Entry>> lists = {
        {{10, 11, 0, 4, 6, 2}, {10, 11, 1, 2, 4, 2}, {12, 12, 0, 0, 2, 2}},
        {{10, 11, -1, 0, 0, 2}, {12, 12, -1, 0, 0, 2}},
        {{10, 11, 0, 0, 30000, 2}, {10, 11, 3, 1, 1, 4}, {200, 200, 0, 0, 1, 2}},
    };
    int n = 0;
    for (const auto& list : lists) {
        for (int highlight = 0; highlight < 2; ++highlight) {
            Bytes in{1};
            // These 48 bytes and the 22 appended below make the 70 of a full state.
            Bytes state(48, 0);
            state[0] = 20;
            state[8] = 200;
            state[12] = 120;
            u32(&state, 0);
            // An entry takes 4+4+2+4+4+4 = 22 bytes, so this must change with the record loop
            // below.
            u32(&state, static_cast<uint32_t>(list.size() * 22));
            u32(&state, static_cast<uint32_t>(list.size()));
            // Offset 60: flag bit 0, set above, has the target write the new record's number here.
            u16(&state, 0);
            u32(&state, 1);
            u32(&state, static_cast<uint32_t>(highlight));
            Bytes record;
            for (const Entry& e : list) {
                // The high half is the file number, so page 10 becomes 0x1000A.
                u32(&record, (1u << 16) | e.page);
                u32(&record, (1u << 16) | e.icon);
                u16(&record, static_cast<uint16_t>(e.ordinal));
                u32(&record, static_cast<uint32_t>(e.first));
                u32(&record, static_cast<uint32_t>(e.last));
                u32(&record, static_cast<uint32_t>(e.how));
            }
            // Parts carry no tags: state, record, text, lengths is the order the target expects.
            part(&in, state);
            part(&in, record);
            const std::string text = "a zebra\r\nand a cat in the long grass by the river";
            part(&in, Bytes(text.begin(), text.end()));
            Bytes lengths;
            for (uint32_t l : {50u, 3u, 0u, 32767u, 7u}) u16(&lengths, l);
            part(&in, lengths);
            seed_write(dir, n++, in);
        }
    }
    return 0;
}
