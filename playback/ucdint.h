// What the user code modules share: the piece's tables, the loaded
// libraries and the reports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "playback/ucd.h"

namespace ucdint {

// The file whose tables a call from `icon` reads (the running piece's
// when no icon is given).
int file_for(NodeId icon);
// The item of the table named by header word `word` for the function;
// empty when there is none.
std::vector<uint8_t> item(int file, int word, int id);
// The same up to its NUL.
std::string item_text(int file, int word, int id);
std::string function_name(int file, int id);
// The stored export name ("" for "%").
std::string stored_export(int file, int id);

// Alert 115 unless reports are silenced; the alert's second button
// silences them.
void report(int variant);
void report(int variant, const char* text);
void report(int variant, const char* text, int32_t value);
void report_number(int variant, int32_t number, const char* text);
// A store error: 0 damaged (4), 8 memory (1), any other as a number (5).
void report_store_error(int error);

// The library of a function, loaded and listed on first use; 0 after a
// report.
pf::HMODULE library_for_function(int file, int id);
// Loads a library by path for a redirect and lists it; 0 when it cannot
// be loaded (nothing reported).
pf::HMODULE library_by_path(const char* path);
// The bytes of a library's header object (`name` "1" or a function's
// name): null when the library exports none.
const uint8_t* header_data(pf::HMODULE module, const char* name, size_t* size);
// The prototype the library's header gives the function ("" for none).
std::string header_prototype(pf::HMODULE module, const char* name);

}  // namespace ucdint
