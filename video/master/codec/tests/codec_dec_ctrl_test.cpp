// The decoder channels on the booted codec tasks: create and its refusals, the picture check
// with its format reports and the render hand-over, the freeze rule, the wireless-auxiliary
// input ports, update and delete against a plug-in that calls back from its own threads, the
// frame-rate tables and the driven 100 ms timer, and the wallpaper decoders.
#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codec_dec_test_support.h"
#include "jbxv_msg_record_internal.h"
#include "jbxv_codec_enc_stream.h"
#include "master_test_support.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_test_temp_dir.h"

using video_master_test::Lines;

namespace codec_task_test {
namespace {

JbxvDecFormatReport FormatOf(const Got &g)
{
    JbxvDecFormatReport r;
    std::memset(&r, 0, sizeof r);
    if (g.data.size() == sizeof r) {
        std::memcpy(&r, g.data.data(), sizeof r);
    }
    return r;
}

std::vector<Got> Only(const std::vector<Got> &all, uint16_t id)
{
    std::vector<Got> out;
    for (const Got &g : all) {
        if (g.msg.usMsgID == id) {
            out.push_back(g);
        }
    }
    return out;
}

// The decoder's descriptor of the picture it hands out with its notice.
tagOS_S_VIDEO_CODEC_IMG_INFO g_frame{};

int Picture(uint32_t channel, uint32_t w, uint32_t h, uint32_t profile = 0u, bool withPicture = true)
{
    VyraVideoDecImgNotice img{};
    img.picture = withPicture ? &g_frame : nullptr;
    img.width = w;
    img.height = h;
    img.profile = profile;
    img.colorDepth = 2u;
    img.colorGamut = 1u;
    return JBXV_CodecDecOutput(static_cast<int>(channel), &img);
}

uint32_t Word(const std::vector<uint8_t> &d, size_t off)
{
    uint32_t v = 0u;
    if (off + 4u <= d.size()) {
        std::memcpy(&v, d.data() + off, 4u);
    }
    return v;
}

TEST_F(DecCtrlTest, CreateRefusesNumber28AndAFailedPluginCreateLeavesTheRecordInactive)
{
    int creates = DecCalls(kSlotH264, kCreDec);
    SendCfg(0x6001u, DecCfg(28u));
    EXPECT_TRUE(Lines().Contains("decCfg->udwDecNo (28) exceeds the limit ((28))(28)!"));
    EXPECT_EQ(DecCalls(kSlotH264, kCreDec), creates);

    PluginSetResult(false, kSlotH264, kCreDec, 7);
    CreateDec(DecCfg(5u));
    EXPECT_EQ(DecCalls(kSlotH264, kCreDec), creates + 1);
    EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(5u)->bIsActive, 0u);
    EXPECT_TRUE(Lines().Contains("Create DecIdx[5] Fail! ret[0x00000001]"));
    int decodes = DecCalls(kSlotH264, kDecStream);
    SendFrame({5u}, {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00});
    EXPECT_EQ(DecCalls(kSlotH264, kDecStream), decodes);

    PluginSetResult(false, kSlotH264, kCreDec, 0);
    JbxvDecProcCfg cfg = DecCfg(5u);
    cfg.flagWord = 9u;
    cfg.winFlag = 3u;
    cfg.winHandle = 0x1234u;
    cfg.displayValue = 77u;
    CreateDec(cfg);
    const JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(5u);
    ASSERT_EQ(d->bIsActive, 1u);
    EXPECT_EQ(d->startFlag, 1u);
    EXPECT_EQ(d->bNeedReport, 1u);
    EXPECT_EQ(JbxvCodecDecEcErrSlots(5u)[4], JBXV_EC_ERR_EMPTY);
    VyraVideoDecAdaptInfo last{};
    PluginFn<void (*)(VyraVideoDecAdaptInfo *)>(false, kSlotH264, "VcodecTestLastDec")(&last);
    const VyraVideoCodecDecParam &p = last.decParam;
    EXPECT_EQ(p.channel, 5u);
    EXPECT_EQ(p.codecType, static_cast<uint32_t>(VYRA_VIDEO_CODEC_TYPE_H264_SW));
    EXPECT_EQ(p.maxWidth, 1280u);  // the configured size, not the H.264 default of 480x360
    EXPECT_EQ(p.maxHeight, 720u);
    EXPECT_EQ(p.flag, 1u);
    EXPECT_EQ(p.winFlag, 1u);
    EXPECT_EQ(p.winHandle, 0x1234u);
    EXPECT_EQ(p.displayValue, 77u);
    EXPECT_EQ(p.decFreeze, 0u);
    EXPECT_NE(p.decCallback.decDataOutProcess, nullptr);
    EXPECT_NE(p.decCallback.reportDecFormat, nullptr);
    EXPECT_NE(p.decCallback.reportDisplayError, nullptr);
}

struct SizeCase {
    uint32_t w, h, reportedW, reportedH;
};

TEST_F(DecCtrlTest, PicturesAreReportedWithTheirDisplaySizeAndHandedToTheRenderGraph)
{
    const SizeCase cases[] = {
        {1920u, 1088u, 1920u, 1080u},
        {1392u, 1040u, 1400u, 1050u},
        {1344u, 752u, 1344u, 756u},
        {800u, 600u, 800u, 600u},
    };
    CreateDec(DecCfg(6u));
    (void)UpToMarker(TASKIDX_VSPC);
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(Picture(6u, c.w, c.h), 0);
        std::vector<Got> got = Only(UpToMarker(TASKIDX_VSPC), VID_SUB_REPORT_DEC_FORMAT);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.usSubMsgID, 1u);
        JbxvDecFormatReport r = FormatOf(got[0]);
        EXPECT_EQ(r.decNo, 6u);
        EXPECT_EQ(r.realWidth, c.reportedW);
        EXPECT_EQ(r.realHeight, c.reportedH);
    }
    std::vector<SinkCall> sink = SinkCalls();
    ASSERT_EQ(sink.size(), 4u);
    for (const SinkCall &s : sink) {
        EXPECT_EQ(s.port, kOsPort);
        EXPECT_EQ(s.value, kOutValue);
        EXPECT_EQ(s.codecType, static_cast<uint32_t>(VYRA_VIDEO_CODEC_TYPE_H264_SW));
        // The render graph gets the picture's descriptor (not the notice) marked with the decoder
        // input's image number.
        EXPECT_EQ(s.picture, &g_frame);
        EXPECT_EQ(s.imgNo, kOsPort);
    }
    // A picture-less hand-out is checked but not handed on; a render refusal is the result.
    EXPECT_EQ(Picture(6u, 800u, 600u, 0u, false), 0);
    EXPECT_EQ(SinkCalls().size(), 4u);
    EXPECT_EQ(Picture(28u + 2u, 800u, 600u), 1);
    EXPECT_EQ(Picture(27u, 800u, 600u), 1);
    EXPECT_TRUE(Lines().Contains("Dec[27] bIsActive is false!"));
}

