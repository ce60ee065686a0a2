// The control task's stream, codec, queue and statistics requests, driven over the real bus by
// a requester posing as the audio client library (sender API, synchronous with a short wait).
#include <gtest/gtest.h>

#include "stream_support.h"

namespace audsvc {
namespace {

// Drives the control task with bus messages and checks both the bytes it answers and the state it
// leaves behind. The fixture empties the stream table, scripts a ready engine and registers the
// task's handler on the bus before each test. A request then goes out either through Ask, which
// returns the reply, or through PostToCtrl followed by Drain, which lets the task handle a message
// nobody waits on. Effects are read back from the stream records, the engine's call and pipe
// counts, and the trace lines. The stream table and the engine outlive a single test, so setup and
// teardown both release the streams.
class StreamMsgs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests expect fixed port numbers such as 0xBB000001, which holds only when no earlier
        // test has left a record claimed.
        ReleaseStreams();
        const ScriptedEngineScript ok = ReadyScript();
        Engine().set(&ok);
        Engine().streamReset(0);
        AudioCtrlRecorderCreate();
        ctrl_.reset(new vyra::test::BusTask("AUDIOCTRL", 256, AudioCtrlMsgHandler));
        ASSERT_EQ(ctrl_->RegResult(), OS_MSG_OK);
        // Lines traced during setup are dropped, so a later TraceHas matches only what the test
        // itself caused.
        ClearTraceLines();
    }
    void TearDown() override
    {
        ReleaseStreams();
        ctrl_.reset();
        AudioCtrlRecorderDestroy();
    }
    void Drain() { DrainCtrl(); }
    uint32_t Create(uint16_t id)
    {
        // The four answer bytes are the port. An exhausted table also answers with ret 0 and four
        // bytes, carrying AUD_STREAM_NO_PORT, so callers have to compare the port itself. The
        // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
        const Reply a = Ask(Msg(id));
        EXPECT_EQ(a.ret, 0u);
        EXPECT_EQ(a.data.size(), 4u);
        return a.Word();
    }
    std::unique_ptr<vyra::test::BusTask> ctrl_;
};

TEST(StreamPorts, Validity)
{
    // Apart from the small values 0 and 1, the top byte decides: 0xAA and 0xBB pass whatever the
    // low 24 bits hold, as 0xAAFFFFFF shows. 0xAB000001 is a near miss, and 0x00AA0001 has the
    // right byte in the wrong place.
    const struct {
        uint32_t port;
        bool valid;
    } cases[] = {{0u, true},          {1u, true},           {2u, false},          {0xAA000005u, true},
                 {0xBB000027u, true}, {0xAAFFFFFFu, true},  {0xCC000001u, false}, {AUD_STREAM_NO_PORT, false},
                 {0xAB000001u, false}, {0x00AA0001u, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(AudStreamPortValid(c.port), c.valid) << std::hex << c.port;
    }
}

TEST_F(StreamMsgs, FortyCreatesGiveThirtyNinePortsThenNone)
{
    // Channel 0 is not handed out here, so the ports run from 0xBB000001 to 0xBB000027, which is
    // 39 in decimal.
    for (uint32_t c = 1; c <= 39; ++c) {
        EXPECT_EQ(Create(AUD_SER_MSG_CREATE_SEND_CHANNEL), AUD_STREAM_OUT_PORT | c);
    }
    EXPECT_EQ(Create(AUD_SER_MSG_CREATE_SEND_CHANNEL), AUD_STREAM_NO_PORT);
    // The receive direction has its own channels and still starts at 1 while the send side is
    // full.
    EXPECT_EQ(Create(AUD_SER_MSG_CREATE_RCV_CHANNEL), AUD_STREAM_IN_PORT | 1u);
    // Deleting one frees its channel for the next create.
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_DEL_SEND_CHANNEL, 0, 0xBB000007)), 0u);
    // The delete was posted without waiting, so it must be handled before the create below or that
    // create would still find no free channel.
    Drain();
    EXPECT_EQ(Create(AUD_SER_MSG_CREATE_SEND_CHANNEL), 0xBB000007u);
    // The assistant usage hands out channels 0 and 1 only.
    EXPECT_EQ(AudioStreamCreate(1, 1), 0xBB000000u);
    // Port 0xBB000001 is still claimed under usage 0 at this point, so a port number identifies a
    // stream only together with its usage.
    EXPECT_EQ(AudioStreamCreate(1, 1), 0xBB000001u);
    EXPECT_EQ(AudioStreamCreate(1, 1), AUD_STREAM_NO_PORT);
}

