// Encoder creation and deletion through main control, seen at a test task in VSPC's place: the
// 328-byte configuration and the 108-byte deletion record byte for byte, the update message, the
// refusals in their order, the local stream set up first, and a failed send giving its buffer
// back and telling VIO.
#include <cstring>
#include <map>

#include "buffer_queue_internal.h"
#include "conf_fixture.h"
#include "conf_send_path.h"
#include "enc_record_golden.h"
#include "jbxv_codec_ctrl.h"
#include "master_test_support.h"
#include "video_service_internal.h"
#include "vyra_test_wait.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace conf_test {
namespace {

using video_master_test::Lines;

using enc_golden::Case;
using enc_golden::ExpectRecord;
using enc_golden::Prepare;

TEST_F(ConfTest, TheEncoderConfigurationByteForByte)
{
    const uint16_t mtu = JBXV_GetMTU();
    const uint32_t rtpMode = JBXV_GetRtpMode();
    (void)JBXV_SetMTU(1500u);
    (void)JBXV_SetRtpMode(2u);
    const uint32_t slices = JBXV_GetMultiSliceMode();
    (void)JBXV_SetMultiSliceMode(0u);
    for (const Case &c : enc_golden::Cases()) {
        SCOPED_TRACE(c.name);
        Inbox(TASKIDX_VSPC).Clear();
        Prepare(c.port);
        ASSERT_EQ(JBXV_MC_EncStart(c.port.stm, 0u), 0u);
        const std::vector<video_master_test::Received> got = Inbox(TASKIDX_VSPC).WaitCount(1u);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].parsed.usMsgID, 0x6000u);
        EXPECT_EQ(got[0].parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
        ExpectRecord(got[0].data, 328u, enc_golden::WordsOf(c));
        EXPECT_EQ(JBXV_Enc_IsReady(c.port.stm - 96u), 1u);
        // The local stream went to the switch before the codec message.
        EXPECT_EQ(JbxvLcTrans(c.port.stm - 96u)->bSend, 1u);
        EXPECT_EQ(JbxvLcTrans(c.port.stm - 96u)->ulDstChnNo, c.port.stm);
        // Created and not updating: refused, nothing sent.
        EXPECT_EQ(JBXV_MC_CreateOneEnc(c.port.stm - 96u, 0u), 0x80000102u);
        // With the update flag the same record goes as 0x600a.
        EXPECT_EQ(JBXV_MC_CreateOneEnc(c.port.stm - 96u, 1u), 0u);
        const std::vector<video_master_test::Received> upd = Inbox(TASKIDX_VSPC).WaitCount(2u);
        ASSERT_EQ(upd.size(), 2u);
        EXPECT_EQ(upd[1].parsed.usMsgID, 0x600au);
        EXPECT_EQ(upd[1].data, got[0].data);
        // Deletion: the 108-byte record with the port and the inner flag.
        // (Main control's own capture and route steps: an inner deletion keeps the local route.)
        Inbox(TASKIDX_SWHV).Clear();
        EXPECT_EQ(JBXV_MC_DeleteEnc(c.port.stm, 1u), 0u);
        const std::vector<video_master_test::Received> del = Inbox(TASKIDX_VSPC).WaitCount(3u);
        ASSERT_EQ(del.size(), 3u);
        EXPECT_EQ(del[2].parsed.usMsgID, 0x6002u);
        ASSERT_EQ(del[2].data.size(), 108u);
        EXPECT_EQ(del[2].data, enc_golden::DeleteRecord(c.port.stm - 96u, 1u));
        EXPECT_EQ(JBXV_Enc_IsReady(c.port.stm - 96u), 0u);
        EXPECT_EQ(JbxvLcTrans(c.port.stm - 96u)->bSend, 0u);
        EXPECT_EQ(conf_test::SwitchRouteDeletes(), (std::vector<conf_test::SwitchRouteDel>{{c.port.stm, 1u, 1u}}));
    }
    (void)JBXV_SetMTU(mtu);
    (void)JBXV_SetRtpMode(rtpMode);
    (void)JBXV_SetMultiSliceMode(slices);
}

std::vector<uintptr_t> g_feedback;
void RecordFeedback(uintptr_t handle, uintptr_t value, uint32_t msgId, void *data)
{
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(msgId, 0x4014u);
    EXPECT_EQ(data, nullptr);
    g_feedback.push_back(handle);
}

