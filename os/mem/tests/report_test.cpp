// Report texts: status counters, the record list in parts of 24 lines (sorted and filtered),
// the guard scan with its legend, and the record dump file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_run.h"

using memtest::ChildOut;
using memtest::RunChild;

namespace {

// Column heading that opens each part holding records. LinesOfParts relies on it to tell record
// parts from plain text, so it must match the report byte for byte.
const std::string kHeader = "\r\nRecID\tAddress\t\tLength\tLine \t\tFile\t\t\tType\tStatus\tThread\t\tTime\r\n";

// Called with monitoring switched on, so that a -1 can come from the missing function alone and
// not from the mode.
void ReportsNeedAFunction(ChildOut &out)
{
    out.Put("status_null", OsMemGetMemStatus(nullptr));
    out.Put("rec_null", OsMemGetMemRec(0, 0, nullptr, nullptr));
    out.Put("scan_null", OsMemGetMemScan(nullptr));
    out.Put("use_null", OsMemGetMemoryUseMonitor(nullptr));
}

TEST(Reports, RefusedWhileUnmonitoredOrWithoutFunction)
{
    // This child never switches monitoring on, while the second one does. The two reasons for
    // refusal are thus tested apart, each with the other condition met.
    auto r = RunChild([](ChildOut &out) {
        out.Put("status", OsMemGetMemStatus(memtest::CollectReport));
        out.Put("rec", OsMemGetMemRec(0, 0, nullptr, memtest::CollectReport));
        out.Put("scan", OsMemGetMemScan(memtest::CollectReport));
        out.Put("use", OsMemGetMemoryUseMonitor(memtest::CollectReport));
        // Read after all four refused reports: 0 parts means that the report function was not
        // called at all.
        out.Put("parts", memtest::Collector().parts);
    });
    auto m = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        ReportsNeedAFunction(out);
        // Selection 0 lists everything and 1 filters by file name. 2 is out of range and refused
        // even with a filter text present, and 1 is refused without one.
        out.Put("rec_bad_selection", OsMemGetMemRec(2, 0, "x", memtest::CollectReport));
        out.Put("rec_filter_missing", OsMemGetMemRec(1, 0, nullptr, memtest::CollectReport));
    });
    ASSERT_TRUE(r.exitedNormally);
    ASSERT_TRUE(m.exitedNormally);
    for (const char *k : {"status", "rec", "scan", "use"}) {
        EXPECT_EQ(r[k], "-1") << k;
        EXPECT_EQ(m[std::string(k) + "_null"], "-1") << k;
    }
    EXPECT_EQ(r["parts"], "0");
    EXPECT_EQ(m["rec_bad_selection"], "-1");
    EXPECT_EQ(m["rec_filter_missing"], "-1");
}

TEST(Reports, StatusCountsLiveBlocksHighWaterAndRoundedBytes)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        // Sizes are counted after rounding: 10 becomes 16 and 100 becomes 112, both multiples of
        // 16, while the block aligned to 64 grows from 1000 to 1024. Together that is 1152 bytes.
        void *a = OSMemTypeMallocMon(10, 0, 0, 1, "s.c");           // 16
        void *b = OSMemCallocMon(10, 10, 0, 0, 2, "s.c");           // 112
        void *c = OSMemAlignMon(64, 1000, 3, 0, 3, "s.c");          // 1024
        out.Put("three", memtest::StatusText());
        OSMemTypeFreeMon(b, 0, 0, 4, "s.c");
        out.Put("two", memtest::StatusText());
        OSMemTypeFreeMon(a, 0, 0, 5, "s.c");
        OSMemTypeFreeMon(c, 3, 0, 6, "s.c");
        // Two status reports have been taken by now, yet 1 is expected: the count covers the
        // latest report, which arrives in a single piece.
        out.Put("parts", memtest::Collector().parts);
    });
    ASSERT_TRUE(r.exitedNormally);
    EXPECT_EQ(r["three"],
              "Current mem record cnt: 3\n\rMax mem record cnt: 3\n\rMax mem record limit : 10000\n\r"
              "User malloc mem:   1152 (Bytes)\n\r");
    // Releasing the 112-byte block leaves 1152 - 112 = 1040 bytes. The current count drops to 2
    // while the high-water mark stays at 3.
    EXPECT_EQ(r["two"],
              "Current mem record cnt: 2\n\rMax mem record cnt: 3\n\rMax mem record limit : 10000\n\r"
              "User malloc mem:   1040 (Bytes)\n\r");
    EXPECT_EQ(r["parts"], "1");
}