TEST_F(StreamMsgs, CreateWhoseAnswerFailsDeletesThePortAgain)
{
    // Posted without a waiting requester: the answer cannot be delivered.
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_CREATE_SEND_CHANNEL)), 0u);
    Drain();
    // The trace names channel 1, which shows that the port was already claimed when the answer
    // failed.
    EXPECT_TRUE(TraceHas("portId:0xbb000001, resp failed"));
    AudioStreamTask *t = AudioGetStreamTask(0, 1, 0xBB000001);
    // The lookup returns the table's record even when it is unclaimed. The used field, not a null
    // pointer, tells whether a stream holds it.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->used.load(), 0u);
    EXPECT_EQ(AudioGetRtcpStreamTask(0, 1, 0xBB000001)->used.load(), 0u);
    // Getting channel 1 again proves the release was complete; a leaked record would make this
    // 0xBB000002.
    EXPECT_EQ(Create(AUD_SER_MSG_CREATE_SEND_CHANNEL), 0xBB000001u);
}

TEST_F(StreamMsgs, ParameterQueriesAnswerTheReportSlicesOrTheDefault)
{
    uint8_t enc[AUD_ENC_REPORT_LEN];
    uint8_t dec[AUD_DEC_REPORT_LEN];
    // Each byte's value follows from its index, and the two records use different starting values,
    // so a slice taken from a wrong offset or from the other record does not compare equal.
    for (uint32_t i = 0; i < sizeof(dec); ++i) {
        dec[i] = static_cast<uint8_t>(i);
        if (i < sizeof(enc)) {
            enc[i] = static_cast<uint8_t>(0x80u + i);
        }
    }
    const uint32_t encPort = 0xBB000005u, decPort = 0xAA000006u;
    // Bytes 4 to 7 of a report hold the port that the queries are matched against.
    memcpy(enc + 4, &encPort, 4);
    memcpy(dec + 4, &decPort, 4);
    // In channel 0 a match counts as none.
    AudioSaveEncReport(0, enc, sizeof(enc));
    AudioSaveDecReport(0, dec, sizeof(dec));
    Reply a = Ask(Msg(AUD_SER_MSG_GET_ENC_PARAM, 0, encPort));
    ASSERT_EQ(a.data.size(), AUD_ENC_PARAM_LEN);
    EXPECT_EQ(a.data, std::vector<uint8_t>(AUD_ENC_PARAM_LEN, 0));
    a = Ask(Msg(AUD_SER_MSG_GET_DEC_PARAM, 0, decPort));
    ASSERT_EQ(a.data.size(), AUD_DEC_PARAM_LEN);
    std::vector<uint8_t> decDefault(AUD_DEC_PARAM_LEN, 0);
    // Unlike the encoder default, which is zero throughout, the decoder default has two bytes set.
    decDefault[8] = 129;
    decDefault[12] = 7;
    EXPECT_EQ(a.data, decDefault);
    EXPECT_TRUE(TraceHas("dec report status querying, no match channel[0] for portId[0xaa000006]"));
    // An invalid port answers the default too.
    a = Ask(Msg(AUD_SER_MSG_GET_DEC_PARAM, 0, 0xCC000001));
    EXPECT_EQ(a.data, decDefault);

    // In their channels the slices are answered.
    memset(enc + 4, 0, 4);
    memset(dec + 4, 0, 4);
    // Channel 0 still holds the reports saved above with these very ports. Overwriting them with
    // port 0 leaves channels 5 and 6 as the places where the ports can be found.
    AudioSaveEncReport(0, enc, sizeof(enc));
    AudioSaveDecReport(0, dec, sizeof(dec));
    // The local arrays get their ports back because they serve both as the reports saved next and
    // as the expected bytes further down.
    memcpy(enc + 4, &encPort, 4);
    memcpy(dec + 4, &decPort, 4);
    AudioSaveEncReport(5, enc, sizeof(enc));
    AudioSaveDecReport(6, dec, sizeof(dec));
    // Here from is the slice's offset within the saved report. The send statistics, for example,
    // start at byte 48 of enc, whose value is 0x80 + 48 = 0xB0.
    const struct {
        uint16_t id;
        uint32_t port;
        const uint8_t *record;
        uint32_t from;
        uint32_t len;
    } slices[] = {
        {AUD_SER_MSG_GET_ENC_CODEC, encPort, enc, 12, AUD_CODEC_QUERY_LEN},
        {AUD_SER_MSG_GET_DEC_CODEC, decPort, dec, 12, AUD_CODEC_QUERY_LEN},
        {AUD_SER_MSG_GET_SEND_STATISTICS, encPort, enc, 48, AUD_SEND_STATS_LEN},
        {AUD_SER_MSG_GET_RECEIVE_STATISTICS, decPort, dec, 56, AUD_RCV_STATS_LEN},
    };
    for (const auto &s : slices) {
        SCOPED_TRACE(s.id);
        a = Ask(Msg(s.id, 0, s.port));
        ASSERT_EQ(a.data.size(), s.len);
        EXPECT_EQ(memcmp(a.data.data(), s.record + s.from, s.len), 0);
    }
    // The parameter slice reports the protocol the stream runs (no stream: the record's own).
    a = Ask(Msg(AUD_SER_MSG_GET_ENC_PARAM, 0, encPort));
    ASSERT_EQ(a.data.size(), AUD_ENC_PARAM_LEN);
    // The first four answer bytes stay out of the comparison. Answer byte 4 lines up with report
    // byte 16, so the slice as a whole begins at byte 12.
    EXPECT_EQ(memcmp(a.data.data() + 4, enc + 16, AUD_ENC_PARAM_LEN - 4), 0);
    uint8_t stats[AUD_STATISTICS_LEN];
    for (uint32_t i = 0; i < sizeof(stats); ++i) {
        stats[i] = static_cast<uint8_t>(200u + i);
    }
    // These statistics belong to no port, so the query below carries none.
    AudioSaveStatistics(stats, sizeof(stats));
    a = Ask(Msg(AUD_SER_MSG_GET_STATISTICS));
    EXPECT_EQ(a.data, std::vector<uint8_t>(stats, stats + sizeof(stats)));
}

