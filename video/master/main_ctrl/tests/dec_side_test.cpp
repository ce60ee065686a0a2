// The decoder side of main control against test tasks on the real bus: the conference flags,
// the recreate rule, the discard mode fanned out to the slave CPUs, a decoder stream's start
// and its codes, the format check with what reaches the client, VIO and the switch, the
// multi-CPU report selection, the state report copied into the receive statistics, the IDR
// report, the FEC capability held while the port is not ready, the mouse paths, the wallpaper
// decoders and the conference lock the handlers take.
#include <cstring>
#include <thread>

#include "dec_side_fixture.h"
#include "main_ctrl_dec_side.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_notify.h"
#include "vyra_video_os_callbacks.h"

namespace dec_side_test {
namespace {

using video_master_test::Lines;
using video_master_test::Received;

// Also the port number, since PrepareDecoder puts a stream on the port of the same number; the log
// text DecPort[5] checked below comes from it.
constexpr uint32_t kStm = 5u;

// A handler's view of a message carrying `bytes` in a pool buffer of type 1.
JBXV_S_MESSAGE BufferView(uint16_t id, uint16_t sub, const void *bytes, uint32_t len)
{
    // Each handler call gets a buffer of its own. The tests never give it back themselves: it
    // passes to the handler, which may send the same buffer on to another task.
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, len, __func__, __LINE__);
    EXPECT_NE(buf, nullptr);
    std::memcpy(buf, bytes, len);
    JBXV_S_MESSAGE v{};
    v.ulSenderTaskIndex = TASKIDX_VSPC;
    v.usMsgID = id;
    v.usSubMsgID = sub;
    v.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    v.ulParam2 = len;
    return v;
}

// The view of a message without a buffer: both parameters are plain values, so one view can be
// handed to a handler more than once.
JBXV_S_MESSAGE PlainView(uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2)
{
    JBXV_S_MESSAGE v{};
    v.ulSenderTaskIndex = TASKIDX_VSPC;
    v.usMsgID = id;
    v.usSubMsgID = sub;
    v.ulParam1 = p1;
    v.ulParam2 = p2;
    return v;
}

// A word that would run past the end reads as 0, so a message that is too short shows up as a
// wrong value and not as a read out of bounds.
uint32_t WordAt(const std::vector<uint8_t> &b, size_t off)
{
    uint32_t w = 0u;
    if (off + 4u <= b.size()) {
        std::memcpy(&w, b.data() + off, 4u);
    }
    return w;
}

size_t CountId(const std::vector<Received> &got, uint16_t id)
{
    size_t n = 0;
    for (const Received &r : got) {
        n += r.parsed.usMsgID == id ? 1u : 0u;
    }
    return n;
}

size_t CountNotice(const std::vector<Notice> &got, uint32_t id)
{
    size_t n = 0;
    for (const Notice &x : got) {
        n += x.id == id ? 1u : 0u;
    }
    return n;
}

// Depth 2, gamut 1 and dynamic range 3 all differ, so two of them swapped on the way to VIO would
// show in the feedback words.
JbxvDecFormatReport FmtReport(uint32_t port, uint32_t w, uint32_t h, uint32_t fr, uint32_t cpu)
{
    JbxvDecFormatReport f{};
    f.decNo = port;
    f.format = 57u;
    f.realWidth = w;
    f.realHeight = h;
    f.frameRate = fr;
    f.localCpuId = cpu;
    f.colorDepth = 2u;
    f.colorGamut = 1u;
    f.dynamicRange = 3u;
    return f;
}

// The counts are chosen so that derived values can be told apart: 100 decoded pictures with 10 key
// pictures leave 90 others, and 1000000 bytes with 200000 in IDR pictures leave 800000.
StmProcDecStatus StateReport(uint32_t port, uint32_t cpu)
{
    StmProcDecStatus r{};
    r.decNo = port;
    r.bitRate = 2048u;
    r.stmFr[0] = 25u;
    r.stmFr[1] = 25u;
    r.width = 1280u;
    r.height = 720u;
    r.decOk = 100u;
    r.decAll = 104u;
    r.decI = 12u;
    r.okI = 10u;
    r.bytesRecv[0] = 1000000u;
    r.bytesIdr[0] = 200000u;
    r.cpuId = cpu;
    r.secRecoverFail = 7u; // byte 180
    r.errI = 8u;           // byte 184
    r.errP = 9u;           // byte 188
    r.outHist[4] = 3u;     // 200 to 399 ms
    r.outHist[3] = 2u;     // 400 to 649 ms
    r.outHist[2] = 1u;     // 650 to 999 ms
    r.outSum = 12.75f;
    return r;
}

// The hook is a plain function pointer and cannot capture, so the answer a case wants is kept in a
// global.
uint32_t g_onlySlave = 0u;
uint32_t OnlySlave(uint32_t)
{
    return g_onlySlave;
}

std::vector<uint32_t> g_slaves;
// Writes no more than the list can hold but returns the full count, which is how a test can
// present a count that the list has no room for.
uint32_t Slaves(uint32_t *list, uint32_t capacity)
{
    for (size_t i = 0; i < g_slaves.size() && i < capacity; ++i) {
        list[i] = g_slaves[i];
    }
    return static_cast<uint32_t>(g_slaves.size());
}

TEST_F(DecSideTest, ConferenceFlagsStartValuesAndAccessors)
{
    // These are the values right after the fixture's reset. The flags changed below are not put
    // back here, because the next SetUp resets the decoder side again.
    EXPECT_EQ(JBXV_IsInConf(), 1u);
    EXPECT_EQ(JBXV_GetConfType(), 3u);
    EXPECT_EQ(JBXV_IsSvcConf(), 0u);
    EXPECT_EQ(JBXV_GetIsAuxDelay(), 0u);
    EXPECT_EQ(JBXV_IsInLocalLoop(), 0u);
    EXPECT_EQ(JBXV_McGetDecDiscardMode(), 2u);
    EXPECT_EQ(JBXV_GetH263TermType(), 0u);
    JBXV_SetInConfIcon(0u);
    JBXV_SetConfType(1u);
    JBXV_SetSvcConfIcon(1u);
    JBXV_SetIsAuxDelay(1u);
    JBXV_SetLocLoopNoConf(1u);
    EXPECT_EQ(JBXV_IsInConf(), 0u);
    EXPECT_EQ(JBXV_GetConfType(), 1u);
    EXPECT_EQ(JBXV_IsSvcConf(), 1u);
    EXPECT_EQ(JBXV_GetIsAuxDelay(), 1u);
    EXPECT_EQ(JBXV_IsInLocalLoop(), 1u);
    // This setting is saved and put back by the test itself. Both getters have to follow the
    // setter.
    const uint32_t cif = JBXV_GetH264TarCIFEncDefine();
    JBXV_SetH264TarCIFEnc(1u);
    EXPECT_EQ(JBXV_GetH264TarCIFEnc(), 1u);
    EXPECT_EQ(JBXV_GetH264TarCIFEncDefine(), 1u);
    JBXV_SetH264TarCIFEnc(cif);
}

TEST_F(DecSideTest, RecreateRule)
{
    struct Case {
        const char *what;
        uint32_t curCodec, curW, curH, newCodec, newW, newH, want;
    };
    // With the same codec the areas decide: from 1280x720 (921600) to 1920x1080 (2073600) asks for
    // a recreate, while an equal or smaller area does not. A changed codec asks for one even when
    // the picture shrinks. A current size of 0x1080 has area 0 and gives 0 however large the new
    // picture is.
    const Case cases[] = {
        {"same codec, smaller", 1u, 1920u, 1080u, 1u, 1280u, 720u, 0u},
        {"same codec, equal", 1u, 1920u, 1080u, 1u, 1920u, 1080u, 0u},
        {"same codec, larger", 1u, 1280u, 720u, 1u, 1920u, 1080u, 1u},
        {"other codec, smaller", 1u, 1920u, 1080u, 2u, 640u, 360u, 1u},
        {"current area 0", 1u, 0u, 1080u, 1u, 3840u, 2160u, 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        JBX_V_DEC_PARAMS cur{};
        JBX_V_DEC_PARAMS next{};
        cur.eCodecType = c.curCodec;
        cur.uiMaxWidth = c.curW;
        cur.uiMaxHeight = c.curH;
        next.eCodecType = c.newCodec;
        next.uiMaxWidth = c.newW;
        next.uiMaxHeight = c.newH;
        EXPECT_EQ(JBXV_McGetDecRecreateFlag(&cur, &next), c.want);
    }
}

TEST_F(DecSideTest, DiscardModeGoesToEverySlaveCpuOnlyWhenItChanges)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    // The local CPU stands in for three slaves, so the three copies of one change all arrive in
    // the same VSPC inbox and can be counted there.
    g_slaves = {local, local, local};
    JbxvMcSeamDecSideCalls().slaveCpus = Slaves;
    // Mode 2 is already the start value, so the call is logged but nothing is sent.
    JBXV_McDealSetDecodeDiscardMode(2u);
    EXPECT_EQ(CountId(Settled(TASKIDX_VSPC), 0x6013u), 0u);
    EXPECT_TRUE(Lines().Contains("Set g_ulJbxvSuperDecodeMode to 2."));
    JBXV_McDealSetDecodeDiscardMode(0u);
    std::vector<Received> got = Settled(TASKIDX_VSPC);
    ASSERT_EQ(CountId(got, 0x6013u), 3u);
    for (const Received &r : got) {
        EXPECT_EQ(r.parsed.usSubMsgID, 0u);
        EXPECT_EQ(r.parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
    }
    EXPECT_TRUE(Lines().Contains("Set Dec Discard Mode frome 2 to 0"));
    EXPECT_EQ(JBXV_McGetDecDiscardMode(), 0u);
    // A count the list cannot have: stored, nothing sent.
    for (size_t n : {size_t{0}, size_t{16}}) {
        g_slaves.assign(n, local);
        // The mode has to differ from the stored one each time, or the call would stop before it
        // looks at the count. It goes from 0 to 1 with no slaves, then from 1 to 2 with sixteen.
        JBXV_McDealSetDecodeDiscardMode(n == 0u ? 1u : 2u);
        EXPECT_TRUE(Lines().Contains("invalid slaveCpuNum[" + std::to_string(n) + "]."));
    }
    EXPECT_EQ(JBXV_McGetDecDiscardMode(), 2u);
    // Still the three messages of the change to mode 0, as Settled does not empty the inbox.
    EXPECT_EQ(CountId(Settled(TASKIDX_VSPC), 0x6013u), 3u);
    // The output pictures' count picks the mode: 17 on engine 0 is mode 1.
    g_slaves = {local};
    VyraVideoSetDecDiscardMode(0u, 17u);
    got = Settled(TASKIDX_VSPC);
    // The three earlier messages and one for the single slave now listed.
    ASSERT_EQ(CountId(got, 0x6013u), 4u);
    EXPECT_EQ(got.back().parsed.usSubMsgID, 1u);
    VyraVideoSetDecDiscardMode(0u, 0u);
}

TEST_F(DecSideTest, DecoderStartChecksInOrderAndAFailedStartResetsTheStream)
{
    struct Case {
        const char *what;
        uint32_t stm;
        bool enable;
        int32_t port;
        uint32_t want;
    };
    // Each case breaks one condition and keeps the others good, so the code returned names the
    // check that refused it.
    const Case cases[] = {
        {"stream 28", 28u, true, 3, 0x70000661u},
        {"not enabled", 3u, false, 3, 0x70000662u},
        {"port 28", 3u, true, 28, 0x70000664u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A stream number at or above the limit has no record to prepare and must be refused by
        // its number alone.
        if (c.stm < VIDEO_REM_STREAM_BUTT) {
            PrepareDecoder(c.stm, 0u, {JBXV_GetLocalCpuId()});
            JBXV_Stm_SetEnableIcon(c.stm, c.enable ? 1u : 0u);
            JBXV_StmDec_GetStmCfgInfoPtr(c.stm)->DecPortNo = c.port;
        }
        EXPECT_EQ(JBXV_McDealDecOneStm(c.stm, 0u, 0u), c.want);
    }
    // Through the handler: the failure resets the record (the stream is no longer enabled... and
    // its channel back to none).
    PrepareDecoder(3u, 0u, {JBXV_GetLocalCpuId()});
    // PrepareDecoder had set port 3. Port 28 makes the start fail with 0x70000664, the code that
    // both log lines below repeat.
    JBXV_StmDec_GetStmCfgInfoPtr(3u)->DecPortNo = 28;
    // The stream number travels in the sub-id, here 3.
    const JBXV_S_MESSAGE v = PlainView(0x201fu, 3u, 0u, 0u);
    JBXV_McDealDecOneStmMsg(&v);
    EXPECT_TRUE(Lines().Contains("Failed to create DecStm[3]!Ret[0x70000664]"));
    EXPECT_TRUE(Lines().Contains("VIDEO_DEC_ONE_STM FAIL!ulRet[0x70000664]"));
    // The 9 that PrepareDecoder wrote is gone, which shows that the failed start reset the record.
    EXPECT_NE(JBXV_StmDec_GetStmInfoPtr(3u)->ChannelNo, 9u);
}

TEST_F(DecSideTest, FormatReportTableWithClientVioAndSwitch)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    struct Case {
        const char *what;
        uint32_t w, h;
        bool accepted;
    };
    // The limits are tested from both sides: 32x32 and 5120x3200 pass. 5122 and 3202 are even, so
    // it is their size that gets them refused, while 1081 lies within the range and is refused for
    // being odd.
    const Case cases[] = {
        {"odd height", 1920u, 1081u, false}, {"too wide", 5122u, 1080u, false}, {"too high", 1920u, 3202u, false},
        {"smallest", 32u, 32u, true},        {"largest", 5120u, 3200u, true},
    };
    // The flag is the message's sub-id: 1 asks for the full report to the client and VIO, 0 passes
    // on the frame rate alone.
    for (uint16_t flag : {uint16_t{1}, uint16_t{0}}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (flag != 0u ? " reported" : " frame rate only"));
            Lines().Clear();
            PrepareDecoder(kStm, 0u, {local});
            // Feedbacks and notices pile up over the cases, so each case is judged by what it
            // adds. The log is cleared for the same reason.
            const size_t feedbacks = Feedbacks().size();
            const size_t notices = Notices().size();
            const JbxvDecFormatReport f = FmtReport(kStm, c.w, c.h, 30u, local);
            const JBXV_S_MESSAGE v = BufferView(0x200eu, flag, &f, sizeof f);
            JBXV_McDealDecReportFmtMsg(&v);
            // The switch always learns the frame rate.
            const std::vector<Received> sw = Settled(TASKIDX_SWHV);
            ASSERT_FALSE(sw.empty());
            EXPECT_EQ(sw.back().parsed.usMsgID, 0x800Du);
            EXPECT_EQ(sw.back().parsed.usSubMsgID, kStm);
            // The frame rate sits in the upper half of the word: 30 shifted by 16, plus 1, is
            // 1966081.
            EXPECT_EQ(sw.back().parsed.ulParam1, (30u << 16) | 1u);
            const std::vector<Notice> got = Notices();
            const std::vector<Feedback> fb = Feedbacks();
            EXPECT_EQ(Lines().Contains("failed[1] to request I frame for DecPort[5]."), !c.accepted && flag != 0u);
            if (!c.accepted) {
                EXPECT_EQ(got.size(), notices);
                EXPECT_EQ(fb.size(), feedbacks);
                continue;
            }
            ASSERT_EQ(fb.size(), feedbacks + 1u);
            // The feedback handle is the address of the stream's number entry and not the number
            // itself.
            EXPECT_EQ(fb.back().handle, reinterpret_cast<uintptr_t>(JBXV_StmDec_GetStmNoPtr(kStm)));
            const JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(kStm);
            // The port record takes size and colour depth under both flags. PrepareDecoder has
            // just reset it, so the values come from this report.
            EXPECT_EQ(p->realFmt.width, c.w);
            EXPECT_EQ(p->realFmt.height, c.h);
            EXPECT_EQ(p->realColorDepth, 2u);
            if (flag != 0u) {
                ASSERT_EQ(got.size(), notices + 1u);
                EXPECT_EQ(got.back().id, static_cast<uint32_t>(VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY));
                EXPECT_EQ(WordAt(got.back().data, 0u), kStm);
                EXPECT_EQ(fb.back().msgId, 711u);
                // The words after the leading 0 are stream, width, height, frame rate, colour
                // depth, gamut and dynamic range.
                EXPECT_EQ(fb.back().words, (std::vector<uint32_t>{0u, kStm, c.w, c.h, 30u, 2u, 1u, 3u}));
            } else {
                EXPECT_EQ(got.size(), notices);
                // With flag 0 VIO gets message 712 with the frame rate as its one word, and the
                // client hears nothing.
                EXPECT_EQ(fb.back().msgId, 712u);
                EXPECT_EQ(fb.back().words, (std::vector<uint32_t>{30u}));
            }
        }
    }
}

