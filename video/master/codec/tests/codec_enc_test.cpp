// The encoder pipeline in the booted codec tasks: encoder channels created from VSPC's
// configuration and the capture graph's node start in either order, their rate and I-frame
// requests, reports and deletes; one image through VENCIMG into the recording plug-in with the
// capture graph's double counting every frame release; the encoded-frame buffers that reach the
// test VSPS task byte for byte.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "codec_task_fixture.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_codec_enc_stream.h"
#include "jbxv_img.h"
#include "jbxv_img_msg.h"
#include "master_test_support.h"
#include "osvideo_seam.h"
#include "vyra_os_queue.h"
#include "vyra_video_conf.h"
#include "vyra_video_mem_pool.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_buffer.h"

#include <unistd.h>

using video_master_test::Lines;

namespace codec_task_test {
// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace encoder_pipeline {

constexpr uint32_t kSlot = 1u;      // software H.264: north codec type 0
// The configuration's handle word: the encoder's stream number, which VIO gets back as the
// address of that stream's number word.
constexpr uint32_t kHandle = 96u;

// ---- The capture graph's double: every frame release counted per frame ----------------------

std::mutex g_relLock;
std::map<const void *, int> g_releases;

int ReleaseFrame(uint32_t, void *frame)
{
    std::lock_guard<std::mutex> g(g_relLock);
    ++g_releases[frame];
    return 0;
}

void ForgetReleases()
{
    std::lock_guard<std::mutex> g(g_relLock);
    g_releases.clear();
}

int Releases(const void *frame)
{
    std::lock_guard<std::mutex> g(g_relLock);
    auto it = g_releases.find(frame);
    return it == g_releases.end() ? 0 : it->second;
}

// ---- A frozen clock the tests move -----------------------------------------------------------

std::atomic<uint32_t> g_now{0u};
uint32_t TestClock()
{
    return g_now.load();
}

struct CfgSpec {
    uint32_t encNo = 0u;
    uint32_t northType = 0u;
    uint32_t width = 1280u;
    uint32_t height = 720u;
    uint32_t frameRate = 30u;
    uint32_t inputFr = 30u;
    uint32_t bitRate = 2000000u;
    uint32_t imgNo = 40u;
    uint32_t linkId = 700u;
    uint32_t stmType = 0u;
    uint32_t isSvc = 0u;
    uint32_t profile = 100u;
    uint32_t innerReCreate = 0u;
};

// A configuration in a type-1 buffer, as VSPC sends it.
uint32_t *Config(const CfgSpec &s)
{
    auto *c = static_cast<uint32_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_ENC_CFG_LEN, __func__, __LINE__));
    std::memset(c, 0, JBXV_ENC_CFG_LEN);
    c[kCfgEncNo] = s.encNo;
    c[kCfgCodecType] = s.northType;
    c[kCfgWidth] = s.width;
    c[kCfgHeight] = s.height;
    c[kCfgEffW] = s.width;
    c[kCfgEffH] = s.height;
    c[kCfgEncFrmRate] = s.frameRate;
    c[kCfgInputFrmRate] = s.inputFr;
    c[kCfgEncBitRate] = s.bitRate;
    c[kCfgImgType] = s.imgNo;
    c[kCfgOsLinkId] = s.linkId;
    c[kCfgHandle] = kHandle;
    c[kCfgStmType] = s.stmType;
    c[kCfgIsSvc] = s.isSvc;
    c[kCfgH264Profile] = s.profile;
    c[kCfgInnerReCreate] = s.innerReCreate;
    c[kCfgLayerBitRate] = 1500000u;
    c[kCfgEncProto] = 2u;
    c[kCfgEncFormat] = 17u;
    c[kCfgViFramRate] = 60u;
    c[kCfgRefFrameNum] = 1u;
    c[kCfgLostRate] = 3u;
    c[kCfgSecEnable] = 1u;
    return c;
}

// A parameter record in a type-1 buffer.
uint32_t *Params(uint32_t encNo, uint32_t frameRate, uint32_t bitRate)
{
    auto *p = static_cast<uint32_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, 128u, __func__, __LINE__));
    std::memset(p, 0, 128u);
    p[kParEncNo] = encNo;
    p[kParEncFrmRate] = frameRate;
    p[kParBitRate] = bitRate;
    return p;
}

void SendBlock(uint16_t id, uint32_t *block, uint32_t len)
{
    SendAndWait(TASKIDX_VCODEC, id, 0u, reinterpret_cast<uintptr_t>(block), len);
}

void Create(const CfgSpec &s)
{
    SendBlock(MSG_APP_STMPROC_M3_CREATE_ENC, Config(s), JBXV_ENC_CFG_LEN);
}

void NodeStart(uint32_t imgNo, uint32_t linkId)
{
    SendAndWait(TASKIDX_VCODEC, VIDEO_OSLINK_NOTIFY_CREATE_ENC, static_cast<uint16_t>(imgNo), linkId, 8u);
}

void Delete(uint32_t encNo)
{
    uint32_t *p = Params(encNo, 0u, 0u);
    SendBlock(MSG_APP_STMPROC_M3_DELETE_ENC, p, 128u);
}

JbxvEncMgnt *Rec(uint32_t idx)
{
    return JBXV_CodecGetEncMgntByIdx(idx);
}

int Calls(int kind)
{
    return PluginCalls(true, kSlot, kind);
}

// An encoder created from both messages.
void Created(const CfgSpec &s)
{
    Create(s);
    NodeStart(s.imgNo, s.linkId);
    ASSERT_EQ(Rec(s.encNo)->created, 1u);
}

class EncoderTest : public CodecTaskTest {
protected:
    void SetUp() override
    {
        CodecTaskTest::SetUp();
        VideoOsVideoSeamTable().encReleaseBuffer = ReleaseFrame;
        ForgetReleases();
        JbxvCodecSeamLinkMapClear();
        for (int k : {kCreEnc, kDelEnc, kUpdateEnc, kEncImage}) {
            PluginSetResult(true, kSlot, k, 0);
        }
        for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
            OsSem *sem = JBXV_CodecGetEncSemByIdx(i);
            JBXV_sm_p(sem);
            JBXV_CodecDeInitEncInfo(i);
            JBXV_sm_v(sem);
        }
        JBXV_CodecSetIsAuxDelay(0u);
        JbxvCodecSeamSetCloseEnc(0u);
    }
    void TearDown() override
    {
        if (HasFailure() && getenv("ENC_TEST_DUMP") != nullptr) {
            const JbxvQueueTbl *t = JBXV_GetQueueTblPtr();
            for (uint32_t q : {1u, 6u, 8u, 9u, 12u}) {
                fprintf(stderr, "QUEUE %u: needInit %u len %u size %u cur %u heap %u\n", q, t[q].needInit, t[q].QLength,
                        t[q].BufSize, t[q].CurCount, JBXV_GetHeapSizeByBuffType(q));
            }
            for (const std::string &l : Lines().Lines()) {
                fprintf(stderr, "LINE: %s\n", l.c_str());
            }
        }
        for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
            if (Rec(i)->ready == 1u) {
                PluginSetResult(true, kSlot, kDelEnc, 0);
                Delete(Rec(i)->encNo);
            }
        }
        JbxvCodecSeamLinkMapClear();
        JBXV_CodecSetIsAuxDelay(0u);
        JbxvCodecSeamSetCloseEnc(0u);
        for (int k : {kCreEnc, kDelEnc, kUpdateEnc, kEncImage}) {
            PluginSetResult(true, kSlot, k, 0);
        }
        CodecTaskTest::TearDown();
        VideoOsVideoSeamTable().encReleaseBuffer = nullptr;
    }
};

// ---- Rate, over-bits, distance and QP tables ---------------------------------------------

