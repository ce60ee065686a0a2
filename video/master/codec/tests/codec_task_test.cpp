// The codec tasks booted from the start list: the start of the plug-ins, the capability report,
// the allocation-failure handler, the dispatchers and the timers.
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "codec_task_fixture.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "master_test_support.h"
#include "video_codec_open_dynamic.h"
#include "vyra_video_buffer.h"
#include "vyra_video_config.h"

using video_master_test::Lines;

namespace codec_task_test {
namespace {

const uint32_t kBootEnc[] = {1u, 2u, 6u, 7u};
const uint32_t kBootDec[] = {1u, 3u};

bool In(const uint32_t (&set)[4], uint32_t v)
{
    for (uint32_t s : set) {
        if (s == v) {
            return true;
        }
    }
    return false;
}

TEST_F(CodecTaskTest, BootStartsEveryPluginAndReportsEachSlotsAbility)
{
    EXPECT_EQ(JBXV_CodeciMediaGetInitFlag(), 1u);
    EXPECT_NE(Jbxv_GetCodecThreadPool(), nullptr);
    // Encoders: init, the pool and the capability callback; decoders: init and the pool.
    for (uint32_t t : kBootEnc) {
        SCOPED_TRACE(t);
        EXPECT_GE(PluginCalls(true, t, kInit), 1);
        EXPECT_EQ(PluginCalls(true, t, kPool), PluginCalls(true, t, kInit));
        EXPECT_EQ(PluginCalls(true, t, kCapReport), PluginCalls(true, t, kInit));
    }
    for (uint32_t t : kBootDec) {
        SCOPED_TRACE(t);
        EXPECT_GE(PluginCalls(false, t, kInit), 1);
        EXPECT_EQ(PluginCalls(false, t, kPool), PluginCalls(false, t, kInit));
        EXPECT_EQ(PluginCalls(false, t, kCapReport), 0);
    }
    // VCODEC -> VCTL: 1216 bytes, encoder slots 0..7 then decoder slots 0..7, 76 bytes each;
    // each plug-in copy writes the number of its file name, absent slots stay zero.
    const Got &cap = BootCapability();
    EXPECT_EQ(cap.msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCODEC));
    EXPECT_EQ(cap.msg.ulParam2, JBXV_CODEC_CAP_LEN);
    ASSERT_EQ(cap.data.size(), JBXV_CODEC_CAP_LEN);
    const uint32_t decSet[4] = {1u, 3u, 99u, 99u};
    for (uint32_t i = 0; i < 16u; ++i) {
        SCOPED_TRACE(i);
        VyraVideoCodecAbility a;
        std::memcpy(&a, cap.data.data() + i * sizeof a, sizeof a);
        uint32_t slot = i % 8u;
        bool bound = i < 8u ? In(kBootEnc, slot) : In(decSet, slot);
        if (bound) {
            EXPECT_EQ(a.supported, 1u);
            EXPECT_EQ(a.maxWidth, 3840u);
            EXPECT_EQ(a.minWidth, slot);
        } else {
            VyraVideoCodecAbility zero;
            std::memset(&zero, 0, sizeof zero);
            EXPECT_EQ(std::memcmp(&a, &zero, sizeof a), 0);
        }
    }
}

TEST_F(CodecTaskTest, CapabilityBufferComesBackWhenTheSendFails)
{
    RemoveTestTask(TASKIDX_VCTL);
    JBXV_GetCodecCapability();
    EXPECT_TRUE(Lines().Contains("Send message failed"));
    EXPECT_FALSE(Lines().Contains("JBXV_GetCodecCapability Ok."));
    // TearDown: the type-1 buffer count is back where it was.
}

TEST_F(CodecTaskTest, DecoderSlotWithoutPoolStopsTheStartUntilALaterStart)
{
    std::string enc = CopyPlugin("full", "start_enc_1.so");
    std::string dec = CopyPlugin("dec_nopool", "start_dec_3.so");
    InstallLoader("<codecLibs><cpu cpuId=\"0\"><enc><lib codecType=\"1\">" + enc +
                  "</lib></enc><dec><lib codecType=\"3\">" + dec + "</lib></dec></cpu></codecLibs>");
    JBXV_CodeciMediaSetInitFlag(0u);
    JBXV_S_MESSAGE start{};
    start.ulParam1 = 2u;
    EXPECT_EQ(JBXV_CodecStartMediaResource(&start), 1);
    EXPECT_TRUE(Lines().Contains("dyFun.regThreadPool is NULL!"));
    EXPECT_EQ(JBXV_CodeciMediaGetInitFlag(), 0u);
    EXPECT_EQ(JBXV_CodecStartMediaResource(nullptr), 1);

    // The plug-in set mended, the next start message starts them and sets the flag.
    RestoreBootLoader();
    int initsBefore = PluginCalls(false, 3u, kInit);
    Lines().Clear();
    JBXV_CodecStartMediaResourceMsg(&start);
    EXPECT_FALSE(Lines().Contains("MSG_APP_STMPROC_START_MEDIA_RES FAIL!"));
    EXPECT_EQ(JBXV_CodeciMediaGetInitFlag(), 1u);
    EXPECT_EQ(PluginCalls(false, 3u, kInit), initsBefore + 1);
    // Started once: a further start does nothing.
    EXPECT_EQ(JBXV_CodecStartMediaResource(&start), 0);
    EXPECT_TRUE(Lines().Contains("CodeciMedia has inited"));
    EXPECT_EQ(PluginCalls(false, 3u, kInit), initsBefore + 1);
}

std::atomic<int> g_hostHandlerRuns{0};
void HostNewHandler()
{
    g_hostHandlerRuns.fetch_add(1);
}

TEST_F(CodecTaskTest, AllocationFailureHandsTheHostItsHandlerBack)
{
    std::new_handler before = std::set_new_handler(HostNewHandler);
    // The codec task puts its handler in place on every init, even an init that has run.
    JBXV_CodecTaskInit();
    EXPECT_EQ(std::get_new_handler(), &JBXV_CodecNewHandler);
    JBXV_CodecNewHandler();
    EXPECT_TRUE(Lines().Contains("Lack of system memory!"));
    EXPECT_EQ(std::get_new_handler(), &HostNewHandler);
    EXPECT_EQ(g_hostHandlerRuns.load(), 0);
    (void)std::set_new_handler(before);
}

struct DispatchCase {
    uint32_t task;
    uint16_t id;
    bool known;
};

TEST_F(CodecTaskTest, DispatchersTakeTheirIdsAndLogTheRest)
{
    const DispatchCase cases[] = {
        {TASKIDX_VCODEC, 0x002Eu, true},  {TASKIDX_VCODEC, 0x6013u, true},   {TASKIDX_VCODEC, 0x205Bu, true},
        {TASKIDX_VCODEC, 0x2036u, true},  {TASKIDX_VCODEC, 0x6014u, false},  {TASKIDX_VCODEC, 0x2044u, false},
        {TASKIDX_VENCIMG, 0x2044u, true}, {TASKIDX_VENCIMG, 0x2046u, true},  {TASKIDX_VENCIMG, 0x2043u, false},
        {TASKIDX_VENCIMG, 0x2047u, false}, {TASKIDX_VDECSTM, 0x601Du, true}, {TASKIDX_VDECSTM, 0x6010u, true},
        {TASKIDX_VDECSTM, 0x601Eu, false}, {TASKIDX_VDECSTM, 0x2036u, false},
    };
    for (const DispatchCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.task) + "/" + std::to_string(c.id));
        SendAndWait(c.task, c.id);
        std::string err = std::string(VyraVideoGetTaskNameByIdx(c.task)) + " Recv Msg ERR!,MsgID = " +
                          std::to_string(c.id) + ".";
        EXPECT_EQ(Lines().Contains(err), !c.known);
    }
    // A null message is refused by all three.
    Lines().Clear();
    JBXV_CodecMsgCtrl(nullptr);
    JBXV_EncImgMsgCtrl(nullptr);
    JBXV_DecStmMsgCtrl(nullptr);
    EXPECT_EQ(Lines().Count("msg is NULL!"), 6u); // trace and log line each
    EXPECT_EQ(JBXV_CODECHandler(nullptr), 1);
}