TEST_F(DecSideTest, MultiCpuSelectionOfStateIdrAndFrameRateReports)
{
    JbxvMcSeamDecSideCalls().onlySlaveCpuDecoder = OnlySlave;
    struct Case {
        uint32_t onlySlave;
        uint32_t from;
        bool used;
    };
    // CPU list {1, 2}: only-slave decoding listens to CPU 2, else to CPU 1.
    const Case cases[] = {{1u, 1u, false}, {1u, 2u, true}, {0u, 1u, true}, {0u, 2u, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("onlySlave " + std::to_string(c.onlySlave) + " from " + std::to_string(c.from));
        g_onlySlave = c.onlySlave;
        // State report.
        PrepareDecoder(kStm, 2u, {1u, 2u});
        // The port must be ready and the stream of type 2, or the IDR report below would be
        // dropped whichever CPU it came from.
        JBXV_Dec_SetReady(kStm, 1u);
        const StmProcDecStatus state = StateReport(kStm, c.from);
        JBXV_S_MESSAGE v = BufferView(0x2016u, 0u, &state, sizeof state);
        JBXV_McDealDecReportStateMsg(&v);
        // PrepareDecoder clears the statistics for each case, so a width of 0 means that the
        // report was passed over.
        EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(kStm)->stRecvStatistics.uiImageWidth, c.used ? 1280u : 0u);
        // IDR of the wireless auxiliary stream: notification 114 only from the CPU listened to.
        const size_t before = CountNotice(Notices(), 114u);
        // The second parameter is the reporting CPU. With only-slave decoding and list {1, 2}, a
        // report from CPU 1 adds no notification and one from CPU 2 adds one.
        v = PlainView(0x2018u, 0u, kStm, c.from);
        JBXV_McDealDecReportRecvIFrameMsg(&v);
        EXPECT_EQ(CountNotice(Notices(), 114u), before + (c.used ? 1u : 0u));
        // Frame-rate-only format report.
        const size_t fb = Feedbacks().size();
        // 50 frames per second from the same CPU: VIO is called once when that CPU is the one
        // listened to, and otherwise not at all.
        const JbxvDecFormatReport f = FmtReport(kStm, 1280u, 720u, 50u, c.from);
        v = BufferView(0x200eu, 0u, &f, sizeof f);
        JBXV_McDealDecReportFmtMsg(&v);
        (void)Settled(TASKIDX_SWHV);
        EXPECT_EQ(Feedbacks().size(), fb + (c.used ? 1u : 0u));
    }
}

