// The microphone-array link with the input hardware abstraction loaded by name, as the capture
// task binds it: initialisation, the post path's checks and logs, the control-stream save area,
// the key control and the sleep and wake-up LED sequence (LED commands counted by the link).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "acm_queue.h"
#include "auds_mic.h"
#include "auds_mic_frame.h"
#include "engine_bus.h"
#include "vyra_audio_hal_abi.h"
#include "auds_queue.h"
#include "engine_log_capture.h"
#include "vyra_test_paths.h"

namespace {

using Control = uint32_t (*)(uint32_t, void *);

class MicLink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        lib_ = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        control_ = reinterpret_cast<Control>(dlsym(lib_, "AIAdaptCMDControl"));
        ASSERT_NE(control_, nullptr);
    }
    void SetUp() override
    {
        AudMicResetState();
        audtest::ClearLog();
    }
    void TearDown() override
    {
        AudMicDeInit();
        AudMicBindAiCmdControl(nullptr);
    }
    static std::vector<uint8_t> Cmd(uint32_t micId, uint8_t fill)
    {
        std::vector<uint8_t> c(AUD_MIC_CMD_LEN, fill);
        std::memcpy(c.data(), &micId, sizeof(micId));
        return c;
    }
    static void *lib_;
    static Control control_;
};
void *MicLink::lib_ = nullptr;
Control MicLink::control_ = nullptr;

TEST_F(MicLink, InitNeedsTheAbstractionAndPostsAreCheckedThenLogged)
{
    EXPECT_EQ(AudMicInit(), 1u);
    EXPECT_TRUE(audtest::LogHas("Auds", "pstAIProInfo->aiAdaptCMDControlFunc"));
    std::vector<uint8_t> c = Cmd(0, 0x11);
    EXPECT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), AUD_MIC_ERR_NOT_INIT) << "nothing bound";
    int32_t ao[8] = {0};
    EXPECT_EQ(AudMicWriteAoStream(ao), AUD_MIC_ERR_NOT_INIT);
    EXPECT_EQ(AudMicWriteAoStream(nullptr), 0xDD000000u);

    AudMicBindAiCmdControl(control_);
    uint32_t unused = 0;
    if (control_(17, &unused) != AUD_MIC_HAL_OK) {
        // Before the mic-module initialisation the abstraction reports the module not ready.
        EXPECT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), AUD_MIC_ERR_NOT_INIT);
        EXPECT_TRUE(audtest::LogHas("Auds", "Aud PostCmd: mic array module is not inited yet. "));
    }
    ASSERT_EQ(AudMicInit(), 0u);
    EXPECT_TRUE(audtest::LogHas("Auds", "AudMic All Init successfully !"));
    EXPECT_EQ(AudMicWriteAoStream(ao), 0u);

    EXPECT_EQ(AudMicPostCmd(c.data(), 383), AUD_MIC_ERR_LEN);
    EXPECT_EQ(AudMicGetTrsCmdLogPos(0), 0u);
    std::vector<uint8_t> three = Cmd(3, 0x33);
    EXPECT_EQ(AudMicPostCmd(three.data(), AUD_MIC_CMD_LEN), AUD_MIC_ERR_ARRAY);
    EXPECT_EQ(AudMicGetTrsCmdLogPos(0), 1u) << "logged before the array id check";
    uint8_t entry[AUD_MIC_CMD_LEN];
    ASSERT_EQ(AudMicCopyTrsCmdLogEntry(0, 0, entry, sizeof(entry)), 0);
    EXPECT_EQ(std::memcmp(entry, three.data(), AUD_MIC_CMD_LEN), 0);
    EXPECT_EQ(AudMicCopyTrsCmdLogEntry(2, 0, entry, sizeof(entry)), -1);
    EXPECT_EQ(AudMicCopyTrsCmdLogEntry(0, 200, entry, sizeof(entry)), -1);
    EXPECT_EQ(AudMicCopyTrsCmdLogEntry(0, 0, entry, 383), -1);
}