// Splits a report into its parts and the record lines of each.
std::vector<std::vector<std::string>> LinesOfParts(const std::string &joined, int parts)
{
    // The result has exactly as many entries as the caller asks for, so tests can index it
    // directly. If the report had fewer parts, the surplus entries hold just "TEXT:".
    std::vector<std::vector<std::string>> out;
    size_t pos = 0;
    for (int i = 0; i < parts; ++i) {
        // The collector joins the parts with a bar, so a bar inside a report text would be taken
        // for a boundary.
        size_t end = joined.find('|', pos);
        std::string part = joined.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? joined.size() : end + 1;
        std::vector<std::string> lines;
        if (part.rfind(kHeader, 0) == 0) {
            std::string body = part.substr(kHeader.size());
            // Each record ends in "\r\n", so after the last one the position equals the body's
            // length and the loop stops without adding an empty line.
            for (size_t p = 0; p < body.size();) {
                size_t e = body.find("\r\n", p);
                lines.push_back(body.substr(p, e - p));
                p = e + 2;
            }
        } else {
            // Totals and legends stay whole as a single entry. The prefix keeps them from being
            // mistaken for a record line.
            lines.push_back("TEXT:" + part);
        }
        out.push_back(lines);
    }
    return out;
}

unsigned SizeOfLine(const std::string &line)
{
    // Reads the first three columns of a record line. The address is masked with asterisks and has
    // to be read as text, limited to 31 characters to fit the buffer. The size stays 0 if the line
    // does not parse.
    unsigned pos = 0;
    unsigned size = 0;
    char mask[32];
    std::sscanf(line.c_str(), "%u %31s %u", &pos, mask, &size);
    return size;
}