TEST_F(DecSideTest, StateReportCopiesTheReceiveStatistics)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    PrepareDecoder(kStm, 0u, {local});
    const StmProcDecStatus state = StateReport(kStm, local);
    JBXV_S_MESSAGE v = BufferView(0x2016u, 0u, &state, sizeof state);
    JBXV_McDealDecReportStateMsg(&v);
    const JbxvStmDecInfo *s = JBXV_StmDec_GetStmInfoPtr(kStm);
    EXPECT_EQ(s->stRecvStatistics.uiImageHeight, 720u);
    EXPECT_EQ(s->stRecvStatistics.uiBitRate, 2048u);
    EXPECT_FLOAT_EQ(s->stRecvStatistics.fDecFrameRate, 25.0f);
    JBX_V_DEC_CHR_STATISTICS chr{};
    ASSERT_TRUE(JbxvMcDecChrGet(kStm, &chr));
    EXPECT_EQ(chr.DecFrameCounts, 100u);
    EXPECT_EQ(chr.DecKeyFrameCnt, 10u);
    // Derived as 100 decoded pictures less 10 key pictures.
    EXPECT_EQ(chr.DecNonKeyFrameCnt, 90u);
    EXPECT_EQ(chr.DecBytesOut, 1000000u);
    // Derived as 1000000 received bytes less the 200000 of IDR pictures.
    EXPECT_EQ(chr.DecNonKeyFrameSize, 800000u);
    EXPECT_EQ(chr.RcvFrameCounts, 104u);
    EXPECT_EQ(chr.RcvFirFrameCount, 12u);
    EXPECT_EQ(chr.counters68[0], 7u); // the words at 180, 188 and 184, in that order
    EXPECT_EQ(chr.counters68[1], 9u);
    EXPECT_EQ(chr.counters68[2], 8u);
    // The histogram is copied in reverse: entries 4, 3 and 2 of the report become counters 0, 1
    // and 2.
    EXPECT_EQ(chr.counters232[0], 3u);
    EXPECT_EQ(chr.counters232[1], 2u);
    EXPECT_EQ(chr.counters232[2], 1u);
    // The sum of 12.75 loses its fraction when it is stored as a whole number.
    EXPECT_EQ(chr.counters232[3], 12u);
    EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(kStm)->realFmt.frameRate, 25u);
    // During a local loop only the port's frame rate is taken.
    PrepareDecoder(kStm, 0u, {local});
    JBXV_SetLocLoopNoConf(1u);
    StmProcDecStatus other = StateReport(kStm, local);
    // 15 differs from the 25 of the first report, so the port's new rate can only come from this
    // one.
    other.stmFr[0] = 15u;
    v = BufferView(0x2016u, 0u, &other, sizeof other);
    JBXV_McDealDecReportStateMsg(&v);
    EXPECT_TRUE(Lines().Contains("No need report decoder status"));
    EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(kStm)->realFmt.frameRate, 15u);
    // The stream was prepared again just before, so the 0 shows that the report left the receive
    // statistics alone.
    EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(kStm)->stRecvStatistics.uiImageWidth, 0u);
    ASSERT_TRUE(JbxvMcDecChrGet(kStm, &chr));
    EXPECT_EQ(chr.DecFrameCounts, 0u);
    // Refusals: a port above 27 and a report of an invalid CPU.
    other.decNo = 28u;
    v = BufferView(0x2016u, 0u, &other, sizeof other);
    JBXV_McDealDecReportStateMsg(&v);
    EXPECT_TRUE(Lines().Contains("VID_SUB_REPORT_DEC_STATE FAIL!ulRet[0x00000001]"));
}

