// Decoder creation, update, pause and deletion through main control, seen at the test task in
// VSPC's place: the 200-byte configuration on every CPU of the decoder's list with the CPU at its
// place, a ready port updated instead of created again, the two 80-byte records, the switch told
// of a decoder stream's protocol, and every failed send giving its buffer back.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "buffer_queue_internal.h"
#include "conf_fixture.h"
#include "conf_internal.h"
#include "jbxv_codec_ctrl.h"
#include "master_test_support.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace conf_test {
namespace {

using video_master_test::Lines;
using DecWords = std::map<uint32_t, uint32_t>;

constexpr uint32_t kStm = 5u;

void ExpectDecRecord(const std::vector<uint8_t> &bytes, size_t len, const DecWords &words)
{
    ASSERT_EQ(bytes.size(), len);
    for (size_t off = 0; off < len; off += 4u) {
        uint32_t w = 0u;
        std::memcpy(&w, bytes.data() + off, 4u);
        const auto it = words.find(static_cast<uint32_t>(off));
        EXPECT_EQ(w, it != words.end() ? it->second : 0u) << "offset " << off;
    }
}

// Decoder stream 5 on port 5: H.264 1080p30 over channel 9, payload 106, on the given CPUs (the
// H.263 payload 34 and H.265 main profile as the port's reset leaves them).
JbxvDecPortInfo *PrepareDecoder(std::initializer_list<uint32_t> cpus)
{
    JBXV_StmDec_Initial(kStm);
    JBXV_Dec_Initial(kStm);
    JBXV_Stm_SetEnableIcon(kStm, 1u);
    JbxvStmDecInfo *s = JBXV_StmDec_GetStmInfoPtr(kStm);
    s->ChannelNo = 9u;
    s->Protocol = 2u;
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(kStm);
    p->ulStreamNo = kStm;
    p->ulStmType = 0u;
    p->RfcNum = 1u;
    p->SecCap = 6u;
    p->H264PT = 106u;
    p->H264Profile = 100u;
    p->cfgBitRate = 4000000u;
    p->createdFmt = JbxvFmtGroup{57u, 0u, 0u, 30u, 4000000u};
    p->realColorGamut = 1u;
    p->outputMode = 2u;
    p->ulImageType = 158u; // the decoder input's image number and the OS port that shows it
    p->OsDecPort = 26u;
    p->pstDecCpuIdArr.actualIndex = 0u;
    for (uint32_t c : cpus) {
        p->pstDecCpuIdArr.cpuId[p->pstDecCpuIdArr.actualIndex++] = c;
    }
    JBXV_StmDec_GetStmCfgInfoPtr(kStm)->DecPortNo = static_cast<int32_t>(kStm);
    return p;
}

std::vector<video_master_test::Received> VspcSince(size_t *seen)
{
    Barrier(TASKIDX_VSPC);
    std::vector<video_master_test::Received> out;
    const std::vector<video_master_test::Received> all = Inbox(TASKIDX_VSPC).WaitCount(0u);
    for (size_t i = *seen; i < all.size(); ++i) {
        if (all[i].parsed.usMsgID >= 0x6000u && all[i].parsed.usMsgID <= 0x600bu) {
            out.push_back(all[i]);
        }
    }
    *seen = all.size();
    return out;
}

TEST_F(ConfTest, DecoderCreatedOnEveryCpuOfItsListAndUpdatedWhenReady)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    PrepareDecoder({local, local});
    size_t seen = Inbox(TASKIDX_VSPC).Size();
    ASSERT_EQ(JBXV_MC_CreateOneDec(kStm, 1u), 0u);
    std::vector<video_master_test::Received> got = VspcSince(&seen);
    ASSERT_EQ(got.size(), 2u); // one create per CPU of the list
    const DecWords words{{0u, kStm},   {4u, kStm},       {8u, 9u},     {12u, 5u},        {16u, 5u},   {24u, 1u},
                      {44u, 2u},    {48u, 106u},      {60u, 57u},   {64u, 30u},       {68u, 4000000u}, {76u, 34u},
                      {80u, 1920u}, {84u, 1080u},     {96u, 6u},    {100u, 1u},       {104u, 100u}, {108u, 1u},
                      {128u, JBXV_GetConfType()}, {132u, 1u}, {140u, 158u}, {164u, 2u}, {168u, 26u}, {172u, local},
                      {180u, JBXV_GetDecIFrameInterval()}, {188u, 1u}};
    for (const auto &g : got) {
        EXPECT_EQ(g.parsed.usMsgID, 0x6001u);
        EXPECT_EQ(g.parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
        ExpectDecRecord(g.data, 200u, words);
        EXPECT_EQ(g.data[188], 1u); // the creation flag, one byte
    }
    EXPECT_TRUE(Lines().Contains("---------- JBXV_MC_CreateOneDec decPortNo 5 ----------"));
    // A ready port is updated, never created twice.
    JBXV_Dec_SetReady(kStm, 1u);
    ASSERT_EQ(JBXV_MC_CreateOneDec(kStm, 0u), 0u);
    got = VspcSince(&seen);
    ASSERT_EQ(got.size(), 2u);
    for (const auto &g : got) {
        EXPECT_EQ(g.parsed.usMsgID, 0x600bu);
        EXPECT_EQ(g.data[188], 0u);
    }
    EXPECT_TRUE(Lines().Contains("succeed to send update dec 5 msg to VSCTL."));
    // An empty list sends nothing and succeeds.
    JBXV_Dec_SetReady(kStm, 0u);
    PrepareDecoder({});
    EXPECT_EQ(JBXV_MC_CreateOneDec(kStm, 0u), 0u);
    EXPECT_TRUE(VspcSince(&seen).empty());
    // Refusals in their order.
    EXPECT_EQ(JBXV_MC_CreateOneDec(28u, 0u), 0x70000665u);
    JbxvDecPortInfo *p = PrepareDecoder({local});
    p->pstDecCpuIdArr.actualIndex = 17u;
    EXPECT_EQ(JBXV_MC_CreateOneDec(kStm, 0u), 0x70000670u);
    EXPECT_TRUE(Lines().Contains("pstDecPortInfo->stDecCpuIdArr.actualIndex (17) exceeds the limit ((16) + 1)(17)!"));
    PrepareDecoder({7u});
    EXPECT_EQ(JBXV_MC_CreateOneDec(kStm, 0u), 0x70000670u);
    EXPECT_TRUE(VspcSince(&seen).empty());
}

TEST_F(ConfTest, DecoderDeleteAndPauseRecordsAndTheirChecks)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    PrepareDecoder({local});
    size_t seen = Inbox(TASKIDX_VSPC).Size();
    EXPECT_EQ(JBXV_McCodec_DeleteDec(kStm, 1u), 1u); // not ready
    EXPECT_TRUE(Lines().Contains("DecPotNo(5) is not ready."));
    EXPECT_EQ(JBXV_MC_PauseDec(kStm), 0x70000624u);
    EXPECT_EQ(JBXV_MC_PauseDec(28u), 0x70000621u);
    JBXV_Stm_SetEnableIcon(kStm, 0u);
    EXPECT_EQ(JBXV_MC_PauseDec(kStm), 0x70000622u);
    JBXV_Stm_SetEnableIcon(kStm, 1u);
    JBXV_Dec_SetReady(kStm, 1u);
    ASSERT_EQ(JBXV_McCodec_DeleteDec(kStm, 1u), 0u);
    ASSERT_EQ(JBXV_MC_PauseDec(kStm), 0u);
    const std::vector<video_master_test::Received> got = VspcSince(&seen);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].parsed.usMsgID, 0x6003u);
    std::vector<uint8_t> del(80u, 0u);
    del[0] = static_cast<uint8_t>(kStm);
    del[52] = 1u;
    EXPECT_EQ(got[0].data, del);
    EXPECT_EQ(got[1].parsed.usMsgID, 0x6004u);
    std::vector<uint8_t> pause(80u, 0u);
    pause[0] = static_cast<uint8_t>(kStm);
    EXPECT_EQ(got[1].data, pause);
    EXPECT_TRUE(Lines().Contains("succeed to send pause dec 5 msg to VSCTL."));
    JBXV_Dec_SetReady(kStm, 0u);
}

