// The program's start-up installs the path services of the system
// functions: a colon path argument reaches the file functions as a Windows
// path, and GetIconContents can ask where a media icon's file is.
#include "app/winmain.h"
#include "appfix.h"
#include "plugin/xfsp.h"
#include "script/sfpath.h"
#include "script/sfsvc.h"

namespace at {
namespace {

class ExtFileStartUp : public AppTest {};

TEST_F(ExtFileStartUp, TheFirstChainInstallsThePathHooks) {
    auto [code, text] = in_child([&](std::string* out) {
        char line[512] = "";
        const SfServices& s = evsf_services();
        const bool before = s.xfsp_value_to_local_path || s.xfsp_extfile_get_text;
        if (!init_early() || !init_subsystems(line)) return 9;
        ScriptValue v;
        ev_value_set_text(&v, "::DATA:A.TXT");
        char path[64] = {};
        sfpath_value_to_local(&v, path, sizeof path);
        ev_value_free(&v);
        *out = std::string(before ? "set before" : "unset before") + "|" + path + "|" +
               (s.xfsp_extfile_get_text == xfsp_icon_external_text ? "contents hook" : "no contents hook");
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, "unset before|..\\DATA\\A.TXT|contents hook");
}

}  // namespace
}  // namespace at
