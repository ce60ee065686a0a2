// The RTP channel plug-in loaded by the real media-control server: registration and the
// media process's initialisation, channel streams configured through the client, the pool,
// the channel table's limit, events back from the media process, requests and status text.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "media.h"
#include "media_module.h"
#include "media_server.h"
#include "record_image.h"
#include "rtp_chr_statistics.h"
#include "rtp_server.h"
#include "server_env.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_test_wait.h"

namespace rtp_test {
namespace {

using server_test::HasLine;
using server_test::WaitLine;

TEST_F(RtpServerTest, LoadRegistersTheMediaAndInitialisesTheMediaProcessOnce)
{
    Media *media = IMedia::GetMedia(static_cast<int>(kMediaChannelRtp));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->Name(), "RtpChannel");
    EXPECT_NE(media->Interfaces(), nullptr);
    EXPECT_EQ(media->DeviceInterface(), nullptr);
    // Loaded at SetUp: one initialisation with the queue server name, then the six lines.
    ASSERT_EQ(Peer().Count(MEDIAPROCESS_MSG_INITIALIZE), 1u);
    const Bytes name = Peer().Last(MEDIAPROCESS_MSG_INITIALIZE);
    ASSERT_EQ(name.size(), MEDIAPROCESS_INIT_NAME_LEN);
    // The name travels in a field of fixed length, so the size says nothing about its content; a
    // first byte other than zero does.
    EXPECT_NE(name[0], 0);
    ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_LOG_THRESHOLD, 6));
    // A set, because the order of arrival does not matter. A line sent twice in place of another
    // would leave fewer than six ids.
    std::set<uint32_t> lineIds;
    for (const PeerRequest &r : Peer().Requests(MEDIAPROCESS_MSG_LOG_THRESHOLD)) {
        lineIds.insert(WordAt(r.body, 0));
    }
    EXPECT_EQ(lineIds, (std::set<uint32_t>{0, 1, 2, 3, 4, 5}));

    // A second load while the media is registered is refused and changes nothing.
    void *handle = dlopen("libvyra_mediacontrol_channels_rtp.so", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD returns a handle just for a library that is already in the process, so null
    // would mean the server had not loaded the plug-in. The handle is a reference of its own,
    // which dlclose gives back at the end without unloading the server's.
    ASSERT_NE(handle, nullptr);
    auto load = reinterpret_cast<MediaModuleLoad>(dlsym(handle, "vyra_mediacontrol_module_load"));
    ASSERT_NE(load, nullptr);
    LoadInfo info;
    info.queueServerName = "again";
    EXPECT_EQ(load(&info), -1);
    EXPECT_TRUE(info.registeredTypes.empty());
    EXPECT_EQ(IMedia::GetMedia(static_cast<int>(kMediaChannelRtp)), media);
    EXPECT_EQ(dlsym(handle, "RtpMinStdNext"), nullptr) << "only the entry points are exported";
    dlclose(handle);
}

