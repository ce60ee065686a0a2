// The send road from an encoder created through main control, in one program: the conference
// API builds the encoder (its records through the real VSPC to the codec task), libx264 pictures
// made at test time go to the real VSPS as the codec task hands them, VSPS packs them on the send
// channel VSPC made, the real VLCM carries the packets to the real switch SWHV, and the switch
// writes them into the share queue of the stream's remote route, which the test reads as the
// engine would. ffmpeg decodes what came out of the queue to the source's pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "enc_record_golden.h"
#include "jbxv_stmproc_chn.h"
#include "master_test_support.h"
#include "send_path_fixture.h"
#include "share_road_support.h"
#include "swhv_share_queue.h"
#include "timer_seam.h"
#include "vyra_test_command.h"
#include "vyra_test_shm.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_swhv.h"
#include "vyra_video_switch.h"

namespace sendpath_test {
namespace {

using share_road::Bytes;
using video_master_test::Lines;

// Ids no task knows, for the switch's barrier (a range of their own, apart from the fixture's).
std::atomic<uint32_t> g_swhvBarrier{0u};

void SwhvBarrier()
{
    const uint16_t id = static_cast<uint16_t>(0xA000u + g_swhvBarrier.fetch_add(1u) % 0x4000u);
    Send(TASKIDX_VCTL, TASKIDX_SWHV, id, 0u, 0u, 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Lines().Contains("Msg ID[" + std::to_string(id) + "] is error!"); },
                                    60000))
        << id;
}

// One 10 ms of the hand-ticked timer (VLCM's flush, the switch's poll), handled by both.
void Pump()
{
    Lines().Clear();
    const uint32_t period = vyra_timer::ManagerPeriodMsForTest();
    const uint32_t ticks = period == 0u || period >= 10u ? 1u : 10u / period;
    for (uint32_t i = 0; i < ticks; ++i) {
        vyra_timer::ManagerTickOnce();
    }
    VlcmBarrier();
    SwhvBarrier();
}

std::string ShmPrefix()
{
    return "ser" + std::to_string(getpid());
}

// A route of main control to the switch for a local encoder stream (H.264).
void AddSendRoute(uint8_t isLocOrRem, uint8_t stm, uint32_t shareQ)
{
    const SWHV_ADD_ROUTER r = swhv_share_queue::Route(isLocOrRem, 255u, stm, 1u, shareQ, 2u);
    const auto *p = reinterpret_cast<const uint8_t *>(&r);
    void *b = TakeBuffer(JBXV_BUFFER_QMSG, Bytes(p, p + sizeof r));
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_ADD_VIDEO_CHAN, stm, reinterpret_cast<uintptr_t>(b), sizeof r,
         JBXV_BUFFER_QMSG);
}

// The switch's channels that carry the stream (read once the switch has handled what it was sent).
size_t SwitchChannelsOf(uint32_t stm)
{
    size_t n = 0u;
    for (uint32_t ch = 0; ch < SWHV_CHAN_NUM; ++ch) {
        n += SWHV_GetSwhvChanInfoByChanNo(ch)->stmNO == stm ? 1u : 0u;
    }
    return n;
}

// The first message of an id the codec task was sent, waited for.
bool CodecMessage(uint16_t id, Got *out)
{
    return vyra::test::WaitFor(
        [&] {
            for (const Got &g : CodecInbox().Items()) {
                if (g.msg.usMsgID == id) {
                    *out = g;
                    return true;
                }
            }
            return false;
        },
        30000);
}

// The golden ports of the encoder records: H.264 1080p30 high profile, custom size 1366x768.
class EncRoadTest : public SendPathTest, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override
    {
        SendPathTest::SetUp();
        if (!vyra::test::HaveCommand("ffmpeg")) {
            GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
        }
        vyratest::UnlinkShmWithPrefix(ShmPrefix());
        ASSERT_NE(OsShmAdvancedQueueServerInit(ShmPrefix().c_str()), nullptr);
        shmUp_ = true;
        mtu_ = JBXV_GetMTU();
        rtpMode_ = JBXV_GetRtpMode();
        slices_ = JBXV_GetMultiSliceMode();
        (void)JBXV_SetMTU(1500u);
        (void)JBXV_SetRtpMode(2u);
        (void)JBXV_SetMultiSliceMode(0u);
    }
    void TearDown() override
    {
        if (shmUp_) {
            Send(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u);
            SwhvBarrier();
            for (uint32_t ch = 0; ch < SWHV_CHAN_NUM; ++ch) {
                EXPECT_EQ(SWHV_GetSwhvChanInfoByChanNo(ch)->stmNO, 0xFFFFFFFFu) << ch;
            }
            // Every buffer of the switch's pools is back.
            EXPECT_EQ(swhv_share_queue::FreeInPool(SwhGetVidToSwhBufPoolHandle()), SWHV_VID_TO_SWH_BUF_NUM);
            EXPECT_EQ(swhv_share_queue::FreeInPool(SwhGetSwhToVidBufPoolHandle()), SWHV_SWH_TO_VID_BUF_NUM);
            (void)JBXV_SetMTU(mtu_);
            (void)JBXV_SetRtpMode(rtpMode_);
            (void)JBXV_SetMultiSliceMode(slices_);
            (void)OsShmAdvancedQueueDeinit(nullptr);
            vyratest::UnlinkShmWithPrefix(ShmPrefix());
        }
        SendPathTest::TearDown();
    }

