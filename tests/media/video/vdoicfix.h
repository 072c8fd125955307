// A kernel world for Video icons: a testkit piece with its user record
// file, the runtime tasks and triggers, alert windows, the "Video"
// settings naming the test drivers, and the video module installed.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../flow/kernel/kernfix.h"
#include "flow/exsync.h"
#include "playback/vdoicon.h"
#include "platform/sys/clock.h"
#include "script/exbr.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "shell/ini.h"
#include "shell/task.h"
#include "testkit/flowpiece.h"

namespace vdoictest {

using namespace kerntest;

// Builds icon trees with Video icons and runs them through the kernel against test drivers that
// write each command as a line of text, so a test compares log lines. SetUp writes the driver
// settings before vdo_init, then installs the video module; TearDown removes that module first,
// while the kernel is still there. A test makes its icon with video(), runs the tree, and steps
// the video task with poll(), since the clock is a fake one.
constexpr uint8_t kVideo = 11;

// A Video icon's options (type part bytes 0 and 1).
struct VideoOptions {
    int speed = 3;
    bool go_on = false;
    bool input_stops = false;
    bool end_on = false;
    bool controller = false;
    bool sound = false;
    bool channel1 = true;
    bool channel2 = false;
    bool picture = true;
    int picture_off = 0;
};

class VideoIconTest : public KernelTest {
protected:
    std::string log;

    void SetUp() override {
        KernelTest::SetUp();
        pf::clock_use_fake(1000);
        ASSERT_TRUE(alerts_up());
        ASSERT_EQ(ini_init(), 1);
        log = std::string(::getenv("TMPDIR")) + "/vdr.log";
        ::setenv("L6_VDR_LOG", log.c_str(), 1);
        ::setenv("L6_VDR_BUSY", "2", 1);
        ::unsetenv("L6_VDR_FAIL");
        ::unsetenv("L6_VDR_FRAMES");
        ini_write_string(INI_VIDEO, INI_PORT, "Com1");
        ini_write_string(INI_VIDEO, INI_PLAYER, "Test Player");
        ini_write_string(INI_VIDEO, INI_OVERLAY, "Test Overlay");
        ini_write_string(INI_VIDEO, INI_PLAYER_DRIVER32, "testvdr.vdr");
        ini_write_string(INI_VIDEO, INI_OVERLAY_DRIVER32, "testvdr.vdr");
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(extrig_register(), 0);
        ASSERT_EQ(exbr_register(), 0);
        exsync_register();
        vdo_init();
        // The icon state outlives a test, so it is replaced as a whole; otherwise the icon of an
        // earlier test in the same process could still count as the current one.
        vdo_icon_state() = VideoIconState{};
        ASSERT_EQ(vdo_install(), 1);
    }

    void TearDown() override {
        vdo_uninstall();
        vdo_shutdown();
        exsync_unregister();
        KernelTest::TearDown();
        // Clears the handlers by kind, so that none set during this test answers in a later one.
        for (int k = EXTRIG_KIND_RESPONSE; k < EXTRIG_KIND_COUNT; ++k) extrig_set_handler(k, nullptr);
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        task_free_all();
        ini_close();
        alerts_down();
        ::unsetenv("L6_VDR_LOG");
        ::unsetenv("L6_VDR_BUSY");
        ::unsetenv("L6_VDR_FAIL");
        ::unsetenv("L6_VDR_FRAMES");
        pf::clock_use_real();
    }

    // Each pair in exprs is a tag and script source, compiled against the test's variables and
    // stored as an attribute. The caller may add more attributes to the returned icon before the
    // start.
    tk::TreeIcon& video(tk::IconTree& t, uint16_t number, uint16_t parent, const VideoOptions& o,
                        const std::vector<std::pair<uint16_t, std::string>>& exprs = {}) {
        tk::TreeIcon& v = t.add(number, kVideo, parent, 2, "V" + std::to_string(number));
        // With the default options only channel1 and picture are set, so b0 is 0x40 | 0x80 = 0xC0.
        const uint8_t b0 = static_cast<uint8_t>((o.go_on ? 0x01 : 0) | (o.input_stops ? 0x02 : 0) |
                                                (o.end_on ? 0x04 : 0) | (o.controller ? 0x08 : 0) |
                                                (o.sound ? 0x10 : 0) | (o.channel2 ? 0x20 : 0) |
                                                (o.channel1 ? 0x40 : 0) | (o.picture ? 0x80 : 0));
        // Speed keeps three bits and picture_off two: speed 3 with picture_off 1 gives 0x18 | 0x40
        // = 0x58.
        const uint8_t b1 = static_cast<uint8_t>(((o.speed & 7) << 3) | ((o.picture_off & 3) << 6));
        v.type_part = {b0, b1, 0, 0};
        for (const auto& [tag, code] : exprs) v.attrs.push_back(tk::tk_attr_bytes(tag, tk::tk_compile(code, vars, 0)));
        return v;
    }

    // The drivers' command log without the queries, from the first
    // command after the devices were opened.
    std::vector<std::string> commands(bool queries = false) const {
        // Reads the log as it stands, so the result holds everything since the last clear_log,
        // opening commands included. A missing file gives an empty list.
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            const bool query = line.rfind("player 13", 0) == 0 || line.rfind("player 14", 0) == 0 ||
                               line.rfind("player 15", 0) == 0 || line.rfind("player 16", 0) == 0 ||
                               line.rfind("ctx ", 0) == 0;
            if (queries || !query) out.push_back(line);
        }
        return out;
    }
    void clear_log() const { std::ofstream(log, std::ios::trunc); }

    // One poll of the video task after its period.
    static int poll(NodeId icon) {
        // Fake time does not pass by itself, so the period is added by hand before the poll.
        pf::clock_advance(VDO_POLL_MS);
        return vdo_poll(icon);
    }
};

}  // namespace vdoictest
