// The video debug log ring: what a write stores, the substitute line for a text too long, the
// wrap, the on/off flag, many writers at once, the error-code texts per thread, the slave form
// against the bus's VCTL, and a start-up whose allocation fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "buffer_queue_internal.h"
#include "jbxv_debug_internal.h"
#include "master_test_support.h"
#include "video_bus_fixture.h"
#include "vyra_os_msg.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_debug_log.h"

namespace {

using video_master_test::Lines;

// Checks the log rings through their exported state: the record array, the count, which is the
// index of the next write, and the full flag, which is set once that index has wrapped. Each test
// of this fixture starts with freshly built, empty rings, so counts and record positions can be
// compared as absolute numbers. The image-quality ring has its own records and count but obeys the
// same on/off flag. The slave form uses no ring here: its line travels in a buffer of queue 1 to
// VCTL, and the test follows that buffer until it is back in its queue.
class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        // The reset has to come before the start-up: records and counts left by the test before
        // would upset the absolute positions checked below.
        JbxvDebugLogSeamReset();
        JBXV_InitialLogRecord();
        ASSERT_EQ(JBXV_GetLogInitFlag(), 1u);
    }
    void TearDown() override { video_master_test::StopCapture(); }
};

// Finds the latest record from the index of the next write. Index 1 gives record 0, and index 0
// gives the last one, 3999, as the ring has just wrapped. Use it only after a start-up and at
// least one write; otherwise there is no written record to return.
const JbxvDebugLogRecord &Newest()
{
    const uint32_t next = JBXV_GetVidLogCount();
    return JBXV_GetVidLogPTR()[next == 0u ? JBXV_DEBUG_LOG_RECORD_NUM - 1u : next - 1u];
}

