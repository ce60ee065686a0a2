// The media-process client on the real bus: its requests served by the real service frame and
// engine (the engine started over a real queue map the test creates as the media-control side
// does), and by a scripted "MediaProcTask" of the test where the engine does not answer yet or
// a reply must be shaped; notifications through the client task and its handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "engine_test_support.h"
#include "frame_environment.h"
#include "pooled_engine.h"
#include "frame/mp_frame.h"
#include "mediapro_toolkit_internal.h"
#include "mediaprocess_client_internal.h"
#include "rtp_pool.h"
#include "stream/strm_model.h"
#include "stream/strm_requests.h"
#include "stream/strm_task.h"
#include "vyra_mediaprocess_client.h"
#include "vyra_crypto_rtp.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_queue.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_transport.h"
#include "vyra_os_timer.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_shm.h"
#include "vyra_test_wait.h"

namespace {

using mptest::EngineLogged;
using mptest::EngineTap;

std::mutex g_lock;
std::vector<std::string> g_clientLog;
void ClientTap(uint8_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_clientLog.emplace_back(text);
}
size_t ClientLogged(const std::string &needle)
{
    std::lock_guard<std::mutex> guard(g_lock);
    size_t n = 0;
    for (const std::string &line : g_clientLog) {
        n += line.find(needle) != std::string::npos ? 1u : 0u;
    }
    return n;
}
void ClearClientLog()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_clientLog.clear();
}

// Notifications the client handed to its callback: {type, stream, first data word}.
struct Notice {
    uint32_t type;
    uint32_t strmNo;
    uint32_t word;
};
std::vector<Notice> g_notices;
void OnNotice(uint32_t type, uint32_t strmNo, void *data)
{
    uint32_t word = 0;
    std::memcpy(&word, data, sizeof(word));
    std::lock_guard<std::mutex> guard(g_lock);
    g_notices.push_back({type, strmNo, word});
}
size_t Notices()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_notices.size();
}

// A read hook standing in for the video receive path: hands out as many pool packets as asked
// for, numbered on from 1 with one number left out after the tenth.
std::atomic<uint32_t> g_hookAsked{0};
uint32_t ReadHook(uint32_t, void *bufs, uint32_t max)
{
    g_hookAsked.store(max);
    auto **out = static_cast<QueueBuffer **>(bufs);
    for (uint32_t i = 0; i < max; ++i) {
        out[i] = RtpApiAllocBuffer();
        if (out[i] == nullptr) {
            return i;
        }
        const uint16_t seq = static_cast<uint16_t>(i < 10 ? i + 1 : i + 2);
        std::memset(out[i]->data, 0, 12);
        out[i]->data[0] = 0x80;
        out[i]->data[2] = static_cast<uint8_t>(seq >> 8);
        out[i]->data[3] = static_cast<uint8_t>(seq);
        out[i]->len = 12;
    }
    return max;
}

uint32_t ShortWait(uint32_t)
{
    return 200;
}

// The frame's process state, with the client's log tap and its task.
class ClientEnv : public mptest::FrameEnvironment {
public:
    ClientEnv() : FrameEnvironment("mpcl") {}
    void SetUp() override
    {
        MediaProcessClientSetLogTapForTest(ClientTap);
        FrameEnvironment::SetUp();
    }
    void TearDown() override
    {
        (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_CLIENT_TASK_NAME);
        FrameEnvironment::TearDown();
        MediaProcessClientSetLogTapForTest(nullptr);
    }
};

// The real request task of the service frame.
class ClientServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearClientLog();
        task_ = std::thread([] { (void)MediaProcessMsgTask(nullptr); });
        ASSERT_TRUE(vyra::test::WaitFor([] { return EngineLogged("reg msg task:MediaProcTask succeed!") > 0; }, 30000));
    }
    void TearDown() override
    {
        MediaProcessClientSetTimeoutForTest(nullptr);
        (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_TASK_NAME);
        task_.join();
        mptest::ClearEngineLog();
    }
    std::thread task_;
};