TEST_F(DecSideTest, IdrReportOnlyForTheReadyWirelessAuxPort)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    struct Case {
        const char *what;
        uint32_t type;
        uint32_t ready;
        size_t notices;
    };
    // Both conditions are needed: the first case fails on the stream type, the second on the port
    // not being ready, and the third meets both.
    const Case cases[] = {{"main stream", 0u, 1u, 0u}, {"wireless aux not ready", 2u, 0u, 0u},
                          {"wireless aux", 2u, 1u, 1u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PrepareDecoder(kStm, c.type, {local});
        JBXV_Dec_SetReady(kStm, c.ready);
        const size_t before = CountNotice(Notices(), 114u);
        const JBXV_S_MESSAGE v = PlainView(0x2018u, 0u, kStm, local);
        JBXV_McDealDecReportRecvIFrameMsg(&v);
        EXPECT_EQ(CountNotice(Notices(), 114u), before + c.notices);
    }
}

TEST_F(DecSideTest, RecreateDoneIsNotificationThreeWithTheChannel)
{
    const JBXV_S_MESSAGE v = PlainView(0x200fu, 0u, 0u, 17u);
    // The channel arrives in the second parameter and leaves in the second parameter of the
    // notification, which has no body.
    JBXV_ReportReCreateDecDone(&v);
    const std::vector<Notice> got = Notices();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, static_cast<uint32_t>(VYRA_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY));
    EXPECT_EQ(got[0].param2, 17u);
    EXPECT_TRUE(got[0].data.empty());
}

