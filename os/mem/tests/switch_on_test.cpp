// Switching monitoring on and the record limit: only before the first call through the
// library, only once, and the limit only by its first setting.
#include <gtest/gtest.h>

#include "child_run.h"

using memtest::ChildOut;
using memtest::RunChild;

namespace {

// A call to be made first in a new process. The lambdas capture nothing, which lets them convert
// to a plain function pointer.
struct FirstCall {
    const char *name;
    void (*call)();
};

// Calls that hand out no block are listed as well: size 0, the fixed type and the release of null.
// Each of them settles the mode just as a successful allocation does.
const FirstCall kFirstCalls[] = {
    {"malloc", [] { OSMemTypeFreeMon(OSMemTypeMallocMon(8, 0, 0, __LINE__, __FILE__), 0, 0, __LINE__, __FILE__); }},
    {"malloc_size_0", [] { (void)OSMemTypeMallocMon(0, 0, 0, __LINE__, __FILE__); }},
    {"set_char", [] { OSMemTypeFreeMon(OsMemMallocSetCharMon(8, 0, 0, 1, __LINE__, __FILE__), 0, 0, __LINE__, __FILE__); }},
    {"calloc", [] { OSMemTypeFreeMon(OSMemCallocMon(2, 8, 0, 0, __LINE__, __FILE__), 0, 0, __LINE__, __FILE__); }},
    {"align", [] { OSMemTypeFreeMon(OSMemAlignMon(64, 8, 3, 0, __LINE__, __FILE__), 3, 0, __LINE__, __FILE__); }},
    {"fixed_type", [] { (void)OSMemTypeMallocMon(8, OS_MEM_TYPE_FIXED, 0, __LINE__, __FILE__); }},
    {"free_null", [] { (void)OSMemTypeFreeMon(nullptr, 0, 0, __LINE__, __FILE__); }},
};

TEST(SwitchOn, RefusedSilentlyAfterAnyCallThroughTheLibrary)
{
    for (const FirstCall &fc : kFirstCalls) {
        SCOPED_TRACE(fc.name);
        // The mode is fixed once per process, so every entry needs a child of its own. In a shared
        // one, the first entry would decide the result for all the others.
        auto r = RunChild([&](ChildOut &out) {
            fc.call();
            // Returns 0 here although nothing is switched on, the same value as after success. The
            // refusal shows in the status report, which answers -1.
            out.Put("init", OsMemInitMemMange());
            out.Put("status", memtest::StatusText());
            out.Put("maxrec", OsMemSetMaxRec(2000));
            // Still the runtime's allocator: a block is an ordinary heap block.
            void *p = OSMemTypeMallocMon(100, 0, 0, __LINE__, __FILE__);
            // -1 means the address is not under monitoring. For an intact monitored block the same
            // check gives 0, as the next test shows.
            out.Put("checked", SysMemCheckUserAddr(p, nullptr));
            OSMemTypeFreeMon(p, 0, 0, __LINE__, __FILE__);
        });
        ASSERT_TRUE(r.exitedNormally);
        EXPECT_EQ(r["init"], "0");
        EXPECT_EQ(r["status"], "rc=-1");
        EXPECT_EQ(r["maxrec"], "0");
        EXPECT_EQ(r["checked"], "-1");
    }
}

TEST(SwitchOn, FirstActionSwitchesOnAndSecondAttemptChangesNothing)
{
    auto r = RunChild([](ChildOut &out) {
        out.Put("init1", OsMemInitMemMange());
        void *p = OSMemTypeMallocMon(100, 0, 0, 77, "dir/first.c");
        // The second attempt comes while a block is live. The checks below need its record intact,
        // so the attempt must not clear the table.
        out.Put("init2", OsMemInitMemMange());
        // Once monitoring is on, a new limit is refused with 0, and the status still shows the
        // default of 10000.
        out.Put("maxrec", OsMemSetMaxRec(2000));
        MemRec rec{};
        out.Put("checked", SysMemCheckUserAddr(p, &rec));
        out.Put("file", rec.file);
        out.Put("line", rec.line);
        out.Put("status", memtest::StatusText());
    });
    ASSERT_TRUE(r.exitedNormally);
    EXPECT_EQ(r["init1"], "0");
    EXPECT_EQ(r["init2"], "0");
    EXPECT_EQ(r["maxrec"], "0");
    EXPECT_EQ(r["checked"], "0");
    // The record keeps the file name without its directory: "dir/first.c" becomes "first.c".
    EXPECT_EQ(r["file"], "first.c");
    EXPECT_EQ(r["line"], "77");
    EXPECT_EQ(r["status"],
              "Current mem record cnt: 1\n\rMax mem record cnt: 1\n\rMax mem record limit : 10000\n\r"
              "User malloc mem:   112 (Bytes)\n\r");
}

TEST(SwitchOn, RecordLimitIsClampedAndOnlyTheFirstSettingCounts)
{
    struct Case {
        uint32_t asked;
        uint32_t expected;
    };
    // Requests below 1000 are raised to 1000 and those above 40000 are lowered to 40000. The rows
    // on both sides of each bound catch a comparison that is off by one.
    const Case cases[] = {{0, 1000}, {500, 1000}, {999, 1000}, {1000, 1000}, {25000, 25000},
                          {40000, 40000}, {40001, 40000}, {50000, 40000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        auto r = RunChild([&](ChildOut &out) {
            out.Put("first", OsMemSetMaxRec(c.asked));
            // The call returns the limit in force, not the one asked for. A second request for
            // 3000 therefore gets the first result again, even when the first was clamped.
            out.Put("second", OsMemSetMaxRec(3000));
            out.Put("init", OsMemInitMemMange());
            // After switching on, the answer changes to 0, which marks the setting as refused
            // instead of reporting the limit.
            out.Put("after", OsMemSetMaxRec(3000));
            out.Put("status", memtest::StatusText());
        });
        ASSERT_TRUE(r.exitedNormally);
        EXPECT_EQ(r.Num("first"), c.expected);
        EXPECT_EQ(r.Num("second"), c.expected);
        EXPECT_EQ(r["init"], "0");
        EXPECT_EQ(r["after"], "0");
        EXPECT_NE(r["status"].find("Max mem record limit : " + std::to_string(c.expected) + "\n\r"),
                  std::string::npos)
            << r["status"];
    }
}

TEST(SwitchOn, RecordLimitRefusedAfterAnAllocation)
{
    auto r = RunChild([](ChildOut &out) {
        // The block is released at once, so what blocks the setting is that a call was made, not
        // that memory is still in use.
        OSMemTypeFreeMon(OSMemTypeMallocMon(8, 0, 0, __LINE__, __FILE__), 0, 0, __LINE__, __FILE__);
        out.Put("maxrec", OsMemSetMaxRec(5000));
    });
    ASSERT_TRUE(r.exitedNormally);
    EXPECT_EQ(r["maxrec"], "0");
}

}  // namespace
