// The cache manager over real Plux files: what a start-up loads and
// registers as files appear, change, vanish or ask for more, read through
// the load log the test Plux keep.
#include <algorithm>

#include "tests/plugin/cache/cachefix.h"

namespace {

using cachetest::kClassA;
using cachetest::kIidValue;
using Lines = std::vector<std::string>;

class PluxManagerScan : public cachetest::PluxFolder {};

Lines sorted(Lines l) {
    std::sort(l.begin(), l.end());
    return l;
}

const Lines kRegsBasic = {"7E1A0001.0A/7E1A0002", "7E1A0001.0B/7E1A0002", "7E1A0004.01/AA3E3B1E",
                          "7E1A0004.01/D74E09F4"};

TEST_F(PluxManagerScan, AnUnchangedFolderLoadsNothingAtTheNextStart) {
    std::string p = add("tp_basic", "tp_basic.p32");
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(take_log(), (Lines{"tp_basic load", "tp_basic register"}));
    EXPECT_EQ(sorted(registrations()), kRegsBasic);
    stop();
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(take_log(), Lines{});
    EXPECT_EQ(sorted(registrations()), kRegsBasic);
    // The classes come from the cached table; the library loads when used.
    void* out = nullptr;
    ASSERT_EQ(veak_create_instance(rt, &kClassA, &kIidValue, &out), VEA_OK);
    static_cast<VeaUnknown*>(out)->vt->Release(static_cast<VeaUnknown*>(out));
}

TEST_F(PluxManagerScan, ALaterDateRegistersAgainAnEarlierOneDoesNot) {
    std::string p = add("tp_basic", "tp_basic.p32", 1700000000);
    ASSERT_EQ(start(), VEA_OK);
    stop();
    take_log();
    cachetest::set_mtime(p, 1600000000);
    ASSERT_EQ(start(), VEA_OK);
    stop();
    EXPECT_EQ(take_log(), Lines{});
    cachetest::set_mtime(p, 1800000000);
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(take_log(), (Lines{"tp_basic load", "tp_basic register"}));
    EXPECT_EQ(sorted(registrations()), kRegsBasic);
}

TEST_F(PluxManagerScan, ARemovedFileLosesItsRecords) {
    std::string p = add("tp_basic", "tp_basic.p32");
    ASSERT_EQ(start(), VEA_OK);
    stop();
    std::remove(p.c_str());
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(files(), Lines{""});   // the built-in classes only
    EXPECT_EQ(registrations(), Lines{});
    stop();
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(registrations(), Lines{});
}

TEST_F(PluxManagerScan, AlwaysCallRegisterRegistersOncePerRunAndLoadOptionsLoad) {
    add("tp_always", "tp_always.p32");
    ASSERT_EQ(start(), VEA_OK);
    // Options 1 load the library at the end of the scan.
    EXPECT_EQ(take_log(), (Lines{"tp_always load", "tp_always register"}));
    EXPECT_EQ(registrations().size(), 5u);
    stop();
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(start(), VEA_OK);
        EXPECT_EQ(take_log(), (Lines{"tp_always load", "tp_always register"})) << run;
        EXPECT_EQ(registrations().size(), 5u);
        // A second scan in the same run registers nothing again.
        ASSERT_EQ(veak_begin_scan(rt), VEA_OK);
        ASSERT_EQ(veak_scan_folder(rt, (cachetest::win(plux) + "\\").c_str(), 5, nullptr, nullptr), VEA_OK);
        ASSERT_EQ(veak_end_scan(rt, 0, nullptr), VEA_OK);
        EXPECT_EQ(take_log(), Lines{});
        EXPECT_EQ(registrations().size(), 5u);
        stop();
    }
}

TEST_F(PluxManagerScan, AFailedRegisterIsTriedAgainAtTheNextStart) {
    add("tp_failreg", "tp_failreg.p32");
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(take_log(), (Lines{"tp_failreg load", "tp_failreg register"}));
    EXPECT_EQ(registrations(), Lines{});
    stop();
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(take_log(), (Lines{"tp_failreg load", "tp_failreg register"}));
}

