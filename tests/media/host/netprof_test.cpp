// The network profile on the fake clock: counting into classes, the
// statistics scripts read, the report a marker file asks for.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "hostlink/netprof.h"
#include "platform/sys/clock.h"
#include "platform/sys/path.h"
#include "tests/common/tmptree.h"

namespace {

// Times come from a fake clock that moves only when a test advances it, so the expected
// milliseconds are exact. The counts outlive a single test, which is why they are cleared both
// before and after each one.
class NetProfile : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override {
        root = l6test::tt_make_temp("l6netprof");
        ASSERT_FALSE(root.empty());
        pf::sys_path_reset();
        // Drive C is the temporary folder, so the profile's "C:\NETPROF.txt" is the same file that
        // the helpers below open as root + "/NETPROF.txt".
        pf::sys_map_drive('C', root);
        pf::clock_use_fake(5000);
        netprof_clear();
        // This folder does not exist under root, so no marker can be found and reporting starts
        // switched off.
        netprof_init("C:\\nowhere");
    }
    void TearDown() override {
        netprof_clear();
        // Drops the report path that a marker test may have set, before its folder is removed.
        netprof_init("C:\\nowhere");
        pf::clock_use_real();
        pf::sys_path_reset();
        l6test::tt_remove_tree(root);
    }

    // A missing file also gives an empty string, so report_exists() is needed to tell a missing
    // report from an empty one.
    std::string report() const {
        std::ifstream f(root + "/NETPROF.txt");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    bool report_exists() const { return std::ifstream(root + "/NETPROF.txt").good(); }
    // The temporary stream closes at the end of the statement, so the marker is on disk when the
    // call returns. Call this before netprof_init, which decides whether there is a report path.
    void mark() const { std::ofstream(root + "/NETPROF.on") << "on"; }

    // One measured read: `bytes` over `ms`.
    static void read(int32_t kind, int32_t bytes, uint32_t ms) {
        // The clock moves between init and add, because add counts the time since the measurement
        // last counted. A failed read is passed as -1 bytes.
        NetprofMeasure m;
        netprof_measure_init(&m, kind);
        pf::clock_advance(ms);
        netprof_measure_add(&m, bytes);
        netprof_measure_done(&m);
    }
};

TEST_F(NetProfile, ThousandBytesInHalfASecondAreTwoThousandPerSecond) {
    read(NETPROF_READ_FILE, 1000, 500);
    // Form 0 is the rate, 1000 bytes * 1000 / 500 ms = 2000 per second; form 1 is the bytes, form
    // 2 the milliseconds, and a form outside these gives 0.
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 0), 2000);
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 1), 1000);
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 2), 500);
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 3), 0);
    EXPECT_EQ(netprof_report_line(NETPROF_READ_FILE, 1000, 500),
              "INET_READ_FILE        BytesRead = 1000    Seconds = 0.500  Bandwidth(bytes/sec) = 2000.0");
}

TEST_F(NetProfile, ReadsAddUpAndAFailedReadCountsTimeWithoutBytes) {
    read(NETPROF_READ_FILE, 100, 10);
    read(NETPROF_READ_FILE, 100, 10);
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 1), 200);
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 2), 20);
    read(NETPROF_READ_FILE, -1, 5);
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 1), 200) << "a failed read counts 0 bytes, not -1";
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 2), 25);
}

TEST_F(NetProfile, AMeasurementCountsItsLatestShareOnly) {
    NetprofMeasure a, b;
    netprof_measure_init(&a, NETPROF_URL_TRANSFER);
    netprof_measure_init(&b, NETPROF_URL_TRANSFER);
    pf::clock_advance(100);
    netprof_measure_add(&a, 10);
    netprof_measure_add(&b, 20);
    pf::clock_advance(100);
    // Only the 100 ms since a's previous add count here. Counting from its init would add 200 and
    // bring the class to 400 instead of 300.
    netprof_measure_add(&a, 5);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_TRANSFER, 1), 35);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_TRANSFER, 2), 300) << "200 for a, 100 for b: overlaps both count";
    netprof_measure_done(&a);
    netprof_measure_done(&b);
}

TEST_F(NetProfile, CountsOfALongRunStopAtTheLargestCount) {
    NetprofMeasure a, b;
    netprof_measure_init(&a, NETPROF_URL_TRANSFER);
    netprof_measure_init(&b, NETPROF_URL_TRANSFER);
    netprof_measure_add(&a, INT32_MAX - 10);
    // The sum would pass the largest count by 90; it must stop there, as a wrapped sum would turn
    // negative.
    netprof_measure_add(&b, 100);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_TRANSFER, 1), INT32_MAX);
    // The measurement keeps a total of its own, separate from that of the class, and it must stop
    // at the same limit.
    netprof_measure_add(&a, INT32_MAX);
    EXPECT_EQ(a.total, INT32_MAX);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_TRANSFER, 1), INT32_MAX);
    // b itself has counted only 100, so this add fits its own total; the class is what is already
    // full.
    netprof_measure_add(&b, 1);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_TRANSFER, 1), INT32_MAX);
    netprof_measure_done(&a);
    netprof_measure_done(&b);
}

