// User code end to end: the built player runs calculations that call the
// test library on drive C, a sum and a greeting string, and saves what
// they answered.
#include <cstdlib>
#include <fstream>

#include "../media/usercode/uctables.h"
#include "script/evname.h"
#include "shell/str.h"
#include "tests/e2e/calcrun.h"
#include "tests/e2e/flipscan.h"

namespace e2e {
namespace usercode_t {

// The compiler's view of the piece's functions while the piece is built.
const std::vector<ucdtest::Fn>& functions() {
    static const std::vector<ucdtest::Fn> fns = {
        {1, "AddUp", "uc_sum", "LLL", "C:\\UCTEST.UCD"},
        {2, "Greet", "uc_greet", "SS", "C:\\UCTEST.UCD"},
    };
    return fns;
}
int find_function(const char* name) {
    for (const ucdtest::Fn& f : functions())
        if (str_compare_nocase(f.name.c_str(), name) == 0) return f.id;
    return 0;
}
int exists(int id) { return id >= 1 && id <= static_cast<int>(functions().size()); }
void arg_count(int id, int* min, int* max) { *min = *max = static_cast<int>(functions()[id - 1].proto.size()) - 1; }
uint8_t arg_kind(int, int) { return EV_ANY; }
int accepts_any(int) { return 0; }
const EvUserCode kBuilding = {find_function, nullptr, exists, arg_count, arg_kind, accepts_any, nullptr};

class UserCodeRun : public EndToEndTest {};

TEST_F(UserCodeRun, ACalculationCallsTheLibrary) {
    std::filesystem::copy_file(std::string(L6_BIN_DIR) + "/tests/usercode/uctest.ucd",
                               root + "/data/drive_c/UCTEST.UCD");
    const std::vector<CalcRow> rows = {
        {"total", "total := AddUp(40, 2)", "42"},
        {"hello", "hello := Greet(\"Lumora\")", "Hello, Lumora!"},
    };
    std::string trace;
    ev_set_user_code(&kBuilding);
    check_calculations(*this, "usercode", "User Code", rows, &trace, [](tk::IconTree& t) {
        ucdtest::tables_into(t, functions());
    });
    ev_set_user_code(nullptr);
    const std::string golden_path = std::string(L6_E2E_GOLDEN) + "/usercode.trace";
    if (std::getenv("L6_UPDATE_GOLDEN")) {
        std::ofstream(golden_path) << trace;
        FAIL() << "rewrote " << golden_path << "; look at it, then run again without L6_UPDATE_GOLDEN";
    }
    std::string golden = read_text(golden_path);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(trace, golden);
    EXPECT_EQ(trace.find("alert"), std::string::npos) << trace;
}

}  // namespace usercode_t
}  // namespace e2e
