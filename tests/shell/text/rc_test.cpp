// The string table compiler and the compiled table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "resources/rc.h"

namespace {

class RcGen : public ::testing::Test {
protected:
    std::string in_, out_;
    void SetUp() override {
        std::string base = ::testing::TempDir() + "l6rc_" + std::to_string(::getpid());
        in_ = base + ".txt";
        out_ = base + ".cpp";
    }
    void TearDown() override {
        std::remove(in_.c_str());
        std::remove(out_.c_str());
    }
    // Runs the compiler on the text; its exit status.
    int run(const std::string& text) {
        std::ofstream(in_, std::ios::binary) << text;
        std::string cmd = std::string(L6_BIN_DIR) + "/resources/l6rcgen " + in_ + " " + out_ + " 2>/dev/null";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string output() {
        std::ifstream f(out_, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

TEST_F(RcGen, RejectsDamagedEntries) {
    const char* bad[] = {
        "7 a\n7 b\n",        // id given twice
        "70000 x\n",         // id too large
        "x7 a\n",            // no id
        "7 a\\q\n",          // unknown escape
        "7 a\\x4\n",         // short hex escape
        "7 a\\x00b\n",       // NUL inside a string
        "7 a\\\n",           // backslash at the end
        "7a\n",              // no blank after the id
    };
    for (const char* text : bad) EXPECT_NE(run(text), 0) << text;
}

TEST_F(RcGen, EscapesBecomeBytes) {
    ASSERT_EQ(run("# comment\n\n12\t\\sx\\ty\\x81\\x40\\\\\"?1\r\n3 \n"), 0);
    std::string cpp = output();
    // Non-printable bytes, quotes, '?' and backslashes are written as octal.
    EXPECT_NE(cpp.find("{3, 0, \"\"}"), std::string::npos) << cpp;
    EXPECT_NE(cpp.find("{12, 10, \" x\\011y\\201@\\134\\042\\0771\"}"), std::string::npos) << cpp;
}

TEST(Rc, CompiledTableIsSortedAndFound) {
    size_t n = 0;
    const RcString* all = rc_strings(&n);
    ASSERT_GT(n, 0u);
    for (size_t i = 1; i < n; ++i) EXPECT_LT(all[i - 1].id, all[i].id);
    const RcString* s = rc_find_string(1433);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->text, s->length), "Return");
    EXPECT_EQ(rc_find_string(6), nullptr);
}

}  // namespace
