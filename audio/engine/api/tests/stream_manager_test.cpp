// Streams through the engine manager task itself: AUDMCTRL runs its own entry over the shipped
// configuration, the audio service's stream requests reach it from a bus task, and a stand-in
// AUDCTRL on the codec CPU records what the manager passes on to the codec side.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_loop_timer.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_codec_blocks.h"
#include "audm_ctrl.h"
#include "audm_ready.h"
#include "audm_xml_cfg.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "stream_test_env.h"
#include "vyra_test_paths.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

constexpr intptr_t kMarker = 0x6B6B;
constexpr uint32_t kMarkerId = 2010; // broadcast to AUDCTRL after everything posted before it

int32_t NoTimer(OsTmrCallback, uint32_t, void *)
{
    return 0;
}

// The shipped configuration: one CPU that is master, codec CPU and its own slave.
class ManagerStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(AudmReadXml((std::string(SHIPPED_CONFIG_DIR) + "/").c_str()), 0); }
    void SetUp() override
    {
        ASSERT_EQ(audctrl_.RegResult(), 0u);
        audctrl_.Start();
        AudLoopTimerSetSeam(NoTimer, nullptr);
        audtest::ClearLog();
        audtest::Peers().Reset();
        audtest::InstallPeers();
        AudmSetEngineReady(1u);
        ASSERT_EQ(OsMsgRegTask("AUDMCTRL", 1024, AudmCtrlMsgHandler), 0u);
        task_ = std::thread([] { (void)AudmCtrlTaskEntry(nullptr); });
        (void)Until();
    }
    void TearDown() override
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDMCTRL");
        task_.join();
        AudLoopTimerSetSeam(nullptr, nullptr);
        IAEStreamSetPeers(nullptr);
        AudmSetEngineReady(0u);
    }
    static uint32_t Post(uint32_t id, intptr_t p1 = 0, int32_t p2 = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = static_cast<uint16_t>(id);
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudmTransferMsg(TASKIDX_API, TASKIDX_AUDMCTRL, &m, 0u);
    }
    // What AUDCTRL got before the marker, which AUDMCTRL handles after everything queued before;
    // what came behind the marker is kept for the next call.
    std::vector<Received> Until()
    {
        EXPECT_EQ(Post(kMarkerId, kMarker), 0u);
        for (;;) {
            for (size_t i = 0; i < pending_.size(); ++i) {
                if (pending_[i].msg.uwMsgID == kMarkerId && pending_[i].msg.sdwParam1 == kMarker) {
                    std::vector<Received> before(pending_.begin(), pending_.begin() + static_cast<long>(i));
                    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(i) + 1);
                    return before;
                }
            }
            if (!audctrl_.WaitCount(1)) {
                ADD_FAILURE() << "no marker";
                return {};
            }
            std::vector<Received> got = audctrl_.Take();
            pending_.insert(pending_.end(), got.begin(), got.end());
        }
    }
    static std::vector<uint16_t> Ids(const std::vector<Received> &got)
    {
        std::vector<uint16_t> ids;
        for (const Received &r : got) {
            ids.push_back(r.msg.uwMsgID);
        }
        return ids;
    }

    RecordingTask audctrl_{"AUDCTRL", 1024};
    std::thread task_;
    audtest::ServiceTask svc_;
    std::vector<Received> pending_;
};

IAEStreamAttr RtpRcv(uint32_t track)
{
    IAEStreamAttr a = {};
    a.type = IAE_STREAM_RTP;
    a.direct = IAE_STREAM_RCV;
    a.track = track;
    a.protocol = 0; // G.711 mu-law at 64 kbit/s
    a.payloadType = 0;
    a.sampleFreq = 8000;
    a.channels = 1;
    a.rate = 64000;
    return a;
}

