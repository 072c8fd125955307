// Strings kept in records of the user record file: their text is read from
// the open record file, every read gives its use of the record back, and
// records that cannot be read come out as empty text.
#include <string>
#include <vector>

#include "env.h"
#include "script/evrec.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/rm.h"

namespace {

std::vector<int> g_reported;
void record_error(int error) { g_reported.push_back(error); }

class RecordText : public scripttest::ScriptEnv {
protected:
    void SetUp() override {
        ScriptEnv::SetUp();
        ASSERT_EQ(fsp_registry_create(), 1);
        ASSERT_EQ(fs_init(), 1);
        ASSERT_EQ(rm_startup(), 0);
        g_reported.clear();
        exrec_set_error_reporter(record_error);
        evrec_install();
    }
    void TearDown() override {
        evtext_set_source(EV_TEXT_RECORD, nullptr);
        exrec_set_error_reporter(nullptr);
        exrec_reset();
        rm_close_all();
        fs_free();
        fsp_registry_free();
        ScriptEnv::TearDown();
    }
    // A new record holding `data` as stored; its number.
    static uint16_t record_with(const std::string& data) {
        uint16_t n = exrec_new_record();
        EXPECT_NE(n, 0);
        if (!data.empty()) {
            MemHandle b = mem_alloc_copy(data.data(), static_cast<int32_t>(data.size()));
            EXPECT_EQ(exrec_store_record(n, b, static_cast<int32_t>(data.size())), 0);
            exrec_release_record(n);   // storing leaves the record in use once
        }
        return n;
    }
    static std::string read(uint16_t record, uint32_t length) {
        ScriptValue v;
        ev_value_set_record_text(&v, record, length);
        std::string text = exvar_lock_text(&v);
        exvar_unlock_text(&v);
        return text;
    }
};

TEST_F(RecordText, ReadsTheRecordAndGivesItsUseBack) {
    ASSERT_EQ(exrec_open(nullptr, 0), 0);
    struct Case {
        const char* name;
        std::string data;   // the record's data; empty: a record without data
        bool missing;       // no such record at all
        const char* want;
    };
    const Case cases[] = {
        {"text", std::string("progress\0", 9), false, "progress"},
        {"empty text", std::string("\0", 1), false, ""},
        {"long text", std::string(300, 'a') + '\0', false, nullptr},
        {"no terminator", "unended", false, ""},
        {"no data", "", false, ""},
        {"missing", "", true, ""},
    };
    for (const Case& c : cases) {
        uint16_t n = c.missing ? 77 : record_with(c.data);
        const std::string want = c.want ? c.want : c.data.substr(0, c.data.size() - 1);
        EXPECT_EQ(read(n, static_cast<uint32_t>(c.data.size())), want) << c.name;
        EXPECT_LE(rm_get_users(exrec_key(n)), 0) << c.name << ": the record is still in use";
    }
}

TEST_F(RecordText, FollowsTheRecordFileThatIsOpen) {
    EXPECT_EQ(read(2, 6), "") << "no record file yet";
    ASSERT_EQ(exrec_open(nullptr, 0), 0);
    uint16_t n = record_with(std::string("first\0", 6));
    EXPECT_EQ(read(n, 6), "first");
    exrec_close();
    EXPECT_EQ(read(n, 6), "") << "the record file was closed";
    EXPECT_TRUE(g_reported.empty());

    ASSERT_EQ(exrec_open(nullptr, 0), 0);
    n = record_with(std::string("again\0", 6));
    EXPECT_EQ(read(n, 6), "again");
}

// Values made from record strings own their text: copies and conversions
// keep what the record held when they were made.
TEST_F(RecordText, CopiesAndConversionsTakeTheirOwnText) {
    ASSERT_EQ(exrec_open(nullptr, 0), 0);
    uint16_t n = record_with(std::string("42 apples\0", 10));
    ScriptValue stored, copy, number;
    ev_value_set_record_text(&stored, n, 10);
    ASSERT_EQ(ev_value_copy(&copy, &stored), 0);
    ev_value_set_record_text(&number, n, 10);
    EXPECT_EQ(ev_value_convert(&number, EV_INT), EV_INT);
    EXPECT_EQ(ev_get_int(&number), 42);

    record_with("");   // another record in between changes nothing
    MemHandle b = mem_alloc_copy("7", 2);
    ASSERT_EQ(exrec_store_record(n, b, 2), 0);
    exrec_release_record(n);
    EXPECT_STREQ(exvar_lock_text(&copy), "42 apples");
    exvar_unlock_text(&copy);
    EXPECT_EQ(read(n, 2), "7");
    EXPECT_EQ(rm_get_users(exrec_key(n)), 0);
    ev_value_free(&copy);
    ev_value_free(&stored);
}

}  // namespace