TEST_F(DebugLogTest, WhatOneWriteStores)
{
    const std::string fn70(70, 'f');
    // 255 characters are the longest text kept. At 256 the record holds the substitute, with
    // JBXV_DebugLog and 358 in place of Caller and 7, so it no longer tells which call wrote it. A
    // function name is only cut, to 63 characters, and a null argument leaves the count as it was.
    const struct {
        const char *name;
        const char *function;
        const char *format;
        std::string text;
        bool recorded;
        std::string storedText, storedFunction;
        uint32_t storedLine;
        const char *trace;
    } rows[] = {
        {"255 characters whole", "Caller", "%s", std::string(255, 'a'), true, std::string(255, 'a'), "Caller", 7u, ""},
        {"256 characters: the substitute", "Caller", "%s", std::string(256, 'b'), true, "vsnprintf_s failed!",
         "JBXV_DebugLog", 358u, "vsnprintf_s failed!"},
        {"function of 70 characters cut to 63", fn70.c_str(), "%s", "x", true, "x", std::string(63, 'f'), 7u, ""},
        {"null function", nullptr, "%s", "x", false, "", "", 0u, "pszFunction is NULL!"},
        {"null format", "Caller", nullptr, "x", false, "", "", 0u, "pszFmt is NULL!"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        Lines().Clear();
        const uint32_t before = JBXV_GetVidLogCount();
        JBXV_DebugLog(r.function, 7u, r.format, r.text.c_str());
        if (!r.recorded) {
            EXPECT_EQ(JBXV_GetVidLogCount(), before);
        } else {
            ASSERT_EQ(JBXV_GetVidLogCount(), before + 1u);
            EXPECT_EQ(std::string(Newest().text), r.storedText);
            EXPECT_EQ(std::string(Newest().function), r.storedFunction);
            EXPECT_EQ(Newest().line, r.storedLine);
            // The time of the write can't be known beforehand, so only a year other than 0 is
            // required.
            EXPECT_NE(Newest().time.year, 0u);
        }
        if (r.trace[0] != '\0') {
            EXPECT_TRUE(Lines().Contains(r.trace)) << r.trace;
        }
    }
}

TEST_F(DebugLogTest, WrapsAfter4000AndTheNextLandsInRecordZero)
{
    // These 3999 writes fill records 0 to 3998. The count is then 3999 and the ring is not yet
    // full.
    for (uint32_t i = 0; i < JBXV_DEBUG_LOG_RECORD_NUM - 1u; ++i) {
        JBXV_DebugLog("W", i, "line %u", i);
    }
    EXPECT_EQ(JBXV_GetVidLogCount(), JBXV_DEBUG_LOG_RECORD_NUM - 1u);
    EXPECT_EQ(JBXV_IsVidLogFull(), 0u);
    // This write fills the last record, so the index goes back to 0 and the full flag is set.
    JBXV_DebugLog("W", 3999u, "line %u", 3999u);
    EXPECT_EQ(JBXV_GetVidLogCount(), 0u);
    EXPECT_EQ(JBXV_IsVidLogFull(), 1u);
    EXPECT_STREQ(Newest().text, "line 3999");
    JBXV_DebugLog("W", 4000u, "line %u", 4000u);
    EXPECT_EQ(JBXV_GetVidLogCount(), 1u);
    EXPECT_STREQ(JBXV_GetVidLogPTR()[0].text, "line 4000");
    // The oldest kept is at the write index.
    EXPECT_STREQ(JBXV_GetVidLogPTR()[1].text, "line 1");
}

TEST_F(DebugLogTest, FlagOffStopsRecordingAndOnResumes)
{
    // The call returns the flag as now set, not the former one: it was 1 and the result is 0.
    EXPECT_EQ(JBXV_SetLogInitFlag(0u), 0u);
    JBXV_DebugLog("F", 1u, "off");
    JBXV_IQV_DebugLog("F", 1u, "off");
    EXPECT_EQ(JBXV_GetVidLogCount(), 0u);
    EXPECT_EQ(g_ulJBXVIQVLogCount, 0u);
    EXPECT_EQ(JBXV_SetLogInitFlag(1u), 1u);
    JBXV_DebugLog("F", 2u, "on");
    EXPECT_EQ(JBXV_GetVidLogCount(), 1u);
    EXPECT_STREQ(Newest().text, "on");
    // Before the start-up nothing is recorded either.
    JbxvDebugLogSeamReset();
    // There is no record array at this point, so the write has to give up before it touches a
    // record.
    JBXV_DebugLog("F", 3u, "before");
    EXPECT_EQ(JBXV_GetVidLogPTR(), nullptr);
}

TEST_F(DebugLogTest, ImageQualityRingDropsATextTooLong)
{
    // Unlike the other ring, this one stores no substitute for a text too long. The second check
    // shows that none lands in the other ring either.
    JBXV_IQV_DebugLog("Q", 5u, "%s", std::string(300, 'q').c_str());
    EXPECT_EQ(g_ulJBXVIQVLogCount, 0u);
    EXPECT_EQ(JBXV_GetVidLogCount(), 0u);
    JBXV_IQV_DebugLog("Q", 5u, "iq %d", 3);
    EXPECT_EQ(g_ulJBXVIQVLogCount, 1u);
    EXPECT_STREQ(g_pJBXVIQVLog[0].text, "iq 3");
    Lines().Clear();
    JBXV_IQV_DebugLog(nullptr, 5u, "x");
    EXPECT_TRUE(Lines().Contains("pszFunction is NULL!"));
    // The trace for a null format names pszMsg here, where JBXV_DebugLog says pszFmt.
    JBXV_IQV_DebugLog("Q", 5u, nullptr);
    EXPECT_TRUE(Lines().Contains("pszMsg is NULL!"));
}

TEST_F(DebugLogTest, EightWritersKeepEveryRecordWhole)
{
    constexpr uint32_t kThreads = 8u;
    constexpr uint32_t kLines = 1000u;
    std::vector<std::thread> writers;
    for (uint32_t t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            // Each writer has its own letter and length and logs its number as the line, so the
            // line tells what the text must be: 3 means 130 times the letter d. Two writes mixed
            // in one record would break the length or the letter.
            const std::string fill(100u + t * 10u, static_cast<char>('a' + t));
            for (uint32_t i = 0; i < kLines; ++i) {
                JBXV_DebugLog("Writer", t, "%u:%s", i, fill.c_str());
            }
        });
    }
    for (auto &w : writers) {
        w.join();
    }
    // 8000 writes: the ring wrapped once and the index is 8000 mod 4000.
    EXPECT_EQ(JBXV_GetVidLogCount(), (kThreads * kLines) % JBXV_DEBUG_LOG_RECORD_NUM);
    EXPECT_EQ(JBXV_IsVidLogFull(), 1u);
    for (uint32_t i = 0; i < JBXV_DEBUG_LOG_RECORD_NUM; ++i) {
        const JbxvDebugLogRecord &r = JBXV_GetVidLogPTR()[i];
        // Checked first, because the expected text below is worked out from the line.
        ASSERT_LT(r.line, kThreads);
        const std::string text(r.text);
        const size_t colon = text.find(':');
        ASSERT_NE(colon, std::string::npos) << i;
        EXPECT_EQ(text.substr(colon + 1), std::string(100u + r.line * 10u, static_cast<char>('a' + r.line))) << i;
        EXPECT_STREQ(r.function, "Writer");
    }
}