TEST(EncoderRateTables, RealBitRateOverBitsAndDistance)
{
    struct Real {
        uint32_t mode, total, requested, expect;
    };
    const Real real[] = {
        {1u, 500000u, 1000000u, 900000u}, // single precision: 0.9f * 1e6 rounds to 900000
        {3u, 768000u, 1000000u, 980000u},  {3u, 768001u, 1000000u, 970000u}, {3u, 0u, 1000000u, 1000000u},
        {1u, 500000u, 11000u, 10000u},     {2u, 3000000u, 4000000u, 4000000u}, {0u, 8000000u, 4000000u, 3720000u},
        {1u, 8000001u, 4000000u, 4000000u},
    };
    for (const Real &r : real) {
        EXPECT_EQ(JBXV_CodecGetRealBitrateByTotalBitrate(r.mode, r.total, r.requested), r.expect)
            << r.mode << " " << r.total << " " << r.requested;
    }
    struct Over {
        uint32_t call;
        float ratio;
        uint32_t type;
    };
    const Over over[] = {{768000u, 0.1f, 0u},      {768000u, 0.1000001f, 1u}, {768000u, 10.0f, 4u},
                         {768000u, 10.5f, 0u},     {2880000u, 0.15f, 1u},     {8000000u, 0.2f, 3u},
                         {8000001u, 0.3f, 0u}};
    for (const Over &o : over) {
        EXPECT_EQ(JBXV_CodecGetOverBitsTypeByCallBitRate(o.call, o.ratio), o.type) << o.call << " " << o.ratio;
    }
    EXPECT_EQ(JBXV_CodecEncIFrameDistanceByFrameRate(60u, 2u), 5000u);
    EXPECT_EQ(JBXV_CodecEncIFrameDistanceByFrameRate(61u, 2u), 500u);
    EXPECT_EQ(JBXV_CodecEncIFrameDistanceByFrameRate(1u, 4u), 20000u);
    EXPECT_EQ(JBXV_CodecEncIFrameDistanceByFrameRate(30u, 9u), 1500u);
    EXPECT_EQ(JBXV_CodecGetOutRatioByEncBitRate(192000u), 6u);
    EXPECT_EQ(JBXV_CodecGetOutRatioByEncBitRate(768001u), 2u);
    EXPECT_EQ(JBXV_CodecGetTestValue(20u), 0);
}

struct QpCase {
    uint32_t selector, profile, w, h, fr, bitRate, stmType;
    int32_t expect[4];
};

std::vector<int32_t> H264Qp(uint32_t selector, uint32_t profile, uint32_t w, uint32_t h, uint32_t fr, uint32_t br,
                            uint32_t st)
{
    int32_t q[4] = {-1, -1, -1, -1};
    JbxvEncQpQuery query{w, h, fr, br, st, &q[0], &q[1], &q[2], &q[3]};
    EXPECT_EQ(JBXV_CodecGetH264EncQpParam(selector, profile, &query), 0);
    return {q[0], q[1], q[2], q[3]};
}

std::vector<int32_t> H265Qp(uint32_t w, uint32_t h, uint32_t fr, uint32_t br, uint32_t st)
{
    int32_t q[4] = {-1, -1, -1, -1};
    JbxvEncQpQuery query{w, h, fr, br, st, &q[0], &q[1], &q[2], &q[3]};
    EXPECT_EQ(JBXV_CodecGetH265EncQpParam(&query), 0);
    return {q[0], q[1], q[2], q[3]};
}

