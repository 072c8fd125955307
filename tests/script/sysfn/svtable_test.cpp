// The system-variable descriptors: totals per field, a sample checked field
// by field, the nameless ids, and lookups by name.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "script/sysvar.h"

namespace {

// Each test starts with a freshly built table. sysvar_init_table() returns 1 for success, not 0.
class SvTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sysvar_init_table(), 1); }
    void TearDown() override {
        // Clears the failing-memory hook even when a test stops early at a fatal check, so
        // allocations work again for the next test.
        mem_set_fail_hook(nullptr, nullptr);
        sysvar_free_table();
    }
};

TEST_F(SvTable, TotalsPerField) {
    // Each map goes from a field's value to the number of variables that have it.
    std::map<int, int> types, categories, kinds;
    int assignable = 0, calc_only = 0;
    // The range is 8193 to 8446, which makes 254 ids.
    for (int id = SV_FIRST_ID; id < SV_FIRST_ID + SV_COUNT; ++id) {
        SystemVariableEntry e;
        ASSERT_EQ(sysvar_get_entry(id, &e), 1);
        ++types[e.type];
        ++categories[e.category];
        ++kinds[e.flags & SV_KIND_MASK];
        // The result is added up as a count, which relies on it being exactly 0 or 1. The same
        // goes for the calc-only test below.
        assignable += sysvar_is_assignable(id);
        calc_only += sysvar_has_flags2(id, SV_CALC_ONLY);
        // The flags hold the icon kind and the assignable bit. Any other bit set fails here.
        EXPECT_EQ(e.flags & ~(SV_KIND_MASK | SV_ASSIGNABLE), 0) << id;
        EXPECT_EQ(e.update_class, 0) << id;
        EXPECT_EQ(e.period, 0) << id;
        // Calc-only and the tracking category must coincide for every id, so a new tracking
        // variable needs the flag and no other variable may have it.
        EXPECT_EQ(sysvar_has_flags2(id, SV_CALC_ONLY), e.category == SVC_TRACKING ? 1 : 0) << id;
        EXPECT_EQ(sysvar_is_unavailable(id), 0) << id;
    }
    // Whole maps are compared, so an unexpected value fails as well as a wrong count. The counts
    // in each of the three maps add up to 254; here 73 + 123 + 17 + 3 + 1 + 37. Adding or moving a
    // variable means changing several totals together.
    EXPECT_EQ(types, (std::map<int, int>{{EV_STRING, 73}, {EV_INT, 123}, {EV_REAL, 17}, {EV_LIST, 3},
                                         {EV_EVENT, 1}, {SV_LOGICAL, 37}}));
    EXPECT_EQ(categories, (std::map<int, int>{{1, 59}, {2, 7}, {3, 21}, {4, 63}, {5, 3}, {6, 4}, {7, 12},
                                              {8, 10}, {9, 23}, {10, 7}, {11, 23}, {99, 22}}));
    EXPECT_EQ(kinds, (std::map<int, int>{{0, 172}, {1, 39}, {2, 22}, {3, 4}, {4, 7}, {5, 3}, {6, 2}, {7, 3},
                                         {8, 1}, {16, 1}}));
    EXPECT_EQ(assignable, 54);
    EXPECT_EQ(calc_only, 23);
    SystemVariableEntry e;
    // These are the ids just outside both ends of the table. The accessors answer 0 for them
    // instead of reading past it.
    EXPECT_EQ(sysvar_get_entry(8192, &e), 0);
    EXPECT_EQ(sysvar_get_entry(8447, &e), 0);
    EXPECT_EQ(sysvar_icon_kind(8447), 0);
    EXPECT_EQ(sysvar_is_assignable(8447), 0);
}

// Holds the expected descriptor of one variable. An empty name stands for an id that has none.
struct VarCase {
    int id;
    const char* name;
    uint8_t type, category, kind;
    bool assignable;
};

