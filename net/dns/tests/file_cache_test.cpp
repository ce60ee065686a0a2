// Address file caches: file format, expiry and compaction on lookup, and where a store puts
// the new line when the file is full.
#include "dns_test_clock.h"
#include "dns_test_files.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kT0 = 1700000000u;

DnsIpAddr V4(const char *text)
{
    DnsIpAddr a{};
    a.ulType = 0;
    inet_pton(AF_INET, text, &a.uHost.ulIPv4);
    return a;
}

DnsIpAddr V6(const char *text)
{
    DnsIpAddr a{};
    a.ulType = 1;
    inet_pton(AF_INET6, text, a.uHost.aucIPv6);
    return a;
}

class FileCacheTest : public ::testing::Test {
protected:
    uint32_t Lookup(const char *name, uint32_t type)
    {
        memset(recs_, 0, sizeof recs_);
        recs_[0].ulType = type;
        count_ = 0;
        return DNS_GetIpFromFileCache(name, recs_, &count_);
    }
    std::string Addr(uint32_t i) const
    {
        char buf[64] = {};
        inet_ntop(recs_[i].ulType == 0 ? AF_INET : AF_INET6, &recs_[i].uHost, buf, sizeof buf);
        return buf;
    }

    DnsTestClock clock_{kT0};
    DnsTestFileRoot root_;
    DnsIpAddr recs_[10] = {};
    uint32_t count_ = 0;
};

TEST_F(FileCacheTest, FirstStoreWritesTheHeaderAndTheLineInTheFileFormat)
{
    ASSERT_EQ(DNS_SetIpToFileCache("host.example", V4("1.2.3.4"), 60), 0u);
    // The four wire-order bytes read as a little-endian number: 0x04030201.
    EXPECT_EQ(root_.Read("vqspdns.cache"), "maxnumber 32\nmaxtime 86400\nhost.example 67305985 1700000000 60\n");
    ASSERT_EQ(DNS_SetIpToFileCache("host.example", V6("2001:db8::7"), DNS_TTL_MAX_TIME), 0u);
    EXPECT_EQ(root_.Read("vqspdnsaaaa.cache"),
              "maxnumber 32\nmaxtime 86400\nhost.example 2001:db8::7 1700000000 4294967295\n");
    ASSERT_EQ(Lookup("host.example", 0), 0u);
    ASSERT_EQ(count_, 1u);
    EXPECT_EQ(Addr(0), "1.2.3.4");
    ASSERT_EQ(Lookup("host.example", 1), 0u);
    EXPECT_EQ(Addr(0), "2001:db8::7");
    EXPECT_EQ(root_.FileCount(), 2) << "no temporary file is left";
}

TEST_F(FileCacheTest, TheLibrarysFolderIsMadeByTheFirstStoreButNoOtherFolderIs)
{
    std::string sub = root_.Path("state/dns");
    DnsSetFileRootSeam(sub.c_str());
    ASSERT_EQ(DNS_SetIpToFileCache("host", V4("1.2.3.4"), 60), 0u);
    EXPECT_TRUE(root_.Exists("state/dns/vqspdns.cache"));
    DnsSetFileRootSeam(root_.Path("").c_str());
    EXPECT_EQ(DNS_SetCache(root_.Path("elsewhere/x.cache").c_str(), 0, 0), DNS_ERR_FILE_OPEN);
    EXPECT_FALSE(root_.Exists("elsewhere/x.cache"));
}

TEST_F(FileCacheTest, LookupDropsExpiredLinesOfTheNameAndKeepsTheValidOnes)
{
    root_.Write("vqspdns.cache", "maxnumber 32\nmaxtime 100\n"
                                 "web 16843009 1699999000 50\n"   // 1.1.1.1, expired
                                 "other 33686018 1699999000 50\n" // another name: kept as it is
                                 "web 33686018 1699999990 20\n"   // 2.2.2.2, valid (age 10 < 20)
                                 "web 50529027 1699999950 4294967295\n"); // 3.3.3.3, maxtime 100: valid
    ASSERT_EQ(Lookup("web", 0), 0u);
    ASSERT_EQ(count_, 2u);
    EXPECT_EQ(Addr(0), "2.2.2.2");
    EXPECT_EQ(Addr(1), "3.3.3.3");
    EXPECT_EQ(root_.Read("vqspdns.cache"), "maxnumber 32\nmaxtime 100\nother 33686018 1699999000 50\n"
                                           "web 33686018 1699999990 20\nweb 50529027 1699999950 4294967295\n");
    clock_.Advance(20); // age 30 and 70: the first is gone now
    ASSERT_EQ(Lookup("web", 0), 0u);
    EXPECT_EQ(count_, 1u);
    clock_.Advance(100);
    EXPECT_EQ(Lookup("web", 0), DNS_ERR_FILE_EXPIRED);
    EXPECT_EQ(Lookup("web", 0), DNS_ERR_NOT_ASKED);
    EXPECT_EQ(root_.Read("vqspdns.cache"), "maxnumber 32\nmaxtime 100\nother 33686018 1699999000 50\n");
}