TEST(Reports, RecordListInPartsOf24SortedAndFiltered)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        std::vector<std::pair<uintptr_t, unsigned>> byAddress;
        unsigned sum = 0;
        for (unsigned i = 0; i < 50; ++i) {
            // 37 and 50 share no factor, so the remainder takes each value from 0 to 49 once: i =
            // 0 gives 1000, i = 1 gives 1370, i = 2 gives 1240. The distinct sizes identify the
            // blocks later on, since the report hides their addresses.
            unsigned size = 1000 + (i * 37u) % 50u * 10u;  // distinct sizes in a scrambled order
            const char *file = i < 30 ? "lib/Alpha_file.c" : "lib/beta.c";
            void *p = OSMemTypeMallocMon(size, 0, 0, 500 + i, file);
            MemRec rec{};
            // The check fills in the record of the block. Its block address, not the user pointer,
            // is what the expected order is built from.
            SysMemCheckUserAddr(p, &rec);
            byAddress.emplace_back(reinterpret_cast<uintptr_t>(rec.block), size);
            sum += size;
        }
        // The order by address is known inside the child alone, so it is passed out as the
        // sequence of sizes that a correct listing must show.
        std::sort(byAddress.begin(), byAddress.end());
        std::string expectAddrOrder;
        for (auto &e : byAddress) {
            expectAddrOrder += std::to_string(e.second) + ",";
        }
        out.Put("expect_addr_order", expectAddrOrder);
        out.Put("sum", sum);
        // The second argument picks the sort key: 0 orders by address, 1 by size. Both listings
        // cover the same live blocks.
        for (unsigned key : {0u, 1u}) {
            // Cleared before each listing, so that the part count and the joined text belong to
            // that listing alone.
            memtest::ResetCollector();
            out.Put("rc" + std::to_string(key), OsMemGetMemRec(0, key, nullptr, memtest::CollectReport));
            out.Put("parts" + std::to_string(key), memtest::Collector().parts);
            out.Put("joined" + std::to_string(key), memtest::Collector().partsJoined);
        }
        memtest::ResetCollector();
        // The filter is in capitals while the file is "lib/Alpha_file.c", so the 30 matching
        // blocks are found only if case is ignored.
        out.Put("rc_filter", OsMemGetMemRec(1, 1, "ALPHA", memtest::CollectReport));
        out.Put("parts_filter", memtest::Collector().parts);
        out.Put("joined_filter", memtest::Collector().partsJoined);
    });
    ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
    for (const char *key : {"0", "1"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(r[std::string("rc") + key], "0");
        ASSERT_EQ(r.Num(std::string("parts") + key), 4);  // 24 + 24 + 2 lines, then the totals
        auto parts = LinesOfParts(r[std::string("joined") + key], 4);
        EXPECT_EQ(parts[0].size(), 24u);
        EXPECT_EQ(parts[1].size(), 24u);
        EXPECT_EQ(parts[2].size(), 2u);
        // The totals add up the requested sizes, not the rounded ones of the status report: 50 *
        // 1000 + 10 * (0 + ... + 49) = 62250 bytes.
        EXPECT_EQ(parts[3][0],
                  "TEXT:\r\nTotal malloc mem: 50\r\nThis User malloc mem : " + r["sum"] + " (Bytes)\r\n");
        std::string order;
        std::vector<unsigned> sizes;
        for (int p = 0; p < 3; ++p) {
            for (auto &line : parts[p]) {
                order += std::to_string(SizeOfLine(line)) + ",";
                sizes.push_back(SizeOfLine(line));
            }
        }
        // Key 0 must reproduce the address order worked out in the child. For key 1 the sizes
        // themselves must ascend, which needs no list from the child.
        if (std::string(key) == "0") {
            EXPECT_EQ(order, r["expect_addr_order"]);
        } else {
            EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end())) << order;
        }
    }
    EXPECT_EQ(r["rc_filter"], "0");
    ASSERT_EQ(r.Num("parts_filter"), 3);  // 24 + 6 lines, then the totals
    auto parts = LinesOfParts(r["joined_filter"], 3);
    EXPECT_EQ(parts[0].size() + parts[1].size(), 30u);
    for (int p = 0; p < 2; ++p) {
        for (auto &line : parts[p]) {
            EXPECT_NE(line.find("Alpha_file.c"), std::string::npos) << line;
        }
    }
    // The totals follow the filter too: 30 blocks, although 50 are live.
    EXPECT_NE(parts[2][0].find("Total malloc mem: 30\r\n"), std::string::npos);
}

TEST(Reports, RecordLineCarriesEveryFieldWithTheAddressMasked)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        // Whole seconds read before the allocation, giving the lower bound for the time column.
        // The record may carry this same second.
        long long before = static_cast<long long>(time(nullptr));
        OSMemTypeMallocMon(77, OS_MEM_TYPE_ALN, 0, 4242, "C:\\src\\report_case.c");
        // The precise clock for the upper bound: time() can lag it by a tick.
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        long long after = static_cast<long long>(now.tv_sec);
        memtest::ResetCollector();
        OsMemGetMemRec(0, 0, nullptr, memtest::CollectReport);
        out.Put("text", memtest::Collector().text);
        // The thread column holds the kernel's thread id, so it is read here on the same thread
        // that made the allocation.
        out.Put("tid", static_cast<long long>(syscall(SYS_gettid)));
        out.Put("before", before);
        out.Put("after", after);
    });
    ASSERT_TRUE(r.exitedNormally);
    std::string text = r["text"];
    ASSERT_EQ(text.rfind(kHeader, 0), 0u) << text;
    // Cuts out the first record. The extra 2 keeps its "\r\n", which the last check of this test
    // looks for.
    std::string line = text.substr(kHeader.size(), text.find("\r\n", kHeader.size()) - kHeader.size() + 2);
    char prefix[160];
    std::snprintf(prefix, sizeof prefix, "%-7u  %-13s %-10u %-5u %-31s %s    %-9s %d    ", 0u, "***********", 77u,
                  4242u, "report_case.c", "Aln", "Good", static_cast<int>(r.Num("tid")));
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // After the prefix the line starts with the time. The conversion stops at the "\r" behind the
    // digits.
    long long t = std::stoll(line.substr(std::strlen(prefix)));
    EXPECT_GE(t, r.Num("before"));
    EXPECT_LE(t, r.Num("after"));
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