TEST_F(MicLink, PostedCommandsReachTheArrayQueue)
{
    ASSERT_EQ(AudsInitSysQue(), 0u);
    AudMicBindAiCmdControl(control_);
    ASSERT_EQ(AudMicInit(), 0u);
    std::vector<uint8_t> c = Cmd(1, 0x42);
    ASSERT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), 0u);
    uint32_t err = 0;
    AcmQueNode *n = AcmQueGet(AudGetSysQueMgr(), Q_MIC_ARRAY2_CMD_F, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::memcmp(AcmQueNodePayload(n), c.data(), AUD_MIC_CMD_LEN), 0);
    (void)AcmQueReturn(AudGetSysQueMgr(), n, __FILE__, __LINE__);
    // The log wraps after 200 entries, its count stops there.
    for (int i = 0; i < 205; ++i) {
        ASSERT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), 0u) << i;
        AcmQueNode *m = AcmQueGet(AudGetSysQueMgr(), Q_MIC_ARRAY2_CMD_F, &err, __FILE__, __LINE__);
        ASSERT_NE(m, nullptr);
        (void)AcmQueReturn(AudGetSysQueMgr(), m, __FILE__, __LINE__);
    }
    // Nothing sends them on: the 1 KB pool runs dry.
    const uint32_t pool = AcmQueGetCapacity(AudGetSysQueMgr(), Q_DATA_1K_E);
    for (uint32_t i = 0; i < pool; ++i) {
        ASSERT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), 0u) << i;
    }
    EXPECT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), AUD_MIC_ERR_NO_BUF);
    EXPECT_TRUE(audtest::LogHas("Auds", "Get cmd buf-node failed."));
    EXPECT_EQ(AudMicGetTrsCmdLogPos(0), 200u);
    (void)AudsUnInitSysQue();
}

TEST_F(MicLink, SaveAreaStopsAtTheLastEntry)
{
    AudMicBindAiCmdControl(control_);
    ASSERT_EQ(AudMicInit(), 0u);
    std::vector<uint8_t> f(AUD_MIC_CMD_LEN);
    for (uint32_t i = 0; i < 401; ++i) {
        std::memset(f.data(), static_cast<int>(i & 0xFF), f.size());
        std::memcpy(f.data(), &i, sizeof(i));
        AudMicSaveCtrlStrm(f.data());
    }
    EXPECT_EQ(AudMicGetCtrlStrmWritePos(), 399u);
    EXPECT_EQ(AudMicGetCtrlStrmCount(), 400u);
    uint8_t e[AUD_MIC_CMD_LEN];
    ASSERT_EQ(AudMicCopyCtrlStrmEntry(399, e, sizeof(e)), 0);
    uint32_t id = 0;
    std::memcpy(&id, e, sizeof(id));
    EXPECT_EQ(id, 400u) << "the 401st frame overwrote entry 399";
    ASSERT_EQ(AudMicCopyCtrlStrmEntry(398, e, sizeof(e)), 0);
    std::memcpy(&id, e, sizeof(id));
    EXPECT_EQ(id, 398u);
    EXPECT_EQ(AudMicCopyCtrlStrmEntry(400, e, sizeof(e)), -1);
}