TEST_F(RtpServerTest, TheClientsParametersBecomeTheStreamConfiguration)
{
    const uint32_t stream = NewStream();
    ASSERT_NE(Channel(stream), nullptr);
    // The first channel made the pool.
    ASSERT_EQ(Peer().Count(MEDIAPROCESS_MSG_CREATE_QUEUE), 1u);
    EXPECT_EQ(WordAt(Peer().Last(MEDIAPROCESS_MSG_CREATE_QUEUE), 0), 12000u);
    EXPECT_TRUE(HasLine("create buffer pool size 12000 id 20771 "));

    Configure(stream,
              R"({"userContextId": 1, "type": 1, "direction": 2, "payload": 96, "ssrc": 4660, "jitter": 80,
                  "localRtp": {"addressStr": "127.0.0.1", "port": 0}, "remoteRtp": {"addressStr": "127.0.0.2", "port": 6004},
                  "multiplexLen": 5, "rtpMultiplexId": 8, "rtcpMultiplexId": 9})",
              1);
    const uint32_t strmNo = StrmNoOfLastBinding();
    // The low byte is the channel's slot, which the test leaves open. The 2 above it is the
    // direction from the JSON.
    EXPECT_EQ(strmNo & 0xFFFFFF00u, 0x10200u);
    // User, stream, queue binding and application queue, then the configuration.
    EXPECT_EQ(WordAt(Peer().Last(MEDIAPROCESS_MSG_INIT_USER), 0), 1u);
    const Bytes add = Peer().Last(MEDIAPROCESS_MSG_ADD_STRM);
    // The handle comes from the answer to INIT_USER. The same one has to be given back in
    // DEINIT_USER when the stream is freed.
    EXPECT_EQ(WordAt(add, 0), MediaProcessPeer::kUserHandle);
    EXPECT_EQ(WordAt(add, 4), strmNo);
    const Bytes bind = Peer().Last(MEDIAPROCESS_MSG_BIND_QUEUE);
    // The exact queue is not fixed here, but the application queue must fit it: its number is two
    // above.
    const uint32_t codecQueue = WordAt(bind, 4);
    EXPECT_GE(codecQueue, kRtpTestFirstQueue);
    EXPECT_EQ(bind[8], 1u) << "shared-memory mode";
    EXPECT_EQ(WordAt(Peer().Last(MEDIAPROCESS_MSG_APP_CTRL_QUEUE), 4), codecQueue + 2);

    Image image(sizeof(MediaProcessConfigParamBody));
    // The body is the stream number followed by the stream record, so offsets are those of the
    // record tables plus 4. The word at 4 + 28 is 90000 although the JSON names no sample rate.
    image.U32(0, strmNo).U8(4 + 0, 96).U32(4 + 4, 4660).U32(4 + 24, 80).U32(4 + 28, 90000);
    image.Text(4 + 74, "127.0.0.1").U16(4 + 276, 6004).Text(4 + 278, "127.0.0.2");
    // Receiving with length 5 writes the RTCP transmit pair only: id 9 is expected and the RTP id
    // 8 must not appear.
    image.U32(4 + 6896, 5).U64(4 + 6904, 9).U32(4 + 6928, 1);
    const Bytes body = Peer().Last(MEDIAPROCESS_MSG_CONFIG_PARAM);
    EXPECT_EQ(Differences(body.data(), body.size(), image), "");

    // The ports the media process bound are the channel's now.
    RtpInterface *rtp = Rtp(stream);
    ASSERT_NE(rtp, nullptr);
    // The channel is read on the server task, where its parameters are also changed. The request
    // asked for port 0, so a bound port found here can only have come from the media process's
    // answer.
    OnServer([&] {
        std::unique_ptr<RtpParametersImpl> p = rtp->CreateRtpParam();
        EXPECT_EQ(rtp->GetRtpParam(*p), 0);
        EXPECT_EQ(p->localRtp.port, MediaProcessPeer::kBoundRtpPort);
        EXPECT_EQ(p->localRtcp.port, MediaProcessPeer::kBoundRtcpPort);
        EXPECT_EQ(p->userContextId, 1u);
    });

    // The last channel gives the pool back at once without the video-callback capability.
    ASSERT_EQ(VyraMediaFreeStream(stream), 0);
    ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_FREE_QUEUE, 1));
    // The first queue freed need not be the pool's, so the requests are searched for its number
    // until it turns up.
    EXPECT_TRUE(vyra::test::WaitFor(
        [] {
            for (const PeerRequest &r : Peer().Requests(MEDIAPROCESS_MSG_FREE_QUEUE)) {
                if (WordAt(r.body, 0) == MediaProcessPeer::kPoolQueue) {
                    return true;
                }
            }
            return false;
        },
        30000));
    // Read without a wait: the checks count on the stream and the user being given up before the
    // pool.
    EXPECT_EQ(WordAt(Peer().Last(MEDIAPROCESS_MSG_DEL_STRM), 0), strmNo);
    EXPECT_EQ(WordAt(Peer().Last(MEDIAPROCESS_MSG_DEINIT_USER), 0), MediaProcessPeer::kUserHandle);
}

TEST_F(RtpServerTest, TheVideoProtocolComesFromTheStreamsCodec)
{
    struct Case {
        int32_t codecType;
        uint32_t protocol;
    };
    // Types 1 and 3 give protocol 1, types 4 and 7 give protocol 2, and 0, 8 and 9 on either side
    // of them give none.
    const Case cases[] = {{1, 1}, {3, 1}, {4, 2}, {7, 2}, {0, 0}, {8, 0}, {9, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codecType);
        // Resets the counts, so that waiting for one configuration below means this round's and
        // not an earlier one.
        Peer().Clear();
        Script().codecType = c.codecType;
        const uint32_t stream = NewStream();
        // The request's own videoProtocol gives way to the codec's.
        Configure(stream, R"({"userContextId": 1, "type": 1, "direction": 1, "antiLossType": 2, "videoProtocol": 3})", 1);
        const Bytes body = Peer().Last(MEDIAPROCESS_MSG_CONFIG_PARAM);
        // Video protocol and anti-loss type are the record's words 64 and 60, behind the 4-byte
        // stream number.
        EXPECT_EQ(WordAt(body, 4 + 64), c.protocol);
        EXPECT_EQ(WordAt(body, 4 + 60), c.protocol != 0 ? 2u : 0u) << "anti-loss only with a video protocol";
        ASSERT_EQ(VyraMediaFreeStream(stream), 0);
    }
}

