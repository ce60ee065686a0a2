// Monitored block layout: the user data ends exactly at a read-only guard page, so a write
// past it faults; a write into the rounding slack or in front of the data breaks a guard
// word, and the release then logs the damage and keeps the block.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstring>

#include "child_run.h"

using memtest::ChildOut;
using memtest::RunChild;

namespace {

// Used as a modulus and, in Mapped(), as a mask, so it must be a power of two and match the page
// size of the system.
constexpr uintptr_t kPage = 4096u;

// The handler can reach its probe through globals alone, so one probe may run at a time.
sigjmp_buf g_probeJmp;
volatile uintptr_t g_faultAddr = 0;

// Jumps out instead of returning, because a return would repeat the faulting store and fault again
// without end.
void ProbeHandler(int, siginfo_t *info, void *)
{
    g_faultAddr = reinterpret_cast<uintptr_t>(info->si_addr);
    siglongjmp(g_probeJmp, 1);
}

// Writes one byte; returns the faulting address, or 0 when the write went through.
uintptr_t ProbeWrite(volatile unsigned char *p)
{
    struct sigaction sa {};
    struct sigaction old {};
    sa.sa_sigaction = ProbeHandler;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &old);
    // Cleared for each probe, or a write that goes through would report the address of an earlier
    // fault.
    g_faultAddr = 0;
    // The 1 saves the signal mask. SIGSEGV is blocked while its handler runs, and the jump
    // restores the mask; without that, a fault in the next probe would kill the process. After the
    // jump the call returns 1, so the store is skipped.
    if (sigsetjmp(g_probeJmp, 1) == 0) {
        *p = 0x5A;
    }
    sigaction(SIGSEGV, &old, nullptr);
    return g_faultAddr;
}

// Asks the kernel instead of touching the memory, since mincore fails for an unmapped page. It
// needs a page-aligned address, so the low 12 bits are cleared: 0x7012 becomes 0x7000.
bool Mapped(const void *addr)
{
    unsigned char v = 0;
    void *page = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(addr) & ~(kPage - 1u));
    return mincore(page, kPage, &v) == 0;
}

enum Kind { kMalloc, kSetChar, kCalloc, kAlign, kAlnType };

// The guard page is expected at the user pointer plus the rounded size, not plus the requested
// size.
struct LayoutCase {
    const char *name;
    Kind kind;
    size_t size;       // for kCalloc: count 3 x size/3
    size_t alignment;  // for kAlign
    uintptr_t rounded; // expected rounded size d
};

// Plain kinds round up to a multiple of 16: 99 becomes 112, 5000 becomes 5008, and 112 stays.
// Aligned kinds round to at least 128: 100 with alignment 8 or 96 becomes 128, and 300 with
// alignment 256 becomes 512.
const LayoutCase kLayouts[] = {
    {"malloc_112", kMalloc, 112, 0, 112},
    {"malloc_99", kMalloc, 99, 0, 112},
    {"malloc_1", kMalloc, 1, 0, 16},
    {"malloc_4088_one_page", kMalloc, 4088, 0, 4096},
    {"malloc_5000_two_pages", kMalloc, 5000, 0, 5008},
    {"set_char_33", kSetChar, 33, 0, 48},
    {"calloc_3x33", kCalloc, 99, 0, 112},
    {"align_default_100", kAlign, 100, 8, 128},
    {"align_not_power_of_two", kAlign, 100, 96, 128},
    {"align_256", kAlign, 300, 256, 512},
    {"aln_type_malloc", kAlnType, 100, 0, 128},
};

void *Allocate(const LayoutCase &c)
{
    switch (c.kind) {
    case kMalloc:
        return OSMemTypeMallocMon(c.size, 0, 0, __LINE__, __FILE__);
    case kSetChar:
        return OsMemMallocSetCharMon(c.size, 0, 0, 0xC3, __LINE__, __FILE__);
    // The size of a calloc row must be a multiple of 3, as 99 = 3 x 33 is; otherwise the content
    // check would run past the requested bytes.
    case kCalloc:
        return OSMemCallocMon(3, c.size / 3, 0, 0, __LINE__, __FILE__);
    case kAlign:
        return OSMemAlignMon(c.alignment, c.size, 3, 0, __LINE__, __FILE__);
    case kAlnType:
        return OSMemTypeMallocMon(c.size, OS_MEM_TYPE_ALN, 0, __LINE__, __FILE__);
    }
    return nullptr;
}

