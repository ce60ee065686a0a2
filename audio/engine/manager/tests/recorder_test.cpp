// The engine manager's recorders: newest first with the oldest dropped, the filter by sender and
// id, the platform recorder's key name, resets racing recording, and the tracked allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audm_msg_record.h"
#include "engine_log_capture.h"

namespace {

// Feeds hand-made messages to the two recorders and compares what comes back, either from the live
// arrays or from the copy calls. Both recorders and the captured log outlive a single test, so the
// fixture clears them before each one. Msg gives its second parameter the negated value of the
// first, and Consistent uses that pairing to recognise a record mixed from two messages while
// other threads write and reset.
AudSerMsg Msg(uint32_t sender, uint16_t id, int32_t p1 = 0)
{
    AudSerMsg m = {};
    m.udwTaskID = sender;
    m.uwMsgID = id;
    // A fixed sub id, so the first test can check that this field arrives as well.
    m.uwSubMsgID = 7;
    m.sdwParam1 = p1;
    m.sdwParam2 = -p1;
    return m;
}

// Without these resets a record or log line left by an earlier test could satisfy, or break, a
// check in the next one.
class Recorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudmResetMsgRecord();
        AudmResetAndroidMsgRecord();
        audtest::ClearLog();
    }
};

TEST_F(Recorder, KeepsTheLastThousandNewestFirst)
{
    // One message more than the recorder holds: slot 0 ends with 1001, slot k with 1001 - k, and
    // the last slot, 999, with 2.
    for (int32_t i = 1; i <= 1001; ++i) {
        const AudSerMsg m = Msg(TASKIDX_CLIENT_TASK, 1202, i);
        AudmCtrlRecMsg(TASKIDX_AUDMCTRL, &m);
    }
    const AudmMsgRecord *r = AudmGetMsgRecord();
    // ASSERT stops at the first wrong slot; EXPECT would repeat a shifted order as up to a
    // thousand failures.
    for (uint32_t k = 0; k < AUDM_MSG_RECORD_NUM; ++k) {
        ASSERT_EQ(r[k].valid, 1u) << k;
        ASSERT_EQ(r[k].msg.sdwParam1, 1001 - static_cast<int32_t>(k)) << k;
        ASSERT_EQ(r[k].msg.sdwParam2, -(1001 - static_cast<int32_t>(k))) << k;
        ASSERT_EQ(r[k].rcvTaskId, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        ASSERT_EQ(r[k].msg.uwSubMsgID, 7);
    }
    // The first message is gone: the oldest kept is the second.
    EXPECT_EQ(r[AUDM_MSG_RECORD_NUM - 1u].msg.sdwParam1, 2);
    EXPECT_GT(r[0].time.sec, 0u);
    // Microseconds are the part below one second, so 1000000 would already belong in sec.
    EXPECT_LT(r[0].time.usec, 1000000u);
    std::vector<AudmMsgRecord> copy(3);
    // A short copy takes the newest records: slots 0, 1 and 2 hold 1001, 1000 and 999.
    AudmCopyMsgRecord(copy.data(), 3);
    EXPECT_EQ(copy[2].msg.sdwParam1, 999);
    AudmResetMsgRecord();
    EXPECT_EQ(AudmGetMsgRecord()[0].valid, 0u);
}

TEST_F(Recorder, FilterBySenderAndId)
{
    struct Case {
        uint32_t sender;
        uint16_t id;
        bool recorded;
    };
    // Neither sender nor id decides alone. Id 2 is dropped from TASKIDX_AUDCTRL but kept from
    // TASKIDX_CLIENT_TASK, and 1007 is kept from TASKIDX_AUDCTRL but dropped from
    // TASKIDX_AUDMCTRL.
    const Case cases[] = {
        {TASKIDX_AUDCTRL, 2, false},  // a heartbeat answer from the slave side
        {TASKIDX_CLIENT_TASK, 2, true},
        {TASKIDX_AUDCTRL, 3, true},
        {TASKIDX_AUDTIMER, 1, false}, {TASKIDX_MSC, 5, false},      {TASKIDX_AUDLAYER, 779, false},
        {TASKIDX_MSC, 34, false},     {TASKIDX_AUDCTRL, 774, false}, {TASKIDX_AUDCTRL, 1007, true},
        {TASKIDX_AUDMCTRL, 1007, false}, {TASKIDX_AUDSWH, 1513, false}, {TASKIDX_API, 3602, false},
        {TASKIDX_API, 3801, false},   {TASKIDX_API, 2041, false},  {TASKIDX_AUDMCTRL, 2, true},
        {TASKIDX_API, 1202, true},    {TASKIDX_AUDAO, 1007, true}, {TASKIDX_AUDAO, 1, true},
        {20, 1007, true},             {35, 1, true},               {TASKIDX_AUDSWH, 2811, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sender) + "/" + std::to_string(c.id));
        // Slot 0 would otherwise still hold the previous kept row, and a dropped message would
        // look recorded.
        AudmResetMsgRecord();
        const AudSerMsg m = Msg(c.sender, c.id, 5);
        // The predicate answers true for a message to drop, hence the negation. The recorder is
        // then run on the same message to show that it obeys the predicate.
        EXPECT_EQ(AudmCtrlIsNotNeedRecordMsg(&m), !c.recorded);
        AudmCtrlRecMsg(TASKIDX_AUDMCTRL, &m);
        EXPECT_EQ(AudmGetMsgRecord()[0].valid, c.recorded ? 1u : 0u);
    }
    AudmCtrlRecMsg(TASKIDX_AUDMCTRL, nullptr);
    EXPECT_TRUE(audtest::LogHas("Audm", "[AudmCtrlRecMsg]Check pointer Failed ! msgPtr is NULL ~!"));
}

