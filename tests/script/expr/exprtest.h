// Shared fixture of the expression tests: the function and variable
// tables, a small variable store standing in for the real one, and a
// readable listing of compiled blocks.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "script/ev.h"
#include "script/evblk.h"
#include "script/evname.h"
#include "script/evp.h"

namespace exprtest {

// User variables of the double: name -> id, ids below the system range.
struct VarStore {
    std::map<std::string, int> ids;
    std::map<int, ScriptValue> values;
    std::vector<std::string> runtime;   // names also known as run-time variables
    NodeId last_icon = 0;               // the "@" icon of the last read or write
    int taken = 0;                      // values the store took as they were
};
VarStore& store();
const EvVariableStore* store_table();

struct Compiled {
    int error = 0;
    int pos = 0;
    int len = 0;
    std::vector<uint8_t> bytes;
};
Compiled compile(const std::string& text, int statement_mode, char decimal = '.', char list_sep = ',');
// "op operand|op operand|..." with constants shown by content: variables by
// name, texts quoted, calls as count:id.
std::string listing(const std::vector<uint8_t>& block);
std::string text_of(const std::vector<uint8_t>& block);

// True when the suite runs on the interpreter's reference path.
bool reference_run();

class ExprTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int live_ = 0;
};

}  // namespace exprtest