TEST(GuardPage, UserDataEndsAtAReadOnlyPage)
{
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(c.name);
        auto r = RunChild([&](ChildOut &out) {
            OsMemInitMemMange();
            auto *p = static_cast<unsigned char *>(Allocate(c));
            auto u = reinterpret_cast<uintptr_t>(p);
            out.Put("end_offset", static_cast<long long>((u + c.rounded) % kPage));
            out.Put("misalign16", static_cast<long long>(u % 16u));
            out.Put("misalign128", static_cast<long long>(u % 128u));
            out.Put("misalign256", static_cast<long long>(u % 256u));
            bool contentOk = true;
            for (size_t i = 0; i < c.size; ++i) {
                // Set-char and calloc blocks have a known content. For the other kinds the byte is
                // compared with itself, which shows no more than that it can be read.
                unsigned char want = c.kind == kSetChar ? 0xC3 : (c.kind == kCalloc ? 0 : p[i]);
                contentOk = contentOk && p[i] == want;
            }
            out.Put("content_ok", contentOk ? 1 : 0);
            // Comes after the content check because it overwrites a byte. For 99 bytes it hits
            // offset 111, beyond the guard bytes at 99 to 102, so the release still finds the
            // block intact.
            out.Put("last_byte_fault", static_cast<long long>(ProbeWrite(p + c.rounded - 1)));
            // The difference is 0 when the fault is at the expected address. A write that went
            // through makes ProbeWrite return 0, and the difference is then not 0.
            out.Put("past_end_fault", static_cast<long long>(ProbeWrite(p + c.rounded) - (u + c.rounded)));
            volatile unsigned char readBack = p[c.rounded];  // the guard page stays readable
            (void)readBack;
            out.Put("free", OSMemTypeFreeMon(p, 0, 0, __LINE__, __FILE__));
            out.Put("mapped_after_free", Mapped(p + c.rounded) ? 1 : 0);
        });
        ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
        EXPECT_EQ(r["end_offset"], "0");
        EXPECT_EQ(r["misalign16"], "0");
        if (c.kind == kAlign || c.kind == kAlnType) {
            EXPECT_EQ(r["misalign128"], "0");
        }
        // The data ends on a page boundary, so the start is aligned only if the rounded size is a
        // multiple of the alignment: 4096 - 512 = 3584 = 14 x 256.
        if (c.alignment == 256) {
            EXPECT_EQ(r["misalign256"], "0");
        }
        EXPECT_EQ(r["content_ok"], "1");
        EXPECT_EQ(r["last_byte_fault"], "0");
        EXPECT_EQ(r["past_end_fault"], "0");  // faulted, and exactly at the first byte past the data
        EXPECT_EQ(r["free"], "0");
        EXPECT_EQ(r["mapped_after_free"], "0");
    }
}

TEST(GuardPageDeathTest, WritePastA112ByteBlockKillsTheProcess)
{
    // This style runs the test binary afresh for the death test, so the statement starts in a
    // process where the library has not been called yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OsMemInitMemMange();
            auto *p = static_cast<volatile unsigned char *>(OSMemTypeMallocMon(112, 0, 0, __LINE__, __FILE__));
            p[111] = 1;
            signal(SIGSEGV, SIG_DFL);  // the sanitizer's handler would turn the fault into an exit code
            p[112] = 1;
            _exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "");
}

struct DamageCase {
    const char *name;
    size_t size;
    long offset;         // byte written relative to the user pointer
    const char *status;  // status name the release records, "Good" for none
};