TEST_F(MicLink, KeyControlSleepAndWakeLeds)
{
    AudMicBindAiCmdControl(control_);
    ASSERT_EQ(AudMicInit(), 0u);
    EXPECT_EQ(AudMicGetKeyCtrlStatus(), 1u);
    AudMicSetMaKeyCtrlStatus(0, 0);
    EXPECT_EQ(AudMicGetKeyCtrlStatus(), 0u);
    AudMicSetMicEnable(1, 0);
    AudMicSetMaKeyCtrlStatus(1, 1);
    EXPECT_EQ(AudMicGetKeyCtrlStatus(), 0u) << "a disabled array's key";
    AudMicSetMaKeyCtrlStatus(0, 1);
    EXPECT_EQ(AudMicGetKeyCtrlStatus(), 1u);

    uint32_t sent = 0, failed = 0;
    AudMicGetLedRec(&sent, &failed);
    EXPECT_EQ(sent + failed, 0u) << "no array linked: no LED command";

    // One linked array: every LED command goes through the abstraction's mic control.
    AudMicSetLinked(0, 1);
    AudMicSetSleep(1);
    EXPECT_EQ(AudMicGetStatus(), AUD_MIC_STATUS_SLEEP);
    AudMicSetSleep(1); // already sleeping: nothing
    AudMicSetSleep(0);
    EXPECT_EQ(AudMicGetStatus(), AUD_MIC_STATUS_WAKING);
    AudMicGetLedRec(&sent, &failed);
    EXPECT_EQ(sent + failed, 2u) << "LED 15, then LED 4";
    for (uint32_t i = 0; i < AUD_MIC_WAKE_BLOCKS - 1; ++i) {
        AudMicWakeTick();
    }
    EXPECT_EQ(AudMicGetStatus(), AUD_MIC_STATUS_WAKING) << "LED 4 for 600 blocks";
    AudMicWakeTick();
    EXPECT_EQ(AudMicGetStatus(), AUD_MIC_STATUS_NORMAL);
    AudMicGetLedRec(&sent, &failed);
    EXPECT_EQ(sent + failed, 3u) << "then the enable/key LED";
    AudMicWakeTick();
    AudMicGetLedRec(&sent, &failed);
    EXPECT_EQ(sent + failed, 3u);
}

}  // namespace