TEST_F(PluxManagerScan, AFileThatIsNoPluxKeepsARecordWithoutPlux) {
    l6test::tt_make_file(plux, "readme.txt", "not a plug-in\n");
    l6test::tt_make_file(plux, "x.p32x", "not a plug-in either\n");
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(sorted(files()), (Lines{"", "readme.txt", "x.p32x"}));
    int plux_records = 0;
    rt->manager->vt->EnumPlux(
        rt->manager, [](VeaDict*, void* n) { return ++*static_cast<int*>(n), 0; }, &plux_records);
    EXPECT_EQ(plux_records, 1);   // the built-in classes
    stop();
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(sorted(files()), (Lines{"", "readme.txt", "x.p32x"}));
}

TEST_F(PluxManagerScan, AFileAddedAfterTheScanStopsTheFolderWalk) {
    add("tp_basic", "a.p32");
    ASSERT_EQ(start(), VEA_OK);
    VeaPluxManager* m = rt->manager;
    std::vector<std::string> seen;
    auto fn = [](VeaDict*, const char* path, uint32_t, uint32_t, int32_t, VeaDict*, VeaDict*, const VeaGuid*,
                 const VeaGuid*, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(path);
        return 0;
    };
    std::string folder = cachetest::win(plux) + "\\";
    ASSERT_EQ(m->vt->EnumFolderRegistrations(m, folder.c_str(), 5, fn, &seen), VEA_OK);
    EXPECT_EQ(seen, Lines(kRegsBasic.size(), folder + "a.p32"));
    add("tp_basic", "b.p32");
    seen.clear();
    EXPECT_EQ(m->vt->EnumFolderRegistrations(m, folder.c_str(), 5, fn, &seen), VEA_E_NOT_FOUND);
    EXPECT_EQ(seen.size(), kRegsBasic.size());
}

TEST_F(PluxManagerScan, ACacheNamingAPluxOutsideTheFolderLoadsNothing) {
    // A first run in another folder leaves its Plux in the cache...
    std::string other = root + "/elsewhere";
    ::mkdir(other.c_str(), 0755);
    cachetest::copy_file(cachetest::built_plux("tp_always"), other + "/tp_always.p32");
    std::string keep = plux;
    plux = other;
    ASSERT_EQ(start(), VEA_OK);
    stop();
    take_log();
    // ...and the next run scans the real folder: the cached Plux (which asks
    // to be loaded and registered on every start) is never loaded.
    plux = keep;
    ASSERT_EQ(start(), VEA_OK);
    EXPECT_EQ(take_log(), Lines{});
    EXPECT_EQ(registrations(), Lines{});
}

TEST_F(PluxManagerScan, ATieBetweenTwoPluxIsDecidedAlikeOnEveryRun) {
    add("tp_basic", "a.p32");
    add("tp_basic", "b.p32");
    // The first run registers (and so loads) both; later runs load only
    // the Plux that the class is taken from.
    ASSERT_EQ(start(), VEA_OK);
    stop();
    std::string winner;
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(start(), VEA_OK);
        void* out = nullptr;
        ASSERT_EQ(veak_create_instance(rt, &kClassA, &kIidValue, &out), VEA_OK);
        // The file whose node is now loaded is the one the tie went to.
        std::string chosen;
        rt->manager->vt->EnumFiles(
            rt->manager,
            [](VeaDict* file, const char* path, uint32_t, uint32_t, int32_t, void* data) {
                VeaList* list = plux_get_list(file, pluxkey::PluxList);
                VeaListIter it{};
                for (list->vt->First(list, &it); it.current; list->vt->Next(list, &it)) {
                    auto* node = static_cast<PluxLibrary*>(plux_get_object(it.current, pluxkey::PluxRef));
                    if (node && node->dll && node->vt->IsLoaded(node) == VEA_OK)
                        *static_cast<std::string*>(data) += path;
                }
                return 0;
            },
            &chosen);
        ASSERT_FALSE(chosen.empty());
        static_cast<VeaUnknown*>(out)->vt->Release(static_cast<VeaUnknown*>(out));
        if (run == 0) winner = chosen;
        EXPECT_EQ(chosen, winner) << run;
        stop();
    }
}

}  // namespace