TEST_F(DebugLogTest, ErrorCodeTextsBelongToTheirThread)
{
    std::string a, b;
    // Fixes the order of the threads: t1 makes its text and sets 1, t2 then makes its own and sets
    // 2, and only after that does t1 read its pointer. If both shared one buffer, a would hold the
    // text of t2.
    std::atomic<int> phase{0};
    std::thread t1([&] {
        const char *p = JBXV_ErrPrint(0x1234u);
        phase = 1;
        while (phase.load() != 2) {
            std::this_thread::yield();
        }
        a = p;  // still this thread's text after the other thread's call
    });
    std::thread t2([&] {
        while (phase.load() != 1) {
            std::this_thread::yield();
        }
        b = JBXV_ScErrPrint(0x123456789ABCDEFull);
        phase = 2;
    });
    t1.join();
    t2.join();
    // JBXV_ErrPrint pads with zeros to twelve digits and grows to sixteen for a full 64-bit value.
    // JBXV_ScErrPrint gives the fifteen digits of its value here without a leading zero.
    EXPECT_EQ(a, "000000001234");
    EXPECT_EQ(b, "123456789abcdef");
    EXPECT_STREQ(JBXV_ErrPrint(0u), "000000000000");
    EXPECT_STREQ(JBXV_ErrPrint(~0ull), "ffffffffffffffff");
}

// Lets every other request fail: the first gets memory, the second null, and so on. The counter is
// static and runs on for the life of the program.
void *FailSecond(size_t n, size_t size)
{
    static std::atomic<int> calls{0};
    return calls.fetch_add(1) % 2 == 1 ? nullptr : std::calloc(n, size);
}

// Fails from the first request, so a start-up using it obtains no memory at all.
void *FailAll(size_t, size_t)
{
    return nullptr;
}

TEST_F(DebugLogTest, FailedAllocationLeavesNothingMade)
{
    // The two cases differ in what was already obtained. With FailSecond the first request has
    // succeeded by the time the second fails, and both ring pointers must still end up null.
    for (JbxvDebugLogCalloc fail : {&FailAll, &FailSecond}) {
        JbxvDebugLogSeamReset();
        JbxvDebugLogSeamSetCalloc(fail);
        JBXV_InitialLogRecord();
        // Null takes the failing allocator out again. Left in place, it would also spoil the
        // start-up at the end of the test.
        JbxvDebugLogSeamSetCalloc(nullptr);
        EXPECT_EQ(JBXV_GetLogInitFlag(), 0u);
        EXPECT_EQ(g_pJBXVLog, nullptr);
        EXPECT_EQ(g_pJBXVIQVLog, nullptr);
        JBXV_DebugLog("A", 1u, "nothing");
        EXPECT_EQ(JBXV_GetVidLogCount(), 0u);
    }
    // No retry was made; a later start-up (a fresh process) would build both.
    JBXV_InitialLogRecord();
    EXPECT_EQ(JBXV_GetLogInitFlag(), 1u);
}

// ---- The slave form against the bus's VCTL ----------------------------------------------------

class SlaveLogTest : public video_master_test::VideoBusTest {};

