// The stream-task table and the shared-memory layer: the queue map the client created, the
// codec attribute's rewrites, the capability list, the start's checks, the release of every
// channel as the control task receives it and the deinit timer.
#include <gtest/gtest.h>

#include "stream_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>

#include "vyra_test_exec.h"
#include "vyra_test_paths.h"

namespace audsvc {
namespace {

class StreamTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleaseStreams();
        Engine().streamReset(0);
        ClearTraceLines();
    }
    void TearDown() override { ReleaseStreams(); }
};

TEST_F(StreamTable, MapNameLengthsAndTheLayersQueues)
{
    ClientMap map;
    ASSERT_TRUE(map.ok());
    ClearTraceLines();
    const std::string n127(127, 'q'), n128(128, 'q');
    const struct {
        const char *name;
        uint32_t len;
        int32_t ret;
    } cases[] = {{"", 1, -1}, {n128.c_str(), 129, -1}, {nullptr, 0, -1}, {"q", 2, 0}, {n127.c_str(), 128, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(AudOsStreamServiceClientInit(c.name, c.len), c.ret) << (c.name != nullptr ? strlen(c.name) : 0u);
    }
    ASSERT_EQ(AudOsStreamServiceClientInit(map.name().c_str(), static_cast<uint32_t>(map.name().size() + 1)), 0);
    EXPECT_EQ(AudOsStreamServiceIsInited(), 1u);
    char name[128];
    AudGetOsStreamServiceName(name, sizeof(name));
    EXPECT_EQ(map.name(), name);
    // The layer's own queues are counted from 1.
    const uint32_t q1 = AudioStreamRequestOsQue();
    ASSERT_NE(q1, 0u);
    const uint32_t q2 = AudioStreamRequestOsQue();
    ASSERT_NE(q2, 0u);
    std::vector<int> numbers;
    for (const std::string &l : TraceLines()) {
        const size_t at = l.find("name[que_audio_stream_");
        if (at != std::string::npos) {
            numbers.push_back(atoi(l.c_str() + at + strlen("name[que_audio_stream_")));
        }
    }
    ASSERT_GE(numbers.size(), 2u);
    EXPECT_EQ(numbers[numbers.size() - 1], numbers[numbers.size() - 2] + 1);
    EXPECT_EQ(OsShmAdvancedDestroyQueue(q1, AUD_OS_STREAM_MODULE), 0);
    EXPECT_EQ(OsShmAdvancedDestroyQueue(q2, AUD_OS_STREAM_MODULE), 0);
}

// The client's process: it creates the map and a queue and answers line by line.
class ShmPeer {
public:
    explicit ShmPeer(const std::string &mapName)
    {
        int toPeer[2], fromPeer[2];
        if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) {
            return;
        }
        const vyra::test::ExecList argv({vyra_test_path(SHM_CLIENT_PEER), mapName});
        const vyra::test::ExecList envp(vyra::test::EnvironmentWith({}));
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toPeer[0], STDIN_FILENO);
            dup2(fromPeer[1], STDOUT_FILENO);
            execve(argv.front(), argv.data(), envp.data());
            _exit(127);
        }
        close(toPeer[0]);
        close(fromPeer[1]);
        in_ = toPeer[1];
        out_ = fromPeer[0];
    }
    ~ShmPeer()
    {
        Send("quit");
        if (pid_ > 0) {
            for (int i = 0; i < 500 && waitpid(pid_, &status_, WNOHANG) == 0; ++i) {
                (void)usleep(10000);
            }
            if (waitpid(pid_, &status_, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                (void)waitpid(pid_, &status_, 0);
            }
        }
        close(in_);
        close(out_);
    }
    void Send(const std::string &line)
    {
        const std::string l = line + "\n";
        (void)!write(in_, l.data(), l.size());
    }
    std::string Line()
    {
        std::string out;
        char c;
        pollfd p{out_, POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && read(out_, &c, 1) == 1 && c != '\n') {
            out.push_back(c);
        }
        return out;
    }

private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int status_ = 0;
};