TEST(Reports, ScanListsBrokenLiveBlocksThenErrorsThenLegend)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        auto *broken = static_cast<unsigned char *>(OSMemTypeMallocMon(20, 0, 0, 31, "live_broken.c"));
        OSMemTypeMallocMon(20, 0, 0, 32, "live_good.c");
        // Index 20 is the first byte past the 20 requested. The block is rounded up to 32, so the
        // write stays inside it and is noticed through the fill of the unused tail.
        broken[20] = 0;  // slack write, block still live
        // The address of a local variable was never handed out by the allocator, so its release is
        // refused and leaves a "Nofound" entry.
        int stray = 0;
        OSMemTypeFreeMon(&stray, 0, 0, 33, "stray.c");
        memtest::ResetCollector();
        out.Put("rc", OsMemGetMemScan(memtest::CollectReport));
        out.Put("parts", memtest::Collector().parts);
        out.Put("joined", memtest::Collector().partsJoined);
        MemRec rec{};
        out.Put("check", SysMemCheckUserAddr(broken, &rec));
        out.Put("rec_status", rec.status);
    });
    ASSERT_TRUE(r.exitedNormally);
    EXPECT_EQ(r["rc"], "0");
    ASSERT_EQ(r.Num("parts"), 3);
    auto parts = LinesOfParts(r["joined"], 3);
    // One line in the first part means that the intact block is left out: the scan lists live
    // blocks only if they are damaged.
    ASSERT_EQ(parts[0].size(), 1u);
    EXPECT_NE(parts[0][0].find("live_broken.c"), std::string::npos);
    EXPECT_NE(parts[0][0].find("Down"), std::string::npos);
    ASSERT_EQ(parts[1].size(), 1u);
    EXPECT_NE(parts[1][0].find("stray.c"), std::string::npos);
    EXPECT_NE(parts[1][0].find("Nofound"), std::string::npos);
    // The count of 1 covers the refused release. The damaged live block appears in the first part
    // but is not an entry in the error list.
    EXPECT_EQ(parts[2][0],
              "TEXT:\n\rCurrent mem exception record cnt:       1\n\rError info ID introduction:\n\r"
              "1: down overflow 2: up overflow 3: down/up overflow 4: release mem addr not from malloc\n\r"
              "5: release local mem addr 6: release err mem of mem space 7: malloc erro size mem\n\r"
              "8: malloc mem fail 9: realloc err params 10: search ReAlloc old buffer fail\n\r");
    // The check answers with the kind of damage, and the record carries the same number: 1, which
    // the legend calls down overflow and the listing shows as "Down".
    EXPECT_EQ(r["check"], "1");
    EXPECT_EQ(r["rec_status"], "1");
}

TEST(Reports, ErrorRingKeepsTheLast600)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        int stray = 0;
        // 650 refused releases overfill the list of 600 by 50. Each has its own line number, so
        // the survivors can be told apart: 10000 to 10049 must be gone.
        for (unsigned i = 0; i < 650; ++i) {
            OSMemTypeFreeMon(&stray, 0, 0, 10000 + i, "ring.c");
        }
        out.Put("scan", memtest::ScanText());
    });
    ASSERT_TRUE(r.exitedNormally);
    std::string scan = r["scan"];
    EXPECT_EQ(memtest::CountOf(scan, "Nofound"), 600);
    EXPECT_NE(scan.find("Current mem exception record cnt:       600\n\r"), std::string::npos);
    // Oldest first: the entries of lines 10050..10649 in order.
    std::vector<unsigned> lines;
    for (size_t p = scan.find("ring.c"); p != std::string::npos; p = scan.find("ring.c", p + 1)) {
        // Goes back from the file name to the start of its row. The first row has a line end
        // before it as well, the one that closes the heading.
        size_t start = scan.rfind("\r\n", p) + 2;
        unsigned pos = 0;
        unsigned size = 0;
        unsigned line = 0;
        char mask[32];
        // The line number is the fourth column, so position, masked address and size have to be
        // read past to reach it.
        std::sscanf(scan.c_str() + start, "%u %31s %u %u", &pos, mask, &size, &line);
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 600u);
    for (unsigned i = 0; i < 600; ++i) {
        ASSERT_EQ(lines[i], 10050u + i) << i;
    }
}