// A port on a CPU without a VSPC (7 or more) is neither created nor deleted; a failed create
// send tells VIO with the encoder's handle.
TEST_F(ConfTest, EncoderCreationRefusalsAndAFailedSend)
{
    Prepare({99u, 57u, 1920u, 1080u, 30u, 4000000u, 100u});
    JBXV_StmEnc_GetStmInfoPtr(99u)->udwEncCpuId = 7u;
    EXPECT_EQ(JBXV_MC_EncStart(99u, 0u), 0x80000011u);
    EXPECT_TRUE(Lines().Contains("receiverCpuId (7) exceeds the limit (JBXV_CPU_ID_BUTT)(7)!"));
    EXPECT_EQ(JBXV_Enc_IsReady(3u), 0u);
    const struct {
        uint32_t stm;
        uint32_t result;
    } starts[] = {{95u, 0x70000632u}, {108u, 0x70000632u}};
    for (const auto &s : starts) {
        EXPECT_EQ(JBXV_MC_EncStart(s.stm, 0u), s.result);
    }
    EXPECT_EQ(JBXV_MC_CreateOneEnc(12u, 0u), 0x80000101u);

    // Deletion checks in their order.
    EXPECT_EQ(JBXV_MC_DeleteEnc(95u, 0u), 0x70000611u);
    JBXV_StmEnc_Initial(100u);
    EXPECT_EQ(JBXV_MC_DeleteEnc(100u, 0u), 0x70000612u);
    JBXV_Stm_SetEnableIcon(100u, 1u);
    EXPECT_EQ(JBXV_MC_DeleteEnc(100u, 0u), 0x70000615u); // port not ready
    EXPECT_TRUE(Lines().Contains("ulEncStmNo:100 encPortNo:4 is not ready!"));

    // A create that cannot be sent: the buffer goes back, VIO hears of it.
    g_feedback.clear();
    ASSERT_EQ(JBXV_MC_SetMsgFxnFeedbackVIO(RecordFeedback), 0u);
    Prepare({99u, 57u, 1920u, 1080u, 30u, 4000000u, 100u});
    // The send to VSPC fails: the buffer is back in its pool.
    JbxvConfSeamSetRecordSend([](uint32_t, uint16_t, void *, uint32_t) { return 1; });
    const uint32_t out = PoolOutstanding(JBXV_BUFFER_QMSG);
    EXPECT_EQ(JBXV_MC_EncStart(99u, 0u), 0x80000011u);
    EXPECT_EQ(PoolOutstanding(JBXV_BUFFER_QMSG), out);
    // And so for a deletion.
    JBXV_Enc_GetPortInfoPtr(3u)->EncCpuId = JBXV_GetLocalCpuId();
    JBXV_Enc_SetReady(3u, 1u);
    EXPECT_EQ(JBXV_McCodec_DeleteEnc(3u, 0u), 1u);
    EXPECT_EQ(PoolOutstanding(JBXV_BUFFER_QMSG), out);
    JbxvConfSeamSetRecordSend(nullptr);
    const uintptr_t handle = reinterpret_cast<uintptr_t>(JbxvStmEncResolveHandle(99u));
    EXPECT_EQ(g_feedback, (std::vector<uintptr_t>{handle, handle}));
    JBXV_Enc_Initial(3u);
    JBXV_StmEnc_Initial(99u);
    JBXV_StmEnc_Initial(100u);
}

}  // namespace
}  // namespace conf_test