TEST_F(StreamMsgs, QueueCreateDestroyAndTheRefusedIds)
{
    ClientMap map;
    ASSERT_TRUE(map.ok());
    // The length passed includes the terminating zero of the name.
    ASSERT_EQ(AudOsStreamServiceClientInit(map.name().c_str(), static_cast<uint32_t>(map.name().size() + 1)), 0);
    for (uint32_t refused : {0u, 0x7FFFFFFFu}) {
        const Reply a = Ask(Msg(AUD_SER_MSG_RTP_BUF_DESOTRY, 0, 0, static_cast<int32_t>(refused)));
        EXPECT_EQ(a.Word(), AUD_STREAM_QUE_DEFAULT) << refused;
    }
    const Reply created = Ask(Msg(AUD_SER_MSG_RTP_BUF_CREATE));
    const uint32_t q = created.Word();
    ASSERT_NE(q, 0u);
    // Activation succeeds only while the queue exists, so the same call serves as the probe before
    // and after the destroy.
    EXPECT_EQ(OsShmAdvancedActivateQueue(q, 1), 0);
    const Reply destroyed = Ask(Msg(AUD_SER_MSG_RTP_BUF_DESOTRY, 0, 0, static_cast<int32_t>(q)));
    EXPECT_EQ(destroyed.Word(), 0u);
    EXPECT_NE(OsShmAdvancedActivateQueue(q, 1), 0);
}