// The audio decoder after the channel reports its delay block with the two 8-byte halves
// exchanged; the media process gets the delays in the engine's order with the sample rate.
TEST_F(RtpServerTest, TheAudioDecodersDelaysReachTheMediaProcessAsExternalJitter)
{
    // As the decoder holds them: the engine's words 2 and 3 first, then words 0 and 1.
    const uint32_t held[4] = {30, 40, 10, 20};
    std::memcpy(Script().audioDelay, held, sizeof held);
    struct Case {
        int32_t sample;
        uint32_t hz;
    };
    // The sample value is an index, not a rate. With 6, which has no rate, the report is still
    // sent and carries 0 Hz.
    const Case cases[] = {{0, 8000}, {1, 16000}, {2, 22050}, {3, 32000}, {4, 44100}, {5, 48000}, {6, 0}};
    uint32_t stream = 0;
    ASSERT_EQ(VyraMediaCreateStream(kRtpTestAudioStreamType, &stream), 0);
    Configure(stream, R"({"userContextId": 1, "type": 1, "direction": 2})", 1);
    const uint32_t strmNo = StrmNoOfLastBinding();
    size_t sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample);
        Script().audioSample = c.sample;
        char text[1024] = {};
        // Reading the channel's parameters is what makes it ask the decoder and send the report,
        // so each round expects exactly one message more than the round before.
        ASSERT_EQ(VyraMediaStreamGetParam(stream, kMediaChannelRtp, text, sizeof(text)), 0);
        ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_EXTERNAL_JITTER, ++sent));
        const Bytes body = Peer().Last(MEDIAPROCESS_MSG_EXTERNAL_JITTER);
        // Checked before the words are read, since the last one ends at byte 24.
        ASSERT_EQ(body.size(), sizeof(MediaProcessExternalJitterBody));
        EXPECT_EQ(WordAt(body, 0), strmNo);
        // The decoder's block was 30, 40, 10, 20; with the halves exchanged the delays must arrive
        // as 10, 20, 30, 40.
        EXPECT_EQ(WordAt(body, 4), 10u);
        EXPECT_EQ(WordAt(body, 8), 20u);
        EXPECT_EQ(WordAt(body, 12), 30u);
        EXPECT_EQ(WordAt(body, 16), 40u);
        EXPECT_EQ(WordAt(body, 20), c.hz);
    }
    // A failed report sends nothing; neither does a channel that no audio decoder follows.
    Script().audioRealResult = -1;
    char text[1024] = {};
    ASSERT_EQ(VyraMediaStreamGetParam(stream, kMediaChannelRtp, text, sizeof(text)), 0);
    const uint32_t video = NewStream();
    // Waits for 2, as the audio stream's configuration is still counted.
    Configure(video, R"({"userContextId": 1, "type": 1, "direction": 2})", 2);
    ASSERT_EQ(VyraMediaStreamGetParam(video, kMediaChannelRtp, text, sizeof(text)), 0);
    // One more report that is sent: the channel's messages keep their order, so once it is in,
    // nothing else was sent before it.
    Script().audioRealResult = 0;
    ASSERT_EQ(VyraMediaStreamGetParam(stream, kMediaChannelRtp, text, sizeof(text)), 0);
    ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_EXTERNAL_JITTER, sent + 1));
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_EXTERNAL_JITTER), sent + 1);
    // Seven rounds, the failed report, the video stream and the last report make 10: the
    // statistics are fetched also where no delays are sent.
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_GET_STATISTICS), 10u);
    ASSERT_EQ(VyraMediaFreeStream(stream), 0);
    ASSERT_EQ(VyraMediaFreeStream(video), 0);
}

TEST_F(RtpServerTest, SetParamWithoutUserCreatesNoStream)
{
    const uint32_t stream = NewStream();
    // The client's call succeeds although the request lacks a userContextId; the failure happens
    // later on the server and shows in its log alone.
    ASSERT_EQ(VyraMediaStreamSetParam(stream, kMediaChannelRtp, R"({"type": 1, "direction": 1})"), 0);
    // Waiting for the line comes first, because the zero counts below would also hold before the
    // request had been handled.
    ASSERT_TRUE(WaitLine("rtp channel set param, create stream failed:0xffffffff!", 30000));
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_ADD_STRM), 0u);
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_CONFIG_PARAM), 0u);
}