TEST_F(ConfTest, DecoderSendsThatFailGiveTheirBufferBack)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    PrepareDecoder({local, local});
    JBXV_Dec_SetReady(kStm, 0u);
    JbxvConfSeamSetRecordSend([](uint32_t, uint16_t, void *, uint32_t) { return 1; });
    const uint32_t out = PoolOutstanding(JBXV_BUFFER_QMSG);
    EXPECT_EQ(JBXV_McCodec_CreateDec(kStm, 0u), 1u);
    EXPECT_EQ(PoolOutstanding(JBXV_BUFFER_QMSG), out);
    JBXV_Dec_SetReady(kStm, 1u);
    EXPECT_EQ(JbxvMcCodecUpdateDec(kStm), 1u);
    EXPECT_EQ(JBXV_McCodec_DeleteDec(kStm, 0u), 1u);
    EXPECT_EQ(JBXV_MC_PauseDec(kStm), 1u);
    EXPECT_EQ(PoolOutstanding(JBXV_BUFFER_QMSG), out);
    JbxvConfSeamSetRecordSend(nullptr);
    JBXV_Dec_SetReady(kStm, 0u);
}

TEST_F(ConfTest, TheSwitchHearsADecoderStreamsProtocolPacked)
{
    PrepareDecoder({});
    const size_t before = Inbox(TASKIDX_SWHV).Size();
    ASSERT_EQ(JBXV_McConfDoModifySwhvDecVidPT(7u, 0u, 3u, 127u), 0u);
    ASSERT_EQ(JBXV_McConfSetSwhvDecProto(kStm), 0u);
    EXPECT_EQ(JBXV_McConfSetSwhvDecProto(255u), 1u);
    Barrier(TASKIDX_SWHV);
    const std::vector<video_master_test::Received> all = Inbox(TASKIDX_SWHV).WaitCount(0u);
    std::vector<JBXV_S_MESSAGE> got;
    for (size_t i = before; i < all.size(); ++i) {
        if (all[i].parsed.usMsgID == 0x800cu) {
            got.push_back(all[i].parsed);
        }
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].usSubMsgID, 7u);
    EXPECT_EQ(got[0].ulParam1, 0u | (3u << 8) | (127u << 16));
    EXPECT_EQ(got[0].ulParam2, 0u);
    EXPECT_EQ(got[0].ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
    EXPECT_EQ(got[1].usSubMsgID, kStm);
    EXPECT_EQ(got[1].ulParam1, 1u | (0u << 8) | (2u << 16));
    EXPECT_TRUE(Lines().Contains("Send SWITCH_MSG_MODIFY_DEC_VID_PT success! isLocOrRem = 0, strmNo = 7, coderId = 3, "
                                 "vidPT = 127"));
}