TEST(EncoderRateTables, QpRowsOrdersAndOverrides)
{
    // (4000 MB, 50 fps) is reached by 1280x800 at 50 fps; (0, 0) by a tiny picture at 1 fps.
    const QpCase rows[] = {
        {0u, 66u, 1280u, 800u, 50u, 4096000u, 0u, {33, 37, 16, 43}},
        {0u, 66u, 1280u, 800u, 50u, 256000u, 0u, {43, 46, 18, 46}},
        {0u, 100u, 64u, 64u, 1u, 0u, 0u, {41, 45, 18, 43}},
        {0u, 66u, 1280u, 800u, 50u, 4096000u, 1u, {36, 39, 15, 37}},
        {0u, 100u, 64u, 64u, 1u, 0u, 2u, {42, 45, 18, 42}},
        {1u, 66u, 1280u, 800u, 50u, 4096000u, 0u, {33, 37, 24, 43}},
        {1u, 66u, 1280u, 800u, 50u, 4096000u, 1u, {36, 39, 23, 37}},
        {0u, 77u, 1920u, 1080u, 30u, 4000000u, 0u, {10, 41, 10, 41}}, // no row for profile 77
        {0u, 66u, 1920u, 1080u, 30u, 4000000u, 0u, {35, 39, 16, 43}}, // 8100 MB, (4000, 25), the 3072 row
    };
    for (const QpCase &c : rows) {
        EXPECT_EQ(H264Qp(c.selector, c.profile, c.w, c.h, c.fr, c.bitRate, c.stmType),
                  std::vector<int32_t>(c.expect, c.expect + 4))
            << c.selector << " " << c.profile << " " << c.bitRate << " " << c.stmType;
    }
    // 2560x1600 is 16000 MB: the (10000, 25) tier.
    EXPECT_EQ(H265Qp(2560u, 1600u, 30u, 20480000u, 0u), (std::vector<int32_t>{25, 35, 10, 40}));
    EXPECT_EQ(H265Qp(2560u, 1600u, 30u, 5120000u, 0u), (std::vector<int32_t>{39, 48, 23, 46}));
    EXPECT_EQ(H265Qp(64u, 64u, 1u, 0u, 0u), (std::vector<int32_t>{41, 45, 18, 43}));
    // Within every tier a lower bit rate never gives a lower QP; min never above max.
    for (uint32_t sel : {0u, 1u}) {
        for (uint32_t st : {0u, 1u}) {
            for (uint32_t profile : {66u, 100u}) {
                std::vector<int32_t> prev;
                for (uint32_t kbps : {20480u, 4096u, 3072u, 2048u, 1024u, 512u, 256u, 128u, 0u}) {
                    std::vector<int32_t> q = H264Qp(sel, profile, 1280u, 720u, 30u, kbps * 1000u, st);
                    EXPECT_LE(q[0], q[1]);
                    EXPECT_LE(q[2], q[3]);
                    if (!prev.empty()) {
                        for (int i = 0; i < 4; ++i) {
                            EXPECT_GE(q[i], prev[i]) << sel << st << profile << kbps;
                        }
                    }
                    prev = q;
                }
            }
        }
    }
    // The debug overrides apply last; all ones is none.
    JBXV_CodecSetTestQp(20u, 0xFFFFFFFFu, 0xFFFFFFFFu, 30u);
    EXPECT_EQ(H264Qp(0u, 77u, 64u, 64u, 1u, 0u, 0u), (std::vector<int32_t>{20, 41, 10, 30}));
    JBXV_CodecSetTestQp(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    int32_t q = 0;
    JbxvEncQpQuery nullOut{64u, 64u, 1u, 0u, 0u, &q, &q, &q, nullptr};
    EXPECT_EQ(JBXV_CodecGetH264EncQpParam(0u, 66u, &nullOut), 1);
}

// ---- Encoder management ------------------------------------------------------------------

TEST_F(EncoderTest, CreateNeedsBothMessagesInEitherOrder)
{
    struct Case {
        const char *name;
        bool nodeFirst;
        uint32_t nodeLink;
        uint32_t encNo;
        uint32_t width;
        uint32_t created;
        int plugCreates;
    };
    const Case cases[] = {
        {"config first", false, 700u, 0u, 1280u, 1u, 1},
        {"node first", true, 700u, 0u, 1280u, 1u, 1},
        {"other link id", false, 701u, 0u, 1280u, 0u, 0},
        {"encoder number 12", false, 700u, 12u, 1280u, 0u, 0},
        {"width 63", false, 700u, 0u, 63u, 0u, 0},
        {"width 3841", false, 700u, 0u, 3841u, 0u, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        int before = Calls(kCreEnc);
        CfgSpec s;
        s.encNo = c.encNo;
        s.width = c.width;
        if (c.nodeFirst) {
            NodeStart(s.imgNo, c.nodeLink);
        }
        Create(s);
        if (!c.nodeFirst) {
            NodeStart(s.imgNo, c.nodeLink);
        }
        uint32_t idx = c.encNo < JBXV_ENC_NUM ? c.encNo : 0u;
        EXPECT_EQ(Rec(idx)->created, c.created);
        EXPECT_EQ(Calls(kCreEnc) - before, c.plugCreates);
        if (c.nodeLink != 700u) {
            EXPECT_TRUE(Lines().Contains("oslinkId does not match. EncNo[0] oslinkId[701] udwEncLinkNum[700]"));
            // The node start is remembered: a create for that link id finds it.
            uint32_t img = 0u;
            ASSERT_TRUE(JbxvCodecSeamLinkMapFind(701u, &img));
            EXPECT_EQ(img, s.imgNo);
            CfgSpec again = s;
            again.encNo = 1u;
            again.linkId = 701u;
            again.imgNo = s.imgNo;
            Delete(0u);
            Create(again);
            EXPECT_EQ(Rec(1u)->created, 1u);
            EXPECT_EQ(Calls(kCreEnc) - before, 1);
        }
        if (c.encNo >= JBXV_ENC_NUM) {
            EXPECT_TRUE(Lines().Contains("udwEncNo (12) exceeds the limit ((12))(12)!"));
        }
        if (c.width != 1280u) {
            EXPECT_TRUE(Lines().Contains("invalid params->udwImgWidth: " + std::to_string(c.width) + "."));
            // VIO is told the encoder is gone.
            std::vector<Got> vio = InboxOf(TASKIDX_VIO).WaitCount(1);
            ASSERT_FALSE(vio.empty());
            EXPECT_EQ(vio.back().msg.usMsgID, VIO_E_MSG_DISCONNECT_ENC_ENGING);
        }
        TearDown();
    }
    SetUp();
}

TEST_F(EncoderTest, ConversionFillsThePluginRecord)
{
    CfgSpec s;
    s.bitRate = 9999u;
    s.profile = 66u;
    Created(s);
    const VyraVideoCodecEncParam &p = Rec(0u)->encParams.encParam;
    EXPECT_EQ(Rec(0u)->config[kCfgEncBitRate], 10000u); // raised to the floor
    EXPECT_EQ(p.bitRate, 10u);
    EXPECT_EQ(p.maxBitRate, 15000u);
    EXPECT_EQ(p.codecType, 1u);
    EXPECT_EQ(Rec(0u)->config[kCfgCodecType], 1u); // replaced in the configuration itself
    EXPECT_EQ(p.extRcOn, 1u);
    EXPECT_EQ(p.rcType, 2u);
    EXPECT_EQ(p.cfgHandle, kHandle);
    EXPECT_EQ(Rec(0u)->timeStep, 3000u);
    EXPECT_EQ(p.encCallback.inputRelease, &JBXV_EncReleaseInputBuffer);
    EXPECT_EQ(p.encCallback.encDataOutProcess, &JBXV_CodecEncOutPutStream);
    EXPECT_EQ(Rec(0u)->rc.ulIFrameDisMs, 500u);

    // A bit rate whose 1.5-fold reaches 8 Mbit/s: the maximum is 8000000.
    PluginSetResult(true, kSlot, kUpdateEnc, 0);
    SendBlock(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, Params(0u, 0u, 6000000u), 128u);
    EXPECT_EQ(p.maxBitRate, 8000000u);
    EXPECT_EQ(p.bitRate, 6000u);
}

TEST_F(EncoderTest, FailedChangesRestoreOrReport)
{
    CfgSpec s;
    Created(s);
    JbxvEncMgnt *r = Rec(0u);
    const uint32_t before[4] = {r->config[kCfgEncBitRate], r->config[kCfgBitRateCopy], r->encParams.encParam.bitRate,
                                r->encParams.encParam.maxBitRate};
    PluginSetResult(true, kSlot, kUpdateEnc, 7);
    SendBlock(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, Params(0u, 0u, 3000000u), 128u);
    const uint32_t after[4] = {r->config[kCfgEncBitRate], r->config[kCfgBitRateCopy], r->encParams.encParam.bitRate,
                               r->encParams.encParam.maxBitRate};
    EXPECT_TRUE(std::equal(before, before + 4, after));
    EXPECT_TRUE(Lines().Contains("MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE FAIL!ret[0x00000007]"));

    // A negative plug-in error is a failure, not a success.
    PluginSetResult(true, kSlot, kUpdateEnc, -20);
    SendBlock(MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE, Params(0u, 15u, 0u), 128u);
    EXPECT_EQ(r->config[kCfgEncFrmRate], 30u);
    EXPECT_EQ(r->encParams.encParam.frameRate, 30u);
    EXPECT_TRUE(Lines().Contains("MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE FAIL!ret[0x00000001]"));

    // A failed start flag leaves the encoder stopped.
    PluginSetResult(true, kSlot, kUpdateEnc, 3);
    SendAndWait(TASKIDX_VCODEC, MSG_APP_STMPROC_SET_ENC_START_FLAG, 0u, 1u, 0u);
    EXPECT_EQ(r->encParams.encParam.runFlag, 0u);
    PluginSetResult(true, kSlot, kUpdateEnc, 0);
    SendAndWait(TASKIDX_VCODEC, MSG_APP_STMPROC_SET_ENC_START_FLAG, 0u, 1u, 0u);
    EXPECT_EQ(r->encParams.encParam.runFlag, 1u);

    // A frame-rate change that works moves the time-stamp step; FEC parameters of all ones change nothing.
    SendBlock(MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE, Params(0u, 15u, 0u), 128u);
    EXPECT_EQ(r->timeStep, 6000u);
    SendBlock(MSG_STMPROC_M3_SET_SEC_ENC_PARAMS, Params(0u, 0xFFFFFFFFu, 5000000u), 128u);
    EXPECT_EQ(r->encParams.encParam.frameRate, 15u);
}

TEST_F(EncoderTest, CodecTicksRunOnlyWhileAChannelExists)
{
    // Decoders an earlier test of this program left active are set aside for this one.
    std::vector<uint32_t> activeDecs;
    for (uint32_t d = 0; d < JBXV_DEC_NUM; ++d) {
        JbxvDecMgnt *dec = JBXV_CodecGetDecMgntByIdx(d);
        if (JbxvAtomicLoad(dec->bIsActive) != 0u) {
            activeDecs.push_back(d);
            JbxvAtomicStore(dec->bIsActive, 0u);
        }
    }
    // A tick that finds no encoder, decoder or camera stream puts both timers to sleep.
    SendAndWait(TASKIDX_VCODEC, VIDEO_CODEC_100MS_TIMER);
    SendAndWait(TASKIDX_VCODEC, VIDEO_CODEC_1000MS_TIMER);
    EXPECT_FALSE(JbxvCodecSeamTimerArmed(0u));
    EXPECT_FALSE(JbxvCodecSeamTimerArmed(1u));
    // An encoder's creation arms them, and the 100 ms one then runs on its own.
    CfgSpec s;
    Created(s);
    EXPECT_TRUE(JbxvCodecSeamTimerArmed(0u));
    EXPECT_TRUE(JbxvCodecSeamTimerArmed(1u));
    const uint32_t runs = JbxvCodecSeamTimerRuns(0u);
    for (int i = 0; i < 30000 && JbxvCodecSeamTimerRuns(0u) < runs + 2u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(JbxvCodecSeamTimerRuns(0u), runs + 2u);
    EXPECT_GE(Rec(0u)->stat.tickCount, 2u);
    EXPECT_TRUE(JbxvCodecSeamTimerArmed(0u));
    // Encoded pictures passed through the memory pool while the encoder ran: their blocks wait
    // in its cache.
    const uint32_t pooled = GetMempoolSize();
    std::vector<void *> pictures;
    for (int i = 0; i < 8; ++i) {
        pictures.push_back(AllocMem(512u * 1024u));
    }
    for (void *p : pictures) {
        EXPECT_EQ(FreeMem(p), 1);
    }
    EXPECT_GT(GetMempoolSize(), pooled);
    // Once the encoder is gone, the next tick of each finds nothing and sleeps again, and the
    // pool's cached blocks go back to the system.
    Delete(0u);
    SendAndWait(TASKIDX_VCODEC, VIDEO_CODEC_100MS_TIMER);
    SendAndWait(TASKIDX_VCODEC, VIDEO_CODEC_1000MS_TIMER);
    EXPECT_FALSE(JbxvCodecSeamTimerArmed(0u));
    EXPECT_FALSE(JbxvCodecSeamTimerArmed(1u));
    EXPECT_LE(GetMempoolSize(), pooled);
    // The service's stop and start leave them asleep with no channel.
    EXPECT_EQ(JBXV_CodecDeleteTimer(), 0);
    EXPECT_EQ(JBXV_CodecCreateTimer(), 0);
    EXPECT_FALSE(JbxvCodecSeamTimerArmed(0u));
    for (uint32_t d : activeDecs) {
        JbxvAtomicStore(JBXV_CodecGetDecMgntByIdx(d)->bIsActive, 1u);
    }
    JbxvCodecTimerWant();
}

TEST_F(EncoderTest, DeleteWithFailingPluginStillClearsEverything)
{
    CfgSpec s;
    Created(s);
    // Whatever the creation sent VIO is still on its way through VIO's queue: drained up to a marker.
    (void)UpToMarker(TASKIDX_VIO);
    PluginSetResult(true, kSlot, kDelEnc, 5);
    Delete(0u);
    EXPECT_EQ(Rec(0u)->ready, 0u);
    EXPECT_EQ(Rec(0u)->created, 0u);
    EXPECT_EQ(Rec(0u)->encNo, 0xFFFFFFFFu);
    uint32_t img = 0u;
    EXPECT_FALSE(JbxvCodecSeamLinkMapFind(s.linkId, &img));
    std::vector<Got> vio = UpToMarker(TASKIDX_VIO);
    ASSERT_EQ(vio.size(), 1u) << "first message " << (vio.empty() ? 0u : vio[0].msg.usMsgID);
    EXPECT_EQ(vio[0].msg.usMsgID, VIO_E_MSG_DISCONNECT_ENC_ENGING);
    EXPECT_EQ(vio[0].msg.ulParam1, reinterpret_cast<uintptr_t>(JbxvStmEncResolveHandle(kHandle)));
    EXPECT_NE(vio[0].msg.ulParam1, 0u);
    EXPECT_TRUE(Lines().Contains("MSG_APP_STMPROC_M3_DELETE_ENC FAIL!ulRet[0x00000005]"));
}

// A type-3 output with an SPS and a PPS: the IDR counter becomes non-zero.
std::vector<uint8_t> ParamSets(uint8_t fill, uint32_t spsBody = 10u, uint32_t ppsBody = 4u)
{
    std::vector<uint8_t> v = {0, 0, 0, 1, 0x67};
    v.insert(v.end(), spsBody, fill);
    std::vector<uint8_t> pps = {0, 0, 0, 1, 0x68};
    pps.insert(pps.end(), ppsBody, static_cast<uint8_t>(fill + 1u));
    v.insert(v.end(), pps.begin(), pps.end());
    return v;
}

int Output(uint32_t channel, uint32_t frameType, std::vector<uint8_t> data, uint32_t layer = 0u, uint32_t seq = 0u,
           int (*cb)(int, VyraVideoCodecEncStreamInfo *, int) = JBXV_CodecEncOutPutStream)
{
    VyraVideoCodecEncStreamInfo info{};
    info.pStmBuffer = data.data();
    info.stmBuffSize = static_cast<uint32_t>(data.size());
    info.eFrameType = frameType;
    info.temporalLayer = layer;
    info.rsv1[0] = seq;
    return cb(static_cast<int>(channel), &info, 0);
}

TEST_F(EncoderTest, IFrameDistanceThroughTheClock)
{
    g_now.store(5000000u);
    JbxvCodecSeamSetClock(TestClock);
    CfgSpec s;
    Created(s);
    ASSERT_EQ(Output(0u, 3u, ParamSets(0x11)), 0);
    JbxvEncMgnt *r = Rec(0u);
    SendBlock(MSG_APP_STMPROC_M3_IFRAME_REQ, Params(0u, 0u, 0u), 128u);
    EXPECT_EQ(JbxvAtomicLoad(r->encParams.encParam.iFrmRequest), 1u);
    EXPECT_EQ(JbxvAtomicLoad(r->stat.iReq), 1u);
    OsSem *sem = JBXV_CodecGetEncSemByIdx(0u);
    JBXV_sm_p(sem);
    JBXV_CodecResetForceIdr(r);
    JBXV_sm_v(sem);
    EXPECT_EQ(JbxvAtomicLoad(r->stat.iSuc), 1u);

    g_now.store(5000100u);
    SendBlock(MSG_APP_STMPROC_M3_IFRAME_REQ, Params(0u, 0u, 0u), 128u);
    EXPECT_EQ(JbxvAtomicLoad(r->encParams.encParam.iFrmRequest), 0u);
    EXPECT_EQ(JbxvCodecSeamIdrPending(0u), 1u);
    EXPECT_TRUE(Lines().Contains("Distence[100] of EncIdx[0] is shorter than [500]ms ulIDRRealNum[1]."));

    // The 100 ms timer serves the pending request once 500 ms have passed.
    g_now.store(5000500u);
    uint32_t runs = JbxvCodecSeamTimerRuns(0u);
    for (int i = 0; i < 30000 && JbxvCodecSeamTimerRuns(0u) < runs + 2u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SendAndWait(TASKIDX_VCODEC, 0x7E00u);
    EXPECT_EQ(JbxvAtomicLoad(r->encParams.encParam.iFrmRequest), 1u);
    EXPECT_EQ(JbxvCodecSeamIdrPending(0u), 0u);
}

// An encoder update converts the configuration again; a key frame asked for and not yet read by
// an encode stays owed through it (the device that asked asks once per loss).
TEST_F(EncoderTest, AnUpdateKeepsAKeyFrameRequestNoEncodeHasRead)
{
    g_now.store(7000000u);
    JbxvCodecSeamSetClock(TestClock);
    CfgSpec s;
    Created(s);
    JbxvEncMgnt *r = Rec(0u);
    ASSERT_NE(r->encLocation, 1u); // the request waits in the record for the next encode
    SendBlock(MSG_APP_STMPROC_M3_IFRAME_REQ, Params(0u, 0u, 0u), 128u);
    ASSERT_EQ(JbxvAtomicLoad(r->encParams.encParam.iFrmRequest), 1u);
    CfgSpec lower = s;
    lower.bitRate = 1500000u;
    SendBlock(MSG_APP_STMPROC_M3_UPDATE_ENC, Config(lower), JBXV_ENC_CFG_LEN);
    EXPECT_EQ(r->encParams.encParam.bitRate, 1500u); // the update was taken
    EXPECT_EQ(JbxvAtomicLoad(r->encParams.encParam.iFrmRequest), 1u) << "the update dropped the request";
    // A new encoder starts without one.
    Delete(0u);
    Created(s);
    EXPECT_EQ(JbxvAtomicLoad(Rec(0u)->encParams.encParam.iFrmRequest), 0u);
}

// The rate reports VSPC has: waits (30 s at most) until there are n.
std::vector<Got> RateReports(size_t n)
{
    std::vector<Got> out;
    for (int i = 0; i < 30000; ++i) {
        out.clear();
        for (const Got &g : InboxOf(TASKIDX_VSPC).Items()) {
            if (g.msg.usMsgID == VID_SUB_REPORT_ENC_STATE) {
                out.push_back(g);
            }
        }
        if (out.size() >= n) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
}

TEST_F(EncoderTest, RateReportWordMapAndZeroRates)
{
    g_now.store(9000000u);
    JbxvCodecSeamSetClock(TestClock);
    CfgSpec s;
    Created(s);
    // The first report of this index sets its base time.
    std::vector<Got> got = RateReports(1u);
    ASSERT_EQ(got.size(), 1u);
    InboxOf(TASKIDX_VSPC).Clear();
    ASSERT_EQ(Output(0u, 3u, ParamSets(0x21)), 0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(Output(0u, 0u, std::vector<uint8_t>(300u, 0x41)), 0);
    }
    g_now.store(9003000u);
    got = RateReports(1u);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].msg.usMsgID, VID_SUB_REPORT_ENC_STATE);
    ASSERT_EQ(got[0].data.size(), JBXV_ENC_RATE_REPORT_LEN);
    uint32_t w[32];
    std::memcpy(w, got[0].data.data(), sizeof w);
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(w[1], 2u);
    EXPECT_EQ(w[2], 17u);
    EXPECT_EQ(w[3], 60u);
    EXPECT_EQ(w[4], 1u);
    EXPECT_EQ(w[5], 30u);
    EXPECT_EQ(w[6], 2000000u);
    EXPECT_EQ(w[7], 2u);    // 5 frames in 3 s: 1.67 rounds to 2
    EXPECT_EQ(w[8], 4000u); // 12000 bits in 3 s
    EXPECT_EQ(w[9], 1280u);
    EXPECT_EQ(w[10], 720u);
    EXPECT_EQ(w[11], 6u); // every output, parameter sets included
    EXPECT_EQ(w[12], 3u);
    EXPECT_EQ(w[16], 1u);
    EXPECT_EQ(w[19], 5u); // parameter-set outputs are not sent
    EXPECT_EQ(w[24], 0u);

    // One tiny frame in 20 s rounds both rates to 0: the plug-in's figures stand in.
    InboxOf(TASKIDX_VSPC).Clear();
    ASSERT_EQ(Output(0u, 0u, std::vector<uint8_t>(1u, 0x41)), 0);
    g_now.store(9023000u);
    got = RateReports(1u);
    ASSERT_EQ(got.size(), 1u);
    std::memcpy(w, got[0].data.data(), sizeof w);
    EXPECT_EQ(w[7], 30u);
    EXPECT_EQ(w[8], 2000000u);
}

// ---- One image -----------------------------------------------------------------------------

struct Frame {
    tagVyraVideoCodecImgInfo header{};
};

void Image(uint32_t imgNo, uint32_t linkId, Frame &f)
{
    f.header.imageNo = imgNo;
    auto *rec = static_cast<JbxvImgMsgInfo *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIHEE, JBXV_IMG_MSG_LEN, "t", 1u));
    ASSERT_NE(rec, nullptr);
    std::memset(rec, 0, sizeof *rec);
    rec->imgNo = imgNo;
    rec->outputType = 8u;
    rec->imgHeader = &f.header;
    rec->osNodeId = linkId;
    rec->routeTime = JbxvCodecNow();
    SendAndWait(TASKIDX_VENCIMG, VIDEO_ENC_IMG, static_cast<uint16_t>(imgNo), reinterpret_cast<uintptr_t>(rec),
                JBXV_IMG_MSG_LEN);
}

TEST_F(EncoderTest, EveryRefusedImageIsReleasedOnceAndEncodedOnesAreKept)
{
    CfgSpec s;
    Created(s);
    JbxvEncMgnt *r = Rec(0u);
    struct Case {
        const char *name;
        uint32_t imgNo;
        uint32_t linkId;
        int pluginResult;
        uint32_t inputFr;
        uint32_t closeEnc;
        int releases;
        uint32_t discard, err;
    };
    const Case cases[] = {
        {"encoded", 40u, 700u, 0, 30u, 0u, 0, 0u, 0u},
        {"unknown image number", 41u, 700u, 0, 30u, 0u, 1, 0u, 0u},
        {"encoding closed", 40u, 700u, 0, 30u, 1u, 1, 0u, 0u},
        {"input rate 0", 40u, 700u, 0, 0u, 0u, 1, 0u, 0u},
        {"input rate 61", 40u, 700u, 0, 61u, 0u, 1, 0u, 0u},
        {"other node id", 40u, 701u, 0, 30u, 0u, 1, 0u, 0u},
        {"dropped", 40u, 700u, 0x11000001, 30u, 0u, 1, 1u, 0u},
        {"dropped too", 40u, 700u, 0x11000000, 30u, 0u, 1, 1u, 0u},
        {"skipped counts as an error", 40u, 700u, 8, 30u, 0u, 1, 0u, 1u},
        {"error", 40u, 700u, 0x20, 30u, 0u, 1, 0u, 1u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        r->config[kCfgInputFrmRate] = c.inputFr;
        JbxvCodecSeamSetCloseEnc(c.closeEnc);
        PluginSetResult(true, kSlot, kEncImage, c.pluginResult);
        uint32_t discard = JbxvAtomicLoad(r->stat.discard);
        uint32_t err = JbxvAtomicLoad(r->stat.err);
        int updates = Calls(kUpdateEnc);
        int encodes = Calls(kEncImage);
        ForgetReleases();
        Frame f;
        Image(c.imgNo, c.linkId, f);
        EXPECT_EQ(Releases(&f.header), c.releases);
        EXPECT_EQ(JbxvAtomicLoad(r->stat.discard) - discard, c.discard);
        EXPECT_EQ(JbxvAtomicLoad(r->stat.err) - err, c.err);
        bool reachedPlugin = c.imgNo == 40u && c.linkId == 700u && c.inputFr == 30u && c.closeEnc == 0u;
        EXPECT_EQ(Calls(kEncImage) - encodes, reachedPlugin ? 1 : 0);
        // The parameter update runs before every encode.
        EXPECT_EQ(Calls(kUpdateEnc) - updates, reachedPlugin ? 1 : 0);
        if (c.releases == 0) {
            // The plug-in owns the frame until it gives it back, even after a delete.
            Delete(0u);
            EXPECT_EQ(JBXV_EncReleaseInputBuffer(0, &f.header), 0);
            EXPECT_EQ(Releases(&f.header), 1);
            Created(s);
            r = Rec(0u);
        }
    }
    JbxvCodecSeamSetCloseEnc(0u);
}

TEST_F(EncoderTest, AuxiliaryDelayAndRefresh)
{
    g_now.store(7000000u);
    JbxvCodecSeamSetClock(TestClock);
    JBXV_CodecSetIsAuxDelay(1u);
    struct Case {
        const char *name;
        uint32_t stmType, inner, aux;
        uint32_t discarded;
    };
    const Case cases[] = {
        {"auxiliary stream", 1u, 0u, 1u, 119u},
        {"inner re-create", 1u, 1u, 1u, 0u},
        {"switch off", 1u, 0u, 0u, 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ForgetReleases();
        g_now.store(7000000u);
        JbxvCodecSeamSetClock(TestClock);
        JBXV_CodecSetIsAuxDelay(c.aux);
        CfgSpec s;
        s.stmType = c.stmType;
        s.innerReCreate = c.inner;
        Created(s);
        int encodes = Calls(kEncImage);
        std::vector<Frame> frames(120u);
        for (Frame &f : frames) {
            g_now.fetch_add(10u);
            Image(40u, 700u, f);
        }
        EXPECT_EQ(JbxvAtomicLoad(Rec(0u)->stat.discard), c.discarded);
        EXPECT_EQ(Calls(kEncImage) - encodes, static_cast<int>(120u - c.discarded));
        for (uint32_t i = 0; i < 120u; ++i) {
            EXPECT_EQ(Releases(&frames[i].header), i < c.discarded ? 1 : 0) << i;
        }
        TearDown();
    }
    SetUp();
}

TEST_F(EncoderTest, RefreshBitRateFloorsByCodecType)
{
    CfgSpec s;
    Created(s);
    JbxvEncMgnt *r = Rec(0u);
    OsSem *sem = JBXV_CodecGetEncSemByIdx(0u);
    const struct {
        uint32_t type, bitRate, kbps;
    } rows[] = {{1u, 9000u, 10u}, {2u, 9000u, 9u}, {0u, 9000u, 16u}, {1u, 9000000u, 8000u}, {4u, 9000000u, 9000u}};
    for (const auto &row : rows) {
        JBXV_sm_p(sem);
        uint32_t saved = r->codecType;
        r->codecType = row.type;
        r->config[kCfgEncBitRate] = row.bitRate;
        JBXV_CodecRefreshEncBrAndFr(r);
        EXPECT_EQ(r->encParams.encParam.bitRate, row.kbps) << row.type << " " << row.bitRate;
        r->codecType = saved;
        JBXV_sm_v(sem);
    }
}

// ---- Image route -----------------------------------------------------------------------------

TEST_F(EncoderTest, RouteByOutputType)
{
    // VENCIMG takes types 8, 13 and 15; with no encoder behind them each image comes back
    // released, which shows the record went through the task with its words.
    struct Case {
        uint32_t type;
        uint32_t routed;
    };
    const Case cases[] = {{8u, 1u}, {13u, 1u}, {15u, 1u}, {9u, 0u}, {14u, 0u}};
    const JbxvAiOutCounts start = JbxvImgSeamAiOutCounts(13u);
    for (const Case &c : cases) {
        Frame f;
        f.header.imageNo = 41u;
        f.header.colorDepth = 2u;
        f.header.graphOutIdx = 3u;
        int dummy = 0;
        f.header.buffer = &dummy;
        EXPECT_EQ(JBXV_IMG_ProcessOsOutputFrame(41u, 900u, c.type, &f.header), c.routed) << c.type;
        SendAndWait(TASKIDX_VENCIMG, 0x7E01u);
    }
    EXPECT_TRUE(Lines().Contains("output type is not supported. imgNo[41], enType[9]"));
    // An AI output frame of an output nobody connected: received, not sent.
    JbxvAiOutCounts ai = JbxvImgSeamAiOutCounts(13u);
    EXPECT_EQ(ai.received - start.received, 1u);
    EXPECT_EQ(ai.sent, start.sent);
    EXPECT_TRUE(Lines().Contains("aiOutEng[13] do not been connected"));
    EXPECT_EQ(JBXV_IMG_ProcessOsOutputFrame(41u, 900u, 8u, nullptr), 0u);
    Frame far;
    far.header.graphOutIdx = 7u; // AI engine 17
    far.header.colorDepth = 2u;
    EXPECT_EQ(JBXV_IMG_ProcessOsOutputFrame(41u, 900u, 14u, &far.header), 0u);
    EXPECT_TRUE(Lines().Contains("JbxvGetAiOutEngByVlinkIndex error, vlinkOutputIndex[7] aiOutEng[17]"));

    // The creation notice of a type-8 node reaches VCODEC as a node start.
    EXPECT_EQ(JBXV_CodecNotifyCreateEncCallBack(44u, 901u, 9), 0);
    EXPECT_EQ(JBXV_CodecNotifyCreateEncCallBack(44u, 901u, 8), 0);
    SendAndWait(TASKIDX_VCODEC, 0x7E02u);
    uint32_t img = 0u;
    ASSERT_TRUE(JbxvCodecSeamLinkMapFind(901u, &img));
    EXPECT_EQ(img, 44u);
}

TEST_F(EncoderTest, RoutedImageCarriesItsWords)
{
    CfgSpec s;
    Created(s);
    Frame f;
    f.header.imageNo = 40u;
    ASSERT_EQ(JBXV_IMG_ProcessOsOutputFrame(40u, 700u, 8u, &f.header), 1u);
    SendAndWait(TASKIDX_VENCIMG, 0x7E03u);
    EXPECT_EQ(Calls(kEncImage) >= 1, true);
    EXPECT_EQ(Releases(&f.header), 0);
    EXPECT_EQ(Rec(0u)->encParams.encParam.curImage, &f.header);
    EXPECT_EQ(JBXV_EncReleaseInputBuffer(0, &f.header), 0);
    EXPECT_EQ(Releases(&f.header), 1);
}

// ---- Encoded output ------------------------------------------------------------------------

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> v;
    for (const auto &p : parts) {
        v.insert(v.end(), p.begin(), p.end());
    }
    return v;
}

struct Sent {
    VyraVideoEncFrameHead head;
    std::vector<uint8_t> payload;
};

std::vector<Sent> SentFrames(size_t n)
{
    std::vector<Sent> out;
    for (const Got &g : InboxOf(TASKIDX_VSPS).WaitCount(n)) {
        EXPECT_EQ(g.msg.usMsgID, VYRA_VIDEO_MSG_ENC_FRAME);
        EXPECT_EQ(g.data.size(), g.msg.ulParam2);
        if (g.data.size() < VYRA_VIDEO_ENC_FRAME_HEAD_LEN) {
            continue;
        }
        Sent s;
        std::memcpy(&s.head, g.data.data(), sizeof s.head);
        s.payload.assign(g.data.begin() + VYRA_VIDEO_ENC_FRAME_HEAD_LEN, g.data.end());
        EXPECT_EQ(s.head.payloadLen, s.payload.size());
        out.push_back(std::move(s));
    }
    return out;
}

TEST_F(EncoderTest, H264FramesByteForByte)
{
    CfgSpec s;
    Created(s);
    const std::vector<uint8_t> ps = ParamSets(0x31);             // SPS 15 bytes, PPS 9 bytes
    const std::vector<uint8_t> idr4 = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
    const std::vector<uint8_t> idr3 = {0, 0, 1, 0x65, 0x88, 0x84, 0x21};
    // An I frame with a four-byte IDR start code: as it came.
    ASSERT_EQ(Output(0u, 2u, Cat({ps, idr4}), 0u, 77u), 0);
    // A three-byte one gains a zero byte.
    ASSERT_EQ(Output(0u, 2u, Cat({ps, idr3})), 0);
    // A parameter-set output is kept for the next I frame only; the one after is read from its head.
    const std::vector<uint8_t> saved = ParamSets(0x51);
    ASSERT_EQ(Output(0u, 3u, saved), 0);
    ASSERT_EQ(Output(0u, 2u, Cat({ps, idr4})), 0);
    ASSERT_EQ(Output(0u, 2u, Cat({ps, idr4})), 0);
    const std::vector<uint8_t> p = {0, 0, 0, 1, 0x41, 0x9A, 0x02};
    ASSERT_EQ(Output(0u, 0u, p, 0u, 78u), 0);
    std::vector<Sent> got = SentFrames(5u);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].payload, Cat({ps, idr4}));
    EXPECT_EQ(got[0].head.spsLen, 15u);
    EXPECT_EQ(got[0].head.ppsLen, 9u);
    EXPECT_EQ(got[0].head.frameSeq, 77u);
    EXPECT_EQ(got[0].head.encNo, 0u);
    EXPECT_EQ(got[1].payload, Cat({ps, {0}, idr3}));
    // The saved copy; the zero byte follows the IDR start code last read (three bytes).
    EXPECT_EQ(got[2].payload, Cat({saved, {0}, idr4}));
    EXPECT_EQ(got[3].payload, Cat({ps, idr4}));
    EXPECT_EQ(got[4].payload, p);
    EXPECT_EQ(got[4].head.spsLen, 0u);
    EXPECT_EQ(got[4].head.pacsiLen, 0u);
    // Time stamps advance by 90000 / 30 per frame.
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].head.timeStamp - got[i - 1].head.timeStamp, 3000u);
    }
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t *>(got[0].head.rsv1),
                                   reinterpret_cast<uint8_t *>(got[0].head.rsv1) + sizeof got[0].head.rsv1),
              std::vector<uint8_t>(sizeof got[0].head.rsv1, 0u));

    // Refused: frame type 1; saved parameter sets longer than the I frame; an SPS of 48 bytes.
    InboxOf(TASKIDX_VSPS).Clear();
    EXPECT_EQ(Output(0u, 1u, p), 1);
    EXPECT_TRUE(Lines().Contains("EncIdx[0] Send Stm FrmType[1] is Invalid"));
    ASSERT_EQ(Output(0u, 3u, ParamSets(0x61, 30u, 20u)), 0);
    EXPECT_EQ(Output(0u, 2u, std::vector<uint8_t>(30u, 0x01)), 1);
    EXPECT_TRUE(Lines().Contains("channelID[0] IDR Info is inValid!"));
    EXPECT_EQ(Output(0u, 2u, Cat({ParamSets(0x71, 43u, 4u), idr4})), 1);
    SendAndWait(TASKIDX_VCODEC, 0x7E04u);
    EXPECT_TRUE(InboxOf(TASKIDX_VSPS).Items().empty());
}

