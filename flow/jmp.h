// Jumps to other pieces: the running piece saves its run state, closes,
// and the target opens with its own user record file, optionally taking
// the values of some variables along.  A jump with return leaves a return
// point on the return stack, so that quitting the target reopens the
// caller where it was; a piece quit for good writes the stack into the
// resume file "RESUME.LM0" beside its user record file.  Every operation
// here runs from a deferred kernel request, never inside an expression.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/ev.h"
#include "script/sfsvc.h"
#include "shell/mem.h"

class FileSpec;

// Jump flags.
constexpr uint16_t JMP_RESTART = 1;   // restart the run state first
constexpr uint16_t JMP_BACK = 2;      // back to a caller: resume forced
constexpr uint16_t JMP_RETURN = 4;    // with return: the run is saved with force
constexpr uint16_t JMP_EXACT = 8;     // the named file only, no extension search

// Alert 28 and the variants the jump module shows.
constexpr int JMP_ALERT = 28;
constexpr int JMP_VARIANT_VARIABLES = 4;
constexpr int JMP_VARIANT_STACK = 5;

// Items of the return stack and of a return point.
constexpr uint16_t JMPSTK_DEPTH = 1;
constexpr uint16_t JMPSTK_FIRST = 100;   // return point n is item 100 + n
constexpr uint16_t JMPSTK_PIECE = 1, JMPSTK_RECORDS = 2, JMPSTK_VARIABLES = 3;

// A resume file larger than this is not a return stack.
constexpr int32_t JMPSTK_FILE_LIMIT = 1 << 20;

// One variable carried over a jump: its name and a value this list owns.
struct JmpVariable {
    std::string name;
    ScriptValue value;
};
using JmpVariables = std::vector<JmpVariable>;

// ---- jumps (jmp.cpp) ----
int jmp_to_piece(SfJumpRequest* request);
int jmp_return_to_caller(int restart);
void jmp_save_resume_file();
int jmp_make_resume_spec(FileSpec* spec);
// 0 with a new spec in *out when found, 2 when not.
int jmp_find_target(FileSpec* spec, FileSpec** out, int exact);
int jmp_file_exists(FileSpec* spec);
// The Open dialog "Where is %s?"; 1 with a new spec in *out when chosen.
int jmp_ask_for_file(const char* name, FileSpec** out);
// Installs the jump hooks of the system functions and the kernel's quit.
void jmp_install();

// ---- variables carried over (jmpvar.cpp) ----
// The running piece's variables whose whole names match one of the
// comma-separated patterns, then UserName, FirstName and, in a trusting
// run, OrigWorkingDirectory.  0, or 8 out of memory (the list then empty).
int jmp_capture_variables(const char* patterns, JmpVariables* list);
// Assigns each to the variable of that name in the running piece, then
// empties the list.
void jmp_restore_variables(JmpVariables* list);
void jmp_free_variables(JmpVariables* list);
// The patterns of a variable list text: split at commas, the blanks after
// a comma skipped.
std::vector<std::string> jmp_split_patterns(const char* text);
// 1 when the pattern matches the whole name ("*", "?", "\" escapes, any case).
int jmp_name_matches(const char* pattern, const char* name);

// ---- the return stack (jmpstk.cpp) ----
int jmpstk_push(FileSpec* piece, FileSpec* records, const char* variables);
int jmpstk_pop(FileSpec** piece, FileSpec** records, char* variables, int size);
int jmpstk_is_empty();
int jmpstk_depth();
int jmpstk_write_file(FileSpec* spec);
int jmpstk_read_file(FileSpec* spec);
int jmpstk_peek_file(FileSpec* spec, FileSpec** piece);
// The resume file's content as a stack block, 0 when it cannot be read or
// is not a well-formed return stack.
MemHandle jmpstk_load_file(FileSpec* spec);
// The same checks on bytes already read: 1 when they form a return stack.
int jmpstk_check(const uint8_t* data, uint32_t size);
void jmpstk_free();

// ---- other programs (jmprun.cpp) ----
// The shell's numbers: started, no such file, no way to run it, and
// started by the fallback.
constexpr int JMPRUN_STARTED = 42, JMPRUN_NOT_FOUND = 2, JMPRUN_NO_ASSOCIATION = 31, JMPRUN_FALLBACK = 33;

// A run request: Windows paths as the piece gave them (empty: none).
struct JmpRunRequest {
    std::string program, document;
    bool has_document = false;
    bool print = false;          // JumpPrintReturn
    bool keep_running = false;   // the "Return" forms
};

// Posts the request for the end of the kernel step and ends the running
// expression; 1 when posted.
int jmp_post_run(const char* program, const char* document, int print, int keep_running);
void jmp_run_request(JmpRunRequest* request);
int jmp_run_external(const JmpRunRequest* request);
int jmp_is_program(const JmpRunRequest* request);
int jmp_winexec_fallback(const JmpRunRequest* request);
// "Where is %s?" for a program or document; 1 with its path in *path.
int jmp_locate_program(const char* name, std::string* path);
// The handlers of JumpOut, JumpOutReturn and JumpPrintReturn.
void jmprun_install();

// ---- stored references (jmpfsp.cpp) ----
int jmpfsp_store_refs(MemHandle list, FileSpec* piece, FileSpec* records);
int jmpfsp_load_refs(MemHandle list, FileSpec** piece, FileSpec** records);
// 1 when the bytes are a stored file reference that gives a spec.
int jmpfsp_check_ref(const uint8_t* data, uint32_t size);
