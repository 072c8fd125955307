// Tracking end to end: the built player runs calculations that read a
// tracking variable and call tracking functions with no tracking plug-in
// installed.  The alert (traced) has no one to answer it, so it is closed as
// "Don't Show Further Errors"; the calls give "" and 0 and the flow runs
// to its end.
#include "tests/e2e/calcrun.h"

namespace e2e {
namespace cmi_t {

class CmiEndToEnd : public EndToEndTest {};

TEST_F(CmiEndToEnd, TrackingWithoutAPluginRunsToTheEnd) {
    std::string trace;
    check_calculations(*this, "tracked", "Tracked",
                     {
                         {"u", "u := CMIUserName ^ \"|\"", "|"},
                         {"s", "s := CMIGetScore() + 5", "5"},
                         {"t", "t := \"<\" ^ CMIGetStatus() ^ \">\"", "<>"},
                         {"p", "CMIPassed := 1\rp := CMIPassed + 2", "2"},
                         {"z", "z := \"end\"", "end"},
                     },
                     &trace);
    EXPECT_NE(trace.find("  end 7"), std::string::npos);
    // Shown once: its answer turns the error alerts off for the run.
    size_t first = trace.find("alert 274 variant 1");
    ASSERT_NE(first, std::string::npos) << trace;
    EXPECT_EQ(trace.find("alert 274", first + 1), std::string::npos) << trace;
}

}  // namespace cmi_t
}  // namespace e2e