TEST_F(EncoderTest, ScalableH264PacsiAndLayoutSei)
{
    CfgSpec s;
    s.isSvc = 1u;
    Created(s);
    const std::vector<uint8_t> ps = ParamSets(0x31);
    const std::vector<uint8_t> idr4 = {0, 0, 0, 1, 0x65, 0x88};
    const std::vector<uint8_t> p = {0, 0, 0, 1, 0x41, 0x9A};
    ASSERT_EQ(Output(0u, 2u, Cat({ps, idr4})), 0); // counter 0: PACSI with the SEI
    ASSERT_EQ(Output(0u, 0u, p, 2u), 0);            // counter 1, layer 2
    ASSERT_EQ(Output(0u, 0u, p, 0u), 0);            // counter 2, other
    std::vector<Sent> got = SentFrames(3u);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].head.pacsiLen, 58u);
    const std::vector<uint8_t> pacsiI = {0, 0, 0, 1, 0x7E, 0xC0, 0x80, 0x07, 0x22, 0x00, 0x00};
    const std::vector<uint8_t> sei = {0x00, 0x2D, 0x06, 0x05, 0x2A, 0x13, 0x9F, 0xB1, 0xA9, 0x44, 0x6A,
                                      0x4D, 0xEC, 0x8C, 0xBF, 0x65, 0xB1, 0xE1, 0x2D, 0x2C, 0xFD, 0x01,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10};
    // 1280x720 coded and shown, 1500000 bit/s of the layer, frame-rate index 32 for 30 fps.
    const std::vector<uint8_t> layer = {0x05, 0x00, 0x02, 0xD0, 0x05, 0x00, 0x02, 0xD0,
                                        0x00, 0x16, 0xE3, 0x60, 0x20, 0x00, 0x00, 0x00};
    EXPECT_EQ(got[0].payload, Cat({pacsiI, sei, layer, ps, idr4}));
    EXPECT_EQ(got[1].head.pacsiLen, 11u);
    EXPECT_EQ(std::vector<uint8_t>(got[1].payload.begin(), got[1].payload.begin() + 11),
              (std::vector<uint8_t>{0, 0, 0, 1, 0x1E, 0x80, 0x80, 0x4F, 0x22, 0x00, 0x01}));
    EXPECT_EQ(std::vector<uint8_t>(got[2].payload.begin(), got[2].payload.begin() + 11),
              (std::vector<uint8_t>{0, 0, 0, 1, 0x5E, 0x80, 0x80, 0x07, 0x22, 0x00, 0x02}));

    // At 30 fps the SEI comes back with every 300th PACSI.
    InboxOf(TASKIDX_VSPS).Clear();
    for (int i = 3; i <= 300; ++i) {
        ASSERT_EQ(Output(0u, 0u, p, 0u), 0);
        // The pool holds 64 frames: let the test VSPS give each back before the next.
        ASSERT_EQ(InboxOf(TASKIDX_VSPS).WaitCount(static_cast<size_t>(i - 2)).size(), static_cast<size_t>(i - 2));
    }
    got = SentFrames(298u);
    ASSERT_EQ(got.size(), 298u);
    for (size_t i = 0; i + 1 < got.size(); ++i) {
        EXPECT_EQ(got[i].head.pacsiLen, 11u) << i;
    }
    EXPECT_EQ(got.back().head.pacsiLen, 58u);
}