TEST_F(RtpServerTest, ASecondChannelOfAUserSharesItsStreamUser)
{
    const uint32_t first = NewStream();
    const uint32_t second = NewStream();
    Configure(first, R"({"userContextId": 2, "type": 0, "direction": 1})", 1);
    Configure(second, R"({"userContextId": 2, "type": 0, "direction": 2})", 2);
    // Two streams but one stream user: the second channel finds the user of context 2 already
    // there.
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_INIT_USER), 1u);
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_ADD_STRM), 2u);
    ASSERT_EQ(VyraMediaFreeStream(first), 0);
    ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_DEL_STRM, 1));
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_DEINIT_USER), 0u) << "the user keeps a channel";
    ASSERT_EQ(VyraMediaFreeStream(second), 0);
    EXPECT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_DEINIT_USER, 1));

    // Another user gets a stream user of its own.
    const uint32_t third = NewStream();
    // No Clear in between, so this is the third configuration and, below, the second user.
    Configure(third, R"({"userContextId": 3, "type": 0, "direction": 1})", 3);
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_INIT_USER), 2u);
    EXPECT_EQ(WordAt(Peer().Last(MEDIAPROCESS_MSG_INIT_USER), 0), 3u);
}

TEST_F(RtpServerTest, TheChannelsStatisticsAsTheClientReadsThem)
{
    const uint32_t stream = NewStream();
    Configure(stream, R"({"userContextId": 1, "type": 1, "direction": 2})", 1);
    char text[1024] = {};
    ASSERT_EQ(VyraMediaStreamGetParam(stream, kMediaChannelRtp, text, sizeof(text)), 0);
    // Needs no wait: the call has already returned the figures that this request fetched.
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_GET_STATISTICS), 1u);
    const std::string json(text);
    EXPECT_NE(json.find("\"realTimeStatis\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"totalControlRecvPackets\""), std::string::npos) << json;
    // Looks for a parameter that was certainly set, so its absence means that a client reading
    // statistics does not get the whole parameter set back.
    EXPECT_EQ(json.find("userContextId"), std::string::npos) << "only the statistics are written";
}

TEST_F(RtpServerTest, TheChannelTableHolds128Channels)
{
    // The ids are kept because all 128 channels must exist at the same time for the table to be
    // full.
    std::vector<uint32_t> streams;
    for (int i = 0; i < 128; ++i) {
        streams.push_back(NewStream());
        // NewStream leaves the id 0 when creation fails, so the loop stops at the first channel
        // refused too early.
        ASSERT_NE(streams.back(), 0u) << i;
    }
    uint32_t refused = 0;
    // The 129th channel. The refusal has to reach the client as an error of the whole stream
    // creation, with the cause in the log.
    EXPECT_NE(VyraMediaCreateStream(kRtpTestStreamType, &refused), 0);
    EXPECT_TRUE(HasLine("CreateControl|No resource"));
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_CREATE_QUEUE), 1u) << "one pool for all channels";
    for (uint32_t id : streams) {
        EXPECT_EQ(VyraMediaFreeStream(id), 0);
    }
}

TEST_F(RtpServerTest, EventsReachTheChannelsObserversOnTheServerTask)
{
    const uint32_t stream = NewStream();
    Configure(stream, R"({"userContextId": 1, "type": 1, "direction": 1, "payload": 97})", 1);
    const uint32_t strmNo = StrmNoOfLastBinding();
    char id[16];
    // The script's events start with the stream id in this form, which ties each of them to the
    // stream it was reported for.
    std::snprintf(id, sizeof(id), "%#x ", stream);

    MediaProcessFlowList flows;
    std::memset(&flows, 0, sizeof(flows));
    // 42 entries are the most a list may have. The event text shows the last one, so index 41 has
    // to arrive intact: SSRC 0x100 + 41 = 0x129 and rate 10 * 41 = 410.
    flows.count = 42;
    for (uint32_t i = 0; i < 42; ++i) {
        flows.entry[i].ssrc = 0x100 + i;
        flows.entry[i].rate = 10 * i;
        // Four characters without a terminator; the memset above provides it.
        std::memcpy(flows.entry[i].addr, "peer", 4);
    }
    Peer().Notify(MEDIAPROCESS_NOTIFY_FLOW_REQUEST, strmNo, &flows, sizeof(flows));
    const uint32_t rate = 777;
    Peer().Notify(MEDIAPROCESS_NOTIFY_SEND_RATE, strmNo, &rate, sizeof(rate));
    const uint32_t fec[2] = {3, 4};
    Peer().Notify(MEDIAPROCESS_NOTIFY_FEC_PARAM, strmNo, fec, sizeof(fec));
    Peer().Notify(MEDIAPROCESS_NOTIFY_FAST_UPDATE, strmNo, nullptr, 0);
    // One entry too many: the whole list is refused with a log line and no observer hears of it.
    flows.count = 43;
    Peer().Notify(MEDIAPROCESS_NOTIFY_FLOW_INDICATION, strmNo, &flows, sizeof(flows));
    // Flipping 0x300 turns direction 1 into 2 and leaves the slot alone, so the slot by itself
    // must not be enough to find a channel.
    Peer().Notify(MEDIAPROCESS_NOTIFY_FAST_UPDATE, strmNo ^ 0x300u, nullptr, 0); // another direction: no channel
    Peer().Notify(9, strmNo, &rate, sizeof(rate)); // above 7: ignored
    const uint32_t reduce = 55;
    // Sent last on purpose: once its event is in, the refused notifications before it have had
    // their turn, and the checks for what must not have happened mean something.
    Peer().Notify(MEDIAPROCESS_NOTIFY_QUEUE_CTRL, strmNo, &reduce, sizeof(reduce));

    // Five of the eight notifications sent lead to an event. The wait accepts more than five, and
    // the comparison with the exact list then catches a surplus one.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Script().Events().size() >= 5; }, 30000));
    const std::vector<std::string> expected = {
        std::string(id) + "flowRequest 42 0x129/410/peer", std::string(id) + "rate 777", std::string(id) + "fec 3,4",
        std::string(id) + "iframe ", std::string(id) + "reduce 55"};
    EXPECT_EQ(Script().Events(), expected);
    EXPECT_TRUE(HasLine("flows num[43] err"));
    char missing[96];
    std::snprintf(missing, sizeof(missing), "ProcessEvent not find controller, strmNo = %#x, eventId:2.", strmNo ^ 0x300u);
    EXPECT_TRUE(HasLine(missing));
    std::snprintf(missing, sizeof(missing), "eventId:9.");
    EXPECT_FALSE(HasLine(missing));

    // The I-frame event counted.
    MediaControl *channel = Channel(stream);
    std::string text;
    OnServer([&] { text = channel->Print(); });
    // Two fast updates were sent, but the one for the other direction belongs to no channel, so
    // the count is 1.
    EXPECT_NE(text.find("IframeCount: 1 flowControlBandwidth: 0\r\n"), std::string::npos) << text;
}