TEST_F(StreamMsgs, SetQueueIdAndActivatePicksTheTaskThatUsesTheQueue)
{
    ClientMap map;
    ASSERT_TRUE(map.ok());
    ASSERT_EQ(AudOsStreamServiceClientInit(map.name().c_str(), static_cast<uint32_t>(map.name().size() + 1)), 0);
    // Both directions get channel 1. The activation requests below depend on that, because they
    // name the receive port while meaning the send stream's queue.
    const uint32_t in = Create(AUD_SER_MSG_CREATE_RCV_CHANNEL);
    const uint32_t out = Create(AUD_SER_MSG_CREATE_SEND_CHANNEL);
    ASSERT_EQ(in, 0xAA000001u);
    ASSERT_EQ(out, 0xBB000001u);
    const uint32_t qIn = map.Queue(), qOut = map.Queue();
    EXPECT_EQ(Ask(Msg(AUD_SER_MSG_RTP_DEC_BUF_ID, 0, qIn, static_cast<int32_t>(in))).Word(), 0u);
    EXPECT_EQ(Ask(Msg(AUD_SER_MSG_RTP_ENC_BUF_ID, 0, qOut, static_cast<int32_t>(out))).Word(), 0u);
    // Queue and port are the same as in the accepted request above; the 5 alone causes the
    // refusal.
    EXPECT_EQ(Ask(Msg(AUD_SER_MSG_RTP_ENC_BUF_ID, 5, qOut, static_cast<int32_t>(out))).Word(), AUD_STREAM_ERR_ARG);
    AudioStreamTask *tin = AudioGetStreamTask(0, 0, in);
    AudioStreamTask *tout = AudioGetStreamTask(0, 1, out);
    // Setting the queue id already activates a stream, with no separate ACTIVE_ON request.
    ASSERT_EQ(tin->activated.load(), 1u);
    ASSERT_EQ(tout->activated.load(), 1u);
    // The receive task uses another queue: the send task of the same channel is switched.
    EXPECT_EQ(Ask(Msg(AUD_SER_MSG_RTP_BUF_ACTIVE_OFF, 0, qOut, static_cast<int32_t>(in))).Word(), 0u);
    EXPECT_EQ(tout->activated.load(), 0u);
    EXPECT_EQ(tin->activated.load(), 1u);
    EXPECT_EQ(Ask(Msg(AUD_SER_MSG_RTP_BUF_ACTIVE_ON, 0, qOut, static_cast<int32_t>(in))).Word(), 0u);
    EXPECT_EQ(tout->activated.load(), 1u);
    // A queue that neither uses.
    EXPECT_EQ(Ask(Msg(AUD_SER_MSG_RTP_BUF_ACTIVE_ON, 0, 0x1234, static_cast<int32_t>(in))).Word(), AUD_STREAM_ERR_ARG);
    EXPECT_TRUE(TraceHas("queid[0x1234] not match"));
}

TEST_F(StreamMsgs, StartWithTheRtcpTaskFailingStopsRtpAgainAndForwards)
{
    ClientMap map;
    ASSERT_TRUE(map.ok());
    ASSERT_EQ(AudOsStreamServiceClientInit(map.name().c_str(), static_cast<uint32_t>(map.name().size() + 1)), 0);
    const uint32_t out = Create(AUD_SER_MSG_CREATE_SEND_CHANNEL);
    const uint32_t q = map.Queue();
    ASSERT_EQ(Ask(Msg(AUD_SER_MSG_RTP_ENC_BUF_ID, 0, q, static_cast<int32_t>(out))).Word(), 0u);
    const AudStreamCodecAttr codec = Codec(out, 1, 64000);
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_SET_SEND_CODEC, 0, reinterpret_cast<intptr_t>(&codec),
                                          sizeof(codec)),
                         1),
              0u);
    Drain();
    AudioStreamTask *rtp = AudioGetStreamTask(0, 1, out);
    ASSERT_EQ(rtp->iaeAttr.type, 1u);
    // One codec message configures both records of the channel: type 1 for RTP and type 4 for
    // RTCP. Failing type 4 below therefore hits RTCP alone.
    ASSERT_EQ(AudioGetRtcpStreamTask(0, 1, out)->iaeAttr.type, 4u);
    Engine().streamFailType(4);
    const uint32_t engineStart = AudSerMsg2IAEMsg(AUD_SER_MSG_OUT_STREAM_START);
    // Calls are compared as a difference, so whatever the engine counted earlier does not matter.
    const size_t before = EngineCallsTo(engineStart);
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_OUT_STREAM_START, 0, out, 1)), 0u);
    Drain();
    EXPECT_TRUE(TraceHas("control rtcp[usage:conf direct:out portId:0xbb000001 start:1] failed"));
    // A stream runs with both tasks or with neither: once RTCP fails, the RTP task started before
    // it is stopped and closed.
    EXPECT_EQ(rtp->taskRunning.load(), 0u);
    EXPECT_EQ(rtp->closed.load(), 1u);
    // The start message still reaches the engine once, although the local tasks failed.
    EXPECT_EQ(EngineCallsTo(engineStart), before + 1u);
    uint32_t opens = 0;
    (void)PipeWrites(1, 1, 1, &opens);
    // The single open shows that the RTP pipe really had been opened, so the stop above undid a
    // real start.
    EXPECT_EQ(opens, 1u);
    // A stop answers four bytes of 0 whatever it found.
    const Reply stop = Ask(Msg(AUD_SER_MSG_OUT_STREAM_START, 0, out, 0));
    EXPECT_EQ(stop.ret, 0u);
    EXPECT_EQ(stop.data, std::vector<uint8_t>(4, 0));
    // The stop is forwarded as well, even though nothing was running any more.
    EXPECT_EQ(EngineCallsTo(engineStart), before + 2u);
}