TEST_F(ClientServiceTest, DrivesTheStreamLifeThroughTheService)
{
    // Before the engine runs, and with a queue server that does not exist: refused, idle.
    uint32_t user = 0;
    EXPECT_EQ(VyraMediaProcessInitUser(0, &user), 1u);
    MediaProcessAddr loop{};
    std::strcpy(loop.rtpAddr, "127.0.0.1");
    MediaProcessAddr bound{};
    EXPECT_EQ(VyraMediaProcessRequestLocalAddress(&loop, &bound), 1u);
    EXPECT_EQ(VyraMediaProcessFreeLocalAddress(&loop), 1u);
    EXPECT_EQ(EngineLogged("no task run"), 2u);
    EXPECT_EQ(VyraMediaProcessInitialize(0, "noSuchServer", OnNotice), 1u);
    EXPECT_FALSE(StrmTaskIsRunning());
    EXPECT_EQ(VyraMediaProcessInitialize(0, nullptr, OnNotice), 1u);
    EXPECT_EQ(ClientLogged("queueServer is NULL"), 1u);
    const std::string tooLong(MEDIAPROCESS_INIT_NAME_LEN, 'q');
    EXPECT_EQ(VyraMediaProcessInitialize(0, tooLong.c_str(), nullptr), 1u);
    EXPECT_EQ(ClientLogged("strcpy failed!"), 1u);

    // A second initialisation re-registers the client task and replaces the callback.
    ASSERT_NE(ClientEnv::Map(), nullptr);
    ASSERT_EQ(VyraMediaProcessInitialize(0, ClientEnv::Map(), OnNotice), 0u);
    EXPECT_TRUE(StrmTaskIsRunning());
    EXPECT_EQ(ClientLogged("client initialize succeed!"), 1u);
    EXPECT_EQ(ClientLogged("OsMsgUnregTask task MediaProCliTsk ret:0!"), 1u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return ClientLogged("subs event succeed!") >= 2; }, 30000));

    uint32_t pool = 0;
    EXPECT_EQ(VyraMediaProcessBuffCreateQueue(0, nullptr, 300), 1u);
    ASSERT_EQ(VyraMediaProcessBuffCreateQueue(0, &pool, 300), 0u);
    EXPECT_EQ(pool, RtpPoolGetId());
    EXPECT_NE(pool, 0u);

    EXPECT_EQ(VyraMediaProcessInitUser(0, nullptr), 1u);
    ASSERT_EQ(VyraMediaProcessInitUser(0, &user), 0u);
    EXPECT_EQ(user, 1u);
    const uint32_t video = 0x10100;
    EXPECT_EQ(VyraMediaProcessAddStrmToUser(user, video), 0u);
    EXPECT_EQ(VyraMediaProcessAddStrmToUser(user, video), 0u);
    EXPECT_EQ(VyraMediaProcessAddStrmToUser(user, 0x100FF), 1u);
    EXPECT_EQ(VyraMediaProcessAddStrmToUser(5, 0x10101), 1u);

    OsShmQueueDesc desc{};
    desc.sizeClass = 1;
    desc.count = 8;
    uint32_t queue = 0;
    ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue), 0);
    EXPECT_EQ(VyraMediaProcessBindStrmToQueue(video, queue, 1), 0u);
    EXPECT_EQ(VyraMediaProcessBindStrmToQueue(video, queue, 1), 0u);
    EXPECT_EQ(StrmAttachedQueueRefs(queue), 2u);
    EXPECT_EQ(VyraMediaProcessBindStrmToQueue(0x10105, queue, 1), 1u);

    // The direct calls reach the engine of this process.
    std::vector<QueueBuffer *> many(65, nullptr);
    EXPECT_EQ(VyraMediaProcessWriteRtpBuffer(video, many.data(), 65), 1u);
    QueueBuffer *own = VyraMediaProcessAllocateRtpBuffer();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(VyraMediaProcessFreeRtpBuffer(own), 0u);
    EXPECT_EQ(VyraMediaProcessFreeRtpBuffer(nullptr), 1u);
    EXPECT_EQ(ClientLogged("VyraMediaProcessFreeRtpBuffer buff is NULL"), 1u);
    EXPECT_EQ(VyraMediaProcessActivateQueue(queue, 1), OsShmAdvancedActivateQueue(queue, 1));

    // A read of 500 takes at most 128 packets, copied into the caller's buffers; the pool gets
    // its packets back; the left-out number is noticed.
    StrmGetChannel(video)->readHook = ReadHook;
    std::vector<QueueBuffer *> mine(500, nullptr);
    for (uint32_t i = 0; i < 128; ++i) {
        mine[i] = VyraMediaProcessAllocateRtpBuffer();
        ASSERT_NE(mine[i], nullptr);
    }
    const uint32_t freeBefore = RtpPoolGetCounters().totalFree;
    EXPECT_EQ(VyraMediaProcessReadRtpBuffer(video, mine.data(), 500), 128u);
    EXPECT_EQ(g_hookAsked.load(), 128u);
    EXPECT_EQ(RtpPoolGetCounters().totalFree, freeBefore + 128);
    EXPECT_EQ(mine[127]->len, 12u);
    EXPECT_EQ(mine[127]->data[3], 129);
    EXPECT_EQ(EngineLogged("stream 0x10100 write to video seq no continue ,pre 10,cur 12"), 1u);
    EXPECT_EQ(VyraMediaProcessReadRtpBuffer(0x100FF, mine.data(), 10), 0u);
    EXPECT_EQ(VyraMediaProcessReadRtpBuffer(0x10107, mine.data(), 10), 0u);
    for (uint32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(VyraMediaProcessFreeRtpBuffer(mine[i]), 0u);
    }
    StrmGetChannel(video)->readHook = nullptr;

    // Engine events reach the callback as event 0x1000011 through the client task.
    std::thread([] {
        ServerCallback(MEDIAPROCESS_NOTIFY_SEND_RATE, video, reinterpret_cast<void *>(uintptr_t{777}));
    }).join();
    if (getuid() == 0 || getuid() == 1000) {
        ASSERT_TRUE(vyra::test::WaitFor([] { return Notices() == 1; }, 30000));
        std::lock_guard<std::mutex> guard(g_lock);
        EXPECT_EQ(g_notices[0].type, MEDIAPROCESS_NOTIFY_SEND_RATE);
        EXPECT_EQ(g_notices[0].strmNo, video);
        EXPECT_EQ(g_notices[0].word, 777u);
    }

    // Statistics: a known stream answers, an unknown one gives -1; of 42 streams the unknown
    // ones keep 0 in their entry and set the any-failed flag.
    uint8_t stats[MEDIAPROCESS_STATISTICS_LEN];
    std::memset(stats, 0xEE, sizeof(stats));
    EXPECT_EQ(VyraMediaProcessGetStatistics(video, stats), 0u);
    EXPECT_EQ(stats[0], 0);
    EXPECT_EQ(VyraMediaProcessGetStatistics(0x10107, stats), 0xFFFFFFFFu);
    uint8_t chr[MEDIAPROCESS_CHR_LEN];
    EXPECT_EQ(VyraMediaProcessGetChrStatic(video, chr), 0u);
    std::vector<MediaProcessStatisticInfo> infos(42);
    for (uint32_t i = 0; i < 42; ++i) {
        infos[i].strmNo = i == 0 ? video : 0x10107;
    }
    EXPECT_EQ(VyraMediaProcessGetStatisticInfos(42, infos.data()), 1u);
    EXPECT_EQ(infos[0].strmNo, video);
    EXPECT_EQ(infos[41].strmNo, 0u);
    infos.resize(1);
    EXPECT_EQ(VyraMediaProcessGetStatisticInfos(1, infos.data()), 0u);

    EXPECT_EQ(VyraMediaProcessDelStrm(video), 0u);
    EXPECT_EQ(StrmGetChannel(video), nullptr);
    EXPECT_EQ(VyraMediaProcessDelStrm(video), 0u);
    EXPECT_EQ(VyraMediaProcessDeInitStrmUser(user), 0u);
    EXPECT_EQ(VyraMediaProcessDeInitStrmUser(user), 1u);
    EXPECT_EQ(VyraMediaProcessBuffFreeQueue(pool), 0u);
    EXPECT_EQ(RtpPoolGetId(), 0u);

    // 43 streams are refused before anything is sent.
    MediaProcessClientSetTimeoutForTest(ShortWait);
    std::vector<MediaProcessStatisticInfo> entries(43);
    ClearClientLog();
    EXPECT_EQ(VyraMediaProcessGetStatisticInfos(43, entries.data()), 1u);
    EXPECT_EQ(ClientLogged("stream count 43 is over maxNum"), 1u);
    EXPECT_EQ(ClientLogged("send failed"), 0u);
    EXPECT_EQ(VyraMediaProcessGetStatisticInfos(1, nullptr), 1u);
}

// True when a socket of the test's own (without address reuse) can bind the UDP port.
bool PortFree(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) == 0;
    close(fd);
    return ok;
}

TEST_F(ClientServiceTest, LocalAddressesAreReservedAndReleasedByRequest)
{
    ASSERT_NE(ClientEnv::Map(), nullptr);
    ASSERT_EQ(VyraMediaProcessInitialize(0, ClientEnv::Map(), OnNotice), 0u);
    MediaProcessAddr in{};
    MediaProcessAddr out{};
    std::strcpy(in.rtpAddr, "0.0.0.0");
    EXPECT_EQ(VyraMediaProcessRequestLocalAddress(&in, &out), 1u);
    EXPECT_EQ(EngineLogged("fill address error"), 1u);
    std::strcpy(in.rtpAddr, "not an address");
    EXPECT_EQ(VyraMediaProcessRequestLocalAddress(&in, &out), 1u);

    // A free address: a transport of the engine binds it, the bound port comes back.
    std::strcpy(in.rtpAddr, "127.0.0.1");
    in.rtpPort = 0;
    in.rtcpPort = 4321;
    ASSERT_EQ(VyraMediaProcessRequestLocalAddress(&in, &out), 0u);
    const uint16_t port = out.rtpPort;
    EXPECT_NE(port, 0u);
    EXPECT_EQ(out.rtcpPort, 4321u);
    EXPECT_STREQ(out.rtpAddr, "127.0.0.1");
    EXPECT_EQ(StrmRequestedAddrCount(), 1u);
    EXPECT_FALSE(PortFree(port));
    EXPECT_EQ(EngineLogged("transport occupy"), 1u);
    EXPECT_EQ(EngineLogged("127.0.0.1"), 0u); // addresses are masked in log lines

    // The same address again: reported as it stands, not counted again.
    in.rtpPort = port;
    std::memset(&out, 0, sizeof(out));
    EXPECT_EQ(VyraMediaProcessRequestLocalAddress(&in, &out), 0u);
    EXPECT_EQ(out.rtpPort, port);
    EXPECT_EQ(StrmRequestedAddrCount(), 1u);
    EXPECT_EQ(EngineLogged("transport exist"), 1u);

    // An address a transport of someone else holds: reported, never released from here.
    OsMutex lock;
    ASSERT_EQ(OsMutexInitRecursive(&lock), 0);
    uint32_t other = 0;
    ASSERT_EQ(RtpCreateInstance(this, &lock, RTP_COM_TYPE_TRANSPORT, 0, &other, 0, 0), 0u);
    TransportParam param{};
    param.local.sin6_family = AF_INET;
    reinterpret_cast<sockaddr_in *>(&param.local)->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(TransportSetLocalAddr(other, &param), 0u);
    TransSockAddr otherAddr{};
    socklen_t otherLen = sizeof(otherAddr);
    ASSERT_EQ(getsockname(TransportGetSocket(other), reinterpret_cast<sockaddr *>(&otherAddr), &otherLen), 0);
    MediaProcessAddr held{};
    std::strcpy(held.rtpAddr, "127.0.0.1");
    held.rtpPort = ntohs(otherAddr.sin6_port);
    ASSERT_NE(held.rtpPort, 0u);
    EXPECT_EQ(VyraMediaProcessRequestLocalAddress(&held, &out), 0u);
    EXPECT_EQ(StrmRequestedAddrCount(), 1u);
    EXPECT_EQ(VyraMediaProcessFreeLocalAddress(&held), 1u);
    EXPECT_EQ(EngineLogged("no occupy"), 1u);
    EXPECT_FALSE(PortFree(held.rtpPort));
    RtpDestoryInstance(&other);
    (void)OsMutexDestroy(&lock);

    // The reserved one is released, once.
    EXPECT_EQ(VyraMediaProcessFreeLocalAddress(&in), 0u);
    EXPECT_EQ(StrmRequestedAddrCount(), 0u);
    // A socket closed while the receive thread waits on it is let go when that wait ends.
    EXPECT_TRUE(vyra::test::WaitFor([port] { return PortFree(port); }, 30000));
    EXPECT_EQ(EngineLogged("cur occupy num 0"), 1u);
    EXPECT_EQ(VyraMediaProcessFreeLocalAddress(&in), 1u);
    EXPECT_EQ(EngineLogged("no occupy"), 2u);
}