TEST_F(StreamTable, AttachesToTheMapAClientProcessCreated)
{
    const std::string wanted = "aud_peer_map_" + std::to_string(getpid());
    ShmPeer peer(wanted);
    const std::string mapLine = peer.Line();
    const std::string queueLine = peer.Line();
    ASSERT_EQ(mapLine.rfind("map ", 0), 0u) << mapLine;
    ASSERT_EQ(queueLine.rfind("queue ", 0), 0u) << queueLine;
    const std::string name = mapLine.substr(4);
    const uint32_t q = static_cast<uint32_t>(strtoul(queueLine.c_str() + 6, nullptr, 10));
    ASSERT_EQ(AudOsStreamServiceClientInit(name.c_str(), static_cast<uint32_t>(name.size() + 1)), 0);
    // As the set-queue-id request does: the service registers on the client's queue.
    ASSERT_EQ(OsShmAdvancedInitQueue(q, AUD_OS_STREAM_MODULE), 0);
    AudOsStreamAttr attr;
    memset(&attr, 0, sizeof(attr));
    attr.extQueId = q;
    AudOsStream *s = AudOsStreamOpen(&attr);
    ASSERT_NE(s, nullptr);
    // The client's buffer reaches the service, and the service's the client.
    peer.Send("write 160");
    EXPECT_EQ(peer.Line(), "wrote 160");
    uint8_t buf[2048];
    int32_t got = 0;
    EXPECT_TRUE(vyra::test::WaitFor([&] { return (got = AudOsStreamRead(s, buf, sizeof(buf))) != 0; }));
    EXPECT_EQ(got, 160);
    EXPECT_EQ(buf[0], 0x42);
    EXPECT_EQ(AudOsStreamWrite(s, buf, 320), 320);
    peer.Send("read");
    EXPECT_EQ(peer.Line(), "len 320");
    EXPECT_EQ(AudOsStreamClose(s), 0);
    (void)OsShmAdvancedQueueDeinit("test");
}

void FirstQueueNames()
{
    ClientMap map;
    ASSERT_TRUE(map.ok());
    ASSERT_EQ(AudOsStreamServiceClientInit(map.name().c_str(), static_cast<uint32_t>(map.name().size() + 1)), 0);
    ClearTraceLines();
    ASSERT_NE(AudioStreamRequestOsQue(), 0u);
    ASSERT_NE(AudioStreamRequestOsQue(), 0u);
    EXPECT_TRUE(TraceHas("name[que_audio_stream_1]"));
    EXPECT_TRUE(TraceHas("name[que_audio_stream_2]"));
}

TEST(StreamTableFresh, TheLayersFirstQueuesAreNumberedFromOne)
{
    AUDSVC_FRESH(FirstQueueNames());
}