namespace audtest {
namespace {

// The abstraction as the capture task binds it, with the array layout of a room device (one
// array, 12 slots, the command byte at byte 1 of slot 3, its link id in byte 2, its key in
// byte 3) and the input process counter driven by the test; every other command goes to the
// loaded library.
Control g_real = nullptr;
uint32_t g_tick = 0;

uint32_t WithArrays(uint32_t cmd, void *data)
{
    if (cmd == 10u) {
        auto *rec = static_cast<AudioMicAdaptRecord *>(data);
        std::memset(rec, 0, sizeof(*rec));
        rec->adapted = 1;
        rec->layout.usedMicNum = 1;
        rec->layout.aiSlotNum = 12;
        rec->layout.ctrlSlotOffset = 1;
        rec->layout.ctrl[0] = {3, 3};
        rec->layout.ctrlItem[0] = {2, 0, 0x3};
        rec->layout.keyBit = {3, 0, 0x1};
        return AUD_MIC_HAL_OK;
    }
    if (cmd == 25u) {
        std::memcpy(data, &g_tick, sizeof(g_tick));
        return AUD_MIC_HAL_OK;
    }
    return g_real(cmd, data);
}

std::vector<uint8_t> Frame(uint8_t seed)
{
    std::vector<uint8_t> f(AUD_MIC_FRAME_LEN, 0);
    for (uint32_t i = 4; i < AUD_MIC_FRAME_LEN - 1; ++i) {
        f[i] = static_cast<uint8_t>((i * seed) & 0x3Eu);
    }
    std::memset(f.data(), 0xAA, 4);
    f[8] = 1;
    f[AUD_MIC_FRAME_LEN - 1] = AudMicFrameXor(f.data());
    return f;
}

// One block: the frame's bytes one per sample in byte 1 of slot 3, the link id and the key beside.
std::vector<uint8_t> Block(const std::vector<uint8_t> &frame, uint8_t linkId, uint8_t key)
{
    std::vector<uint8_t> b(AUD_MIC_BLOCK_SAMPLES * 12u * 4u, 0);
    for (uint32_t s = 0; s < AUD_MIC_BLOCK_SAMPLES; ++s) {
        uint8_t *slot = &b[(s * 12u + 3u) * 4u];
        slot[1] = frame[s];
        slot[2] = linkId;
        slot[3] = key;
    }
    return b;
}

class MicLinkRcv : public ::testing::Test {
protected:
    void SetUp() override
    {
        void *lib = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr);
        g_real = reinterpret_cast<Control>(dlsym(lib, "AIAdaptCMDControl"));
        ASSERT_NE(g_real, nullptr);
        for (RecordingTask *t : {&audctrl_, &audmctrl_, &audmonit_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        AudMicResetState();
        AudMicBindAiCmdControl(WithArrays);
        ASSERT_EQ(AudMicInit(), 0u);
        ASSERT_EQ(AudMic_AdaptTermInit(), 0u);
        g_tick = 0;
        ClearLog();
    }
    void TearDown() override
    {
        AudMicResetState();
        AudMicDeInit();
        AudMicBindAiCmdControl(nullptr);
    }
    void Rcv(const std::vector<uint8_t> &b)
    {
        ASSERT_EQ(AudMicRcvCmd(b.data(), static_cast<uint32_t>(b.size()), AUD_MIC_BLOCK_SAMPLES), 0u);
    }
    // The messages a task got, up to n (waits for them).
    static std::vector<AudSerMsg> Got(RecordingTask &t, size_t n, uint16_t id)
    {
        std::vector<AudSerMsg> out;
        while (out.size() < n && t.WaitCount(1)) {
            for (const Received &r : t.Take()) {
                if (r.msg.uwMsgID == id) {
                    out.push_back(r.msg);
                }
            }
        }
        return out;
    }
    RecordingTask audctrl_{"AUDCTRL", 1024};
    RecordingTask audmctrl_{"AUDMCTRL", 1024};
    RecordingTask audmonit_{"AUDMONIT", 1024};
};

TEST_F(MicLinkRcv, LinkIdSynchronisationKeysAndLoss)
{
    const std::vector<uint8_t> f = Frame(7);
    // Link id 1 (array 0 + 1): linked; 100 good frames: synchronised, the control task told.
    for (int i = 0; i < 99; ++i) {
        Rcv(Block(f, 1, 0));
    }
    EXPECT_EQ(AudMicIsLinked(0), 1u);
    EXPECT_EQ(AudMicIsRcvSynced(0), 0u);
    Rcv(Block(f, 1, 0));
    EXPECT_EQ(AudMicIsRcvSynced(0), 1u);
    std::vector<AudSerMsg> ins = Got(audctrl_, 1, 2851);
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].sdwParam1, 1);

    // Key: the first synchronised pass only takes the state; changes 40 ticks apart are reported,
    // a change within 40 ticks of the last report is not.
    g_tick = 100;
    Rcv(Block(f, 1, 0));
    g_tick = 101;
    Rcv(Block(f, 1, 1)); // first key event: accepted
    g_tick = 130;
    Rcv(Block(f, 1, 0)); // 29 ticks later: not reported
    g_tick = 141;
    Rcv(Block(f, 1, 1)); // 40 ticks after the accepted one
    std::vector<AudSerMsg> keys = Got(audmctrl_, 2, 8);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].sdwParam1, 1);
    EXPECT_EQ(keys[0].sdwParam2, 0);
    EXPECT_TRUE(LogHas("Auds", "Rcv Key down, while jitter-enable, don't process this event."));

    // The link id vanishes: offline, the control task told.
    Rcv(Block(f, 0, 1));
    EXPECT_EQ(AudMicIsLinked(0), 0u);
    EXPECT_EQ(AudMicIsRcvSynced(0), 0u);
    ins = Got(audctrl_, 1, 2851);
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].sdwParam1, 0);
    EXPECT_TRUE(LogHas("Auds", "MicId[0] has just been off line. "));
}

