// The input task's platform side: the device-stream connection table (port-id forms × device
// types → automixer map, ToAm, messages 1299 and 2872), the accepted id range, the platform mixer
// list, the aux index table and the caps of the record queues 12 and 13.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "aud_msg_ids.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "auds_ai_platform.h"
#include "auds_aimix.h"
#include "auds_aitask.h"
#include "auds_automixer.h"
#include "auds_ctrltask.h"
#include "auds_enctask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "xml_env.h"

namespace {

constexpr uint32_t kHdmiIn = 0xAA0003E9u, kAsrIn = 0xAA0003EAu, kAuxIn = 0xAA0003EBu;
constexpr uint32_t kPlatformOut = 0xBB0003F0u, kMixerOut = 0xBB0003F1u, kSpeakerOut = 0xBB0003F2u;

void AddCaps()
{
    if (AudmGetInDevCapByPortId(kHdmiIn) != nullptr) {
        return;
    }
    AudmDevCapsClear();
    const struct {
        uint32_t adapt, portId;
    } ins[] = {{45, kHdmiIn}, {61, kAsrIn}, {68, kAuxIn}};
    for (const auto &c : ins) {
        AudmDevCapacity e;
        std::memset(&e, 0, sizeof(e));
        e.adaptId = c.adapt;
        e.portId = c.portId;
        std::strncpy(e.devName, "IN", sizeof(e.devName) - 1u);
        ASSERT_NE(AudmAddInDeviceCapacity(&e), 0u);
    }
    const struct {
        uint32_t type, portId;
    } outs[] = {{7, kPlatformOut}, {8, kMixerOut}, {3, kSpeakerOut}};
    for (const auto &c : outs) {
        AudmDevCapacity e;
        std::memset(&e, 0, sizeof(e));
        e.adaptId = 1;
        e.portType = c.type;
        e.portId = c.portId;
        std::strncpy(e.devName, "OUT", sizeof(e.devName) - 1u);
        ASSERT_NE(AudmAddOutDeviceCapacity(&e), 0u);
    }
}

// The input mixer with HDMI1 and the two line-ins, an encoder stream and the platform side.
const char kMixerXml[] =
    "<audiocfg><aimix><aimix_port>"
    "<inport use=\"true\" portid=\"AUDIO_INPORT_HDMI1\" queid=\"Q_HDMI1_AI_MIX_F\" port_name=\"hdmi\" "
    "data_type=\"AUD_E_MIC_DATA\"/>"
    "<inport use=\"true\" portid=\"AUDIO_INPORT_TRS1\" queid=\"Q_TRS_AI_MIX_F\" port_name=\"trs\" "
    "data_type=\"AUD_E_LINEIN_DATA\"/>"
    "<inport use=\"true\" portid=\"AUDIO_INPORT_RCA\" queid=\"Q_RCA_AI_MIX_F\" port_name=\"rca\" "
    "data_type=\"AUD_E_LINEIN_DATA\"/>"
    "</aimix_port><aimix_map>"
    "<outport id=\"AUDIO_OUTPORT_STREAM1\" port_name=\"s1\" stream=\"true\"/>"
    "<outport id=\"AUDIO_OUTPORT_ANDROID_HDMI\" port_name=\"android\" stream=\"false\"/>"
    "</aimix_map></aimix></audiocfg>";

class AiPlatform : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vyra::test::TempDir dir;
        ASSERT_EQ(audtest::ReadXmlText(dir, kMixerXml), 0);
    }
    void SetUp() override
    {
        AddCaps();
        ASSERT_EQ(AudAIMixInit(), 0u);
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudAiResetForTest();
        for (uint32_t q : {12u, 13u, 274u}) {
            (void)AcmQueClear(AudGetSysQueMgr(), q, __FILE__, __LINE__);
        }
        for (audtest::RecordingTask *t : {&ao_, &wake_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        audtest::ClearLog();
    }
    void TearDown() override
    {
        AudAiResetForTest();
    }
    static void Msg(uint16_t id, uint32_t p1, uint32_t p2)
    {
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDCTRL;
        m.uwMsgID = id;
        m.sdwParam1 = static_cast<intptr_t>(p1);
        m.sdwParam2 = static_cast<int32_t>(p2);
        AudAIProCtrlTaskMsg(&m);
    }
    static uint32_t Waiting(uint32_t q)
    {
        uint32_t err = 0;
        return AcmQueGetNodeNum(AudGetSysQueMgr(), q, &err);
    }
    static void PutNode(uint32_t q)
    {
        uint32_t err = 0;
        AcmQueNode *n = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), n, q), 0u);
    }
    audtest::RecordingTask ao_{"AUDAO", 1024};
    audtest::RecordingTask wake_{"AUDWAKEUP", 1024};
};

