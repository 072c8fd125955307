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
#include "tests/common/golden.h"

namespace e2e {
namespace usercode_t {

// The compiler's view of the piece's functions while the piece is built.
const std::vector<ucdtest::Fn>& functions() {
    static const std::vector<ucdtest::Fn> fns = {
        {1, "AddUp", "uc_sum", "LLL", "C:\\UCTEST.UCD"},
        {2, "Greet", "uc_greet", "SS", "C:\\UCTEST.UCD"},
        {3, "MakeChart", "uc_make_chart", "LAL", "C:\\UCTEST.UCD"},
    };
    return fns;
}
int find_function(const char* name) {
    for (const ucdtest::Fn& f : functions())
        if (str_compare_nocase(f.name.c_str(), name) == 0) return f.id;
    return 0;
}
int exists(int id) { return id >= 1 && id <= static_cast<int>(functions().size()); }
// The arguments a script gives: the letters after the result, less "A".
void arg_count(int id, int* min, int* max) {
    const std::string& p = functions()[id - 1].proto;
    *min = *max = static_cast<int>(p.size()) - 1 - (p.size() > 1 && p[1] == 'A' ? 1 : 0);
}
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

// A library the piece names without a folder is looked for from the
// piece's own folder (then along the search path), never from the folder
// the player happened to be started in.
TEST_F(UserCodeRun, ALibraryNamedWithoutAFolderIsFoundBesideThePieceOnly) {
    const std::vector<ucdtest::Fn> bare = {{1, "AddUp", "uc_sum", "LLL", "UCTEST.UCD"}};
    const std::string library = std::string(L6_BIN_DIR) + "/tests/usercode/uctest.ucd";
    const std::string start = root + "/start";
    std::filesystem::create_directories(start);
    struct Case {
        const char* name;
        bool beside_piece;   // else only in the folder the player starts in
    };
    for (const Case& c : {Case{"beside the piece", true}, Case{"only where the player starts", false}}) {
        SCOPED_TRACE(c.name);
        const std::string beside = served + "/UCTEST.UCD", started = start + "/UCTEST.UCD";
        std::filesystem::remove(beside);
        std::filesystem::remove(started);
        std::filesystem::copy_file(library, c.beside_piece ? beside : started);
        tk::PieceFlow flow{{{"total", 0}}, {"total := AddUp(40, 2)"}};
        tk::PieceOptions o;
        o.title = "Bare";
        ev_set_user_code(&kBuilding);
        tk::IconTree t = tk::tk_flow_piece_tree(o, flow);
        ev_set_user_code(nullptr);
        ucdtest::tables_into(t, bare);
        const std::filesystem::path was = std::filesystem::current_path();
        std::filesystem::current_path(start);
        const std::string trace = run_piece_to_end("bare.l6r", "Bare", tk::tk_store_build(tk::tk_tree_image(t, false)));
        std::filesystem::current_path(was);
        const std::vector<std::string> texts = resume_texts("C:\\BARE.L6R", "C:\\SAVES\\bare.rec", 1);
        ASSERT_EQ(texts.size(), 1u);
        if (c.beside_piece) {
            EXPECT_EQ(texts[0], "42");
            EXPECT_EQ(trace.find("alert"), std::string::npos) << trace;
        } else {
            EXPECT_NE(texts[0], "42") << "never loaded from the starting folder";
            EXPECT_NE(trace.find("alert 115"), std::string::npos) << trace;
        }
        std::filesystem::remove(saves("bare.rec"));
    }
}

class UserCodeDrawing : public SnapshotRun {};

// A calculation asks the library for a display object, which the drawing
// library's entry point paints into the presentation.
TEST_F(UserCodeDrawing, ALibraryDrawsItsDisplayObject) {
    for (const char* lib : {"uctest.ucd", "ucdraw.ucd"}) {
        std::string upper = lib;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        std::filesystem::copy_file(std::string(L6_BIN_DIR) + "/tests/usercode/" + lib, root + "/data/drive_c/" + upper);
    }
    tk::PieceFlow flow{{{"chart", 0}, {"done", 0}}, {"chart := MakeChart(40)", "done := 1"}};
    tk::PieceOptions o;
    o.title = "Chart";
    o.background = 0xFFFFFF;
    ev_set_user_code(&kBuilding);
    tk::IconTree t = tk::tk_flow_piece_tree(o, flow);
    ev_set_user_code(nullptr);
    ucdtest::tables_into(t, functions());
    t.find(8)->title = "snap chart";
    const std::string trace = run_piece_to_end("chart.l6r", "Chart", tk::tk_store_build(tk::tk_tree_image(t, false)));
    EXPECT_EQ(trace.find("alert"), std::string::npos) << trace;
    const Surface shot = load("chart");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot.at(60, 60), pixel_from_colorref(RGB(255, 0, 0))) << "the left half in the data's colour";
    EXPECT_EQ(shot.at(180, 100), pixel_from_colorref(RGB(0, 0, 255))) << "the right half";
    EXPECT_EQ(shot.at(20, 20), pixel_from_colorref(RGB(255, 255, 255))) << "the background around it";
    EXPECT_EQ(shot.at(210, 60), pixel_from_colorref(RGB(255, 255, 255)));
    golden::check(shot, std::string(L6_E2E_GOLDEN) + "/usercode_chart.png", L6_BIN_DIR);
}

}  // namespace usercode_t
}  // namespace e2e
