// The QuickTime option: decided once from the settings value, "no" in any
// case turning it off, anything else starting the (absent) component.
#include "app/winmain.h"
#include "appfix.h"
#include "shell/ini.h"

namespace qtopt_test_t {

using namespace at;

class QuickTimeOption : public AppTest {
protected:
    void TearDown() override {
        quicktime_option_reset();
        AppTest::TearDown();
    }
};

TEST_F(QuickTimeOption, SettingsValueDecidesOnce) {
    struct Case {
        const char* value;   // null: no key written
        int state;
    } cases[] = {
        {nullptr, 2}, {"", 2}, {"no", 1}, {"NO", 1}, {"No", 1}, {"yes", 2}, {"0", 2}, {"no ", 1}, {"none", 2}, {"n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        ASSERT_EQ(ini_write_string("Options", "QuickTime", c.value), 1);
        quicktime_option_reset();
        init_quicktime_option();
        EXPECT_EQ(quicktime_option_state(), c.state);
        // Decided once per process: a new value is not read again.
        ASSERT_EQ(ini_write_string("Options", "QuickTime", c.state == 1 ? "yes" : "no"), 1);
        init_quicktime_option();
        EXPECT_EQ(quicktime_option_state(), c.state);
        quit_quicktime_option();
        EXPECT_EQ(quicktime_option_state(), c.state);
    }
}

}  // namespace qtopt_test_t
