// Authors' key texts and menu items from the input: a title or an
// expression's text parsed into hot keys (plain and as a pull-down item's,
// in a single-byte or a double-byte code page), then menu items appended
// to a bar and to drop-downs with any text and shortcut, deleted, copied
// and put back, and shortcuts looked up.  Nothing may crash, and every
// item's text ends in a NUL within its 60 bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "interact/exhotkey.h"
#include "interact/smenu.h"
#include "platform/backend/backend.h"
#include "platform/win/win.h"
#include "shell/keyset.h"
#include "shell/str.h"

namespace {

constexpr int kTitleMax = 600;
constexpr int kItemMax = 120;

void check_item(const SmenuModel* m, uint16_t id) {
    char text[SMENU_TEXT_SIZE + 8];
    std::memset(text, 'x', sizeof text);
    if (!smenu_get_item(m, id, text, sizeof text, nullptr, nullptr)) return;
    if (std::memchr(text, 0, SMENU_TEXT_SIZE) == nullptr) __builtin_trap();
}

void menus(FuzzedDataProvider& in) {
    SmenuModel bar;
    if (!smenu_create(&bar, nullptr)) return;
    while (in.remaining_bytes() > 0) {
        const auto id = in.ConsumeIntegralInRange<uint16_t>(1, 0x7FFE);
        const auto state = in.ConsumeIntegralInRange<uint16_t>(0, 3);
        const auto key = in.ConsumeIntegral<uint32_t>();
        const std::string text = in.ConsumeRandomLengthString(kItemMax);
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
            smenu_append_item(&bar, id, state, text.c_str(), key, nullptr);
            check_item(&bar, id);
            break;
        case 1: {
            SmenuModel drop;
            if (!smenu_create_popup(&drop)) break;
            smenu_append_item(&drop, static_cast<uint16_t>(id ^ 1), state, text.c_str(), key, nullptr);
            check_item(&drop, static_cast<uint16_t>(id ^ 1));
            if (!smenu_append_item(&bar, id, 0, text.c_str(), 0, &drop)) smenu_destroy(&drop);
            break;
        }
        case 2: smenu_delete_item(&bar, id); break;
        case 3: {
            SmenuModel copy;
            if (!smenu_copy_submenu(&bar, id, &copy)) break;
            smenu_set_state(&copy, static_cast<uint16_t>(id ^ 1), state);
            if (!smenu_replace_submenu(&bar, id, &copy)) smenu_destroy(&copy);
            break;
        }
        case 4: smenu_set_state(&bar, id, state); break;
        default: smenu_find_shortcut(&bar, key); break;
        }
    }
    smenu_destroy(&bar);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pf::backend_install(pf::backend_create_headless(320, 240));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool wide = in.ConsumeBool();
    str_set_code_page(wide ? 932 : 1252);
    str_init(7, 0);
    const int menu_item = in.ConsumeBool() ? 1 : 0;
    const std::string title = in.ConsumeRandomLengthString(kTitleMax);
    const LongList set = set_create();
    exhotkey_parse_text(title.c_str(), menu_item, set);
    for (int32_t i = 1; i <= set_get_count(set); ++i)
        if (set_get_long(set, i) == 0) __builtin_trap();   // an unparsable piece adds nothing
    set_free(set);
    menus(in);
    return 0;
}
