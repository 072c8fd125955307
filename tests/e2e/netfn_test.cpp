// Network and date functions end to end: the built player runs a flowline
// of calculations that ask the stand-in host about a served file, start a
// background download and poll it, and show a page; the user record file
// holds what they answered.
#include <sys/stat.h>
#include <utime.h>

#include "tests/e2e/e2efix.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace {

std::vector<std::string> saved_values(int count) {
    std::vector<std::string> texts;
    for (int id = 1; id <= count; ++id) {
        ScriptValue v;
        exvar_get_value(1u << 16, id, 0, &v);
        ScriptValue c;
        ev_value_copy(&c, &v);
        ev_value_convert(&c, EV_STRING);
        texts.push_back(exvar_lock_text(&c));
        exvar_unlock_text(&c);
        ev_value_free(&c);
    }
    return texts;
}

TEST_F(EndToEndTest, CalculationsAskTheHostAboutFiles) {
    std::string file = served + "/data.txt";
    write_bytes(file, std::vector<uint8_t>(1234, 'x'));
    struct utimbuf t{86400, 86400};   // 1970-01-02 00:00 UTC
    ASSERT_EQ(utime(file.c_str(), &t), 0);
    std::string url = hfile_url(file);
    struct Expect {
        const char* name;
        std::string calc;
        const char* value;
    } calls[] = {
        {"nsize", "nsize := NetFileSize(\"" + url + "\")", "1234"},
        {"nday", "nday := NetLastModDate(\"" + url + "\", 30, 1)", "25569"},
        {"nid", "nid := NetDownloadBackground(\"" + url + "\")", "1"},
        {"npc", "npc := NetPercentDone(nid)", "100"},
        {"npage", "npage := GoToNetPage(\"" + url + "\", \"_blank\")", "0"},
        {"nnum", "nnum := DateToNum(1, 7, 2001)", "37072"},
    };
    tk::PieceFlow flow;
    for (const Expect& e : calls) {
        flow.variables.push_back({e.name, 7});   // 7: the calculation never ran
        flow.calcs.push_back(e.calc);
    }
    tk::PieceOptions o;
    o.title = "Net";
    std::vector<uint8_t> bytes = tk::tk_flow_piece_file(o, flow);
    std::string piece = served + "/net.l6r";
    write_bytes(piece, bytes);
    write_bytes(root + "/data/drive_c/NET.L6R", bytes);
    std::string trace = root + "/steps.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    HostedRun run = run_hosted_until(piece, "Net", [&] { return read_text(trace).find("  end 7") != std::string::npos; });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(run.exit_code, 0);

    const int count = static_cast<int>(std::size(calls));
    tk::tk_world_up();
    FileSpec* p = spec_of("C:\\NET.L6R");
    FileSpec* r = spec_of("C:\\SAVES\\net.rec");
    ASSERT_TRUE(p && r);
    ASSERT_EQ(tk::tk_open_running(p), 0);
    ASSERT_EQ(ex_open_state(r, 1), 0);
    std::vector<std::string> values = saved_values(count);
    fsp_release(p);
    fsp_release(r);
    tk::tk_world_down();
    for (int i = 0; i < count; ++i) EXPECT_EQ(values[static_cast<size_t>(i)], calls[i].value) << calls[i].calc;
}

}  // namespace
}  // namespace e2e