TEST_F(StreamMsgs, ProjectionCodeOfNineAndTenCharacters)
{
    // Nine characters are the longest code kept. Ten are not cut to nine but leave the stored code
    // empty, replacing the one from the case before. The last case shows that a valid code is
    // accepted again afterwards.
    const struct {
        const char *text;
        const char *stored;
    } cases[] = {{"123456789", "123456789"}, {"1234567890", ""}, {"42", "42"}};
    for (const auto &c : cases) {
        // The block is one leading byte, the text and a terminating zero, so "42" travels as the
        // four bytes 01 34 32 00.
        std::string block = std::string(1, '\x01') + c.text;
        block.push_back('\0');
        ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_SET_ULTRA_PROJECTION_INFO, 0,
                                              reinterpret_cast<intptr_t>(block.data()),
                                              static_cast<int32_t>(block.size())),
                             1),
                  0u);
        Drain();
        EXPECT_STREQ(AudioGetProjectionCode(), c.stored) << c.text;
    }
    EXPECT_TRUE(TraceHas("cpy g_projectionCode failed"));
}

TEST_F(StreamMsgs, ShortBlocksTakeTheNoDataPath)
{
    const uint32_t in = Create(AUD_SER_MSG_CREATE_RCV_CHANNEL);
    uint8_t shortBlock[16] = {0};
    // The block starts with a valid port, so its length is what makes the request fail.
    memcpy(shortBlock, &in, 4);
    for (uint16_t id : {AUD_SER_MSG_SET_RCV_CODEC_CAP, AUD_SER_MSG_SET_RCV_CODEC}) {
        // Both messages trace the same text, so without this the second pass could match the line
        // left by the first.
        ClearTraceLines();
        ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(id, 0, reinterpret_cast<intptr_t>(shortBlock), sizeof(shortBlock)), 1),
                  0u);
        Drain();
        EXPECT_TRUE(TraceHas("get CodecParams failed")) << id;
    }
    AudioStreamTask *t = AudioGetStreamTask(0, 0, in);
    // Neither short block may leave a trace in the record: no capability slot is taken and the
    // protocol stays unset.
    EXPECT_EQ(t->caps[0].inUse, 0u);
    EXPECT_EQ(t->iaeAttr.protocol, AUD_PROTOCOL_NONE);
    // The whole block: the capability is kept.
    AudRcvCodecCapBlock cap;
    memset(&cap, 0x5A, sizeof(cap));
    // The port has to be written after the fill pattern, which covers the whole block.
    cap.portId = in;
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_SET_RCV_CODEC_CAP, 0, reinterpret_cast<intptr_t>(&cap),
                                          sizeof(cap)),
                         1),
              0u);
    Drain();
    EXPECT_EQ(t->caps[0].inUse, 1u);
    EXPECT_EQ(memcmp(t->caps[0].cap, cap.cap, sizeof(cap.cap)), 0);
}

TEST_F(StreamMsgs, DeleteCodecMessagesAnswerZeroOnlyWhenWaitedFor)
{
    // No stream was created in this test, yet the delete still answers 0.
    const Reply a = Ask(Msg(AUD_SER_MSG_DEL_SEND_CODEC, 0, 0xBB000001));
    EXPECT_EQ(a.ret, 0u);
    EXPECT_EQ(a.data, std::vector<uint8_t>(4, 0));
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(AUD_SER_MSG_DEL_RCV_CODEC, 0, 0xAA000001)), 0u);
    Drain();
    // The expected text contains the message's number, so renumbering the messages changes it.
    EXPECT_TRUE(TraceHas("unnecessarily message 159 will be ignored, type: 0"));
}

}  // namespace
}  // namespace audsvc
