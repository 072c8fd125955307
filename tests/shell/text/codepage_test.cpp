// The system code page and code-page facts of the platform, and the text
// layer taking its stepping from them at start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/codepage.h"
#include "platform/sys/lasterror.h"
#include "shell/str.h"

namespace {

// Checks what the platform reports about a code page, how the system page is chosen, and how the
// text layer takes its stepping from that page. GetACP answers with the page set by
// codepage_set_system, else with a known page number from L6_CODE_PAGE, else with 1252. The text
// layer picks the system page up in str_init if its own page was set to 0 beforehand, so the tests
// set both pages first and call str_init last. The variable and both pages outlive a test, so the
// fixture puts them back.
class SystemCodePage : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("L6_CODE_PAGE"); }
    void TearDown() override {
        unsetenv("L6_CODE_PAGE");
        pf::codepage_set_system(0);
        str_set_code_page(1252);
        str_init(0, 7);
    }
};

struct InfoCase {
    uint32_t page;
    uint32_t max_char;
    // Low and high end of a range, both included: 81 9F E0 FC means 0x81-0x9F and 0xE0-0xFC. An
    // empty string stands for a single-byte page.
    std::string lead;   // the lead-byte range pairs, as bytes
};

TEST(CodePageInfo, KnownPages) {
    const InfoCase cases[] = {
        {1252, 1, ""},
        {1250, 1, ""},
        {437, 1, ""},
        {932, 2, "\x81\x9f\xe0\xfc"},
        {936, 2, "\x81\xfe"},
        {949, 2, "\x81\xfe"},
        {950, 2, "\x81\xfe"},
    };
    for (const InfoCase& c : cases) {
        pf::CPINFO info;
        std::memset(&info, 0x55, sizeof info);   // every byte must be written
        ASSERT_EQ(pf::GetCPInfo(c.page, &info), 1) << c.page;
        EXPECT_EQ(info.MaxCharSize, c.max_char) << c.page;
        EXPECT_EQ(info.DefaultChar[0], '?') << c.page;
        EXPECT_EQ(info.DefaultChar[1], 0) << c.page;
        // The length comes from the expected pairs, so this compares the pairs alone; the loop
        // below covers the rest of the array.
        std::string lead(reinterpret_cast<const char*>(info.LeadByte), c.lead.size());
        EXPECT_EQ(lead, c.lead) << c.page;
        // The unused tail has to be zero, because a reader of the pairs stops at a zero pair.
        for (size_t i = c.lead.size(); i < sizeof info.LeadByte; ++i)
            EXPECT_EQ(info.LeadByte[i], 0) << c.page << " byte " << i;
    }
}

TEST(CodePageInfo, UnknownPagesAreRefused) {
    for (uint32_t page : {0u, 1u, 65001u, 12345u, 0xFFFFFFFFu}) {
        // Cleared on each round, so that the error left by the previous page cannot satisfy the
        // check.
        pf::SetLastError(0);
        pf::CPINFO info{};
        EXPECT_EQ(pf::GetCPInfo(page, &info), 0) << page;
        EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_PARAMETER) << page;
    }
    EXPECT_EQ(pf::GetCPInfo(1252, nullptr), 0);
}

TEST_F(SystemCodePage, FromTheSetting) {
    struct Case {
        const char* value;   // null: unset
        uint32_t acp;
    };
    // One stray character voids the whole value, as in "932x". 99999999999 does not fit 32 bits
    // and must give 1252, not a wrapped number.
    const Case cases[] = {
        {nullptr, 1252}, {"", 1252},   {"932", 932},     {"1251", 1251},
        {"abc", 1252},   {"932x", 1252}, {"65001", 1252}, {"99999999999", 1252},
    };
    for (const Case& c : cases) {
        if (c.value)
            setenv("L6_CODE_PAGE", c.value, 1);
        else
            unsetenv("L6_CODE_PAGE");
        // The variable changes between rounds with nothing reset, so GetACP has to read it at the
        // call and not keep an earlier answer.
        EXPECT_EQ(pf::GetACP(), c.acp) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(SystemCodePage, ChosenPageOverridesTheSetting) {
    setenv("L6_CODE_PAGE", "1251", 1);
    EXPECT_EQ(pf::codepage_set_system(932), 1);
    EXPECT_EQ(pf::GetACP(), 932u);
    EXPECT_EQ(pf::codepage_set_system(65001), 0);   // unknown: nothing changes
    EXPECT_EQ(pf::GetACP(), 932u);
    // Zero drops the chosen page, and the 1251 from the variable shows through again.
    EXPECT_EQ(pf::codepage_set_system(0), 1);
    EXPECT_EQ(pf::GetACP(), 1251u);
}

// Start-up takes the system's code page: Shift-JIS makes the layer step by
// character, a single-byte page byte by byte.
TEST_F(SystemCodePage, TextStartUpUsesTheSystemPage) {
    struct Case {
        uint32_t system;
        int dbcs;
        int lead_0x81;
    };
    for (const Case& c : {Case{932, 1, 1}, Case{1252, 0, 0}, Case{950, 1, 1}, Case{1251, 0, 0}}) {
        ASSERT_EQ(pf::codepage_set_system(c.system), 1);
        // Zero asks the next str_init to take the system page; any other page set here would win
        // over it.
        str_set_code_page(0);
        str_init(0, 7);
        EXPECT_EQ(str_get_code_page(), c.system);
        EXPECT_EQ(str_dbcs, c.dbcs) << c.system;
        EXPECT_EQ(str_is_lead_byte(0x81), c.lead_0x81) << c.system;
        EXPECT_EQ(str_is_lead_byte('a'), 0) << c.system;
    }
    // Shift-JIS: 0xA0-0xDF are single-byte katakana, not lead bytes.
    pf::codepage_set_system(932);
    str_set_code_page(0);
    str_init(0, 7);
    EXPECT_EQ(str_is_lead_byte(0xB1), 0);
    EXPECT_EQ(str_is_lead_byte(0xE0), 1);
    EXPECT_EQ(str_is_lead_byte(0xFD), 0);
    // The trail byte 0x5C is also the ASCII backslash, so a step by bytes would stop inside the
    // character. The literal is split because "b" is a hex digit and would be read as part of
    // \x5c.
    const char text[] = "\x95\x5c" "b";
    EXPECT_EQ(str_next_char(text), text + 2);
}

TEST_F(SystemCodePage, ChosenTextPageIgnoresTheSystem) {
    pf::codepage_set_system(932);
    str_set_code_page(1252);
    str_init(0, 7);
    EXPECT_EQ(str_get_code_page(), 1252u);
    EXPECT_EQ(str_dbcs, 0);
    pf::codepage_set_system(1252);
    str_set_code_page(932);
    str_init(0, 7);
    EXPECT_EQ(str_dbcs, 1);
}

}  // namespace