TEST_F(AiPlatform, ConnectTableRoutesByPortIdFormAndDeviceType)
{
    struct Case {
        const char *what;
        uint16_t id;
        uint32_t in, out;
        uint32_t mapOut, mapConnect;  // expected last map request
        uint32_t toAm;
    };
    const Case cases[] = {
        {"encoder stream 0xBB..05", 1255, kHdmiIn, 0xBB000005u, 27u, 1u, 1u},
        {"disconnect", 1256, kHdmiIn, 0xBB000005u, 27u, 0u, 0u},
        {"port id 1", 1255, kHdmiIn, 1u, 27u, 1u, 1u},
        {"automixer device", 1255, kHdmiIn, kMixerOut, 24u, 1u, 1u},
        {"automixer device off", 1256, kHdmiIn, kMixerOut, 24u, 0u, 0u},
    };
    const AudAiInputInfo *t = AudAiGetInputInfoTable();
    for (const Case &c : cases) {
        Msg(c.id, c.in, c.out);
        uint32_t map[3] = {};
        AudAiDbgGetLastMixMap(map);
        // The mixer's in-ports are named by port number, not by the device's port id.
        EXPECT_EQ(map[0], static_cast<uint32_t>(AUDIO_INPORT_HDMI1)) << c.what;
        EXPECT_EQ(map[1], c.mapOut) << c.what;
        EXPECT_EQ(map[2], c.mapConnect) << c.what;
        EXPECT_EQ(AudAIMixGetMapEntry(AUDIO_INPORT_HDMI1, c.mapOut), static_cast<int32_t>(c.mapConnect)) << c.what;
        EXPECT_EQ(t[45].toAm.load(), c.toAm) << c.what;
    }
    EXPECT_TRUE(audtest::LogHas("Auds", "AI set in:IN to out:27. enable[1]"));
    // Ids out of the accepted range, and an unknown input, change nothing.
    uint32_t before[3] = {}, after[3] = {};
    AudAiDbgGetLastMixMap(before);
    Msg(1255, 0xAA0003E7u, 0xBB000005u);
    Msg(1255, 0xBB000000u, 0xBB000005u);
    AudAiDbgGetLastMixMap(after);
    EXPECT_EQ(std::memcmp(before, after, sizeof(before)), 0);
    Msg(1255, 0xAA0003FFu, 0xBB000005u);
    EXPECT_TRUE(audtest::LogHas("Auds", "get inport[0xaa0003ff] caps failed"));
    Msg(1255, kHdmiIn, 0xBB0003FFu);
    EXPECT_TRUE(audtest::LogHas("Auds", "get outport[0xbb0003ff] caps failed"));
    // The platform side: HDMI1 becomes the upstream input (aux index 2).
    Msg(1255, kHdmiIn, kPlatformOut);
    EXPECT_TRUE(audtest::LogHas("Auds", "set input[45 IN] connect[1] to android out ret:0x0"));
    // A plain output device: the input queue starts again.
    ASSERT_EQ(AIAdaptAIMapConctrl(45u, 0u, 1u), 0);
    PutNode(274u);
    Msg(1255, kHdmiIn, kSpeakerOut);
    EXPECT_EQ(Waiting(274u), 0u);
    // AUX: the output task's aux switch; ASR to an encoder stream: the wake-up task.
    Msg(1255, kAuxIn, kSpeakerOut);
    ASSERT_TRUE(ao_.WaitCount(1));
    const std::vector<audtest::Received> ao = ao_.Take();
    EXPECT_EQ(ao[0].msg.uwMsgID, AUD_MSG_AUX_CONNECT);
    EXPECT_EQ(ao[0].msg.sdwParam1, 1);
    for (uint32_t site = 0; site < AUD_ENC_SITE_NUM; ++site) {
        AudEncGetSiteInfo(site)->headType = 0u;
    }
    AudAMGetCtx()->isEnableASR = 0u;
    Msg(1255, kAsrIn, 0xBB000005u);
    ASSERT_TRUE(wake_.WaitCount(1));
    const std::vector<audtest::Received> wk = wake_.Take();
    EXPECT_EQ(wk[0].msg.uwMsgID, AUD_MSG_ASR_ENABLE);
    EXPECT_EQ(wk[0].msg.sdwParam1, 1);
    // The channel's encoder site now carries a speech-recognition stream, and the automixer knows.
    const uint32_t ch = static_cast<uint32_t>(wk[0].msg.sdwParam2);
    ASSERT_LT(ch, AUD_ENC_SITE_NUM);
    EXPECT_EQ(AudEncGetStreamHeadType(ch), 1u);
    EXPECT_EQ(AudAMGetCtx()->isEnableASR, 1u);
}

