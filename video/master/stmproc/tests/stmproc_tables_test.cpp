// The state of the stream processing read field by field: the message recorder, the channel
// tables with their receive counters, the capture points, the maximum NAL unit length and the
// counters several tasks write at once.
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "stmproc_fixture.h"

namespace stmproc_test {
namespace {

using video_master_test::Lines;

// Before any test sets it, the length is the default; VSPC's start stored it in the send table.
TEST_F(StmProcTest, MaxNaluLenDefaultUntilSet)
{
    EXPECT_EQ(GetMaxNaluLenFromXml(), 1200);
    // The setter writes through to the global send table, so the getter and the table must agree
    // after each change.
    EXPECT_EQ(g_stmProcSendChnMgnt.udwMaxNaluLen, 1200u);
    // 0 is stored as it is: neither the getter nor the table falls back to the default.
    for (int32_t v : {1400, 0}) {
        SetMaxNaluLenFromXml(v);
        EXPECT_EQ(GetMaxNaluLenFromXml(), v);
        EXPECT_EQ(g_stmProcSendChnMgnt.udwMaxNaluLen, static_cast<uint32_t>(v));
    }
    // The length is process-wide and outlives the test, so the default goes back for whatever runs
    // next.
    SetMaxNaluLenFromXml(1200);
}

// Builds a VCTL to VSPC message. p1 travels as an integer and may hold a plain number or the
// address of the caller's bytes. Nothing is copied here, so such bytes must outlive the use of the
// message.
JbxvStmProcMsg Msg(uint16_t id, uint32_t type, uintptr_t p1, uint32_t p2)
{
    JbxvStmProcMsg m{};
    m.ulSenderPid = TASKIDX_VCTL;
    m.ulReceiverPid = TASKIDX_VSPC;
    m.udwBufID = JBXV_BUFFER_QMSG;
    m.MsgType = type;
    m.usMsgID = id;
    m.usSubMsgID = 7u;
    m.ulParam1 = p1;
    m.ulParam2 = p2;
    return m;
}

TEST_F(StmProcTest, RecorderKeepsMessagesAndContents)
{
    // The record starts with zero counts here, and the exact entry and content indexes below are
    // counted from that.
    ASSERT_TRUE(JbxvStmProcInitMsgRecord());
    // Points at the live record, so later reads see new entries without fetching it again.
    const JbxvStmProcMsgRecord *rec = JbxvStmprocGetMsgRecord();
    ASSERT_NE(rec, nullptr);
    // Periodic and per-packet ids are never recorded.
    for (uint16_t id : {0x2015, 0x2016, 0x2017, 0x201a, 0x6007, 0x6017, 0x6018, 0x6022}) {
        JbxvStmProcMsg m = Msg(id, 0u, 0u, 0u);
        JbxvStmprocRecordMsg(&m);
    }
    EXPECT_EQ(rec->SumCount, 0u);
    EXPECT_EQ(rec->next, 0u);

    // One byte more than the largest content kept whole, so that a single buffer serves both sides
    // of the 256 limit.
    uint8_t create[257];
    for (size_t i = 0; i < sizeof create; ++i) {
        // Starts at 1 so that copied bytes differ from the zeros of an unused content slot. The
        // cast wraps: create[254] is 255, create[255] is 0 and create[256] is 1.
        create[i] = static_cast<uint8_t>(i + 1u);
    }
    struct Case {
        const char *name;
        JbxvStmProcMsg msg;
        // True when the message takes a content slot. That is separate from the byte count: the
        // 257-byte message takes a slot with its id but keeps no data.
        bool content;
        uint32_t bytes; // content bytes kept
    };
    // The order matters: case i must land in rec->items[i], because the ids skipped above used up
    // no entry.
    const Case cases[] = {
        {"CreateOf256Kept", Msg(0x6000u, 1u, reinterpret_cast<uintptr_t>(create), 256u), true, 256u},
        {"CreateOf257IdOnly", Msg(0x6001u, 1u, reinterpret_cast<uintptr_t>(create), 257u), true, 0u},
        // A plain number in Param1 is never read as an address.
        {"TypeZeroNumberNotRead", Msg(0x6002u, 0u, 0x1234u, 16u), false, 0u},
        {"OtherIdNoContent", Msg(0x6005u, 1u, reinterpret_cast<uintptr_t>(create), 16u), false, 0u},
        {"UpdateKept", Msg(0x600bu, 1u, reinterpret_cast<uintptr_t>(create), 8u), true, 8u},
    };
    // The content slot expected next. Cases 0, 1 and 4 take slots 0, 1 and 2, so it ends at 3.
    uint32_t contents = 0u;
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        JbxvStmprocRecordMsg(&c.msg);
        const JbxvStmProcMsgRecItem &item = rec->items[i];
        EXPECT_EQ(item.msg.usMsgID, c.msg.usMsgID);
        EXPECT_EQ(item.msg.usSubMsgID, 7u);
        EXPECT_EQ(item.msg.ulParam1, c.msg.ulParam1);
        EXPECT_EQ(item.msg.ulParam2, c.msg.ulParam2);
        EXPECT_EQ(item.msg.ulReceiverPid, static_cast<uint32_t>(TASKIDX_VSPC));
        // Only shows that the entry was stamped with a plausible calendar time; the exact time is
        // not known here.
        EXPECT_GE(item.time.year, 2000u);
        if (!c.content) {
            EXPECT_EQ(item.contentIdx, -1);
            continue;
        }
        ASSERT_EQ(item.contentIdx, static_cast<int32_t>(contents));
        const JbxvStmProcMsgContent &content = rec->contents[contents];
        EXPECT_EQ(content.msgId, c.msg.usMsgID);
        // Filled with zeros and compared over its whole size, so the bytes behind a short content
        // must be zero too. For the 257-byte message the whole slot must be zero.
        uint8_t expect[JBXV_STMPROC_MSG_CONTENT_LEN] = {};
        std::memcpy(expect, create, c.bytes);
        EXPECT_EQ(std::memcmp(content.data, expect, sizeof expect), 0);
        ++contents;
    }
    EXPECT_EQ(rec->contentCount, contents);
    EXPECT_EQ(rec->nextContent, contents);