TEST_F(FileCacheTest, LookupKeepsOnlyTheNewestLinesUpToMaxnumber)
{
    root_.Write("vqspdns.cache", "maxnumber 3\nmaxtime 86400\n"
                                 "a 1 1700000000 60\nb 2 1700000000 60\nc 3 1700000000 60\n"
                                 "d 4 1700000000 60\ne 5 1700000000 60\n");
    EXPECT_EQ(Lookup("zzz", 0), DNS_ERR_NOT_ASKED);
    EXPECT_EQ(root_.Read("vqspdns.cache"),
              "maxnumber 3\nmaxtime 86400\nc 3 1700000000 60\nd 4 1700000000 60\ne 5 1700000000 60\n");
}

TEST_F(FileCacheTest, MalformedFilesGiveTheLineCodeAndStayUnchanged)
{
    struct Case {
        const char *content;
        uint32_t lookup;
    } const cases[] = {
        {"maxnumber 32\nmaxtime 86400\n", DNS_ERR_FILE_LINE},
        {"maxnumber\nmaxtime 86400\nweb 1 1 1\n", DNS_ERR_FILE_LINE},
        {"maxnumber 32\nmaxtime 86400\nweb 1 1700000000\n", DNS_ERR_FILE_LINE},
        {"\nmaxtime 86400\nweb 1 1 1\n", DNS_ERR_FILE_LINE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        root_.Write("vqspdns.cache", c.content);
        EXPECT_EQ(Lookup("web", 0), c.lookup);
        EXPECT_EQ(root_.Read("vqspdns.cache"), c.content);
    }
    EXPECT_EQ(Lookup("web", 7), DNS_ERR_FILE_OPEN);
    DnsIpAddr other = V4("1.1.1.1");
    other.ulType = 2;
    EXPECT_EQ(DNS_SetIpToFileCache("web", other, 1), DNS_ERR_FILE_OPEN);
    EXPECT_EQ(DNS_SetIpToFileCache("two words", V4("1.1.1.1"), 1), DNS_ERR_COPY)
        << "a name that would split into more words is refused";
}

TEST_F(FileCacheTest, StoreIntoAFullFileReplacesTheOldestLine)
{
    struct Case {
        const char *name;
        const char *before;
        const char *after;
        uint32_t result;
    } const cases[] = {
        {"older line goes",
         "maxnumber 2\nmaxtime 86400\na 1 1699999990 60\nb 2 1699999980 60\n",
         "maxnumber 2\nmaxtime 86400\na 1 1699999990 60\nnew 84281096 1700000000 60\n", 0},
        {"all from this second: the first line goes",
         "maxnumber 2\nmaxtime 86400\na 1 1700000000 60\nb 2 1700000000 60\n",
         "maxnumber 2\nmaxtime 86400\nb 2 1700000000 60\nnew 84281096 1700000000 60\n", 0},
        {"room left: appended",
         "maxnumber 3\nmaxtime 86400\na 1 1700000000 60\n",
         "maxnumber 3\nmaxtime 86400\na 1 1700000000 60\nnew 84281096 1700000000 60\n", 0},
        {"more lines than allowed: refused",
         "maxnumber 1\nmaxtime 86400\na 1 1 60\nb 2 2 60\n",
         "maxnumber 1\nmaxtime 86400\na 1 1 60\nb 2 2 60\n", DNS_ERR_FILE_LINE},
        {"full with a short line: refused",
         "maxnumber 1\nmaxtime 86400\na 1\n",
         "maxnumber 1\nmaxtime 86400\na 1\n", DNS_ERR_FILE_LINE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root_.Write("vqspdns.cache", c.before);
        EXPECT_EQ(DNS_SetIpToFileCache("new", V4("8.7.6.5"), 60), c.result);
        EXPECT_EQ(root_.Read("vqspdns.cache"), c.after);
    }
}

} // namespace

namespace {

// Files may grow only to a few bytes while it lives: every write past that fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

TEST_F(FileCacheTest, FailedRewriteLeavesTheFileAsItWasAndNoTemporaryFile)
{
    const std::string before = "maxnumber 32\nmaxtime 86400\nweb 16843009 1700000000 60\n";
    root_.Write("vqspdns.cache", before);
    {
        FileSizeLimit limit(16);
        EXPECT_EQ(DNS_SetIpToFileCache("web", V4("2.2.2.2"), 60), DNS_ERR_FILE_WRITE);
    }
    EXPECT_EQ(root_.Read("vqspdns.cache"), before);
    EXPECT_EQ(root_.FileCount(), 1);
    ASSERT_EQ(Lookup("web", 0), 0u) << "the old file still reads";
    EXPECT_EQ(Addr(0), "1.1.1.1");
}

} // namespace