// The manager answers the stream request itself: the open creates the channel and sets the
// receive codec on the manager's thread, the codec side gets the site information, the decoder
// block and the hold release; the close deletes them again, so the next open takes channel 1 again.
TEST_F(ManagerStreams, RtpStreamOpensAndClosesThroughTheManager)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        IAEStream *h = svc_.Open(RtpRcv(0x99));
        ASSERT_EQ(h, IAEStreamRecord(IAE_STREAM_RCV, IAE_STREAM_RTP, 1));
        EXPECT_EQ(h->channel, 1u);
        std::vector<Received> got = Until();
        ASSERT_EQ(Ids(got), (std::vector<uint16_t>{AUD_MSG_DEC_SITE_STREAM_INFO, 1504, AUD_MSG_DEC_HOLD}));
        const uint32_t info[2] = {0x99, 1};
        ASSERT_EQ(got[0].data.size(), sizeof(info));
        EXPECT_EQ(memcmp(got[0].data.data(), info, sizeof(info)), 0);
        ASSERT_EQ(got[1].data.size(), sizeof(AudmAddDecoderMsg));
        AudmAddDecoderMsg dec;
        memcpy(&dec, got[1].data.data(), sizeof(dec));
        EXPECT_EQ(dec.siteIndex, 1u);
        EXPECT_EQ(dec.decProtocol, 0u);
        EXPECT_EQ(got[2].msg.sdwParam1, 1);
        EXPECT_EQ(got[2].msg.sdwParam2, 0);

        svc_.Close(h);
        EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTP, IAE_STREAM_RCV, 1), 0);
        // The decoder delete is posted by the codec delete's handling, behind the first marker.
        std::vector<Received> closed = Until();
        const std::vector<Received> later = Until();
        closed.insert(closed.end(), later.begin(), later.end());
        EXPECT_EQ(Ids(closed), (std::vector<uint16_t>{AUD_MSG_DEC_SITE_STREAM_INFO, AUD_MSG_DEL_CODEC_CAP,
                                                      AUD_MSG_DEC_HOLD, 1505}));
    }
    EXPECT_FALSE(audtest::LogHas("Audm", "synmsg[3603] not served"));
}

// An open that yields no stream is answered at once by the manager with an empty answer: the
// request succeeds (ret 0, where a missing answer would end in the long time-out) and the handle
// is null.
TEST_F(ManagerStreams, OpenWithoutStreamIsAnsweredEmpty)
{
    const uint32_t timeout = AudSerGetSyncTimeout();
    AudSerSetSyncTimeout(20000u);
    IAEStreamAttr raw = {};
    raw.type = IAE_STREAM_RAW;
    raw.track = 0xB1;
    EXPECT_EQ(svc_.Open(raw), nullptr);
    AudSerSetSyncTimeout(timeout);
    EXPECT_TRUE(audtest::EngineLogHas("open stream [type:raw:0 direct:rcv:0 track:0xb1] end, ret:0x0"));
}

// MSG_RESET_CODEC releases every codec stream: each record of the stream table is closed.
TEST_F(ManagerStreams, ResetCodecReleasesEveryStream)
{
    IAEStreamAttr android = {};
    android.type = IAE_STREAM_ANDROID;
    android.direct = IAE_STREAM_RCV;
    android.channel = 2;
    android.sampleFreq = 48000;
    android.channels = 2;
    ASSERT_NE(svc_.Open(android), nullptr);
    ASSERT_EQ(IsIAEStreamInit(IAE_STREAM_ANDROID, IAE_STREAM_RCV, 2), 1);
    ASSERT_EQ(Post(AUD_MSG_RESET_CODEC), 0u);
    EXPECT_TRUE(Until().empty());
    EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_ANDROID, IAE_STREAM_RCV, 2), 0);
    EXPECT_TRUE(audtest::EngineLogHas("Release AllCodecStream end"));
    EXPECT_FALSE(audtest::LogHas("Audm", "msg[1818] not served"));
}

}  // namespace