TEST_F(EncoderTest, H265H263AndMjpegOutputs)
{
    CfgSpec s;
    Created(s);
    auto nal = [](uint8_t type, size_t body, uint8_t fill) {
        std::vector<uint8_t> v = {0, 0, 0, 1, static_cast<uint8_t>(type << 1), 0x01};
        v.insert(v.end(), body, fill);
        return v;
    };
    const std::vector<uint8_t> vps = nal(32u, 10u, 0x0C);
    const std::vector<uint8_t> sps = nal(33u, 20u, 0x0D);
    const std::vector<uint8_t> pps = nal(34u, 4u, 0x0E);
    const std::vector<uint8_t> idr = nal(19u, 9u, 0xAF);
    ASSERT_EQ(Output(0u, 2u, Cat({vps, sps, pps, idr}), 0u, 5u, JBXV_CodecH265EncOutPutStream), 0);
    const std::vector<uint8_t> p = nal(1u, 7u, 0x77);
    ASSERT_EQ(Output(0u, 0u, p, 3u, 6u, JBXV_CodecH265EncOutPutStream), 0);
    std::vector<Sent> got = SentFrames(2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, Cat({vps, sps, pps, idr}));
    EXPECT_EQ(got[0].head.vpsLen, 16u);
    EXPECT_EQ(got[0].head.spsLen, 26u);
    EXPECT_EQ(got[0].head.ppsLen, 10u);
    EXPECT_EQ(got[1].payload, p);
    EXPECT_EQ(got[1].head.temporalLayer, 3u);
    EXPECT_EQ(got[1].head.frameSeq, 6u);
    // A 64-byte VPS does not fit its store; a parameter-set output has no H.265 branch.
    InboxOf(TASKIDX_VSPS).Clear();
    EXPECT_EQ(Output(0u, 2u, Cat({nal(32u, 58u, 1u), sps, pps, idr}), 0u, 0u, JBXV_CodecH265EncOutPutStream), 1);
    EXPECT_TRUE(Lines().Contains("vpsLens (64) exceeds the limit (JBXV_CODEC_VPS_H265_MAX)(63)!"));
    EXPECT_EQ(Output(0u, 3u, vps, 0u, 0u, JBXV_CodecH265EncOutPutStream), 1);

    // H.263: a packet record of three segments.
    auto h263 = [](uint32_t count, const std::vector<uint16_t> &bits, const std::vector<uint8_t> &data) {
        std::vector<uint8_t> v(16u + 2u * count + data.size(), 0u);
        uint32_t len = static_cast<uint32_t>(data.size());
        std::memcpy(v.data(), &len, 4);
        std::memcpy(v.data() + 8, &count, 4);
        v[12] = 1u;
        v[13] = 2u;
        for (size_t i = 0; i < bits.size() && i < count; ++i) {
            std::memcpy(v.data() + 16 + 2 * i, &bits[i], 2);
        }
        std::memcpy(v.data() + 16 + 2 * count, data.data(), data.size());
        return v;
    };
    const std::vector<uint8_t> data(45u, 0x5A);
    ASSERT_EQ(Output(0u, 0u, h263(3u, {100u, 200u, 57u}, data), 0u, 0u, JBXV_CodecH263EncOutPutStream), 0);
    std::vector<Got> raw = InboxOf(TASKIDX_VSPS).WaitCount(1);
    ASSERT_EQ(raw.size(), 1u);
    ASSERT_EQ(raw[0].data.size(), VYRA_VIDEO_H263_HEAD_LEN + data.size());
    VyraVideoH263FrameHead h{};
    std::memcpy(&h, raw[0].data.data(), sizeof h);
    EXPECT_EQ(h.dataLen, 45u);
    EXPECT_EQ(h.segCount, 3u);
    EXPECT_EQ(h.flag0, 1u);
    EXPECT_EQ(h.flag1, 2u);
    EXPECT_EQ(h.one0, 1u);
    EXPECT_EQ(h.one1, 1u);
    EXPECT_EQ(h.seg[0].endBits, 100u);
    EXPECT_EQ(h.seg[1].endBits, 300u);
    EXPECT_EQ(h.seg[2].endBits, 357u);
    EXPECT_EQ(h.seg[0].bytes, 13u);
    EXPECT_EQ(h.seg[2].bytes, 8u);
    EXPECT_EQ(std::vector<uint8_t>(raw[0].data.begin() + VYRA_VIDEO_H263_HEAD_LEN, raw[0].data.end()), data);
    EXPECT_EQ(Output(0u, 0u, h263(2049u, {}, data), 0u, 0u, JBXV_CodecH263EncOutPutStream), 1);

    // MJPEG goes to the switch task in a type-8 buffer; one byte over its size is refused.
    ASSERT_EQ(Output(0u, 0u, std::vector<uint8_t>(VYRA_VIDEO_MJPEG_FRAME_LEN, 0xD8), 0u, 0u,
                     JBXV_CodecMjpegEncOutPutStream),
              0);
    std::vector<Got> sw = InboxOf(TASKIDX_SWHV).WaitCount(1);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].msg.usMsgID, 0x8012u);
    EXPECT_EQ(sw[0].msg.ulParam2, VYRA_VIDEO_MJPEG_FRAME_LEN);
    EXPECT_EQ(Output(0u, 0u, std::vector<uint8_t>(VYRA_VIDEO_MJPEG_FRAME_LEN + 1u, 0xD8), 0u, 0u,
                     JBXV_CodecMjpegEncOutPutStream),
              1);
}

