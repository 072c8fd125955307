// The system menu under the host, driven by scripted input on the virtual
// clock: Alt+Space opens it, its "About..." item opens the about box, and
// the box goes by itself three seconds later while the piece's flow goes on.
#include <filesystem>

#include "e2efix.h"

namespace e2e {
namespace sysmenu_t {

class SystemMenuRun : public SnapshotRun {
public:
    SystemMenuRun() {
        fake_clock = "100000";
        input_script =
            "wait 1000\n"
            "key Alt+Space\n"
            "snap sysmenu\n"
            "key A\n"
            "snap about\n"
            "wait 2900\n"
            "snap still\n"
            "wait 200\n"
            "snap gone\n";
    }
    Surface shot(const char* name) {
        Surface s;
        EXPECT_TRUE(surface_load_png(s, shots + "/" + name + ".png")) << name;
        return s;
    }
};

TEST_F(SystemMenuRun, AltSpaceOpensTheSystemMenuAndItsAboutBoxClosesByItself) {
    tk::PieceFlow flow;
    flow.variables = {{"Before", 0}, {"Waited", 0}};
    flow.calcs = {"Before := 1", "Waited := SyncWait(8.0) + 1"};
    HostedRun run;
    std::string trace = run_calculations("sysmenu.l6r", "Menus", flow, &run);
    EXPECT_EQ(run.exit_code, 0);
    size_t menu = trace.find("snap sysmenu"), about = trace.find("snap about"), gone = trace.find("snap gone"),
           end = trace.find("  end 7");
    ASSERT_NE(menu, std::string::npos) << trace;
    ASSERT_NE(about, std::string::npos) << trace;
    ASSERT_NE(gone, std::string::npos) << trace;
    ASSERT_NE(end, std::string::npos) << trace;
    EXPECT_LT(menu, about);
    EXPECT_LT(about, gone);
    EXPECT_LT(gone, end) << "the flow goes on after the box has gone";
    // The system menu drops from the client's top-left corner, its first
    // item highlighted; the about box is centred on the 1024 x 768 screen
    // in the dark blue of its picture for three seconds, then gone.
    Surface m = shot("sysmenu"), a = shot("about"), s = shot("still"), g = shot("gone");
    ASSERT_FALSE(m.empty() || a.empty() || s.empty() || g.empty());
    const uint32_t highlight = 0xFF000080u, white = 0xFFFFFFFFu;
    EXPECT_EQ(m.at(60, 12), highlight);
    EXPECT_EQ(m.at(300, 300), white);
    EXPECT_EQ(a.at(60, 12), white) << "the menu has closed";
    EXPECT_NE(a.at(240, 130), white);
    EXPECT_EQ(s.at(240, 130), a.at(240, 130)) << "still there after 2.9 s";
    EXPECT_EQ(g.at(240, 130), white) << "gone after 3 s";
}

}  // namespace sysmenu_t
}  // namespace e2e