namespace conf_test {
namespace {

struct Reported {
    uintptr_t handle;
    uintptr_t value;
    uint32_t msgId;
    JbxvVioEncReport report;
};
std::vector<Reported> g_reports;
void RecordVio(uintptr_t handle, uintptr_t value, uint32_t msgId, void *data)
{
    Reported r{handle, value, msgId, {}};
    if (data != nullptr) {
        std::memcpy(&r.report, data, sizeof r.report);
    }
    g_reports.push_back(r);
}

// Stream 97 on port 1 behind input engine 3 (a 1920x1080 camera at 30 fps).
void StreamForPortInfo(uint32_t stmType, uint32_t kbps, uint32_t fr)
{
    JbxvStmEncInfo *s = JBXV_StmEnc_GetStmInfoPtr(97u);
    s->udwInEngNo = 3u;
    s->udwStreamType = stmType;
    s->udwProto = 2u;
    s->udwRfcNum = 5u;
    s->udwFormat = 57u;
    s->udwFR = fr;
    s->udwEncBR = kbps;
    s->stEncParams.uiWidth = 1920u;
    s->stEncParams.uiHeight = 1080u;
    s->stEncParams.eCodecType = 1u;
    Cameras()[3].stCapParams.uiWidth = 1920u;
    Cameras()[3].stCapParams.uiHeight = 1080u;
    Cameras()[3].stCapParams.uiFrameRate = 30u;
}

class TerminalType {
public:
    explicit TerminalType(uint32_t t) { VideoServiceSeamSetVdmTerminal(t, 2u); }
    ~TerminalType() { VideoServiceSeamSetVdmTerminal(201u, 2u); }
};

TEST_F(ConfTest, PortInformationIsFilledAndReportedToVio)
{
    TerminalType airAux(200u);
    ASSERT_EQ(JbxvEngineSetMsgCallbackByVio(RecordVio), 0u);
    JBXV_StmEnc_Initial(97u);
    JBXV_Enc_Initial(1u);
    g_reports.clear();
    const JbxvEncPortInfoReq req{97u, 1u, 0u};
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(1u);

    // A main stream asked for 20 kbit/s is encoded at 30000 bit/s; max and min start there.
    StreamForPortInfo(0u, 20u, 30u);
    ASSERT_EQ(JBXV_SetEncPortInfo(&req), 0u);
    EXPECT_EQ(port->targetFmt.bitRate, 30000u);
    EXPECT_EQ(port->MaxBitRate, 30000u);
    EXPECT_EQ(port->MinBitRate, 30000u);
    EXPECT_EQ(port->targetFmt.format, 145u);
    EXPECT_EQ(port->targetFmt.width, 1920u);
    EXPECT_EQ(port->targetFmt.height, 1080u);
    // The stream's packetisation goes with it (what the creation hands the packer).
    EXPECT_EQ(port->RfcNum, 5u);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].handle, reinterpret_cast<uintptr_t>(&req));
    // The capture handle: a reference to the stream's input engine number.
    ASSERT_NE(g_reports[0].value, 0u);
    EXPECT_EQ(*reinterpret_cast<const uint32_t *>(g_reports[0].value), 3u);
    EXPECT_EQ(g_reports[0].msgId, 700u);
    EXPECT_EQ(g_reports[0].report.width, 1920u);
    EXPECT_EQ(g_reports[0].report.height, 1080u);
    EXPECT_EQ(g_reports[0].report.frameRate, 30u);
    EXPECT_EQ(g_reports[0].report.encPort, 1u);
    EXPECT_EQ(g_reports[0].report.codecType, 1u);

    // Later passes: the maximum only rises, the minimum only falls.
    StreamForPortInfo(0u, 4000u, 30u);
    ASSERT_EQ(JBXV_SetEncPortInfo(&req), 0u);
    EXPECT_EQ(port->MaxBitRate, 4000000u);
    EXPECT_EQ(port->MinBitRate, 30000u);
    StreamForPortInfo(0u, 2000u, 30u);
    ASSERT_EQ(JBXV_SetEncPortInfo(&req), 0u);
    EXPECT_EQ(port->MaxBitRate, 4000000u);
    EXPECT_EQ(port->MinBitRate, 30000u);
    EXPECT_EQ(port->targetFmt.bitRate, 2000000u);

    // An auxiliary stream keeps its 20000 bit/s; an MC frame rate of 0 is configured at 30.
    JBXV_Enc_Initial(1u);
    StreamForPortInfo(1u, 20u, 0u);
    ASSERT_EQ(JBXV_SetEncPortInfo(&req), 0u);
    EXPECT_EQ(port->targetFmt.bitRate, 20000u);
    EXPECT_EQ(port->cfgFmt.frameRate, 30u);
    EXPECT_TRUE(Lines().Contains("MCFrameRate is 0, set it to 30."));

    // A camera of 0x0: refused, the port's descriptions unchanged.
    const JbxvFmtGroup before = port->targetFmt;
    Cameras()[3].stCapParams.uiWidth = 0u;
    Cameras()[3].stCapParams.uiHeight = 0u;
    EXPECT_EQ(JBXV_SetEncPortInfo(&req), 0x70000646u);
    EXPECT_EQ(std::memcmp(&port->targetFmt, &before, sizeof before), 0);
    EXPECT_TRUE(Lines().Contains("stVinVideo: capability of image is zero."));