TEST_F(Recorder, PlatformRequestsByKeyName)
{
    for (int32_t i = 1; i <= 1001; ++i) {
        const AudSerMsg m = Msg(TASKIDX_API, 2013, i);
        // The key text is a temporary that dies at the end of this statement, so the recorder has
        // to copy the characters; a kept pointer would dangle by the time the names are compared.
        AudmCtrlRecAndroidMsg(TASKIDX_API, &m, ("key-" + std::to_string(i)).c_str());
    }
    // This pointer is fetched once and used after later calls too, so it must show the live array
    // with the newest record at index 0.
    const AudmAndroidMsgRecord *r = AudmGetAndroidMsgRecord();
    EXPECT_EQ(r[0].msg.sdwParam1, 1001);
    EXPECT_STREQ(r[0].keyName, "key-1001");
    EXPECT_EQ(r[AUDM_MSG_RECORD_NUM - 1u].msg.sdwParam1, 2);
    EXPECT_STREQ(r[AUDM_MSG_RECORD_NUM - 1u].keyName, "key-2");
    EXPECT_EQ(r[0].rcvTaskId, static_cast<uint32_t>(TASKIDX_API));
    // A long key keeps 63 characters; the platform recorder has no filter.
    const std::string longKey(100, 'k');
    // The same sender and id that the other recorder drops in FilterBySenderAndId.
    const AudSerMsg hb = Msg(TASKIDX_AUDCTRL, 2, 0);
    AudmCtrlRecAndroidMsg(TASKIDX_API, &hb, longKey.c_str());
    // Building a string from keyName reads up to the terminator, so this also shows that the cut
    // key is terminated.
    EXPECT_EQ(std::string(r[0].keyName), std::string(63, 'k'));
    EXPECT_EQ(r[0].msg.uwMsgID, 2);
    AudmCtrlRecAndroidMsg(TASKIDX_API, nullptr, "k");
    EXPECT_TRUE(audtest::LogHas("Audm", "[AudmCtrlRecAndroidMsg]Check pointer Failed ! msgPtr is NULL ~!"));
    AudmCtrlRecAndroidMsg(TASKIDX_API, &hb, nullptr);
    EXPECT_TRUE(audtest::LogHas("Audm", "[AudmCtrlRecAndroidMsg]Check pointer Failed ! keyname is NULL ~!"));
    // The two refused calls must not have moved or overwritten the newest record.
    EXPECT_EQ(std::string(r[0].keyName), std::string(63, 'k'));
}

