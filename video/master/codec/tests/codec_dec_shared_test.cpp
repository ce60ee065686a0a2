// What the decoder side shares: the I-frame request limiter and the I-frame report towards VSPR,
// error counting, the format report to VSPC, colour values, record lookups, and the decoder
// callbacks run from plug-in threads.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "codec_task_fixture.h"
#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_ctrl.h"
#include "master_test_support.h"
#include "vyra_video_device_info.h"

using video_master_test::Lines;

namespace codec_task_test {
namespace {

std::atomic<uint32_t> g_now{0u};
uint32_t Clock()
{
    return g_now.load();
}

constexpr uint16_t kMarker = 0x7E01u;

// What VSPR received up to a marker the test sent after its calls.
std::vector<Got> VsprUpToMarker()
{
    TagJbxvSmsg req{};
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = kMarker;
    EXPECT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VSPR, &req), 0);
    for (size_t n = 1; n < 100; ++n) {
        std::vector<Got> got = InboxOf(TASKIDX_VSPR).WaitCount(n);
        if (got.size() < n) {
            break;
        }
        if (got.back().msg.usMsgID == kMarker) {
            got.pop_back();
            InboxOf(TASKIDX_VSPR).Clear();
            return got;
        }
    }
    ADD_FAILURE() << "marker not received";
    return {};
}

JbxvDecMgnt *ActiveDecoder(uint32_t idx, uint32_t decNo)
{
    JBXV_CodecDeInitDecInfo(idx);
    JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(idx);
    d->bIsActive = 1u;
    d->decIdx = idx;
    d->DecNo = decNo;
    return d;
}

struct IFrameStep {
    uint32_t now;
    int bError;
    bool sent;
};

TEST_F(CodecTaskTest, IFrameRequestsKeepHalfASecondApartAcrossTheClockWrap)
{
    JbxvCodecSeamSetClock(Clock);
    const uint32_t starts[] = {100000u, 0xFFFFFE00u};
    for (uint32_t t0 : starts) {
        SCOPED_TRACE(t0);
        ActiveDecoder(3u, 17u);
        const IFrameStep steps[] = {
            {t0, 1, true},          // an error: sent
            {t0 + 100u, 1, false},  // within 500 ms: only remembered
            {t0 + 499u, 0, false},  // still within
            {t0 + 600u, 0, true},   // the remembered wish goes out without an error
            {t0 + 1200u, 0, true},  // no I-frame came meanwhile: the wish stands
        };
        std::vector<bool> expected;
        for (const IFrameStep &s : steps) {
            g_now.store(s.now);
            JBXV_CodecIFrameReq(3, s.bError);
            if (s.sent) {
                expected.push_back(true);
            }
        }
        // The decoder side clears the wish when an I-frame arrives: nothing more without an error.
        JBXV_CodecGetDecMgntByIdx(3u)->iFrmReqPending = 0u;
        g_now.store(t0 + 2000u);
        JBXV_CodecIFrameReq(3, 0);
        std::vector<Got> got = VsprUpToMarker();
        ASSERT_EQ(got.size(), expected.size());
        for (const Got &g : got) {
            EXPECT_EQ(g.msg.usMsgID, VID_SUB_DEC_REQ_IFRAME);
            EXPECT_EQ(g.msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCODEC));
            EXPECT_EQ(g.msg.ulParam1, 17u);
            EXPECT_EQ(g.msg.ulParam2, JBXV_GetLocalCpuId());
        }
    }
    JBXV_CodecIFrameReq(28, 1);
    EXPECT_TRUE(Lines().Contains("Get decIdx out of range! decIdx = 28"));
}