TEST_F(MicLinkRcv, BadFramesRestartTheCountAndUnsynchronisedArraysAreReset)
{
    const std::vector<uint8_t> f = Frame(7);
    std::vector<uint8_t> bad = f;
    bad[200] ^= 0x02;
    for (int i = 0; i < 60; ++i) {
        Rcv(Block(f, 1, 0));
    }
    Rcv(Block(bad, 1, 0));
    EXPECT_TRUE(LogHas("Auds", "AudMicGetCmd failed. ErrCode[0xdd000020]. Sync [60]  frames"));
    for (int i = 0; i < 99; ++i) {
        Rcv(Block(f, 1, 0));
    }
    EXPECT_EQ(AudMicIsRcvSynced(0), 0u) << "the count started again";
    Rcv(Block(f, 1, 0));
    EXPECT_EQ(AudMicIsRcvSynced(0), 1u);
    // Never send-synchronised here: every 500th such block resets the arrays.
    for (int i = 0; i < 340; ++i) {
        Rcv(Block(f, 1, 0));
    }
    const std::vector<AudSerMsg> resets = Got(audmonit_, 1, 2858);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_TRUE(LogHas("Auds", "Sync failed, Reset Brisa[0] bFirstRcvCmdSyncOk[1] bFirstSendCmdSyncOk[0] "
                               "ulNotSyncOkCnt[500]"));
}