TEST_F(ConfTest, DeletingADecoderStreamWithTheReCreateFlagKeepsItsRecordsAndRoute)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    const struct {
        uint32_t flag;
        bool kept;
    } rows[] = {{1u, true}, {0u, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.flag);
        PrepareDecoder({local});
        JBXV_Dec_SetReady(kStm, 1u);
        Inbox(TASKIDX_SWHV).Clear();
        size_t seen = Inbox(TASKIDX_VSPC).Size();
        ASSERT_EQ(JBXV_MC_DeleteDec(kStm, r.flag), 0u);
        const std::vector<video_master_test::Received> got = VspcSince(&seen);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].parsed.usMsgID, 0x6003u);
        EXPECT_EQ(got[0].data[52], static_cast<uint8_t>(r.flag));
        EXPECT_EQ(JBXV_Dec_IsReady(kStm), 0u);
        EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(kStm)->ChannelNo == 9u, r.kept);
        EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(kStm)->ulStreamNo == kStm, r.kept);
        // The remote receive route, closed through main control unless the stream is kept.
        const std::vector<conf_test::SwitchRouteDel> closed =
            r.kept ? std::vector<conf_test::SwitchRouteDel>{} : std::vector<conf_test::SwitchRouteDel>{{kStm, 1u, 0u}};
        EXPECT_EQ(conf_test::SwitchRouteDeletes(), closed);
        EXPECT_TRUE(Lines().Contains("---------- after JBXV_Dec_SetReady decPortNo 5----------"));
    }
    // The checks in their order.
    EXPECT_EQ(JBXV_MC_DeleteDec(28u, 0u), 0x70000621u);
    PrepareDecoder({local});
    JBXV_Stm_SetEnableIcon(kStm, 0u);
    EXPECT_EQ(JBXV_MC_DeleteDec(kStm, 0u), 0x70000622u);
    JBXV_Stm_SetEnableIcon(kStm, 1u);
    EXPECT_EQ(JBXV_MC_DeleteDec(kStm, 0u), 0x70000624u); // port not ready
}

std::vector<uint32_t> g_oneStm;