TEST_F(EncoderTest, RawStreamDumpsKeepTheirNamesInTheLogFolder)
{
    CfgSpec s;
    Created(s);
    vyra::test::TempDir dir;
    JbxvCodecSeamSetDumpDir(dir.path().c_str());
    JbxvCodecSeamSetSaveEncStm(1u);
    const std::vector<uint8_t> p = {0, 0, 0, 1, 0x41, 0x9A, 0x07};
    ASSERT_EQ(Output(0u, 0u, p), 0);
    ASSERT_EQ(Output(0u, 0u, p), 0);
    JbxvCodecSeamSetSaveEncStm(0u);
    JbxvCodecSeamSetDumpDir(nullptr);
    (void)SentFrames(2u);
    std::ifstream in(dir.path() + "/jbxv_encstm_chn_0.264", std::ios::binary);
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, Cat({p, p}));
    EXPECT_EQ(JBXV_CodecSaveRawStm(nullptr, 3, 1u, 0u, 0u), 1);
}

TEST_F(EncoderTest, BucketsSaturateAndTheStepCounterResets)
{
    CfgSpec s;
    Created(s);
    JbxvEncMgnt *r = Rec(0u);
    OsSem *sem = JBXV_CodecGetEncSemByIdx(0u);
    JBXV_sm_p(sem);
    r->rc.slHisRealBuff = 2147483647 - 8;
    JBXV_sm_v(sem);
    JbxvCodecEncAddBits(r, 80u);
    EXPECT_EQ(r->rc.slHisRealBuff, 2147483647);
    JbxvCodecEncAddBits(r, 80u);
    EXPECT_EQ(r->rc.slHisRealBuff, 2147483647);
    // A P frame resets the index's create counter, so the next create starts one step in.
    ASSERT_EQ(Output(0u, 0u, {0, 0, 0, 1, 0x41, 0x01}), 0);
    (void)SentFrames(1u);
    Delete(0u);
    Create(s);
    EXPECT_EQ(Rec(0u)->timeStamp, 3000u);
}

}  // namespace encoder_pipeline
}  // namespace codec_task_test

