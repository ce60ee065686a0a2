// The record table bounds the live monitored blocks: the block over the limit fails with
// "NoMem", and the first failing plain or filled allocation writes one out-of-memory dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_run.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

using memtest::ChildOut;
using memtest::RunChild;

namespace {

using vyra::test::ListDir;
using vyra::test::Mode;
using vyra::test::ReadFile;
using vyra::test::TempDir;

TEST(RecordLimit, BlockOverTheLimitFailsAndOneDumpIsWritten)
{
    TempDir tmp;
    // Neither level below the temporary directory is created here, so writing the dump has to make
    // the whole path.
    std::string base = tmp.path() + "/deep/vyra_memory";
    auto r = RunChild([&](ChildOut &out) {
        // 1000 is the lowest limit the library accepts, which keeps the filling loop short. It
        // must be set before monitoring is switched on, because later settings are refused.
        OsMemSetMaxRec(1000);
        OsMemInitMemMange();
        OsMemSetDumpDir(base.c_str());
        std::vector<void *> blocks;
        for (int i = 0; i < 1000; ++i) {
            blocks.push_back(OSMemTypeMallocMon(24, 0, 0, 100 + i, "filler.c"));
        }
        int nulls = 0;
        for (void *b : blocks) {
            nulls += b == nullptr ? 1 : 0;
        }
        // No null among the first 1000 shows that the limit is inclusive: the failures below begin
        // with block 1001.
        out.Put("nulls_within_limit", nulls);
        // Over the limit: calloc and aligned allocations fail without a dump ...
        out.Put("calloc_over", OSMemCallocMon(2, 8, 0, 0, 7, "over.c") == nullptr ? "null" : "block");
        out.Put("align_over", OSMemAlignMon(64, 8, 3, 0, 8, "over.c") == nullptr ? "null" : "block");
        // This has to be read between the two groups of failures, since the plain allocation that
        // follows creates the dump directory under base.
        out.Put("dir_after_calloc", static_cast<long long>(ListDir(base).size()));
        // ... the first failing plain allocation dumps, a later filled one does not again.
        out.Put("malloc_over", OSMemTypeMallocMon(48, 0, 0, 9, "over.c") == nullptr ? "null" : "block");
        out.Put("setchar_over", OsMemMallocSetCharMon(56, 0, 0, 0, 10, "over.c") == nullptr ? "null" : "block");
        // Taken after four failed allocations. The counters must still read 1000, as a refused
        // block takes no record.
        out.Put("status", memtest::StatusText());
        out.Put("scan", memtest::ScanText());
        // The limit counts live blocks, not allocations made so far, so one release frees a record
        // and the next allocation succeeds.
        OSMemTypeFreeMon(blocks[500], 0, 0, 11, "filler.c");
        void *again = OSMemTypeMallocMon(48, 0, 0, 12, "over.c");
        out.Put("after_free", again == nullptr ? "null" : "block");
        char name[OS_MEM_PROC_NAME_LEN];
        MenGetProcName(name, sizeof name);
        // The dump's file name carries the name and pid of the process that wrote it, so both are
        // reported from inside the child instead of being read by the parent.
        out.Put("proc", name);
        out.Put("pid", static_cast<long long>(getpid()));
    });
    ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
    EXPECT_EQ(r["nulls_within_limit"], "0");
    EXPECT_EQ(r["calloc_over"], "null");
    EXPECT_EQ(r["align_over"], "null");
    EXPECT_EQ(r["dir_after_calloc"], "0");
    EXPECT_EQ(r["malloc_over"], "null");
    EXPECT_EQ(r["setchar_over"], "null");
    EXPECT_EQ(r["after_free"], "block");
    EXPECT_NE(r["status"].find("Current mem record cnt: 1000\n\rMax mem record cnt: 1000\n\rMax mem record limit : 1000\n\r"),
              std::string::npos)
        << r["status"];
    std::string scan = r["scan"];
    // One error entry for each refused call: calloc, aligned, plain and filled. Having no dump of
    // their own does not keep the calloc and aligned failures out of the error list.
    EXPECT_EQ(memtest::CountOf(scan, "NoMem"), 4) << scan;
    EXPECT_NE(scan.find("Current mem exception record cnt:       4\n\r"), std::string::npos);
    char want[96];
    std::snprintf(want, sizeof want, "%-10u %-5u %-31s %s    %-9s", 48u, 9u, "over.c", "Dyn", "NoMem");
    EXPECT_NE(scan.find(want), std::string::npos) << scan;

    // Exactly one dump, named after process, pid and local time, private to the user.
    std::string dir = base + "/out_of_memory";
    EXPECT_EQ(Mode(base), 0700u);
    EXPECT_EQ(Mode(dir), 0700u);
    auto files = ListDir(dir);
    ASSERT_EQ(files.size(), 1u);
    // out_of_memory_<process>_<pid>-<YYYYMMDDhhmmss>.txt
    std::string prefix = "out_of_memory_" + r["proc"] + "_" + r["pid"] + "-";
    // Searching backwards from position 0 can match at the very start alone, so this is a "starts
    // with" test.
    ASSERT_EQ(files[0].rfind(prefix, 0), 0u) << files[0];
    std::string stamp = files[0].substr(prefix.size());
    // 14 digits of local time plus the 4 characters of ".txt" make 18.
    ASSERT_EQ(stamp.size(), 18u) << files[0];
    EXPECT_EQ(stamp.substr(14), ".txt");
    // The first character that is not a digit is the dot at index 14, which proves that the 14
    // characters before it are all digits.
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), 14u) << files[0];
    EXPECT_EQ(stamp.substr(0, 2), "20");
    EXPECT_EQ(Mode(dir + "/" + files[0]), 0600u);
    std::string dump = ReadFile(dir + "/" + files[0]);
    const std::string header = "\r\nRecID\tAddress\t\tLength\tLine \t\tFile\t\t\tType\tStatus\tThread\t\tTime\r\n";
    // The dump opens with the live records, and its title gives their number, here the full table
    // of 1000.
    EXPECT_EQ(dump.rfind("\r\n-------MemInfo 1000----\r\n" + header, 0), 0u) << dump.substr(0, 200);
    EXPECT_EQ(memtest::CountOf(dump, "filler.c"), 1000);
    // Written at the first failure: three errors by then (calloc, aligned, plain).
    EXPECT_NE(dump.find("\r\n-------ErrMem 3----\r\n" + header), std::string::npos);
    // The filled allocation failed fourth, after the dump was written. A count of 4 here would
    // mean the file had been written again.
    EXPECT_EQ(memtest::CountOf(dump, "NoMem"), 3);
    // The masked address appears once in each row: 1000 live records plus 3 errors.
    EXPECT_EQ(memtest::CountOf(dump, "***********"), 1003);
}

