// Compiled expressions stored in a piece written in the other byte order:
// with the expression converter installed, as start-up does, they load and
// run exactly like their twins in this program's order; without it they
// cannot be loaded at all.
#include <string>

#include "pieceworld.h"
#include "hostlink/inet.h"
#include "script/evblk.h"
#include "script/exeval.h"
#include "script/exvar.h"
#include "script/list.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/rm.h"
#include "store/swap.h"
#include "store/ver.h"
#include "testkit/icontree.h"

namespace {

constexpr uint8_t kMap = 6, kDisplay = 1;
constexpr NodeId kShow = 0x10008;

// Blocks written field by field, so that each byte order gets its own
// image: {size, code start / 4, no tokens}, constants, instructions.
struct StoredExpr {
    uint16_t tag;
    tk::FieldWriter fields;
    const char* result;   // the value as text
};

const StoredExpr kExprs[] = {
    {1001, [](TkBytes& d) { d.u16(24).u16(4).u16(0).real(2.5).zeros(2).u16(OP_REAL).u16(6).u32(0); }, "2.5"},
    {1002, [](TkBytes& d) { d.u16(20).u16(3).u16(0).u32(100000).zeros(2).u16(OP_LONG).u16(6).u32(0); }, "100000"},
    {1003, [](TkBytes& d) { d.u16(20).u16(3).u16(0).text("abc").zeros(2).u16(OP_STRING).u16(6).u32(0); }, "abc"},
    {2999, [](TkBytes& d) { d.u16(16).u16(2).u16(0).zeros(2).u16(OP_SHORT).u16(0xFFFB).u32(0); }, "-5"},
};

class OtherOrder : public exprtest::PieceWorldTest {
protected:
    void SetUp() override {
        PieceWorldTest::SetUp();
    }
    void TearDown() override {
        swap_set_external(SWAP_EXT_EXPRESSION, nullptr);
        PieceWorldTest::TearDown();
    }
    // Opens a piece holding the expressions on one icon as file 1.
    static int open_piece(bool other_order) {
        nd_world_free();
        rm_close_all();
        tk::IconTree t;
        t.add(1, kMap);
        tk::TreeIcon& show = t.add(8, kDisplay, 1, 2, "Show");
        for (const StoredExpr& e : kExprs) show.attrs.push_back({e.tag, e.fields});
        std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(t, other_order));
        FileSpec* spec = fsp_new_memory();
        MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
        mem_free(contents);
        int rc = rm_open_store(spec, 1, 0, ver_store_header, ver_code("PCRS"), 0);
        fsp_release(spec);
        return rc ? rc : nd_open_file(1, 0);
    }
    // The attribute's value as text, or "error <code>".
    static std::string run(uint16_t tag) {
        ScriptValue v;
        int rc = exeval_eval_property(kShow, tag, &v, 0);
        std::string text;
        if (rc) {
            text = "error " + std::to_string(rc);
        } else {
            ev_value_convert(&v, EV_STRING);
            text = exvar_lock_text(&v);
            exvar_unlock_text(&v);
        }
        ev_value_free(&v);
        return text;
    }
};

TEST_F(OtherOrder, ExpressionsLoadOnceTheConverterIsInstalled) {
    ev_swap_install();
    for (bool other : {false, true}) {
        ASSERT_EQ(open_piece(other), 0);
        for (const StoredExpr& e : kExprs) EXPECT_EQ(run(e.tag), e.result) << e.tag << (other ? " other order" : "");
    }
}

TEST_F(OtherOrder, WithoutTheConverterTheyDoNotLoad) {
    swap_set_external(SWAP_EXT_EXPRESSION, nullptr);
    ASSERT_EQ(open_piece(true), 0);
    for (const StoredExpr& e : kExprs) EXPECT_NE(run(e.tag), e.result) << e.tag;
    ASSERT_EQ(open_piece(false), 0);
    EXPECT_EQ(run(1001), "2.5") << "this program's order needs no converter";
}

}  // namespace