// A port p with p and p + 1 .. p + span free for a socket of the test, from a pool of ports of
// this process.
uint16_t FreeRun(uint16_t span)
{
    static uint16_t next = static_cast<uint16_t>(20000 + (getpid() % 300) * 100);
    for (int tries = 0; tries < 200; ++tries) {
        const uint16_t base = next;
        next = static_cast<uint16_t>(next + span + 2);
        if (next > 60000) {
            next = 20000;
        }
        bool all = true;
        for (uint16_t i = 0; i <= span && all; ++i) {
            all = PortFree(static_cast<uint16_t>(base + i));
        }
        if (all) {
            return base;
        }
    }
    return 0;
}

MediaProcessChannelParam ChannelRecord(uint16_t rtp, uint16_t rtcp, uint16_t remote)
{
    MediaProcessChannelParam p{};
    p.payload = 96;
    p.bitrate = 2000;
    p.LineBitrate = 4000;
    p.jitterbufferMs = 150;
    p.sample = 90000;
    std::strcpy(p.local.rtpAddr, "127.0.0.1");
    std::strcpy(p.local.rtcpAddr, "127.0.0.1");
    p.local.rtpPort = rtp;
    p.local.rtcpPort = rtcp;
    std::strcpy(p.remote.rtpAddr, "127.0.0.1");
    std::strcpy(p.remote.rtcpAddr, "127.0.0.1");
    p.remote.rtpPort = remote;
    p.remote.rtcpPort = static_cast<uint16_t>(remote + 1);
    return p;
}

// Read under the stream lock: the one-way requests change the records on the service's task.
bool ChannelEnabled(uint32_t strmNo, uint32_t enabled)
{
    StrmLock guard;
    StrmChannel *channel = StrmGetChannel(strmNo);
    return channel != nullptr && channel->enabled == enabled;
}

uint32_t EnabledStreams(uint32_t user, uint32_t direction)
{
    StrmLock guard;
    return StrmGetUser(user)->enabledStreams[direction];
}

TEST_F(ClientServiceTest, TheStreamLifeOfAVideoSendStream)
{
    ASSERT_NE(ClientEnv::Map(), nullptr);
    ASSERT_EQ(VyraMediaProcessInitialize(0, ClientEnv::Map(), OnNotice), 0u);
    uint32_t pool = 0;
    ASSERT_EQ(VyraMediaProcessBuffCreateQueue(0, &pool, 300), 0u);
    uint32_t user = 0;
    ASSERT_EQ(VyraMediaProcessInitUser(0, &user), 0u);
    const uint32_t video = 0x10100;
    ASSERT_EQ(VyraMediaProcessAddStrmToUser(user, video), 0u);
    OsShmQueueDesc desc{};
    desc.sizeClass = 1;
    desc.count = 8;
    uint32_t queue = 0;
    ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue), 0);
    ASSERT_EQ(VyraMediaProcessBindStrmToQueue(video, queue, 1), 0u);

    // The returned record holds the ports bound, d apart, and 2000 ms for a video send stream.
    const uint16_t base = FreeRun(3);
    ASSERT_NE(base, 0u);
    MediaProcessChannelParam p = ChannelRecord(base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2));
    ASSERT_EQ(VyraMediaProcessConfigParameter(video, &p), 0u);
    EXPECT_EQ(p.local.rtpPort, base);
    EXPECT_EQ(p.local.rtcpPort, base + 1);
    EXPECT_EQ(p.jitterbufferMs, 2000u);
    EXPECT_EQ(p.modifyMode, 1u);
    EXPECT_FALSE(PortFree(base));
    EXPECT_FALSE(PortFree(static_cast<uint16_t>(base + 1)));
    StrmChannel *channel = StrmGetChannel(video);
    ASSERT_NE(channel, nullptr);
    EXPECT_NE(channel->rtpInstance, 0u);
    EXPECT_NE(channel->rtcpChannel, 0u);
    EXPECT_NE(channel->rtpTransport, 0u);
    EXPECT_NE(channel->rtcpTransport, 0u);
    EXPECT_EQ(StrmGetUser(user)->maxBandwidth, 4000u);
    EXPECT_EQ(EngineLogged("127.0.0.1"), 0u); // addresses are masked in log lines

    // Protected: the service makes the sessions; every copy of the record is wiped.
    MediaProcessEncryptParam key{};
    key.type = MEDIAPROCESS_CRYPTO_SRTP;
    key.srtp.encAlg = CRYPTO_AES_CTR_128;
    key.srtp.authAlg = CRYPTO_HMAC_SHA1_80;
    key.srtp.isRtpEnc = key.srtp.isRtpAuth = key.srtp.isRtcpEnc = key.srtp.isRtcpAuth = 1;
    key.srtp.mkiNum = 1;
    key.srtp.masterKey[0].keyLen = 16;
    std::memset(key.srtp.masterKey[0].key, 0x2B, 16);
    key.srtp.masterKey[0].saltLen = 14;
    key.srtp.rtpKeyLen = key.srtp.rtcpKeyLen = 16;
    key.srtp.rtpSaltLen = key.srtp.rtcpSaltLen = 14;
    key.srtp.rtpAuthKeyLen = key.srtp.rtcpAuthKeyLen = 20;
    EXPECT_EQ(VyraMediaProcessConfigEncrypt(video, &key), 0u);
    const MediaProcessEncryptParam zero{};
    EXPECT_EQ(std::memcmp(&key, &zero, sizeof(key)), 0);
    StrmSession *session = &StrmGetUser(user)->sessions[MEDIAPROCESS_MEDIA_VIDEO];
    ASSERT_TRUE(vyra::test::WaitFor(
        [session] {
            StrmLock guard;
            return session->rtcpCrypto[MEDIAPROCESS_DIR_SEND] != nullptr &&
                   session->rtpCrypto[MEDIAPROCESS_DIR_SEND] != nullptr;
        },
        30000));

    // Kept alive by request: the service answers with the configuration's result.
    MediaProcessKeepAliveParam keepAlive{};
    keepAlive.pt = 100;
    keepAlive.port = static_cast<uint16_t>(base + 2);
    std::strcpy(keepAlive.addr, "127.0.0.1");
    EXPECT_EQ(VyraMediaProcessConfigKeepAlive(video, &keepAlive), 0u);
    EXPECT_EQ(EngineLogged("Mediaprcess recv keep alive, from:"), 1u);
    std::strcpy(keepAlive.addr, "no address");
    EXPECT_EQ(VyraMediaProcessConfigKeepAlive(video, &keepAlive), 1u);
    // The socket bypass is for aux streams only: the service answers with the engine's refusal.
    const uint32_t bypassQueues[4] = {1, 2, 3, 4};
    EXPECT_EQ(VyraMediaProcessEnableSocketBypass(video, 1, bypassQueues), 1u);
    EXPECT_EQ(EngineLogged("Type error 1"), 1u);
    // A multi-flow request reaches the stream's RTCP channel.
    MediaProcessMultiFlowInfo flows{};
    flows.count = 1;
    flows.flow[0].ssrc = 0x1234;
    flows.flow[0].rate = 300;
    EXPECT_EQ(VyraMediaProcessSendMultiFlowRequest(video, &flows), 0u);
    EXPECT_EQ(VyraMediaProcessSendMultiFlowRequest(0x10107, &flows), static_cast<uint32_t>(-1));

    // Enabled twice, disabled, deleted: the ports are free again.
    EXPECT_EQ(VyraMediaProcessEnableStrm(video), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return ChannelEnabled(0x10100, 1); }, 30000));
    EXPECT_EQ(VyraMediaProcessEnableStrm(video), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return EngineLogged("strm is aready enable") == 1; }, 30000));
    EXPECT_EQ(EnabledStreams(user, MEDIAPROCESS_DIR_SEND), 1u);
    EXPECT_EQ(VyraMediaProcessDisableStrm(video), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return ChannelEnabled(0x10100, 0); }, 30000));
    EXPECT_EQ(EnabledStreams(user, MEDIAPROCESS_DIR_SEND), 0u);
    EXPECT_EQ(VyraMediaProcessDelStrm(video), 0u);
    EXPECT_EQ(StrmGetChannel(video), nullptr);
    // A socket closed while the receive thread waits on it is let go when that wait ends.
    EXPECT_TRUE(vyra::test::WaitFor(
        [base] { return PortFree(base) && PortFree(static_cast<uint16_t>(base + 1)); }, 30000));

    EXPECT_EQ(VyraMediaProcessDeInitStrmUser(user), 0u);
    EXPECT_EQ(VyraMediaProcessBuffFreeQueue(pool), 0u);
}