TEST_F(DecCtrlTest, AFormatIsReportedOnceUntilItChangesOrAReportIsAskedFor)
{
    CreateDec(DecCfg(7u));
    (void)UpToMarker(TASKIDX_VSPC);
    EXPECT_EQ(Picture(7u, 1280u, 720u), 0);
    EXPECT_EQ(Picture(7u, 1280u, 720u), 0);
    EXPECT_EQ(Only(UpToMarker(TASKIDX_VSPC), VID_SUB_REPORT_DEC_FORMAT).size(), 1u);

    SendAndWait(TASKIDX_VCODEC, 0x6011u, 0u, 7u);
    EXPECT_EQ(Picture(7u, 1280u, 720u), 0);
    EXPECT_EQ(Picture(7u, 1280u, 720u), 0);
    EXPECT_EQ(Only(UpToMarker(TASKIDX_VSPC), VID_SUB_REPORT_DEC_FORMAT).size(), 1u);

    // The format callback: a change of the profile alone is kept without a report; a new size
    // is reported; the annotation flag goes to VCTL.
    VyraVideoDecFormatInfo f{};
    f.width = 1280u;
    f.height = 720u;
    f.colorDepth = 2u;
    f.colorGamut = 1u;
    f.profile = 100u;
    EXPECT_EQ(JBXV_ReportDecFormat(7, &f), 0);
    EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(7u)->profile, 100u);
    EXPECT_TRUE(Only(UpToMarker(TASKIDX_VSPC), VID_SUB_REPORT_DEC_FORMAT).empty());
    f.width = 1920u;
    f.height = 1080u;
    f.annotation = 1u;
    EXPECT_EQ(JBXV_ReportDecFormat(7, &f), 0);
    std::vector<Got> got = Only(UpToMarker(TASKIDX_VSPC), VID_SUB_REPORT_DEC_FORMAT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(FormatOf(got[0]).realWidth, 1920u);
    std::vector<Got> ctl = Only(UpToMarker(TASKIDX_VCTL), VIDEO_ANNOTATION_READY);
    ASSERT_EQ(ctl.size(), 1u);
    EXPECT_EQ(ctl[0].msg.ulParam1, 7u);
    EXPECT_EQ(JBXV_ReportDecFormat(28, &f), 1);

    // The same comparison on its own: the gamut does not count, the report flag does.
    const JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(7u);
    ASSERT_EQ(d->bNeedReport, 0u);
    const uint32_t w = d->realWidth, h = d->realHeight, cd = d->colorDepth, dr = d->dynamicRange;
    EXPECT_FALSE(JBXV_CodecDecIsNeedReport(d, w, h, cd, 2u, dr));
    EXPECT_TRUE(JBXV_CodecDecIsNeedReport(d, w + 1u, h, cd, 1u, dr));
    EXPECT_TRUE(JBXV_CodecDecIsNeedReport(d, w, h, cd + 1u, 1u, dr));
    EXPECT_TRUE(JBXV_CodecDecIsNeedReport(d, w, h, cd, 1u, dr + 1u));
    EXPECT_FALSE(JBXV_CodecDecIsNeedReport(nullptr, w, h, cd, 1u, dr));
}

struct FreezeCase {
    uint32_t outputMode, secCap, streamType;
    int policy; // -1: the configuration read (not there: 0)
    uint32_t freeze;
};

TEST_F(DecCtrlTest, FreezeRuleByOutputModeCapabilityStreamTypeAndPolicy)
{
    const FreezeCase cases[] = {
        {1u, 1u, 0u, -1, 1u}, {0u, 1u, 0u, -1, 0u}, {0u, 3u, 0u, -1, 1u}, {0u, 4u, 0u, -1, 1u},
        {0u, 5u, 0u, -1, 1u}, {0u, 1u, 2u, -1, 1u}, {0u, 0u, 0u, -1, 1u}, {2u, 1u, 0u, -1, 0u},
        {2u, 0u, 0u, -1, 1u}, {2u, 3u, 2u, -1, 0u}, {1u, 1u, 0u, 2, 0u},  {2u, 0u, 0u, 2, 0u},
        {2u, 1u, 0u, 1, 1u},  {0u, 1u, 0u, 1, 1u},
    };
    for (const FreezeCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.outputMode) + "/" + std::to_string(c.secCap) + "/" +
                     std::to_string(c.streamType) + "/" + std::to_string(c.policy));
        JbxvCodecSeamResetDecMode();
        if (c.policy >= 0) {
            UpdateDecMode(c.policy);
        }
        JbxvDecMgnt d{};
        d.stProcCfgInfo = DecCfg(1u);
        d.stProcCfgInfo.OutputMode = c.outputMode;
        d.stProcCfgInfo.udwSecCap = c.secCap;
        d.stProcCfgInfo.streamType = c.streamType;
        JBXV_UpdateDeciMediaFreeze(&d);
        EXPECT_EQ(d.decParams.decParam.decFreeze, c.freeze);
    }
    JbxvCodecSeamResetDecMode();
    Lines().Clear();
    EXPECT_EQ(GetDecMode(), 0);
    size_t once = Lines().Count("Get CFG_VIDEO_DEC_FREEZPOLICY Failed!");
    EXPECT_GE(once, 1u);
    EXPECT_EQ(GetDecMode(), 0);
    EXPECT_EQ(Lines().Count("Get CFG_VIDEO_DEC_FREEZPOLICY Failed!"), once);  // read once only
    EXPECT_FALSE(JBXV_CodecIsDecOutputFreeze(nullptr));

    // Through the messages: output mode at byte 56, the capability at byte 12.
    CreateDec(DecCfg(8u));
    uint8_t rec[60] = {};
    uint32_t decNo = 8u;
    uint32_t one = 1u;
    std::memcpy(rec, &decNo, 4u);
    std::memcpy(rec + 56, &one, 4u);
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof rec, __func__, __LINE__);
    std::memcpy(buf, rec, sizeof rec);
    SendAndWait(TASKIDX_VCODEC, 0x600Cu, 0u, reinterpret_cast<uintptr_t>(buf), sizeof rec);
    EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(8u)->decParams.decParam.decFreeze, 1u);
    uint32_t two = 2u;
    std::memcpy(rec + 56, &two, 4u);
    uint32_t cap0 = 0u;
    std::memcpy(rec + 12, &cap0, 4u);
    buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof rec, __func__, __LINE__);
    std::memcpy(buf, rec, sizeof rec);
    SendAndWait(TASKIDX_VCODEC, 0x600Cu, 0u, reinterpret_cast<uintptr_t>(buf), sizeof rec);
    EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(8u)->decParams.decParam.decFreeze, 0u);
    buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, 16u, __func__, __LINE__);
    std::memcpy(buf, rec, 16u);
    SendAndWait(TASKIDX_VCODEC, 0x6016u, 0u, reinterpret_cast<uintptr_t>(buf), 16u);
    EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(8u)->stProcCfgInfo.udwSecCap, 0u);
    EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(8u)->decParams.decParam.decFreeze, 1u);
}

