// SRV file cache: file format, the entry limit on store and lookup, the age limit, and lines
// that would not fit.
#include "dns_test_clock.h"
#include "dns_test_files.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Drives the store and lookup calls of the SRV file cache and compares the whole text of
// vqspdnssrv.cache with what they should leave there. Rec builds the records handed in, Entry
// gives the text that such a record should become, and Store joins both sides with a one-record
// store. The clock is set to kT0, so stamps in the expected text are exact and ages are written as
// kT0 minus a number. Both calls can rewrite the file: a store evicts an entry to make room, and a
// lookup drops entries past a limit.
constexpr uint32_t kT0 = 1700000000u;

DnsSrvRecord Rec(const char *target, const char *addr, uint16_t port)
{
    // Starting from zero matters because whole records are compared with memcmp, including the
    // bytes after the target's terminator and the unused part of the address union.
    DnsSrvRecord r{};
    snprintf(r.szTarget, sizeof r.szTarget, "%s", target);
    r.usPriority = 1;
    r.usWeight = 2;
    r.usPort = port;
    if (strchr(addr, ':') != nullptr) {
        r.stAddr.ulType = 1;
        inet_pton(AF_INET6, addr, r.stAddr.uHost.aucIPv6);
    } else {
        inet_pton(AF_INET, addr, &r.stAddr.uHost.ulIPv4);
    }
    return r;
}

// Must match byte for byte what Store leaves in the file, down to the space before the last
// newline. The fields after the target are priority, weight, port, address type, address and TTL,
// so a change in Rec or Store needs the same change here.
std::string Entry(const std::string &name, uint32_t t)
{
    return name + " " + std::to_string(t) + " 1\ntn: t." + name + " 1 2 80 0 10.0.0.1 60 \n";
}

class SrvFileCacheTest : public ::testing::Test {
protected:
    uint32_t Store(const char *name, uint16_t port = 80)
    {
        DnsSrvRecord r = Rec((std::string("t.") + name).c_str(), "10.0.0.1", port);
        uint32_t ttl = 60;
        return DNS_SetSrvToFileCache(name, &r, 1, &ttl);
    }
    DnsTestClock clock_{kT0};
    DnsTestFileRoot root_;
};

TEST_F(SrvFileCacheTest, FirstStoreCreatesTheFileAndLookupReadsTheEntryBack)
{
    DnsSrvRecord recs[2] = {Rec("a.example", "10.0.0.1", 5060), Rec("b.example", "2001:db8::2", 5061)};
    // The second TTL is the largest 32-bit value; it has to reach the file as unsigned text, not
    // as -1.
    uint32_t ttls[2] = {60, 4294967295u};
    ASSERT_EQ(DNS_SetSrvToFileCache("_sip._tcp.example", recs, 2, ttls), 0u);
    EXPECT_EQ(root_.Read("vqspdnssrv.cache"), "maxnumber 32\nmaxtime 86400\n_sip._tcp.example 1700000000 2\n"
                                              "tn: a.example 1 2 5060 0 10.0.0.1 60 \n"
                                              "tn: b.example 1 2 5061 1 2001:db8::2 4294967295 \n");
    DnsSrvRecord out[4] = {};
    // The count goes in as the capacity of the array and comes out as the number of records, so it
    // is set again before the next lookup.
    uint32_t n = 4;
    ASSERT_EQ(DNS_GetSrvFromFileCache("_sip._tcp.example", out, &n), 0u);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(memcmp(out, recs, sizeof recs), 0);
    // With room for one record, a stored entry of two is cut to the capacity and still counts as
    // success.
    n = 1;
    ASSERT_EQ(DNS_GetSrvFromFileCache("_sip._tcp.example", out, &n), 0u);
    EXPECT_EQ(n, 1u);
    n = 4;
    EXPECT_EQ(DNS_GetSrvFromFileCache("_other._tcp.example", out, &n), DNS_ERR_NOT_ASKED);
    EXPECT_EQ(root_.FileCount(), 1);
}

