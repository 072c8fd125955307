// Seed inputs for fuzz_stored_text from testkit's stored-text builder, in
// both byte orders.  Usage: fuzz_stored_text_seeds <folder>
#include <cstdio>

#include "seedfile.h"
#include "testkit/storedtext.h"

// Builds five stored texts and writes each one twice, once per byte order, as ten numbered seeds;
// text i in order "other" gets number 2*i + other. A leading byte of 0 or 1 names the order.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    tk::TkStoredText plain;
    plain.text = "one two\tthree\rfour";
    plain.runs = {{0, 0, 2, 0}, {4, 0, 3, 0}, {8, 3, 4, 1}};
    // The first two numbers bound a word, end excluded: 0-3 is "one", 4-7 "two", 8-13 "three",
    // 14-18 "four". Change the text and these must move too.
    plain.marks = {{0, 3, 7, 1}, {4, 7, 9, 2}, {4, 7, 0x0102, 3}, {8, 13, 1100, 4}, {14, 18, 0xFF, 6}};
    tk::TkStoredText lined = plain;
    // 14 is the character after the return at 13, and 18 is the text's length.
    lined.lines = {{0, 0, 0, 12}, {14, 16, 0, 28}, {18, 32, 0, 32}};
    tk::TkStoredText scrolled = tk::tk_sample_text(600, 150);
    scrolled.scroll = true;
    scrolled.scrolling = 1;
    scrolled.added_height = -30;
    scrolled.position = 5;
    tk::TkStoredText old = plain;
    old.version = 9;
    old.origin = 2;
    tk::TkStoredText pending;
    pending.marks = {{0, 0, 3, 1}};
    const tk::TkStoredText all[] = {plain, lined, scrolled, old, pending};
    int n = 0;
    for (const tk::TkStoredText& t : all)
        for (int other = 0; other < 2; ++other) {
            std::vector<uint8_t> bytes = tk::tk_stored_text(t, other != 0);
            bytes.insert(bytes.begin(), static_cast<uint8_t>(other));
            seed_write(argv[1], n++, bytes);
        }
    return 0;
}