TEST_F(DecCtrlTest, WirelessAuxiliaryDecodersGetSixteenPortsAndADeleteFreesOne)
{
    // Decoder numbers other tests of the program leave active are skipped.
    std::vector<uint32_t> nos;
    for (uint32_t n = 0; n < JBXV_DEC_NUM && nos.size() < 17u; ++n) {
        if (n != 2u && n != 3u && n != 4u && n != 11u && n != 17u && n != 21u) {
            nos.push_back(n);
        }
    }
    ASSERT_EQ(nos.size(), 17u);
    for (uint32_t n : nos) {
        JbxvDecProcCfg cfg = DecCfg(n);
        cfg.streamType = 2u;
        CreateDec(cfg);
    }
    (void)UpToMarker(TASKIDX_VCTL);
    for (size_t i = 0; i < nos.size(); ++i) {
        EXPECT_EQ(Picture(nos[i], 1920u, 1080u), 0);
        std::vector<Got> got = UpToMarker(TASKIDX_VCTL);
        if (i == 16u) {
            EXPECT_TRUE(got.empty()) << "the 17th decoder got a port";
            continue;
        }
        uint32_t port = 52u + static_cast<uint32_t>(i);
        ASSERT_EQ(got.size(), 2u);
        const Got &plug = got[0];
        EXPECT_EQ(plug.msg.usMsgID, VIDEO_HDMI_VI_PLUG_STATUS);
        EXPECT_EQ(plug.msg.usSubMsgID, port);
        ASSERT_EQ(plug.data.size(), 960u);
        EXPECT_EQ(Word(plug.data, 20), 1u);
        std::string name = "AirAuxIn_" + std::to_string(port);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(plug.data.data()) + 244), name);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(plug.data.data()) + 437), name);
        EXPECT_EQ(Word(plug.data, 676), nos[i]);
        EXPECT_EQ(plug.data[956], 1u);
        const Got &info = got[1];
        EXPECT_EQ(info.msg.usMsgID, VIDEO_HDMI_VI_PORT_INFO);
        ASSERT_EQ(info.data.size(), 1104u);
        const uint32_t words[][2] = {{0, port}, {1, nos[i]}, {2, 16u}, {4, 1u}, {5, 3u},
                                     {6, 2u},   {8, 1920u},  {9, 1080u}, {11, 0u}, {12, 0u}};
        for (const auto &w : words) {
            EXPECT_EQ(Word(info.data, w[0] * 4u), w[1]) << "word " << w[0];
        }
        EXPECT_EQ(SinkCalls().back().inPort, port);
    }
    uint32_t holder = 0u;
    ASSERT_TRUE(JbxvCodecSeamWauxEntry(54u, &holder));
    EXPECT_EQ(holder, nos[2]);
    DeleteDec(nos[2]);
    EXPECT_FALSE(JbxvCodecSeamWauxEntry(54u, nullptr));
    // The 17th asks for a report again and now takes the freed port.
    SendAndWait(TASKIDX_VCODEC, 0x6011u, 0u, nos[16]);
    EXPECT_EQ(Picture(nos[16], 1920u, 1080u), 0);
    std::vector<Got> got = UpToMarker(TASKIDX_VCTL);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.usSubMsgID, 54u);
    ASSERT_TRUE(JbxvCodecSeamWauxEntry(54u, &holder));
    EXPECT_EQ(holder, nos[16]);
}

TEST_F(DecCtrlTest, UpdateOfAnH263DecoderCopiesTheConfigurationWithoutAPluginCall)
{
    JbxvDecProcCfg cfg = DecCfg(9u, 1u);
    CreateDec(cfg);
    ASSERT_EQ(JBXV_CodecGetDecMgntByIdx(9u)->bIsActive, 1u);
    JBXV_CodecGetDecMgntByIdx(9u)->paramSetFlag = 1u;
    int updates = DecCalls(kSlotH264, kUpdateDec);
    cfg.udwDecImgWidth = 640u;
    SendCfg(0x600Bu, cfg);
    EXPECT_EQ(DecCalls(kSlotH264, kUpdateDec), updates);
    EXPECT_TRUE(Lines().Contains("H.263 unsupport dec update DecIdx[9]!"));
    const JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(9u);
    EXPECT_EQ(d->stProcCfgInfo.udwDecImgWidth, 640u);
    EXPECT_EQ(d->paramSetFlag, 0u);
    EXPECT_EQ(d->bNeedReport, 1u);

    cfg.udwDecProto = 2u;
    SendCfg(0x600Bu, cfg);
    EXPECT_EQ(DecCalls(kSlotH264, kUpdateDec), updates + 1);
    EXPECT_TRUE(Lines().Contains("Dec[9] update success!"));
    cfg.udwDecNo = 26u;  // no decoder there
    SendCfg(0x600Bu, cfg);
    EXPECT_TRUE(Lines().Contains("MSG_APP_STMPROC_M3_UPDATE_DEC FAIL!ulRet[0x00000001]"));
}

TEST_F(DecCtrlTest, DeleteWhileThePluginThreadHandsOutPictures)
{
    auto pictures = PluginFn<int (*)()>(false, kSlotH264, "VcodecTestPictures");
    auto start = PluginFn<void (*)(uint32_t, uint32_t)>(false, kSlotH264, "VcodecTestStartPictures");
    ASSERT_NE(pictures, nullptr);
    ASSERT_NE(start, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CreateDec(DecCfg(10u));
        (void)UpToMarker(TASKIDX_VSPC);
        int before = pictures();
        start(1280u, 720u);
        // The plug-in's thread has reported the format: it runs. An update meanwhile asks for
        // a report again, which the next picture sends.
        ASSERT_FALSE(InboxOf(TASKIDX_VSPC).WaitCount(1).empty());
        JbxvDecProcCfg cfg = DecCfg(10u);
        cfg.outputValue = 11u;
        SendCfg(0x600Bu, cfg);
        ASSERT_EQ(InboxOf(TASKIDX_VSPC).WaitCount(2).size(), 2u);
        DeleteDec(10u);
        int after = pictures();
        EXPECT_GT(after, before);
        const JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(10u);
        EXPECT_EQ(d->bIsActive, 0u);
        EXPECT_EQ(d->bIsDeleting, 1u);
        EXPECT_EQ(d->decIdx, 10u);
        // The reports all came before the delete returned: the two format reports, no other.
        std::vector<Got> got = UpToMarker(TASKIDX_VSPC);
        EXPECT_EQ(Only(got, VID_SUB_REPORT_DEC_FORMAT).size(), 2u);
        EXPECT_EQ(pictures(), after);
        // The channel's semaphore survived the zeroing: it can be taken and given.
        OsSem *sem = JBXV_CodecGetDecSemByIdx(10u);
        ASSERT_EQ(JBXV_sm_p_timeout(sem, 30000u), 1);
        JBXV_sm_v(sem);
        EXPECT_EQ(Picture(10u, 1280u, 720u), 1);
    }
}

TEST_F(DecCtrlTest, MsgCVFreeIsNotedOnceAndTheDecoderPathsKeepTheirLock)
{
    JBXV_SetDecMsgCVFree(1u);
    CreateDec(DecCfg(12u));
    SendAndWait(TASKIDX_VCODEC, 0x6009u, 0u, 12u);
    SendAndWait(TASKIDX_VCODEC, 0x6004u, 0u, 12u);
    DeleteDec(12u);
    JBXV_SetDecMsgCVFree(0u);
    EXPECT_EQ(Lines().Count("codec capability msgCVFree[1] is set; decoder paths keep their semaphore"), 1u);
    EXPECT_TRUE(Lines().Contains("Pause decoder succeed"));
}

