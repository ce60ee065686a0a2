// The module-log cache: records of module logs are kept and sent to the log service in bulk
// messages of at most 400 records, when the cache reaches its size, on the flush thread's
// timer, or when asked.
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_log_service.h"
#include "log_client_internal.h"
#include "vyra_os_msg.h"

namespace logtest {
namespace {

class ModuleCacheTest : public LogClientTest {};

// Caches the records from up to but not including to. Record i has the text "rec i" and line i +
// 1, so both its content and its place in a batch can be checked. The calls themselves flush
// whenever the cache reaches its size.
void CacheRecords(uint16_t logId, int from, int to)
{
    for (int i = from; i < to; ++i) {
        VyraOmLogModuleLogRecord(3, logId, "cache.c", 7, static_cast<uint32_t>(i + 1), "rec %d", i);
    }
}

// The count follows the 400 record slots: 400 * 544 bytes puts it at offset 217600, and its 4
// bytes bring the message to 217604.
uint32_t BulkCount(const Received &m) { return U32At(m.data, PLOG_CACHE_BATCH_SLOTS * sizeof(PLogInfo)); }

TEST_F(ModuleCacheTest, CacheSizeRecordFlushesOnTheCallersThreadInOneMessage)
{
    ASSERT_EQ(PLogGetCacheSize(), 320u);
    // With a size of 320, 319 records are one short of a flush, so nothing may have been sent yet.
    CacheRecords(300, 0, 319);
    EXPECT_EQ(GetLogNodeCount(), 319u);
    EXPECT_TRUE(Messages(PLOG_MSG_MODULE_LOG).empty());
    CacheRecords(300, 319, 320);
    // Flushed before the call returned: the cache is empty at once.
    EXPECT_EQ(GetLogNodeCount(), 0u);
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 1));
    const std::vector<Received> bulk = Messages(PLOG_MSG_MODULE_LOG);
    ASSERT_EQ(bulk.size(), 1u);
    EXPECT_EQ(bulk[0].recvTask, "omLogTask");
    ASSERT_EQ(bulk[0].data.size(), 217604u);
    EXPECT_EQ(BulkCount(bulk[0]), 320u);
    const std::vector<PLogInfo> recs = RecordsOf(bulk[0]);
    for (size_t i = 0; i < recs.size(); ++i) {
        ASSERT_EQ(std::string(recs[i].text), "rec " + std::to_string(i)) << "arrival order";
    }
    // Unused slots are zero.
    for (size_t off = 320 * sizeof(PLogInfo); off < 400 * sizeof(PLogInfo); ++off) {
        ASSERT_EQ(bulk[0].data[off], 0u) << off;
    }
}

TEST_F(ModuleCacheTest, OneMessageCarriesAtMost400RecordsTheRestStays)
{
    // The size is raised above 401 so that caching does not flush by itself and the explicit sends
    // decide what goes out.
    LogClientSeamSetCacheSize(1000);
    CacheRecords(301, 0, 401);
    ASSERT_EQ(GetLogNodeCount(), 401u);
    ASSERT_EQ(SendLogCacheToServer(), 0u);
    // The first send takes 400 of the 401 records, the second takes the last one, and the third
    // finds nothing and returns 1.
    EXPECT_EQ(GetLogNodeCount(), 1u);
    ASSERT_EQ(SendLogCacheToServer(), 0u);
    EXPECT_EQ(GetLogNodeCount(), 0u);
    EXPECT_EQ(SendLogCacheToServer(), 1u);
    EXPECT_TRUE(SawDiagnostic("log cache is empty"));
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 2));
    const std::vector<Received> bulk = Messages(PLOG_MSG_MODULE_LOG);
    ASSERT_EQ(bulk.size(), 2u);
    EXPECT_EQ(BulkCount(bulk[0]), 400u);
    EXPECT_EQ(BulkCount(bulk[1]), 1u);
    EXPECT_STREQ(RecordsOf(bulk[1]).at(0).text, "rec 400");
}

TEST_F(ModuleCacheTest, FullCacheRefusesThe2501stRecord)
{
    // With a flush size of 5000 the cache's capacity of 2500 is reached first, so no flush makes
    // room.
    LogClientSeamSetCacheSize(5000);
    CacheRecords(302, 0, 2500);
    ASSERT_EQ(GetLogNodeCount(), 2500u);
    // The record is valid in itself, with level 3 and a module type, so only the full cache can be
    // the reason for the refusal.
    PLogInfo extra{};
    extra.level = 3;
    extra.logType = 302;
    extra.line = 1;
    EXPECT_EQ(SendLogToCaChe(&extra), 1u);
    EXPECT_EQ(GetLogNodeCount(), 2500u);
    // The bad level is tried only after the cache has been drained, so that a full cache cannot be
    // what refuses it.
    extra.level = 5;
    LogClientSeamSetCacheSize(0);
    // Draining takes seven messages: 6 x 400 + 100.
    int messages = 0;
    while (SendLogCacheToServer() == 0u) {
        ++messages;
    }
    EXPECT_EQ(messages, 7);
    EXPECT_EQ(SendLogToCaChe(&extra), 1u) << "a level above 4 is refused";
    EXPECT_EQ(SendLogToCaChe(nullptr), 1u);
}