// Line-in to the far end reaches the mixer's STREAM1 row of both line-ins; a microphone on the
// line-in keeps them out whatever the switch says, and going back to line level restores it.
TEST_F(AiPlatform, LineInToTheFarEndSetsTheMixersStreamRow)
{
    struct Step {
        const char *what;
        uint16_t id;
        uint32_t p1;
        int32_t expect;
    };
    const Step steps[] = {
        {"to the far end", 2003, 1u, 1},
        {"microphone on the line-in", 1271, 1u, 0},
        {"line level again", 1271, 0u, 1},
        {"not to the far end", 2003, 0u, 0},
    };
    const AudAiInputInfo *t = AudAiGetInputInfoTable();
    for (const Step &s : steps) {
        Msg(s.id, s.p1, 0u);
        for (uint32_t port : {static_cast<uint32_t>(AUDIO_INPORT_TRS1), static_cast<uint32_t>(AUDIO_INPORT_RCA)}) {
            EXPECT_EQ(AudAIMixGetMapEntry(port, AUDIO_OUTPORT_STREAM1), s.expect) << s.what << " " << port;
            EXPECT_EQ(t[port].toAm.load(), static_cast<uint32_t>(s.expect)) << s.what << " " << port;
        }
    }
}

TEST_F(AiPlatform, MixerListAddsOnceRemovesBySwapAndHoldsThirtyNine)
{
    EXPECT_EQ(AudAndroidOutSwitchInport(5u, 1u), 0u);
    EXPECT_EQ(AudAndroidOutSwitchInport(5u, 1u), 0u);
    EXPECT_EQ(AudAndroidGetMixerCount(), 1u);
    EXPECT_EQ(AudAndroidOutSwitchInport(6u, 0u), 0u);
    EXPECT_EQ(AudAndroidOutSwitchInport(407u, 1u), AUDAI_ERR_BAD_QUEUE);
    for (uint32_t q = 100; q < 138u; ++q) {
        ASSERT_EQ(AudAndroidOutSwitchInport(q, 1u), 0u);
    }
    EXPECT_EQ(AudAndroidGetMixerCount(), 39u);
    EXPECT_EQ(AudAndroidOutSwitchInport(200u, 1u), 1u);
    EXPECT_TRUE(audtest::LogHas("Auds", "que is full 39"));
    EXPECT_EQ(AudAndroidOutSwitchInport(5u, 0u), 0u);
    EXPECT_EQ(AudAndroidGetMixerCount(), 38u);
    EXPECT_EQ(AudAndroidOutSwitchInport(200u, 1u), 0u);
    EXPECT_EQ(AudAndroidGetOutBufNum(), 90u);
    EXPECT_NE(AudAndroidGetOutBuf(89u), nullptr);
    EXPECT_EQ(AudAndroidGetOutBuf(90u), nullptr);
}

TEST_F(AiPlatform, AuxIndexTableAndUpstreamChoice)
{
    const uint32_t expect[10] = {0, 62, 45, 53, 56, 50, 32, 46, 47, 109};
    for (uint32_t i = 0; i < 10u; ++i) {
        EXPECT_EQ(AudAiGetAuxPortIdByIndex(i), expect[i]) << i;
    }
    EXPECT_EQ(AudAiSetUpStreamPortByInput(53u, 1u), 0u);
    EXPECT_EQ(AudAiSetUpStreamPortByInput(99u, 1u), AUDAI_ERR_NO_AUX);
}

// Nothing goes to queue 12 while the platform side does not record; four waiting nodes still take
// a frame, five do not. The microphones' queue 13 stops above 31.
TEST_F(AiPlatform, RecordQueuesHoldTheirCaps)
{
    ASSERT_EQ(AudAiSetUpStreamPortByInput(45u, 1u), 0u);
    AudAISendAuxstreamToAndroid();
    EXPECT_EQ(Waiting(12u), 0u);
    Msg(1251, 1u, 0u);  // the platform side records
    for (uint32_t k = 0; k < 8u; ++k) {
        AudAISendAuxstreamToAndroid();
    }
    EXPECT_EQ(Waiting(12u), 5u);
    AudAiSetExtAecSwitch(1u);
    for (uint32_t k = 0; k < 40u; ++k) {
        AudAISixMicDataToAndroid();
    }
    EXPECT_EQ(Waiting(13u), 32u);
    EXPECT_TRUE(audtest::LogHas("Auds", "AudGetQueNodeNum queErr[0x0], nodeNum[32]"));
}

}  // namespace