TEST_F(NetProfile, KeyedMeasurementsAndAConnectionThatFailsBeforeItStarts) {
    int stream = 0, other = 0;
    // A keyed measurement is found by its kind together with the address, so one address can carry
    // two at once. The value of the int is not used.
    netprof_begin(NETPROF_URL_CONNECT, &stream);
    netprof_begin(NETPROF_URL_TRANSFER, &stream);
    pf::clock_advance(40);
    netprof_add(NETPROF_URL_TRANSFER, &stream, 400);
    netprof_add(NETPROF_URL_TRANSFER, &other, 999);   // no such measurement: nothing
    // Ending with 0 counts the 40 ms spent but no connection. The transfer's end adds its last 100
    // bytes to the 400 before, giving 500.
    netprof_end(NETPROF_URL_CONNECT, &stream, 0);
    netprof_end(NETPROF_URL_TRANSFER, &stream, 100);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_TRANSFER, 1), 500);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_CONNECT, 1), 0);
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_CONNECT, 2), 40);
    netprof_add(NETPROF_URL_TRANSFER, &stream, 1);   // ended: nothing more counts
    EXPECT_EQ(netprof_get_stat(NETPROF_URL_TRANSFER, 1), 500);
}

TEST_F(NetProfile, AKindWithoutTrafficIsZeroAndResetAndClearForget) {
    for (int form : {0, 1, 2}) EXPECT_EQ(netprof_get_stat(NETPROF_TRANSFER, form), 0);
    read(NETPROF_READ_FILE, 10, 10);
    netprof_reset(NETPROF_READ_FILE);
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 1), 0);
    // A read open across a clear still ends cleanly; its class is gone.
    NetprofMeasure m;
    netprof_measure_init(&m, NETPROF_READ_FILE);
    // Puts 10 bytes into the class while m is open, so the final 0 shows both that the clear
    // forgot them and that m's later 7 bytes were not counted.
    read(NETPROF_READ_FILE, 10, 10);
    netprof_clear();
    netprof_measure_add(&m, 7);
    netprof_measure_done(&m);
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 1), 0);
}

TEST_F(NetProfile, TheReportLinesOfEachKind) {
    // A time of 0 gives a rate of 0.0 instead of a division by zero, and 10 bytes in 4000 ms give
    // 2.5. Kind 4 counts connections instead of bytes, and kind 3 has no line at all.
    struct Case {
        int32_t kind;
        int32_t total;
        uint32_t time;
        const char* line;
    } cases[] = {
        {0, 1000, 500, "INET_READ_FILE        BytesRead = 1000    Seconds = 0.500  Bandwidth(bytes/sec) = 2000.0"},
        {1, 3, 0, "INET_URL_TRANSFER     BytesRead = 3    Seconds = 0.000  Bandwidth(bytes/sec) =   0.0"},
        {2, 10, 4000, "NETPROF_INET_TRANSFER BytesRead = 10    Seconds = 4.000  Bandwidth(bytes/sec) =   2.5"},
        {4, 2, 1000, "INET_URL_CONNECT      Connections = 2  Seconds = 1.000  Connections/second =   2.0"},
        {3, 2, 1000, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(netprof_report_line(c.kind, c.total, c.time), c.line) << c.kind;
}

TEST_F(NetProfile, WithoutTheMarkerNoReportIsWritten) {
    // This is the folder where the marker would be looked for, so only its absence keeps the
    // report off.
    netprof_init("C:\\");
    EXPECT_EQ(netprof_report_path(), "");
    read(NETPROF_READ_FILE, 1000, 500);
    netprof_report();
    EXPECT_FALSE(report_exists());
    EXPECT_EQ(netprof_get_stat(NETPROF_READ_FILE, 1), 1000) << "the statistics count all the same";
}

TEST_F(NetProfile, TheMarkerAsksForAReportAppendedNewestClassFirst) {
    // The marker has to exist before the init below, since the report path is already set once
    // that returns.
    mark();
    netprof_init("C:\\");
    EXPECT_EQ(netprof_report_path(), "C:\\NETPROF.txt");
    read(NETPROF_READ_FILE, 1000, 500);
    read(NETPROF_URL_TRANSFER, 10, 1000);
    netprof_report();
    // The second report repeats the same lines after the first, so reporting neither clears the
    // counts nor empties the file.
    netprof_report();
    const std::string once =
        "INET_URL_TRANSFER     BytesRead = 10    Seconds = 1.000  Bandwidth(bytes/sec) =  10.0\n"
        "INET_READ_FILE        BytesRead = 1000    Seconds = 0.500  Bandwidth(bytes/sec) = 2000.0\n";
    EXPECT_EQ(report(), once + once);
}

}  // namespace
