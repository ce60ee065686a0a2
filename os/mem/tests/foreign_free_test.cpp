// Releasing something the monitored allocator did not hand out: logged as "Nofound",
// answered with 0, and nothing in front of the pointer is ever read.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "child_run.h"

using memtest::ChildOut;
using memtest::RunChild;

namespace {

// Gives the list of foreign pointers an address in static storage, next to heap, stack and mapped
// ones.
int g_static;

// The child offers seven foreign pointers for release while one real block stays live. The
// expected numbers come from the child's own "count", so a pointer added to the array needs no
// change in the assertions.
TEST(ForeignFree, EveryForeignPointerIsLoggedAndIgnored)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        auto *mine = static_cast<unsigned char *>(OSMemTypeMallocMon(64, 0, 0, 10, "owner.c"));
        std::memset(mine, 0x22, 64);

        // A page whose predecessor is unmapped: reading in front of it would fault.
        auto *two = static_cast<unsigned char *>(
            mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        munmap(two, 4096);
        unsigned char *pageStart = two + 4096;
        void *heap = std::malloc(32);
        int onStack = 0;

        // The last three are derived from a live block: two point inside its 64 bytes and one lies
        // in front of them. They must be refused too, so being near or inside a block is not
        // enough to match it.
        void *foreign[] = {pageStart, heap, &onStack, &g_static, mine + 16, mine + 1, mine - 16};
        int results = 0;
        for (void *f : foreign) {
            results += OSMemTypeFreeMon(f, 0, 0, 99, "stranger.c") == 0 ? 1 : 0;
        }
        out.Put("results_zero", results);
        out.Put("count", static_cast<long long>(sizeof foreign / sizeof foreign[0]));
        // Both reports are taken before the real block is released, which is why the status must
        // still show one record.
        out.Put("scan", memtest::ScanText());
        out.Put("status", memtest::StatusText());
        bool untouched = true;
        for (int i = 0; i < 64; ++i) {
            untouched = untouched && mine[i] == 0x22;
        }
        out.Put("mine_untouched", untouched ? 1 : 0);
        out.Put("mine_check", SysMemCheckUserAddr(mine, nullptr));
        out.Put("mine_free", OSMemTypeFreeMon(mine, 0, 0, 11, "owner.c"));
        std::free(heap);
    });
    // A read in front of pageStart that faults would end the child by a signal and fail here.
    ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
    EXPECT_EQ(r["results_zero"], r["count"]);
    std::string scan = r["scan"];
    EXPECT_EQ(memtest::CountOf(scan, "Nofound"), r.Num("count")) << scan;
    EXPECT_EQ(memtest::CountOf(scan, "stranger.c"), r.Num("count")) << scan;
    EXPECT_NE(scan.find("Current mem exception record cnt:       " + r["count"] + "\n\r"), std::string::npos);
    EXPECT_NE(r["status"].find("Current mem record cnt: 1\n\r"), std::string::npos) << r["status"];
    EXPECT_EQ(r["mine_untouched"], "1");
    EXPECT_EQ(r["mine_check"], "0");
    EXPECT_EQ(r["mine_free"], "0");
}

// The second block has the same size and stays live, so its check shows that releasing the first
// one twice did not disturb a neighbour.
TEST(ForeignFree, SecondReleaseOfABlockIsNofound)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        void *p = OSMemTypeMallocMon(200, 0, 0, 1, "twice.c");
        void *q = OSMemTypeMallocMon(200, 0, 0, 2, "other.c");
        out.Put("first", OSMemTypeFreeMon(p, 0, 0, 3, "twice.c"));
        out.Put("second", OSMemTypeFreeMon(p, 0, 0, 4, "twice.c"));
        // Null is answered with -1, unlike an unknown pointer, which gets 0. The single "Nofound"
        // expected below belongs to the second release, so null must not be logged as one.
        out.Put("null", OSMemTypeFreeMon(nullptr, 0, 0, 5, "twice.c"));
        out.Put("other_check", SysMemCheckUserAddr(q, nullptr));
        out.Put("scan", memtest::ScanText());
    });
    ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
    EXPECT_EQ(r["first"], "0");
    EXPECT_EQ(r["second"], "0");
    EXPECT_EQ(r["null"], "-1");
    EXPECT_EQ(r["other_check"], "0");
    EXPECT_EQ(memtest::CountOf(r["scan"], "Nofound"), 1) << r["scan"];
}

// With the fixed type an allocation gives null, and a release returns 0 but leaves the block
// alone: it still checks as intact afterwards and no exception is recorded.
TEST(ForeignFree, FixedTypeReleaseDoesNothing)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        out.Put("fixed_alloc", OSMemTypeMallocMon(16, OS_MEM_TYPE_FIXED, 0, 1, "f.c") == nullptr ? "null" : "block");
        // Allocated with type 0, so there is a real block that the fixed-type release could
        // wrongly take.
        void *p = OSMemTypeMallocMon(16, 0, 0, 1, "f.c");
        out.Put("fixed_free", OSMemTypeFreeMon(p, OS_MEM_TYPE_FIXED, 0, 2, "f.c"));
        out.Put("still_live", SysMemCheckUserAddr(p, nullptr));
        out.Put("scan", memtest::ScanText());
    });
    ASSERT_TRUE(r.exitedNormally);
    EXPECT_EQ(r["fixed_alloc"], "null");
    EXPECT_EQ(r["fixed_free"], "0");
    EXPECT_EQ(r["still_live"], "0");
    EXPECT_NE(r["scan"].find("Current mem exception record cnt:       0\n\r"), std::string::npos);
}

}  // namespace