TEST_F(StreamTable, OsStreamsReadWriteAndClose)
{
    ClientMap map;
    ASSERT_TRUE(map.ok());
    ASSERT_EQ(AudOsStreamServiceClientInit(map.name().c_str(), static_cast<uint32_t>(map.name().size() + 1)), 0);
    // Handed over by the client: no queue is made, and the close asks the OS layer to release
    // one this module never registered on, which it refuses.
    const uint32_t ext = map.Queue(2);
    ASSERT_NE(ext, 0u);
    AudOsStreamAttr attr;
    memset(&attr, 0, sizeof(attr));
    attr.extQueId = ext;
    AudOsStream *s = AudOsStreamOpen(&attr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AudOsStreamGetId(s), ext);
    EXPECT_TRUE(TraceHas("use exist queid"));
    // A buffer of 0 bytes reads as nothing and goes back to the pool.
    ASSERT_TRUE(PutBuffer(ext, "x", 0));
    uint8_t buf[8192];
    EXPECT_EQ(AudOsStreamRead(s, buf, sizeof(buf)), 0);
    // A buffer larger than the caller's is not copied, and freed too.
    ASSERT_TRUE(PutBuffer(ext, buf, 100));
    EXPECT_EQ(AudOsStreamRead(s, buf, 99), 0);
    EXPECT_TRUE(TraceHas("bufSize[99] < dataLen[100]"));
    // Both buffers are back: two writes fit, and the third finds none. A fresh buffer holds its
    // block less the headroom in front of the data.
    const int32_t full = OsShmAdvancedBytes(3) - static_cast<int32_t>(OS_SHM_HEADROOM);
    EXPECT_EQ(AudOsStreamWrite(s, buf, 160), 160);
    EXPECT_EQ(AudOsStreamWrite(s, buf, full), full);
    EXPECT_EQ(AudOsStreamWrite(s, buf, 1), 0);
    EXPECT_EQ(TakeBuffer(ext).size(), 160u);
    EXPECT_EQ(TakeBuffer(ext).size(), static_cast<size_t>(full));
    // More than a buffer holds is refused and leaves the queue as it was.
    std::vector<uint8_t> big(static_cast<size_t>(full) + 1u, 1);
    EXPECT_EQ(AudOsStreamWrite(s, big.data(), static_cast<int32_t>(big.size())), 0);
    EXPECT_TRUE(TakeBuffer(ext).empty());
    ClearTraceLines();
    EXPECT_EQ(AudOsStreamClose(s), 0);
    EXPECT_TRUE(TraceHas("AudOsStreamClose os_destroy que:"));
    EXPECT_FALSE(TraceHas(", ret:0x0"));
    // The client's queue is still there.
    EXPECT_TRUE(PutBuffer(ext, buf, 10));
    EXPECT_EQ(TakeBuffer(ext).size(), 10u);
    // Owned: the layer makes its queue and gives it back at the close.
    AudOsStreamAttr own;
    memset(&own, 0, sizeof(own));
    own.isOwner = 1;
    own.queType = 3;
    own.count = 2;
    snprintf(own.queName, sizeof(own.queName), "que_conf_dec");
    AudOsStream *o = AudOsStreamOpen(&own);
    ASSERT_NE(o, nullptr);
    const uint32_t q = AudOsStreamGetId(o);
    EXPECT_EQ(AudOsStreamWrite(o, buf, 20), 20);
    EXPECT_EQ(AudOsStreamRead(o, buf, sizeof(buf)), 20);
    EXPECT_EQ(AudOsStreamClose(o), 0);
    EXPECT_NE(OsShmAdvancedActivateQueue(q, 1), 0);
    // Once the layer is reset nothing moves, nor is a queue of its own made.
    AudOsStream *late = AudOsStreamOpen(&attr);
    ASSERT_NE(late, nullptr);
    (void)AudOsStreamInit();
    EXPECT_EQ(AudOsStreamWrite(late, buf, 10), 0);
    EXPECT_TRUE(TakeBuffer(ext).empty());
    ASSERT_TRUE(PutBuffer(ext, buf, 10));
    EXPECT_EQ(AudOsStreamRead(late, buf, sizeof(buf)), 0);
    EXPECT_EQ(TakeBuffer(ext).size(), 10u);
    EXPECT_EQ(AudOsStreamOpen(&own), nullptr);
    EXPECT_EQ(AudOsStreamClose(late), 0);
}

// The client process writes the records' descriptors: a length past the block is refused
// (counted, logged once a second), whatever buffer the reader offers, and the stream goes on.
TEST_F(StreamTable, ARecordLongerThanItsBlockIsRefusedAndTheStreamGoesOn)
{
    ClientMap map;
    uint32_t ext = 0;
    AudOsStream *s = OpenClientStream(map, 4, &ext);
    ASSERT_NE(s, nullptr);
    const uint32_t room = static_cast<uint32_t>(OsShmAdvancedBytes(3)) - OS_SHM_HEADROOM;
    // The speech-synthesis loop reads into 1 MiB: a claim of that much ran past the mapping.
    std::vector<uint8_t> big(1u << 20, 0);
    const uint8_t pcm[4] = {1, 2, 3, 4};
    ClearTraceLines();
    for (uint32_t claimed : {room + 1u, 1u << 20, 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        ASSERT_TRUE(PutForgedBuffer(ext, pcm, sizeof(pcm), claimed));
        EXPECT_EQ(AudOsSreamReadData(s, big.data(), static_cast<int32_t>(big.size()), 0), 0);
    }
    EXPECT_EQ(s->refused, 3u);
    const std::vector<std::string> lines = TraceLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("record refused") != std::string::npos; }),
              1);
    // A record that fills its block exactly is still whole, and the queue gave every buffer back.
    std::vector<uint8_t> full(room, 7);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(PutBuffer(ext, full.data(), room)) << i;
        ASSERT_EQ(AudOsSreamReadData(s, big.data(), static_cast<int32_t>(big.size()), 0), static_cast<int32_t>(room));
        EXPECT_EQ(big[room - 1], 7);
    }
    EXPECT_EQ(AudOsStreamClose(s), 0);
}

