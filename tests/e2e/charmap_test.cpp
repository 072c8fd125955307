// The character map end to end: "FONTMAP.TXT" beside the piece gives a
// character line, and MapChars in a Calculation translates through it.
#include "tests/e2e/calcrun.h"

namespace e2e {
namespace charmap_t {

const std::vector<CalcRow> kCalls = {
    {"a", "a := Code(MapChars(Char(\"142\"), 2, 1))", "233"},
    {"b", "b := Code(MapChars(Char(\"233\"), 1, 2))", "233"},   // no Win -> Mac line
    {"c", "c := Code(MapChars(Char(\"142\"), 2, 2))", "142"},
};

TEST_F(EndToEndTest, MapCharsTranslatesThroughTheFontMapFile) {
    const std::string line = "; character lines\r\nMac: => Win: 142 => 233\r\n";
    const std::vector<uint8_t> text(line.begin(), line.end());
    EndToEndTest::write_bytes(served + "/FONTMAP.TXT", text);
    EndToEndTest::write_bytes(root + "/data/drive_c/FONTMAP.TXT", text);
    check_calculations(*this, "charmap", "Charmap", kCalls);
}

}  // namespace charmap_t
}  // namespace e2e
