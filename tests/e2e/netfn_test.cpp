// Network and date functions end to end: the built player runs a flowline
// of calculations that ask the stand-in host about a served file, start a
// background download and poll it, and show a page; the user record file
// holds what they answered.  Under a non-trusting host the file: URL
// questions and the download are refused, each with its alert, in order;
// such a run writes no record file, so a last page request carries the
// variables' values out to the host.
#include <sys/stat.h>
#include <utime.h>

#include "tests/e2e/e2efix.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace netfn_t {

struct Expect {
    const char* name;
    std::string calc;
    const char* trusting;   // the saved value after a trusting run
    const char* refusing;   // ... after a non-trusting one
    int variant;            // the refusal's variant of alert 240, 0 for none
};

class NetFunctionsTest : public EndToEndTest {
protected:
    std::string url;
    std::vector<Expect> calls;

    void SetUp() override {
        EndToEndTest::SetUp();
        std::string file = served + "/data.txt";
        write_bytes(file, std::vector<uint8_t>(1234, 'x'));
        struct utimbuf t{86400, 86400};   // 1970-01-02 00:00 UTC
        ASSERT_EQ(utime(file.c_str(), &t), 0);
        url = hfile_url(file);
        // A refused download answers -9; polling that id finds no download
        // in the host, which answers 100 as a host that does not answer.
        calls = {
            {"nsize", "nsize := NetFileSize(\"" + url + "\")", "1234", "-1", 18},
            {"nday", "nday := NetLastModDate(\"" + url + "\", 30, 1)", "25569", "-1", 19},
            {"nid", "nid := NetDownloadBackground(\"" + url + "\")", "1", "-9", 16},
            {"npc", "npc := NetPercentDone(nid)", "100", "100", 0},
            {"npage", "npage := GoToNetPage(\"" + url + "\", \"_blank\")", "0", "0", 0},
            {"nnum", "nnum := DateToNum(1, 7, 2001)", "37072", "37072", 0},
        };
    }

    // Runs the calculations to the flow's end; the step trace and the run.
    // With `report`, a last calculation asks the host to show the URL
    // followed by "?" and the variables' values joined by "|".
    std::string run_piece(HostedRun* run, bool report) {
        tk::PieceFlow flow;
        std::string values;
        for (const Expect& e : calls) {
            flow.variables.push_back({e.name, 7});   // 7: the calculation never ran
            flow.calcs.push_back(e.calc);
            values += std::string(values.empty() ? "" : " ^ \"|\" ^ ") + e.name;
        }
        if (report) {
            flow.variables.push_back({"nreport", 7});
            flow.calcs.push_back("nreport := GoToNetPage(\"" + url + "?\" ^ " + values + ")");
        }
        return run_calculations("net.l6r", "Net", flow, run);
    }
};

std::vector<int> alert_variants(const std::string& trace) {
    std::vector<int> seen;
    for (size_t at = trace.find("alert 240 variant "); at != std::string::npos;
         at = trace.find("alert 240 variant ", at + 1))
        seen.push_back(std::atoi(trace.c_str() + at + 18));
    return seen;
}

TEST_F(NetFunctionsTest, CalculationsAskTheHostAboutFiles) {
    HostedRun run;
    std::string trace = run_piece(&run, false);
    EXPECT_EQ(trace.find("alert"), std::string::npos) << trace;
    EXPECT_EQ(run.last_page, url);
    std::vector<std::string> values = resume_texts("C:\\NET.L6R", "C:\\SAVES\\net.rec", static_cast<int>(calls.size()));
    ASSERT_EQ(values.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(values[i], calls[i].trusting) << calls[i].calc;
}

TEST_F(NetFunctionsTest, ANonTrustingRunRefusesFileUrlsAndDownloadsInOrder) {
    untrusted = true;
    HostedRun run;
    std::string trace = run_piece(&run, true);
    std::vector<int> expected;
    std::string values;
    for (const Expect& e : calls) {
        if (e.variant) expected.push_back(e.variant);
        values += std::string(values.empty() ? "" : "|") + e.refusing;
    }
    EXPECT_EQ(alert_variants(trace), expected) << trace;
    EXPECT_EQ(run.last_page, url + "?" + values);
    EXPECT_FALSE(std::filesystem::exists(saves("net.rec")));
}

}  // namespace netfn_t
}  // namespace e2e
