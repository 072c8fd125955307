// A piece with many variables: first assignments, each of a text that
// takes a record of its own, then look-ups by name in any case, before and
// after the session is saved and resumed.
#include <algorithm>
#include <cctype>

#include "vars_fixture.h"
#include "store/exrec.h"
#include "store/rm.h"

namespace l6test {
namespace {

constexpr int kFirstMany = 100;
constexpr int kMany = 600;

std::string many_name(int id) { return "Many" + std::to_string(id); }

// The name with its letters' cases mixed another way for each id.
std::string mixed_case(const std::string& name, int id) {
    std::string out = name;
    for (size_t k = 0; k < out.size(); ++k)
        if ((k + static_cast<size_t>(id)) % 2) out[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[k])));
        else out[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[k])));
    return out;
}

class ManyVars : public VarsTest {
protected:
    void SetUp() override {
        for (int id = kFirstMany; id < kFirstMany + kMany; ++id) {
            names.push_back({static_cast<uint16_t>(id), name_bytes(many_name(id))});
            more_initials.push_back({static_cast<uint16_t>(id), int_initial(id)});
        }
        VarsTest::SetUp();
    }

    static std::string text_of(int id) { return "the text of variable " + std::to_string(id); }

    // Every many-variable found by its name in a mixed case, holding its text.
    static void expect_all_found(const char* when) {
        for (int id = kFirstMany; id < kFirstMany + kMany; ++id) {
            ASSERT_EQ(var_find_user(file_scope(), mixed_case(many_name(id), id).c_str()), id) << when;
            ASSERT_EQ(read(id), "s:" + text_of(id)) << when;
        }
    }
};

TEST_F(ManyVars, FirstAssignmentsAreFoundByNameAndResumed) {
    // Before any assignment each reads its declared initial value.
    EXPECT_EQ(read(kFirstMany + 7), "i:" + std::to_string(kFirstMany + 7));
    EXPECT_EQ(var_find_user(file_scope(), "many"), 0) << "a prefix is no name";
    EXPECT_EQ(var_find_user(file_scope(), (many_name(kFirstMany + kMany)).c_str()), 0) << "an undeclared name";
    std::vector<uint16_t> records;
    for (int id = kFirstMany; id < kFirstMany + kMany; ++id) {
        int found = var_find_user(file_scope(), mixed_case(many_name(id), id + 1).c_str());
        ASSERT_EQ(found, id);
        ASSERT_TRUE(set_text(found, text_of(id)));
        records.push_back(record_of(id));
    }
    std::vector<uint16_t> sorted = records;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "each text has a record of its own";
    EXPECT_EQ(sorted.front() > 1, true);
    expect_all_found("after the first assignments");
    // A released record's number is the first free one: the next new
    // record takes it again.
    const int freed_id = kFirstMany + kMany / 2;
    const uint16_t freed = record_of(freed_id);
    ASSERT_TRUE(exvar_set_int(0, freed_id, 0, 5));
    ASSERT_TRUE(set_text(freed_id, text_of(freed_id)));
    EXPECT_EQ(record_of(freed_id), freed);
    save_and_reopen();
    expect_all_found("after a save and a restore");
    for (int id = kFirstMany; id < kFirstMany + kMany; id += 97) EXPECT_EQ(record_of(id), records[static_cast<size_t>(id - kFirstMany)]);
}

}  // namespace
}  // namespace l6test