TEST_F(StreamTable, MapDetachWaitsForTheLastStream)
{
    auto map = std::make_unique<ClientMap>();
    ASSERT_TRUE(map->ok());
    ASSERT_EQ(AudOsStreamServiceClientInit(map->name().c_str(), static_cast<uint32_t>(map->name().size() + 1)), 0);
    const uint32_t port = AudioStreamCreate(0, 0);
    AudioStreamTask *t = AudioGetStreamTask(0, 0, port);
    uint32_t q = 0;
    ASSERT_EQ(AudioStreamTaskCtrl(t, 1, &q), 0u);
    AudDeinitOsShmQueue();
    // The stream's queue is still mapped: nothing the stream holds was pulled away.
    EXPECT_EQ(AudOsStreamServiceIsInited(), 0u);
    EXPECT_NE(g_stQueueMap, nullptr);
    EXPECT_EQ(OsShmAdvancedActivateQueue(q, 1), 0);
    EXPECT_TRUE(TraceHas("still used by a stream, detach deferred"));
    ASSERT_EQ(AudioStreamDelete(t), 0u);
    EXPECT_EQ(g_stQueueMap, nullptr);
}

TEST_F(StreamTable, TextDumpsOfARecordAndTheTable)
{
    const uint32_t port = AudioStreamCreate(0, 1);
    AudioStreamTask *t = AudioGetStreamTask(0, 1, port);
    AudStreamCodecAttr codec = Codec(port, 2, 56000);
    ASSERT_EQ(AudioStreamTaskCtrl(t, 4, &codec), 0u);
    char text[4096];
    const uint32_t n = AudioStreamDetailedInfo(text, sizeof(text), 0, 1, 1, 1);
    ASSERT_GT(n, 0u);
    const std::string dump(text, n);
    for (const char *line : {
             "usage [0:conf 1:assistant 2:conf_rtcp] direct [0:in 1:out] dataDrive [0:callback 1:loop]\n",
             "name:conf_out_rtp     channel:1    port:0xbb000001 usage:0    direct:1    dataDrive:1\n",
             "used:1    isValid:0    taskRunning:0    enable:1    isActivated:0    isClosed:1\n",
             "os attr[isOwner:0  extQueId:0x0  queType:0x3  count:4  queName:que_conf_enc] \n",
             "protocol:3  redPT:100  payloadType:101  sampleFreq:48000  channels:1  rate:56000",
             "reportProtocol[2] protocolTrans[1] doaEnable:1\n",
             "DataProcessCnt[ readOk:0          writeOk:0 ]\n",
         }) {
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    }
    EXPECT_EQ(dump.find("iae que["), std::string::npos);
    // The paired rtcp record of the same place, and the refusals.
    ASSERT_GT(AudioStreamDetailedInfo(text, sizeof(text), 0, 0, 1, 0), 0u);
    EXPECT_NE(std::string(text).find("name:conf_in_rtcp"), std::string::npos);
    EXPECT_EQ(AudioStreamDetailedInfo(text, sizeof(text), 3, 0, 1, 1), 0u);
    EXPECT_EQ(AudioStreamDetailedInfo(text, sizeof(text), 0, 0, 40, 1), 0u);
    // A small buffer takes what fits.
    EXPECT_EQ(AudioStreamDetailedInfo(text, 16, 0, 1, 1, 1), 15u);
    // The table of claimed records.
    const uint32_t len = AudioStreamUsingInfo(text, sizeof(text));
    const std::string table(text, len);
    EXPECT_EQ(table.rfind("[rtp]  usage           channel    direct     inUse      direct     inUse      \n", 0), 0u);
    EXPECT_NE(table.find("       conf            1          in         0          out        1          \n"),
              std::string::npos);
    EXPECT_NE(table.find("[rtcp] "), std::string::npos);
}