TEST_F(DecSideTest, FecCapabilityPendingUntilThePortIsReadyThenPerCpu)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    // The same CPU is listed twice, so one fan-out puts two messages into the one VSPC inbox.
    PrepareDecoder(kStm, 0u, {local, local});
    JBXV_S_MESSAGE v = PlainView(0x203cu, kStm, 12u, 0u);
    JBXV_McDealSetDecTNDCapMsg(&v);
    // While the port is not ready the capability is kept in the stream record and nothing goes to
    // the stream processing.
    EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(kStm)->SecCap2, 12u);
    EXPECT_EQ(CountId(Settled(TASKIDX_VSPC), 0x6016u), 0u);
    JBXV_Dec_SetReady(kStm, 1u);
    JBXV_McDealSetDecTNDCapMsg(&v);
    const std::vector<Received> got = Settled(TASKIDX_VSPC);
    ASSERT_EQ(CountId(got, 0x6016u), 2u);
    // The expected value comes from the conversion function itself, so the test fixes that the
    // converted capability is sent and stored, not what 12 converts to.
    const uint32_t converted = JBXV_Stm_SecCapAdapt(12u);
    for (const Received &r : got) {
        EXPECT_EQ(WordAt(r.data, 0u), kStm);
        EXPECT_EQ(WordAt(r.data, 12u), converted);
        EXPECT_EQ(r.data.size(), 80u);
    }
    EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(kStm)->SecCap, converted);
    // Need-report and the lost rate go the same way.
    const uint32_t param[3] = {1u, kStm, 1u};
    v = BufferView(0x202fu, 0u, param, sizeof param);
    JBXV_McDealSetDecNeedReportMsg(&v);
    v = PlainView(0x203au, kStm, 250u, 0u);
    JBXV_McDealLocLostRateMsg(&v);
    const std::vector<Received> more = Settled(TASKIDX_VSPC);
    EXPECT_EQ(CountId(more, 0x6011u), 2u);
    ASSERT_EQ(CountId(more, 0x6018u), 2u);
    EXPECT_EQ(WordAt(more.back().data, 48u), 250u);
    // An invalid CPU ends the fan-out there: the CPUs before it keep what they got.
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(kStm);
    // The first CPU is still valid and gets its message before the second one stops the loop, so
    // the count goes from 2 to 3 although the call returns 1.
    p->pstDecCpuIdArr.cpuId[1] = 0xFFFFFFFFu;
    EXPECT_EQ(JBXV_McDealSetDecNeedReport(param), 1u);
    EXPECT_EQ(CountId(Settled(TASKIDX_VSPC), 0x6011u), 3u);
    // More than sixteen pairs are refused before anything is sent.
    const uint32_t tooMany[1] = {17u};
    EXPECT_EQ(JBXV_McDealSetDecNeedReport(tooMany), 1u);
    EXPECT_EQ(CountId(Settled(TASKIDX_VSPC), 0x6011u), 3u);
}