// With 99 bytes the upper guard covers offsets 99 to 102, directly after the data and not at the
// rounded end of 112. Offsets -1 and -8 both count as lower damage, while -9 is outside the header
// and goes unnoticed.
const DamageCase kDamages[] = {
    {"slack_first_byte", 99, 99, "Down"},
    {"slack_guard_last_byte", 99, 102, "Down"},
    {"guard_word_in_guard_page_row", 1, 1, "Down"},
    {"lower_guard", 99, -1, "Up"},
    {"record_number", 99, -8, "Up"},
    {"in_front_of_header", 99, -9, "Good"},
};

// Each child damages one byte, releases the block and looks at what is left. The release returns 0
// in both outcomes; the difference shows in the mapping and in the scan.
TEST(GuardWords, DamagedBlockIsLoggedAndKept)
{
    for (const DamageCase &c : kDamages) {
        SCOPED_TRACE(c.name);
        auto r = RunChild([&](ChildOut &out) {
            OsMemInitMemMange();
            auto *p = static_cast<unsigned char *>(OSMemTypeMallocMon(c.size, 0, 0, 321, "src/damaged.c"));
            std::memset(p, 0x11, c.size);
            // Flipping all bits changes the byte whatever it held, so the test needs no knowledge
            // of the guard values.
            p[c.offset] ^= 0xFF;
            out.Put("free", OSMemTypeFreeMon(p, 0, 0, 400, "src/releaser.c"));
            out.Put("mapped", Mapped(p) ? 1 : 0);
            bool intact = true;
            // An undamaged block is unmapped by its release, and reading it would fault.
            if (Mapped(p)) {
                for (size_t i = 0; i < c.size; ++i) {
                    intact = intact && p[i] == (static_cast<long>(i) == c.offset ? (0x11 ^ 0xFF) : 0x11);
                }
            }
            out.Put("intact", intact ? 1 : 0);
            out.Put("status", memtest::StatusText());
            out.Put("scan", memtest::ScanText());
        });
        ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
        EXPECT_EQ(r["free"], "0");
        // The record leaves the live list either way.
        EXPECT_NE(r["status"].find("Current mem record cnt: 0\n\r"), std::string::npos) << r["status"];
        EXPECT_NE(r["status"].find("User malloc mem:   0 (Bytes)"), std::string::npos) << r["status"];
        std::string scan = r["scan"];
        if (std::string(c.status) == "Good") {
            EXPECT_EQ(r["mapped"], "0");
            EXPECT_NE(scan.find("Current mem exception record cnt:       0\n\r"), std::string::npos) << scan;
        } else {
            EXPECT_EQ(r["mapped"], "1");
            EXPECT_EQ(r["intact"], "1");
            EXPECT_NE(scan.find("Current mem exception record cnt:       1\n\r"), std::string::npos) << scan;
            // The entry carries the allocation's record: requested size, line and file.
            char want[128];
            // The columns are padded, so the widths must match the report exactly: 99 fills ten
            // characters and 321 five. The file name is expected without its "src/" directory.
            std::snprintf(want, sizeof want, "%-10u %-5u %-31s %s    %-9s", static_cast<unsigned>(c.size), 321u,
                          "damaged.c", "Dyn", c.status);
            EXPECT_NE(scan.find(want), std::string::npos) << scan;
        }
    }
}

// Breaks both guards of one block and expects a single "Down" entry and no "Up" entry.
TEST(GuardWords, BrokenUpperWordWinsOverBrokenLowerWord)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        auto *p = static_cast<unsigned char *>(OSMemTypeMallocMon(40, 0, 0, 5, "both.c"));
        // Writing 0 is damage only if the guard byte was not 0 already; the test relies on that
        // for both writes.
        p[-2] = 0;
        p[40] = 0;
        MemRec rec{};
        out.Put("check", SysMemCheckUserAddr(p, &rec));
        OSMemTypeFreeMon(p, 0, 0, 6, "both.c");
        out.Put("scan", memtest::ScanText());
    });
    ASSERT_TRUE(r.exitedNormally);
    EXPECT_EQ(r["check"], "1");
    EXPECT_EQ(memtest::CountOf(r["scan"], "Down"), 1) << r["scan"];
    EXPECT_EQ(memtest::CountOf(r["scan"], " Up "), 0) << r["scan"];
}

}  // namespace