    // The other refusals in their order.
    StreamForPortInfo(0u, 2000u, 30u);
    JBXV_StmEnc_GetStmInfoPtr(97u)->stEncParams.uiWidth = 0u;
    EXPECT_EQ(JBXV_SetEncPortInfo(&req), 0x70000644u);
    StreamForPortInfo(0u, 2000u, 30u);
    JBXV_StmEnc_GetStmInfoPtr(97u)->udwInEngNo = VIO_E_IN_ENG_INDEX_BUTT;
    EXPECT_EQ(JBXV_SetEncPortInfo(&req), 0x70000645u);
    StreamForPortInfo(0u, 2000u, 30u);
    JBXV_StmEnc_GetStmInfoPtr(97u)->fxnFeedbackVIO = nullptr;
    EXPECT_EQ(JBXV_SetEncPortInfo(&req), 0x70000647u);
    const JbxvEncPortInfoReq badStream{95u, 1u, 0u};
    EXPECT_EQ(JBXV_SetEncPortInfo(&badStream), 0x70000642u);
    const JbxvEncPortInfoReq badPort{97u, 12u, 0u};
    EXPECT_EQ(JBXV_SetEncPortInfo(&badPort), 0x70000643u);
    JBXV_StmEnc_Initial(97u);
    JBXV_Enc_Initial(1u);
}

// On the product's terminal the conference policy decides: an H.264 baseline CIF stream from a
// 1080p camera is encoded as CIF at 25 fps (the configured rate lowered too), not the input's
// custom size the air-aux policy would take.
TEST_F(ConfTest, PortInformationOnTheConferenceTerminalRunsTheConferencePolicy)
{
    ASSERT_EQ(JbxvEngineSetMsgCallbackByVio(RecordVio), 0u);
    JBXV_StmEnc_Initial(97u);
    JBXV_Enc_Initial(1u);
    g_reports.clear();
    StreamForPortInfo(0u, 384u, 30u);
    JbxvStmEncInfo *s = JBXV_StmEnc_GetStmInfoPtr(97u);
    s->udwFormat = 4u;
    s->H264EncProfile = 66u;
    s->stEncParams.uiWidth = 352u;
    s->stEncParams.uiHeight = 288u;
    const JbxvEncPortInfoReq req{97u, 1u, 1u};
    ASSERT_EQ(JBXV_SetEncPortInfo(&req), 0u);
    const JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(1u);
    EXPECT_EQ(port->targetFmt.format, 4u);
    EXPECT_EQ(port->targetFmt.width, 352u);
    EXPECT_EQ(port->targetFmt.height, 288u);
    EXPECT_EQ(port->targetFmt.frameRate, 25u);
    EXPECT_EQ(port->targetFmt.bitRate, 384000u);
    EXPECT_EQ(port->cfgFmt.frameRate, 25u);
    EXPECT_EQ(port->adaptMode, 2u);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].msgId, 700u);
    EXPECT_EQ(g_reports[0].report.width, 352u);
    EXPECT_EQ(g_reports[0].report.height, 288u);
    EXPECT_EQ(g_reports[0].report.frameRate, 25u);
    EXPECT_EQ(g_reports[0].report.bUpdateEnc, 1u);
    // The chosen size went back into the stream.
    EXPECT_EQ(s->stEncParams.uiWidth, 352u);
    EXPECT_EQ(s->stEncParams.uiHeight, 288u);
    JBXV_StmEnc_Initial(97u);
    JBXV_Enc_Initial(1u);
}

}  // namespace
}  // namespace conf_test

