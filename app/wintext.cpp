// The program's wiring of fonts, the font and character maps and text
// styles (see wintext.h).
#include "app/wintext.h"

#include "present/cmap.h"
#include "present/fmap.h"
#include "present/font.h"
#include "present/txtstyle.h"
#include "script/evname.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/swap.h"

namespace {

// Scripts: the scanner, the variables and the charset mark of string values.
const EvCharMap kScriptMap{
    [](const char* text, int length) { return cmap_needs_mapping_n(text, length); },
    cmap_script_flag,
    cmap_string_flag,
    [](char* text, int from, int to) { cmap_translate_str(text, from, to); },
};

// Icon titles: stored text written in the other platform's set.
const NdCharMap kTitleMap{
    cmap_text_flag,
    [](char* text, int32_t length) { cmap_translate_n(text, length, FMAP_MAC, FMAP_WIN); },
    cmap_needs_mapping,
};

int load_font_map(int file) { return fmap_exists() ? fmap_load_for_piece(file) : 0; }

}  // namespace

int wintext_start_maps() { return fmap_init() == 0 && cmap_init() == 0 ? 1 : 0; }

void wintext_install() {
    OpenServices o = *open_get_services();
    o.reset_font_map = fmap_reset;
    o.load_font_map = load_font_map;
    open_set_services(&o);
    NdFileServices f = *nd_get_file_services();
    f.open_styles = txt_load_styles;
    f.close_styles = txt_free_styles;
    nd_set_file_services(&f);
    nd_set_char_map(&kTitleMap);
    ev_set_char_map(&kScriptMap);
    swap_set_external(SWAP_EXT_FONT_MAP, fmap_swap_block);
    swap_set_external(SWAP_EXT_TEXT_STYLES, [](uint16_t, uint8_t* data, int32_t length, int direction) {
        return txt_swap_style_table(data, length, direction == SWAP_FROM_OTHER);
    });
}

void wintext_shutdown_maps() {
    cmap_shutdown();
    fmap_shutdown();
}