TEST_F(StreamTable, CodecAttributeRewrites)
{
    const struct {
        uint32_t protocol;
        uint32_t rate;
        uint32_t engineProtocol;
        uint32_t channels;
        uint8_t substituted;
    } cases[] = {
        {2, 56000, 3, 1, 1}, {2, 64000, 4, 1, 1}, {2, 48000, 2, 1, 0},  {13, 24000, 14, 1, 1},
        {13, 32000, 15, 1, 1}, {13, 48000, 13, 1, 0}, {9, 64000, 9, 2, 0}, {1, 64000, 1, 1, 0},
    };
    const uint32_t port = AudioStreamCreate(0, 0);
    ASSERT_EQ(port, 0xAA000001u);
    AudioStreamTask *t = AudioGetStreamTask(0, 0, port);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.protocol * 100000u + c.rate);
        AudStreamCodecAttr codec = Codec(port, c.protocol, c.rate);
        ASSERT_EQ(AudioStreamTaskCtrl(t, 4, &codec), 0u);
        EXPECT_EQ(t->iaeAttr.protocol, c.engineProtocol);
        EXPECT_EQ(t->iaeAttr.channels, c.channels);
        EXPECT_EQ(t->iaeAttr.rate, c.rate);
        EXPECT_EQ(t->protocolTrans.load(), c.substituted);
        EXPECT_EQ(t->iaeAttr.track, port);
        uint32_t reported = 0xFFu;
        AudDecProtocolTrans(port, &reported);
        EXPECT_EQ(reported, c.protocol);
    }
    AudStreamCodecAttr pcm = Codec(port, 18, 32000);
    ASSERT_EQ(AudioStreamTaskCtrl(t, 4, &pcm), 0u);
    EXPECT_EQ(t->iaeAttr.payloadType, 116u);
    EXPECT_EQ(t->iaeAttr.redPT, 127u);
    EXPECT_EQ(t->iaeAttr.rate, 64000u);
    EXPECT_EQ(t->iaeAttr.channels, 2u);
    EXPECT_EQ(t->minRate.load(), 7u);
    // The Opus clock setting reaches the engine's attribute.
    for (uint32_t clock : {1u, 0u}) {
        AudStreamCodecAttr opus = Codec(port, 17, 32000);
        opus.opusTimestamp = clock;
        ASSERT_EQ(AudioStreamTaskCtrl(t, 4, &opus), 0u);
        EXPECT_EQ(t->iaeAttr.opusTimestamp, clock);
    }
    // The assistant usage's track is the peer's.
    const uint32_t ai = AudioStreamCreate(1, 1);
    AudioStreamTask *a = AudioGetStreamTask(1, 1, ai);
    AudStreamCodecAttr peer = Codec(0x77, 1, 64000, 1);
    ASSERT_EQ(AudioStreamTaskCtrl(a, 4, &peer), 0u);
    EXPECT_EQ(a->iaeAttr.track, 0x77u);
    EXPECT_EQ(AudGetHeadType(a), 1u);
    // An unknown command and a missing argument.
    EXPECT_EQ(AudioStreamTaskCtrl(t, 9, &pcm), AUD_STREAM_ERR_CMD);
    EXPECT_EQ(AudioStreamTaskCtrl(t, 4, nullptr), AUD_STREAM_ERR_ARG);
}

