// The system functions' hooks into the kernel: what they answer before the
// kernel installs them, that an installed hook is called with its
// arguments, that installing one hook keeps the others, and that a
// tracking report offered before the kernel starts still reaches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/sfkern.h"

namespace sfkerntest {

std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

void noted_callback(int32_t) {}
void report_a() {}
void report_b() {}

int fake_post(SfKernelCallback callback, int32_t data) {
    calls().push_back("post " + std::to_string(data) + (callback == noted_callback ? " noted" : " other"));
    return data == 7 ? 0 : 1;
}
void fake_quit(int option, int restart) {
    calls().push_back("quit " + std::to_string(option) + " " + std::to_string(restart));
}
void fake_set_report(void (*report)()) {
    calls().push_back(report == report_a ? "report a" : report == report_b ? "report b" : "report null");
}

class SfKern : public ::testing::Test {
protected:
    void SetUp() override {
        sfkern_set_hooks(nullptr);
        sfkern_offer_final_report(nullptr);
        calls().clear();
    }
    void TearDown() override {
        sfkern_set_hooks(nullptr);
        sfkern_offer_final_report(nullptr);
    }
};

TEST_F(SfKern, UnsetHooksPostNothingAndQuitNothing) {
    EXPECT_EQ(sfkern_post_callback(noted_callback, 3), 0);
    sfkern_quit(1, 1);
    EXPECT_TRUE(calls().empty());
}

TEST_F(SfKern, InstalledHooksAreCalledWithTheirArguments) {
    SfKernelHooks h;
    h.post_callback = fake_post;
    h.quit = fake_quit;
    sfkern_set_hooks(&h);
    EXPECT_EQ(sfkern_post_callback(noted_callback, 3), 1);
    // The kernel's refusal (a request already waiting) reaches the caller.
    EXPECT_EQ(sfkern_post_callback(noted_callback, 7), 0);
    sfkern_quit(2, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"post 3 noted", "post 7 noted", "quit 2 1"}));
}

TEST_F(SfKern, InstallingOneHookKeepsTheOthersAndNullClearsAll) {
    SfKernelHooks post;
    post.post_callback = fake_post;
    sfkern_set_hooks(&post);
    SfKernelHooks quit;
    quit.quit = fake_quit;
    sfkern_set_hooks(&quit);
    EXPECT_EQ(sfkern_hooks().post_callback, fake_post);
    EXPECT_EQ(sfkern_hooks().quit, fake_quit);
    sfkern_set_hooks(nullptr);
    EXPECT_EQ(sfkern_post_callback(noted_callback, 3), 0);
    sfkern_quit(0, 0);
    EXPECT_TRUE(calls().empty());
}

// The tracking functions may start before the kernel: an early offer is
// handed over when the kernel installs its hook, a later one at once.
TEST_F(SfKern, FinalReportReachesTheKernelWhicheverStartsFirst) {
    sfkern_offer_final_report(report_a);
    EXPECT_TRUE(calls().empty());
    SfKernelHooks h;
    h.set_final_report = fake_set_report;
    sfkern_set_hooks(&h);
    sfkern_offer_final_report(report_b);
    // Installing another hook does not hand the report over again.
    SfKernelHooks q;
    q.quit = fake_quit;
    sfkern_set_hooks(&q);
    EXPECT_EQ(calls(), (std::vector<std::string>{"report a", "report b"}));
}

}  // namespace sfkerntest