// The debug steps of the receive path: the chosen array's command bytes saved each block, the
// LED test flipping array 0's key bit every interval blocks (seen as key presses), the frame
// counter check naming a missing count; and the accessors the debug commands read.
TEST_F(MicLinkRcv, DebugStepsSaveFlipAndCountTheStream)
{
    const std::vector<uint8_t> f = Frame(5);
    for (int i = 0; i < 100; ++i) {
        Rcv(Block(f, 1, 0));
    }
    ASSERT_EQ(AudMicIsRcvSynced(0), 1u);
    (void)Got(audctrl_, 1, 2851);

    // Control-stream save of array 0: each block's 384 command bytes, in order.
    AudMicSetSaveCtrlStrm(0, 1);
    EXPECT_EQ(AudMicGetSaveCtrlStrmSwitch(), 1u);
    EXPECT_EQ(AudMicGetSaveCtrlStrmMidId(), 0u);
    const uint32_t before = AudMicGetCtrlStrmCount();
    Rcv(Block(f, 1, 0));
    Rcv(Block(Frame(9), 1, 0));
    AudMicSetSaveCtrlStrm(0, 0);
    Rcv(Block(f, 1, 0));
    ASSERT_EQ(AudMicGetCtrlStrmCount(), before + 2u) << "saved only while switched on";
    uint8_t saved[AUD_MIC_CMD_LEN];
    ASSERT_EQ(AudMicCopyCtrlStrmEntry(before + 1u, saved, sizeof(saved)), 0);
    EXPECT_EQ(std::vector<uint8_t>(saved, saved + AUD_MIC_CMD_LEN), Frame(9));

    // LED test every 3 blocks: the key bit flips in the block the key is read from, so the
    // engine manager hears key presses (40 ticks apart), and nothing else changes in the stream.
    AudMicSetTestSendLedInterval(3);
    AudMicSetTestSendLed(1);
    uint32_t tick = 1000;
    for (int i = 0; i < 6; ++i) {
        g_tick = tick;
        tick += 50;
        Rcv(Block(f, 1, 0));
    }
    AudMicSetTestSendLed(0);
    // Blocks 3 and 6 carry the flipped key: pressed at 3, released at 4, pressed at 6.
    const std::vector<AudSerMsg> keys = Got(audmctrl_, 3, 8);
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(AudMicIsRcvSynced(0), 1u);
    // Frame counter check: counting samples in the low half of slot 0; one gap is named.
    AudMicSetUpChannelCheck(1);
    uint16_t counter = 0xFFF0;
    for (int blk = 0; blk < 2; ++blk) {
        std::vector<uint8_t> b = Block(f, 1, 0);
        for (uint32_t s = 0; s < AUD_MIC_BLOCK_SAMPLES; ++s) {
            if (blk == 1 && s == 10) {
                ++counter;  // one count missing
            }
            b[s * 12u * 4u] = static_cast<uint8_t>(counter & 0xFF);
            b[s * 12u * 4u + 1] = static_cast<uint8_t>(counter >> 8);
            ++counter;  // wraps from 0xFFFF to 0 without a complaint
        }
        ClearLog();
        Rcv(b);
        if (blk == 0) {
            EXPECT_FALSE(LogHas("Auds", "should be:")) << "the wrap is one more";
        }
    }
    EXPECT_TRUE(LogHas("Auds", "In fact:"));
    AudMicSetUpChannelCheck(0);

    // The accessors: copies with their bounds.
    AudMicCtrlInfo info{};
    ASSERT_EQ(AudMicCopyAckCtrlInfo(0, &info, sizeof(info)), 0);
    EXPECT_EQ(info.linked, 1u);
    EXPECT_EQ(info.rcvSynced, 1u);
    EXPECT_EQ(AudMicCopyAckCtrlInfo(3, &info, sizeof(info)), -1);
    EXPECT_EQ(AudMicCopyAckCtrlInfo(0, &info, sizeof(info) - 1), -1);
    AudMicRcvStat st{};
    ASSERT_EQ(AudMicCopyDebugInfo(0, &st, sizeof(st)), 0);
    EXPECT_GE(st.frames, 100u);
    std::vector<uint8_t> desc(sizeof(AcmBuf));
    EXPECT_EQ(AudMicCopySyncCmdBufInfo(0, desc.data(), static_cast<uint32_t>(desc.size())), 0);
    EXPECT_EQ(AudMicCopySyncCmdBufInfo(0, desc.data(), static_cast<uint32_t>(desc.size()) + 1u), -1)
        << "the size must be the descriptor's";
    std::vector<uint8_t> log(AUD_MIC_CHN_LOG_LEN);
    EXPECT_EQ(AudMicCopyChnnlCmdLog(1, log.data(), static_cast<uint32_t>(log.size())), 0);
    EXPECT_EQ(AudMicCopyChnnlCmdLog(2, log.data(), static_cast<uint32_t>(log.size())), -1);
    EXPECT_EQ(AudMicCopyChnnlCmdLog(0, log.data(), static_cast<uint32_t>(log.size()) - 1u), -1);
    std::vector<uint8_t> rcv(AUD_MIC_RCV_INFO_LEN, 0xCC);
    ASSERT_EQ(AudMicCopyRcvInfo(rcv.data(), static_cast<uint32_t>(rcv.size())), 0);
    EXPECT_TRUE(std::all_of(rcv.begin(), rcv.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(AudMicCopyRcvInfo(rcv.data(), AUD_MIC_RCV_INFO_LEN - 1u), -1);
    AudioMicAdaptRecord adapt{};
    ASSERT_EQ(AudMicGetTermAdaptInfo(&adapt, sizeof(adapt)), 0);
    EXPECT_EQ(adapt.layout.aiSlotNum, 12u);
    EXPECT_EQ(AudMicGetTermAdaptInfo(&adapt, sizeof(adapt) - 1u), -1);
}

TEST_F(MicLinkRcv, NothingBeforeTheLayoutIsAdapted)
{
    AudMicResetState();
    const std::vector<uint8_t> f = Frame(7);
    for (int i = 0; i < 5; ++i) {
        Rcv(Block(f, 1, 0));
    }
    EXPECT_EQ(AudMicIsLinked(0), 0u);
}

}  // namespace
}  // namespace audtest

