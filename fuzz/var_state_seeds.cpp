// Seeds of the variable-state target: a store made, filled and saved for
// real over the same piece, its records written out in the target's layout.
#include <cstdio>
#include <string>

#include "var_state.h"

namespace {

// Each item is a tag and a length, both 16 bits with the low byte first, then the data. Odd data
// gets a zero byte that the length leaves out: "Name" with its NUL has length 5 but takes 6 bytes.
// A zero tag and length end the list.
std::vector<uint8_t> taglist(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& items) {
    std::vector<uint8_t> out;
    for (const auto& [tag, data] : items) {
        out.insert(out.end(), {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
                               static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)});
        out.insert(out.end(), data.begin(), data.end());
        if (data.size() % 2) out.push_back(0);
    }
    out.insert(out.end(), {0, 0, 0, 0});
    return out;
}

std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s) + 1); }

// A 16-byte value with its type in byte 1 and the word in bytes 2 to 5, low byte first; value(1,
// 42) puts 42 in byte 2.
std::vector<uint8_t> value(uint8_t type, uint32_t word) {
    std::vector<uint8_t> v(16, 0);
    v[1] = type;
    for (int k = 0; k < 4; ++k) v[2 + k] = static_cast<uint8_t>(word >> (8 * k));
    return v;
}

// The text starts at byte 8 of 16, so it may have at most 7 characters and still keep its NUL,
// which comes from the zero fill. For "apple" byte 4 is 6.
std::vector<uint8_t> inline_text(uint8_t type, const char* s) {
    std::vector<uint8_t> v(16, 0);
    v[1] = type;
    v[4] = static_cast<uint8_t>(std::strlen(s) + 1);
    std::memcpy(v.data() + 8, s, std::strlen(s));
    return v;
}

void write(const std::string& dir, const char* name, const varfuzz::Input& in) {
    std::vector<uint8_t> bytes = varfuzz::encode(in);
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    varfuzz::Input in;
    in.parts[varfuzz::NAMES] = taglist({{1, text("Score")}, {2, text("Name")}, {3, text("%")}, {4, text("Sum")},
                                        {5, text("Sym")}});
    in.parts[varfuzz::INITIALS] = taglist({{1, value(1, 42)}, {2, inline_text(0, "hi")}, {3, value(1, 7)},
                                           {4, inline_text(19, "1+2")}, {5, inline_text(20, "apple")}});
    in.parts[varfuzz::ICON_VARS] = taglist({{1, value(1, 9)}});
    write(dir, "declared", in);
    // A saved table: Score = 5 under the file scope, a run-time variable.
    std::vector<uint8_t> values;
    // Appends one 24-byte element: six bytes of scope and id, the 16-byte value and two zeros.
    auto element = [&](uint16_t low, uint16_t high, uint16_t id, const std::vector<uint8_t>& v) {
        values.insert(values.end(), {static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8),
                                     static_cast<uint8_t>(high), static_cast<uint8_t>(high >> 8),
                                     static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)});
        values.insert(values.end(), v.begin(), v.end());
        values.insert(values.end(), {0, 0});
    };
    element(0, 1, 1, value(1, 5));
    element(0, 1, 12289, inline_text(0, "abc"));
    // The same id 1 again, this time under low word 7, the piece's display icon.
    element(7, 1, 1, value(2, 0));
    // The input still holds the declared parts from above, so this seed carries both. Its record
    // words stay zero, which makes the target fill in real record numbers.
    in.parts[varfuzz::VALUES] = values;
    std::vector<uint8_t> rt = {1, 0, 0, 0};
    for (char c : std::string("Later")) rt.push_back(static_cast<uint8_t>(c));
    rt.push_back(0);
    // The tag must equal the id of the run-time element above, 12289.
    in.parts[varfuzz::RT_NAMES] = taglist({{12289, rt}});
    in.parts[varfuzz::ENTRY_TEXTS] = taglist({{8, text("typed")}});
    in.parts[varfuzz::ARRAY] = taglist({{1, value(1, 3)}});
    in.parts[varfuzz::LIST_STORE] = {0, 0, 0, 0};
    // Bytes 26 and 27 follow the thirteen record words; 0x3002 is 12290, one past the id in use.
    in.state[26] = 0x02;   // next run-time id 12290
    in.state[27] = 0x30;
    // Must match the number of element() calls.
    in.state[28] = 3;      // three values
    write(dir, "saved", in);
    return 0;
}