    // Up to 1000 entries; the 1001st overwrites entry 0 and the sum keeps counting.
    const uint32_t done = sizeof cases / sizeof cases[0];
    // Five entries exist already, so this fills the record to exactly 1000. The loop index goes
    // into Param1 and shows which message sits in which entry.
    for (uint32_t i = done; i < 1000u; ++i) {
        JbxvStmProcMsg m = Msg(0x6012u, 0u, i, 0u);
        JbxvStmprocRecordMsg(&m);
    }
    // The index rests at 1000, one past the last entry, and wraps only when the next message is
    // recorded.
    EXPECT_EQ(rec->next, 1000u);
    EXPECT_EQ(rec->items[999].msg.ulParam1, 999u);
    JbxvStmProcMsg last = Msg(0x6013u, 0u, 4242u, 0u);
    JbxvStmprocRecordMsg(&last);
    EXPECT_EQ(rec->SumCount, 1001u);
    EXPECT_EQ(rec->next, 1u);
    EXPECT_EQ(rec->items[0].msg.usMsgID, 0x6013u);
    EXPECT_EQ(rec->items[0].msg.ulParam1, 4242u);
    // Entry 0 pointed at content slot 0 before; overwriting it must drop that link, or the new
    // message would seem to own the old bytes.
    EXPECT_EQ(rec->items[0].contentIdx, -1);
    // Only the oldest entry is replaced; entry 1 still holds the second case.
    EXPECT_EQ(rec->items[1].msg.usMsgID, 0x6001u);
}

// VSPC records while the debug shell records from its own thread: no record is lost.
TEST_F(StmProcTest, RecorderTakesMessagesFromTwoThreads)
{
    ASSERT_TRUE(JbxvStmProcInitMsgRecord());
    const JbxvStmProcMsgRecord *rec = JbxvStmprocGetMsgRecord();
    uint8_t record[16] = {};
    // This thread calls the recorder directly, while the loop below goes through VSPC's queue and
    // is recorded on VSPC's own thread.
    std::thread shell([&] {
        for (uint32_t i = 0; i < 700u; ++i) {
            JbxvStmProcMsg m = Msg(0x6003u, 1u, reinterpret_cast<uintptr_t>(record), sizeof record);
            JbxvStmprocRecordMsg(&m);
        }
    });
    for (uint32_t i = 0; i < 700u; ++i) {
        Send(TASKIDX_VCTL, TASKIDX_VSPC, 0x6012u, 1u, 0u, 0u);
    }
    // Both waits are needed before the exact counts are read: the join ends the direct calls, and
    // the barrier lets VSPC work off its queue.
    shell.join();
    VspcBarrier();
    // 1400 messages and the barrier; 700 contents.
    EXPECT_EQ(rec->SumCount, 1401u);
    // The entries wrapped once: 1401 - 1000 = 401.
    EXPECT_EQ(rec->next, 401u);
    // Only the shell's messages have type 1 and bytes behind Param1, so only they take content
    // slots.
    EXPECT_EQ(rec->contentCount, 700u);
    EXPECT_EQ(rec->nextContent, 700u);
}

TEST_F(StmProcTest, ChannelTablesTakeFindAndRelease)
{
    JbxvStmProcInitChnTables();
    // Idle values.
    for (uint32_t i = 0; i < 12u; ++i) {
        const StmProcSendChn *s = JBXVStmProcGetOneSendChnMgntByIdx(i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->stChnPublic.DstPid, 0xFFFFFFFFu);
        EXPECT_EQ(s->stRawStmInfo.PreRtpNaluType, 0xFFFFFFFFu);
        EXPECT_EQ(s->pfnGetBuf, &JBXVStmProcAdaptGetBuf);
        EXPECT_EQ(s->pfnRtnBuf, &JBXVStmProcAdaptRtnBuf);
    }
    // 49 is the last receive index; 50 is refused below.
    const StmProcRecvChn *r0 = JBXVStmProcGetOneRecvChnMgntByIdx(49u);
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(r0->stRunInfo.udwChnPreRtpSeqNum, 0xFFFFFFFFu);
    EXPECT_EQ(r0->stRunInfo.udwIdleWord[0], 0xFFFFFFFFu);
    EXPECT_EQ(r0->stRunInfo.udwIdleWord[1], 0xFFFFFFFFu);
    EXPECT_EQ(r0->stRawStmInfo.udwPreRtpNaluType, 0xFFFFFFFFu);
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgntByIdx(12u), nullptr);
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgntByIdx(50u), nullptr);

    // Twelve send and fifty receive channels; the next one is refused.
    int32_t idx = 7;
    for (uint32_t i = 0; i < 12u; ++i) {
        StmProcSendChn *s = JBXVStmProcGetOneIdleSendChnMgnt(&idx);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(idx, static_cast<int32_t>(i));
        s->stChnPublic.udwChnCdcNo = i < 10u ? i : 3u; // channels 3, 10 and 11 all for encoder 3
    }
    // A full table answers with null and sets the index to -1, so the caller cannot go on with the
    // index of the previous call. The used count stays at 12.
    EXPECT_EQ(JBXVStmProcGetOneIdleSendChnMgnt(&idx), nullptr);
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(g_stmProcSendChnMgnt.udwChnUsedNum, 12u);
    for (uint32_t i = 0; i < 50u; ++i) {
        StmProcRecvChn *r = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(idx, static_cast<int32_t>(i));
        r->stChnPublic.udwChnCdcNo = i < 40u ? i : 5u; // channels 5 and 40..49 all for decoder 5
    }
    EXPECT_EQ(JBXVStmProcGetOneIdleRecvChnMgnt(&idx), nullptr);
    EXPECT_EQ(idx, -1);
    // Channel numbers: send = index, receive = index + 12.
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgntByIdx(11u)->stChnPublic.udwChnID, 11u);
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgntByIdx(0u)->stChnPublic.udwChnID, 12u);
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgntByIdx(49u)->stChnPublic.udwChnID, 61u);
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgntByIdx(49u)->stChnPublic.udwChnType, 1u);
    // The send lookup gives the last match, the receive lookup the first.
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgnt(3u), JBXVStmProcGetOneSendChnMgntByIdx(11u));
    // Decoder 5 is held by channel 5 and by 40 to 49; the search stops at channel 5.
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgnt(5u), JBXVStmProcGetOneRecvChnMgntByIdx(5u));
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgnt(99u), nullptr);

    // Replaced buffer functions survive a release; the keep-sequence byte keeps the number.
    EXPECT_EQ(JBXVStmProcRegFunx(nullptr, JBXVStmProcAdaptRtnBuf), 1u);
    EXPECT_TRUE(Lines().Contains("input funx pointer is NULL!"));
    // These lambdas capture nothing, so they convert to the plain function pointers that the
    // channel tables hold.
    auto get = [](uint32_t *, uint32_t) -> void * { return nullptr; };
    auto rtn = [](void *, uint32_t, uint32_t) -> uint32_t { return 0u; };
    ASSERT_EQ(JBXVStmProcRegFunx(get, rtn), 0u);
    StmProcSendChn *s3 = JBXVStmProcGetOneSendChnMgntByIdx(3u);
    // Gives the release something to clear; the size is compared with 0 afterwards.
    s3->EncTotleSize = 5000u;
    // The first argument is the encoder number, not a table index, so one call frees channels 3,
    // 10 and 11. The last argument, 1, makes each of them keep 4321 as its old sequence number.
    JBXVStmProcReleaseOneSendChnMgnt(3u, 4321u, 1u);
    for (uint32_t i : {3u, 10u, 11u}) {
        const StmProcSendChn *s = JBXVStmProcGetOneSendChnMgntByIdx(i);
        EXPECT_EQ(s->stChnPublic.udwChnIsActive, 0u);
        EXPECT_EQ(s->stChnPublic.DstPid, 0xFFFFFFFFu);
        EXPECT_EQ(s->udwOldSeqNo, 4321u);
        EXPECT_EQ(s->EncTotleSize, 0u);
        EXPECT_EQ(s->pfnGetBuf, static_cast<JbxvStmProcGetBufFn>(get));
        EXPECT_EQ(s->pfnRtnBuf, static_cast<JbxvStmProcRtnBufFn>(rtn));
    }
    // Three channels left the table: 12 - 3 = 9.
    EXPECT_EQ(g_stmProcSendChnMgnt.udwChnUsedNum, 9u);
    // With a last argument of 0 the given number is dropped: 999 must not appear as the old
    // sequence number.
    JBXVStmProcReleaseOneSendChnMgnt(4u, 999u, 0u);
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgntByIdx(4u)->udwOldSeqNo, 0u);
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgnt(3u), nullptr);
    // A freed channel is the first one taken again.
    EXPECT_EQ(JBXVStmProcGetOneIdleSendChnMgnt(&idx), JBXVStmProcGetOneSendChnMgntByIdx(3u));
    EXPECT_EQ(idx, 3);

    // Frees by decoder number: channel 5 and 40 to 49 are eleven channels, which leaves 50 - 11 =
    // 39 in use.
    JBXVStmProcReleaseOneRecvChnMgnt(5u);
    for (uint32_t i : {5u, 40u, 49u}) {
        const StmProcRecvChn *r = JBXVStmProcGetOneRecvChnMgntByIdx(i);
        EXPECT_EQ(r->stChnPublic.udwChnIsActive, 0u);
        EXPECT_EQ(r->stRunInfo.udwChnPreRtpSeqNum, 0xFFFFFFFFu);
        EXPECT_EQ(r->stRunInfo.udwIdleWord[1], 0xFFFFFFFFu);
        EXPECT_EQ(r->stRawStmInfo.udwPreRtpNaluType, 0xFFFFFFFFu);
        // The one registration above covered the receive channels as well as the send channels.
        EXPECT_EQ(r->pfnGetBuf, static_cast<JbxvStmProcGetBufFn>(get));
    }
    EXPECT_EQ(g_stmProcRecvChnMgnt.udwChnUsedNum, 39u);
    // The tables are global, so the channels still taken here must not be left to later tests.
    JbxvStmProcInitChnTables();
}