TEST_F(ClientServiceTest, PortPairsMoveOnWhileTheirPartnerIsTaken)
{
    ASSERT_NE(ClientEnv::Map(), nullptr);
    ASSERT_EQ(VyraMediaProcessInitialize(0, ClientEnv::Map(), OnNotice), 0u);
    uint32_t user = 0;
    ASSERT_EQ(VyraMediaProcessInitUser(0, &user), 0u);
    ASSERT_EQ(VyraMediaProcessAddStrmToUser(user, 0x200), 0u);
    ASSERT_EQ(VyraMediaProcessAddStrmToUser(user, 0x201), 0u);
    ASSERT_EQ(VyraMediaProcessAddStrmToUser(user, 0x202), 0u);

    // The RTCP partner is taken by the test: the next pair of the range.
    const uint16_t base = FreeRun(12);
    ASSERT_NE(base, 0u);
    const int taken = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(base + 1));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)), 0);
    MediaProcessChannelParam p = ChannelRecord(base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 10));
    p.local.portRangeMin = base;
    p.local.portRangeMax = static_cast<uint16_t>(base + 8);
    EXPECT_EQ(VyraMediaProcessConfigParameter(0x200, &p), 0u);
    EXPECT_EQ(p.local.rtpPort, base + 2);
    EXPECT_EQ(p.local.rtcpPort, base + 3);
    EXPECT_EQ(p.jitterbufferMs, 150u); // only video send streams take 2000
    EXPECT_GE(EngineLogged("rtpaddr update from"), 1u);
    EXPECT_FALSE(PortFree(static_cast<uint16_t>(base + 2)));
    EXPECT_FALSE(PortFree(static_cast<uint16_t>(base + 3)));
    close(taken);

    // An RTCP address that cannot be bound: after ten rounds the record holds an RTP port
    // equal to the RTCP port, and the configuration reports the failure.
    const uint16_t far = FreeRun(12);
    ASSERT_NE(far, 0u);
    p = ChannelRecord(far, static_cast<uint16_t>(far + 1), static_cast<uint16_t>(far + 11));
    std::strcpy(p.local.rtcpAddr, "192.0.2.1");
    EXPECT_EQ(VyraMediaProcessConfigParameter(0x201, &p), 1u);
    EXPECT_EQ(p.local.rtpPort, p.local.rtcpPort);
    EXPECT_GE(EngineLogged("STRM_ERR_BINDADDRESS"), 10u);

    // An all-zero address is refused.
    p = ChannelRecord(far, static_cast<uint16_t>(far + 1), static_cast<uint16_t>(far + 11));
    std::strcpy(p.local.rtpAddr, "0.0.0.0");
    std::strcpy(p.local.rtcpAddr, "0.0.0.0");
    EXPECT_EQ(VyraMediaProcessConfigParameter(0x202, &p), 1u);
    EXPECT_GE(EngineLogged("All-zero listening ip!"), 1u);

    EXPECT_EQ(VyraMediaProcessDeInitStrmUser(user), 0u);
}