TEST_F(StreamTable, CapabilityListHoldsThirty)
{
    const uint32_t port = AudioStreamCreate(0, 0);
    AudioStreamTask *t = AudioGetStreamTask(0, 0, port);
    AudRcvCodecCapBlock cap;
    memset(&cap, 0, sizeof(cap));
    cap.portId = port;
    for (uint32_t i = 0; i < AUD_STREAM_CAPS; ++i) {
        cap.cap[0] = static_cast<uint8_t>(i);
        ASSERT_EQ(AudioSetStreamCodecParams(t, &cap), 0u) << i;
    }
    // A duplicate in the first 60 bytes changes nothing; a new one is refused.
    cap.cap[0] = 3;
    cap.cap[70] = 9;
    EXPECT_EQ(AudioSetStreamCodecParams(t, &cap), 0u);
    cap.cap[0] = 0xEE;
    EXPECT_EQ(AudioSetStreamCodecParams(t, &cap), static_cast<uint32_t>(-1));
    EXPECT_EQ(t->caps[3].cap[70], 0u);
    AudioStreamTask *unused = AudioGetStreamTask(0, 0, 0xAA000009);
    EXPECT_EQ(AudioSetStreamCodecParams(unused, &cap), AUD_STREAM_ERR_UNUSED);
}

TEST_F(StreamTable, StartChecksTheEngineType)
{
    ClientMap map;
    ASSERT_TRUE(map.ok());
    ASSERT_EQ(AudOsStreamServiceClientInit(map.name().c_str(), static_cast<uint32_t>(map.name().size() + 1)), 0);
    const uint32_t port = AudioStreamCreate(0, 0);
    AudioStreamTask *t = AudioGetStreamTask(0, 0, port);
    AudStreamCodecAttr codec = Codec(port, 1, 64000);
    ASSERT_EQ(AudioStreamTaskCtrl(t, 4, &codec), 0u);
    ASSERT_EQ(AudioStreamSetStreamType(t, 3), 0u);
    EXPECT_EQ(AudioStreamTaskStart(t), static_cast<uint32_t>(-1));
    EXPECT_TRUE(TraceHas("invalid iae stream type:0x3"));
    EXPECT_EQ(t->taskRunning.load(), 0u);
    EXPECT_EQ(AudioStreamSetStreamType(t, 7), AUD_STREAM_ERR_ARG);
    EXPECT_EQ(AudioStreamSetStreamType(nullptr, 1), AUD_STREAM_ERR_TYPE);
    // Of type 1, a codec without a rate is refused too.
    ASSERT_EQ(AudioStreamSetStreamType(t, 1), 0u);
    AudStreamCodecAttr noRate = Codec(port, 1, 0);
    ASSERT_EQ(AudioStreamTaskCtrl(t, 4, &noRate), 0u);
    EXPECT_EQ(AudioStreamTaskStart(t), static_cast<uint32_t>(-1));
    EXPECT_TRUE(TraceHas("invalid iae stream codec info[protocol:1 sampleFreq:48000 channels:1 rate:0]"));
    // A record not claimed starts nothing.
    EXPECT_EQ(AudioStreamTaskStart(AudioGetStreamTask(0, 0, 0xAA000009)), AUD_STREAM_ERR_UNUSED);
}