TEST_F(RtpServerTest, APayloadChangeReconfiguresOnlyWhereItShould)
{
    struct Case {
        const char *json;
        uint8_t pt;
        bool reconfigures;
    };
    // The rows differ in one respect each from the first, where a new payload is merely noted:
    // payload 0, audio, or a user other than 0 each lead to a second configuration.
    const Case cases[] = {
        {R"({"userContextId": 0, "type": 1, "direction": 2})", 100, false}, // video of user 0
        {R"({"userContextId": 0, "type": 1, "direction": 2})", 0, true},     // pt 0 always
        {R"({"userContextId": 0, "type": 0, "direction": 2})", 101, true},   // audio
        {R"({"userContextId": 4, "type": 1, "direction": 2})", 102, true},   // another user
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        Peer().Clear();
        const uint32_t stream = NewStream();
        Configure(stream, c.json, 1);
        const uint32_t strmNo = StrmNoOfLastBinding();
        Peer().Notify(MEDIAPROCESS_NOTIFY_PT_CHANGED, strmNo, &c.pt, 1);
        char line[64];
        // No JSON in the table sets a payload, so the old one is 0. In the second row the change
        // is thus from 0 to 0 and still has to reconfigure.
        std::snprintf(line, sizeof(line), "recv pt change from 0 into %u", static_cast<unsigned>(c.pt));
        ASSERT_TRUE(WaitLine(line, 30000));
        if (c.reconfigures) {
            ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_CONFIG_PARAM, 2));
            // Byte 4 is the payload, the first byte behind the stream number.
            EXPECT_EQ(Peer().Last(MEDIAPROCESS_MSG_CONFIG_PARAM)[4], c.pt);
        } else {
            EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_CONFIG_PARAM), 1u);
            // Read on the server task, behind the event's handling.
            uint8_t reported = 0;
            OnServer([&] { reported = Rtp(stream)->GetPayloadType(); });
            EXPECT_EQ(reported, c.pt) << "the received payload is reported";
        }
        ASSERT_EQ(VyraMediaFreeStream(stream), 0);
    }
}