TEST_F(DecSideTest, MouseDataPaths)
{
    // From the OS video layer: 4096 bytes go to VMOUSE as a copy, 4097 are refused.
    std::vector<uint8_t> data(4097u);
    for (size_t i = 0; i < data.size(); ++i) {
        // The bytes vary with their position, so a copy that is shifted or cut short does not
        // compare equal.
        data[i] = static_cast<uint8_t>(i * 7u);
    }
    // Through the OS video layer's callback, from a thread of its own.
    ASSERT_EQ(OS_SetMouseInfoSendFunc(JBXV_ReportMouseInfo), 0);
    int sent = -1;
    std::thread os([&] { sent = OsGetSendMouseInfoCb()(data.data(), 4096u, 201u); });
    // The join comes before sent is read, so the two threads never touch it at the same time.
    os.join();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(JBXV_Mouse_ProcessOsOutputMouseInfo(data.data(), 4097u, 201u), 1u);
    EXPECT_EQ(JBXV_Mouse_ProcessOsOutputMouseInfo(nullptr, 4u, 201u), 1u);
    const std::vector<Received> vm = Settled(TASKIDX_VMOUSE);
    // One message from three calls: the one that is too long and the one without data sent
    // nothing.
    ASSERT_EQ(vm.size(), 1u);
    EXPECT_EQ(vm[0].parsed.usMsgID, 0x2041u);
    EXPECT_EQ(vm[0].parsed.usSubMsgID, 201u);
    EXPECT_EQ(vm[0].data, std::vector<uint8_t>(data.begin(), data.begin() + 4096));
    EXPECT_TRUE(Lines().Contains("param length[4097] error"));
    // VMOUSE to the switch: a 12-byte zero head before the data.
    JBXV_S_MESSAGE v = BufferView(0x2041u, 201u, data.data(), 100u);
    VyraVideoDealSendMouseInfoMsg(&v);
    const std::vector<Received> sw = Settled(TASKIDX_SWHV);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].parsed.usMsgID, 0x800Eu);
    EXPECT_EQ(sw[0].parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VMOUSE));
    // 12 bytes of head and 100 of data.
    ASSERT_EQ(sw[0].data.size(), 112u);
    EXPECT_EQ(std::vector<uint8_t>(sw[0].data.begin(), sw[0].data.begin() + 12), std::vector<uint8_t>(12u, 0u));
    EXPECT_EQ(std::vector<uint8_t>(sw[0].data.begin() + 12, sw[0].data.end()),
              std::vector<uint8_t>(data.begin(), data.begin() + 100));
    // The switch's mouse data to VIO: the same buffer, with the decoder stream of the mouse.
    PrepareDecoder(kStm, 0u, {JBXV_GetLocalCpuId()});
    // Ties mouse 202 to the stream; the update handler looks the stream up by the mouse number in
    // the message's sub-id.
    ASSERT_EQ(VyraVideoSetMouseInfo(202u, kStm), 0u);
    v = BufferView(0x2040u, 202u, data.data(), 64u);
    // Noted before the call so that it can be compared with the address VIO receives: equal
    // addresses mean the buffer was passed on and not copied.
    const uintptr_t handed = v.ulParam1;
    JBXV_DealUpdateMouseInfoMsg(&v);
    std::vector<Received> vio = Settled(TASKIDX_VIO);
    ASSERT_EQ(vio.size(), 1u);
    EXPECT_EQ(vio[0].parsed.usMsgID, 0x401Fu);
    EXPECT_EQ(vio[0].parsed.usSubMsgID, kStm);
    EXPECT_EQ(vio[0].parsed.ulParam1, handed);
    EXPECT_EQ(vio[0].parsed.ulParam2, 64u);
    // A mouse with no decoder: refused, nothing sent.
    ASSERT_EQ(VyraVideoSetMouseInfo(202u, 0xFFFFFFFFu), 0u);
    v = BufferView(0x2040u, 202u, data.data(), 64u);
    JBXV_DealUpdateMouseInfoMsg(&v);
    // The count stays at the one earlier message, since the inbox was not emptied in between.
    EXPECT_EQ(Settled(TASKIDX_VIO).size(), 1u);
    EXPECT_TRUE(Lines().Contains("update mouse info FAIL!ulRet[0x00000001]"));
}