// The sample includes the first id, 8193, the last, 8446, and all four nameless ones.
const VarCase kVars[] = {
    {8193, "NumEntry", EV_STRING, SVC_INTERACTION, SVK_INTERACTION, false},
    {8194, "RepCount", EV_INT, SVC_DECISION, SVK_DECISION, false},
    {8196, "Precision", EV_INT, SVC_HIDDEN, SVK_NONE, true},
    {8201, "EntryText", EV_STRING, SVC_INTERACTION, SVK_INTERACTION, true},
    {8205, "ChoiceNumber", EV_INT, SVC_INTERACTION, SVK_RESPONSE, false},
    {8215, "MatchedEver", SV_LOGICAL, SVC_INTERACTION, SVK_RESPONSE, false},
    {8216, "BranchPath", EV_INT, SVC_INTERACTION, SVK_RESPONSE, true},
    {8227, "PathSelected", EV_INT, SVC_DECISION, SVK_PATH, false},
    {8250, "Date", EV_STRING, SVC_TIME, SVK_NONE, false},
    {8260, "ExecutingIconID", EV_INT, SVC_ICONS, SVK_EXECUTING, false},
    {8261, "Pi", EV_REAL, SVC_GENERAL, SVK_NONE, false},
    {8262, "e", EV_REAL, SVC_GENERAL, SVK_NONE, false},
    {8263, "", EV_INT, SVC_HIDDEN, SVK_NONE, false},
    {8264, "Version", EV_STRING, SVC_GENERAL, SVK_NONE, false},
    {8265, "", EV_INT, SVC_HIDDEN, SVK_NONE, false},
    {8266, "FullTime", EV_STRING, SVC_TIME, SVK_NONE, false},
    {8272, "OSName", EV_STRING, SVC_GENERAL, SVK_NONE, false},
    {8301, "DiskBytes", EV_INT, SVC_FILE, SVK_NONE, false},
    {8316, "IOStatus", EV_INT, SVC_FILE, SVK_NONE, false},
    {8347, "Layer", EV_INT, SVC_GRAPHICS, SVK_ANY_ICON, false},
    {8356, "PageCount", EV_INT, SVC_FRAMEWORK, SVK_FRAMEWORK, false},
    {8374, "", EV_INT, SVC_HIDDEN, SVK_ANY_ICON, false},
    {8379, "Checked", SV_LOGICAL, SVC_INTERACTION, SVK_ANY_ICON, true},
    {8392, "GlobalTempo", EV_REAL, SVC_GENERAL, SVK_NONE, true},
    {8396, "EventQueue", EV_LIST, SVC_GENERAL, SVK_NONE, false},
    {8397, "EventLastMatched", EV_EVENT, SVC_GENERAL, SVK_OPTIONAL, false},
    {8399, "Preroll", EV_INT, SVC_NETWORK, SVK_ANY_ICON, true},
    {8411, "CMITrackInteraction", SV_LOGICAL, SVC_TRACKING, SVK_INTERACTION, true},
    {8424, "CMIScore", EV_INT, SVC_TRACKING, SVK_NONE, true},
    {8433, "KnowledgeObjectID", EV_STRING, SVC_GENERAL, SVK_KNOWLEDGE_OBJECT, true},
    {8438, "", EV_STRING, SVC_HIDDEN, SVK_NONE, false},
    {8442, "ExitIcon", EV_INT, SVC_GENERAL, SVK_NONE, true},
    {8446, "UserApplicationData", EV_STRING, SVC_FILE, SVK_NONE, false},
};

TEST_F(SvTable, SampleEntries) {
    // Room for the longest name allowed, 40 characters, and the terminator.
    char name[41];
    for (const VarCase& c : kVars) {
        SCOPED_TRACE(c.id);
        SystemVariableEntry e;
        ASSERT_EQ(sysvar_get_entry(c.id, &e), 1);
        // The return value is the length of the name, so a nameless id gives 0 and an empty
        // string.
        EXPECT_EQ(sysvar_get_name(c.id, name, sizeof name), static_cast<int>(std::strlen(c.name)));
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.category, c.category);
        EXPECT_EQ(sysvar_icon_kind(c.id), c.kind);
        EXPECT_EQ(sysvar_is_assignable(c.id), c.assignable ? 1 : 0);
        // Nameless ids can't be looked up, because searching for an empty name gives 0.
        if (*c.name) {
            EXPECT_EQ(sysvar_find(c.name), c.id);
        }
    }
}