TEST_F(ConfTest, PortInformationUpdateAndReCreationOfADecoderStream)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    PrepareDecoder({});
    JbxvStmDecInfo *s = JBXV_StmDec_GetStmInfoPtr(kStm);
    s->stDecParams.eCodecType = 1u;
    s->stDecParams.uiPayloadType = 107u;
    s->stDecParams.uiMaxWidth = 1280u;
    s->stDecParams.uiMaxHeight = 720u;
    s->pstDecCpuIdArr.cpuId[0] = local;
    s->pstDecCpuIdArr.cpuId[1] = local;
    s->pstDecCpuIdArr.actualIndex = 2u;
    s->ulOsDecPort = 27u; // as the input/output logic's start parameters left it
    ASSERT_EQ(JBXV_SetDecPortInfo(kStm), 0u);
    const JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(kStm);
    // The port takes the stream's fields as its adaptation leaves them.
    EXPECT_EQ(p->ulStreamNo, kStm);
    EXPECT_EQ(p->H264PT, s->H264PT);
    EXPECT_EQ(p->SecCap, s->SecCap);
    EXPECT_EQ(p->RfcNum, s->RfcNum);
    EXPECT_EQ(p->cfgFmt.width, 1280u);
    EXPECT_EQ(p->cfgFmt.format, JBXV_CodecGetFormatByWH(1280u, 720u));
    EXPECT_EQ(p->createdFmt.format, p->cfgFmt.format);
    EXPECT_EQ(p->cfgFmt.frameRate, s->FrameRate != 0u ? s->FrameRate : 1u);
    EXPECT_EQ(p->ulImageType, JBXV_StmDec_GetImageType(kStm));
    EXPECT_EQ(p->OsDecPort, 27u);
    EXPECT_EQ(p->pstDecCpuIdArr.actualIndex, 2u);
    EXPECT_EQ(JBXV_SetDecPortInfo(28u), 0x70000632u);
    s->pstDecCpuIdArr.actualIndex = 17u;
    EXPECT_EQ(JBXV_SetDecPortInfo(kStm), 0x70000635u);
    EXPECT_TRUE(Lines().Contains("invalid actualIndex [17]"));
    s->pstDecCpuIdArr.actualIndex = 2u;

    // Not ready: no re-creation.
    EXPECT_EQ(JBXV_McDealDecReCreate(kStm, 1u), 0x70000693u);
    EXPECT_EQ(JBXV_McDealDecReCreate(28u, 1u), 0x70000691u);
    // Ready, not full: an update on every CPU and the switch told the protocol.
    JBXV_Dec_SetReady(kStm, 1u);
    size_t seen = Inbox(TASKIDX_VSPC).Size();
    const size_t swhv = Inbox(TASKIDX_SWHV).Size();
    ASSERT_EQ(JBXV_McDealDecReCreate(kStm, 0u), 0u);
    std::vector<video_master_test::Received> got = VspcSince(&seen);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].parsed.usMsgID, 0x600bu);
    Barrier(TASKIDX_SWHV);
    EXPECT_EQ(Inbox(TASKIDX_SWHV).Size(), swhv + 2u); // the 0x800c and the barrier
    // Full: deleted keeping its records, then brought into service again by main control.
    g_oneStm.clear();
    VideoConfSeamNeighbours().mcDealDecOneStm = [](uint32_t stm, uint32_t inner, uint32_t) {
        g_oneStm.push_back(stm * 10u + inner);
        return 0u;
    };
    ASSERT_EQ(JBXV_McDealDecReCreate(kStm, 1u), 0u);
    got = VspcSince(&seen);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].parsed.usMsgID, 0x6003u);
    EXPECT_EQ(got[0].data[52], 1u);
    EXPECT_EQ(g_oneStm, std::vector<uint32_t>{kStm * 10u + 1u});
    EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(kStm)->ulStreamNo, kStm); // kept
    // Main control cannot bring it back: the creation's code.
    JBXV_Dec_SetReady(kStm, 1u);
    VideoConfSeamNeighbours().mcDealDecOneStm = [](uint32_t, uint32_t, uint32_t) { return 1u; };
    EXPECT_EQ(JBXV_McDealDecReCreate(kStm, 1u), 0x70000696u);
    (void)VspcSince(&seen);
    JBXV_Dec_SetReady(kStm, 0u);
}

std::vector<std::string> g_loopSteps;

