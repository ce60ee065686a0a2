// The RTP pools over a real queue map that this program creates as server, as the media-control
// side does before the engine attaches to it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "mediapro_toolkit_internal.h"
#include "rtp_pool.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_log.h"
#include "vyra_test_shm.h"
#include "vyra_test_os_log_dir.h"

namespace {

std::string Prefix()
{
    return "mpt" + std::to_string(getpid());
}

void UnlinkLeftovers()
{
    vyratest::UnlinkShmWithPrefix(Prefix());
}

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(
    new vyra::test::OsLogDirEnvironment("mp_pool_test", [] { UnlinkLeftovers(); }));

std::mutex g_logLock;
std::vector<std::string> g_log;

void Tap(uint16_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log.emplace_back(text);
}

std::vector<std::string> Logged(const std::string &start)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    std::vector<std::string> out;
    for (const std::string &line : g_log) {
        if (line.rfind(start, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

uint32_t PoolCount(uint32_t queueId)
{
    OsShmPoolHandle info;
    std::memset(&info, 0, sizeof(info));
    return OSShmAdvancedGetQueinfoByID(queueId, &info) == 0 ? info.count : 0;
}

class RtpPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RtpPoolResetCountersForTest();
        {
            std::lock_guard<std::mutex> guard(g_logLock);
            g_log.clear();
        }
        MediaProLogSetTapForTest(Tap);
        map_ = OsShmAdvancedQueueServerInit(Prefix().c_str());
        ASSERT_NE(map_, nullptr);
        ASSERT_EQ(RtpPoolAttachServer(map_), 0);
    }
    void TearDown() override
    {
        for (QueueBuffer *buf : held_) {
            (void)RtpApiFreeBuffer(buf);
        }
        held_.clear();
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        MediaProLogSetTapForTest(nullptr);
        UnlinkLeftovers();
    }
    QueueBuffer *Hold(QueueBuffer *buf)
    {
        if (buf != nullptr) {
            held_.push_back(buf);
        }
        return buf;
    }
    void FreeHeld()
    {
        for (QueueBuffer *buf : held_) {
            EXPECT_EQ(RtpApiFreeBuffer(buf), 0);
        }
        held_.clear();
    }
    // A pool of the test's own, made, attached and switched on.
    uint32_t OwnQueue(uint32_t sizeClass, uint32_t count)
    {
        OsShmQueueDesc desc{};
        desc.sizeClass = sizeClass;
        desc.count = count;
        uint32_t id = 0;
        EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
        EXPECT_EQ(OsShmAdvancedInitQueue(id, "codec"), 0);
        EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
        return id;
    }

    const char *map_ = nullptr;
    std::vector<QueueBuffer *> held_;
};

TEST_F(RtpPoolTest, AttachRefusesANullName)
{
    EXPECT_EQ(RtpPoolAttachServer(nullptr), 1);
    EXPECT_EQ(Logged("serverName is null").size(), 1u);
}

TEST_F(RtpPoolTest, FirstFailureCreatesTheBackupOfThePrimarySize)
{
    RtpPoolCreate(4);
    const uint32_t primary = RtpPoolGetId();
    ASSERT_NE(primary, 0u);
    EXPECT_EQ(g_RtpPoolId, primary);
    for (int i = 0; i < 4; ++i) {
        QueueBuffer *buf = Hold(RtpApiAllocBuffer());
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(buf->queueId, primary);
    }
    EXPECT_EQ(RtpPoolGetBackupId(), 0u);
    QueueBuffer *fromBackup = Hold(RtpApiAllocBuffer());
    ASSERT_NE(fromBackup, nullptr);
    const uint32_t backup = RtpPoolGetBackupId();
    ASSERT_NE(backup, 0u);
    EXPECT_EQ(fromBackup->queueId, backup);
    EXPECT_EQ(PoolCount(backup), 4u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(Hold(RtpApiAllocBuffer()), nullptr);
    }
    EXPECT_EQ(RtpApiAllocBuffer(), nullptr);
    const RtpPoolCounters c = RtpPoolGetCounters();
    EXPECT_EQ(c.primaryOk, 4u);
    EXPECT_EQ(c.primaryErr, 5u);
    EXPECT_EQ(c.backupOk, 4u);
    EXPECT_EQ(c.backupErr, 1u);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "Use backup pool g_RtpPoolBackup=%#x size=4", backup);
    EXPECT_EQ(Logged(expected).size(), 1u);
    FreeHeld();
    EXPECT_EQ(RtpPoolGetCounters().totalFree, 8u);
}

TEST_F(RtpPoolTest, PrimaryOfCountZeroGetsABackupOf15000)
{
    RtpPoolCreate(0);
    QueueBuffer *buf = Hold(RtpApiAllocBuffer());
    ASSERT_NE(buf, nullptr);
    ASSERT_NE(RtpPoolGetBackupId(), 0u);
    EXPECT_EQ(buf->queueId, RtpPoolGetBackupId());
    EXPECT_EQ(PoolCount(RtpPoolGetBackupId()), RTP_POOL_BACKUP_DEFAULT);
}

TEST_F(RtpPoolTest, SecondCreateSharesTheIdAndOneReleaseDestroysBoth)
{
    RtpPoolCreate(2);
    const uint32_t primary = RtpPoolGetId();
    ASSERT_NE(primary, 0u);
    RtpPoolCreate(50);
    EXPECT_EQ(RtpPoolGetId(), primary);
    EXPECT_EQ(PoolCount(primary), 2u); // no second pool, the count asked for is ignored
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(Hold(RtpApiAllocBuffer()), nullptr);
    }
    const uint32_t backup = RtpPoolGetBackupId();
    ASSERT_NE(backup, 0u);
    FreeHeld();
    RtpPoolRelease();
    EXPECT_EQ(RtpPoolGetId(), 0u);
    EXPECT_EQ(g_RtpPoolId, 0u);
    EXPECT_EQ(RtpPoolGetBackupId(), 0u);
    EXPECT_EQ(PoolCount(primary), 0u);
    EXPECT_EQ(PoolCount(backup), 0u);
    // Without pools an allocation fails without a pool being made behind the engine's back...
    RtpPoolDetachServer();
    EXPECT_EQ(RtpApiAllocBuffer(), nullptr);
    EXPECT_EQ(RtpPoolGetBackupId(), 0u);
}

