// Seed inputs for fuzz_style_table and fuzz_fontmap from testkit's
// builders, in both byte orders.  Usage: fuzz_style_table_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "testkit/styletab.h"

namespace {

// Returns true once the file could be opened, and main adds that up as 1 per seed. The folder must
// already exist, since fopen does not create it. The first byte goes in front of the body and
// carries the flags, so the builders' bytes stay untouched.
bool write(const std::string& path, uint8_t first, const std::vector<uint8_t>& body) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fputc(first, f);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
    return true;
}

// Styles refer to names and fonts by numbers that start at 1: style 5 uses font 3, the last of the
// three. The ids 1, 2 and 5 leave a gap at 3 and 4, and default_style must stay one of them.
tk::TkStyleTable table(bool older_names) {
    tk::TkStyleTable t;
    t.default_style = 2;
    t.older_names = older_names;
    t.names = {{"Helvetica", "", 0}, {"Geneva", "Arial", 0x20}};
    tk::TkStoredFont v3, v1, px;
    v1.version = 1, v1.measured = true, v1.tm_height = 19, v1.internal_leading = 3;
    px.flags = 0x10, px.pixel_size = 20;
    t.fonts = {v3, v1, px};
    tk::TkStyle a, b, c;
    a.id = 1, a.given = 0x100 | 0x200 | 0x4000 | 0x3, a.font_name = 1, a.font = 1, a.face = 1;
    b.id = 2, b.given = 0x100 | 0x200 | 0x800000 | 0x10000000, b.font_name = 2, b.font = 2, b.tabs = {36, -72};
    c.id = 5, c.given = 0x100 | 0x200 | 0x1000, c.font_name = 2, c.font = 3, c.number_format = 0x802;
    t.styles = {a, b, c};
    return t;
}

tk::TkFontMap font_map() {
    tk::TkFontMap m;
    m.lists[0] = {{"Helvetica", "Arial", 0, 0, 1}, {"Helvetica", "Arial", 12, 10, 1}, {"_Default_", "Times", 0, 0, 3}};
    m.lists[1] = {{"Arial", "Helvetica", 0, 0, 1}};
    m.mac_to_win.resize(256);
    // Reversing the bytes (0 gives 255, 65 gives 190) keeps the map one-to-one, so no two
    // characters share a result.
    for (int i = 0; i < 256; ++i) m.mac_to_win[i] = static_cast<uint8_t>(255 - i);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int written = 0;
    for (int other = 0; other < 2; ++other) {
        // The name holds both flags: style-10 is the other byte order with the current names,
        // style-01 the reverse.
        for (int older = 0; older < 2; ++older)
            written += write(dir + "/style-" + std::to_string(other) + std::to_string(older), static_cast<uint8_t>(other),
                             tk::tk_style_table(table(older != 0), other != 0));
        // The order moves up to bit 1 here and bit 0 is set, so the first byte is 1 or 3.
        written += write(dir + "/map-" + std::to_string(other), static_cast<uint8_t>(1 | (other << 1)),
                         tk::tk_font_map(font_map(), other != 0));
    }
    // Line ends are mixed on purpose of coverage: some lines close with a return and newline,
    // others with a newline alone.
    const std::string text =
        "; map\r\nMac: Helvetica => Win: Arial 12 => 10\r\nMac: _Default_ => Win: \"Times New Roman\" Map None\n"
        "Win: Arial => Mac: Helvetica\nMac: => Win: 142 => 233 65 => 66\n;$!$: Mac: Geneva => Win: 'Arial' -- x\n";
    written += write(dir + "/text", 0, std::vector<uint8_t>(text.begin(), text.end()));
    written += write(dir + "/text-dbcs", 4, std::vector<uint8_t>(text.begin(), text.end()));
    std::printf("%d seeds\n", written);
    return 0;
}
