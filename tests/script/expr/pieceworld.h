// The world a test piece opens into: file layer, object store, node world
// and list store, set up fresh for each test and torn down after it.
#pragma once
#include "exprtest.h"
#include "hostlink/inet.h"
#include "script/list.h"
#include "shell/mem.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/rm.h"

namespace exprtest {

class PieceWorldTest : public ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        ASSERT_EQ(fsp_registry_create(), 1);
        ASSERT_EQ(fs_init(), 1);
        inet_test_set_trust_mode(0);
        ASSERT_EQ(rm_startup(), 0);
        saved_budget_ = mem_budget;
        mem_budget = 64 << 20;
        ASSERT_EQ(nd_world_create(), 0);
        ASSERT_EQ(list_store_init(), 1);
    }
    void TearDown() override {
        list_store_free();
        nd_world_free();
        rm_close_all();
        mem_budget = saved_budget_;
        fs_free();
        fsp_registry_free();
        inet_test_set_trust_mode(-1);
        ExprTest::TearDown();
    }

private:
    int32_t saved_budget_ = 0;
};

}  // namespace exprtest