TEST_F(RtpServerTest, IframeAndFlowControlRequests)
{
    struct Case {
        const char *json;
        uint32_t iframeMsg; // 0: none sent
        int iframeResult;
        uint32_t flowMsg;
        int flowResult;
    };
    // iKarstType selects the I-frame message, FIR for 0 and PLI for 1, and the direction selects
    // the flow message, an indication for 1 and a request for 2. Direction 3 fits neither and both
    // calls have to fail.
    const Case cases[] = {
        {R"({"userContextId": 1, "type": 1, "direction": 1, "iKarstType": 0})", MEDIAPROCESS_MSG_FIR_REQUEST, 0,
         MEDIAPROCESS_MSG_FLOW_INDICATION, 0},
        {R"({"userContextId": 1, "type": 1, "direction": 2, "iKarstType": 1})", MEDIAPROCESS_MSG_PLI_FEEDBACK, 0,
         MEDIAPROCESS_MSG_FLOW_REQUEST, 0},
        {R"({"userContextId": 1, "type": 1, "direction": 3})", 0, -1, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        Peer().Clear();
        const uint32_t stream = NewStream();
        Configure(stream, c.json, 1);
        RtpInterface *rtp = Rtp(stream);
        int iframe = 0;
        int flow = 0;
        // Both calls share one trip to the server task, and their results are copied out to be
        // checked on the test's thread.
        OnServer([&] {
            iframe = rtp->RequestIframe();
            flow = rtp->RequestFlowControl(2048);
        });
        EXPECT_EQ(iframe, c.iframeResult);
        EXPECT_EQ(flow, c.flowResult);
        if (c.iframeMsg != 0) {
            EXPECT_EQ(Peer().Count(c.iframeMsg), 1u);
            // The bandwidth follows the stream number.
            EXPECT_EQ(WordAt(Peer().Last(c.flowMsg), 4), 2048u);
        } else {
            EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_FIR_REQUEST) + Peer().Count(MEDIAPROCESS_MSG_PLI_FEEDBACK), 0u);
            EXPECT_TRUE(HasLine("unsupported direction 3"));
        }
        std::string text;
        OnServer([&] { text = Channel(stream)->Print(); });
        // The status text counts just what was really requested: after the two refusals both
        // figures are still 0.
        const std::string counts = c.iframeMsg != 0 ? "IframeCount: 1 flowControlBandwidth: 2048\r\n"
                                                    : "IframeCount: 0 flowControlBandwidth: 0\r\n";
        EXPECT_NE(text.find(counts), std::string::npos) << text;
        ASSERT_EQ(VyraMediaFreeStream(stream), 0);
    }
}

TEST_F(RtpServerTest, StartTwiceAndTheLogThresholds)
{
    const uint32_t stream = NewStream();
    Configure(stream, R"({"userContextId": 1, "type": 1, "direction": 2})", 1);
    MediaControl *channel = Channel(stream);
    // Neither 0 nor -1, so a start that never ran is not taken for a result.
    int first = -2;
    int second = -2;
    OnServer([&] {
        first = channel->Start();
        second = channel->Start();
    });
    EXPECT_EQ(first, 0);
    // Starting again is no error; the second call reports success and leaves a line in the log.
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(HasLine("rtp channel has been started."));
    EXPECT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_ENABLE_STRM, 1));

    auto *manager = static_cast<RtpManagerInterface *>(IMedia::GetMedia(static_cast<int>(kMediaChannelRtp))->Interfaces());
    // Both variables start with the opposite of what is expected, so they can pass only if the
    // calls assign them.
    int refused = 0;
    int taken = -1;
    OnServer([&] {
        // Line ids run from 0 to 5, as sent at load; 6 is the first one outside.
        refused = manager->SetLogPrintTh(6, RtpLogThreshold{1, 2, 3});
        taken = manager->SetLogPrintTh(5, RtpLogThreshold{7, 8, 9});
    });
    EXPECT_EQ(refused, -1);
    EXPECT_TRUE(HasLine("invalid lineId 6"));
    EXPECT_EQ(taken, 0);
    // The six lines of the initialisation and this one travel without waiting: in any order.
    ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_LOG_THRESHOLD, 7));
    size_t sent = 0;
    for (const PeerRequest &r : Peer().Requests(MEDIAPROCESS_MSG_LOG_THRESHOLD)) {
        sent += WordAt(r.body, 0) == 5u && WordAt(r.body, 4) == 7u && WordAt(r.body, 8) == 8u && WordAt(r.body, 12) == 9u;
    }
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_LOG_THRESHOLD), 7u) << "line 6 was not sent";
}

// The manager belongs to the registered media and not to a stream. It can be fetched while the
// plug-in is loaded, that is between SetUp and TearDown, and is fetched anew each time.
RtpManagerInterface *Manager()
{
    return static_cast<RtpManagerInterface *>(IMedia::GetMedia(static_cast<int>(kMediaChannelRtp))->Interfaces());
}