// VSPC forwards main control's 80-byte decoder records: the handlers take the decoder number from
// the record's first word and give the buffer back (the fixture counts every pool), as they take
// a bare number in Param1.
TEST_F(DecCtrlTest, DecoderRecordsFromVspcNameTheDecoderAndComeBack)
{
    struct Case {
        const char *name;
        uint16_t msgId;
        bool record;
    };
    const Case cases[] = {
        {"need report, record", 0x6011u, true}, {"freeze, record", 0x6009u, true},
        {"pause, record", 0x6004u, true},       {"delete, record", 0x6003u, true},
        {"pause, number", 0x6004u, false},      {"delete, number", 0x6003u, false},
    };
    constexpr uint32_t kNo = 14u;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (JBXV_CodecGetDecIdxByDecNo(static_cast<int>(kNo)) >= JBXV_DEC_NUM) {
            CreateDec(DecCfg(kNo));
        }
        const uint32_t idx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(kNo));
        ASSERT_LT(idx, static_cast<uint32_t>(JBXV_DEC_NUM));
        JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(idx);
        JbxvAtomicStore(d->bNeedReport, 0u);
        JbxvAtomicStore(d->freezeFlag, 0u);
        JbxvAtomicStore(d->receiving, 1u);
        const int pauses = DecCalls(kSlotH264, kPauseDec);
        const int deletes = DecCalls(kSlotH264, kDelDec);
        if (c.record) {
            auto *rec = static_cast<uint32_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, 80u, __func__, __LINE__));
            ASSERT_NE(rec, nullptr);
            std::memset(rec, 0, 80u);
            rec[0] = kNo;
            SendAndWait(TASKIDX_VCODEC, c.msgId, static_cast<uint16_t>(kNo), reinterpret_cast<uintptr_t>(rec), 80u);
        } else {
            SendAndWait(TASKIDX_VCODEC, c.msgId, 0u, kNo);
        }
        switch (c.msgId) {
        case 0x6011u:
            EXPECT_EQ(JbxvAtomicLoad(d->bNeedReport), 1u);
            break;
        case 0x6009u:
            EXPECT_EQ(JbxvAtomicLoad(d->freezeFlag), 1u);
            break;
        case 0x6004u:
            EXPECT_EQ(DecCalls(kSlotH264, kPauseDec), pauses + 1);
            EXPECT_EQ(JbxvAtomicLoad(d->receiving), 0u);
            break;
        default:
            EXPECT_EQ(DecCalls(kSlotH264, kDelDec), deletes + 1);
            EXPECT_GE(JBXV_CodecGetDecIdxByDecNo(static_cast<int>(kNo)), static_cast<uint32_t>(JBXV_DEC_NUM));
            break;
        }
        EXPECT_FALSE(Lines().Contains("decIdx is invalid!"));
    }
}

// ---- Frame rate -------------------------------------------------------------------------

struct TsCase {
    uint32_t diff, cfg, flag, useCfg, rate;
};

TEST(DecFrameRate, TimestampTableAndStandardRates)
{
    const TsCase cases[] = {
        {3600u, 30u, 0u, 0u, 25u}, {1800u, 60u, 0u, 0u, 50u}, {1800u, 30u, 0u, 0u, 25u},
        {1650u, 30u, 0u, 1u, 30u}, {1650u, 30u, 0u, 0u, JBXV_FR_UNKNOWN}, {1500u, 30u, 0u, 0u, 30u},
        {1500u, 60u, 0u, 0u, 60u}, {3000u, 30u, 0u, 0u, 30u}, {3000u, 60u, 1u, 0u, 30u},
        {3598u, 60u, 0u, 0u, JBXV_FR_UNKNOWN}, {2250u, 60u, 0u, 0u, 40u}, {4500u, 60u, 1u, 0u, 20u},
    };
    for (const TsCase &c : cases) {
        EXPECT_EQ(JBXV_CodecGetFrameRateByTimeStampDiff(c.diff, c.cfg, c.flag, c.useCfg), c.rate)
            << c.diff << " at " << c.cfg;
    }
    const uint32_t standard[][2] = {{0u, 15u},  {15u, 15u}, {16u, 25u}, {25u, 25u}, {26u, 30u},
                                    {31u, 50u}, {50u, 50u}, {51u, 60u}, {60u, 60u}, {61u, JBXV_FR_UNKNOWN}};
    for (const auto &s : standard) {
        EXPECT_EQ(JBXV_GetRealFrByCalculateFr(s[0]), s[1]) << s[0];
    }
}

class DecFrameRateTest : public DecCtrlTest {
protected:
    JbxvDecMgnt *Fresh(uint32_t decNo)
    {
        CreateDec(DecCfg(decNo));
        JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(decNo);
        (void)UpToMarker(TASKIDX_VSPC);
        return d;
    }
    // One second of frames through the one-second measurement.
    void Second(uint32_t decIdx, uint32_t frames)
    {
        JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(decIdx);
        d->decFrames = frames;
        SetNow(Now() + 1000u);
        JBXV_CodecCalculate1000msDecFrmRate(decIdx);
        d->lastReportTime = Now();
        d->decFrames = 0u;
    }
};

TEST_F(DecFrameRateTest, TimestampRateAdoptedAtTheFourthDifferingFrameAndLowRatesReportedAs20)
{
    JbxvDecMgnt *d = Fresh(13u);
    d->tsFr = 25u;
    d->stableFr = 25u;
    d->ulRealFr = 25u;
    for (int i = 1; i <= 4; ++i) {
        JBXV_CodecCheckDecFRByTimeStamp(d, 3000u);
        EXPECT_EQ(d->tsFr, i < 4 ? 25u : 30u) << "frame " << i;
    }
    EXPECT_EQ(d->ulRealFr, 30u);
    std::vector<Got> got = Only(UpToMarker(TASKIDX_VSPC), VID_SUB_REPORT_DEC_FORMAT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usSubMsgID, 0u);
    EXPECT_EQ(FormatOf(got[0]).frameRate, 30u);

    // No row: unknown timestamp rate, the stable 15 chosen, reported as 20.
    for (int i = 0; i < 4; ++i) {
        JBXV_CodecCheckDecFRByTimeStamp(d, 1650u);
    }
    d->stableFr = 15u;
    JBXV_CodecCheckDecFRByTimeStamp(d, 1650u);
    EXPECT_EQ(d->tsFr, JBXV_FR_UNKNOWN);
    EXPECT_EQ(d->ulRealFr, 20u);

    // Half the announced frames for more than 179 samples: the measured rate wins.
    d->tsFr = 50u;
    d->stableFr = 25u;
    d->smoothing[1] = 0;
    d->frSamples = 179u;
    EXPECT_EQ(JBXV_CodecChooseCorrectFrame(13u), 50u);
    d->frSamples = 180u;
    EXPECT_EQ(JBXV_CodecChooseCorrectFrame(13u), 25u);
    d->smoothing[1] = 1;
    EXPECT_EQ(JBXV_CodecChooseCorrectFrame(13u), 50u);
    EXPECT_EQ(JBXV_CodecChooseCorrectFrame(28u), JBXV_FR_UNKNOWN);

    // Through the intake: a spacing without a row gives the configured rate for the first frame
    // and, from the fourth frame after, the unknown rate (the frames themselves are refused).
    JbxvDecMgnt *e = Fresh(14u);
    const uint8_t p[] = {0, 0, 0, 1, 0x41, 0x9A, 0x00};
    JbxvDecPacketInfo info{};
    info.tsDiff = 1650u;
    for (uint32_t n = 1; n <= 5; ++n) {
        info.frameNo = n;
        (void)JBXV_CodecDecPacketByProto(14u, &info, p, sizeof p);
        EXPECT_EQ(e->tsFr, n < 5 ? 30u : JBXV_FR_UNKNOWN) << "frame " << n;
    }
}

