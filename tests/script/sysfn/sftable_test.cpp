// The system-function table recounted against its published totals, and a
// sample of entries checked field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "script/evsf.h"
#include "shell/str.h"

namespace {

// Walks the built function table by id and compares it with totals and sample rows written out
// here. The table is built before each test and freed after it, and the entries are reached
// through evsf_entry, so a pointer from it is good only within one test. Most loops run from
// SF_FIRST_ID over SF_COUNT ids, which gives 31000 to 31364. The totals catch an entry added,
// dropped or reclassified, the samples pin down exact fields, and the remaining tests check rules
// that hold across the table, such as unique names and well-formed signatures.
class SfTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(evsf_init_table(), 1); }
    void TearDown() override { evsf_free_table(); }
};

TEST_F(SfTable, ResultTypeUsageAndFlagTotals) {
    std::map<int, int> results;
    int usage_calc = 0, usage_any = 0, without_target = 0, with_iostatus = 0;
    for (int id = SF_FIRST_ID; id < SF_FIRST_ID + SF_COUNT; ++id) {
        const SystemFunctionEntry* e = evsf_entry(id);
        ASSERT_NE(e, nullptr) << id;
        // An unforeseen result type adds a key of its own, so the map comparison below fails on it
        // instead of passing it over.
        ++results[e->result_type];
        (e->usage == SF_USAGE_CALC ? usage_calc : usage_any) += 1;
        EXPECT_TRUE(e->usage == SF_USAGE_CALC || e->usage == SF_USAGE_ANY) << id;
        if (!(e->flags & SF_TARGET)) ++without_target;
        if (e->flags & SF_IOSTATUS) ++with_iostatus;
        EXPECT_EQ(e->flags & ~(SF_TARGET | SF_IOSTATUS), 0u) << id;
    }
    // Integer results are what remains of the 365 entries: 365 - 63 - 14 - 7 - 38 - 2 = 241.
    std::map<int, int> expected{{EV_STRING, 63}, {EV_REAL, 14}, {EV_NUMBER, 7}, {EV_ANY, 38}, {EV_SYMBOL, 2},
                                {EV_INT, 365 - 63 - 14 - 7 - 38 - 2}};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(usage_calc, 69);
    EXPECT_EQ(usage_any, 365 - 69);
    EXPECT_EQ(without_target, 73);
    EXPECT_EQ(with_iostatus, 20);
    // The ids just outside either end, 30999 and 31365, have no entry.
    EXPECT_EQ(evsf_entry(SF_FIRST_ID - 1), nullptr);
    EXPECT_EQ(evsf_entry(SF_FIRST_ID + SF_COUNT), nullptr);
}

TEST_F(SfTable, CategorySizes) {
    std::map<int, int> sizes;
    for (int id = SF_FIRST_ID; id < SF_FIRST_ID + SF_COUNT; ++id) ++sizes[evsf_entry(id)->category];
    // The sizes add up to 365. Moving an entry to another category changes two of them, and a
    // category not listed here, such as 12, must stay without entries.
    std::map<int, int> expected{{1, 26}, {2, 31}, {3, 49}, {4, 8},   {5, 9},   {6, 10},  {7, 14},
                                {8, 8},  {9, 9},  {10, 27}, {11, 9}, {13, 5}, {14, 14}, {15, 22},
                                {16, 48}, {17, 58}, {97, 4}, {99, 14}};
    EXPECT_EQ(sizes, expected);
}

// Tracking holds exactly the CMI names, except CMINewLesson, which is hidden.
TEST_F(SfTable, TrackingCategoryIsTheCmiNames) {
    char name[41];
    for (int id = SF_FIRST_ID; id < SF_FIRST_ID + SF_COUNT; ++id) {
        ASSERT_EQ(evsf_get_name(name, id), 0);
        // Compared for equality below, so it works both ways: a CMI name outside tracking fails,
        // and so does another name inside it.
        bool cmi = std::strncmp(name, "CMI", 3) == 0 && std::strcmp(name, "CMINewLesson") != 0;
        EXPECT_EQ(evsf_entry(id)->category == SFC_TRACKING, cmi) << name;
    }
}