std::string ReadFile(const std::string &path)
{
    // Binary mode leaves the "\r\n" pairs untouched, as the checks compare them literally.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Reports, UseMonitorWritesThePrivateRecordFile)
{
    const char *tmp = std::getenv("TMPDIR");
    // The pid here is the parent's and keeps runs apart. The record file inside is named after the
    // child's pid, which the child reports itself.
    std::string base = std::string(tmp != nullptr ? tmp : "/tmp") + "/os_mem_use_" + std::to_string(getpid());
    auto r = RunChild([&](ChildOut &out) {
        OsMemInitMemMange();
        OsMemSetDumpDir(base.c_str());
        OSMemTypeMallocMon(30, 0, 0, 2, "aa_good.c");
        // Allocated second and with a name that sorts last, so neither allocation order nor name
        // order would put this record first in the dump.
        auto *bad = static_cast<unsigned char *>(OSMemTypeMallocMon(30, 0, 0, 1, "zz_damaged.c"));
        // 30 bytes are rounded up to 32, so index 30 is the first byte of the unused tail.
        bad[30] = 0;
        OsMemGetMemScan(memtest::CollectReport);  // marks the damaged record
        int stray = 0;
        OSMemTypeFreeMon(&stray, 0, 0, 3, "stray.c");
        // The second round writes to the same path. It shows that an existing file is accepted and
        // that its old content is replaced.
        for (int round = 0; round < 2; ++round) {
            memtest::ResetCollector();
            out.Put("rc" + std::to_string(round), OsMemGetMemoryUseMonitor(memtest::CollectReport));
            out.Put("text" + std::to_string(round), memtest::Collector().text);
        }
        char name[OS_MEM_PROC_NAME_LEN];
        MenGetProcName(name, sizeof name);
        out.Put("proc", name);
        out.Put("pid", static_cast<long long>(getpid()));
        // A dump directory that cannot be made.
        std::string blocker = base + "/file";
        // An ordinary file stands where a directory would be needed, so nothing can be created
        // below it. This has to come after the two rounds, which create base in the first place.
        std::fclose(std::fopen(blocker.c_str(), "w"));
        // Unlike the record limit, the dump directory may be set again while monitoring runs, and
        // the new setting takes effect at once.
        OsMemSetDumpDir((blocker + "/sub").c_str());
        out.Put("rc_unwritable", OsMemGetMemoryUseMonitor(memtest::CollectReport));
    });
    ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
    std::string path = base + "/mem_record/mem_record_" + r["proc"] + "_" + r["pid"] + ".txt";
    EXPECT_EQ(r["rc0"], "0");
    EXPECT_EQ(r["rc1"], "0");
    EXPECT_EQ(r["text1"], "Save to " + path);
    // A file that cannot be written gives 1, distinct from the -1 of a report that is refused
    // outright.
    EXPECT_EQ(r["rc_unwritable"], "1");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, 0600u);
    ASSERT_EQ(stat((base + "/mem_record").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, 0700u);
    std::string dump = ReadFile(path);
    // Replaced, not appended to, by the second call.
    EXPECT_EQ(memtest::CountOf(dump, "-------MemInfo"), 1);
    EXPECT_EQ(dump.rfind("\r\n-------MemInfo 2----\r\n" + kHeader, 0), 0u) << dump;
    size_t damaged = dump.find("zz_damaged.c");
    size_t good = dump.find("aa_good.c");
    // The error section has its own count and repeats the heading. It holds the refused release
    // alone, as the damaged block is still live and listed above.
    size_t errors = dump.find("\r\n-------ErrMem 1----\r\n" + kHeader);
    ASSERT_NE(damaged, std::string::npos);
    ASSERT_NE(good, std::string::npos);
    ASSERT_NE(errors, std::string::npos);
    EXPECT_LT(damaged, good);  // damaged records first
    EXPECT_LT(good, errors);
    // The search starts at the error section, so a match among the live records would not satisfy
    // it.
    EXPECT_NE(dump.find("stray.c", errors), std::string::npos);
    std::system(("rm -rf '" + base + "'").c_str());
}

}  // namespace