TEST_F(RtpServerTest, MultiFlowRequestsCarryPairsOfAtMost42Streams)
{
    std::vector<uint32_t> streams;
    // One stream more than a request may carry. Each gets an SSRC of its own, 0x500 + i, and waits
    // for the running total of i + 1 configurations.
    for (uint32_t i = 0; i < 43; ++i) {
        streams.push_back(NewStream());
        Configure(streams.back(), R"({"userContextId": 1, "type": 1, "direction": 1, "ssrc": )" + std::to_string(0x500 + i) + "}",
                  i + 1);
    }
    std::unordered_map<uint32_t, uint32_t> rates;
    for (uint32_t i = 0; i < 42; ++i) {
        // Keyed by stream id; the manager has to translate the id into the stream's SSRC, which is
        // what the request carries.
        rates[streams[i]] = 1000 + i;
    }
    int ret = -2;
    OnServer([&] { ret = Manager()->RequestMultiFlowControl(rates); });
    EXPECT_EQ(ret, 0);
    ASSERT_EQ(Peer().Count(MEDIAPROCESS_MSG_MULTI_FLOW_REQUEST), 1u);
    const Bytes body = Peer().Last(MEDIAPROCESS_MSG_MULTI_FLOW_REQUEST);
    ASSERT_EQ(body.size(), sizeof(MediaProcessMultiFlowBody));
    // The number of pairs is at 4 and pair i at 8 + 8 * i, SSRC first. The last pair, 41,
    // therefore lies at 336 and 340.
    ASSERT_EQ(WordAt(body, 4), 42u);
    // {SSRC, rate} pairs, one per stream, in the map's order.
    std::map<uint32_t, uint32_t> pairs;
    // An unordered map has no fixed order, so the pairs are collected by SSRC before they are
    // compared.
    for (uint32_t i = 0; i < 42; ++i) {
        pairs[WordAt(body, 8 + 8 * i)] = WordAt(body, 12 + 8 * i);
    }
    for (uint32_t i = 0; i < 42; ++i) {
        EXPECT_EQ(pairs[0x500 + i], 1000 + i) << i;
    }
    // Offset 344, the place of a 43rd pair.
    EXPECT_EQ(WordAt(body, 8 + 8 * 42), 0u) << "nothing behind the last pair";

    // With the 43rd stream the request must fail as a whole instead of carrying the first 42.
    rates[streams[42]] = 5;
    OnServer([&] { ret = Manager()->RequestMultiFlowControl(rates); });
    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(HasLine("flows num[43] err"));
    // 0x7777 names no stream. That request and the empty one are refused before anything is sent,
    // which the count at the end, still 1, confirms for all three failures.
    std::unordered_map<uint32_t, uint32_t> unknown = {{0x7777u, 1}};
    std::unordered_map<uint32_t, uint32_t> empty;
    int unknownRet = 0;
    int emptyRet = 0;
    OnServer([&] {
        unknownRet = Manager()->RequestMultiFlowControl(unknown);
        emptyRet = Manager()->RequestMultiFlowControl(empty);
    });
    EXPECT_EQ(unknownRet, -1);
    EXPECT_TRUE(HasLine("get stream error, streamId 0x7777"));
    EXPECT_EQ(emptyRet, -1);
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_MULTI_FLOW_REQUEST), 1u);

    // The statistics of several streams come in one request and land in the callers' sets.
    std::unordered_map<uint32_t, RtpParametersImpl *> sets;
    // Owns the sets; the map beside it has bare pointers into them, so both must live until the
    // update is done.
    std::vector<std::unique_ptr<RtpParametersImpl>> owned;
    for (uint32_t i = 0; i < 3; ++i) {
        owned.push_back(Rtp(streams[i])->CreateRtpParam());
        sets[streams[i]] = owned.back().get();
    }
    OnServer([&] { Manager()->UpdateRtpStatisticInfo(sets); });
    ASSERT_EQ(Peer().Count(MEDIAPROCESS_MSG_GET_STATISTIC_INFOS), 1u);
    // The number of streams asked for leads the body.
    EXPECT_EQ(WordAt(Peer().Last(MEDIAPROCESS_MSG_GET_STATISTIC_INFOS), 0), 3u);
    std::set<uint32_t> rates8;
    for (auto &entry : owned) {
        // The set must also be marked as holding statistics, not just have the number written into
        // it.
        EXPECT_TRUE(entry->IsSet(RtpParametersImpl::kRealTimeStatis));
        rates8.insert(entry->realTimeStatis.bitRate);
    }
    // The peer reports byte rates 100, 200, 300 by element: every set got its own, times 8.
    EXPECT_EQ(rates8, (std::set<uint32_t>{800, 1600, 2400}));
    for (uint32_t id : streams) {
        EXPECT_EQ(VyraMediaFreeStream(id), 0);
    }
}