// A packet allocated after the pools were released (a receive or send pass that still runs
// when the last channel went) gets nothing: it must not make a backup pool of the primary's
// size that nobody releases any more. The next create brings both back.
TEST_F(RtpPoolTest, AnAllocationAfterTheReleaseMakesNoPool)
{
    RtpPoolCreate(2);
    ASSERT_NE(RtpPoolGetId(), 0u);
    RtpPoolRelease();
    ASSERT_EQ(RtpPoolGetId(), 0u);
    EXPECT_EQ(RtpApiAllocBuffer(), nullptr);
    EXPECT_EQ(RtpPoolGetBackupId(), 0u) << "no pool made behind the released one";

    RtpPoolCreate(2);
    const uint32_t primary = RtpPoolGetId();
    ASSERT_NE(primary, 0u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(Hold(RtpApiAllocBuffer()), nullptr);
    }
    EXPECT_NE(RtpPoolGetBackupId(), 0u) << "a live primary that runs short gets its backup again";
    FreeHeld();
    RtpPoolRelease();
}

TEST_F(RtpPoolTest, DeepCopyIntoASmallerBufferFailsAndLeavesItCleared)
{
    RtpPoolCreate(4);
    const uint32_t small = OwnQueue(0, 2); // 1024-byte buffers
    QueueBuffer *src = Hold(RtpApiAllocBuffer());
    QueueBuffer *dst = Hold(OsShmAdvancedMemAllocBuffer(small, 0));
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    src->len = 1400;
    std::memset(src->data, 0x5A, src->len);
    std::memset(dst->data, 0x77, dst->len);
    const uint32_t dstFull = dst->len + dst->offset;
    const uint32_t srcOffset = src->offset;
    EXPECT_EQ(RtpApiDeepCopyBuffer(src, dst), 1u);
    // The source stands as it stood: its data and headroom are not moved.
    EXPECT_EQ(src->offset, srcOffset);
    EXPECT_EQ(src->len, 1400u);
    EXPECT_EQ(dst->offset, 0u);
    EXPECT_EQ(dst->len, dstFull);
    EXPECT_EQ(std::vector<uint8_t>(dst->data, dst->data + dst->len), std::vector<uint8_t>(dstFull, 0));
    EXPECT_EQ(RtpApiDeepCopyBuffer(nullptr, dst), 1u);
    EXPECT_EQ(RtpApiDeepCopyBuffer(src, nullptr), 1u);
    FreeHeld();
    (void)OsShmAdvancedDestroyQueue(small, "codec");
}