private:
    bool shmUp_ = false;
    uint16_t mtu_ = 0u;
    uint32_t rtpMode_ = 0u;
    uint32_t slices_ = 0u;
};

// Each pass is one conference: started through the conference API, the encoder created, the
// clip's pictures sent, the encoder deleted, the conference ended (which stops VLCM's 10 ms
// flush). In the second the switch's empty queue of the stream is held by the test while the
// pictures are packed: every packet waits in VLCM's ring of the channel, and once the buffers
// are back the flush the second conference's start brought back hands them on in order, none
// lost.
TEST_P(EncRoadTest, EncoderCreatedThroughMainControlSendsDecodablePicturesIntoTheShareQueue)
{
    const enc_golden::Case c = enc_golden::Cases()[GetParam()];
    const share_road::Stream &clip = share_road::Clip(c.port.width, c.port.height);
    ASSERT_GE(clip.pictures.size(), 6u);
    ASSERT_EQ(clip.md5.size(), clip.pictures.size());
    const uint32_t stm = c.port.stm;
    const uint32_t port = stm - VIDEO_LOC_STREAM_FIRST;

    const uint32_t shareQ = swhv_share_queue::MakeQueue(1024u);
    size_t packets = 0u;  // as many as the first pass gave
    for (const bool starved : {false, true}) {
        SCOPED_TRACE(starved ? "switch's buffers held, then given back" : "switch's buffers at hand");
        // Main control's routes of the encoder stream: local, and remote into the engine's queue
        // (the encoder's delete closes both at the end of each pass).
        AddSendRoute(0u, static_cast<uint8_t>(stm), 0u);
        AddSendRoute(1u, static_cast<uint8_t>(stm), shareQ);
        SwhvBarrier();
        ASSERT_EQ(SwitchChannelsOf(stm), 2u);
        CodecInbox().Clear();
        JbxvCommAdpSeamResetCounters();
        ASSERT_EQ(JBX_V_Conf_Start(0u), 0u);
        EXPECT_NE(JbxvConfSeamSendTimerId(), 0u);

        // The encoder through the conference API: the configuration reaches the codec task
        // through the real VSPC, which keeps the port's send channel.
        enc_golden::Prepare(c.port);
        JBXV_Enc_GetPortInfoPtr(port)->FecCap = 0u;  // no FEC: every packet straight from the packer
        ASSERT_EQ(JBXV_MC_EncStart(stm, 0u), 0u);
        // (VSPC tells the codec task the FEC parameters besides.)
        Got create{};
        ASSERT_TRUE(CodecMessage(0x6000u, &create));
        EXPECT_EQ(create.msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPC));
        EXPECT_EQ(create.msg.usSubMsgID, port);
        enc_golden::Words words = enc_golden::WordsOf(c);
        words[144u] = 0u;  // the FEC capability
        enc_golden::ExpectRecord(create.data, 328u, words);
        ASSERT_TRUE(VspcHasSendChn(port));
        EXPECT_EQ(JBXV_Enc_IsReady(port), 1u);

        std::vector<void *> held;
        if (starved) {
            uint32_t len = 2048u;
            for (void *b = SwhGetEmptyBufFromVidToSwhEmptyQueue(port, &len); b != nullptr;
                 b = SwhGetEmptyBufFromVidToSwhEmptyQueue(port, &len)) {
                held.push_back(b);
                len = 2048u;
            }
            ASSERT_FALSE(held.empty());
        }
        // The pictures as the codec task sends them.
        std::vector<Bytes> wire;
        const JbxvLcTransInfo *lc = JbxvLcTrans(port);
        const uint32_t sentBefore = ConfLoad(lc->sendCnt);  // (the port's counters run on over its encoders)
        for (uint32_t i = 0; i < clip.pictures.size(); ++i) {
            const Bytes rec = share_road::FrameRecord(port, 3000u * i, i + 1u, clip.pictures[i]);
            void *b = TakeBuffer(JBXV_BUFFER_QIEE, rec);
            ASSERT_NE(b, nullptr) << "picture " << i;
            Send(TASKIDX_VCODEC, TASKIDX_VSPS, VYRA_VIDEO_MSG_ENC_FRAME, 0u, reinterpret_cast<uintptr_t>(b),
                 static_cast<uint32_t>(rec.size()), JBXV_BUFFER_QIEE);
            if (starved) {
                continue;
            }
            // After each picture the road is quiet: VLCM gave the switch all it took and the
            // switch wrote all of it into the queue.
            size_t marked = 0u;
            ASSERT_TRUE(vyra::test::WaitFor(
                [&] {
                    Pump();
                    (void)swhv_share_queue::Drain(shareQ, &wire);
                    marked = 0u;
                    for (const Bytes &p : wire) {
                        marked += p.size() > 1u && (p[1] & 0x80u) != 0u ? 1u : 0u;
                    }
                    // (VLCM counts on its own thread.)
                    const uint32_t sent = ConfLoad(lc->sendCnt);
                    return marked == i + 1u && ConfLoad(lc->rcvCnt) == sent && wire.size() == sent - sentBefore;
                },
                60000))
                << "picture " << i << ": VLCM took " << ConfLoad(lc->rcvCnt) << " gave " << ConfLoad(lc->sendCnt)
                << ", the queue gave " << wire.size() << ", pictures closed " << marked << ", ring "
                << JbxvCommAdpSeamRingCount(stm);
        }
        if (starved) {
            // Nothing reaches the switch while its buffers are held: all of it waits in the ring.
            ASSERT_TRUE(vyra::test::WaitFor(
                [&] {
                    VlcmBarrier();
                    return JbxvCommAdpSeamRingCount(stm) >= packets;
                },
                60000))
                << JbxvCommAdpSeamRingCount(stm) << " of " << packets;
            SwhvBarrier();
            (void)swhv_share_queue::Drain(shareQ, &wire);
            EXPECT_TRUE(wire.empty());
            for (void *b : held) {
                EXPECT_EQ(SwhReturnBufToVidtoSwhEmptyQueue(port, b), 0u);
            }
            ASSERT_TRUE(vyra::test::WaitFor(
                [&] {
                    Pump();
                    (void)swhv_share_queue::Drain(shareQ, &wire);
                    return JbxvCommAdpSeamRingCount(stm) == 0u && wire.size() == packets;
                },
                60000))
                << "ring " << JbxvCommAdpSeamRingCount(stm) << ", the queue gave " << wire.size() << " of " << packets;
        } else {
            packets = wire.size();
        }

        // The packets as the packer made them, the trailer gone: one RTP sequence, each within
        // the maximum unit size, every picture's last packet marked; nothing dropped on the way.
        ASSERT_FALSE(wire.empty());
        EXPECT_EQ(wire.size(), packets);
        EXPECT_EQ(ConfLoad(lc->sendCnt) - sentBefore, wire.size());
        for (size_t i = 0; i < wire.size(); ++i) {
            ASSERT_GE(wire[i].size(), 13u) << i;
            EXPECT_LE(wire[i].size(), 12u + 1430u) << i;
            if (i > 0u) {
                EXPECT_EQ(SeqOf(wire[i]), static_cast<uint16_t>(SeqOf(wire[i - 1u]) + 1u)) << i;
            }
        }
        const JbxvAdapterCounters counters = JbxvCommAdpSeamCounters();
        EXPECT_EQ(counters.ringFullDrops[port], 0u);
        EXPECT_EQ(counters.overLength, 0u);
        EXPECT_EQ(JbxvCommAdpSeamRingCount(stm), 0u);

        // The units byte for byte, and ffmpeg decodes them to the source's pictures.
        const share_road::Depacketised d = share_road::Depacketise(wire);
        EXPECT_EQ(d.fault, "");
        ASSERT_EQ(d.nals.size(), clip.nals.size());
        for (size_t i = 0; i < clip.nals.size(); ++i) {
            EXPECT_EQ(d.nals[i], clip.nals[i]) << "unit " << i;
        }
        vyra::test::TempDir dir;
        const std::string out = dir.path() + "/road.h264";
        const Bytes annexB = share_road::AnnexB(d.nals);
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char *>(annexB.data()), static_cast<std::streamsize>(annexB.size()));
        EXPECT_EQ(share_road::FrameMd5(out), clip.md5);

        // The delete through main control takes the channel away; nothing more reaches the queue.
        EXPECT_EQ(JBXV_MC_DeleteEnc(stm, 0u), 0u);
        Got del{};
        ASSERT_TRUE(CodecMessage(0x6002u, &del));
        EXPECT_EQ(del.data, enc_golden::DeleteRecord(port, 0u));
        ASSERT_TRUE(vyra::test::WaitFor([&] { return !VspcHasSendChn(port); }, 30000));
        // Main control's own route calls closed both of the stream's channels in the switch.
        SwhvBarrier();
        EXPECT_EQ(SwitchChannelsOf(stm), 0u);
        Pump();
        const size_t before = wire.size();
        (void)swhv_share_queue::Drain(shareQ, &wire);
        EXPECT_EQ(wire.size(), before);
        ASSERT_EQ(JBX_V_Conf_End(), 0u);
        EXPECT_EQ(JbxvConfSeamSendTimerId(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(GoldenPorts, EncRoadTest, ::testing::Values(size_t{0}, size_t{1}),
                         [](const ::testing::TestParamInfo<size_t> &i) {
                             return i.param == 0u ? std::string("h264_1080p30") : std::string("custom_1366x768");
                         });

}  // namespace
}  // namespace sendpath_test