TEST_F(RtpServerTest, LocalAddressesQualityFiguresAndMessages)
{
    RtpLocalAddress in{};
    std::strcpy(in.address, "127.0.0.1");
    std::strcpy(in.deviceName, "lo");
    in.option = 7;
    RtpLocalAddress out{};
    int requested = -2;
    int freed = -2;
    int dispatched = -2;
    OnServer([&] {
        // The request returns the peer's answer, so its body can be read at once below, while the
        // dispatched message travels without an answer and has to be waited for.
        requested = Manager()->RequestLocalAddress(in, out);
        freed = Manager()->FreeLocalAddress(in);
        dispatched = Manager()->DispatchMsg("abc", 3);
    });
    EXPECT_EQ(requested, 0);
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(dispatched, 0);
    const Bytes request = Peer().Last(MEDIAPROCESS_MSG_REQUEST_LOCAL_ADDR);
    ASSERT_EQ(request.size(), sizeof(MediaProcessAddr));
    // Address at 2, device name at 132 and option at 196, as in the record test of the local
    // address. Reading them as C strings relies on the zero behind each text.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(request.data()) + 2), "127.0.0.1");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(request.data()) + 132), "lo");
    EXPECT_EQ(WordAt(request, 196), 7u);
    ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_DISPATCH, 1));
    const Bytes dispatch = Peer().Last(MEDIAPROCESS_MSG_DISPATCH);
    // A 4-byte length and the three characters, without a terminator.
    ASSERT_EQ(dispatch.size(), 7u);
    EXPECT_EQ(WordAt(dispatch, 0), 3u);
    EXPECT_EQ(std::string(dispatch.begin() + 4, dispatch.end()), "abc");

    // From here on the peer answers the request with 5. The manager must hand that number on as it
    // is, and the caller's output must keep what it held.
    Peer().SetResult(MEDIAPROCESS_MSG_REQUEST_LOCAL_ADDR, 5);
    std::strcpy(out.address, "untouched");
    OnServer([&] { requested = Manager()->RequestLocalAddress(in, out); });
    EXPECT_EQ(requested, 5);
    EXPECT_STREQ(out.address, "untouched");
    EXPECT_TRUE(HasLine("RequestLocalAddress failed:0x5!"));

    // Quality figures: a stream is needed; a byte count of 0 leaves the rates as they were.
    const uint32_t stream = NewStream();
    RtpChrStatistics chr{};
    // A mark: it has to survive both the call that fails and the one whose byte count is 0.
    chr.retransRate = 9;
    int before = 0;
    OnServer([&] { before = Rtp(stream)->GetChrStatistics(chr); });
    // The channel exists, but without parameters it has no stream in the media process yet, so
    // there is nothing to ask for.
    EXPECT_EQ(before, -1);
    EXPECT_TRUE(HasLine("m_strmNo is unint, GetChrStatistics error"));
    Configure(stream, R"({"userContextId": 1, "type": 0, "direction": 1, "arq": 1})", 1);
    int after = -2;
    OnServer([&] { after = Rtp(stream)->GetChrStatistics(chr); });
    EXPECT_EQ(after, 0);
    EXPECT_EQ(chr.retransRate, 9u);
    // Taken from the arq setting in the stream's own JSON.
    EXPECT_EQ(chr.isArq, 1u);
    // One request for two calls: the first failed before sending.
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_GET_CHR), 1u);
}

TEST_F(RtpServerTest, HidDataReachesTheMediaObserversWithoutAChannel)
{
    // Subscribes before the notification goes out, as an event sent earlier would be missed.
    server_test::EventSubscriber subscriber;
    uint8_t hid[MEDIAPROCESS_HID_DATA_LEN];
    for (size_t i = 0; i < sizeof(hid); ++i) {
        // A pattern that changes from byte to byte and wraps at 256, so shifted or repeated data
        // would differ.
        hid[i] = static_cast<uint8_t>(i * 7);
    }
    Peer().Notify(MEDIAPROCESS_NOTIFY_HID_DATA, 0x1ff, hid, sizeof(hid)); // no channel has slot 0xff
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            // Other events may reach the subscriber too, so the records are searched by type
            // instead of taking the first.
            for (const std::vector<uint8_t> &record : subscriber.Events()) {
                // Type and length take 8 bytes; a shorter record is passed over before its words
                // are read.
                if (record.size() >= 8 && WordAt(record, 0) == VYRA_MEDIA_EVT_RTP_CHANNEL_DATA) {
                    return true;
                }
            }
            return false;
        },
        30000));
    for (const std::vector<uint8_t> &record : subscriber.Events()) {
        if (WordAt(record, 0) == VYRA_MEDIA_EVT_RTP_CHANNEL_DATA) {
            ASSERT_EQ(WordAt(record, 4), MEDIAPROCESS_HID_DATA_LEN);
            // The data must follow the two words directly and end the record.
            ASSERT_EQ(record.size(), 8 + sizeof(hid));
            EXPECT_EQ(std::memcmp(record.data() + 8, hid, sizeof(hid)), 0);
        }
    }
    // This event's own stream: another case's late notification for a stream it already closed
    // may still be told here that its controller is gone.
    EXPECT_FALSE(HasLine("ProcessEvent not find controller, strmNo = 0x1ff"));
}

} // namespace
} // namespace rtp_test