// Atomic because the stream processing tasks may read the injected clock while the test moves it.
std::atomic<uint32_t> g_nowMs{0u};
uint32_t InjectedClock()
{
    return g_nowMs.load();
}

TEST_F(StmProcTest, ReceiveCountersOverTenHalfSecondSlots)
{
    JbxvStmProcInitChnTables();
    JbxvStmProcSeamSetClock(InjectedClock);
    // The counters are driven straight on the table entry; the channel need not be taken first.
    StmProcRecvChn *r = JBXVStmProcGetOneRecvChnMgntByIdx(0u);
    const StmProcRecvCount &rc = r->stRecvCount;
    // Starts near the wrap of the millisecond clock: intervals are unsigned differences.
    g_nowMs.store(0xFFFFFF00u);
    JBXVStmProcRecvRecodeFrmNum(r);
    EXPECT_EQ(rc.udwInitFlag, 1u);
    EXPECT_EQ(rc.audwSlotCnt[0], 1u);
    // 499 ms later still the same slot; at 500 the next one.
    g_nowMs.store(0xFFFFFF00u + 499u);
    // The clock has wrapped: the start was 256 ms before the wrap, so it now reads 243. The
    // unsigned difference is still 499, one short of a new slot.
    JBXVStmProcRecvRecodeFrmNum(r);
    EXPECT_EQ(rc.udwRecodeIdx, 0u);
    EXPECT_EQ(rc.audwSlotCnt[0], 2u);
    // Starts again from the first frame's time, not from the frame at 499 ms, because a slot is
    // measured from its beginning.
    uint32_t t = 0xFFFFFF00u;
    // Slot k gets k + 1 frames; after ten slots the index wraps and the oldest is cleared.
    for (uint32_t slot = 1; slot <= 10u; ++slot) {
        t += 500u;
        g_nowMs.store(t);
        for (uint32_t f = 0; f <= slot; ++f) {
            JBXVStmProcRecvRecodeFrmNum(r);
        }
        EXPECT_EQ(rc.udwRecodeIdx, slot % 10u);
    }
    // Slot 0 held 2 frames; a result of 13 would mean that it was not cleared before being used
    // again.
    EXPECT_EQ(rc.audwSlotCnt[0], 11u); // slot 10 overwrote slot 0
    for (uint32_t k = 1; k < 10u; ++k) {
        EXPECT_EQ(rc.audwSlotCnt[k], k + 1u) << k;
    }
    // The time tables fill only while debug switch 3 is on.
    EXPECT_EQ(rc.udwFrmTimeIdx, 0u);
    JBXVStmProcRecvRecodePktTime(r);
    EXPECT_EQ(rc.udwPktTimeIdx, 0u);
    EXPECT_EQ(rc.audwPktTime[0], 0u);
    g_udwDbgFlage[JBXV_STMPROC_DBG_RECV_COUNT] = 1u;
    // Twelve entries into ten places: 1000 to 1009 fill the table, then 1010 and 1011 replace the
    // first two, which leaves the index at 2.
    for (uint32_t i = 0; i < 12u; ++i) {
        g_nowMs.store(1000u + i);
        JBXVStmProcRecvRecodeFrmNum(r);
        JBXVStmProcRecvRecodePktTime(r);
    }
    g_udwDbgFlage[JBXV_STMPROC_DBG_RECV_COUNT] = 0u;
    EXPECT_EQ(rc.udwFrmTimeIdx, 2u);
    EXPECT_EQ(rc.udwPktTimeIdx, 2u);
    EXPECT_EQ(rc.audwFrmTime[0], 1010u);
    EXPECT_EQ(rc.audwFrmTime[1], 1011u);
    EXPECT_EQ(rc.audwFrmTime[2], 1002u);
    EXPECT_EQ(rc.audwPktTime[9], 1009u);
    // A corrupt index goes back to 0 with its trace.
    r->stRecvCount.udwRecodeIdx = 12u;
    // The slot table has ten entries, so index 12 must be put right before a frame is counted, or
    // the count would land outside the table.
    JBXVStmProcRecvRecodeFrmNum(r);
    EXPECT_EQ(rc.udwRecodeIdx, 0u);
    // The two 12s are unrelated: the first is the channel number, index 0 plus 12, and the second
    // is the bad index set above.
    EXPECT_TRUE(Lines().Contains("ch 12 recode pkt num error, udwRecodeIdx 12."));
    JBXVStmProcRecvRecodeFrmNum(nullptr);
    EXPECT_TRUE(Lines().Contains("RecvChn is NULL!"));
    JbxvStmProcInitChnTables();
}