namespace codec_task_test {
namespace ai_output {

using encoder_pipeline::Frame;

std::mutex g_lock;
std::map<const void *, int> g_released;

int Release(uint32_t, void *frame)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_released[frame];
    return 0;
}

int ReleasedTimes(const void *frame)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_released.find(frame);
    return it == g_released.end() ? 0 : it->second;
}

bool WaitReleased(const void *frame)
{
    for (int i = 0; i < 30000 && ReleasedTimes(frame) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ReleasedTimes(frame) == 1;
}

// A platform buffer object with a native handle: 16 bytes of description.
const uint8_t kDescription[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const void *NativeHandle(const void *, uint32_t *size)
{
    *size = sizeof kDescription;
    return kDescription;
}

void Vimg(uint16_t id, uint16_t sub, uintptr_t p1)
{
    JBXV_S_MESSAGE m{};
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = p1;
    JBXV_IMG_MsgHandle(&m);
}

void ConnectReq(uint32_t connect, uint32_t engine, uint32_t queue)
{
    auto *r = static_cast<uint32_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_AI_CONNECT_LEN, "t", 1u));
    const uint32_t words[6] = {connect, 61u, 4u, 2u, engine, queue};
    std::memcpy(r, words, sizeof words);
    Vimg(JBXV_IMG_SET_AI_PORT_CONNECT_STATE, 0u, reinterpret_cast<uintptr_t>(r));
}

