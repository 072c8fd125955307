// The navigation module's saved state and its found-pages record from the
// input, over a small testkit piece of text pages: the state restores (or
// is refused), the context of every entry and of all of them is cut,
// every entry is read, the highlight is broadcast, and the state is saved
// and restored again, which must then succeed with the same entries.
//
// Input: a flag byte, then length-prefixed parts (u16 length, then the
// bytes): the 70-byte state, the record's bytes, a text for Display 12,
// and the context lengths asked (u16 each).  Flag bit 0 puts the record's
// number into the state; bit 1 gives the state a wrong size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "flow/exhylk.h"
#include "flow_state_world.h"
#include "fuzz/parts.h"
#include "script/sfsvc.h"
#include "testkit/pig.h"
#include "testkit/storedtext.h"

namespace {

enum Part : int { STATE, RECORD, TEXT, LENGTHS, PART_COUNT };

void check(bool ok) {
    if (!ok) std::abort();
}

std::vector<uint8_t> graphic(const std::vector<std::string>& texts) {
    tk::PigBuilder b({0, 0, 200, 200});
    int16_t y = 0;
    for (const std::string& s : texts) {
        tk::TkStoredText t;
        t.text = s;
        b.text({0, y, 200, static_cast<int16_t>(y + 20)}, tk::tk_stored_text(t, false));
        y = static_cast<int16_t>(y + 20);
    }
    return b.bytes();
}

// Map 1: Framework 3 with page Map 10 (Display 11, two texts) and page
// Display 12 (the input's text).
bool open_piece(const std::string& text) {
    tk::IconTree t;
    t.add(1, ICON_MAP).type_part = {0x08};
    t.add(3, ICON_FRAMEWORK, 1, 2, "Book");
    t.add(10, ICON_MAP, 3, 2, "Page");
    const std::vector<std::vector<uint8_t>> graphics = {graphic({"the cat sat on the mat", "a\rcat\nthere"}),
                                                        graphic({text})};
    uint16_t number = 11;
    for (uint32_t g = 0; g < graphics.size(); ++g, ++number) {
        tk::StoreObject obj;
        obj.number = 600 + g;
        obj.data = graphics[g];
        t.extra.push_back(obj);
        auto& d = t.add(number, ICON_DISPLAY, number == 11 ? 10 : 3, 2, "D");
        d.type_part = {0, 0, 0, 0, static_cast<uint8_t>((600 + g) & 0xFF), static_cast<uint8_t>((600 + g) >> 8), 0, 0};
    }
    std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(t, false));
    if (tk::tk_open_store_bytes(bytes, 1) || nd_open_file(1, 0)) return false;
    open_running_file()->slot = 1;
    return exrec_open(nullptr, 0) == 0;
}

void close_piece() {
    exrec_close();
    nd_close_file_and_store(1);
    open_running_file()->slot = 0;
}

void use_list(const std::vector<uint8_t>& lengths) {
    const int32_t count = exhylk_found_count();
    check(count >= 0 && count <= EXHYLK_FOUND_MAX);
    for (int32_t n = 0; n <= count + 1; ++n) {
        SfFoundPage e;
        const int got = exhylk_get_found_page(&e, n);
        check(got == 0 || (n >= 1 && n <= count));
    }
    for (size_t i = 0; i + 1 < lengths.size() && i < 16; i += 2) {
        const int32_t length = lengths[i] | (lengths[i + 1] << 8);
        for (int32_t n = 1; n <= count && n <= 64; ++n) {
            int32_t at = 0;
            if (MemHandle b = exhylk_get_text_containing(n, n, length, &at)) mem_free(b);
        }
        if (MemHandle b = exhylk_get_text_containing(1, count, length, nullptr)) mem_free(b);
    }
    exhylk_broadcast_highlight(1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(flowfuzz::world_free);
    flowfuzz::world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    uint8_t flags = 0;
    std::vector<uint8_t> parts[PART_COUNT];
    fuzz_split_parts(data, size, &flags, parts, PART_COUNT);
    std::string text(parts[TEXT].begin(), parts[TEXT].end());
    if (text.size() > 4000) text.resize(4000);
    if (!open_piece(text)) return 0;
    uint8_t state[EXHYLK_STATE_SIZE] = {};
    flowfuzz::send(exhylk_module_state, EXOP_INIT, state, 0);
    if (!parts[STATE].empty()) std::memcpy(state, parts[STATE].data(), std::min<size_t>(parts[STATE].size(), sizeof state));
    const uint16_t record = flowfuzz::put_record(parts[RECORD]);
    if (flags & 1) mem_put_u16(state + 60, record);
    const int16_t state_size = flags & 2 ? EXHYLK_STATE_SIZE - 1 : EXHYLK_STATE_SIZE;
    if (flowfuzz::send(exhylk_module_state, EXOP_RESTORE, state, state_size) == 0) {
        use_list(parts[LENGTHS]);
        const int32_t count = exhylk_found_count();
        uint8_t saved[EXHYLK_STATE_SIZE] = {};
        if (flowfuzz::send(exhylk_module_state, EXOP_SAVE, saved, EXHYLK_STATE_SIZE) == 0) {
            flowfuzz::send(exhylk_module_state, EXOP_CLOSE, nullptr, 0);
            check(flowfuzz::send(exhylk_module_state, EXOP_RESTORE, saved, EXHYLK_STATE_SIZE) == 0);
            check(exhylk_found_count() == count);
            use_list(parts[LENGTHS]);
        }
    }
    flowfuzz::send(exhylk_module_state, EXOP_CLOSE, nullptr, 0);
    close_piece();
    return 0;
}