TEST_F(SlaveLogTest, LineReachesVctlAsItsRecordAndAFailedSendGivesTheBufferBack)
{
    ResetBufferQueues();
    JbxvQueueTbl *tbl = QueueTable();
    // The entry is filled in before JBXV_CreateQueue, which builds the queues from this table.
    tbl[1].needInit = 1u;
    tbl[1].QLength = 2u;
    tbl[1].BufSize = sizeof(JbxvSlaveLogRecord);
    ASSERT_EQ(JBXV_CreateQueue(), 0);
    // Static, so that the actions, which capture nothing, can reach them. taken is set after got
    // is filled, so whoever sees 1 finds got complete.
    static std::vector<uint8_t> got;
    static std::atomic<int> taken{0};
    taken = 0;
    video_master_test::SetVctlAction([](const JBXV_S_MESSAGE &m) {
        if (m.usMsgID == JBXV_MSG_SUB_SLAVE_LOG) {
            got = video_master_test::TakeMessageBuffer(m.ulParam1, m.ulParam2, 1u);
            taken = 1;
        }
    });
    // The count with no buffer out. Every later comparison with it shows that a buffer came back
    // or was never kept.
    const uint32_t free0 = tbl[1].CurCount;
    JBXV_SlaveLog(0xA5A5u, 0x1234u, "slave_file.c", 77u, "value %d", 42);
    const std::vector<video_master_test::Received> in = video_master_test::VctlInbox().WaitCount(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].parsed.usMsgID, JBXV_MSG_SUB_SLAVE_LOG);
    // Only the low byte of the second argument arrives: 0x1234 becomes 0x34.
    EXPECT_EQ(in[0].parsed.usSubMsgID, 0x34u);
    EXPECT_EQ(in[0].parsed.ulParam2, 520u);
    EXPECT_EQ(in[0].parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
    ASSERT_TRUE(vyra::test::WaitFor([] { return taken.load() == 1; }));
    JbxvSlaveLogRecord want;
    // The record is compared byte by byte, so the rest of file and text after their terminators
    // must be zero too.
    std::memset(&want, 0, sizeof want);
    want.tag = 0xA5A5u;
    want.line = 77u;
    std::strcpy(want.file, "slave_file.c");
    std::strcpy(want.text, "value 42");
    ASSERT_EQ(got.size(), sizeof want);
    EXPECT_EQ(std::memcmp(got.data(), &want, sizeof want), 0);
    EXPECT_EQ(tbl[1].CurCount, free0);

    // A failed send (VCTL's queue full while it is held): the buffer is back in its queue.
    static std::atomic<bool> hold{true};
    static std::atomic<bool> holding{false};
    // Set again because statics keep their values if the test is repeated in one program.
    hold = true;
    holding = false;
    // Keeps VCTL inside this action until hold is cleared, so that it takes nothing more from its
    // queue.
    video_master_test::SetVctlAction([](const JBXV_S_MESSAGE &) {
        holding = true;
        while (hold.load()) {
            std::this_thread::yield();
        }
    });
    const TagJbxvSmsg fill{0u, 0u, 0x7001, 0, 0u, 0u};
    // VCTL takes the first message and holds it; only then is its queue filled, or it could take
    // one more after the filling and leave room for the log's send.
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_VCODEC, TASKIDX_VCTL, &fill), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return holding.load(); }, 60000));
    // Starts at 1 for the message VCTL is holding. The loop ends at the first refused send, and
    // the limit of 5000 keeps it finite; staying below the limit proves that the queue really was
    // full.
    size_t filled = 1;
    while (filled < 5000u && JBXV_SendMsgInSameCpu(TASKIDX_VCODEC, TASKIDX_VCTL, &fill) == 0) {
        ++filled;
    }
    ASSERT_LT(filled, 5000u);
    Lines().Clear();
    JBXV_SlaveLog(1u, 2u, "f.c", 1u, "lost");
    EXPECT_TRUE(Lines().Contains("send VID_SUB_SLAVE_LOG Failed."));
    EXPECT_EQ(tbl[1].CurCount, free0);
    hold = false;
    // The log message of the first part plus all the fill messages. The refused sends never arrive
    // and are not counted.
    const size_t all = 1u + filled;
    // All messages must have been handled before the action is taken away and the queues are
    // reset.
    ASSERT_EQ(video_master_test::VctlInbox().WaitCount(all).size(), all);
    video_master_test::SetVctlAction(nullptr);

    // A text too long and null arguments send nothing.
    JBXV_SlaveLog(1u, 2u, "f.c", 1u, "%s", std::string(256, 'z').c_str());
    JBXV_SlaveLog(1u, 2u, nullptr, 1u, "x");
    JBXV_SlaveLog(1u, 2u, "f.c", 1u, nullptr);
    EXPECT_TRUE(Lines().Contains("pszFile is NULL!"));
    EXPECT_TRUE(Lines().Contains("pszFmt is NULL!"));
    // Whichever way the three calls gave up, none of them kept a buffer.
    EXPECT_EQ(tbl[1].CurCount, free0);
    ResetBufferQueues();
}

}  // namespace