TEST_F(DecSideTest, WallpaperCreateFormatParameterAndDelete)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    constexpr uint32_t kWp = 29u;
    JbxvStmWallpaperInfo *w = JbxvStmWallpaperRecord(kWp);
    ASSERT_NE(w, nullptr);
    struct Case {
        uint32_t location;
        uint32_t cpus;
        uint32_t inEngine; // 0: no notification
    };
    // A decoder on one CPU is announced with 42 for location 0 and 43 for location 1. With two
    // CPUs the format report announces nothing.
    const Case cases[] = {{0u, 1u, 42u}, {1u, 1u, 43u}, {0u, 2u, 0u}};
    for (const Case &c : cases) {
        SCOPED_TRACE("location " + std::to_string(c.location) + " cpus " + std::to_string(c.cpus));
        w->location = c.location;
        w->dec.pstDecCpuIdArr.actualIndex = c.cpus;
        for (uint32_t i = 0; i < c.cpus; ++i) {
            w->dec.pstDecCpuIdArr.cpuId[i] = local;
        }
        // Cleared so that a 1 seen later was set by this case's format report.
        JBXV_GetWallpaperMntPtr()->buff[c.location].isDecOk.store(0u);
        JBXV_S_MESSAGE v = PlainView(0x202au, static_cast<uint16_t>(c.location), kWp, 0u);
        JBXV_McDealWallpaperDecCreateMsg(&v);
        // One create per listed CPU. Drain empties the inbox, so the next case counts from zero.
        EXPECT_EQ(CountId(Drain(TASKIDX_VSPC), 0x600Eu), c.cpus);
        EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[c.location].isStart.load(), 1u);
        const size_t before = Notices().size();
        v = PlainView(0x2012u, 0u, kWp, 0u);
        JBXV_McDealWallPaperDecReportFmtMsg(&v);
        const std::vector<Notice> got = Notices();
        if (c.inEngine != 0u) {
            ASSERT_EQ(got.size(), before + 1u);
            EXPECT_EQ(got.back().id, static_cast<uint32_t>(VYRA_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY));
            EXPECT_EQ(got.back().param1, c.inEngine);
            EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[c.location].isDecOk.load(), 1u);
        } else {
            EXPECT_EQ(got.size(), before);
            // On two CPUs the report must leave the picture marked as not decoded, as well as
            // sending no notice.
            EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[c.location].isDecOk.load(), 0u);
        }
        v = PlainView(0x202bu, static_cast<uint16_t>(c.location), kWp, 0u);
        JBXV_McDealWallpaperDecDeleteMsg(&v);
        const std::vector<Received> del = Drain(TASKIDX_VSPC);
        EXPECT_EQ(CountId(del, 0x600Fu), c.cpus);
        // The delete clears both marks, so the location can be started again.
        EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[c.location].isStart.load(), 0u);
        EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[c.location].isDecOk.load(), 0u);
    }
    // The parameter: a copy to each slave CPU, the original to VRMS.
    g_slaves = {local, local};
    JbxvMcSeamDecSideCalls().slaveCpus = Slaves;
    std::vector<uint8_t> param(kJbxvWallpaperParamLen);
    for (size_t i = 0; i < param.size(); ++i) {
        param[i] = static_cast<uint8_t>(i + 3u);
    }
    JBXV_S_MESSAGE v = BufferView(0x2029u, 0u, param.data(), kJbxvWallpaperParamLen);
    // Kept to tell the original from the copies: VSPC must see other addresses, VRMS this very
    // one.
    const uintptr_t original = v.ulParam1;
    JBXV_McDealWallpaperMsg(&v);
    const std::vector<Received> vs = Settled(TASKIDX_VSPC);
    size_t copies = 0;
    for (const Received &r : vs) {
        if (r.parsed.usMsgID == 0x600Du) {
            ++copies;
            EXPECT_EQ(r.data, param);
            EXPECT_NE(r.parsed.ulParam1, original);
        }
    }
    EXPECT_EQ(copies, 2u);
    const std::vector<Received> rms = Settled(TASKIDX_VRMS);
    ASSERT_EQ(rms.size(), 1u);
    EXPECT_EQ(rms[0].parsed.usMsgID, 0x2029u);
    EXPECT_EQ(rms[0].parsed.ulParam1, original);
    EXPECT_EQ(rms[0].data, param);
}