namespace audtest {
namespace {

std::vector<uint8_t> AckFrame(uint32_t flagByte, uint32_t value)
{
    std::vector<uint8_t> f = Frame(7);
    f[flagByte] = 1;
    std::memcpy(&f[flagByte + 1], &value, sizeof(value));
    f[AUD_MIC_FRAME_LEN - 1] = AudMicFrameXor(f.data());
    return f;
}

TEST_F(MicLinkRcv, AcknowledgementsSynchroniseTheSendSideThenReachTheManager)
{
    const std::vector<uint8_t> f = Frame(7); // a command-1 frame
    AudMicSetUpNeedSyncFrame(3);
    AudMicSetDownNeedSyncFrame(1);
    for (int i = 0; i < 3; ++i) {
        Rcv(Block(f, 1, 0));
    }
    ASSERT_EQ(AudMicIsRcvSynced(0), 1u);
    (void)audmctrl_.Take();

    // Nothing awaited: frames are not parsed.
    Rcv(Block(AckFrame(13, 9), 1, 0));
    EXPECT_EQ(AudMicIsSendSynced(0), 0u);
    // The awaited command's acknowledgement: the send side is synchronised, the link counted.
    ASSERT_EQ(AudMicArmAck(0, 1), 0u);
    Rcv(Block(AckFrame(8, 0x01020304u), 1, 0));
    EXPECT_EQ(AudMicIsSendSynced(0), 1u);
    std::vector<AudSerMsg> link = Got(audmctrl_, 1, 23);
    ASSERT_EQ(link.size(), 1u);

    // Another command's frame: refused, the wait goes on until it times out (command 0: 100
    // blocks).
    ASSERT_EQ(AudMicArmAck(0, 0), 0u);
    std::vector<uint8_t> b = Block(AckFrame(8, 5), 1, 0);
    EXPECT_EQ(AudMicRcvCmd(b.data(), static_cast<uint32_t>(b.size()), AUD_MIC_BLOCK_SAMPLES), 0xDD000019u);
    EXPECT_TRUE(LogHas("Auds", "ParseChnnlCmd err cmd. MicId[0], RcvCmdId[1], DstAckCmdId[0]"));
    ClearLog();
    for (int i = 0; i < 98; ++i) { // blocks 2..99 of the wait
        EXPECT_EQ(AudMicRcvCmd(b.data(), static_cast<uint32_t>(b.size()), AUD_MIC_BLOCK_SAMPLES), 0xDD000019u);
    }
    EXPECT_FALSE(LogHas("Auds", "ParseChnnlCmd timeout."));
    Rcv(b);
    EXPECT_TRUE(LogHas("Auds", "ParseChnnlCmd timeout. MicId[0], CmdId[0]"));

    // After the synchronisation an acknowledgement goes to the manager with its data.
    ASSERT_EQ(AudMicArmAck(0, 1), 0u);
    Rcv(Block(AckFrame(8, 0x0A0B0C0Du), 1, 0));
    std::vector<AudSerMsg> acks = Got(audmctrl_, 1, 22);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].sdwParam2, 24 + 4);
    EXPECT_EQ(AudMicGetTrsCmdLogPos(1), 1u);
}

// As the engine starts: the send side counts as synchronised at the 30th awaited
// acknowledgement, not before.
TEST_F(MicLinkRcv, TheSendSideIsSynchronisedAtTheThirtiethAcknowledgement)
{
    const std::vector<uint8_t> f = Frame(7);
    for (int i = 0; i < 100; ++i) {
        Rcv(Block(f, 1, 0));
    }
    ASSERT_EQ(AudMicIsRcvSynced(0), 1u);
    for (uint32_t i = 1; i <= 30; ++i) {
        EXPECT_EQ(AudMicIsSendSynced(0), 0u) << "after " << i - 1u << " acknowledgements";
        ASSERT_EQ(AudMicArmAck(0, 1), 0u);
        Rcv(Block(AckFrame(8, i), 1, 0));
    }
    EXPECT_EQ(AudMicIsSendSynced(0), 1u);
}

}  // namespace
}  // namespace audtest
