// The image-library bridge stays inactive: it starts without loading
// anything, and every blit and image question is refused.
#include <gtest/gtest.h>

#include "media/lmiml.h"

namespace lmiml_test_t {

// Asks for the bridge's state again after start, context and stop, and gives each output a nonzero
// value first, so that a refusal has to be seen clearing it.
TEST(ImageBridge, StartsInactiveAndRefusesEveryBlit) {
    EXPECT_EQ(lmiml_start(), 1);
    EXPECT_EQ(lmiml_is_active(), 0);
    int runtime = 0;
    lmiml_set_context(&runtime);
    EXPECT_EQ(lmiml_is_active(), 0);

    const Rect from{0, 0, 10, 10}, to{5, 5, 15, 15};
    const uint8_t ink[16] = {0, 0, 0, 1, 255, 255, 255, 1, 128, 0, 0, 0, 1, 0, 0, 0};
    uint8_t quad[48] = {};
    quad[42] = 1;
    int source = 0, destination = 0;
    // The first blit passes null for the optional pointers and the second fills them all, so the
    // refusal cannot depend on a missing argument.
    EXPECT_EQ(lmiml_blit(&source, &destination, &from, &to, 0, nullptr, nullptr, nullptr, 0), LMIML_E_REFUSED);
    EXPECT_EQ(lmiml_blit(&source, &destination, &from, &to, 36, ink, quad, &source, 7), LMIML_E_REFUSED);

    Rect bounds{1, 2, 3, 4};
    EXPECT_EQ(lmiml_image_bounds(&source, &bounds), LMIML_E_REFUSED);
    EXPECT_EQ(bounds, (Rect{0, 0, 0, 0}));
    int32_t depth = 8;
    EXPECT_EQ(lmiml_image_depth(&source, &depth), LMIML_E_REFUSED);
    EXPECT_EQ(depth, 0);

    void* context = &runtime;
    lmiml_gc_dispose(&context);
    // Dispose gets the address of the caller's pointer and must not null it.
    EXPECT_EQ(context, &runtime) << "nothing of ours to dispose of";
    lmiml_stop();
    EXPECT_EQ(lmiml_is_active(), 0);
}

}  // namespace lmiml_test_t