TEST_F(SfTable, NamesAreUniqueShortAndFindTheirIds) {
    std::set<std::string> seen;
    char name[41];
    for (int id = SF_FIRST_ID; id < SF_FIRST_ID + SF_COUNT; ++id) {
        ASSERT_EQ(evsf_get_name(name, id), 0);
        // The nameless entry would fail the length check and cannot be looked up, so it is left
        // out here and seen holds one name fewer than there are entries.
        if (id == 31190) {
            EXPECT_STREQ(name, "");
            continue;
        }
        ASSERT_GT(std::strlen(name), 0u) << id;
        ASSERT_LE(std::strlen(name), 40u) << id;
        std::string lower(name);
        // The cast matters because tolower is undefined for a negative char other than EOF.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Lookups ignore case, so two names that differ only in case would clash; comparing the
        // lowercase forms finds them.
        EXPECT_TRUE(seen.insert(lower).second) << name;
        EXPECT_EQ(evsf_find(name), id) << name;
        EXPECT_EQ(evsf_find(lower.c_str()), id) << name;
    }
    EXPECT_EQ(seen.size(), 364u);
    EXPECT_EQ(evsf_get_name(name, 30999), SF_ERR_UNDEFINED);
    EXPECT_EQ(evsf_get_name(name, 31365), SF_ERR_UNDEFINED);
}

// The rows of kEntries are filled in by position, so the order of these fields must match them.
struct EntryCase {
    int id;
    const char* name;
    uint8_t category, result, usage;
    // One letter per argument: a capital is required, a small letter optional, and a final dot
    // repeats the letter before it. "LSSayly" thus takes 3 to 7 arguments, and "La." takes one or
    // more.
    const char* signature;
    uint32_t flags;
};

// Entries from every corner of the table: first and last, stubs, the
// nameless one, repeated and long signatures, every flag combination.
const EntryCase kEntries[] = {
    {31000, "ABS", SFC_MATH, EV_NUMBER, 2, "N", SF_TARGET},
    {31012, "SubStr", SFC_CHAR, EV_STRING, 2, "SLL", SF_TARGET},
    {31015, "NBF__", SFC_HIDDEN, EV_INT, 2, "a.", SF_TARGET},
    {31018, "JumpOutReturn", SFC_JUMP, EV_INT, 1, "Sss", 0},
    {31042, "Random", SFC_MATH, EV_NUMBER, 2, "RRR", SF_TARGET},
    {31044, "Test", SFC_GENERAL, EV_INT, 2, "", SF_TARGET},
    {31049, "PostURL", SFC_NETWORK, EV_STRING, 2, "SSll", SF_IOSTATUS},
    {31058, "ArrayGet", SFC_MATH, EV_ANY, 2, "L", SF_TARGET},
    {31059, "ArraySet", SFC_MATH, EV_ANY, 2, "LA", SF_TARGET},
    {31060, "WriteExtFile", SFC_FILE, EV_INT, 1, "SS", SF_TARGET | SF_IOSTATUS},
    {31069, "Initialize", SFC_GENERAL, EV_INT, 1, "vvvvvvvvvv", 0},
    {31114, "SetVideoDevice", SFC_HIDDEN, EV_INT, 2, "a.", 0},
    {31125, "SetMoov", SFC_OBSOLETE, EV_INT, 2, "a.", SF_TARGET},
    {31126, "BackDoor", SFC_HIDDEN, EV_ANY, 2, "La.", SF_TARGET},
    {31188, "TidoraStatus", SFC_HIDDEN, EV_STRING, 2, "a.", SF_TARGET},
    {31190, "", SFC_HIDDEN, EV_INT, 2, "Sl", 0},
    {31207, "CallIcon", SFC_GENERAL, EV_ANY, 2, "LYaaaaaaaaaa", SF_TARGET},
    {31211, "Array", SFC_LISTS, EV_ANY, 2, "ALlllllllll", SF_TARGET},
    {31223, "Min", SFC_MATH, EV_NUMBER, 2, "Alllllllll", SF_TARGET},
    {31235, "Symbol", SFC_CHAR, EV_SYMBOL, 2, "A", SF_TARGET},
    {31239, "TypeOf", SFC_GENERAL, EV_SYMBOL, 2, "A", SF_TARGET},
    {31311, "CMIAddInteractionEx", SFC_TRACKING, EV_INT, 2, "SSSSSSSSSSS", SF_TARGET},
    {31313, "CMINewLesson", SFC_HIDDEN, EV_INT, 2, "L", SF_TARGET},
    {31349, "SetHotObject", SFC_ICONS, EV_INT, 2, "LL", SF_TARGET},
    {31360, "LaunchCommand", SFC_TARGET, EV_INT, 1, "LSs", SF_TARGET | SF_IOSTATUS},
    {31361, "CallScriptFile", SFC_GENERAL, EV_ANY, 1, "Sal", SF_IOSTATUS},
    {31364, "SystemMessageBox", SFC_GENERAL, EV_INT, 2, "LSSayly", SF_TARGET},
};