// What a reader may see while another thread records and a third resets: the records written
// since the last reset, newest first, never a torn or shifted mix.
bool Consistent(const std::vector<AudmMsgRecord> &recs)
{
    // Records fill from the front, so after one empty slot a valid one means the array was caught
    // half shifted.
    bool ended = false;
    int32_t last = INT32_MAX;
    for (const AudmMsgRecord &r : recs) {
        if (r.valid == 0u) {
            ended = true;
            // An empty slot must be cleared in its contents too, not just marked invalid.
            if (r.msg.uwMsgID != 0 || r.msg.sdwParam1 != 0) {
                return false;
            }
            continue;
        }
        // Values must fall strictly: 9, 8, 8 fails as a shift caught midway, and a record with 9
        // and -8 fails as two messages mixed.
        if (ended || r.msg.sdwParam1 >= last || r.msg.sdwParam2 != -r.msg.sdwParam1) {
            return false;
        }
        last = static_cast<int32_t>(r.msg.sdwParam1);
    }
    return true;
}

TEST_F(Recorder, ResetRacingRecordingLeavesWholeRecords)
{
    std::atomic<bool> stop{false};
    // Failures are counted rather than asserted inside the loop: an ASSERT would return with both
    // threads still joinable, and destroying a joinable std::thread ends the process.
    std::atomic<uint32_t> torn{0};
    std::thread writer([&] {
        for (int32_t i = 1; !stop.load(); ++i) {
            const AudSerMsg m = Msg(TASKIDX_AUDAO, 1204, i);
            AudmCtrlRecMsg(TASKIDX_AUDMCTRL, &m);
            const AudSerMsg k = Msg(TASKIDX_API, 1204, i);
            AudmCtrlRecAndroidMsg(TASKIDX_API, &k, "vendor.key");
        }
    });
    std::thread resetter([&] {
        while (!stop.load()) {
            AudmResetMsgRecord();
            AudmResetAndroidMsgRecord();
            std::this_thread::yield();
        }
    });
    // The checks run on copies, because the live array would change while it is being walked.
    std::vector<AudmMsgRecord> copy(AUDM_MSG_RECORD_NUM);
    std::vector<AudmAndroidMsgRecord> androidCopy(AUDM_MSG_RECORD_NUM);
    for (int round = 0; round < 200; ++round) {
        AudmCopyMsgRecord(copy.data(), AUDM_MSG_RECORD_NUM);
        torn += Consistent(copy) ? 0u : 1u;
        AudmCopyAndroidMsgRecord(androidCopy.data(), AUDM_MSG_RECORD_NUM);
        for (const AudmAndroidMsgRecord &r : androidCopy) {
            // Every message is recorded with this one key, so other text in a valid record means a
            // partly written or partly cleared name.
            if (r.valid != 0u && strcmp(r.keyName, "vendor.key") != 0) {
                ++torn;
            }
        }
    }
    // Both loops end only on this flag, so it must be set before the joins or they would wait
    // forever.
    stop.store(true);
    writer.join();
    resetter.join();
    EXPECT_EQ(torn.load(), 0u);
}

TEST_F(Recorder, TrackedAllocation)
{
    EXPECT_EQ(AudmMallocEx(0, "x.cpp", 1), nullptr);
    const std::vector<audtest::LogLine> lines = audtest::LogLines();
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // logged.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().module, "Audm");
    EXPECT_EQ(lines.back().level, 1u);
    EXPECT_EQ(lines.back().text, "[AudmMallocEx]Call Sys Malloc Failed! size[0]");
    void *p = AudmMallocEx(100, "x.cpp", 2);
    ASSERT_NE(p, nullptr);
    // Touches all 100 bytes, so a memory checker would notice a block that is too short.
    memset(p, 1, 100);
    AudmFreeEx(p, "x.cpp", 3);
    AudmFreeEx(nullptr, "x.cpp", 4);
    EXPECT_TRUE(audtest::LogHas("Audm", "[AudmFreeEx]Check pointer Failed ! bufPtr is NULL ~!"));
}

}  // namespace