TEST_F(DecFrameRateTest, ShortDipsAreCompensatedAndALastingChangeBecomesTheStableRate)
{
    JbxvDecMgnt *d = Fresh(14u);
    for (int i = 0; i < 10; ++i) {
        Second(14u, 30u);
        EXPECT_EQ(d->stableFr, i < 9 ? 15u : 30u) << "sample " << i;
    }
    // 30, 30, 22, 30: the dip to 25 is paid back when 30 returns.
    for (uint32_t fr : {30u, 30u, 22u, 30u}) {
        Second(14u, fr);
        EXPECT_EQ(d->stableFr, 30u) << fr;
    }
    int32_t sum = 0;
    for (int32_t v : d->frRing) {
        sum += v;
    }
    EXPECT_EQ(sum, 300);
    // 25 for three seconds leaves the unstable count where it was.
    int32_t unstable = d->smoothing[1];
    for (int i = 0; i < 3; ++i) {
        Second(14u, 25u);
    }
    EXPECT_EQ(d->smoothing[1], unstable);
    // It goes through: the stable rate turns 25 once the ten-second sum falls below 260.
    for (int i = 4; i <= 10; ++i) {
        Second(14u, 25u);
        EXPECT_EQ(d->stableFr, i < 9 ? 30u : 25u) << "second " << i;
    }
    EXPECT_EQ(JBXV_CodecKeepFrStable(28u, 30u), 0);
}

TEST_F(DecFrameRateTest, TheDrivenTimerReportsStateAndRequestsTimedIFrames)
{
    JbxvDecProcCfg cfg = DecCfg(15u);
    cfg.iFrameReqSec = 5u;
    cfg.udwSecCap = 3u;
    CreateDec(cfg);
    JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(15u);
    ASSERT_EQ(Picture(15u, 1920u, 1080u), 0);
    (void)UpToMarker(TASKIDX_VSPC);
    (void)UpToMarker(TASKIDX_VSPR);
    d->decOk = 40u;
    d->decErr = 2u;
    d->normalI = 3u;
    d->bytesRecv = 0x100000002ull;
    for (int t = 1; t <= 150; ++t) {
        SetNow(Now() + 100u);
        JXBV_CodecDealDec100MsTimer();
    }
    std::vector<Got> req;
    for (const Got &g : UpToMarker(TASKIDX_VSPR)) {
        if (g.msg.usMsgID == VID_SUB_DEC_REQ_IFRAME && g.msg.ulParam1 == 15u) {
            req.push_back(g);
        }
    }
    EXPECT_EQ(req.size(), 3u);  // ticks 50, 100 and 150
    std::vector<Got> states;
    for (const Got &g : Only(UpToMarker(TASKIDX_VSPC), VID_SUB_REPORT_DEC_STATE)) {
        if (Word(g.data, 0) == 15u) {
            states.push_back(g);
        }
    }
    ASSERT_EQ(states.size(), 7u);  // every 20 ticks, two seconds apart
    const std::vector<uint8_t> &s = states.back().data;
    ASSERT_EQ(s.size(), JBXV_DEC_STATE_REPORT_LEN);
    EXPECT_EQ(states.back().msg.ulParam2, JBXV_DEC_STATE_REPORT_LEN);
    const uint32_t words[][2] = {{4, 2u},     {8, 0x60u}, {28, 0x76u}, {32, 1920u}, {36, 1080u}, {40, 40u},
                                 {44, 2u},    {48, 42u},  {56, 3u},    {68, 3u},    {72, 2u},    {76, 1u},
                                 {168, 2u},   {196, 2u},  {200, 1u}};
    for (const auto &w : words) {
        EXPECT_EQ(Word(s, w[0]), w[1]) << "byte " << w[0];
    }
    EXPECT_EQ(Word(s, 192), JBXV_GetLocalCpuId());
    EXPECT_EQ(d->tick100Ms, 150u);

    // VCODEC's own 100 ms timer message runs the same handler once it is not held.
    JbxvCodecSeamHoldDecTimer(false);
    SendAndWait(TASKIDX_VCODEC, VIDEO_CODEC_100MS_TIMER);
    JbxvCodecSeamHoldDecTimer(true);
    SendAndWait(TASKIDX_VCODEC, 0x7E03u);  // a timer message already taken has finished
    EXPECT_GT(__atomic_load_n(&d->tick100Ms, __ATOMIC_RELAXED), 150u);
}

// The decoder and wallpaper control messages VCODEC handled are in the codec task's ring for
// the debug shell, in order, VCODEC the receiver; the start message is not recorded, and FEC
// encoder parameter changes never are.
TEST_F(DecCtrlTest, ControlMessagesAreRecordedInTheCodecRing)
{
    uint32_t first = 0u;
    ASSERT_TRUE(JbxvCodecMsgRecordRead(0u, nullptr, &first, nullptr)) << "made when VCODEC started";
    CreateDec(DecCfg(6u));
    SendAndWait(TASKIDX_VCODEC, 0x002Eu, 0u, 6u);
    SendAndWait(TASKIDX_VCODEC, 0x6009u, 0u, 6u);
    SendAndWait(TASKIDX_VCODEC, 0x600Fu, 1u);
    DeleteDec(6u);
    JBXV_S_MESSAGE fec{};
    fec.usMsgID = 0x601Eu;
    JBXV_CODEC_RecordMsg(&fec, TASKIDX_VCODEC);
    uint32_t next = 0u;
    ASSERT_TRUE(JbxvCodecMsgRecordRead(0u, nullptr, &next, nullptr));
    const uint16_t expected[] = {0x6001u, 0x6009u, 0x600Fu, 0x6003u};
    ASSERT_EQ((next + JBXV_MSG_RECORD_NUM - first % JBXV_MSG_RECORD_NUM) % JBXV_MSG_RECORD_NUM, 4u);
    for (uint32_t k = 0; k < 4u; ++k) {
        JbxvMsgRecord r{};
        ASSERT_TRUE(JbxvCodecMsgRecordRead((first + k) % JBXV_MSG_RECORD_NUM, &r, nullptr, nullptr));
        EXPECT_EQ(r.message.usMsgID, expected[k]) << k;
        EXPECT_EQ(r.receiver, static_cast<uint32_t>(TASKIDX_VCODEC));
        EXPECT_EQ(r.marker, JBXV_MSG_RECORD_MARKER);
        EXPECT_EQ(r.message.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_COMMON));
    }
    JbxvMsgRecord create{};
    ASSERT_TRUE(JbxvCodecMsgRecordRead(first % JBXV_MSG_RECORD_NUM, &create, nullptr, nullptr));
    EXPECT_EQ(create.message.ulParam2, sizeof(JbxvDecProcCfg));
    JbxvMsgRecord wp{};
    ASSERT_TRUE(JbxvCodecMsgRecordRead((first + 2u) % JBXV_MSG_RECORD_NUM, &wp, nullptr, nullptr));
    EXPECT_EQ(wp.message.usSubMsgID, 1u);
}