TEST_F(ClientServiceTest, FeedbackQueuesAndParametersByRequest)
{
    ASSERT_NE(ClientEnv::Map(), nullptr);
    ASSERT_EQ(VyraMediaProcessInitialize(0, ClientEnv::Map(), OnNotice), 0u);
    uint32_t conf = 0;
    ASSERT_EQ(VyraMediaProcessInitUser(0, &conf), 0u);
    uint32_t screen = 0;
    ASSERT_EQ(VyraMediaProcessInitUser(3, &screen), 0u);
    const uint32_t recv = 0x10200;
    ASSERT_EQ(VyraMediaProcessAddStrmToUser(conf, recv), 0u);

    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    ASSERT_GE(peer, 0);
    const uint16_t base = FreeRun(3);
    ASSERT_NE(base, 0u);
    MediaProcessChannelParam p = ChannelRecord(base, static_cast<uint16_t>(base + 1), 0);
    p.remote.rtpPort = static_cast<uint16_t>(peerPort - 1);
    p.remote.rtcpPort = peerPort;
    ASSERT_EQ(VyraMediaProcessConfigParameter(recv, &p), 0u);
    ASSERT_EQ(VyraMediaProcessEnableStrm(recv), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return ChannelEnabled(0x10200, 1); }, 30000));

    // Feedback goes out on the stream's RTCP channel with the next send tick.
    EXPECT_EQ(VyraMediaProcessPliFeedBack(recv), 0u);
    EXPECT_EQ(VyraMediaProcessSendFlowRequest(recv, 512), 0u);
    EXPECT_EQ(VyraMediaProcessFirRequest(recv), 0u);
    {
        StrmLock guard;
        (void)TransportSendStep(StrmGetChannel(recv)->rtcpTransport, 10000, TRANS_PORT_RTCP);
    }
    EXPECT_TRUE(mptest::ReceiveRtcp(peer, 206, 1));
    close(peer);
    EXPECT_EQ(VyraMediaProcessPliFeedBack(0x10207), 1u);
    EXPECT_EQ(VyraMediaProcessSendFlowIndication(0x10207, 1), 1u);

    // Application-control queues: stored by direction, directions 0 and 3 answered only.
    EXPECT_EQ(VyraMediaProcessAttachAppCtrlQueue(recv, 0x77), 0u);
    EXPECT_EQ(StrmGetUser(conf)->appCtrlQueues[1][STRM_QUEUE_TABLE_SIZE - 1].queueId, 0x77u);
    EXPECT_EQ(VyraMediaProcessAttachAppCtrlQueue(recv, 0x78), 0u);
    EXPECT_EQ(StrmGetUser(conf)->appCtrlQueues[1][STRM_QUEUE_TABLE_SIZE - 1].queueId, 0x78u);
    EXPECT_EQ(VyraMediaProcessAttachAppCtrlQueue(0x7FFFF, 1), 1u);

    // User parameters: a user not detected by type, an unknown user refused.
    MediaProcessUserParam up{};
    up.bwDetect = 1;
    up.adaptForTp = 1;
    EXPECT_EQ(VyraMediaProcessSetUserParam(conf, &up), 0u);
    EXPECT_EQ(StrmGetUser(conf)->bandwidthDetect, 1u);
    EXPECT_EQ(VyraMediaProcessSetUserParam(screen, &up), 0u);
    EXPECT_EQ(EngineLogged("not support user screen to detect network"), 1u);
    EXPECT_EQ(VyraMediaProcessSetUserParam(6, &up), 1u);

    // Jitter measured by the client reaches the receive stream's instance, one-way.
    MediaProcessExternalJitter jitter{};
    jitter.vidJitter = 85;
    jitter.vidJitter2 = 90000;
    EXPECT_EQ(VyraMediaProcessSetExternalJitter(recv, &jitter), 0u);
    const uint32_t instance = StrmGetChannel(recv)->rtpInstance;
    ASSERT_TRUE(vyra::test::WaitFor(
        [instance] {
            StrmLock guard;
            return mptest::RtpRecordOf(instance)->jitterMs == 85;
        },
        30000));

    // Log thresholds, one-way.
    MediaProcessLogThreshold t{5, 40, 300};
    EXPECT_EQ(VyraMediaProcessSetLogThreshold(5, &t), 0u);
    ASSERT_TRUE(vyra::test::WaitFor(
        [] {
            StrmLock guard;
            return StrmLogThreshold(5)->delayMs == 300;
        },
        30000));

    EXPECT_EQ(VyraMediaProcessDeInitStrmUser(screen), 0u);
    EXPECT_EQ(VyraMediaProcessDeInitStrmUser(conf), 0u);
}

// A video packet of the test's far end: a slice, or a Sec3 repair SEI of a group of ten data and
// two repair packets (its place among them in the RS extension before the escaped tail).
std::vector<uint8_t> VideoPacket(uint16_t seq, bool marker, int repairPlace)
{
    std::vector<uint8_t> b = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | 96), static_cast<uint8_t>(seq >> 8),
                              static_cast<uint8_t>(seq), 0, 0, 0x0B, 0xB8, 0, 0, 0x12, 0x34};
    if (repairPlace < 0) {
        b.insert(b.end(), {0x41, 0x9A, 0x11, 0x22});
    } else {
        b.insert(b.end(), {0x06, 172, 0x10, 0x20, 0x22, 0x22, 0x5A, 2, static_cast<uint8_t>(repairPlace), 0x00, 0x00,
                           0x03, 0x03, 10, 0x80});
    }
    return b;
}

// The numbers a generic NACK of an RTCP compound asks for.
std::vector<uint32_t> NackedNumbers(const uint8_t *p, size_t n)
{
    std::vector<uint32_t> seqs;
    for (size_t at = 0; at + 4 <= n;) {
        const size_t len = ((static_cast<size_t>(p[at + 2]) << 8 | p[at + 3]) + 1) * 4;
        if (p[at + 1] == 205 && (p[at] & 0x1F) == 1) {
            for (size_t f = at + 12; f + 4 <= at + len && f + 4 <= n; f += 4) {
                const uint32_t pid = static_cast<uint32_t>(p[f] << 8 | p[f + 1]);
                const uint32_t blp = static_cast<uint32_t>(p[f + 2] << 8 | p[f + 3]);
                seqs.push_back(pid);
                for (uint32_t i = 0; i < 16; ++i) {
                    if ((blp >> i & 1u) != 0) {
                        seqs.push_back((pid + 1 + i) & 0xFFFFu);
                    }
                }
            }
        }
        at += len;
    }
    return seqs;
}

// A video receive stream with the sender's FEC set up through the real client: a group whose
// two lost data packets its repair packets rebuild is asked for by no NACK, a packet lost for good
// by exactly one, and the client reads the group as one whole frame.
TEST_F(ClientServiceTest, AVideoReceiveStreamAsksOnlyForWhatItsFecCannotRebuild)
{
    ASSERT_NE(ClientEnv::Map(), nullptr);
    ASSERT_EQ(VyraMediaProcessInitialize(0, ClientEnv::Map(), OnNotice), 0u);
    uint32_t user = 0;
    ASSERT_EQ(VyraMediaProcessInitUser(0, &user), 0u);
    const uint32_t recv = 0x10200;
    ASSERT_EQ(VyraMediaProcessAddStrmToUser(user, recv), 0u);
    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    ASSERT_GE(peer, 0);
    const uint16_t base = FreeRun(3);
    ASSERT_NE(base, 0u);
    MediaProcessChannelParam p = ChannelRecord(base, static_cast<uint16_t>(base + 1), 0);
    p.remote.rtpPort = static_cast<uint16_t>(peerPort - 1);
    p.remote.rtcpPort = peerPort;
    p.jitterbufferMs = 20000; // no gap is crossed by the buffer's delay while the test runs
    p.nack = 1;
    p.vidProt = 1;  // H.264
    p.antiLoss = 1; // Sec3
    ASSERT_EQ(VyraMediaProcessConfigParameter(recv, &p), 0u);
    ASSERT_EQ(VyraMediaProcessEnableStrm(recv), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return ChannelEnabled(0x10200, 1); }, 30000));

    // 100..111 lose 102 and 105 (rebuilt by the group); 114 is lost for good. The relay of the
    // far end drops them; the packets reach the stream's own port.
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(p.local.rtpPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint32_t sent = 0;
    for (uint16_t seq = 100; seq <= 116; ++seq) {
        if (seq == 102 || seq == 105 || seq == 114) {
            continue;
        }
        const std::vector<uint8_t> b =
            VideoPacket(seq, seq == 111 || seq == 116, seq == 110 ? 0 : seq == 111 ? 1 : -1);
        ASSERT_EQ(sendto(sender, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(b.size()));
        ++sent;
    }
    close(sender);
    uint32_t rtpTransport = 0;
    uint32_t rtcpTransport = 0;
    uint32_t instance = 0;
    {
        StrmLock guard;
        StrmChannel *channel = StrmGetChannel(recv);
        rtpTransport = channel->rtpTransport;
        rtcpTransport = channel->rtcpTransport;
        instance = channel->rtpInstance;
    }
    // The transport reads what arrived as its receive thread does; one recovery round and the
    // RTCP send step put the NACK on the wire.
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            (void)TransportReadDataFromNetwork(rtpTransport, 1, 10);
            RtpCacheInfo info{};
            return RtpGetCacheInfo(instance, &info) == 0 && info.held >= sent;
        },
        30000));
    RtpTransportTick(instance, 10000);
    {
        StrmLock guard;
        (void)TransportSendStep(rtcpTransport, 10000, TRANS_PORT_RTCP);
    }
    // The engine's own pass runs beside the test's: on a loaded machine it may look at the gap
    // at 102 before the group's check packets were read, and ask for it then, as a receiver must.
    // Once the lost-for-good packet is asked for, the group is whole: that request names only it.
    timeval wait{30, 0};
    (void)setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    uint8_t rtcp[1500];
    std::vector<uint32_t> nacked;
    while (std::find(nacked.begin(), nacked.end(), 114u) == nacked.end()) {
        const ssize_t got = ::recv(peer, rtcp, sizeof(rtcp), 0);
        ASSERT_GT(got, 0) << "no request for 114";
        nacked = NackedNumbers(rtcp, static_cast<size_t>(got));
    }
    EXPECT_EQ(nacked, (std::vector<uint32_t>{114}));
    close(peer);

    std::vector<QueueBuffer *> mine(16);
    for (QueueBuffer *&b : mine) {
        b = VyraMediaProcessAllocateRtpBuffer();
        ASSERT_NE(b, nullptr);
    }
    ASSERT_EQ(VyraMediaProcessReadRtpBuffer(recv, mine.data(), 16), 10u);
    std::vector<uint32_t> seqs;
    for (uint32_t i = 0; i < 10; ++i) {
        seqs.push_back(static_cast<uint32_t>(mine[i]->data[2] << 8 | mine[i]->data[3]));
    }
    EXPECT_EQ(seqs, (std::vector<uint32_t>{100, 101, 103, 104, 106, 107, 108, 109, 110, 111}));
    for (QueueBuffer *b : mine) {
        EXPECT_EQ(VyraMediaProcessFreeRtpBuffer(b), 0u);
    }
    EXPECT_EQ(VyraMediaProcessDeInitStrmUser(user), 0u);
}