TEST_F(CodecTaskTest, TimersPostToVcodec)
{
    // Both handlers are driven by their messages (the timers themselves run only while a
    // channel exists: EncoderTest.CodecTicksRunOnlyWhileAChannelExists).
    uint32_t before = JbxvCodecSeamTimerRuns(0u);
    SendAndWait(TASKIDX_VCODEC, VIDEO_CODEC_100MS_TIMER);
    EXPECT_GE(JbxvCodecSeamTimerRuns(0u), before + 1u);
    uint32_t slow = JbxvCodecSeamTimerRuns(1u);
    SendAndWait(TASKIDX_VCODEC, VIDEO_CODEC_1000MS_TIMER);
    EXPECT_GE(JbxvCodecSeamTimerRuns(1u), slow + 1u);
    // The service's exit deletes them; a new start creates them again.
    EXPECT_EQ(VyraVideoDeleteTaskTimer(), 0);
    EXPECT_TRUE(Lines().Contains("delete VIDEO_CODEC_100MS_TIMER timer, ret[0]."));
    EXPECT_TRUE(Lines().Contains("delete VIDEO_CODEC_1000MS_TIMER timer, ret[0]."));
    EXPECT_EQ(JBXV_CodecCreateTimer(), 0);
    EXPECT_TRUE(Lines().Contains("Codec create timer succeed"));
}

TEST_F(CodecTaskTest, LibrariesAreUnloadedOnlyWhenNoInstanceIsLeft)
{
    JBXV_CodecInitAllDecInfo();
    JbxvCodecInitWallpaperInfo();
    JBXV_CodecInitAllEncInfo();
    JbxvCodecInitUvcInfo();
    JBXV_CodecGetDecMgntByIdx(20u)->bIsActive = 1u;
    JbxvCodecTaskExit();
    EXPECT_TRUE(Lines().Contains("codec instances remain, codec libraries stay loaded"));
    EXPECT_NE(GetDlHandle(), nullptr);
    EXPECT_NE(Jbxv_GetCodecThreadPool(), nullptr);

    JBXV_CodecGetDecMgntByIdx(20u)->bIsActive = 0u;
    JbxvCodecTaskExit();
    EXPECT_EQ(GetDlHandle(), nullptr);
    EXPECT_EQ(Jbxv_GetCodecThreadPool(), nullptr);
    // The codec task comes back as at its start.
    RestoreBootLoader();
    EXPECT_EQ(JBXV_CodecCreateTimer(), 0);
    JBXV_CodeciMediaSetInitFlag(0u);
    JBXV_S_MESSAGE start{};
    start.ulParam1 = 2u;
    EXPECT_EQ(JBXV_CodecStartMediaResource(&start), 0);
    EXPECT_NE(Jbxv_GetCodecThreadPool(), nullptr);
}

}  // namespace
}  // namespace codec_task_test
