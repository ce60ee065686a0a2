// A conference receive stream started against the real engine in a service of its own: the
// stream's thread is no bus task, and its engine stream opens (the engine accepts the API
// sender it names); a packet the client queues is read and handed to the engine, and the
// stream stops and is deleted again.
#include <gtest/gtest.h>

#include "stream_support.h"
#include "vyra_test_paths.h"

namespace audsvc {
namespace {

void DumpStreamLines()
{
    for (const std::string &l : TraceLines()) {
        if (l.find("tream") != std::string::npos || l.find("IAE") != std::string::npos) {
            fprintf(stderr, "%s\n", l.c_str());
        }
    }
}

// The requests go to the service's own control task, as the client sends them.
void RunStreamOnTheRealEngine(uint32_t protocol = 1, uint32_t rate = 64000, uint32_t hz = 48000)
{
    BootService(vyra_test_path(REAL_ENGINE));
    ASSERT_EQ(AudGetServerInitStatus(), 1u);
    ClientMap map;
    ASSERT_TRUE(map.ok());
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_RTP_SHM_SERVER_NAME, 0, reinterpret_cast<intptr_t>(map.name().c_str()),
                                          static_cast<int32_t>(map.name().size() + 1)),
                         1),
              0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudOsStreamServiceIsInited() != 0u; }));
    const uint32_t port = Ask(Msg(AUD_SER_MSG_CREATE_RCV_CHANNEL)).Word();
    ASSERT_EQ(port, 0xAA000001u);
    AudStreamCodecAttr codec = Codec(port, protocol, rate);
    codec.sampleFreq = hz;
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_SET_RCV_CODEC, 0, reinterpret_cast<intptr_t>(&codec),
                                          sizeof(codec)),
                         1),
              0u);
    const uint32_t qRtp = Ask(Msg(AUD_SER_MSG_RTP_BUF_CREATE)).Word();
    const uint32_t qRtcp = Ask(Msg(AUD_SER_MSG_RTP_BUF_CREATE)).Word();
    ASSERT_NE(qRtp, 0u);
    ASSERT_NE(qRtcp, 0u);
    EXPECT_EQ(Ask(Msg(AUD_SER_MSG_RTP_DEC_BUF_ID, 0, qRtp, static_cast<int32_t>(port))).Word(), 0u);
    EXPECT_EQ(Ask(Msg(AUD_SER_MSG_RTP_DEC_BUF_ID, 1, qRtcp, static_cast<int32_t>(port))).Word(), 0u);
    EXPECT_EQ(OsShmAdvancedActivateQueue(qRtp, 1), 0);
    AudioStreamTask *t = AudioGetStreamTask(0, 0, port);
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_IN_STREAM_START, 0, port, 1)), 0u);
    const bool running = vyra::test::WaitFor([t] { return t->taskRunning.load() != 0u; }, 60000);
    if (!running) {
        DumpStreamLines();
    }
    ASSERT_TRUE(running);
    EXPECT_NE(t->iaeStream.load(), nullptr);
    // The data thread is no bus task: what it reads from the client's queue goes to the engine
    // without a bus request of its own.
    uint8_t pkt[172] = {0x80, 0x00};
    ASSERT_TRUE(PutBuffer(qRtp, pkt, sizeof(pkt)));
    EXPECT_TRUE(vyra::test::WaitFor([t] { return t->cnt.readOk.load() >= 1u; }));
    const Reply stop = Ask(Msg(AUD_SER_MSG_IN_STREAM_START, 0, port, 0), 60000);
    EXPECT_EQ(stop.data, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(t->closed.load(), 1u);
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_DEL_RCV_CHANNEL, 0, port)), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([t] { return t->used.load() == 0u; }, 60000));
    EXPECT_EQ(t->iaeStream.load(), nullptr);
}

TEST(StreamEngineFresh, ConferenceStreamOpensAgainstTheRealEngine)
{
    AUDSVC_FRESH(RunStreamOnTheRealEngine());
}

// G.722 at 64 kbit/s as the media plug-in describes it (codec g722_48k, 64000 bit/s, 16 kHz):
// the stream opens on the real engine in its 64 kbit/s mode.
TEST(StreamEngineFresh, G722At64kbitOpensAgainstTheRealEngine)
{
    AUDSVC_FRESH(RunStreamOnTheRealEngine(2, 64000, 16000));
}

}  // namespace
}  // namespace audsvc
