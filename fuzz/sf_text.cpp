// Bytes choose a string function or URL coding, its arguments (texts and
// integers, the edge values among them) and the code page, and call it
// through the function table with the reference matcher installed.  No
// result may run past its bound, and in Shift-JIS a result made of whole
// characters must end on a whole character.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/evsf.h"
#include "script/exvar.h"
#include "script/sfstr.h"
#include "shell/intl.h"
#include "shell/str.h"
#include "testkit/wildcard.h"

namespace {

const int kIds[] = {31012, 31019, 31020, 31021, 31022, 31023, 31024, 31025, 31026, 31027, 31028, 31029, 31030,
                    31031, 31032, 31062, 31072, 31073, 31076, 31077, 31078, 31093, 31118, 31171, 31358, 31359};
constexpr int kUrlEncode = 31358, kUrlDecode = 31359, kChar = 31062;

const int32_t kInts[] = {0, -1, 1, 2, 3, 5, 32767, 32768, INT_MIN, INT_MAX, 2000000000, -2000000000};

struct Input {
    const uint8_t* p;
    const uint8_t* end;
    uint8_t byte() { return p < end ? *p++ : 0; }
};

// Whole characters: the text does not end with a lead byte standing alone.
bool whole(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        if (str_is_lead_byte(static_cast<unsigned char>(s[i]))) {
            if (i + 1 >= s.size()) return false;
            i += 2;
        } else {
            ++i;
        }
    }
    return true;
}

// A text of up to 253 bytes (zero bytes read as 'a'), or one byte
// repeated 2000 or 40000 times: long texts reach the growth bound.  The
// pattern functions try the matcher at every character, which is
// quadratic in the text, so they take long texts of 2000 bytes only.
std::string read_text(Input& in, bool pattern) {
    size_t len = in.byte();
    if (len >= 254) {
        char c = static_cast<char>(in.byte());
        return std::string(len == 254 || pattern ? 2000 : 40000, c ? c : 'a');
    }
    std::string s;
    for (size_t i = 0; i < len && in.p < in.end; ++i) {
        uint8_t b = in.byte();
        s += static_cast<char>(b ? b : 'a');
    }
    return s;
}

int32_t read_int(Input& in) {
    uint8_t b = in.byte();
    if (b < sizeof kInts / sizeof kInts[0]) return kInts[b];
    return static_cast<int32_t>(b) - 128;
}

void use_code_page(unsigned cp) {
    if (str_get_code_page() == cp) return;
    str_set_code_page(cp);
    str_init(0, 7);
    intl_init();
}

void init_once() {
    static bool done = false;
    if (done) return;
    done = true;
    evsf_init_table();
    sfstr_install();
    sfmath_install();
    tk_install_matcher();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    init_once();
    Input in{data, data + size};
    uint8_t mode = in.byte();
    use_code_page(mode & 1 ? 932 : 1252);
    int id = kIds[in.byte() % (sizeof kIds / sizeof kIds[0])];
    const char* sig = evsf_entry(id)->signature;
    std::vector<ScriptValue> argv;
    size_t longest = 0;
    bool inputs_whole = true;
    for (const char* s = sig; *s; ++s) {
        bool optional = *s >= 'a' && *s <= 'z';
        if (optional && in.byte() & 1) break;
        ScriptValue v;
        ev_value_clear(&v);
        if (*s == 'S' || *s == 's') {
            std::string t = read_text(in, id >= 31025 && id <= 31028);
            longest = std::max(longest, t.size());
            inputs_whole = inputs_whole && whole(t);
            ev_value_set_text(&v, t.c_str());
        } else {
            ev_value_set_int(read_int(in), &v);
        }
        argv.push_back(v);
    }
    ScriptValue result;
    ev_value_clear(&result);
    evsf_call(0, id, static_cast<int>(argv.size()), argv.data(), &result);
    for (ScriptValue& v : argv) ev_value_free(&v);
    if (ev_type(&result) == EV_STRING) {
        std::string r = exvar_lock_text(&result);
        exvar_unlock_text(&result);
        size_t bound = id == kUrlEncode ? 3 * longest : std::max<size_t>(30000, longest);
        uint32_t held = ev_text_length(&result);
        if (r.size() > bound || (held != r.size() + 1 && !(r.empty() && held == 0))) std::abort();
        bool made = id == kUrlDecode || id == kChar;   // may make any byte
        if (str_dbcs && inputs_whole && !made && !whole(r)) std::abort();
    }
    ev_value_free(&result);
    return 0;
}
