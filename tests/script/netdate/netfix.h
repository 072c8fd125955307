// The function table with the network and date handlers over a running
// piece (so IOStatus has a store), with alert boxes answered "Continue" and
// recorded, for calls made without a web host.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "script/sfdate.h"
#include "script/sfnet.h"
#include "script/svid.h"
#include "shell/msg.h"
#include "tests/flow/kernel/kernfix.h"
#include "tests/script/strfn/sffix.h"

namespace sfnd {

// Sets the time zone (a POSIX rule, so no zone files are read); null
// removes TZ.
inline void use_zone(const char* tz) {
    if (tz)
        setenv("TZ", tz, 1);
    else
        unsetenv("TZ");
    tzset();
}

// Ends every alert at once with its first button.
inline void end_alert(pf::HWND dlg, const pf::UiShown&, void*) { pf::EndDialog(dlg, 1); }

class NetDateFixture : public kerntest::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();   // it points the environment at its own folders
        ASSERT_TRUE(kerntest::alerts_up());
        pf::ui_set_modal_hook(end_alert, nullptr);
        sfnet_init_symbols();   // the table was built before the symbols existed
        sfstr_install();
        sfmath_install();
        sfnet_install();
        sfdate_install();
        tk::IconTree t = tree();
        start(t);
        const char* tz = std::getenv("TZ");
        saved_tz_ = tz ? tz : "";
        had_tz_ = tz != nullptr;
    }
    void TearDown() override {
        use_zone(had_tz_ ? saved_tz_.c_str() : nullptr);
        KernelTest::TearDown();
        kerntest::alerts_down();
    }
    static SfResult run(int id, const std::vector<SfArg>& args) { return sf_run(id, args); }
    static int32_t io_status() {
        ScriptValue v;
        exvar_get_value(0, SVID_IOStatus, 0, &v);
        return ev_type(&v) == EV_INT ? ev_get_int(&v) : -99999;
    }
    // The alert texts shown since the last call.
    static std::vector<std::string> alerts() {
        std::vector<std::string> texts;
        for (const pf::UiShown& s : pf::ui_shown()) texts.push_back(s.item_text(MSG_ITEM_TEXT));
        pf::ui_clear_shown();
        return texts;
    }

private:
    std::string saved_tz_;
    bool had_tz_ = false;
};

}  // namespace sfnd