// A stand-in "MediaProcTask": keeps what it received and answers with the reply the test set.
struct Received {
    uint32_t msgId;
    uint32_t msgType;
    std::vector<uint8_t> body;
};
std::vector<Received> g_received;
std::vector<uint8_t> g_reply;
bool g_answer = true;

int ScriptedTask(TagMsgBlock *msg)
{
    std::vector<uint8_t> reply;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const auto *p = static_cast<const uint8_t *>(msg->data);
        g_received.push_back({msg->msgId, msg->msgType, std::vector<uint8_t>(p, p + msg->dataLen)});
        if (msg->msgType != OS_MSG_TYPE_SYN || !g_answer) {
            return 0;
        }
        reply = g_reply;
    }
    (void)OsMsgSynSendResp(msg, reply.data(), static_cast<uint32_t>(reply.size()));
    return 0;
}

class ClientScriptedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearClientLog();
        std::lock_guard<std::mutex> guard(g_lock);
        g_received.clear();
        g_reply.clear();
        g_answer = true;
    }
    void TearDown() override { MediaProcessClientSetTimeoutForTest(nullptr); }
    static void Answer(std::vector<uint8_t> reply)
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_reply = std::move(reply);
    }
    static std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, size_t size = 0)
    {
        std::vector<uint8_t> out(std::max(size, words.size() * 4), 0);
        size_t at = 0;
        for (uint32_t w : words) {
            std::memcpy(out.data() + at, &w, 4);
            at += 4;
        }
        return out;
    }
    static Received Last()
    {
        std::lock_guard<std::mutex> guard(g_lock);
        return g_received.empty() ? Received{0, 0, {}} : g_received.back();
    }
    static size_t ReceivedCount()
    {
        std::lock_guard<std::mutex> guard(g_lock);
        return g_received.size();
    }
};