namespace {

// A copy moves as many bytes as the smaller block holds, and nothing when the source is damaged or
// the destination is unknown to the allocator.
TEST(GuardWords, CopyOnlyBetweenIntactLiveBlocks)
{
    struct Case {
        const char *name;
        size_t dest;
        size_t src;
        bool breakSrc;
        bool foreignDest;
        int result;
        size_t copied;
    };
    const Case cases[] = {
        {"smaller_dest", 10, 20, false, false, 0, 10},
        {"smaller_src", 30, 20, false, false, 0, 20},
        {"broken_src", 30, 20, true, false, -1, 0},
        {"foreign_dest", 30, 20, false, true, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = RunChild([&](ChildOut &out) {
            OsMemInitMemMange();
            auto *d = static_cast<unsigned char *>(OsMemMallocSetCharMon(c.dest, 0, 0, 0xDD, 1, "copy.c"));
            auto *s = static_cast<unsigned char *>(OsMemMallocSetCharMon(c.src, 0, 0, 0x55, 2, "copy.c"));
            unsigned char local[64];
            // Same fill as a real destination, so the counting below works for both. The buffer
            // must hold at least as many bytes as the largest dest.
            std::memset(local, 0xDD, sizeof local);
            unsigned char *target = c.foreignDest ? local : d;
            if (c.breakSrc) {
                // The first byte after the data belongs to the upper guard.
                s[c.src] = 0;
            }
            out.Put("rc", SysMemCopyUserMem(target, s));
            size_t copied = 0;
            while (copied < c.dest && target[copied] == 0x55) {
                ++copied;
            }
            // Continues where the copied bytes end. For dest 30 and src 20 the first loop stops at
            // 20 and this one must reach 30; any other byte value on the way stops it early.
            size_t untouched = copied;
            while (untouched < c.dest && target[untouched] == 0xDD) {
                ++untouched;
            }
            out.Put("copied", static_cast<long long>(copied));
            out.Put("rest_untouched", untouched == c.dest ? 1 : 0);
        });
        ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
        EXPECT_EQ(r.Num("rc"), c.result);
        EXPECT_EQ(r.Num("copied"), static_cast<long long>(c.copied));
        EXPECT_EQ(r["rest_untouched"], "1");
    }
}

// Two blocks are live and one is damaged, so the test shows that the check marks the right record
// and leaves the other one "Good".
TEST(GuardWords, SelfCheckMarksARecordWhoseHeaderDoesNotLeadBack)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        auto *a = static_cast<unsigned char *>(OSMemTypeMallocMon(48, 0, 0, 1, "self_a.c"));
        OSMemTypeMallocMon(48, 0, 0, 2, "self_b.c");
        out.Put("clean", MemSelfCheck());
        a[-8] ^= 0x7F;  // the record number in front of the data
        out.Put("damaged", MemSelfCheck());
        // CollectReport appends, and a direct report call does not clear the collector as
        // StatusText and ScanText do.
        memtest::ResetCollector();
        OsMemGetMemRec(1, 0, "self_", memtest::CollectReport);
        out.Put("text", memtest::Collector().text);
    });
    ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
    EXPECT_EQ(r["clean"], "0");
    EXPECT_EQ(r["damaged"], "1");
    std::string text = r["text"];
    size_t lineA = text.find("self_a.c");
    size_t lineB = text.find("self_b.c");
    ASSERT_NE(lineA, std::string::npos);
    ASSERT_NE(lineB, std::string::npos);
    // The status is looked for within 80 characters of the file name, which ties it to that
    // record; a search of the whole text could match the other one.
    EXPECT_NE(text.substr(lineA, 80).find("InvaidMem"), std::string::npos) << text;
    EXPECT_NE(text.substr(lineB, 80).find("Good"), std::string::npos) << text;
}

}  // namespace