TEST_F(SvTable, NamesAreUniqueAndFindTheirIds) {
    // Names are gathered in upper case because lookups ignore case: two names differing only in
    // case would clash.
    std::set<std::string> seen;
    std::set<int> nameless;
    char name[41];
    for (int id = SV_FIRST_ID; id < SV_FIRST_ID + SV_COUNT; ++id) {
        if (sysvar_get_name(id, name, sizeof name) == 0) {
            nameless.insert(id);
            continue;
        }
        ASSERT_LE(std::strlen(name), 40u);
        std::string upper(name);
        // The cast to unsigned char is needed because toupper() is undefined for negative char
        // values.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // insert() reports false in second when the name was already there.
        EXPECT_TRUE(seen.insert(upper).second) << name;
        EXPECT_EQ(sysvar_find(upper.c_str()), id) << name;
    }
    EXPECT_EQ(nameless, (std::set<int>{8263, 8265, 8374, 8438}));
    EXPECT_EQ(sysvar_find(""), 0);
    EXPECT_EQ(sysvar_find("ABS"), 0);
    // The buffer still holds the name of the last id from the loop, so the empty string shows that
    // a failed call clears it.
    EXPECT_EQ(sysvar_get_name(8447, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    // A short buffer takes what fits.
    EXPECT_EQ(sysvar_get_name(8446, name, 5), 4);
    // Five bytes take four characters and the terminator, and the returned length is that of the
    // shortened text.
    EXPECT_STREQ(name, "User");
}

// An error of 0 means the reference is allowed.
struct RefCase {
    const char* name;
    int in_calc, at_sign;
    int error;
};

TEST_F(SvTable, CompilerVerdictOnReferences) {
    // Two rules are covered: calc-only variables are refused outside a calculation, and an at-sign
    // is refused for variables that take no icon. CMIScore breaks either one depending on the
    // flags, while an optional icon, as with EventLastMatched, does permit the at-sign.
    const RefCase cases[] = {
        {"CMIScore", 1, 0, 0},
        {"CMIScore", 0, 0, SV_ERR_CALC_ONLY},
        {"CMIScore", 1, 1, SV_ERR_NO_AT_SIGN},
        {"CMITrackInteraction", 1, 1, 0},    // tracking, but takes an interaction
        {"CMITrackInteraction", 0, 1, SV_ERR_CALC_ONLY},
        {"Pi", 0, 0, 0},
        {"Pi", 0, 1, SV_ERR_NO_AT_SIGN},
        {"IconTitle", 0, 1, 0},
        {"EventLastMatched", 0, 1, 0},
        {"KnowledgeObjectID", 0, 1, 0},
    };
    for (const RefCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.in_calc ? " calc" : "") + (c.at_sign ? " @" : ""));
        EXPECT_EQ(sysvar_check_reference(sysvar_find(c.name), c.in_calc, c.at_sign), c.error);
    }
    // An id outside the table passes without an error, so a result of 0 does not prove that the
    // variable exists.
    EXPECT_EQ(sysvar_check_reference(8447, 0, 1), 0);
}

TEST_F(SvTable, LookupsSurviveDiscardAndLowMemory) {
    ASSERT_EQ(sysvar_find("pi"), 8261);
    // At least one block must really be discarded, or the next lookup would prove nothing about
    // recovering from it.
    EXPECT_GE(mem_discard_all(), 1);
    EXPECT_EQ(sysvar_find("PI"), 8261);
    // With the index dropped and every allocation failing, it can't be rebuilt, so these lookups
    // have to succeed without it. An unknown name must still give 0.
    sysvar_discard_index();
    mem_set_fail_hook([](int32_t, void*) { return 1; }, nullptr);
    EXPECT_EQ(sysvar_find("globaltempo"), 8392);
    EXPECT_EQ(sysvar_find("nosuch"), 0);
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(sysvar_find("IOSTATUS"), 8316);
}

TEST_F(SvTable, InitFailsWithoutMemory) {
    // SetUp has already built the table, so it is freed first to make the next init allocate
    // again.
    sysvar_free_table();
    mem_set_fail_hook([](int32_t, void*) { return 1; }, nullptr);
    EXPECT_EQ(sysvar_init_table(), 0);
    SystemVariableEntry e;
    // Without a table even a valid id is answered with 0.
    EXPECT_EQ(sysvar_get_entry(SV_FIRST_ID, &e), 0);
    mem_set_fail_hook(nullptr, nullptr);
    // A failed init must not block a later one. This also gives TearDown a built table to free.
    EXPECT_EQ(sysvar_init_table(), 1);
}

}  // namespace