class AiOutputTest : public CodecTaskTest {
protected:
    void SetUp() override
    {
        CodecTaskTest::SetUp();
        std::string name = "vimgai" + std::to_string(getpid());
        ASSERT_NE(OsShmAdvancedQueueServerInit(name.c_str()), nullptr);
        OsShmQueueDesc desc{};
        desc.sizeClass = 0u;
        desc.count = 4u;
        ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue_), 0);
        ASSERT_EQ(OsShmAdvancedInitQueue(queue_, "owner"), 0);
        // The consumer's side opens the queue for writing.
        ASSERT_EQ(OsShmAdvancedActivateQueue(queue_, 1u), 0);
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_released.clear();
        }
        VideoOsVideoSeamTable().encReleaseBuffer = Release;
        JbxvImgSeamSetNativeHandle(NativeHandle);
    }
    void TearDown() override
    {
        if (HasFailure() && getenv("ENC_TEST_DUMP") != nullptr) {
            for (const std::string &l : Lines().Lines()) {
                fprintf(stderr, "LINE: %s\n", l.c_str());
            }
        }
        JbxvImgSeamSetNativeHandle(nullptr);
        VideoOsVideoSeamTable().encReleaseBuffer = nullptr;
        (void)OsShmAdvancedQueueDeinit(nullptr);
        CodecTaskTest::TearDown();
    }
    uint32_t queue_ = 0u;
};

TEST_F(AiOutputTest, FramesInFlightComeBackOnceAndTeardownWaitsForTheReturnTask)
{
    constexpr uint32_t kEngine = 13u; // graph output index 3
    int object = 0;
    Frame f[2];
    for (Frame &x : f) {
        x.header.colorDepth = 2u;
        x.header.graphOutIdx = 3u;
        x.header.width = 64u;
        x.header.height = 32u;
        x.header.buffer = &object;
    }
    // Not connected yet: refused.
    EXPECT_EQ(JBXV_IMG_ProcessOsOutputFrame(61u, 900u, 14u, &f[0].header), 0u);
    ConnectReq(1u, kEngine, queue_);
    ASSERT_TRUE(JbxvImgSeamAiReturnRunning(kEngine));
    // A second connect to the same queue changes nothing; its buffer still comes back.
    ConnectReq(1u, kEngine, queue_);
    EXPECT_TRUE(Lines().Contains("set eptz ai connect error, outEngNo[13] is already connected"));
    // This platform's buffers carry no native handle: counted received, not sent.
    JbxvImgSeamSetNativeHandle(nullptr);
    JbxvAiOutCounts plain = JbxvImgSeamAiOutCounts(kEngine);
    EXPECT_EQ(JBXV_IMG_ProcessOsOutputFrame(61u, 900u, 14u, &f[0].header), 0u);
    EXPECT_TRUE(Lines().Contains("buffer is NULL!"));
    EXPECT_EQ(JbxvImgSeamAiOutCounts(kEngine).received - plain.received, 1u);
    EXPECT_EQ(JbxvImgSeamAiOutCounts(kEngine).sent, plain.sent);
    JbxvImgSeamSetNativeHandle(NativeHandle);
    JbxvAiOutCounts before = JbxvImgSeamAiOutCounts(kEngine);
    ASSERT_EQ(JBXV_IMG_ProcessOsOutputFrame(61u, 900u, 14u, &f[0].header), 1u);
    ASSERT_EQ(JBXV_IMG_ProcessOsOutputFrame(61u, 900u, 14u, &f[1].header), 1u);
    EXPECT_EQ(JbxvImgSeamAiOutCounts(kEngine).sent - before.sent, 2u);
    EXPECT_EQ(JbxvImgSeamAiInFlight(kEngine), 2u);

    // The consumer reads both, gives the first back (state 2) and keeps the second.
    QueueBuffer *got[4] = {};
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(queue_, 0u, got, 4u), 2u);
    uint32_t w[10];
    std::memcpy(w, got[0]->data, sizeof w);
    EXPECT_EQ(w[0], 16u);
    EXPECT_EQ(w[6], 1u);
    EXPECT_EQ(got[0]->data[28], 1u);
    EXPECT_EQ(w[8], 64u * 32u * 3u / 2u);
    EXPECT_EQ(got[0]->len, 56u);
    EXPECT_EQ(std::memcmp(got[0]->data + 40, kDescription, sizeof kDescription), 0);
    uint32_t state = 2u;
    std::memcpy(got[0]->data + 24, &state, 4);
    ASSERT_EQ(OsShmAdvancedMemFreeBuffer(got[0]), 0);
    EXPECT_TRUE(WaitReleased(&f[0].header));
    EXPECT_EQ(ReleasedTimes(&f[1].header), 0);

    // The consumer puts the second back unread; the teardown while connected ends the return
    // task first, then hands every buffer back with its frame.
    ASSERT_EQ(OsShmAdvancedMemFreeBuffer(got[1]), 0);
    Vimg(JBXV_IMG_DESTROY_QUEUE_HANDLE, static_cast<uint16_t>(kEngine), queue_);
    EXPECT_FALSE(JbxvImgSeamAiReturnRunning(kEngine));
    EXPECT_TRUE(Lines().Contains("connect state error queue"));
    EXPECT_EQ(ReleasedTimes(&f[0].header), 1);
    EXPECT_EQ(ReleasedTimes(&f[1].header), 1);
    EXPECT_EQ(JbxvImgSeamAiInFlight(kEngine), 0u);
    EXPECT_EQ(JBXV_IMG_ProcessOsOutputFrame(61u, 900u, 14u, &f[0].header), 0u);
}

}  // namespace ai_output
}  // namespace codec_task_test