// ---- Wallpaper decoders -------------------------------------------------------------------

TEST_F(DecCtrlTest, WallpaperDecodersAreCreatedOnceAndShowTheirPicturesAt30)
{
    // A wallpaper decoder is of type 4 and does not fall back to the software slot: without a
    // type-4 library its create fails.
    SendAndWait(TASKIDX_VCODEC, 0x600Eu, 21u, 5u, 1u);
    EXPECT_EQ(JBXV_GetWallpaperDecMnt(1)->bIsActive, 0u);
    EXPECT_TRUE(Lines().Contains("wallpaperloc[1] Create Dec[29] Fail!lRet["));
    std::string lib = CopyPlugin("full", "dec_wp_4.so");
    InstallLoader("<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><dec><lib codecType=\"4\">" + lib +
                  "</lib></dec></cpu></codecLibs>\n");
    int creates = PluginCallsAt(lib, kCreDec);
    SendAndWait(TASKIDX_VCODEC, 0x600Eu, 21u, 5u, 1u);
    ASSERT_EQ(JBXV_GetWallpaperDecMnt(1)->bIsActive, 1u);
    EXPECT_EQ(PluginCallsAt(lib, kCreDec), creates + 1);
    SendAndWait(TASKIDX_VCODEC, 0x600Eu, 21u, 5u, 1u);
    EXPECT_TRUE(Lines().Contains("wallpaperloc[1] Create Dec[29] Fail! already exist"));
    SendAndWait(TASKIDX_VCODEC, 0x600Fu, 0u);
    EXPECT_TRUE(Lines().Contains("wallpaperLoc[0] Create Dec[28] Fail! not exist"));

    (void)UpToMarker(TASKIDX_VCTL);
    EXPECT_EQ(Picture(29u, 1920u, 1080u), 0);
    EXPECT_EQ(Picture(29u, 1920u, 1080u), 0);
    EXPECT_EQ(Picture(29u, 1280u, 720u), 0);
    std::vector<Got> got = Only(UpToMarker(TASKIDX_VCTL), VID_SUB_REPORT_WPDEC_FORMAT);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.ulParam1, 5u);
    std::vector<SinkCall> sink = SinkCalls();
    ASSERT_EQ(sink.size(), 3u);
    EXPECT_EQ(sink[0].port, 21u);
    EXPECT_EQ(sink[0].value, 55u);
    EXPECT_EQ(sink[0].frameRate, 30u);
    EXPECT_EQ(Picture(28u, 1920u, 1080u), 1);
    SendAndWait(TASKIDX_VCODEC, 0x600Fu, 1u);
    EXPECT_EQ(JBXV_GetWallpaperDecMnt(1)->bIsActive, 0u);
    EXPECT_TRUE(Lines().Contains("wallpaperLoc[1] delete Dec[29] success!"));
}

void SetWallpaper(const std::string &p0, const std::string &p1, bool terminated = true)
{
    uint8_t paths[512] = {};
    std::memcpy(paths, p0.data(), std::min<size_t>(p0.size(), 256u));
    std::memcpy(paths + 256, p1.data(), std::min<size_t>(p1.size(), 256u));
    if (!terminated) {
        std::memset(paths, 'a', 256u);
    }
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof paths, __func__, __LINE__);
    ASSERT_NE(buf, nullptr);
    std::memcpy(buf, paths, sizeof paths);
    SendAndWait(TASKIDX_VCODEC, 0x600Du, 0u, reinterpret_cast<uintptr_t>(buf), sizeof paths);
}

TEST_F(DecCtrlTest, WallpaperPathsAreSetOnceBoundedAndTheirFilesCapped)
{
    JbxvCodecSeamResetWallpaper();
    vyra::test::TempDir dir;
    const std::string small = dir.path() + "/wp0.hevc";
    const std::string other = dir.path() + "/wp1.hevc";
    const std::string huge = dir.path() + "/huge.hevc";
    for (const std::string &f : {small, other}) {
        std::ofstream(f, std::ios::binary) << std::string(64, '\x01');
    }
    {
        std::ofstream(huge, std::ios::binary).put('\0');
        std::filesystem::resize_file(huge, JBXV_WALLPAPER_FILE_CAP + 1u);
    }
    SetWallpaper(small, other);
    EXPECT_EQ(JbxvCodecSeamWallpaperStat(0), 1u);
    char *stored = nullptr;
    ASSERT_EQ(JBXV_GetWallpaperFileInfo(1, &stored), 0);
    EXPECT_EQ(std::string(stored), other);
    // A failed load keeps the paths set: the same two again change nothing.
    SetWallpaper(small, other);
    EXPECT_EQ(JbxvCodecSeamWallpaperStat(0), 1u);
    EXPECT_TRUE(Lines().Contains("wallpaperStmCfg already isSeted and not change"));
    // Only the second path changed: the locations load again from the first.
    SetWallpaper(small, small);
    EXPECT_EQ(JbxvCodecSeamWallpaperStat(0), 2u);
    // A file above the cap is refused before any memory is taken for it.
    SetWallpaper(huge, small);
    EXPECT_TRUE(Lines().Contains("malloc wallpaper buff error! fileLength:" + std::to_string(JBXV_WALLPAPER_FILE_CAP + 1u)));
    // 256 characters without an end: read as 255.
    SetWallpaper("", small, false);
    ASSERT_EQ(JBXV_GetWallpaperFileInfo(0, &stored), 0);
    EXPECT_EQ(std::string(stored), std::string(255u, 'a'));
    // Nothing loaded: a decode request fails and takes no buffer.
    SendAndWait(TASKIDX_VDECSTM, MSG_APP_STMPROC_DEC_WP_STM, 0u, 1u);
    EXPECT_TRUE(Lines().Contains("wallpaperLoc[0] not isInited[0] yet, noInitNum[1]"));
    SendAndWait(TASKIDX_VDECSTM, MSG_APP_STMPROC_DEC_WP_STM, 2u, 0u);
    EXPECT_TRUE(Lines().Contains("wallpaperloc (2) exceeds the limit (JBX_V_WALLPAPER_BUTT)(2)!"));
    JbxvCodecSeamResetWallpaper();
}

