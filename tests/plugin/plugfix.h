// Shared pieces of the container tests: an allocator and key table per
// test, a reference-counting object, and temporary files by Windows path.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugin/veakalloc.h"
#include "plugin/veakdict.h"
#include "plugin/veaksym.h"
#include "tests/common/tmptree.h"

namespace plugtest {

// An object that only counts its references.
struct Counted {
    const VeaUnknownVtbl* vt;
    uint32_t refs;
};

inline VeaResult counted_query(VeaUnknown*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_INTERFACE;
}
inline uint32_t counted_add_ref(VeaUnknown* u) { return ++reinterpret_cast<Counted*>(u)->refs; }
inline uint32_t counted_release(VeaUnknown* u) { return --reinterpret_cast<Counted*>(u)->refs; }
inline const VeaUnknownVtbl kCountedTable = {counted_query, counted_add_ref, counted_release};

class Containers : public ::testing::Test {
protected:
    VeaAllocator* a = nullptr;
    VeaSymbolTable* keys = nullptr;
    std::string root;

    void SetUp() override {
        a = veak_alloc_new(0, 0, nullptr, 0);
        ASSERT_EQ(veak_sym_new(&keys), VEA_OK);
        root = l6test::tt_make_temp("veadict");
    }
    void TearDown() override {
        veak_sym_free(&keys);
        a->vt->Release(a);
        l6test::tt_remove_tree(root);
        veak_alloc_refuse_system(SIZE_MAX, SIZE_MAX);
    }
    // The Windows name of a file in the test's folder.
    std::string win(const std::string& name) const { return "Z:" + root + "/" + name; }
    std::string host(const std::string& name) const { return root + "/" + name; }
};

}  // namespace plugtest