TEST_F(SfTable, SampleEntries) {
    char name[41];
    for (const EntryCase& c : kEntries) {
        SCOPED_TRACE(c.id);
        // A missing entry must end the test here, since the checks below dereference the pointer.
        const SystemFunctionEntry* e = evsf_entry(c.id);
        ASSERT_NE(e, nullptr);
        evsf_get_name(name, c.id);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(e->category, c.category);
        EXPECT_EQ(e->result_type, c.result);
        EXPECT_EQ(e->usage, c.usage);
        EXPECT_STREQ(e->signature, c.signature);
        EXPECT_EQ(e->flags, c.flags);
        EXPECT_EQ(evsf_usage(c.id), c.usage);
        // evsf_has_flag answers exactly 1 or 0 and not the masked bit, hence the conversion of the
        // expected flags.
        EXPECT_EQ(evsf_has_flag(c.id, SF_TARGET), (c.flags & SF_TARGET) ? 1 : 0);
        EXPECT_EQ(evsf_has_flag(c.id, SF_IOSTATUS), (c.flags & SF_IOSTATUS) ? 1 : 0);
    }
    // An id outside the table has no flags, even when asked with every bit set, and its usage is
    // 0.
    EXPECT_EQ(evsf_has_flag(30000, ~0u), 0);
    EXPECT_EQ(evsf_usage(30000), 0);
}

// Signatures use only the letters of the alphabet, and "." only after one.
TEST_F(SfTable, SignaturesAreWellFormed) {
    const std::string letters = "ALNOPQRSTVYalnopqrstvy";
    for (int id = SF_FIRST_ID; id < SF_FIRST_ID + SF_COUNT; ++id) {
        const char* s = evsf_entry(id)->signature;
        size_t n = std::strlen(s);
        for (size_t i = 0; i < n; ++i) {
            // In "La." the dot is at index 2 of length 3 and passes; a lone "." or a dot in the
            // middle, as in "a.L", fails.
            if (s[i] == '.')
                EXPECT_TRUE(i > 0 && i == n - 1) << id;
            else
                EXPECT_NE(letters.find(s[i]), std::string::npos) << id;
        }
    }
}

TEST_F(SfTable, StubsShareTheZeroHandler) {
    const int stubs[] = {31015, 31044, 31085, 31086, 31109, 31114, 31125, 31128, 31131, 31132};
    for (int id : stubs) EXPECT_EQ(evsf_entry(id)->handler.integer, &sf_stub_return_zero) << id;
    // ArrayGet and ArraySet return EV_ANY, so their handlers are checked through the value member,
    // not the integer one the stubs use.
    EXPECT_EQ(evsf_entry(31058)->handler.value != nullptr, true);
    EXPECT_EQ(evsf_entry(31059)->handler.value != nullptr, true);
}

}  // namespace
