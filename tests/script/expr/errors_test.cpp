// Messages of expression error codes.
#include <string>

#include "exprtest.h"
#include "script/everr.h"
#include "shell/mem.h"

namespace {

using exprtest::ExprTest;

std::string message(int code, const char* source = nullptr, int offset = 0, int length = 0) {
    MemHandle h = ev_error_text(code, source, offset, length);
    if (!h) return "<none>";
    std::string s(static_cast<const char*>(mem_lock(h)));
    mem_unlock(h);
    mem_free(h);
    return s;
}

TEST_F(ExprTest, ErrorTexts) {
    struct Case {
        int code;
        const char* source;
        int offset, length;
        const char* expected;
    };
    // Offset and length cut the quoted name out of `source`. A length past the end is clipped: 40
    // characters from offset 2 of "x $" give just '$'. A length of 0 quotes an empty name.
    const Case cases[] = {
        {0, nullptr, 0, 0, ""},
        {35, nullptr, 0, 0, ""},
        {57, nullptr, 0, 0, ""},
        {5, nullptr, 0, 0, "Syntax error."},
        {-4, nullptr, 0, 0, "An internal error -4 occurred."},
        {65, "abc", 0, 3, "An internal error 65 occurred."},
        {22, "Score := 1", 0, 5, "Variable 'Score' is not defined."},
        {21, "x := Foo(1)", 5, 3, "Function 'Foo()' is not defined."},
        {4, "x $", 2, 40, "Unknown operator '$'."},
        {22, "abc", 0, 0, "Variable '' is not defined."},
        {64, nullptr, 0, 0, "The target cannot find the command in the command list."},
    };
    for (const Case& c : cases) EXPECT_EQ(message(c.code, c.source, c.offset, c.length), c.expected) << c.code;

    // An overlong name must be shortened, not overrun the message: 1000 characters go in, at most
    // 409 come out, and the start stays intact.
    std::string longer(1000, 'n');
    std::string m = message(22, longer.c_str(), 0, 1000);
    EXPECT_LE(m.size(), 409u);
    EXPECT_EQ(m.rfind("Variable 'nnnn", 0), 0u);
}

// A compile error's place gives the offending text of the message.
TEST_F(ExprTest, CompileErrorsReadAsMessages) {
    std::string text = "x := Nosuch + 1";
    exprtest::Compiled c = exprtest::compile(text, 1);
    ASSERT_EQ(c.error, 22);
    EXPECT_EQ(message(c.error, text.c_str(), c.pos, c.len), "Variable 'Nosuch' is not defined.");
}

}  // namespace