TEST_F(RtpPoolTest, DeepCopyCarriesDataLengthHeadroomAndTheProtectedMarkOnly)
{
    RtpPoolCreate(4);
    QueueBuffer *src = Hold(RtpApiAllocBuffer());
    QueueBuffer *dst = Hold(RtpApiAllocBuffer());
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    ASSERT_EQ(RtpApiMoveHeadroom(src, -static_cast<int32_t>(src->offset)), -128);
    ASSERT_EQ(RtpApiMoveHeadroom(src, 20), 20);
    src->len = 1200;
    for (uint32_t i = 0; i < src->len; ++i) {
        src->data[i] = static_cast<uint8_t>(i * 7);
    }
    src->protectedMark = 1;
    src->forcedMark = 1;
    src->transmitCount = 5;
    src->dropMark = 1;
    src->engineExtraLen = 9;
    dst->forcedMark = 0;
    dst->engineExtraLen = 3;
    ASSERT_EQ(RtpApiDeepCopyBuffer(src, dst), 0u);
    EXPECT_EQ(src->offset, 20u);
    EXPECT_EQ(dst->offset, 20u);
    EXPECT_EQ(dst->len, src->len);
    EXPECT_EQ(dst->len, 1200u);
    EXPECT_EQ(std::memcmp(dst->data, src->data, src->len), 0);
    EXPECT_EQ(dst->protectedMark, 1u);
    EXPECT_EQ(dst->forcedMark, 0u);
    EXPECT_EQ(dst->transmitCount, 0u);
    EXPECT_EQ(dst->dropMark, 0u);
    EXPECT_EQ(dst->engineExtraLen, 3u);
    // The payload address is the data after the headroom in this mapping.
    EXPECT_EQ(RtpApiPayload(dst), dst->data);
    EXPECT_EQ(RtpApiBufferOfHandle(dst->handle), dst);
    EXPECT_EQ(RtpApiNextBuffer(dst), nullptr);
    EXPECT_EQ(RtpApiPrevBuffer(dst), nullptr); // a packet of one buffer
}

TEST_F(RtpPoolTest, HeadroomMoves)
{
    RtpPoolCreate(2);
    QueueBuffer *buf = Hold(RtpApiAllocBuffer());
    ASSERT_NE(buf, nullptr);
    ASSERT_EQ(RtpApiResetHeadroom(buf), buf);
    EXPECT_EQ(buf->offset, 0u);
    const uint32_t full = buf->len;
    struct Step {
        int32_t n;
        int32_t moved;
        uint32_t headroom;
    };
    const Step steps[] = {{3, 3, 3}, {-5, -3, 0}, {0, 0, 0}, {-1, 0, 0}, {200, 200, 200}, {-200, -200, 0}};
    for (const Step &s : steps) {
        EXPECT_EQ(RtpApiMoveHeadroom(buf, s.n), s.moved) << s.n;
        EXPECT_EQ(buf->offset, s.headroom) << s.n;
        EXPECT_EQ(buf->len + buf->offset, full) << s.n;
    }
    buf->len = 10;
    EXPECT_EQ(RtpApiMoveHeadroom(buf, 50), 10); // no more than the data
    EXPECT_EQ(buf->len, 0u);
}

