// The calculator's expressions and variables in a running piece: its
// `eval` and `setvar` methods reach the piece through the piece access
// class, called from Calculation icons that the flow kernel runs.
#include <string>
#include <vector>

#include "../../flow/kernel/kernfix.h"
#include "qpluxfix.h"
#include "script/exvar.h"

namespace calcrun_test_t {

using namespace kerntest;

// Variables of the piece, in the order of their ids (1 up).
enum { N = 1, M, OBJ, GOT, R, S, Q };

class QpluxPiece : public KernelTest {
protected:
    void SetUp() override {
        vars = {{"n", 0}, {"m", 0}, {"obj", 0}, {"got", 0}, {"r", 0}, {"s", 0}, {"q", 0}};
        KernelTest::SetUp();
        ASSERT_TRUE(alerts_up());
        qpluxtest::g_alerts.clear();
        msg_set_shown_fn([](int number, int variant) { qpluxtest::g_alerts.push_back({number, variant}); });
        // Started without trust, the host keeps no cache file.
        inet_test_set_trust_mode(1);
        ASSERT_EQ(vea_register_builtin_provider(tp_calc_DllGetClassObject, tp_calc_DllGetInterface,
                                                tp_calc_DllGetClassForm, tp_calc_DllCanUnloadNow,
                                                tp_calc_DllGetClassInfo),
                  VEA_OK);
        ASSERT_EQ(vea_start_host(), VEA_OK);
        qpluxtest::load_registrations();
        ASSERT_EQ(qplux_find_plugin("tcalc", nullptr), VEA_OK);
        inet_test_set_trust_mode(0);
    }
    void TearDown() override {
        qplux_forget_all(0);
        vea_stop_host();
        vea_clear_builtin_providers();
        EXPECT_EQ(tp_calc_live(), 0) << "calculators left";
        inet_test_set_trust_mode(-1);
        msg_set_shown_fn(nullptr);
        alerts_down();
        KernelTest::TearDown();
    }

    // Runs the Calculation icons one after another on the root's flowline.
    void run_calcs(const std::vector<std::string>& codes) {
        tk::IconTree t = tree();
        uint16_t number = 2;
        for (const std::string& code : codes) calc(t, number++, 1, code);
        start(t);
        run();
    }
    std::string text(int variable) {
        ScriptValue v;
        exvar_get_value(1u << 16, variable, 0, &v);
        std::string s = exvar_lock_text(&v);
        exvar_unlock_text(&v);
        ev_value_free(&v);
        return s;
    }
};

TEST_F(QpluxPiece, EvalRunsTheTextInTheRunningPieceAndHandsBackItsValue) {
    run_calcs({"obj := NewObject(\"tcalc\", 0)", "n := 6", "m := 1", "got := CallObject(obj, \"eval\", \"n * 7\")",
               "s := CallObject(obj, \"eval\", \"got + m * 2\")",
               // The calculator evaluates expressions, not statements: an
               // assignment does not compile, and the call gives nothing.
               "r := 5", "r := CallObject(obj, \"eval\", \"m := n + 1\")", "q := CallObject(obj, \"eval\", \"n + (\")"});
    EXPECT_NE(var(OBJ), 0);
    EXPECT_EQ(var(GOT), 42);
    EXPECT_EQ(var(S), 44) << "the second text read what the first call stored";
    EXPECT_EQ(text(R), "");
    EXPECT_EQ(var(M), 1);
    EXPECT_EQ(text(Q), "");
    EXPECT_TRUE(qpluxtest::g_alerts.empty());
}

TEST_F(QpluxPiece, SetvarAssignsMakesAndRefuses) {
    run_calcs({"obj := NewObject(\"tcalc\", 0)", "r := CallObject(obj, \"setvar\", \"m\", 9)",
               "n := CallObject(obj, \"setvar\", \"fresh\", 5)", "got := CallObject(obj, \"eval\", \"fresh * 2\")",
               "CallObject(obj, \"setvar\", \"s\", \"two words\")",
               "q := CallObject(obj, \"setvar\", \"FileName\", 1)"});
    EXPECT_EQ(var(R), 0);
    EXPECT_EQ(var(M), 9);
    // A name the piece does not have is made as a run-time variable.
    EXPECT_EQ(var(N), 0);
    EXPECT_EQ(var(GOT), 10);
    EXPECT_EQ(text(S), "two words");
    // A system variable that may not be assigned: the refusal is the result.
    EXPECT_EQ(var(Q), static_cast<int32_t>(0x8004136Fu));
    EXPECT_TRUE(qpluxtest::g_alerts.empty());
}

}  // namespace calcrun_test_t