TEST_F(SrvFileCacheTest, StoreIntoAFullFileReplacesTheOldestEntry)
{
    // On a tie in age the entry nearer the top goes: b and c are both 9 seconds old in the first
    // case, and b is evicted. A store removes at most one entry here, so two entries under a limit
    // of 1 are refused. In both refused cases the file must stay as it was.
    struct Case {
        const char *what;
        std::string before;
        std::string after;
        uint32_t result;
    } const cases[] = {
        {"oldest in the middle",
         "maxnumber 3\nmaxtime 86400\n" + Entry("a", kT0 - 5) + Entry("b", kT0 - 9) + Entry("c", kT0 - 9),
         "maxnumber 3\nmaxtime 86400\n" + Entry("a", kT0 - 5) + Entry("c", kT0 - 9) + Entry("new", kT0), 0},
        {"oldest last", "maxnumber 2\nmaxtime 86400\n" + Entry("a", kT0 - 1) + Entry("b", kT0 - 2),
         "maxnumber 2\nmaxtime 86400\n" + Entry("a", kT0 - 1) + Entry("new", kT0), 0},
        {"all from this second: the first goes", "maxnumber 2\nmaxtime 86400\n" + Entry("a", kT0) + Entry("b", kT0),
         "maxnumber 2\nmaxtime 86400\n" + Entry("b", kT0) + Entry("new", kT0), 0},
        {"room left", "maxnumber 3\nmaxtime 86400\n" + Entry("a", kT0),
         "maxnumber 3\nmaxtime 86400\n" + Entry("a", kT0) + Entry("new", kT0), 0},
        {"more entries than allowed", "maxnumber 1\nmaxtime 86400\n" + Entry("a", kT0) + Entry("b", kT0),
         "maxnumber 1\nmaxtime 86400\n" + Entry("a", kT0) + Entry("b", kT0), DNS_ERR_FILE_FULL},
        {"a line without a field", "maxnumber 3\n\nmaxtime 86400\n", "maxnumber 3\n\nmaxtime 86400\n",
         DNS_ERR_FILE_LINE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        root_.Write("vqspdnssrv.cache", c.before);
        EXPECT_EQ(Store("new"), c.result);
        EXPECT_EQ(root_.Read("vqspdnssrv.cache"), c.after);
    }
}

TEST_F(SrvFileCacheTest, LookupDropsEntriesBeyondTheLimitAndOlderThanMaxtime)
{
    // Four entries under a limit of 2 lose the first two, a and b, although all have the same
    // stamp. Asking for a therefore misses, and the lookup itself writes the shortened file.
    root_.Write("vqspdnssrv.cache", "maxnumber 2\nmaxtime 86400\n" + Entry("a", kT0) + Entry("b", kT0) +
                                        Entry("c", kT0) + Entry("d", kT0));
    DnsSrvRecord out[2];
    uint32_t n = 2;
    EXPECT_EQ(DNS_GetSrvFromFileCache("a", out, &n), DNS_ERR_NOT_ASKED);
    EXPECT_EQ(root_.Read("vqspdnssrv.cache"), "maxnumber 2\nmaxtime 86400\n" + Entry("c", kT0) + Entry("d", kT0));

    // An age equal to maxtime is already too old: with a limit of 100, the entry aged 100 is
    // dropped and the one aged 99 stays.
    root_.Write("vqspdnssrv.cache", "maxnumber 8\nmaxtime 100\n" + Entry("old", kT0 - 100) + Entry("young", kT0 - 99));
    n = 2;
    EXPECT_EQ(DNS_GetSrvFromFileCache("old", out, &n), DNS_ERR_NOT_ASKED) << "past the age limit: absent";
    n = 2;
    ASSERT_EQ(DNS_GetSrvFromFileCache("young", out, &n), 0u);
    EXPECT_STREQ(out[0].szTarget, "t.young");
    EXPECT_EQ(root_.Read("vqspdnssrv.cache"), "maxnumber 8\nmaxtime 100\n" + Entry("young", kT0 - 99));
}

TEST_F(SrvFileCacheTest, LinesThatWouldNotFitOrWouldSplitAreRefused)
{
    // The record line would be 134 characters long: 4 for the tag, 80 for the target, 38 for the
    // address and 12 for the rest. The next record makes 94 and is accepted.
    std::string target80(80, 't');
    DnsSrvRecord v6 = Rec(target80.c_str(), "2001:db8:1111:2222:3333:4444:5555:6666", 1);
    uint32_t ttl = 1;
    EXPECT_EQ(DNS_SetSrvToFileCache("_x._tcp.example", &v6, 1, &ttl), DNS_ERR_SRV_LINE);
    DnsSrvRecord fits = Rec(std::string(70, 't').c_str(), "10.0.0.1", 1);
    EXPECT_EQ(DNS_SetSrvToFileCache("_x._tcp.example", &fits, 1, &ttl), 0u);
    // Fields are separated by spaces, so this target would read back as two fields.
    DnsSrvRecord split = Rec("a b", "10.0.0.1", 1);
    EXPECT_EQ(DNS_SetSrvToFileCache("_y._tcp.example", &split, 1, &ttl), DNS_ERR_SRV_LINE);
    // A line break in the name would start a new line in the file, here one that begins like the
    // maxnumber setting.
    EXPECT_EQ(DNS_SetSrvToFileCache("_y._tcp.example\nmaxnumber", &fits, 1, &ttl), DNS_ERR_SRV_LINE);
    DnsSrvRecord out[1];
    uint32_t n = 1;
    EXPECT_EQ(DNS_GetSrvFromFileCache("_x._tcp.example", nullptr, &n), DNS_ERR_PARAM);
    // The entry promises one record, but its line ends after the target, so the lookup reports a
    // bad line and not a plain miss.
    root_.Write("vqspdnssrv.cache", "maxnumber 2\nmaxtime 86400\nname 1700000000 1\ntn: short\n");
    EXPECT_EQ(DNS_GetSrvFromFileCache("name", out, &n), DNS_ERR_FILE_LINE);
}

} // namespace