// A raw H.265 stream of libx265 through ffmpeg: key frames every four pictures, no B frames.
std::vector<uint8_t> X265Stream(const std::string &dir, int frames)
{
    const std::string file = dir + "/wallpaper.hevc";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=128x96:rate=30 -frames:v " +
                            std::to_string(frames) +
                            " -pix_fmt yuv420p -c:v libx265 -preset ultrafast "
                            "-x265-params keyint=4:min-keyint=4:open-gop=0:bframes=0:log-level=error -f hevc " + file;
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << cmd;
        return {};
    }
    std::vector<uint8_t> raw;
    {
        std::ifstream in(file, std::ios::binary);
        raw.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Four-byte start codes throughout, as the system's own encoder writes its streams (libx265
    // writes three-byte ones inside an access unit).
    std::vector<uint8_t> out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (i + 2 < raw.size() && raw[i] == 0 && raw[i + 1] == 0 && raw[i + 2] == 1 && (i == 0 || raw[i - 1] != 0)) {
            out.push_back(0);
        }
        out.push_back(raw[i]);
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(out.data()),
                                                static_cast<std::streamsize>(out.size()));
    return out;
}

// The frame reader cuts a stream at each picture's start: the pieces are the pictures in order,
// together the whole stream, the first carrying the parameter sets before its key frame.
TEST(H265FrameReader, CutsARealStreamIntoItsPictures)
{
    vyra::test::TempDir dir;
    std::vector<uint8_t> stm = X265Stream(dir.path(), 12);
    ASSERT_FALSE(stm.empty());
    JbxvRawStmInfo raw{0u, 1u, 0u, JBXV_RAW_STM_PROTO_H265, stm.data(), static_cast<uint32_t>(stm.size()), 0u};
    std::vector<std::pair<uint32_t, uint32_t>> pieces;  // (from, to)
    std::vector<uint32_t> types;
    while (raw.usedBytes < stm.size()) {
        const uint32_t from = raw.usedBytes;
        VyraVideoCodecEncStreamInfo f{};
        ASSERT_EQ(JBXV_CodecReadH265Stm(&raw, &f), 0) << "piece " << pieces.size();
        ASSERT_GT(raw.usedBytes, from);
        pieces.emplace_back(from, raw.usedBytes);
        types.push_back(f.eFrameType);
        EXPECT_EQ(f.pStmBuffer + f.stmBuffSize, stm.data() + raw.usedBytes) << "a picture ends where the next starts";
    }
    ASSERT_EQ(pieces.size(), 12u);
    EXPECT_EQ(pieces.front().first, 0u);
    EXPECT_EQ(pieces.back().second, stm.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(pieces[i].first, pieces[i - 1].second);
        }
        EXPECT_EQ(types[i], i % 4 == 0 ? 2u : 0u) << "picture " << i;
    }
    // The first piece opens with the VPS (type 32).
    EXPECT_EQ((stm[4] >> 1) & 0x3F, 32);
    // Used up: the next call starts over from the beginning.
    VyraVideoCodecEncStreamInfo again{};
    ASSERT_EQ(JBXV_CodecReadH265Stm(&raw, &again), 0);
    EXPECT_EQ(raw.usedBytes, pieces[0].second);

    // Refusals: another protocol, no record, no picture start.
    JbxvRawStmInfo h264 = raw;
    h264.protocol = 2u;
    EXPECT_EQ(JBXV_CodecReadH265Stm(&h264), 1);
    EXPECT_EQ(JBXV_CodecReadH265Stm(nullptr), 1);
    std::vector<uint8_t> junk(64, 0x11);
    JbxvRawStmInfo none{0u, 1u, 0u, JBXV_RAW_STM_PROTO_H265, junk.data(), 64u, 0u};
    VyraVideoCodecEncStreamInfo f{};
    EXPECT_EQ(JBXV_CodecReadH265Stm(&none, &f), 1);
    EXPECT_EQ(f.eFrameType, 4u);
    EXPECT_EQ(none.usedBytes, 64u) << "the rest is used up";
}

std::vector<uint8_t> ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The pictures of a wallpaper file as the frame reader cuts them.
std::vector<std::vector<uint8_t>> Pieces(std::vector<uint8_t> stm)
{
    std::vector<std::vector<uint8_t>> out;
    JbxvRawStmInfo raw{0u, 1u, 0u, JBXV_RAW_STM_PROTO_H265, stm.data(), static_cast<uint32_t>(stm.size()), 0u};
    while (raw.usedBytes < stm.size()) {
        const uint32_t from = raw.usedBytes;
        if (JBXV_CodecReadH265Stm(&raw) != 0) {
            break;
        }
        out.emplace_back(stm.begin() + from, stm.begin() + raw.usedBytes);
    }
    return out;
}

void DecodeWallpaper(uint32_t loc, uint32_t continueFlag)
{
    SendAndWait(TASKIDX_VDECSTM, MSG_APP_STMPROC_DEC_WP_STM, static_cast<uint16_t>(loc), continueFlag);
}

// A wallpaper file is cut into its pictures on load; decode requests walk them and start over.
// The decoder's dump shows which picture each request decoded.
TEST_F(DecCtrlTest, WallpaperFilesAreCutIntoPicturesAndDecodedInTurn)
{
    JbxvCodecSeamResetWallpaper();
    vyra::test::TempDir dir;
    vyra::test::TempDir dumps;
    std::vector<uint8_t> stm = X265Stream(dir.path(), 6);
    ASSERT_FALSE(stm.empty());
    const std::vector<std::vector<uint8_t>> pics = Pieces(stm);
    ASSERT_EQ(pics.size(), 6u);
    const std::string file = dir.path() + "/wallpaper.hevc";
    std::string lib = CopyPlugin("full", "dec_wp_cut.so");
    InstallLoader("<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><dec><lib codecType=\"4\">" + lib +
                  "</lib></dec></cpu></codecLibs>\n");
    SendAndWait(TASKIDX_VCODEC, 0x600Eu, 21u, 5u, 0u);
    ASSERT_EQ(JBXV_GetWallpaperDecMnt(0)->bIsActive, 1u);
    SetWallpaper(file, file);
    EXPECT_TRUE(Lines().Contains("load wallpaperloc[0] success!"));
    JbxvCodecSeamSetDumpDir(dumps.path().c_str());
    JbxvCodecSeamSetSaveDecStm(1u);
    const int before = PluginCallsAt(lib, kDecStream);
    // Continue flag 0 starts at the first picture every time; flag 1 walks on and wraps.
    std::vector<size_t> order = {0, 0, 1, 2, 3, 4, 5, 0, 1};
    DecodeWallpaper(0u, 0u);
    DecodeWallpaper(0u, 0u);
    for (int i = 0; i < 7; ++i) {
        DecodeWallpaper(0u, 1u);
    }
    EXPECT_EQ(PluginCallsAt(lib, kDecStream), before + 9);
    EXPECT_FALSE(Lines().Contains("get Wallpaper stm failed"));
    const std::string dump = dumps.path() + "/jbxv_decstm_chn_28.264";
    std::vector<uint8_t> expected;
    for (size_t i : order) {
        expected.insert(expected.end(), pics[i].begin(), pics[i].end());
    }
    EXPECT_TRUE(ReadAll(dump) == expected) << "the pictures decoded, in order";
    JbxvCodecSeamSetSaveDecStm(0u);

    // A picture larger than the heap of the wallpaper buffer type is not decoded, and the walk
    // does not move past it.
    JbxvQueueTbl &qwp = JBXV_GetQueueTblPtr()[JBXV_BUFFER_QWP];
    const uint32_t heap = qwp.BufSize;
    qwp.BufSize = static_cast<uint32_t>(pics[0].size() - 1u);
    DecodeWallpaper(0u, 0u);
    qwp.BufSize = heap;
    EXPECT_TRUE(Lines().Contains("memcpy_sp fail ! heapSize[" + std::to_string(pics[0].size() - 1u) + "]"));
    EXPECT_TRUE(Lines().Contains("wallpaperLoc[0] get Wallpaper stm failed, ret[0x1]!"));
    EXPECT_EQ(PluginCallsAt(lib, kDecStream), before + 9);
    DecodeWallpaper(0u, 1u);
    EXPECT_EQ(PluginCallsAt(lib, kDecStream), before + 10) << "the same picture, now fitting";

    // 500 pictures load; 501 are refused and leave the location unloaded.
    vyra::test::TempDir d500;
    vyra::test::TempDir d501;
    ASSERT_FALSE(X265Stream(d500.path(), 500).empty());
    ASSERT_FALSE(X265Stream(d501.path(), 501).empty());
    SetWallpaper(d500.path() + "/wallpaper.hevc", file);
    EXPECT_EQ(Lines().Count("load wallpaperloc[0] success!"), 2u);
    EXPECT_FALSE(Lines().Contains("read wallpaper stm error!"));
    SetWallpaper(d501.path() + "/wallpaper.hevc", file);
    EXPECT_TRUE(Lines().Contains("read wallpaper stm error! frameNo:501"));
    DecodeWallpaper(0u, 1u);
    EXPECT_TRUE(Lines().Contains("wallpaperLoc[0] not isInited[0] yet, noInitNum[1]"));
    EXPECT_EQ(PluginCallsAt(lib, kDecStream), before + 10);
    SendAndWait(TASKIDX_VCODEC, 0x600Fu, 0u);
    JbxvCodecSeamSetDumpDir(nullptr);
    JbxvCodecSeamResetWallpaper();
}