TEST_F(StreamTable, ReleaseAllPostsTheSequenceToTheControlTask)
{
    CtrlInbox().Clear();
    vyra::test::BusTask ctrl("AUDIOCTRL", 256, RecordCtrl);
    ASSERT_EQ(ctrl.RegResult(), OS_MSG_OK);
    const uint32_t out = AudioStreamCreate(0, 1);
    const uint32_t in = AudioStreamCreate(0, 0);
    AudSetConnectPort(in, out, 0);
    ASSERT_EQ(AudioGetStreamTask(0, 0, in)->connectPort.load(), out);
    AudioReleaseAllChannel();
    const std::vector<std::pair<uint16_t, std::pair<uint32_t, uint32_t>>> expected = {
        {AUD_SER_MSG_OUT_STREAM_START, {out, 0}}, {AUD_SER_MSG_DEL_SEND_CODEC, {out, 0}},
        {AUD_SER_MSG_DEL_SEND_CHANNEL, {out, 0}}, {AUD_SER_MSG_DEV_STREAM_DISCONNECT, {in, out}},
        {AUD_SER_MSG_IN_STREAM_START, {in, 0}},   {AUD_SER_MSG_DEL_RCV_CODEC, {in, 0}},
        {AUD_SER_MSG_DEL_RCV_CHANNEL, {in, 0}},
    };
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        std::lock_guard<std::mutex> lock(CtrlInbox().mu);
        return CtrlInbox().msgs.size() >= expected.size();
    }));
    std::lock_guard<std::mutex> lock(CtrlInbox().mu);
    ASSERT_EQ(CtrlInbox().msgs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const AudSerMsg &m = CtrlInbox().msgs[i];
        EXPECT_EQ(m.uwMsgID, expected[i].first) << i;
        EXPECT_EQ(m.udwTaskID, static_cast<uint32_t>(TASKIDX_API)) << i;
        EXPECT_EQ(static_cast<uint32_t>(m.sdwParam1), expected[i].second.first) << i;
        EXPECT_EQ(static_cast<uint32_t>(m.sdwParam2), expected[i].second.second) << i;
    }
    // The out record was connected to nothing: that disconnect is refused, not sent.
    EXPECT_TRUE(TraceHas("inPort[0xccddee] or outPort[0xbb000001] is invalid"));
}

TEST_F(StreamTable, DeinitTimerPostsAndReleasesTheHistoryOnTheControlTask)
{
    ClientMap map;
    ASSERT_TRUE(map.ok());
    ASSERT_EQ(AudOsStreamServiceClientInit(map.name().c_str(), static_cast<uint32_t>(map.name().size() + 1)), 0);
    ASSERT_EQ(AudOsStreamHistoryAttached(), 1u);
    CtrlInbox().Clear();
    vyra::test::BusTask ctrl("AUDIOCTRL", 256, RecordCtrl);
    ASSERT_EQ(ctrl.RegResult(), OS_MSG_OK);
    const uint32_t port = AudioStreamCreate(0, 1);
    ASSERT_EQ(AudioStartDeinitTimer(), 0);
    // The timer's thread only posts; the runs happen where the control task takes them.
    ASSERT_TRUE(vyra::test::WaitFor([] { return CtrlInbox().Count(AUD_SVC_MSG_DEINIT_TIMER) >= 2u; }));
    EXPECT_EQ(AudioDeinitTimerRuns(), 0u);
    ClearTraceLines();
    for (uint32_t i = 0; i < 50; ++i) {
        AudMsgProDeinitTimer(nullptr);
    }
    // A stream still in use: 50 runs, 49 logged, the timer gone and its count reset.
    size_t logged = 0;
    for (const std::string &l : TraceLines()) {
        logged += l.find("AudioDeinitTimerFunc entry times:") != std::string::npos ? 1u : 0u;
    }
    EXPECT_EQ(logged, 49u);
    EXPECT_TRUE(TraceHas("AudioDeinitTimerFunc entry times:49"));
    EXPECT_EQ(AudioDeinitTimerRuns(), 0u);
    AudMsgProDeinitTimer(nullptr);
    EXPECT_EQ(AudioDeinitTimerRuns(), 0u);
    EXPECT_EQ(AudOsStreamHistoryAttached(), 1u);
    // Once nothing uses a conference stream, the first run releases the history map.
    ASSERT_EQ(AudioStreamDelete(AudioGetStreamTask(0, 1, port)), 0u);
    ASSERT_EQ(AudioStreamDelete(AudioGetRtcpStreamTask(0, 1, port)), 0u);
    ASSERT_EQ(AudioStartDeinitTimer(), 0);
    AudMsgProDeinitTimer(nullptr);
    EXPECT_EQ(AudOsStreamHistoryAttached(), 0u);
    EXPECT_TRUE(TraceHas("OsShmAdvancedQueueDeinit ret[0x0], g_shmServiceNameOld["));
    EXPECT_EQ(AudioDeinitTimerRuns(), 0u);
}

}  // namespace
}  // namespace audsvc
