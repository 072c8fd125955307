// waveOutGetNumDevs: the wave output of the backend, counted.
#include <gtest/gtest.h>

#include "platform/backend/backend.h"
#include "platform/ui/beep.h"

namespace wavedev_test_t {

TEST(WaveDevices, CountedFromTheBackendsOutput) {
    pf::backend_install(pf::backend_create_headless(16, 16));
    pf::HeadlessBackend* b = pf::backend_headless();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pf::waveOutGetNumDevs(), 1u);
    b->set_wave_device(false);
    EXPECT_EQ(pf::waveOutGetNumDevs(), 0u);
    pf::backend_install(nullptr);
}

}  // namespace wavedev_test_t