TEST_F(ClientScriptedTest, EachCallSendsItsBodyWithItsHeaderType)
{
    vyra::test::BusTask service(MEDIAPROCESS_TASK_NAME, 64, ScriptedTask);
    ASSERT_EQ(service.RegResult(), OS_MSG_OK);
    Answer(Words({0}));
    const uint32_t queues[4] = {11, 12, 13, 14};
    MediaProcessMultiFlowInfo flows{};
    flows.count = 2;
    flows.flow[1].rate = 900;
    MediaProcessKeepAliveParam keep{};
    keep.Interval = 5;
    std::strcpy(keep.addr, "10.1.2.3");
    MediaProcessUserParam user{};
    user.adaptForTp = 1;
    MediaProcessExternalJitter jitter{};
    jitter.vidJitter2 = 48000;
    MediaProcessLogThreshold threshold{};
    threshold.delayMs = 300;
    const uint8_t hid[3] = {7, 8, 9};
    struct Case {
        const char *name;
        std::function<uint32_t()> call;
        uint32_t id;
        uint32_t headerType;
        std::vector<uint8_t> body;
    };
    std::vector<uint8_t> bypass = Words({0x10100, 1, 11, 12, 13, 14});
    std::vector<uint8_t> flowBody = Words({0x10200}, 4 + sizeof(flows));
    std::memcpy(flowBody.data() + 4, &flows, sizeof(flows));
    std::vector<uint8_t> keepBody = Words({0x200}, 4 + sizeof(keep));
    std::memcpy(keepBody.data() + 4, &keep, sizeof(keep));
    std::vector<uint8_t> userBody = Words({2}, 16);
    std::memcpy(userBody.data() + 4, &user, sizeof(user));
    std::vector<uint8_t> jitterBody = Words({0x10200}, 24);
    std::memcpy(jitterBody.data() + 4, &jitter, sizeof(jitter));
    std::vector<uint8_t> thresholdBody = Words({5}, 16);
    std::memcpy(thresholdBody.data() + 4, &threshold, sizeof(threshold));
    std::vector<uint8_t> hidBody = Words({3}, 7);
    std::memcpy(hidBody.data() + 4, hid, 3);
    const std::vector<Case> cases = {
        {"deinit", [] { return VyraMediaProcessDeInitStrmUser(3); }, 0x7F0002, 1, Words({3})},
        {"add", [] { return VyraMediaProcessAddStrmToUser(2, 0x10100); }, 0x7F0003, 1, Words({2, 0x10100})},
        {"bind", [] { return VyraMediaProcessBindStrmToQueue(0x10100, 77, 1); }, 0x7F0004, 1,
         Words({0x10100, 77, 1})},
        {"del", [] { return VyraMediaProcessDelStrm(0x10100); }, 0x7F0005, 1, Words({0x10100})},
        {"enable", [] { return VyraMediaProcessEnableStrm(0x10100); }, 0x7F0006, 0, Words({0x10100})},
        {"disable", [] { return VyraMediaProcessDisableStrm(0x10100); }, 0x7F0007, 0, Words({0x10100})},
        {"bypass", [&] { return VyraMediaProcessEnableSocketBypass(0x10100, 1, queues); }, 0x7F0008, 1, bypass},
        {"indication", [] { return VyraMediaProcessSendFlowIndication(0x10200, 512); }, 0x7F000E, 1,
         Words({0x10200, 512})},
        {"request", [] { return VyraMediaProcessSendFlowRequest(0x10200, 256); }, 0x7F000F, 1,
         Words({0x10200, 256})},
        {"fir", [] { return VyraMediaProcessFirRequest(0x10200); }, 0x7F0010, 1, Words({0x10200})},
        {"pli", [] { return VyraMediaProcessPliFeedBack(0x10200); }, 0x7F0011, 1, Words({0x10200})},
        {"multiflow", [&] { return VyraMediaProcessSendMultiFlowRequest(0x10200, &flows); }, 0x7F0012, 1, flowBody},
        {"appctrl", [] { return VyraMediaProcessAttachAppCtrlQueue(0x10100, 99); }, 0x7F0013, 1,
         Words({0x10100, 99})},
        {"keepalive", [&] { return VyraMediaProcessConfigKeepAlive(0x200, &keep); }, 0x7F0015, 1, keepBody},
        {"userparam", [&] { return VyraMediaProcessSetUserParam(2, &user); }, 0x7F0018, 1, userBody},
        // Sent with header type 1 all the same; the bus marks what it posts one-way.
        {"jitter", [&] { return VyraMediaProcessSetExternalJitter(0x10200, &jitter); }, 0x7F0019, 0, jitterBody},
        {"threshold", [&] { return VyraMediaProcessSetLogThreshold(5, &threshold); }, 0x7F001A, 0, thresholdBody},
        {"dispatch", [&] { return VyraMediaProcesssMsgDispatch(hid, 3); }, 0x7F001B, 0, hidBody},
    };
    for (const Case &c : cases) {
        const size_t before = ReceivedCount();
        EXPECT_EQ(c.call(), 0u) << c.name;
        ASSERT_TRUE(vyra::test::WaitFor([before] { return ReceivedCount() == before + 1; }, 30000)) << c.name;
        const Received got = Last();
        EXPECT_EQ(got.msgId, c.id) << c.name;
        EXPECT_EQ(got.msgType, c.headerType) << c.name;
        EXPECT_EQ(got.body, c.body) << c.name;
    }
    // Null records are refused before anything is sent.
    const size_t before = ReceivedCount();
    EXPECT_EQ(VyraMediaProcessEnableSocketBypass(0x10100, 1, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcessSendMultiFlowRequest(0x10200, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcessConfigKeepAlive(0x200, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcessSetUserParam(2, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcessSetExternalJitter(0x10200, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcessSetLogThreshold(5, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcesssMsgDispatch(nullptr, 3), 1u);
    EXPECT_EQ(VyraMediaProcessConfigParameter(0x10100, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcessConfigEncrypt(0x10100, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcessGetStatistics(0x10100, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcessGetChrStatic(0x10100, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcessRequestLocalAddress(nullptr, nullptr), 1u);
    EXPECT_EQ(VyraMediaProcessFreeLocalAddress(nullptr), 1u);
    EXPECT_EQ(ReceivedCount(), before);
}

TEST_F(ClientScriptedTest, RepliesAreTakenOnlyAtTheirSize)
{
    vyra::test::BusTask service(MEDIAPROCESS_TASK_NAME, 64, ScriptedTask);
    ASSERT_EQ(service.RegResult(), OS_MSG_OK);
    // The engine's word is the result, -1 included; a reply one byte off is refused.
    Answer(Words({0xFFFFFFFFu}));
    EXPECT_EQ(VyraMediaProcessFirRequest(0x10200), 0xFFFFFFFFu);
    Answer(Words({0}, 5));
    EXPECT_EQ(VyraMediaProcessFirRequest(0x10200), 1u);
    EXPECT_EQ(ClientLogged("len:5, need:4 failed!"), 1u);
    Answer({});
    EXPECT_EQ(VyraMediaProcessPliFeedBack(0x10200), 1u);
    EXPECT_EQ(ClientLogged("rcv data is null!"), 1u);

    // The pool calls take any reply that carries a word; a pool id of 0 is a failure.
    uint32_t pool = 5;
    Answer(Words({0x4321, 9}));
    EXPECT_EQ(VyraMediaProcessBuffCreateQueue(0, &pool, 100), 0u);
    EXPECT_EQ(pool, 0x4321u);
    Answer(Words({0}));
    EXPECT_EQ(VyraMediaProcessBuffCreateQueue(0, &pool, 100), 1u);
    EXPECT_EQ(pool, 0u);
    Answer(Words({1, 2, 3}));
    EXPECT_EQ(VyraMediaProcessBuffFreeQueue(7), 1u);

    // 0x7F0014: the low byte of the answer is the result.
    Answer(Words({0x100}));
    EXPECT_EQ(VyraMediaProcessInitialize(0, "server", nullptr), 0u);
    EXPECT_EQ(ClientLogged("call back is null!"), 1u);
    Answer(Words({0x201}));
    EXPECT_EQ(VyraMediaProcessInitialize(0, "server", nullptr), 1u);
    EXPECT_EQ(Last().body.size(), MEDIAPROCESS_INIT_NAME_LEN);
    EXPECT_STREQ(reinterpret_cast<const char *>(Last().body.data()), "server");

    // User id and result of 0x7F0001.
    uint32_t user = 0;
    Answer(Words({0, 4}));
    EXPECT_EQ(VyraMediaProcessInitUser(3, &user), 0u);
    EXPECT_EQ(user, 4u);
    EXPECT_EQ(Last().body, Words({3}));

    // Statistics, CHR and local address: the record comes out only with a reply of its size.
    std::vector<uint8_t> stats = Words({0}, 108);
    stats[4] = 0x11;
    stats[107] = 0x22;
    Answer(stats);
    uint8_t record[MEDIAPROCESS_STATISTICS_LEN] = {};
    EXPECT_EQ(VyraMediaProcessGetStatistics(0x10100, record), 0u);
    EXPECT_EQ(record[0], 0x11);
    EXPECT_EQ(record[103], 0x22);
    std::memset(record, 0, sizeof(record));
    stats.pop_back();
    Answer(stats);
    EXPECT_EQ(VyraMediaProcessGetStatistics(0x10100, record), 1u);
    EXPECT_EQ(record[0], 0);
    std::vector<uint8_t> chr = Words({0xFFFFFFFFu}, 148);
    chr[147] = 0x33;
    Answer(chr);
    uint8_t chrRecord[MEDIAPROCESS_CHR_LEN] = {};
    EXPECT_EQ(VyraMediaProcessGetChrStatic(0x10100, chrRecord), 0xFFFFFFFFu);
    EXPECT_EQ(chrRecord[143], 0x33);

    MediaProcessLocalAddrReply addrReply{};
    addrReply.addr.rtpPort = 40000;
    std::strcpy(addrReply.addr.rtpAddr, "127.0.0.1");
    std::vector<uint8_t> addrBytes(sizeof(addrReply));
    std::memcpy(addrBytes.data(), &addrReply, sizeof(addrReply));
    Answer(addrBytes);
    MediaProcessAddr in{};
    std::strcpy(in.rtpAddr, "127.0.0.1");
    MediaProcessAddr out{};
    EXPECT_EQ(VyraMediaProcessRequestLocalAddress(&in, &out), 0u);
    EXPECT_EQ(out.rtpPort, 40000u);
    EXPECT_EQ(Last().body.size(), sizeof(MediaProcessAddr));
    Answer(Words({0}));
    EXPECT_EQ(VyraMediaProcessFreeLocalAddress(&in), 0u);
    EXPECT_EQ(Last().msgId, static_cast<uint32_t>(MEDIAPROCESS_MSG_FREE_LOCAL_ADDR));

    // Statistics of n streams: numbers from the first word of each entry, the reply's entries
    // over the array, the any-failed flag as result.
    std::vector<MediaProcessStatisticInfo> entries(42);
    for (uint32_t i = 0; i < 42; ++i) {
        entries[i].strmNo = 0x10100 + i;
    }
    std::vector<uint8_t> infos = Words({1, 42}, 8 + 108 * 42);
    const uint32_t second = 0xABCD;
    std::memcpy(infos.data() + 8 + 108, &second, 4);
    infos.back() = 0x44;
    Answer(infos);
    EXPECT_EQ(VyraMediaProcessGetStatisticInfos(42, entries.data()), 1u);
    EXPECT_EQ(entries[0].strmNo, 0u);
    EXPECT_EQ(entries[1].strmNo, second);
    EXPECT_EQ(entries[41].statistics[103], 0x44);
    const Received sent = Last();
    ASSERT_EQ(sent.body.size(), 4u + 4u * 42u);
    uint32_t word = 0;
    std::memcpy(&word, sent.body.data(), 4);
    EXPECT_EQ(word, 42u);
    std::memcpy(&word, sent.body.data() + 4 + 4 * 41, 4);
    EXPECT_EQ(word, 0x10100u + 41u);
}

TEST_F(ClientScriptedTest, TheChannelRecordComesBackEvenWithAFailure)
{
    vyra::test::BusTask service(MEDIAPROCESS_TASK_NAME, 64, ScriptedTask);
    ASSERT_EQ(service.RegResult(), OS_MSG_OK);
    MediaProcessConfigParamReply reply{};
    reply.result = 1;
    reply.param.local.rtpPort = 30002;
    reply.param.local.rtcpPort = 30003;
    reply.param.jitterbufferMs = 2000;
    std::vector<uint8_t> bytes(sizeof(reply));
    std::memcpy(bytes.data(), &reply, sizeof(reply));
    Answer(bytes);
    MediaProcessChannelParam param{};
    param.payload = 96;
    param.local.rtpPort = 30000;
    param.jitterbufferMs = 150;
    EXPECT_EQ(VyraMediaProcessConfigParameter(0x10100, &param), 1u);
    EXPECT_EQ(param.local.rtpPort, 30002u);
    EXPECT_EQ(param.local.rtcpPort, 30003u);
    EXPECT_EQ(param.jitterbufferMs, 2000u);
    const Received sent = Last();
    ASSERT_EQ(sent.body.size(), sizeof(MediaProcessConfigParamBody));
    EXPECT_EQ(sent.body[4], 96);
    // A short reply leaves the caller's record as it was.
    bytes.pop_back();
    Answer(bytes);
    param.local.rtpPort = 1234;
    EXPECT_EQ(VyraMediaProcessConfigParameter(0x10100, &param), 1u);
    EXPECT_EQ(param.local.rtpPort, 1234u);
}

TEST_F(ClientScriptedTest, TheEncryptionRecordIsWipedOnEveryPath)
{
    MediaProcessEncryptParam param{};
    auto fill = [&param] {
        param.type = MEDIAPROCESS_CRYPTO_SRTP;
        param.srtp.mkiNum = 1;
        std::memset(param.srtp.masterKey[0].key, 0x5A, sizeof(param.srtp.masterKey[0].key));
        param.srtp.securityLevel = 3;
    };
    {
        vyra::test::BusTask service(MEDIAPROCESS_TASK_NAME, 64, ScriptedTask);
        ASSERT_EQ(service.RegResult(), OS_MSG_OK);
        fill();
        EXPECT_EQ(VyraMediaProcessConfigEncrypt(0x10100, &param), 0u);
        EXPECT_TRUE(mptest::AllZero(&param, sizeof(param)));
        ASSERT_TRUE(vyra::test::WaitFor([] { return ReceivedCount() == 1; }, 30000));
        const Received got = Last();
        EXPECT_EQ(got.msgType, 0u);
        ASSERT_EQ(got.body.size(), sizeof(MediaProcessEncryptBody));
        MediaProcessEncryptBody body;
        std::memcpy(&body, got.body.data(), sizeof(body));
        EXPECT_EQ(body.strmNo, 0x10100u);
        EXPECT_EQ(body.param.type, MEDIAPROCESS_CRYPTO_SRTP);
        EXPECT_EQ(body.param.srtp.masterKey[0].key[127], 0x5A);
        EXPECT_EQ(body.param.srtp.securityLevel, 3u);
    }
    // No service: the send fails, the record is wiped all the same.
    fill();
    EXPECT_NE(VyraMediaProcessConfigEncrypt(0x10100, &param), 0u);
    EXPECT_EQ(ClientLogged("send failed! ret:0x80020005!"), 1u);
    EXPECT_EQ(ClientLogged("failed! ret:0x80020005!"), 2u);
    EXPECT_TRUE(mptest::AllZero(&param, sizeof(param)));
    // No header: nothing sent, the record wiped.
    fill();
    MediaProcessClientFailAllocForTest(1);
    EXPECT_EQ(VyraMediaProcessConfigEncrypt(0x10100, &param), 1u);
    EXPECT_TRUE(mptest::AllZero(&param, sizeof(param)));
    MediaProcessClientFailAllocForTest(0);
}

TEST_F(ClientScriptedTest, AnUnansweredRequestEndsAtTheTimeOut)
{
    vyra::test::BusTask service(MEDIAPROCESS_TASK_NAME, 64, ScriptedTask);
    ASSERT_EQ(service.RegResult(), OS_MSG_OK);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_answer = false;
    }
    MediaProcessClientSetTimeoutForTest(ShortWait);
    EXPECT_EQ(VyraMediaProcessFirRequest(0x10200), 1u);
    EXPECT_EQ(ClientLogged("send failed:0x80020014!"), 1u);
    // A header that cannot be had: nothing sent.
    MediaProcessClientFailAllocForTest(1);
    EXPECT_EQ(VyraMediaProcessPliFeedBack(0x10200), 1u);
    EXPECT_EQ(ClientLogged("malloc failed!"), 1u);
    EXPECT_EQ(ReceivedCount(), 1u);
}

TEST(ClientNotify, TheHandlerChecksSizeAndSender)
{
    // The callback set by an initialisation of an earlier test, or none.
    MediaProcessNotifyMsg record{};
    record.type = MEDIAPROCESS_NOTIFY_PT_CHANGED;
    record.strmNo = 0x10201;
    record.payloadType = 98;
    TagMsgBlock msg{};
    msg.msgId = MEDIAPROCESS_NOTIFY_EVENT;
    msg.data = &record;
    msg.dataLen = sizeof(record);
    EXPECT_EQ(MediaProcessCliMsgHandler(nullptr), 1);
    struct Case {
        uint32_t uid;
        uint32_t len;
        int result;
    };
    const Case cases[] = {
        {0, sizeof(record), 0},
        {1000, sizeof(record), 0},
        {1001, sizeof(record), 1},
        {0, sizeof(record) - 1, 1},
    };
    // Make sure a callback is set: the scripted service answers the initialisation.
    {
        vyra::test::BusTask service(MEDIAPROCESS_TASK_NAME, 64, ScriptedTask);
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_reply = std::vector<uint8_t>(4, 0);
            g_answer = true;
        }
        ASSERT_EQ(VyraMediaProcessInitialize(0, "server", OnNotice), 0u);
    }
    for (const Case &c : cases) {
        const size_t before = Notices();
        msg.uid = c.uid;
        msg.dataLen = c.len;
        EXPECT_EQ(MediaProcessCliMsgHandler(&msg), c.result) << c.uid << " " << c.len;
        EXPECT_EQ(Notices(), before + (c.result == 0 ? 1u : 0u));
    }
    EXPECT_GE(ClientLogged("uid 1001 is error!"), 1u);
    EXPECT_GE(ClientLogged("notify msg data is null!"), 1u);
    EXPECT_GE(ClientLogged("MediaProcessCliMsgHandler ntyType[4] strmNo[66049]"), 1u);
    std::lock_guard<std::mutex> guard(g_lock);
    EXPECT_EQ(g_notices.back().type, MEDIAPROCESS_NOTIFY_PT_CHANGED);
    EXPECT_EQ(g_notices.back().word & 0xFFu, 98u);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ClientEnv());
    return RUN_ALL_TESTS();
}
