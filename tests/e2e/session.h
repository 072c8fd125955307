// What a later session finds of a hosted run: helpers that read the step
// trace and open the piece and its record file in this process.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flow/exk.h"
#include "script/exstate.h"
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

// The text values of user variables 1..count of the running piece.
inline std::vector<std::string> saved_texts(int count) {
    std::vector<std::string> texts;
    for (int id = 1; id <= count; ++id) {
        ScriptValue v;
        exvar_get_value(1u << 16, id, 0, &v);
        ev_value_convert(&v, EV_STRING);
        texts.push_back(exvar_lock_text(&v));
        exvar_unlock_text(&v);
        ev_value_free(&v);
    }
    return texts;
}

// The texts of user variables 1..count as a later session finds them in
// the record file of the piece (both on drive C); empty when they cannot
// be read.
inline std::vector<std::string> resume_texts(const char* piece_path, const char* records_path, int count) {
    std::vector<std::string> texts;
    tk::tk_world_up();
    FileSpec* piece = spec_of(piece_path);
    FileSpec* records = spec_of(records_path);
    if (piece && records && tk::tk_open_running(piece) == 0 && ex_open_state(records, 1) == 0)
        texts = saved_texts(count);
    if (piece) fsp_release(piece);
    if (records) fsp_release(records);
    tk::tk_world_down();
    return texts;
}

// What a later session finds: the piece (a copy on drive C) opened in this
// process with its record file resumed; the variables' values and whether
// the flow had ended.
struct Resumed {
    int rc = -1;
    std::vector<int32_t> values;
    bool ended = false;
};

inline Resumed resume_in_process(const char* piece_path, const char* records_path, int variables) {
    Resumed out;
    tk::tk_world_up();
    FileSpec* piece = spec_of(piece_path);
    FileSpec* records = spec_of(records_path);
    if (piece && records && tk::tk_open_running(piece) == 0) {
        out.rc = ex_open_state(records, 1);
        if (out.rc == 0) out.values = saved_integers(variables);
        out.ended = exk_flow_ended();
    }
    if (piece) fsp_release(piece);
    if (records) fsp_release(records);
    tk::tk_world_down();
    return out;
}

}  // namespace e2e