struct Captured {
    uint32_t channel, direction, number, length;
};
std::mutex g_capLock;
std::vector<Captured> g_captured;
// Notes each copy without looking at its bytes. The 0 it returns means success, so the copy counts
// as a good one.
uint32_t RecordingSink(uint32_t channel, uint32_t direction, uint32_t number, const void *, uint32_t length)
{
    std::lock_guard<std::mutex> l(g_capLock);
    g_captured.push_back({channel, direction, number, length});
    return 0u;
}

TEST_F(StmProcTest, CapturePointsNumberTheirCopies)
{
    JbxvStmProcSeamSetCaptureSink(RecordingSink);
    const uint8_t data[8] = {};
    // A row's position is also the index of its capture counters, so the rows must stay in this
    // order.
    const struct {
        uint32_t point;
        uint32_t (*fixed)(uint32_t, const void *, uint32_t);
        uint32_t direction;
    } points[] = {
        {9400u, JBXVStmProcStmCaptureEncBeforeSec, 11u},  {9500u, JBXVStmProcStmCaptureEncAfterSec, 11u},
        {9600u, JBXVStmProcStmCaptureDecBeforeSec, 10u},  {9700u, JBXVStmProcStmCaptureDecAfterSec, 10u},
        {9900u, JBXVStmProcStmCaptureDecAfterDiscard, 10u},
    };
    for (uint32_t i = 0; i < 5u; ++i) {
        const auto &p = points[i];
        SCOPED_TRACE(p.point);
        g_captured.clear();
        // The capture counters run on across tests, so only differences from this reading are
        // compared. It is taken before the call with the switch off, which must not count.
        const uint32_t ok = JbxvStmProcSeamCaptureCount(i, false);
        // Off: nothing goes to the capture task.
        EXPECT_EQ(JBXVStmProcAdaptStmCapture(p.point, 3u, data, 8u), 0u);
        EXPECT_TRUE(g_captured.empty());
        ASSERT_EQ(JBXVStmProcSetCaptureSwitch(p.point, 1u), 0u);
        EXPECT_EQ(JBXVStmProcAdaptStmCapture(p.point, 3u, data, 8u), 0u);
        EXPECT_EQ(p.fixed(45u, data, 6u), 0u);
        ASSERT_EQ(g_captured.size(), 2u);
        // The number is the point plus the channel: 9400 + 3 = 9403, and 9400 + 45 = 9445 for the
        // fixed call below.
        EXPECT_EQ(g_captured[0].number, p.point + 3u);
        EXPECT_EQ(g_captured[0].direction, p.direction);
        EXPECT_EQ(g_captured[1].number, p.point + 45u);
        EXPECT_EQ(g_captured[1].length, 6u);
        EXPECT_EQ(JbxvStmProcSeamCaptureCount(i, false), ok + 2u);
        // Without a capture task the copy fails and is counted as failed.
        JbxvStmProcSeamSetCaptureSink(nullptr);
        const uint32_t failed = JbxvStmProcSeamCaptureCount(i, true);
        EXPECT_EQ(p.fixed(1u, data, 8u), 1u);
        // The switch is still on here, so the failure comes from the absent sink alone.
        EXPECT_EQ(JbxvStmProcSeamCaptureCount(i, true), failed + 1u);
        JbxvStmProcSeamSetCaptureSink(RecordingSink);
        ASSERT_EQ(JBXVStmProcSetCaptureSwitch(p.point, 0u), 0u);
    }
    g_captured.clear();
    // 9800 lies between two known points but is not one itself, so the call is refused with 1.
    EXPECT_EQ(JBXVStmProcAdaptStmCapture(9800u, 1u, data, 8u), 1u);
    EXPECT_TRUE(Lines().Contains("usPCPort 9800 error!\n"));
    EXPECT_TRUE(g_captured.empty());
    (void)JBXVStmProcAdaptStmCapture(9400u, 2u, nullptr, 0u);
    // Point 9400 was switched off at the end of its row, yet the bad arguments are still reported:
    // they are checked even when nothing would be captured.
    EXPECT_TRUE(Lines().Contains("error! usPCPort(9400), udwChNo(2), ulStmBufferLen(0)!"));
}