// The real H.265 decoder over libavcodec turns the wallpaper's pictures into pictures at the
// render sink at 30 frames per second, the format reported once, on the first.
TEST_F(DecCtrlTest, AWallpaperDecodedByLibavcodecReachesTheSinkAt30)
{
    JbxvCodecSeamResetWallpaper();
    vyra::test::TempDir dir;
    ASSERT_FALSE(X265Stream(dir.path(), 6).empty());
    const std::string file = dir.path() + "/wallpaper.hevc";
    std::string lib = CopyPlugin("avcodec", "dec_avcodec_wp.so");
    InstallLoader("<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><dec><lib codecType=\"4\">" + lib +
                  "</lib></dec></cpu></codecLibs>\n");
    SendAndWait(TASKIDX_VCODEC, 0x600Eu, 21u, 5u, 0u);
    ASSERT_EQ(JBXV_GetWallpaperDecMnt(0)->bIsActive, 1u);
    // Kept mapped to the end of the program: libavcodec's own allocations stay reachable.
    void *h = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    ASSERT_NE(h, nullptr);
    auto pictures = reinterpret_cast<int (*)()>(dlsym(h, "VcavTestPictures"));
    ASSERT_NE(pictures, nullptr);
    SetWallpaper(file, file);
    (void)UpToMarker(TASKIDX_VCTL);
    const size_t sinkBefore = SinkCalls().size();
    const int before = pictures();
    DecodeWallpaper(0u, 0u);
    for (int i = 0; i < 11; ++i) {
        DecodeWallpaper(0u, 1u);
    }
    const int decoded = pictures() - before;
    EXPECT_GE(decoded, 10);  // a decoder may hold back a picture or two
    std::vector<SinkCall> sink = SinkCalls();
    ASSERT_EQ(sink.size() - sinkBefore, static_cast<size_t>(decoded));
    for (size_t i = sinkBefore; i < sink.size(); ++i) {
        EXPECT_EQ(sink[i].port, 21u);
        EXPECT_EQ(sink[i].value, 54u);
        EXPECT_EQ(sink[i].frameRate, 30u);
        EXPECT_EQ(sink[i].codecType, static_cast<uint32_t>(VYRA_VIDEO_CODEC_TYPE_H265_HW));
    }
    std::vector<Got> fmt = Only(UpToMarker(TASKIDX_VCTL), VID_SUB_REPORT_WPDEC_FORMAT);
    ASSERT_EQ(fmt.size(), 1u);
    EXPECT_EQ(fmt[0].msg.ulParam1, 5u);
    SendAndWait(TASKIDX_VCODEC, 0x600Fu, 0u);
    EXPECT_EQ(JBXV_GetWallpaperDecMnt(0)->bIsActive, 0u);
    (void)dlclose(h);
    JbxvCodecSeamResetWallpaper();
}

// The paths set again and again on VCODEC while VDECSTM decodes the location: each request
// decodes a picture of the old stream or of the new one, never of a stream being replaced.
TEST_F(DecCtrlTest, AWallpaperSetAgainWhileItIsDecodedIsReplacedSafely)
{
    JbxvCodecSeamResetWallpaper();
    vyra::test::TempDir a;
    vyra::test::TempDir b;
    ASSERT_FALSE(X265Stream(a.path(), 6).empty());
    ASSERT_FALSE(X265Stream(b.path(), 9).empty());
    const std::string fa = a.path() + "/wallpaper.hevc";
    const std::string fb = b.path() + "/wallpaper.hevc";
    std::string lib = CopyPlugin("full", "dec_wp_reset.so");
    InstallLoader("<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><dec><lib codecType=\"4\">" + lib +
                  "</lib></dec></cpu></codecLibs>\n");
    SendAndWait(TASKIDX_VCODEC, 0x600Eu, 21u, 5u, 0u);
    ASSERT_EQ(JBXV_GetWallpaperDecMnt(0)->bIsActive, 1u);
    SetWallpaper(fa, fb);
    const int before = PluginCallsAt(lib, kDecStream);
    constexpr int kRequests = 60;
    std::thread decoding([] {
        for (int i = 0; i < kRequests; ++i) {
            DecodeWallpaper(0u, 1u);
        }
    });
    for (int i = 0; i < 12; ++i) {
        if (i % 2 == 0) {
            SetWallpaper(fb, fa);
        } else {
            SetWallpaper(fa, fb);
        }
    }
    decoding.join();
    EXPECT_EQ(PluginCallsAt(lib, kDecStream), before + kRequests);
    EXPECT_FALSE(Lines().Contains("get Wallpaper stm failed"));
    EXPECT_EQ(JbxvCodecSeamWallpaperStat(0), JbxvCodecSeamWallpaperStat(1)) << "every load finished";
    SendAndWait(TASKIDX_VCODEC, 0x600Fu, 0u);
    JbxvCodecSeamResetWallpaper();
}

}  // namespace
}  // namespace codec_task_test
