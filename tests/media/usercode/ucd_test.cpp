// Calling user code: each type letter's argument and result, defaults for
// missing arguments, string results and their damage, libraries found,
// twinned, mapped, redirected, refused and reported.
#include "script/evrun.h"
#include "ucdfix.h"

namespace ucd_test_t {

using namespace ucdtest;

class UserCode : public UserCodeTest {
protected:
    void SetUp() override {
        UserCodeTest::SetUp();
        open_with(all_functions());
    }
};

TEST_F(UserCode, EachLetterPushesAndTakesItsValue) {
    struct Case {
        const char* function;
        ScriptValue arg;
        int32_t want;
    };
    const Case cases[] = {
        {"rb", integer(0x1FE), 0xFE},          // the result's low byte, unsigned
        {"rc", integer(0x180), -128},          // signed
        {"ri", integer(0x18000), -32768},      // low 16 bits, signed
        {"rw", integer(0x18000), 0x8000},      // unsigned
        {"rl", integer(-5), -5},
        {"ru", integer(-1), -1},               // 32 bits as they come
        {"ab", integer(0x1FF), 0xFF},          // B pushes its low byte zero-extended
        {"ac", integer(0x1FF), -1},            // C sign-extended
        {"ps", text("hello"), 5},              // P: a string as its text
        {"pi", integer(-2), -1},               // P: an integer sign-extended
        {"aa", integer(0), 20001},             // A: the 20-byte runtime record first
        {"rl", real(7.9), 7},                  // converted by the letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        ScriptValue r = call(c.function, {c.arg});
        ASSERT_EQ(ev_type(&r), EV_INT);
        EXPECT_EQ(ev_get_int(&r), c.want);
    }
    ScriptValue d = call("dd", {real(3.0)});
    ASSERT_EQ(ev_type(&d), EV_REAL);
    EXPECT_EQ(ev_get_real(&d), 1.5);
    ScriptValue f = call("ff", {real(5.0)});
    ASSERT_EQ(ev_type(&f), EV_REAL);
    EXPECT_EQ(ev_get_real(&f), 2.5);
    ScriptValue p = call("pr", {});
    EXPECT_EQ(static_cast<uint32_t>(ev_get_int(&p)), 0x87654321u);   // P's result: its low 32 bits
    ScriptValue v = call("vv", {});
    ASSERT_EQ(ev_type(&v), EV_INT);
    EXPECT_EQ(ev_get_int(&v), 0);
    ScriptValue t = call("touched", {});
    EXPECT_EQ(ev_get_int(&t), 1);
    ScriptValue s = call("greet", {text("Ada Lovelace")});
    EXPECT_EQ(take_text(&s), "Hello, Ada Lovelace!");
    EXPECT_TRUE(shown().empty());
}

TEST_F(UserCode, MissingArgumentsGetDefaultsAndExtraOnesAreDropped) {
    ScriptValue one = call("ls", {integer(1)});
    EXPECT_EQ(ev_get_int(&one), 100);   // an empty string second
    ScriptValue three = call("ls", {integer(7), text("abc"), integer(9)});
    EXPECT_EQ(ev_get_int(&three), 703);
    ScriptValue none = call("dd", {});
    EXPECT_EQ(ev_get_real(&none), 0.0);
    EXPECT_TRUE(shown().empty());
    // Without a library to call, a wrong count is reported with the icon's title.
    ScriptValue r = call("nolib", {integer(1)});
    EXPECT_EQ(ev_get_int(&r), -12345);   // left as it was
    EXPECT_EQ(variants(), std::vector<int>{6});
    EXPECT_NE(shown().back().text.find("in icon \"C7\""), std::string::npos) << shown().back().text;
}

TEST_F(UserCode, StringResultsAreCheckedThroughTheHostInterface) {
    ScriptValue longest = call("unended", {integer(30001)});
    std::string t = take_text(&longest);
    EXPECT_EQ(t.size(), 30000u);
    EXPECT_EQ(t.find_first_not_of('x'), std::string::npos);
    ScriptValue shorter = call("unended", {integer(10)});
    EXPECT_EQ(take_text(&shorter), std::string(9, 'x'));
    // A number user code never got from the host, and one of the player's
    // own blocks, are both bad handles; neither is read nor freed.
    ScriptValue bad = call("handle", {integer(0xDEAD)});
    EXPECT_EQ(take_text(&bad), "");
    MemHandle mine = mem_alloc_copy("player's", 9);
    ScriptValue theirs = call("handle", {integer(static_cast<int32_t>(mine))});
    EXPECT_EQ(take_text(&theirs), "");
    ScriptValue size = call("sizeof", {integer(static_cast<int32_t>(mine))});
    EXPECT_EQ(ev_get_int(&size), 0);
    EXPECT_EQ(mem_get_size(mine), 9);
    mem_free(mine);
    EXPECT_EQ(variants(), (std::vector<int>{9, 10, 8, 8}));
    EXPECT_NE(shown()[0].text.find("truncated to 30000 bytes"), std::string::npos) << shown()[0].text;
    EXPECT_NE(shown()[2].text.find("function handle."), std::string::npos) << shown()[2].text;
}

TEST_F(UserCode, DontShowFurtherErrorsSilencesUntilReset) {
    answer() = 2;
    call("nowhere", {});
    answer() = 1;
    call("nowhere", {});
    call("lost", {});
    EXPECT_EQ(variants(), std::vector<int>{7});
    ucd_reset_reports();
    call("nowhere", {});
    EXPECT_EQ(variants(), (std::vector<int>{7, 7}));
}

TEST_F(UserCode, LibrariesAreFoundMappedAndRedirected) {
    struct Case {
        const char* function;
        std::vector<ScriptValue> args;
        int32_t want;
    };
    const Case cases[] = {
        {"twin", {}, 32},                              // TWIN.UCD is missing: TWIN.U32
        {"ord", {}, 5005},                             // "@5": ordinal_5
        {"mapped", {integer(4)}, 12},                  // DLL_HEADER_1 maps it to uc_mapped_impl
        {"hdrfn", {integer(6), integer(7)}, 42},       // its prototype from its own header
        {"elsewhere", {integer(1)}, 1001},             // its header sends it to UCOTHER.UCD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        ScriptValue r = call(c.function, c.args);
        ASSERT_EQ(ev_type(&r), EV_INT);
        EXPECT_EQ(ev_get_int(&r), c.want);
    }
    EXPECT_TRUE(shown().empty());
    char name[64];
    EXPECT_EQ(ucd_function_name_by_id(OPEN_PIECE_SLOT, name, sizeof name, 24), 0);
    EXPECT_STREQ(name, "mapped");
    MemHandle proto = ucd_get_prototype(OPEN_PIECE_SLOT, id_of("hdrfn"));
    ASSERT_NE(proto, 0u);
    EXPECT_STREQ(static_cast<const char*>(mem_lock(proto)), "LLL");
    mem_unlock(proto);
    mem_free(proto);
    EXPECT_EQ(ucd_get_stored_prototype(OPEN_PIECE_SLOT, id_of("hdrfn")), 0u);
}

TEST_F(UserCode, FailuresReportTheirVariants) {
    // A 32-bit ELF in place of a library of this build.
    std::vector<uint8_t> other = {0x7F, 'E', 'L', 'F', 1};
    other.resize(64, 0);
    write_file("FOREIGN.UCD", other);
    struct Case {
        const char* function;
        int variant;
        const char* says;
    };
    const Case cases[] = {
        {"nowhere", 7, "no entry point named \"uc_nothing\""},
        {"lost", 2, "(NONE.UCD)"},
        {"foreign", 11, "native 64 bit dll on this platform (FOREIGN.UCD)"},
        {"url", 2, "(remote.ucd)"},
        {"broken", 4, "may be damaged"},       // its header ends past its object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        shown().clear();
        ScriptValue r = call(c.function, {});
        EXPECT_EQ(ev_get_int(&r), -12345);
        ASSERT_EQ(variants(), std::vector<int>{c.variant});
        EXPECT_NE(shown()[0].text.find(c.says), std::string::npos) << shown()[0].text;
    }
    // A URL is never loaded from, even when it names a file that exists.
    FileSpec* url = nullptr;
    ASSERT_EQ(fsp_new_url_from_text(("file://" + host("UCTEST.UCD")).c_str(), &url), 0);
    EXPECT_EQ(ucd_load_library(url), 0u);
    fsp_release(url);
    shown().clear();
    ScriptValue r = call("badresult", {});
    EXPECT_EQ(ev_get_int(&r), -12345);   // a result no call takes: not called
    ScriptValue t = call("touched", {});
    EXPECT_EQ(ev_get_int(&t), 0);
    EXPECT_TRUE(shown().empty());
}

TEST_F(UserCode, NonTrustingRunsCallNothing) {
    inet_test_set_trust_mode(1);
    ScriptValue r = call("vv", {});
    EXPECT_EQ(ev_get_int(&r), -12345);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].number, 240);
    EXPECT_EQ(shown()[0].variant, 10);
    // Nor is a library loaded for a prototype the piece does not store.
    EXPECT_EQ(ucd_get_prototype(OPEN_PIECE_SLOT, id_of("hdrfn")), 0u);
    inet_test_set_trust_mode(0);
    ScriptValue t = call("touched", {});
    EXPECT_EQ(ev_get_int(&t), 0);
}

