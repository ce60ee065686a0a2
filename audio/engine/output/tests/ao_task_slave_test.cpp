// The output task AUDAO on the real bus with a test output HAL loaded by name; here frames from
// another processor: taken only at their exact length, and a slave's period over the bus to the
// master's output task.
#include "ao_task_test_util.h"

using namespace aotask;

namespace {

// Frames from another processor: the length decides, a wrong constant and a gap in the
// sequence are counted, an accepted frame reaches the ports' queues.
TEST_F(AoTask, FramesFromAnotherProcessorAreTakenOnlyAtTheirExactLength)
{
    ASSERT_EQ(AudAoSetOutPortMap(31u, 1u), static_cast<int32_t>(kOk));  // UAC_L
    ASSERT_EQ(AudAoSetOutPortUsed(31u, 1u), static_cast<int32_t>(kOk));
    (void)AcmQueClear(Mgr(), Q_AO_OUT_UAC_L_F, __FILE__, __LINE__);
    struct Case {
        const char *name;
        std::vector<uint8_t> frame;
        uint32_t want;
        uint32_t queued;  // frames in UAC_L's queue afterwards
        uint32_t badFixed, contFailed;
    };
    std::vector<uint8_t> shortFrame = OpsFrame(5, AUDAO_OPS_MARKER, 1, 2);
    shortFrame.pop_back();
    std::vector<uint8_t> longFrame = OpsFrame(5, AUDAO_OPS_MARKER, 1, 2);
    longFrame.push_back(0);
    const Case cases[] = {
        {"1927 bytes", shortFrame, AUDAO_ERR_PARAM, 0u, 1u, 0u},
        {"1929 bytes", longFrame, AUDAO_ERR_PARAM, 0u, 2u, 0u},
        {"sequence 7", OpsFrame(7, AUDAO_OPS_MARKER, 100, -100), 0u, 1u, 2u, 0u},
        {"sequence 9: one lost", OpsFrame(9, AUDAO_OPS_MARKER, 100, -100), 0u, 2u, 2u, 1u},
        {"sequence 10, wrong constant", OpsFrame(10, 0xA1A2A3A5u, 100, -100), 0u, 3u, 3u, 1u},
        {"empty", {}, AUDAO_ERR_PARAM, 3u, 4u, 1u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AudAoRcvSoftData(c.frame.empty() ? nullptr : c.frame.data(), static_cast<uint32_t>(c.frame.size())),
                  c.want);
        AudAoFrameStats st = {};
        AudAoGetFrameStats(&st);
        EXPECT_EQ(st.rcvDataBadFixedCnt, c.badFixed);
        EXPECT_EQ(st.rcvDataContFailedCnt, c.contFailed);
        EXPECT_EQ(Waiting(Q_AO_OUT_UAC_L_F), c.queued);
    }
    std::vector<int16_t> buf(kFrame);
    AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
    ASSERT_EQ(AudFillOutput(31u, &req, 1u), static_cast<int32_t>(kOk));
    EXPECT_EQ(buf, std::vector<int16_t>(kFrame, 100));
    // The slot frame: 3456 bytes exactly.
    std::vector<uint8_t> slot(AUDAO_SLOT_FRAME_BYTES, 0);
    EXPECT_EQ(AudAoRcvOutData(slot.data(), 3455u), AUDAO_ERR_PARAM);
    EXPECT_EQ(AudAoRcvOutData(nullptr, 3456u), AUDAO_ERR_PARAM);
    EXPECT_EQ(AudAoRcvOutData(slot.data(), 3456u), 0u);
    AudAoFrameStats st = {};
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.ulHdmiDateRcvCount, 3u);
    EXPECT_EQ(st.badSlotFrames, 2u);
}

// A slave processor's period through the library's hand-off slot: the slot frame goes over the
// bus to the master's output task (this one: a single processor is its own master), whose
// handler puts HDMI1_L, HDMI1_R and UAC_L into their ports' queues.
TEST_F(AoTask, ASlavesFrameReachesTheMasterOutputTaskOverTheBus)
{
    Hal &hal = Start();
    const AoAdaptCallbackTable table = TableOf(hal);
    ASSERT_NE(table.sendToMasterFunc, nullptr);
    OpenPort(17u, Q_AO_OUT_HDMI1_L_F);
    OpenPort(18u, Q_AO_OUT_HDMI1_L_F + 1u);
    OpenPort(31u, Q_AO_OUT_UAC_L_F);
    std::vector<int16_t> hdmiL = Ramp(10), hdmiR = Ramp(-2000), uac(480);
    for (uint32_t i = 0; i < 480u; ++i) {
        uac[i] = static_cast<int16_t>(5000 + static_cast<int>(i));
    }
    AoOutDataInfo rec = {};
    rec.outDataPtr[17] = hdmiL.data();
    rec.outDataPtr[18] = hdmiR.data();
    rec.outDataPtr[31] = uac.data();
    rec.frameLen = kFrame;
    EXPECT_EQ(table.sendToMasterFunc(&rec), static_cast<int32_t>(kOk));
    Sync();
    AudAoFrameStats st = {};
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.ulHdmiDateRcvCount, 1u);
    EXPECT_EQ(st.badSlotFrames, 0u);
    EXPECT_EQ(ReadPort(17u), hdmiL);
    EXPECT_EQ(ReadPort(18u), hdmiR);
    EXPECT_EQ(ReadPort(31u), std::vector<int16_t>(uac.begin(), uac.begin() + kFrame));
    // A record without one of its buffers, or none at all, sends nothing.
    rec.outDataPtr[31] = nullptr;
    EXPECT_EQ(table.sendToMasterFunc(&rec), static_cast<int32_t>(0xF10Bu));
    EXPECT_EQ(table.sendToMasterFunc(nullptr), static_cast<int32_t>(0xF103u));
    Sync();
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.ulHdmiDateRcvCount, 1u);
}

}  // namespace