TEST_F(CodecTaskTest, IFrameReceivedReportAtMostEveryThreeSeconds)
{
    JbxvCodecSeamSetClock(Clock);
    for (uint32_t t0 : {5000u, 0xFFFFF000u}) {
        SCOPED_TRACE(t0);
        ActiveDecoder(4u, 21u);
        const std::pair<uint32_t, bool> steps[] = {
            {t0, true}, {t0 + 2999u, false}, {t0 + 3000u, true}, {t0 + 4000u, false}, {t0 + 6000u, true}};
        size_t sent = 0;
        for (const auto &s : steps) {
            g_now.store(s.first);
            JBXV_CodecDecReportIFrame(4);
            sent += s.second ? 1u : 0u;
        }
        std::vector<Got> got = VsprUpToMarker();
        ASSERT_EQ(got.size(), sent);
        for (const Got &g : got) {
            EXPECT_EQ(g.msg.usMsgID, MSG_APP_STMPROC_DEC_REPORT_IFRAME);
            EXPECT_EQ(g.msg.ulParam1, 21u);
        }
    }
}

TEST_F(CodecTaskTest, ErrorTypesLandInTheirCounters)
{
    struct Case {
        uint32_t type;
        int word; // -1: nothing counted
    };
    const Case cases[] = {{1u, 0},          {5u, 4},         {9u, 8},          {10u, 9},  {0x1000000Au, 9},
                          {0x20000010u, 9}, {0x4000000Au, 9}, {11u, 10},        {12u, -1}, {0u, -1},
                          {0x4000000Bu, -1}, {0x4000000Cu, 13}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        JbxvDecMgnt *d = ActiveDecoder(5u, 2u);
        JBXV_CodecReportDecError(5u, static_cast<int>(c.type));
        JBXV_CodecReportDecError(5u, static_cast<int>(c.type));
        for (uint32_t w = 0; w < JBXV_DEC_ERR_WORDS; ++w) {
            uint32_t want = static_cast<int>(w) == c.word ? (w == JBXV_DEC_ERR_FLAG_WORD ? 1u : 2u) : 0u;
            EXPECT_EQ(d->decErrCnt[w], want) << "word " << w;
        }
    }
    JBXV_CodecReportDecError(28u, 1);
    EXPECT_TRUE(Lines().Contains("Get decIdx out of range! decIdx = 28"));
}

