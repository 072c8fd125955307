/*
 * Turns a code into text in two steps: a table search gives a string id, and the string loaded
 * under it is the pattern that the code is formatted into. The Windows table goes first; a code it
 * lacks moves on to the program table, and one found in neither gets kUnknown.
 */
#include "shell/oserr.h"

#include <cstddef>

#include "shell/lmpr.h"
#include "shell/str.h"

namespace {

struct CodeText {
    int32_t code;
    int string_id;
};

// Program codes (group 7052 and 7552 of the string table).
constexpr CodeText kProgram[] = {
    {0, 7053},    {4, 7062},    {5000, 7066}, {5001, 7067}, {5002, 7070}, {5003, 7071},
    {5004, 7069}, {5005, 7068}, {5007, 7068}, {5008, 7077}, {5009, 7075}, {5011, 7552},
    {5012, 7553}, {5013, 7087}, {6000, 7076}, {6002, 7094}, {7003, 7554}, {7004, 7555},
    {8006, 7098}, {8008, 7089}, {8009, 7089}, {8011, 7090}, {8012, 7091}, {8013, 7092},
    {8016, 7095}, {8017, 7096}, {8018, 7097}, {8020, 7093},
};

// Windows error codes with texts of their own.
constexpr CodeText kWindows[] = {
    {2, 7055},   {3, 7073},   {4, 7062},    {5, 7058},    {6, 7056},    {30, 7056},
    {8, 7057},   {14, 7057},  {1130, 7057}, {19, 7074},   {33, 7074},   {108, 7074},
    {32, 7065},  {80, 7059},  {112, 7063},  {160, 7061},  {193, 7054},  {1117, 7072},
    {1118, 7088},
};

constexpr int kUnknown = 7052;

template <size_t N>
int find(const CodeText (&table)[N], int32_t code) {
    for (const CodeText& e : table)
        if (e.code == code) return e.string_id;
    // 0 can mean "not found" because no row has string id 0; code 0 itself is a row of kProgram
    // and gives 7053.
    return 0;
}

// Loads the string and formats it with the code, so "%d" shows the number.
const char* format(char* out, int size, int string_id, int32_t code) {
    char pattern[256];
    // When the string is missing, str_load leaves an empty pattern, not uninitialised bytes.
    str_load(pattern, sizeof pattern, string_id, 0);
    lmpr_format(out, size, pattern, code);
    return out;
}

}  // namespace

const char* oserr_get_program_text(int32_t code) {
    static char buffer[256];
    int id = find(kProgram, code);
    return format(buffer, sizeof buffer, id ? id : kUnknown, code);
}

const char* oserr_get_text(int32_t code) {
    static char buffer[256];
    int id = find(kWindows, code);
    // The text then lies in oserr_get_program_text's buffer, so that function's next call
    // overwrites it.
    if (!id) return oserr_get_program_text(code);
    return format(buffer, sizeof buffer, id, code);
}