namespace conf_test {
namespace {

// H.263 has only a few pictures: payload type 34 takes CIF or 4CIF by the input, else the
// stream's picture-size word decides, else the stream type maps the policy's format onto them.
TEST_F(ConfTest, H263PicturesAndColourChoices)
{
    JBXV_StmEnc_Initial(97u);
    JBXV_Enc_Initial(1u);
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(1u);
    JbxvStmEncInfo *stm = JBXV_StmEnc_GetStmInfoPtr(97u);
    ConfStore(port->ulStreamNo, 97u);
    const struct {
        uint32_t pt;
        int32_t size;
        uint32_t stmType, format, inW, inH, want;
    } cases[] = {
        {34, 0, 0, 57, 1920, 1080, 20}, {34, 0, 0, 57, 704, 576, 20}, {34, 0, 0, 57, 704, 575, 4},
        {34, 0, 0, 57, 640, 480, 4},    {34, 2, 0, 4, 1920, 1080, 4},  {34, 0, 1, 20, 352, 288, 20},
        {0, 2, 0, 57, 1920, 1080, 28},  {0, 1, 1, 4, 1920, 1080, 24},  {0, 0, 0, 14, 1920, 1080, 14},
        {0, 0, 0, 31, 1920, 1080, 20},  {0, 0, 0, 21, 1920, 1080, 20}, {0, 0, 0, 16, 1920, 1080, 4},
        {0, 0, 1, 31, 1920, 1080, 28},  {0, 0, 1, 29, 1920, 1080, 28}, {0, 0, 1, 27, 1920, 1080, 24},
        {0, 0, 1, 25, 1920, 1080, 24},  {0, 0, 1, 22, 1920, 1080, 20}, {0, 0, 1, 21, 1920, 1080, 20},
        {0, 0, 1, 16, 1920, 1080, 14},  {0, 0, 1, 15, 1920, 1080, 14}, {0, 0, 1, 8, 1920, 1080, 4},
        {0, 0, 2, 31, 1920, 1080, 31},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("pt " + std::to_string(c.pt) + " size " + std::to_string(c.size) + " type " +
                     std::to_string(c.stmType) + " format " + std::to_string(c.format));
        port->H263PT = c.pt;
        ConfStore(port->ulStmType, c.stmType);
        stm->stH263Params.h263AuxFmt = c.size;
        const JbxvVideoDesc in{0u, 0u, 145u, c.inW, c.inH, 30u, 0u, c.inW * c.inH, c.inW * c.inH * 30u};
        JbxvVideoDesc tar{1000000u, 2u, c.format, 1u, 1u, 30u, 0u, 1u, 30u};
        ASSERT_EQ(JBXV_H263EncFmtAdapt(&in, port, &tar), 0u);
        EXPECT_EQ(tar.format, c.want);
        EXPECT_EQ(tar.ulCustWidth, JBXV_CodecGetWidthByFormatTable(c.want));
        EXPECT_EQ(tar.ulCustHeight, JBXV_CodecGetHeightByFormatTable(c.want));
        EXPECT_EQ(tar.ulFrameRate, 30u);
    }
    EXPECT_TRUE(Lines().Contains("H263 invalid StreamType[2]"));
    JbxvVideoDesc tar{};
    EXPECT_EQ(JBXV_H263EncFmtAdapt(nullptr, port, &tar), 1u);
    EXPECT_TRUE(Lines().Contains("input params is invalid!"));

    // Ten-bit colour only for H.265 Main10 behind a ten-bit camera; BT.2020 only when both ask.
    const struct {
        uint32_t proto, profile, camera, want;
    } depth[] = {{3, 2, 3, 3}, {2, 2, 3, 2}, {3, 1, 3, 2}, {3, 2, 2, 2}};
    for (const auto &d : depth) {
        port->udwProto = d.proto;
        port->H265Profile = d.profile;
        EXPECT_EQ(JBXV_EncGetTarColorDepth(port, d.camera), d.want) << d.proto << d.profile << d.camera;
    }
    EXPECT_EQ(JBXV_EncGetTarColorDepth(nullptr, 3u), 2u);
    EXPECT_EQ(JBXV_EncGetTarColorGamut(2u, 2u), 2u);
    EXPECT_EQ(JBXV_EncGetTarColorGamut(2u, 1u), 1u);
    EXPECT_EQ(JBXV_EncGetTarColorGamut(1u, 2u), 1u);

    // Through the port information: an H.263 1080p stream with payload type 34 is encoded in 4CIF.
    ASSERT_EQ(JbxvEngineSetMsgCallbackByVio(RecordVio), 0u);
    JBXV_StmEnc_Initial(97u);
    JBXV_Enc_Initial(1u);
    g_reports.clear();
    StreamForPortInfo(0u, 2000u, 30u);
    stm->udwProto = 1u;
    stm->H263EncPT = 34u;
    const JbxvEncPortInfoReq req{97u, 1u, 0u};
    ASSERT_EQ(JBXV_SetEncPortInfo(&req), 0u);
    EXPECT_EQ(port->targetFmt.format, 20u);
    EXPECT_EQ(port->targetFmt.width, 704u);
    EXPECT_EQ(port->targetFmt.height, 576u);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].report.width, 704u);
    EXPECT_EQ(g_reports[0].report.height, 576u);
    JBXV_StmEnc_Initial(97u);
    JBXV_Enc_Initial(1u);
}

}  // namespace
}  // namespace conf_test