TEST_F(RtpPoolTest, CountersStayExactUnderThreads)
{
    RtpPoolCreate(5); // six threads holding two each also drain the backup pool now and then
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    std::atomic<uint32_t> got{0};
    std::atomic<uint32_t> missed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                QueueBuffer *a = RtpApiAllocBuffer();
                QueueBuffer *b = RtpApiAllocBuffer();
                for (QueueBuffer *buf : {a, b}) {
                    if (buf == nullptr) {
                        missed.fetch_add(1);
                        continue;
                    }
                    got.fetch_add(1);
                    (void)RtpApiFreeBuffer(RtpApiAddRef(buf)); // a second reference is not a total free
                    (void)RtpApiFreeBuffer(buf);
                }
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    const RtpPoolCounters c = RtpPoolGetCounters();
    EXPECT_EQ(c.primaryOk + c.backupOk, got.load());
    EXPECT_EQ(c.backupErr, missed.load());
    EXPECT_EQ(c.totalFree, got.load());
    EXPECT_EQ(got.load() + missed.load(), static_cast<uint32_t>(kThreads * kRounds * 2));
    EXPECT_EQ(c.primaryErr, c.backupOk + c.backupErr);
}

// A packet shared with the video switch: the engine's release and the switch's own release of the
// same buffer come on two threads that share nothing but the pool, in either order. The buffer
// goes back to its pool exactly once and the total free never counts it twice (run under
// ThreadSanitizer as well: the engine reads the count while the switch changes it).
TEST_F(RtpPoolTest, TwoHoldersReleasingAtOnceReturnTheBufferOnce)
{
    constexpr uint32_t kCount = 4;
    constexpr int kRounds = 2000;
    RtpPoolCreate(kCount);
    const uint32_t pool = RtpPoolGetId();
    ASSERT_NE(pool, 0u);
    std::atomic<QueueBuffer *> shared{nullptr};
    std::atomic<int> round{-1};
    // Relaxed on purpose: on odd rounds the engine releases once it sees the switch has, with no
    // ordering between the two but the pool's own.
    std::atomic<int> switchDone{0};
    std::thread switchSide([&] {
        for (int i = 0; i < kRounds; ++i) {
            while (round.load(std::memory_order_acquire) < i) {
                std::this_thread::yield();
            }
            (void)OsShmAdvancedMemFreeBuffer(shared.load(std::memory_order_relaxed));
            switchDone.store(i + 1, std::memory_order_relaxed);
        }
    });
    uint32_t allocated = 0;
    for (int i = 0; i < kRounds; ++i) {
        QueueBuffer *buf = RtpApiAllocBuffer();
        ASSERT_NE(buf, nullptr) << "round " << i;
        ++allocated;
        ASSERT_EQ(RtpApiAddRef(buf), buf);
        shared.store(buf, std::memory_order_relaxed);
        round.store(i, std::memory_order_release);
        const bool switchFirst = i % 2 == 1;
        if (!switchFirst) {
            (void)RtpApiFreeBuffer(buf);
        }
        while (switchDone.load(std::memory_order_relaxed) <= i) {
            std::this_thread::yield();
        }
        if (switchFirst) {
            (void)RtpApiFreeBuffer(buf);
        }
    }
    switchSide.join();
    const RtpPoolCounters c = RtpPoolGetCounters();
    EXPECT_EQ(c.primaryOk, allocated);
    EXPECT_EQ(c.backupOk, 0u);
    EXPECT_LE(c.totalFree, allocated);
    // Every buffer is back once: the whole pool comes out again, each buffer once, and no more.
    std::vector<QueueBuffer *> all;
    for (uint32_t i = 0; i < kCount; ++i) {
        QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(pool, 0);
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(buf->refCount, 1u);
        for (QueueBuffer *other : all) {
            EXPECT_NE(other, buf);
        }
        all.push_back(buf);
    }
    EXPECT_EQ(OsShmAdvancedMemAllocBuffer(pool, 0), nullptr);
    for (QueueBuffer *buf : all) {
        EXPECT_EQ(OsShmAdvancedMemFreeBuffer(buf), 0);
    }
    RtpPoolRelease();
}