TEST_F(UserCode, TheCompilerSeesCountsClassesAndNames) {
    ucd_install();
    const EvUserCode* uc = ev_user_code();
    ASSERT_NE(uc, nullptr);
    EXPECT_EQ(uc->find_function("ADDUP"), 18);
    EXPECT_EQ(uc->find_function("nosuch"), 0);
    int min = -1, max = -1;
    uc->arg_count(18, &min, &max);
    EXPECT_EQ(min, 2);
    EXPECT_EQ(max, 2);
    uc->arg_count(17, &min, &max);   // "A" is not an argument the script gives
    EXPECT_EQ(max, 1);
    uc->arg_count(15, &min, &max);   // "V": none
    EXPECT_EQ(max, 0);
    EXPECT_EQ(uc->arg_kind(19, 0), EV_INT);
    EXPECT_EQ(uc->arg_kind(19, 1), EV_STRING);
    EXPECT_EQ(uc->arg_kind(9, 0), EV_REAL);
    EXPECT_EQ(uc->accepts_any(19), 0);
    EXPECT_EQ(ucd_get_arg_type(0, OPEN_PIECE_SLOT, 19, 2), 255);
    EXPECT_EQ(ucd_function_kind(1), 1);
    EXPECT_EQ(ucd_function_kind(0x2FFF), 1);
    EXPECT_EQ(ucd_function_kind(31000), 2);
    EXPECT_EQ(ucd_function_kind(0x3000), 0);
    int count = 0;
    EXPECT_EQ(ucd_get_arg_count(0, OPEN_PIECE_SLOT, 999, &count), 42);
    // An expression calls user code as it calls a system function, with
    // the count its prototype fixes.
    MemHandle block = 0;
    int32_t size = 0;
    int pos = 0, len = 0;
    EXPECT_NE(evp_compile(id(7), "addup(40)", &block, &size, 0, 0, 0, &pos, &len), 0);
    ASSERT_EQ(evp_compile(id(7), "greet(\"Bo\") ^ addup(40, 2)", &block, &size, 0, 0, 0, &pos, &len), 0);
    ScriptValue r;
    ev_value_clear(&r);
    const auto* code = static_cast<const uint8_t*>(mem_lock(block));
    EXPECT_EQ(ev_run_block(id(7), code, static_cast<uint32_t>(size), &r, 0), 0);
    mem_unlock(block);
    mem_free(block);
    EXPECT_EQ(take_text(&r), "Hello, Bo!42");
    EXPECT_TRUE(shown().empty());
}

TEST_F(UserCode, LibrariesStayLoadedUntilThePieceCloses) {
    call("vv", {});
    call("vv", {});
    ScriptValue t = call("touched", {});
    EXPECT_EQ(ev_get_int(&t), 2);
    ucd_unload_all();
    ScriptValue again = call("touched", {});
    EXPECT_EQ(ev_get_int(&again), 0);   // loaded afresh
}

}  // namespace ucd_test_t