TEST(RecordLimit, DefaultLimitIsTenThousandLiveBlocks)
{
    TempDir tmp;
    auto r = RunChild([&](ChildOut &out) {
        // No limit is set before switching on, so the built-in default applies.
        OsMemInitMemMange();
        OsMemSetDumpDir(tmp.path().c_str());
        std::vector<void *> blocks;
        for (int i = 0; i < 10000; ++i) {
            blocks.push_back(OSMemTypeMallocMon(8, 0, 0, 1, "many.c"));
        }
        int nulls = 0;
        for (void *b : blocks) {
            nulls += b == nullptr ? 1 : 0;
        }
        out.Put("nulls", nulls);
        out.Put("over", OSMemTypeMallocMon(8, 0, 0, 2, "many.c") == nullptr ? "null" : "block");
        // All blocks are released before the reports are taken. This separates the counters that
        // fall back to 0 from the high-water mark and the error entry, which stay.
        for (void *b : blocks) {
            OSMemTypeFreeMon(b, 0, 0, 3, "many.c");
        }
        out.Put("status", memtest::StatusText());
        out.Put("scan", memtest::ScanText());
    });
    ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
    EXPECT_EQ(r["nulls"], "0");
    EXPECT_EQ(r["over"], "null");
    // The high-water mark is 10000, not 10001: the refused block was not counted even for a
    // moment.
    EXPECT_EQ(r["status"],
              "Current mem record cnt: 0\n\rMax mem record cnt: 10000\n\rMax mem record limit : 10000\n\r"
              "User malloc mem:   0 (Bytes)\n\r");
    EXPECT_EQ(memtest::CountOf(r["scan"], "NoMem"), 1);
    EXPECT_EQ(ListDir(tmp.path() + "/out_of_memory").size(), 1u);
}

TEST(RecordLimit, UnrecordableSizeFailsWithLength)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        // The cast comes before the shift because shifting a plain int by 40 bits would be
        // undefined. The result is 2 to the power of 40 bytes, refused for its size while the
        // record table is still empty.
        out.Put("huge", OSMemTypeMallocMon(static_cast<size_t>(1) << 40, 0, 0, 1, "huge.c") == nullptr ? "null" : "block");
        // The product of count and size does not fit in size_t. The call has to notice this
        // instead of allocating the wrapped value.
        out.Put("calloc_overflow",
                OSMemCallocMon(SIZE_MAX / 2, 4, 0, 0, 2, "huge.c") == nullptr ? "null" : "block");
        out.Put("scan", memtest::ScanText());
    });
    ASSERT_TRUE(r.exitedNormally);
    EXPECT_EQ(r["huge"], "null");
    EXPECT_EQ(r["calloc_overflow"], "null");
    // Both refusals are recorded as "Length", which keeps them apart from the "NoMem" of a full
    // record table.
    EXPECT_EQ(memtest::CountOf(r["scan"], "Dyn    Length"), 2) << r["scan"];
}

}  // namespace
