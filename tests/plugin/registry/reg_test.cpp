// The class registry: precedences, duplicates and the generic fall-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/veakalloc.h"
#include "plugin/veakreg.h"

namespace {

// The tests feed tables of class records to a new registry and then ask which provider answers for
// a class and interface pair. The main test runs a list of cases through one loop: add the tables
// in order, gather the duplicate flags, look up each pair. Two smaller tests cover the order of
// enumeration and the limit on a table's length. In each test the allocator is made first and
// released last, because the registry is created and freed with it.
const VeaGuid kCF = VEA_IID_CLASS_FACTORY;
const VeaGuid kGeneric = VEA_CLSID_GENERIC;

// Only data1 and the last byte of data4 are set, so the tag keeps two identifiers apart even where
// their first words are equal.
VeaGuid id(uint32_t first, uint8_t tag = 0) {
    VeaGuid g{};
    g.data1 = first;
    g.data4[7] = tag;
    return g;
}

// The data1 of I2 is that of I1 plus VEAK_REG_CHAINS, which puts both on one chain for the last
// case of the table.
const VeaGuid C = id(0x100, 1), I1 = id(5, 2), I2 = id(5 + VEAK_REG_CHAINS, 3), I3 = id(9, 4);

// Makes a stand-alone pointer value, 0x2000 for provider 2, with no library behind it. The tests
// only compare it and must not read through it.
PluxLibrary* provider(int n) { return reinterpret_cast<PluxLibrary*>(static_cast<uintptr_t>(0x1000 * n)); }

struct Reg {
    int provider;
    std::vector<VeaClassInfo> table;   // end record added on use
};

struct Expect {
    VeaGuid class_id, iid;
    int provider;   // 0: none
};

// The entries of regs are added in the order listed. The duplicate flag is for the case as a
// whole: true if at least one of its additions reported one.
struct Case {
    const char* what;
    std::vector<Reg> regs;
    std::vector<Expect> expect;
    bool duplicate;
};

// p is the precedence of the class and q that of the interface.
VeaClassInfo rec(const VeaGuid& c, int32_t p, const VeaGuid& i, int32_t q) { return VeaClassInfo{c, p, i, q}; }

TEST(VeaRegistry, PrecedencesDuplicatesAndFallBack) {
    // A provider's number is its identity, not its position: the second case adds provider 2 first
    // and still expects it to win with 3 over 2. In an exact tie of 4 and 7 the later provider
    // answers and a duplicate is reported, while with class precedence 0 the later one also wins
    // but nothing is reported.
    const Case cases[] = {
        {"higher class precedence wins, inserted second",
         {{1, {rec(C, 2, kCF, 0)}}, {2, {rec(C, 3, kCF, 0)}}}, {{C, kCF, 2}}, false},
        {"higher class precedence wins, inserted first",
         {{2, {rec(C, 3, kCF, 0)}}, {1, {rec(C, 2, kCF, 0)}}}, {{C, kCF, 2}}, false},
        {"a lower class precedence is dropped whatever its interface",
         {{1, {rec(C, 3, I1, 0)}}, {2, {rec(C, 2, I3, 0)}}}, {{C, I1, 1}, {C, I3, 0}}, false},
        {"an exact tie on the factory is a duplicate",
         {{1, {rec(C, 4, kCF, 7)}}, {2, {rec(C, 4, kCF, 7)}}}, {{C, kCF, 2}}, true},
        {"without class precedence the later wins",
         {{1, {rec(C, 0, I1, 0)}}, {2, {rec(C, 0, I1, 0)}}}, {{C, I1, 2}}, false},
        {"without class precedence a lower interface precedence loses",
         {{1, {rec(C, 0, I1, 5)}}, {2, {rec(C, 0, I1, 4)}}}, {{C, I1, 1}}, false},
        {"the generic class answers for classes lacking the interface",
         {{1, {rec(kGeneric, 0, I1, 0)}}, {2, {rec(C, 0, I3, 0)}}},
         {{C, I1, 1}, {C, I3, 2}, {C, kCF, 0}}, false},
        {"lower registrations at a chain's head and next are both removed",
         {{1, {rec(C, 1, I1, 0), rec(C, 1, I2, 0)}}, {2, {rec(C, 2, I3, 0)}}},
         {{C, I1, 0}, {C, I2, 0}, {C, I3, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VeaAllocator* a = veak_alloc_new(0, 0, nullptr, 0);
        VeaClassRegistry* reg = nullptr;
        ASSERT_EQ(veak_reg_new(&reg, a), VEA_OK);
        // Declared outside the adding loop so that the records outlive the registry, which is
        // given pointers into them.
        std::vector<std::vector<VeaClassInfo>> tables;
        for (const Reg& r : c.regs) {
            tables.push_back(r.table);
            tables.back().push_back(VeaClassInfo{});
        }
        bool any_dup = false;
        for (size_t i = 0; i < c.regs.size(); ++i) {
            // Fresh for each addition, so a flag left by an earlier table cannot be taken for a
            // new one.
            bool dup = false;
            ASSERT_EQ(veak_reg_add_provider(reg, a, tables[i].data(), provider(c.regs[i].provider), &dup), VEA_OK);
            any_dup |= dup;
        }
        EXPECT_EQ(any_dup, c.duplicate);
        for (const Expect& e : c.expect) {
            const VeaGuid* matched = nullptr;
            PluxLibrary* p = veak_reg_lookup(reg, &e.class_id, &e.iid, &matched);
            EXPECT_EQ(p, e.provider ? provider(e.provider) : nullptr) << "iid " << e.iid.data1;
            // Holds only in the fall-back case, whose first record is of the generic class. There
            // C with I1 is answered by provider 1, and the class reported as matched must be the
            // generic one and not C.
            if (p && veak_guid_equal(&tables[0][0].class_id, &kGeneric) && e.provider == 1) {
                EXPECT_TRUE(veak_guid_equal(matched, &kGeneric));
            }
        }
        veak_reg_free(&reg, a);
        EXPECT_EQ(reg, nullptr);
        a->vt->Release(a);
    }
}

TEST(VeaRegistry, EnumerationWalksChainsInOrder) {
    VeaAllocator* a = veak_alloc_new(0, 0, nullptr, 0);
    VeaClassRegistry* reg = nullptr;
    veak_reg_new(&reg, a);
    // Added as 3, 1, 2 but expected back as 1, 2, 3, so the walk follows the chains and not the
    // order of insertion. The interfaces are all zero, yet only the last record, whose class is
    // zero too, ends the table.
    std::vector<VeaClassInfo> table = {rec(id(3), 0, id(0), 0), rec(id(1), 0, id(0), 0), rec(id(2), 0, id(0), 0), {}};
    bool dup = false;
    ASSERT_EQ(veak_reg_add_provider(reg, a, table.data(), provider(1), &dup), VEA_OK);
    std::vector<uint32_t> seen;
    EXPECT_EQ(veak_reg_enumerate(reg, [](const VeaGuid* c, const VeaGuid*, PluxLibrary*, void* d) {
        static_cast<std::vector<uint32_t>*>(d)->push_back(c->data1);
        return 0;
    }, &seen), 0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
    // A callback result other than 0 comes back as the result of the enumeration.
    EXPECT_EQ(veak_reg_enumerate(reg, [](const VeaGuid*, const VeaGuid*, PluxLibrary*, void*) { return 7; }, nullptr), 7);
    veak_reg_free(&reg, a);
    a->vt->Release(a);
}

TEST(VeaRegistry, TableWithoutItsEndRecordIsRefusedWhole) {
    VeaAllocator* a = veak_alloc_new(0, 0, nullptr, 0);
    VeaClassRegistry* reg = nullptr;
    veak_reg_new(&reg, a);
    // Exactly as many records as allowed, none of them an end record.
    std::vector<VeaClassInfo> full(VEA_CLASS_INFO_MAX, rec(id(7), 0, id(8), 0));
    bool dup = true;
    EXPECT_EQ(veak_reg_add_provider(reg, a, full.data(), provider(1), &dup), VEA_E_INVALID_ARG);
    // The first record is well formed, so finding nothing shows that the table was rejected before
    // anything was entered.
    EXPECT_EQ(veak_reg_lookup(reg, &full[0].class_id, &full[0].interface_id, nullptr), nullptr);
    full.back() = VeaClassInfo{};   // the end record within the limit
    EXPECT_EQ(veak_reg_add_provider(reg, a, full.data(), provider(1), &dup), VEA_OK);
    EXPECT_EQ(veak_reg_lookup(reg, &full[0].class_id, &full[0].interface_id, nullptr), provider(1));
    // The count leaves out the end record, hence one less than the limit.
    EXPECT_EQ(veak_class_info_count(full.data()), VEA_CLASS_INFO_MAX - 1);
    veak_reg_free(&reg, a);
    a->vt->Release(a);
}

}  // namespace