// The OS video layer's mouse information through VMOUSE's own handler and its table to the switch.
TEST_F(DecSideTest, MouseInformationRoadThroughVmouseToTheSwitch)
{
    // Stays on until TearDown switches it off. The VMOUSE task now handles the message itself,
    // where the test above called the next handler by hand.
    SetVmouseReal(true);
    std::vector<uint8_t> data(300u);
    for (size_t i = 0; i < data.size(); ++i) {
        // The pattern wraps at the 97th byte, where 0xA0 plus 96 becomes 0.
        data[i] = static_cast<uint8_t>(0xA0u + i);
    }
    ASSERT_EQ(OS_SetMouseInfoSendFunc(JBXV_ReportMouseInfo), 0);
    ASSERT_EQ(OsGetSendMouseInfoCb()(data.data(), 300u, 200u), 0);
    // VMOUSE is settled first: once its marker is recorded, its handler has finished with the
    // message. Settling the switch first could look before anything was sent to it.
    ASSERT_EQ(Settled(TASKIDX_VMOUSE).size(), 1u);
    const std::vector<Received> sw = Settled(TASKIDX_SWHV);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].parsed.usMsgID, 0x800Eu);
    EXPECT_EQ(sw[0].parsed.usSubMsgID, 200u);
    // The length counts the 12-byte head: 300 plus 12.
    EXPECT_EQ(sw[0].parsed.ulParam2, 312u);
    ASSERT_EQ(sw[0].data.size(), 312u);
    EXPECT_EQ(std::vector<uint8_t>(sw[0].data.begin() + 12, sw[0].data.end()), data);
}

// The handlers that work on the conference's records take its semaphore: a handler entered by
// the thread that already holds it aborts instead of hanging (a debug-build check).
TEST(DecSideLockDeathTest, HandlerEnteredWithTheLockHeldAborts)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the owner check is a debug-build check";
#endif
    // This style runs the test program anew for the child, which avoids forking a process whose
    // bus threads are already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *what;
        void (*handler)(const JBXV_S_MESSAGE *);
        uint16_t id;
    };
    const Case cases[] = {{"I-frame request", JBXV_McDealDecRequestIFrameMsg, 0x2017u},
                          {"IDR report", JBXV_McDealDecReportRecvIFrameMsg, 0x2018u},
                          {"lost rate", JBXV_McDealLocLostRateMsg, 0x203au},
                          {"recreate done", JBXV_ReportReCreateDecDone, 0x200fu}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The number 3 is given both as the sub-id and as the first parameter, because the
        // handlers read the stream from different places: the lost rate from the sub-id, the IDR
        // report from the parameter.
        const JBXV_S_MESSAGE v = PlainView(c.id, 3u, 3u, 1u);
        // The child sets up the semaphore and takes it itself, since this test has no fixture. The
        // lock disappears with the child, so each case starts with it free.
        EXPECT_DEATH(
            {
                JBXV_InitMcSemaphore();
                JBXV_sm_p(&m_stJbxvMcConfSem);
                c.handler(&v);
            },
            "m_stJbxvMcConfSem taken again by the thread that holds it");
    }
}

}  // namespace
}  // namespace dec_side_test