TEST_F(CodecTaskTest, FormatReportGoesToVspcWithItsWords)
{
    struct Case {
        uint32_t w, h, fr, format, reportedFr;
    };
    const Case cases[] = {{1920u, 1080u, 0u, 57u, 60u}, {1280u, 720u, 25u, 31u, 25u}, {1000u, 1000u, 30u, 145u, 30u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        JbxvDecMgnt *d = ActiveDecoder(6u, 11u);
        d->realWidth = c.w;
        d->realHeight = c.h;
        d->ulRealFr = c.fr;
        d->colorDepth = 3u;
        d->colorGamut = 2u;
        d->dynamicRange = 1u;
        ASSERT_EQ(JBXV_CodecRePortDecFormat(d, 9), 0);
        std::vector<Got> got = InboxOf(TASKIDX_VSPC).WaitCount(1);
        ASSERT_EQ(got.size(), 1u);
        InboxOf(TASKIDX_VSPC).Clear();
        EXPECT_EQ(got[0].msg.usMsgID, VID_SUB_REPORT_DEC_FORMAT);
        EXPECT_EQ(got[0].msg.usSubMsgID, 9u);
        ASSERT_EQ(got[0].data.size(), JBXV_DEC_FORMAT_REPORT_LEN);
        uint32_t w[20];
        std::memcpy(w, got[0].data.data(), sizeof w);
        const uint32_t want[20] = {11u, 0, 0, 0, 0, 0, c.format, c.w, c.h, 0, c.reportedFr, 0, 0, 0, 0, 0,
                                   JBXV_GetLocalCpuId(), 3u, 2u, 1u};
        for (uint32_t i = 0; i < 20u; ++i) {
            EXPECT_EQ(w[i], want[i]) << "word " << i;
        }
    }
    EXPECT_EQ(JBXV_CodecRePortDecFormat(nullptr, 0), 1);
    // Without VSPC the report fails and its buffer comes back (checked at TearDown).
    RemoveTestTask(TASKIDX_VSPC);
    EXPECT_EQ(JBXV_CodecRePortDecFormat(ActiveDecoder(6u, 11u), 0), 1);
    EXPECT_TRUE(Lines().Contains("DecNo 11 report format fail!"));
}

TEST_F(CodecTaskTest, ColourValuesOfPicturesAndFormats)
{
    struct Case {
        uint32_t depth, gamut, range;
        uint32_t wantDepth, wantGamut, wantRange;
    };
    const Case cases[] = {{2, 0, 0, 2, 0, 0}, {3, 2, 1, 3, 2, 1}, {1, 3, 2, 2, 1, 0}, {0, 9, 7, 2, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        JbxvDecImgColorInfo img{};
        img.colorDepth = c.depth;
        img.colorGamut = c.gamut;
        img.dynamicRange = c.range;
        VyraVideoDecFormatInfo fmt{};
        fmt.colorDepth = c.depth;
        fmt.colorGamut = c.gamut;
        fmt.dynamicRange = c.range;
        uint32_t d = 99, g = 99, r = 99;
        ASSERT_EQ(JBXV_CodecHandleColorInfo(1, &img, &d, &g, &r), 0);
        EXPECT_EQ(d, c.wantDepth);
        EXPECT_EQ(g, c.wantGamut);
        EXPECT_EQ(r, c.wantRange);
        d = g = r = 99;
        ASSERT_EQ(JBXV_CodecHandleFmtInfo(1, &fmt, &d, &g, &r), 0);
        EXPECT_EQ(d, c.wantDepth);
        EXPECT_EQ(g, c.wantGamut);
        EXPECT_EQ(r, c.wantRange);
    }
    uint32_t v = 0;
    EXPECT_EQ(JBXV_CodecHandleColorInfo(1, nullptr, &v, &v, &v), 1);
    EXPECT_TRUE(Lines().Contains("decImgInfo is NULL!"));
    VyraVideoDecFormatInfo fmt{};
    EXPECT_EQ(JBXV_CodecHandleFmtInfo(1, &fmt, &v, nullptr, &v), 1);
    EXPECT_TRUE(Lines().Contains("outColorGamut is NULL!"));
}

TEST_F(CodecTaskTest, RecordLookupsAndWallpaperNumbers)
{
    EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(28u), nullptr);
    EXPECT_EQ(JBXV_CodecGetDecSemByIdx(28u), nullptr);
    EXPECT_NE(JBXV_CodecGetDecSemByIdx(27u), nullptr);
    ActiveDecoder(9u, 40u);
    JBXV_CodecDeInitDecInfo(10u);
    JBXV_CodecGetDecMgntByIdx(10u)->DecNo = 41u; // present, not active
    EXPECT_EQ(JBXV_CodecGetDecIdxByDecNo(40), 9u);
    EXPECT_EQ(JBXV_CodecGetDecIdxByDecNo(41), 28u);
    EXPECT_TRUE(Lines().Contains("decNo[41] decIdx[10] is not active"));
    EXPECT_EQ(JBXV_CodecGetDecIdxByDecNo(42), 28u);
    EXPECT_TRUE(Lines().Contains("No match decIdx for decNo[42]"));

    struct Loc {
        int location;
        uint32_t decIdx, osPort;
    };
    for (const Loc &l : {Loc{0, 28u, 54u}, Loc{1, 29u, 55u}, Loc{2, 30u, 30u}, Loc{-1, 30u, 30u}}) {
        SCOPED_TRACE(l.location);
        EXPECT_EQ(JbxvCodecGetDecIdxByWallpaperLoc(l.location), l.decIdx);
        EXPECT_EQ(JbxvCodecGetOsDecportByWallpaperLoc(l.location), l.osPort);
        EXPECT_EQ(JBXV_GetWallpaperDecMnt(l.location) != nullptr, l.location == 0 || l.location == 1);
    }
    const std::pair<uint32_t, uint32_t> byIdx[] = {{28u, 0u}, {29u, 1u}, {27u, 2u}, {0u, 2u}, {30u, 2u}};
    for (const auto &p : byIdx) {
        EXPECT_EQ(JbxvCodecGetWallpaperLocByDecIdx(p.first), p.second) << p.first;
    }
    EXPECT_TRUE(Lines().Contains("channelId (30) exceeds the limit (WALLPAPER_DEC_CHANNEL_BUTT)(30)!"));
    EXPECT_TRUE(JbxvIsWallpaperDecoder(28) && JbxvIsWallpaperDecoder(29));
    EXPECT_FALSE(JbxvIsWallpaperDecoder(27) || JbxvIsWallpaperDecoder(30));
    char *first = nullptr;
    char *second = nullptr;
    ASSERT_EQ(JBXV_GetWallpaperFileInfo(0, &first), 0);
    ASSERT_EQ(JBXV_GetWallpaperFileInfo(5, &second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(JBXV_GetWallpaperFileInfo(0, nullptr), 1);
    EXPECT_EQ(JBXV_GetCodecRecvFullIFrameFlag(28u), 0u);
    // Wallpaper errors count in their own records; other channels are refused.
    uint32_t before = JBXV_GetWallpaperDecMnt(1)->decErrNum;
    EXPECT_EQ(JBXV_DecNotifyError(29u, 3), 0);
    EXPECT_EQ(JBXV_GetWallpaperDecMnt(1)->decErrNum, before + 1u);
    EXPECT_EQ(JBXV_DecNotifyError(30u, 3), 1);
    EXPECT_TRUE(Lines().Contains("Wrong DecNo[30] decErrType[0x3]!"));

    // The wallpaper format change goes to VCTL with the stream number.
    ASSERT_EQ(JBXV_CodecRePortWallpaperDecFormat(1), 0);
    std::vector<Got> vctl = InboxOf(TASKIDX_VCTL).WaitCount(1);
    ASSERT_EQ(vctl.size(), 1u);
    EXPECT_EQ(vctl[0].msg.usMsgID, VID_SUB_REPORT_WPDEC_FORMAT);
    EXPECT_EQ(vctl[0].msg.ulParam1, 1u);
    EXPECT_EQ(JBXV_CodecAnnoImgNotifyOutput(0, 64, 32, 0u), 1);
    EXPECT_TRUE(Lines().Contains("annoBuff is NULL!"));
    EXPECT_EQ(JBXV_CodecAnnoImgNotifyOutput(0, 64, 32, 0x1000u), 0);
    EXPECT_TRUE(Lines().Contains("report anno image success width[64] height[32]"));
}

TEST_F(CodecTaskTest, DecodeFinishAndStatisticsReports)
{
    JbxvDecMgnt *d = ActiveDecoder(11u, 50u);
    d->stProcCfgInfo.udwDecProto = 1u;
    d->iFrmReqPending = 1u;
    // frame type, success
    const std::pair<int, int> frames[] = {{0, 1}, {0, 0}, {2, 1}, {3, 0}, {1, 0}};
    for (const auto &f : frames) {
        EXPECT_EQ(JBXV_ReportDecFinish(11u, f.first, f.second), 0);
    }
    EXPECT_EQ(d->decFrames, 5u);
    EXPECT_EQ(d->decOk, 2u);
    EXPECT_EQ(d->decErr, 3u);
    EXPECT_EQ(d->decI, 2u);
    EXPECT_EQ(d->okI, 1u);
    EXPECT_EQ(d->errI, 1u);
    EXPECT_EQ(d->errP, 1u);
    // An I-frame of an H.263 decoder reports the I-frame and clears the pending request.
    EXPECT_EQ(d->iFrmReqPending, 0u);
    std::vector<Got> got = VsprUpToMarker();
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usMsgID, MSG_APP_STMPROC_DEC_REPORT_IFRAME);
    EXPECT_EQ(JBXV_ReportDecFinish(28u, 2, 1), 0);
    EXPECT_EQ(JBXV_ReportDecFinish(30u, 2, 1), 1);

    const VyraVideoDecStatInfo stats{100u, 4u, 96u, 10u, 9u, 8u, 2u, 2u, 0x1000000Au};
    EXPECT_EQ(JbxvReportVpDecInfo(11u, &stats), 0);
    EXPECT_EQ(d->decFrames, 100u);
    EXPECT_EQ(d->errP, 2u);
    EXPECT_EQ(d->lastDecErr, 0x1000000Au);
    EXPECT_EQ(d->decErrCnt[9], 1u);
    EXPECT_EQ(JbxvReportVpDecInfo(11u, nullptr), 1);
    d->bIsActive = 0u;
    EXPECT_EQ(JbxvReportVpDecInfo(11u, &stats), 1);
    EXPECT_TRUE(Lines().Contains("Dec[11] bIsActive is false!"));
}

TEST_F(CodecTaskTest, IntervalStatisticsBucketTheirSamples)
{
    JbxvCodecSeamSetClock(Clock);
    JbxvCodecIntervalStat s{};
    // Gaps between successive arrivals: 0 (first), then these.
    const uint32_t gaps[] = {20u, 50u, 120u, 250u, 500u, 700u, 1500u, 4000u};
    uint32_t t = 1000u;
    g_now.store(t);
    JBXV_CodecCalcDecImgTimeDiff(&s);
    for (uint32_t gap : gaps) {
        t += gap;
        g_now.store(t);
        JBXV_CodecCalcDecStmTimeDiff(&s);
    }
    // >=3000, 1000-2999, 650-999, 400-649, 200-399, 100-199, 50-99
    const uint32_t want[JBXV_STAT_BUCKETS] = {1u, 2u, 1u, 1u, 1u, 1u, 1u}; // the first sample counts from 0
    for (uint32_t i = 0; i < JBXV_STAT_BUCKETS; ++i) {
        EXPECT_EQ(s.buckets[i], want[i]) << i;
    }
    EXPECT_EQ(s.total, 1000u + 20u + 50u + 120u + 250u + 500u + 700u + 1500u + 4000u);
    uint32_t ring[JBXV_STAT_RING] = {};
    uint32_t idx = 29u;
    JBXV_CodecCalcDecImgSendTime(ring, &idx, 7u);
    JBXV_CodecCalcDecImgSendTime(ring, &idx, 8u);
    EXPECT_EQ(ring[29], 7u);
    EXPECT_EQ(ring[0], 8u);
    EXPECT_EQ(idx, 1u);
}

// The decoder plug-in reports finished frames and errors from threads of its own while the
// decoder task feeds it and the codec task reads the record; its delete ends those threads.
TEST_F(CodecTaskTest, CallbacksFromPluginThreadsWhileTheTasksWork)
{
    JbxvDecMgnt *d = ActiveDecoder(12u, 60u);
    VyraVideoCodecDecParam &p = d->decParams.decParam;
    p.codecType = VYRA_VIDEO_CODEC_TYPE_H264_SW;
    p.channel = 12u;
    p.decCallback.decNotify = JBXV_DecNotifyError;
    p.decCallback.reportDecFinish = JBXV_ReportDecFinish;
    p.decCallback.reportDecInfo = JbxvReportVpDecInfo;
    ASSERT_EQ(JBXV_CodeciMediaCreDec(12u, false), 0);
    const uint8_t stream[30] = {0, 0, 0, 1, 0x65};
    constexpr int kStreams = 8;
    std::atomic<bool> feeding{true};
    std::thread reader([&] {
        while (feeding.load()) {
            (void)JbxvAtomicLoad(d->decFrames);
            JBXV_CodecIFrameReq(12, 0);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < kStreams; ++i) {
        EXPECT_EQ(JBXV_CodeciMediaDecOneStream(12u, stream, static_cast<int>(sizeof stream), static_cast<uint32_t>(i)),
                  0);
    }
    EXPECT_EQ(JBXV_CodeciMediaDelDec(12u), 0);
    feeding.store(false);
    reader.join();
    // Every third frame of every stream reported error type 10.
    EXPECT_EQ(d->decErrCnt[9], static_cast<uint32_t>(kStreams * 10));
    EXPECT_EQ(p.frameWord, static_cast<uint32_t>(kStreams - 1));
    (void)VsprUpToMarker();
}

}  // namespace
}  // namespace codec_task_test