TEST_F(RtpPoolTest, FailureLogsAreRateLimited)
{
    RtpPoolCreate(1);
    ASSERT_NE(Hold(RtpApiAllocBuffer()), nullptr);
    ASSERT_NE(Hold(RtpApiAllocBuffer()), nullptr); // the first primary failure makes the backup of 1
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(RtpApiAllocBuffer(), nullptr);
    }
    const std::regex form(R"(outQue read\[0\],write\[0\]\. 1st_ok\[1\],1st_err\[(\d+)\],2nd_ok\[(\d+)\],2nd_err\[(\d+)\],total free\[0\])");
    std::vector<std::string> primaryErrs;
    std::vector<std::string> backupErrs;
    for (const std::string &line : Logged("outQue read")) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << line;
        primaryErrs.push_back(m[1]);
        backupErrs.push_back(m[3]);
    }
    // Primary failures 1 and 1001; the backup's creation (after failure 1); backup failures 1,
    // 101, ... 901.
    const std::vector<std::string> expectPrimary = {"1", "1", "2", "102", "202", "302", "402", "502", "602", "702", "802", "902", "1001"};
    const std::vector<std::string> expectBackup = {"0", "0", "1", "101", "201", "301", "401", "501", "601", "701", "801", "901", "999"};
    EXPECT_EQ(primaryErrs, expectPrimary);
    EXPECT_EQ(backupErrs, expectBackup);
}

TEST_F(RtpPoolTest, CountedQueueOperationsAndReports)
{
    RtpPoolCreate(8);
    const uint32_t queue = OwnQueue(1, 8);
    QueueBuffer *a = RtpApiAllocBuffer();
    QueueBuffer *b = RtpApiAllocBuffer();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(RtpQueueWriteOne(queue, a), 0);
    QueueBuffer *pair[1] = {b};
    ASSERT_EQ(RtpQueueWriteBulk(queue, pair, 1), 0);
    QueueBuffer *read = RtpQueueReadOne(queue, 0);
    ASSERT_EQ(read, a);
    QueueBuffer *out[4] = {nullptr};
    ASSERT_EQ(RtpQueueReadBulk(queue, 0, out, 4), 1u);
    EXPECT_EQ(out[0], b);
    EXPECT_EQ(RtpQueueReadOne(queue, 0), nullptr); // an empty read counts as a read error
    RtpQueueCountDelivery(queue, false);
    (void)RtpApiFreeBuffer(a);
    (void)RtpApiFreeBuffer(b);

    RtpQueueFillInfo fill{};
    ASSERT_EQ(RtpQueueFill(queue, &fill), 0);
    EXPECT_EQ(fill.written, 2u);
    EXPECT_EQ(fill.read, 2u);
    EXPECT_EQ(fill.difference, 0u);
    EXPECT_EQ(RtpQueueFill(0x7FFF0000u, &fill), -1);

    char text[512] = {0};
    (void)RtpQueueReport(queue, text, sizeof(text));
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "queue %x, writeSuccess 2, writeErr 1, readSucces 2,readError 1.\r\n total "
                  "read[2],write[2],malloc[0],free[2]",
                  queue);
    EXPECT_STREQ(text, expected);

    // Stall marks: the first check remembers the counts, a second without traffic marks both.
    char marks[64] = {0};
    (void)RtpQueueStallMarks(queue, marks, sizeof(marks), 3);
    marks[0] = '\0';
    (void)RtpQueueStallMarks(queue, marks, sizeof(marks), 3);
    EXPECT_STREQ(marks, " wq 2 rq 2");
    marks[0] = '\0';
    (void)RtpQueueStallMarks(queue, marks, sizeof(marks), 1);
    EXPECT_STREQ(marks, " rq 2");

    std::memset(text, 0, sizeof(text));
    (void)RtpPoolReport(text, sizeof(text));
    char first[128];
    std::snprintf(first, sizeof(first), "First poolId: %#x  malloc_ok:2 malloc_err:0 total_free:2\r\n", RtpPoolGetId());
    EXPECT_EQ(std::string(text).rfind(first, 0), 0u) << text;
    EXPECT_EQ(std::string(text).find("Second poolId"), std::string::npos);
    (void)OsShmAdvancedDestroyQueue(queue, "codec");
}

} // namespace
