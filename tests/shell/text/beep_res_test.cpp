// The beep (the playing sound stopped first, the type reaching the backend)
// and resources compiled into the program.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/ui/beep.h"
#include "resources/res.h"
#include "shell/util.h"

namespace {

// Checks that a beep runs the registered sound-stop hook once and that its type reaches the
// headless backend unchanged, then that res_load finds resources by type and number. The hook
// takes no context argument, so record_stop reports through this pointer, which the Beep fixture
// aims at its own vector in SetUp and resets in TearDown. The resource tests compare res_load with
// rc_find_resource and with a small table that is registered and withdrawn within one test.
std::vector<int>* g_events = nullptr;   // 1 = sound stopped

void record_stop() {
    if (g_events) g_events->push_back(1);
}

class Beep : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(pf::backend_headless(), nullptr);
        // The backend's beep list outlives a single test, so it has to start empty for the
        // whole-list comparisons.
        pf::backend_headless()->clear_beeps();
        g_events = &events;
        util_set_sound_stop(record_stop);
    }
    void TearDown() override {
        // The events vector dies with the fixture, so neither the hook nor the pointer may outlast
        // it.
        util_set_sound_stop(nullptr);
        g_events = nullptr;
    }
    const std::vector<uint32_t>& beeps() { return pf::backend_headless()->beeps(); }
    std::vector<int> events;
};

TEST_F(Beep, StopsTheSoundThenBeepsWithTheType) {
    const uint32_t types[] = {0, 0x10, 0x20, 0x30, 0x40, 0xFFFFFFFF};
    std::vector<uint32_t> expected;
    for (uint32_t t : types) {
        size_t before = events.size();
        util_beep_type(t);
        expected.push_back(t);
        EXPECT_EQ(events.size(), before + 1) << t;
        // Comparing the whole list also catches a doubled or reordered beep.
        EXPECT_EQ(beeps(), expected);
        EXPECT_EQ(pf::ui_last_beep(), t);
    }
}

TEST_F(Beep, PlainBeep) {
    util_beep();
    EXPECT_EQ(events, std::vector<int>{1});
    EXPECT_EQ(beeps(), std::vector<uint32_t>{0xFFFFFFFF});
}

TEST_F(Beep, WithoutASoundModuleOnlyBeeps) {
    util_set_sound_stop(nullptr);
    util_beep_type(0x30);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(beeps(), std::vector<uint32_t>{0x30});
}

TEST(ResLoad, CompiledTemplates) {
    // The alert dialog (type 5) and an alert template (type 256) come with
    // the program.
    for (auto [type, id] : {std::pair<uint16_t, uint16_t>{5, 229}, {256, 15}}) {
        const RcResource* r = rc_find_resource(type, id);
        ASSERT_NE(r, nullptr) << type << "/" << id;
        uint32_t size = 0;
        // The number comes before the type here, the reverse of rc_find_resource. The returned
        // pointer is the resource's own storage, not a copy.
        const uint8_t* bytes = res_load(0, id, type, &size);
        EXPECT_EQ(bytes, r->bytes);
        EXPECT_EQ(size, r->size);
        EXPECT_EQ(res_load(7, id, type), r->bytes);   // any instance is the program
    }
}

TEST(ResLoad, MissingGivesNull) {
    struct Case {
        uint16_t type, id;
    };
    // Number 229 exists under type 5, so {3, 229} shows that the type has to match too.
    for (Case c : {Case{5, 65535}, Case{256, 9999}, Case{3, 229}, Case{0, 0}}) {
        // Starts nonzero to prove that a miss writes 0 to the size.
        uint32_t size = 123;
        EXPECT_EQ(res_load(0, c.id, c.type, &size), nullptr) << c.type << "/" << c.id;
        EXPECT_EQ(size, 0u);
    }
}

TEST(ResLoad, BinaryResourceByTypeAndNumber) {
    static const unsigned char cursor[] = {1, 2, 0, 4, 5};
    static const unsigned char other[] = {9};
    // Both entries have number 7, so only the type tells them apart.
    static const RcResource table[] = {{3, 7, sizeof cursor, cursor}, {4, 7, sizeof other, other}};
    rc_use_resources(table, 2);
    uint32_t size = 0;
    const uint8_t* b = res_load(0, 7, 3, &size);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(size, sizeof cursor);
    EXPECT_EQ(std::memcmp(b, cursor, sizeof cursor), 0);
    EXPECT_EQ(res_load(0, 7, 4), other);
    EXPECT_EQ(res_load(0, 8, 3), nullptr);
    // Registration is shared state; withdrawing it keeps the table from affecting other tests.
    rc_use_resources(nullptr, 0);
    EXPECT_EQ(res_load(0, 7, 3), nullptr);
}

}  // namespace
