// What a later session finds of a hosted run: helpers that read the step
// trace and open the piece and its record file in this process.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "script/exvars.h"
#include "store/fsp.h"
#include "testkit/runworld.h"

namespace e2e {

inline std::string read_text(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline FileSpec* spec_of(const char* path) {
    FileSpec* s = nullptr;
    return fsp_new_from_path(path, &s) == 0 ? s : nullptr;
}

// The integer values of user variables 1..count of the running piece.
inline std::vector<int32_t> saved_integers(int count) {
    std::vector<int32_t> values;
    for (int id = 1; id <= count; ++id) {
        ScriptValue v;
        exvar_get_value(1u << 16, id, 0, &v);
        values.push_back(ev_get_int(&v));
        ev_value_free(&v);
    }
    return values;
}

}  // namespace e2e