TEST_F(ModuleCacheTest, FlushThreadSendsTheCacheOnItsTimer)
{
    CacheRecords(303, 0, 3);
    EXPECT_EQ(GetLogNodeCount(), 3u);
    // Three records are far below the size of 320, so only the timer can send them.
    LogClientSeamSetFlushPeriod(30);
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 1));
    LogClientSeamSetFlushPeriod(0);
    EXPECT_EQ(GetLogNodeCount(), 0u);
    EXPECT_EQ(BulkCount(Messages(PLOG_MSG_MODULE_LOG).at(0)), 3u);
}

TEST_F(ModuleCacheTest, AShorterPeriodCutsALongWaitShort)
{
    // The thread sleeps a whole period at once; a new period must wake it rather than wait
    // out the old one (an hour here).
    LogClientSeamSetFlushPeriod(3600u * 1000u);
    CacheRecords(303, 0, 2);
    LogClientSeamSetFlushPeriod(30);
    // The default wait of 5 seconds is far shorter than the hour, so a thread that slept out the
    // old period would fail the test.
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 1));
    LogClientSeamSetFlushPeriod(0);
    EXPECT_EQ(GetLogNodeCount(), 0u);
}

TEST_F(ModuleCacheTest, SentNodesCarryNewRecordsIntact)
{
    // Nodes come back from a sent batch and carry the next records: each batch holds exactly
    // the records cached since the one before, in order.
    for (int round = 0; round < 3; ++round) {
        // The rounds cache records 0 to 3, 10 to 13 and 20 to 23. The numbers never repeat, so old
        // content in a reused node would show up as a wrong line or text.
        CacheRecords(303, round * 10, round * 10 + 4);
        ASSERT_EQ(SendLogCacheToServer(), 0u);
    }
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 3));
    const auto batches = Messages(PLOG_MSG_MODULE_LOG);
    ASSERT_EQ(batches.size(), 3u);
    for (int round = 0; round < 3; ++round) {
        const Received &m = batches.at(round);
        ASSERT_EQ(BulkCount(m), 4u);
        for (int k = 0; k < 4; ++k) {
            PLogInfo rec;
            std::memcpy(&rec, m.data.data() + k * sizeof(PLogInfo), sizeof(rec));
            EXPECT_EQ(rec.line, static_cast<uint32_t>(round * 10 + k + 1));
            EXPECT_EQ(std::string(rec.text), "rec " + std::to_string(round * 10 + k));
        }
    }
    EXPECT_EQ(GetLogNodeCount(), 0u);
}

TEST_F(ModuleCacheTest, CacheSizeReportedByTheServiceBecomesTheThreshold)
{
    const uint32_t five = 5;
    SetReply(PLOG_MSG_CACHE_SIZE, std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(&five),
                                                       reinterpret_cast<const uint8_t *>(&five) + 4));
    ASSERT_EQ(PLogQueryCacheSize(), 0u);
    EXPECT_EQ(PLogGetCacheSize(), 5u);
    const std::vector<Received> q = Messages(PLOG_MSG_CACHE_SIZE);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_TRUE(q[0].data.empty());
    // Four records stay below the new size of 5, and the fifth reaches it and flushes within its
    // own call.
    CacheRecords(304, 0, 4);
    EXPECT_EQ(GetLogNodeCount(), 4u);
    CacheRecords(304, 4, 5);
    EXPECT_EQ(GetLogNodeCount(), 0u);
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 1));
    EXPECT_EQ(BulkCount(Messages(PLOG_MSG_MODULE_LOG).at(0)), 5u);

    // Replies too short to hold a size are not taken.
    SetReply(PLOG_MSG_CACHE_SIZE, std::vector<uint8_t>{1, 2, 3});
    // Three bytes are one short of a uint32_t, so the query fails and the size of 5 taken earlier
    // stays in force.
    EXPECT_NE(PLogQueryCacheSize(), 0u);
    EXPECT_TRUE(SawDiagnostic("OsMsgSynSend rsp err"));
    EXPECT_EQ(PLogGetCacheSize(), 5u);
}

TEST_F(ModuleCacheTest, RecordsFromManyThreadsArriveExactlyOnce)
{
    // 8 * 300 = 2400 records stay below the capacity of 2500, so none can be refused for lack of
    // room, however the flushes fall.
    constexpr int kThreads = 8;
    constexpr int kPerThread = 300;
    LogClientSeamSetCacheSize(100);  // flushes race with inserts on the callers' threads
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                VyraOmLogModuleLogRecord(3, 305, "mt.c", 4, 1, "t%d-%d", t, i);
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    // The threads' own flushes can leave a remainder smaller than the cache size, which is sent
    // here.
    while (SendLogCacheToServer() == 0u) {
    }
    // The wait accepts more records than expected, so duplicates do not time out here but fail the
    // exact count below.
    ASSERT_TRUE(WaitFor([] { return ArrivedRecords(305).size() >= kThreads * kPerThread; }));
    // A multiset keeps duplicates that a set would hide. The total of 2400 together with a count
    // of 1 for each expected text rules out both lost and repeated records.
    std::multiset<std::string> seen;
    for (const std::string &t : ArrivedTexts(305)) {
        seen.insert(t);
    }
    ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            ASSERT_EQ(seen.count("t" + std::to_string(t) + "-" + std::to_string(i)), 1u);
        }
    }
    // How the records are split into messages depends on thread timing, so only the limit per
    // message can be checked.
    for (const Received &m : Messages(PLOG_MSG_MODULE_LOG)) {
        EXPECT_LE(BulkCount(m), 400u);
    }
}

}  // namespace
}  // namespace logtest