// A decoder stream in the local loop of a scalable-coding conference gives the loop up (closed,
// then the client told) before its decoder is deleted or updated; a failure of either step is
// logged and the work goes on; any other stream leaves the loop alone.
TEST_F(ConfTest, ScalableConferenceLocalLoopClosedBeforeDeleteOrUpdate)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    static uint32_t closeRc = 0u;
    static uint32_t stopRc = 0u;
    static uint32_t svc = 1u;
    VideoConfSeamNeighbours().isSvcConf = [] { return svc; };
    // Each step notes whether the decoder was still there when it ran.
    VideoConfSeamNeighbours().mcCloseLocLoopInSvcConf = [] {
        g_loopSteps.push_back(JBXV_Dec_IsReady(kStm) == 1u ? "close" : "close late");
        return closeRc;
    };
    VideoConfSeamNeighbours().mcDealStoplocLoopInConf = [] {
        g_loopSteps.push_back(JBXV_Dec_IsReady(kStm) == 1u ? "stop" : "stop late");
        return stopRc;
    };
    const std::vector<std::string> both{"close", "stop"};
    const struct {
        const char *name;
        bool update;
        uint32_t svcConf, looped, closeRc, stopRc;
        std::vector<std::string> steps;
        const char *failLine;
        uint16_t decoderMsg;
    } rows[] = {
        {"delete, looped", false, 1u, 1u, 0u, 0u, both, nullptr, 0x6003u},
        {"delete, close fails", false, 1u, 1u, 5u, 0u, both, "Close Loc-loop Conf Fail!Err[0x00000005], stmNo[5]",
         0x6003u},
        {"delete, stop fails", false, 1u, 1u, 0u, 6u, both, "Stop Loc-loop Conf Fail!Err[0x00000006], stmNo[5]",
         0x6003u},
        {"delete, not looped", false, 1u, 0u, 0u, 0u, {}, nullptr, 0x6003u},
        {"delete, no scalable conference", false, 0u, 1u, 0u, 0u, {}, nullptr, 0x6003u},
        {"update, looped", true, 1u, 1u, 0u, 0u, both, nullptr, 0x600bu},
        {"update, close fails", true, 1u, 1u, 7u, 0u, both, "Close Loc-loop Conf Fail !Err[0x00000007], stmNo[5]",
         0x600bu},
        {"update, stop fails", true, 1u, 1u, 0u, 8u, both, "Stop Loc-loop Conf Fail !Err[0x00000008], stmNo[5]",
         0x600bu},
        {"update, no scalable conference", true, 0u, 1u, 0u, 0u, {}, nullptr, 0x600bu},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        PrepareDecoder({local});
        JbxvStmDecInfo *s = JBXV_StmDec_GetStmInfoPtr(kStm);
        s->stDecParams.eCodecType = 1u;
        s->stDecParams.uiMaxWidth = 1280u;
        s->stDecParams.uiMaxHeight = 720u;
        s->pstDecCpuIdArr.cpuId[0] = local;
        s->pstDecCpuIdArr.actualIndex = 1u;
        JBXV_StmDec_SetLocLoopInConf(kStm, 96u, r.looped);
        JBXV_Dec_SetReady(kStm, 1u);
        svc = r.svcConf;
        closeRc = r.closeRc;
        stopRc = r.stopRc;
        g_loopSteps.clear();
        Lines().Clear();
        size_t seen = Inbox(TASKIDX_VSPC).Size();
        if (r.update) {
            ASSERT_EQ(JBXV_McDealUpdateDec(kStm), 0u);
        } else {
            ASSERT_EQ(JBXV_MC_DeleteDec(kStm, 0u), 0u);
        }
        EXPECT_EQ(g_loopSteps, r.steps);
        if (r.failLine != nullptr) {
            EXPECT_TRUE(Lines().Contains(r.failLine));
        }
        const std::vector<video_master_test::Received> got = VspcSince(&seen);
        ASSERT_EQ(got.size(), 1u); // the decoder's work went on
        EXPECT_EQ(got[0].parsed.usMsgID, r.decoderMsg);
        JBXV_Dec_SetReady(kStm, 0u);
    }
    // No double bound: main control's own calls. Its close finds no looped encoder stream and
    // fails with its code, its stop tells the client; the delete goes on.
    VideoConfSeamNeighbours().mcCloseLocLoopInSvcConf = nullptr;
    VideoConfSeamNeighbours().mcDealStoplocLoopInConf = nullptr;
    svc = 1u;
    PrepareDecoder({local});
    JBXV_StmDec_SetLocLoopInConf(kStm, 96u, 1u);
    JBXV_Dec_SetReady(kStm, 1u);
    Lines().Clear();
    size_t seen = Inbox(TASKIDX_VSPC).Size();
    ASSERT_EQ(JBXV_MC_DeleteDec(kStm, 0u), 0u);
    EXPECT_TRUE(Lines().Contains("Close Loc-loop Conf Fail!Err[0x70000763], stmNo[5]"));
    EXPECT_TRUE(Lines().Contains("send msg stop local loop in conf to mc."));
    EXPECT_FALSE(Lines().Contains("Stop Loc-loop Conf Fail!"));
    EXPECT_EQ(VspcSince(&seen).size(), 1u);
}

}  // namespace
}  // namespace conf_test
