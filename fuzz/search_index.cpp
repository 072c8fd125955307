// The word index over a testkit piece whose signature and keyword records
// come from the bytes: byte 0 picks how many icons (1-8) and whether the
// records are made of fuzzed items or taken whole; byte 1 names the
// records in the chunk table (or not, or wrongly); byte 2 is the search
// text's length, then the text, then the items (each after a u16 length)
// or the two whole records.  Every icon is asked for the text's words
// (forced and cached), its keywords are read, and every word of the text
// is stemmed.  Checked: answers are -1, 0 or 1, keyword blocks end in an
// empty word, and stems stay within their buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flow/imidx.h"
#include "flow/stem.h"
#include "piece_world.h"
#include "testkit/icontree.h"
#include "testkit/sigindex.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    std::vector<uint8_t> take(size_t n) {
        n = n < size - at ? n : size - at;
        std::vector<uint8_t> out(data + at, data + at + n);
        at += n;
        return out;
    }
    std::vector<uint8_t> item() {
        const size_t n = byte() | (static_cast<size_t>(byte()) << 8);
        return take(n);
    }
};

void ask_all(int icons, const std::string& text) {
    ImidxIndex* x = imidx_open();
    check(x != nullptr);
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= icons + 1; ++i) {
            const int a = imidx_words_possible(x, nd_make_id(1, static_cast<uint16_t>(i)), text.c_str(), round);
            check(a >= -1 && a <= 1);
            int32_t size = 0;
            MemHandle k = imidx_get_keywords(nd_make_id(1, static_cast<uint16_t>(i)), &size);
            if (k) {
                const auto* p = static_cast<const uint8_t*>(mem_lock(k));
                check(size >= 2 && size <= mem_get_size(k) && p[size - 1] == 0 && p[size - 2] == 0);
                mem_unlock(k);
                mem_free(k);
            }
        }
    }
    imidx_close(x);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    piece_world_up();
    stem_load_forms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 300000) return 0;
    Reader r{data, size};
    const uint8_t shape = r.byte(), naming = r.byte();
    const int icons = 1 + (shape & 7);
    const std::vector<uint8_t> text_bytes = r.take(r.byte());
    const std::string text(text_bytes.begin(), text_bytes.end());

    tk::IconTree t;
    t.add(1, 6);
    for (int i = 2; i <= icons + 1; ++i) t.add(static_cast<uint16_t>(i), 1, 1);
    if (shape & 0x80) {
        t.signature_records[0] = r.item();
        t.keyword_records[0] = r.take(size);
    } else {
        for (int i = 2; i <= icons + 1; ++i) {
            t.find(static_cast<uint16_t>(i))->signature = r.item();
            t.find(static_cast<uint16_t>(i))->keywords = r.item();
        }
    }
    // Chunk-table words 3 and 4 as made, cleared, or naming other objects.
    if (naming & 1) t.header_words.push_back({96, static_cast<uint16_t>(naming & 2 ? 0 : tk::TREE_NODE_CHUNK)});
    if (naming & 4) t.header_words.push_back({97, static_cast<uint16_t>(naming & 8 ? 0 : tk::TREE_ATTR_CHUNK)});
    piece_world_run(tk::tk_store_build(tk::tk_tree_image(t, false)), [&] { ask_all(icons, text); });

    char words[IMIDX_WORDS_SIZE];
    imidx_split_words(text.c_str(), words, sizeof words);
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ' && text[i]) {
            word += text[i];
            continue;
        }
        char out[STEM_OUT_SIZE + 8];
        std::memset(out, 0x5A, sizeof out);
        stem_word(out, word.c_str());
        check(std::strlen(out) < STEM_OUT_SIZE);
        for (size_t k = STEM_OUT_SIZE; k < sizeof out; ++k) check(out[k] == 0x5A);
        word.clear();
    }
    return 0;
}
