// The start-up step puts a handler on every entry of the icon, context,
// sprite-property and authoring functions and BackDoor, each in the form
// of its entry's result type.
#include <gtest/gtest.h>

#include <set>

#include "flow/sficon.h"
#include "script/evsf.h"

namespace {

const int kBuilt[] = {
    // Icon functions.
    31148, 31149, 31153, 31150, 31151, 31152, 31155, 31154, 31172, 31156, 31261, 31050, 31110, 31127, 31262,
    31263, 31113, 31116, 31133, 31115, 31119, 31080,
    // Context and sprite-property functions.
    31140, 31141, 31142, 31143, 31144, 31145, 31146, 31147, 31157, 31158, 31205, 31206, 31207, 31208,
    // Authoring functions: fixed answers, then those with effect.
    31246, 31248, 31249, 31250, 31251, 31252, 31253, 31254, 31340, 31341, 31353, 31354, 31255, 31348, 31257,
    31259, 31315, 31355, 31324, 31326, 31332, 31333, 31327, 31334, 31335, 31336, 31343, 31344, 31352, 31356,
    31256, 31360, 31244, 31258, 31245, 31247, 31325, 31338, 31339, 31337, 31342, 31347,
    31364, 31351, 31350, 31349, 31314, 31316, 31317, 31203, 31204,
    // BackDoor.
    31126,
};

bool has_form(const SystemFunctionEntry* e) {
    const SfHandler& h = e->handler;
    switch (e->result_type) {
    case EV_STRING: return h.text != nullptr;
    case EV_INT: return h.integer != nullptr;
    case EV_REAL: return h.real != nullptr;
    case EV_SYMBOL: return h.symbol != nullptr;
    default: return h.value != nullptr;
    }
}

TEST(SfIconTable, StartUpInstallsEveryHandler) {
    ASSERT_EQ(std::set<int>(std::begin(kBuilt), std::end(kBuilt)).size(), 88u);
    ASSERT_EQ(evsf_init_table(), 1);
    for (int id : kBuilt) EXPECT_FALSE(has_form(evsf_entry(id))) << id << " is built before start-up";
    sficon_install_all();
    for (int id : kBuilt) EXPECT_TRUE(has_form(evsf_entry(id))) << id;
    evsf_free_table();
}

}  // namespace