// Statistics, print and capture counters are written by the three tasks' threads at once; no
// count is lost.
std::atomic<uint32_t> g_sinkCalls{0u};
uint32_t CountingSink(uint32_t, uint32_t, uint32_t, const void *, uint32_t)
{
    g_sinkCalls.fetch_add(1u);
    return 0u;
}

TEST_F(StmProcTest, CountersWrittenByThreeThreadsAtOnce)
{
    JbxvStmProcSeamSetCaptureSink(CountingSink);
    ASSERT_EQ(JBXVStmProcSetCaptureSwitch(9500u, 1u), 0u);
    const uint32_t stat = JBXVStmProcGetStat(20u);
    // Asking for a print number also counts, so the expected base is one higher. If this call
    // returns 10, the base is 11, and after 15000 more calls the last one returns 15011.
    const uint32_t print = JbxvGetPrintNum(2u) + 1u;
    const uint32_t ok = JbxvStmProcSeamCaptureCount(1u, false);
    g_sinkCalls.store(0u);
    constexpr uint32_t kEach = 5000u;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([] {
            const uint8_t b[4] = {};
            for (uint32_t i = 0; i < kEach; ++i) {
                JBXVStmProcStat(20u);
                (void)JbxvGetPrintNum(2u);
                (void)JBXVStmProcStmCaptureEncAfterSec(1u, b, 4u);
            }
        });
    }
    // All three threads must have ended before the sums are compared exactly.
    for (std::thread &t : threads) {
        t.join();
    }
    ASSERT_EQ(JBXVStmProcSetCaptureSwitch(9500u, 0u), 0u);
    EXPECT_EQ(JBXVStmProcGetStat(20u), stat + 3u * kEach);
    EXPECT_EQ(JbxvGetPrintNum(2u), print + 3u * kEach);
    EXPECT_EQ(JbxvStmProcSeamCaptureCount(1u, false), ok + 3u * kEach);
    // Every copy reached the sink; the capture counter alone would not show that.
    EXPECT_EQ(g_sinkCalls.load(), 3u * kEach);
    // Beyond the four print counters and the 32 statistics: nothing counted.
    const uint32_t third = JbxvGetPrintNum(3u);
    EXPECT_EQ(JbxvGetPrintNum(4u), 0u);
    // The two readings of counter 3 differ by one, so the refused index 4 in between did not spill
    // into its neighbour.
    EXPECT_EQ(JbxvGetPrintNum(3u), third + 1u);
    JBXVStmProcStat(32u);
    EXPECT_EQ(JBXVStmProcGetStat(32u), 0u);
}

}  // namespace
}  // namespace stmproc_test
