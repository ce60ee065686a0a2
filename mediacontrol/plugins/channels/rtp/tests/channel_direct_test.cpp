// The channel media and channels reached directly, with the video-callback capability and a
// pool size set, the least media-process peer on the real bus, and the SyncCallback runner
// installed through its API as a server thread of the test: the deferred pool release through
// the timer seam, the video-callback queue path, control ids through the clock seam, the
// fixed-SSRC broadcast, the status texts, the protection records sent and the wiping of every
// copy of key material.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "codec_peer.h"
#include "media_capability.h"
#include "media_log_capture.h"
#include "media_sync_callback.h"
#include "mediaprocess_peer.h"
#include "record_image.h"
#include "rtp_channel.h"
#include "rtp_channel_manager.h"
#include "rtp_video_callback.h"
#include "rtp_wipe.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace rtp_test {
namespace {

// The server task of these tests: runs handed-over call objects one at a time.
class ServerThread {
public:
    ServerThread() : thread_([this] { Loop(); }) {}
    // Setting stop_ does not drop queued work: Loop returns only once work_ is empty, so the join
    // waits for every call already handed over.
    ~ServerThread()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Blocks until the call has run, which is why work_ can hold plain pointers to the callers'
    // objects. A call made from the server thread runs at once in place; queueing it would make
    // the thread wait for itself.
    void Run(const SyncCallback &call)
    {
        if (std::this_thread::get_id() == thread_.get_id()) {
            call();
            return;
        }
        std::unique_lock<std::mutex> guard(lock_);
        // Work runs in queue order on one thread, so a count is enough to recognise completion:
        // the third call gets ticket 3 and returns once done_ reaches 3, even if later calls are
        // queued meanwhile.
        const uint64_t ticket = ++queued_;
        work_.push_back(&call);
        changed_.notify_all();
        changed_.wait(guard, [&] { return done_ >= ticket; });
    }
    std::thread::id Id() const { return thread_.get_id(); }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> guard(lock_);
        while (true) {
            changed_.wait(guard, [&] { return stop_ || !work_.empty(); });
            if (work_.empty()) {
                return;
            }
            const SyncCallback *call = work_.front();
            work_.pop_front();
            // The lock is released while the call runs so that other threads can queue work behind
            // it, which several tests depend on when they keep the server task busy.
            guard.unlock();
            (*call)();
            guard.lock();
            // Counted only after the call returned, and under the lock, so a waiter in Run never
            // sees its ticket reached too early. notify_all is needed because callers and Loop
            // wait on the same condition.
            ++done_;
            changed_.notify_all();
        }
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<const SyncCallback *> work_;
    uint64_t queued_ = 0;
    uint64_t done_ = 0;
    bool stop_ = false;
    // Declared last so that the mutex, condition, queue and counters are constructed before the
    // new thread enters Loop and uses them.
    std::thread thread_;
};

// Set by Environment before RunOnServer is registered, so the runner never meets a null pointer.
ServerThread *g_server = nullptr;
void RunOnServer(const SyncCallback &call)
{
    g_server->Run(call);
}

// The release timer whose expiry the test chooses: Fire runs the function on a thread of its
// own, as a timer does; Stop waits for a run in progress.
struct FakeTimerState {
    std::mutex lock;
    bool running = false;
    int delayMs = 0;
    int starts = 0;
    std::function<void()> fire;
    // The thread of the last expiry. Whoever swaps it out, Stop or a test, must join it; it has to
    // be empty again before FireTimer assigns the next one, because assigning over a joinable
    // std::thread ends the process.
    std::thread firing;
};
FakeTimerState g_timer;

// Holds no state of its own: each instance works on g_timer, so a test can inspect and fire the
// timer without reaching into the manager that owns it.
class FakeTimer : public RtpReleaseTimer {
public:
    // Only records the request. No time passes here, so the function runs when a test calls
    // FireTimer and not otherwise.
    void Start(int delayMs, std::function<void()> fire) override
    {
        std::lock_guard<std::mutex> guard(g_timer.lock);
        g_timer.running = true;
        g_timer.delayMs = delayMs;
        ++g_timer.starts;
        g_timer.fire = std::move(fire);
    }
    void Stop() override
    {
        std::thread firing;
        {
            std::lock_guard<std::mutex> guard(g_timer.lock);
            g_timer.running = false;
            g_timer.fire = nullptr;
            // The thread is moved out under the lock but joined after it is released. A fired
            // function that asked IsRunning would otherwise wait for the lock while Stop waited
            // for that function.
            firing.swap(g_timer.firing);
        }
        if (firing.joinable()) {
            firing.join();
        }
    }
    bool IsRunning() const override
    {
        std::lock_guard<std::mutex> guard(g_timer.lock);
        return g_timer.running;
    }
};

std::unique_ptr<RtpReleaseTimer> MakeFakeTimer()
{
    return std::unique_ptr<RtpReleaseTimer>(new FakeTimer());
}

// Lets the timer expire: false when it was not running.
bool FireTimer()
{
    std::lock_guard<std::mutex> guard(g_timer.lock);
    if (!g_timer.running || !g_timer.fire) {
        return false;
    }
    // Runs a copy, so a Stop that clears g_timer.fire cannot destroy the function while it
    // executes. running stays true after the expiry; a test that needs the state of an expired
    // one-shot timer clears it itself.
    std::function<void()> fire = g_timer.fire;
    g_timer.firing = std::thread([fire] { fire(); });
    return true;
}

// The time that control ids are seeded from. Each test starts at 1, which makes the ids
// repeatable.
uint64_t g_seconds = 1;
uint64_t TestSeconds()
{
    return g_seconds;
}

// Prepares once what all tests share. The capability file must exist and its path be set before
// MediaCapabilityInit, and the server thread must run before it is registered as the runner.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        media_test::CaptureLog();
        // The capabilities of these tests: video-callback mode and a pool of 500 buffers.
        std::filesystem::create_directories(dir_ / "mediacontrol/capability");
        std::ofstream(dir_ / "mediacontrol/capability/capability.xml")
            << "<?xml version=\"1.0\"?>\n<caps>\n<is_support_videocallback capability=\"1\"/>\n"
               "<network_pool_queue_num capability=\"500\"/>\n</caps>\n";
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(dir_.path().c_str(), static_cast<uint32_t>(dir_.path().size())), 0u);
        MediaCapabilityInit(0);
        // Stops here if the file was not picked up, since the pool size and video-callback tests
        // would then fail for a misleading reason.
        ASSERT_EQ(MediaGetCapability("is_support_videocallback"), 1);
        ASSERT_EQ(OsMsgInit("sysctrl"), 0u);
        (void)MediaProcessPeer::Get();
        g_server = new ServerThread();
        RegisterSyncFunction(RunOnServer);
        RtpSetReleaseTimerFactoryForTest(MakeFakeTimer);
        RtpSetSecondsClockForTest(TestSeconds);
    }
    void TearDown() override
    {
        // The runner and both seams are taken out again, so nothing run after the tests reaches
        // the server thread, the fake timer or the test clock through them.
        RegisterSyncFunction(nullptr);
        RtpSetReleaseTimerFactoryForTest(nullptr);
        RtpSetSecondsClockForTest(nullptr);
    }

private:
    vyra::test::TempDir dir_;
};
// Registered during static initialisation, so it is in place before the tests are run. The
// framework takes ownership of the object.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new Environment);

class ChannelDirectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The peer is shared by the whole process. Clearing it before the manager is registered
        // makes the request counts cover this test alone, including the initialisation that
        // registration sends.
        MediaProcessPeer::Get().Clear();
        media_test::CaptureLog();
        g_seconds = 1;
        manager_ = new RtpChannelManager();
        Parameters params(std::string("MCQueueServer"));
        OnServer([&] { Media::RegisterMedia(*manager_, params); });
    }
    void TearDown() override
    {
        // Null means the test has already released the media, as DeregistrationClosesEveryChannel
        // does; there is nothing left to close or shut down.
        if (manager_ == nullptr) {
            return;
        }
        OnServer([&] {
            // Channels go before the manager, in the same server task, so Shutdown finds none of
            // the test's channels open.
            for (RtpChannel *channel : open_) {
                manager_->CloseControl(*channel);
            }
            manager_->Shutdown();
        });
    }
    // Runs the work on the server thread and returns when it is done, so lambdas may capture
    // locals by reference. An ASSERT inside the work leaves only the lambda; the test body goes on
    // after OnServer.
    static void OnServer(const std::function<void()> &work)
    {
        SyncCallback call;
        call.SetCallback(work);
        call.Run();
    }
    RtpChannel *Open()
    {
        RtpChannel *channel = nullptr;
        OnServer([&] { channel = static_cast<RtpChannel *>(manager_->OpenControlById(0)); });
        // Only channels that were really made are noted, for TearDown to close.
        if (channel != nullptr) {
            open_.push_back(channel);
        }
        return channel;
    }
    void Close(RtpChannel *channel)
    {
        // Taken off the list before it is closed, so TearDown does not close the same channel a
        // second time.
        open_.erase(std::remove(open_.begin(), open_.end(), channel), open_.end());
        OnServer([&] { manager_->CloseControl(*channel); });
    }
    // A channel with its stream: connected to a codec queue and configured.
    RtpChannel *Configured(const std::string &json, uint32_t queue = 0x8100)
    {
        RtpChannel *channel = Open();
        EXPECT_NE(channel, nullptr);
        // The queue is connected before the parameters are applied, because the update that
        // creates the stream also binds it to its codec queue. Tests with several channels pass
        // different queue ids to keep their bindings apart.
        OnServer([&] {
            std::vector<unsigned> queues = {queue};
            channel->ConnectQueue(queues, codec_);
            std::unique_ptr<RtpParametersImpl> p = channel->CreateRtpParam();
            EXPECT_EQ(p->FromString(json), 0);
            EXPECT_EQ(channel->UpdateParam(*p), 0) << json;
        });
        return channel;
    }
    static MediaProcessPeer &Peer() { return MediaProcessPeer::Get(); }

    RtpChannelManager *manager_ = nullptr;
    std::vector<RtpChannel *> open_;
    CodecMedia codecMedia_;
    // Must stay below codecMedia_, which its initialiser refers to: members are constructed in the
    // order of their declaration.
    CodecControl codec_{codecMedia_};
};

TEST_F(ChannelDirectTest, ThePoolIsReleasedLateAndKeptForANewChannel)
{
    RtpChannel *first = Open();
    ASSERT_NE(first, nullptr);
    // The first word of the request body is the pool size, here the 500 written into
    // capability.xml by the environment.
    EXPECT_EQ(WordAt(Peer().Last(MEDIAPROCESS_MSG_CREATE_QUEUE), 0), 500u) << "the capability's pool size";
    EXPECT_TRUE(media_test::Log().Contains("create buffer pool size 500 id 20771 "));

    // The last channel goes: the release waits for the timer.
    Close(first);
    // The fake timer keeps the delay it was started with, so the three seconds are checked without
    // waiting for them.
    EXPECT_EQ(g_timer.delayMs, 3000);
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_FREE_QUEUE), 0u);
    // A new channel within the delay cancels the release.
    RtpChannel *second = Open();
    // False shows that opening the second channel stopped the timer: Stop clears both running and
    // the function, and nothing is left to fire.
    EXPECT_FALSE(FireTimer());
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_CREATE_QUEUE), 1u) << "the pool was kept";
    Close(second);

    // The release expires while the server task answers a request: it runs there after it.
    std::atomic<bool> answered{false};
    OnServer([&] {
        ASSERT_TRUE(FireTimer());
        // The timer's thread hands the release over without waiting for this task.
        {
            std::thread firing;
            {
                std::lock_guard<std::mutex> guard(g_timer.lock);
                firing.swap(g_timer.firing);
            }
            // Joining from inside the server task is the check itself. If the timer's thread
            // waited for the release to run, it would wait for this task while this task waited
            // for it, and the test would hang.
            firing.join();
        }
        EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_FREE_QUEUE), 0u);
        // Stays false if the ASSERT above leaves the lambda early, so the check after OnServer
        // notices an unfinished task.
        answered.store(true);
    });
    EXPECT_TRUE(answered.load());
    // The release runs some time after the task above has ended, so the test waits for the request
    // instead of counting it at once.
    ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_FREE_QUEUE, 1));
    EXPECT_EQ(WordAt(Peer().Last(MEDIAPROCESS_MSG_FREE_QUEUE), 0), MediaProcessPeer::kPoolQueue);
}

TEST_F(ChannelDirectTest, AReleaseExpiringAfterANewChannelKeepsThePool)
{
    RtpChannel *first = Open();
    Close(first);
    // The timer fires, and before its release reaches the server task a channel is created.
    OnServer([&] {
        ASSERT_TRUE(FireTimer());
        std::thread firing;
        {
            std::lock_guard<std::mutex> guard(g_timer.lock);
            firing.swap(g_timer.firing);
            // FireTimer leaves the flag set. Left so, IsRunning would report a release still
            // pending when the channel below is opened, and the case of a timer already expired
            // would not be reached.
            g_timer.running = false; // expired: a one-shot timer
        }
        firing.join();
        RtpChannel *second = static_cast<RtpChannel *>(manager_->OpenControlById(0));
        ASSERT_NE(second, nullptr);
        // Opened through the manager directly instead of through Open, so it has to be noted by
        // hand for TearDown to close it.
        open_.push_back(second);
    });
    // The release ran after the work above and found a channel.
    OnServer([] {});
    // The expired release has to look again for channels when it finally runs. Acting on the state
    // at expiry would free the pool under the second channel.
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_FREE_QUEUE), 0u);
}

TEST_F(ChannelDirectTest, ControlIdsFollowTheMinimalStandardGenerator)
{
    // A clock value and the seed expected from it: the seconds modulo 2147483647, with 0 replaced
    // by 1 because a multiplicative generator would stay at zero.
    struct Case {
        uint64_t seconds;
        uint64_t seed;
    };
    // 0 and 2147483647 both reduce to 0 and so give seed 1; 2147483646 is the largest seed and
    // stays as it is; 4294967301 leaves 7 after taking off twice 2147483647.
    const Case cases[] = {{1, 1}, {0, 1}, {2147483647ull, 1}, {2147483646ull, 2147483646ull}, {4294967296ull + 5, 7}};
    for (const Case &c : cases) {
        g_seconds = c.seconds;
        RtpChannel *channel = Open();
        ASSERT_NE(channel, nullptr);
        // One step from the seed, worked in 64 bits because the product exceeds 32. Seed 1 gives
        // 48271 (0xbc8f) and, in slot 0, the id 0xbc8f00. For seed 2147483646 the result is
        // 0x7fff4370, and the shift drops its top bits to give 0xff437000.
        const uint32_t r = static_cast<uint32_t>((48271ull * c.seed) % 2147483647ull);
        EXPECT_EQ(channel->ChannelId(), static_cast<uint32_t>(r << 8) | 0u) << c.seconds;
        // Frees the slot, so the next case gets slot 0 again and the low byte expected of its id
        // stays 0.
        Close(channel);
    }
    // Slots are taken lowest first.
    RtpChannel *a = Open();
    RtpChannel *b = Open();
    EXPECT_EQ(a->ChannelId() & 0xFFu, 0u);
    EXPECT_EQ(b->ChannelId() & 0xFFu, 1u);
}

TEST_F(ChannelDirectTest, VideoCallbackQueuesAndAFailedUserBinding)
{
    RtpChannel *channel = Open();
    unsigned queue = 0;
    OnServer([&] {
        channel->SetChannelType(VIDEO_CHAN);
        EXPECT_EQ(channel->CreateQueue(queue), 0);
    });
    // The low 24 bits of the channel id sit above the queue id's lowest byte. With the clock at 1
    // and slot 0 the channel is 0xbc8f00, so the queue id lies between 0xbc8f0000 and 0xbc8f00ff.
    EXPECT_EQ(queue >> 8, channel->ChannelId() & 0xFFFFFFu) << "no queue made: the id names the channel";

    // The media process refuses the stream: the video path must not keep its queue entry.
    Peer().SetResult(MEDIAPROCESS_MSG_ADD_STRM, 1);
    OnServer([&] {
        std::vector<unsigned> queues = {queue};
        channel->ConnectQueue(queues, codec_);
        std::unique_ptr<RtpParametersImpl> p = channel->CreateRtpParam();
        ASSERT_EQ(p->FromString(R"({"userContextId": 1, "type": 1, "direction": 1})"), 0);
        EXPECT_EQ(channel->UpdateParam(*p), -1);
    });
    // 0 is the answer for a queue without an entry. A leftover entry would send the video engine's
    // reads and writes to a stream that was never added.
    EXPECT_EQ(RtpVideoFindQueueStream(queue), 0u);
    EXPECT_TRUE(media_test::Log().Contains("AddStrmToUser failed"));

    Peer().SetResult(MEDIAPROCESS_MSG_ADD_STRM, 0);
    OnServer([&] {
        // No text is parsed this time: a plain update has to add the stream that was refused
        // before, so the failure must not leave the channel marked as having one.
        std::unique_ptr<RtpParametersImpl> p = channel->CreateRtpParam();
        EXPECT_EQ(channel->UpdateParam(*p), 0);
    });
    EXPECT_EQ(RtpVideoFindQueueStream(queue), channel->StrmNo());
    EXPECT_EQ(Peer().Last(MEDIAPROCESS_MSG_BIND_QUEUE)[8], 0u) << "video-callback binding";
    Close(channel);
    EXPECT_EQ(RtpVideoFindQueueStream(queue), 0u);
}

TEST_F(ChannelDirectTest, AFixedSsrcIsTakenFromTheOtherVideoSender)
{
    RtpChannel *first = Configured(R"({"userContextId": 1, "type": 1, "direction": 1, "ssrc": 4660, "fixed": true})");
    RtpChannel *audio = Configured(R"({"userContextId": 1, "type": 0, "direction": 1, "ssrc": 4660, "fixed": true})", 0x8200);
    // The broadcast comes from a channel whose stream exists: its second configuration.
    RtpChannel *second = Configured(R"({"userContextId": 1, "type": 1, "direction": 1})", 0x8300);
    // Shows that configuring the second sender without a fixed SSRC disturbed nobody, so the reset
    // seen later can only come from its second update.
    EXPECT_EQ(first->Params().ssrc, 4660u);
    media_test::Log().Clear();
    OnServer([&] {
        std::unique_ptr<RtpParametersImpl> p = second->CreateRtpParam();
        ASSERT_EQ(p->FromString(R"({"ssrc": 4660, "fixed": true})"), 0);
        EXPECT_EQ(second->UpdateParam(*p), 0);
    });
    // The newcomer wins: the video sender that held 4660 loses it, while the audio sender with the
    // same fixed value keeps it.
    EXPECT_EQ(first->Params().ssrc, 0u);
    EXPECT_EQ(audio->Params().ssrc, 4660u) << "only video senders";
    EXPECT_EQ(second->Params().ssrc, 4660u);
    char line[128];
    // Names the loser first, then the value it lost and the stream that took it; 4660 appears as
    // 0x1234.
    std::snprintf(line, sizeof(line), "mp stm %#x reset ssrc from %#x because of stm %#x", first->StrmNo(), 4660u,
                  second->StrmNo());
    EXPECT_TRUE(media_test::Log().Contains(line)) << line;
}

RtpSecElement Sec(uint8_t seed)
{
    RtpSecElement e{};
    e.isEnc = 2; // printed as 1
    // The seed serves as algorithm number and as every byte of the encryption key. Two elements
    // can be told apart in the printed text, and a nonzero seed makes a missed wipe visible.
    e.encAlg = seed;
    std::memset(e.encryptKey, seed, sizeof(e.encryptKey));
    e.encKeySize = 16;
    e.isAuth = 0;
    e.authAlg = 5;
    e.authKeySize = 20;
    e.saltKeySize = 14;
    e.syncFlag = 1;
    e.rawPt = 96;
    return e;
}

const char kHead[] = "------------- Parameters --------------------\r\n";

// The text up to and including the "Crypto: " block, and the rest.
std::string Protection(const std::string &text)
{
    // Cuts out the text from the crypto line up to the statistics heading, so the cases compare
    // only what they change. If either marker is missing the whole text comes back, and the failed
    // comparison shows it in full.
    const size_t at = text.find("Crypto: ");
    const size_t stats = text.find("------------- Statistics");
    return at == std::string::npos || stats == std::string::npos ? text : text.substr(at, stats - at);
}

TEST_F(ChannelDirectTest, StatusTexts)
{
    // The values show how each field is printed: 255 becomes 0xff while the payload stays decimal.
    // The two multiplex ids, 2^33 + 1 and 2^64 - 1, would come out wrong if they passed through 32
    // bits or a signed type.
    RtpChannel *channel = Configured(
        R"({"userContextId": 1, "type": 0, "direction": 2, "payload": 8, "maxLineBandwidth": 64, "sample": 8000,
            "ssrc": 255, "svcMinSsrc": 1, "svcMaxSsrc": 2, "jitter": 40, "extendRtpHeaderId": 3, "multiplexLen": 2,
            "rtpMultiplexId": 8589934593, "rtcpMultiplexId": 18446744073709551615, "arq": 1, "antiLossType": 2,
            "localRtp": {"addressStr": "10.0.0.1", "port": 4000}, "deviceName": "eth0",
            "remoteRtp": {"addressStr": "10.0.0.2", "port": 6000},
            "H460keepAlive": {"interval": 5, "pt": 9, "multiplexingId": 3, "addr": "1.2.3.4", "port": 1719}})");
    std::string text;
    OnServer([&] { text = channel->Print(); });
    char first[256];
    // The ids differ from run to run of the peer and the clock, so this line is built from the
    // channel's own values; 0x8100 is the default queue of Configured.
    std::snprintf(first, sizeof(first), "ChannelId: %#-13x StrmUser: %#-13x StrmNo: %#-13x CodecQueue: %#-13x\r\n",
                  channel->ChannelId(), MediaProcessPeer::kUserHandle, channel->StrmNo(), 0x8100u);
    const std::string expected =
        std::string(first) + "Direction: 2[SEND: 1, RECV: 2, SENDRECV: 3]\r\n" +
        "ChannelType: 0   [AUDIO_CHAN: 0, VIDEO_CHAN: 1, AUX_CHAN: 2]\r\n" + kHead +
        "UserId: 1          Payload: 8          LineBandwidth: 64         SessionBandwidth: 0          "
        "ChannelBandwidth: 0          Sample: 8000      \r\n"
        "Ssrc      : 0xff       MinSsrc   : 0x1        MaxSsrc   : 0x2        Jitter    : 40        \r\n"
        "extHeadId : 3          RtpMulLen : 2          RtpMultiId: 8589934593 RtcpMulId : 18446744073709551615\r\n"
        "keepAlive : 1.2.3.4    port      : 1719       interval  : 5          multiId   : 3          pt        : 9         \r\n"
        "arq       : 0x1        Nack      : 0          AntiLoss  : 0x2        vidPort   : 0         \r\n"
        "local     : 10.0.0.1   port      : 40000      device    : eth0      \r\n"
        "remote    : 10.0.0.2   port      : 6000      \r\n"
        "Crypto: 0   [CRYPTO_SEC: 1, CRYPTO_SRTP: 2, CRYPTO_AIR: 3]\r\n"
        "no encrypt\r\n"
        "------------- Statistics --------------------\r\n"
        "bitRate: 0 lostPer: 0 lostPackets: 0 jitter: 0 delay: 0 netLostPer: 0 totalPackets: 0\r\n"
        "------------- Flow Control Params --------------------\r\n"
        "IframeCount: 0 flowControlBandwidth: 0\r\n";
    EXPECT_EQ(text, expected);

    // fill sets the protection fields in a fresh parameter set; protection is the exact text
    // expected from them, line ends and padding included.
    struct Case {
        const char *name;
        std::function<void(RtpParametersImpl &)> fill;
        const char *protection;
    };
    const Case cases[] = {
        {"two SEC elements",
         [](RtpParametersImpl &p) {
             p.cryptoType = CRYPTO_SEC;
             // The seeds 1 and 2 return as encAlg in the two printed blocks, which proves that
             // both elements are printed and in list order.
             p.secList = {Sec(1), Sec(2)};
         },
         "Crypto: 1   [CRYPTO_SEC: 1, CRYPTO_SRTP: 2, CRYPTO_AIR: 3]\r\n"
         "isEnc  [1   ],   encAlg     [1   ], encKeySize[16  ], isAuth[0   ]\r\n"
         "authAlg[5   ],   authKeySize[20  ], syncFlag  [1   ], rawPt [96]\r\n"
         "isEnc  [1   ],   encAlg     [2   ], encKeySize[16  ], isAuth[0   ]\r\n"
         "authAlg[5   ],   authKeySize[20  ], syncFlag  [1   ], rawPt [96]\r\n"},
        {"SRTP with two keys",
         [](RtpParametersImpl &p) {
             p.cryptoType = CRYPTO_SRTP;
             p.srtpEncAlg = 1;
             p.srtpAuthAlg = 2;
             p.isRtpEnc = 1;
             p.rtpKeySize = 16;
             p.rtpSaltSize = 14;
             p.rtcpKeySize = 16;
             RtpSrtpKey key{};
             key.mkiSize = 1;
             key.mki[0] = 1;
             key.keyLife = 31;
             p.srtpKeys = {key, key};
             // Only the MKI size differs between the keys, so the two key lines must come from
             // their own entries and not from the first one twice.
             p.srtpKeys[1].mkiSize = 0;
         },
         "Crypto: 2   [CRYPTO_SEC: 1, CRYPTO_SRTP: 2, CRYPTO_AIR: 3]\r\n"
         "srtp encAlg[1   ],authAlg        [2   ], mkiMethod   [0   ], keyDeriveRate[0   ] \r\n"
         "isRtpEnc   [1   ],isRtpAuth      [0   ], isRtcpEnc   [0   ], isRtcpAuth   [0   ] \r\n"
         "rtpKeySize [16  ],rtpAuthKeySize [0   ], rtpSaltSize [14  ] \r\n"
         "rtcpKeySize[16  ],rtcpAuthKeySize[0   ], rtcpSaltSize[0   ] \r\n"
         "mkiSize[1   ],keyLife[31  ] \r\n"
         "mkiSize[0   ],keyLife[31  ] \r\n"},
        {"air",
         [](RtpParametersImpl &p) {
             p.cryptoType = CRYPTO_AIR;
             RtpAirKey key{};
             key.cipherAlgorithm = 7;
             key.payload = 97;
             key.keyLen = 32;
             p.airKeys = {key};
             p.airBlock.ivLen = 12;
             p.airBlock.aadLen = 16;
         },
         "Crypto: 3   [CRYPTO_SEC: 1, CRYPTO_SRTP: 2, CRYPTO_AIR: 3]\r\n"
         "air ivLen[12],aadLen[16]\r\n"
         "cipherAlgorith[7],payload[97], keyLen[32]\r\n"},
    };
    // The cases run on one channel in turn, each replacing the protection of the one before. The
    // SRTP text therefore also shows that no SEC block is left over.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OnServer([&] {
            std::unique_ptr<RtpParametersImpl> p = channel->CreateRtpParam();
            c.fill(*p);
            EXPECT_EQ(channel->UpdateCryptoInfoToRtpChannel(*p), 0);
            text = channel->Print();
        });
        EXPECT_EQ(Protection(text), c.protection);
    }
}

TEST_F(ChannelDirectTest, ProtectionRecordsSentAndRefused)
{
    RtpChannel *channel = Configured(R"({"userContextId": 1, "type": 1, "direction": 1})");
    // SRTP with two keys and an MKI: the 2160-byte body with the keys at the entries' offsets.
    OnServer([&] {
        std::unique_ptr<RtpParametersImpl> p = channel->CreateRtpParam();
        p->cryptoType = CRYPTO_SRTP;
        p->rtpKeySize = 16;
        p->rtpSaltSize = 14;
        RtpSrtpKey key{};
        std::memset(key.masterKey, 0x41, sizeof(key.masterKey));
        key.mkiSize = 1;
        key.mki[0] = 2;
        p->srtpKeys = {key, key};
        EXPECT_EQ(channel->UpdateCryptoInfoToRtpChannel(*p), 0);
    });
    ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_CONFIG_ENCRYPT, 1));
    Bytes body = Peer().Last(MEDIAPROCESS_MSG_CONFIG_ENCRYPT);
    ASSERT_EQ(body.size(), sizeof(MediaProcessEncryptBody));
    EXPECT_EQ(WordAt(body, 0), channel->StrmNo());
    EXPECT_EQ(WordAt(body, 4), MEDIAPROCESS_CRYPTO_SRTP);
    // The record starts at byte 8, after the stream number and the crypto type. Its key count is
    // at 20 and its key entries start at 24, each 524 bytes long.
    EXPECT_EQ(WordAt(body, 8 + 20), 2u);
    EXPECT_EQ(body[8 + 24 + 4], 16u);
    // Within an entry the key length is at 4, the master key at 5, the MKI size at 262 and the MKI
    // at 263. The last check reads the second entry, at body offset 8 + 24 + 524 + 5 = 561.
    EXPECT_EQ(body[8 + 24 + 5], 0x41u);
    EXPECT_EQ(body[8 + 24 + 262], 1u);
    EXPECT_EQ(body[8 + 24 + 263], 2u);
    EXPECT_EQ(body[8 + 24 + 524 + 5], 0x41u);

    // Five keys: refused with its line, nothing sent.
    OnServer([&] {
        std::unique_ptr<RtpParametersImpl> p = channel->CreateRtpParam();
        p->cryptoType = CRYPTO_SRTP;
        // The keys are empty, so it is their number alone that gets the set refused.
        p->srtpKeys.resize(5);
        EXPECT_EQ(channel->UpdateCryptoInfoToRtpChannel(*p), -1);
    });
    EXPECT_TRUE(media_test::Log().Contains("Too many keys:5!"));
    OnServer([] {});
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_CONFIG_ENCRYPT), 1u);
}

// Every region the plug-in wiped, as it read after the wipe.
std::mutex g_wipedLock;
std::vector<std::pair<const void *, std::vector<uint8_t>>> g_wiped;
// Called by RtpWipeBytes after the overwrite and before the memory is freed. The bytes are copied
// now because the region may be gone when the test looks at them.
void NoteWipe(const void *data, size_t size)
{
    std::lock_guard<std::mutex> guard(g_wipedLock);
    const auto *bytes = static_cast<const uint8_t *>(data);
    g_wiped.emplace_back(data, std::vector<uint8_t>(bytes, bytes + size));
}

// start is only compared, never read, so it may point to memory already freed. The first noted
// region at that address that is large enough decides; a region never noted counts as not wiped.
bool WipedToZero(const void *start, size_t size)
{
    std::lock_guard<std::mutex> guard(g_wipedLock);
    for (const auto &w : g_wiped) {
        if (w.first == start && w.second.size() >= size) {
            return std::all_of(w.second.begin(), w.second.end(), [](uint8_t b) { return b == 0; });
        }
    }
    return false;
}

TEST_F(ChannelDirectTest, EveryCopyOfKeyMaterialIsWiped)
{
    RtpChannel *channel = Configured(R"({"userContextId": 1, "type": 1, "direction": 1})");
    {
        std::lock_guard<std::mutex> guard(g_wipedLock);
        g_wiped.clear();
    }
    // Installed after the channel is configured, so the wipes of that set-up are not recorded.
    RtpWipeSetSeamForTest(NoteWipe);
    const void *secCopy = nullptr;
    const void *airCopy = nullptr;
    OnServer([&] {
        std::unique_ptr<RtpParametersImpl> p = channel->CreateRtpParam();
        p->cryptoType = CRYPTO_SEC;
        p->secList = {Sec(9)};
        EXPECT_EQ(channel->UpdateCryptoInfoToRtpChannel(*p), 0);
        // The address of the channel's own list, taken while it exists; the list is replaced
        // below, and afterwards the pointer serves only to find its wipe.
        secCopy = channel->Params().secList.data();
        // The given set's own list goes with the set.
        const void *given = p->secList.data();
        // Destroying the set must wipe its list. The channel's copy lives in other storage and is
        // checked separately.
        p.reset();
        EXPECT_TRUE(WipedToZero(given, sizeof(RtpSecElement)));
        // Replacing the channel's copy wipes the old one.
        std::unique_ptr<RtpParametersImpl> air = channel->CreateRtpParam();
        air->cryptoType = CRYPTO_AIR;
        RtpAirKey key{};
        std::memset(key.key, 0x33, sizeof(key.key));
        key.keyLen = 32;
        air->airKeys = {key};
        EXPECT_EQ(channel->UpdateCryptoInfoToRtpChannel(*air), 0);
        EXPECT_EQ(air->airKeys[0].key[0], 0u) << "the given set's air key is overwritten once copied";
        airCopy = channel->Params().airKeys.data();
        EXPECT_EQ(channel->Params().airKeys[0].key[0], 0x33u) << "the channel keeps its copy";
    });
    EXPECT_TRUE(WipedToZero(secCopy, sizeof(RtpSecElement)));
    // The protection record was overwritten once sent (the client wipes its own message body).
    {
        std::lock_guard<std::mutex> guard(g_wipedLock);
        // Counts the zeroed regions that have exactly the size of the protection record. The SEC
        // and the air update each send one, hence at least two.
        size_t records = 0;
        for (const auto &w : g_wiped) {
            const bool zero = std::all_of(w.second.begin(), w.second.end(), [](uint8_t b) { return b == 0; });
            records += w.second.size() == sizeof(MediaProcessEncryptParam) && zero ? 1 : 0;
        }
        EXPECT_GE(records, 2u);
    }
    // The channel's copy goes with the channel.
    Close(channel);
    EXPECT_TRUE(WipedToZero(airCopy, sizeof(RtpAirKey)));
    // The hook is global; left in place it would go on recording the wipes of later tests.
    RtpWipeSetSeamForTest(nullptr);
}

TEST_F(ChannelDirectTest, AFailedFirstInitialisationIsNotRetried)
{
    // The fixture has already registered a manager, so that one is shut down and the peer cleared
    // first. The counts below then belong to the new manager alone.
    OnServer([&] { manager_->Shutdown(); });
    Peer().Clear();
    Peer().SetResult(MEDIAPROCESS_MSG_INITIALIZE, 1);
    manager_ = new RtpChannelManager();
    Parameters params(std::string("MCQueueServer"));
    OnServer([&] { Media::RegisterMedia(*manager_, params); });
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_INITIALIZE), 1u);
    EXPECT_TRUE(media_test::Log().Contains("MediaProcess init failed:0x1!"));
    EXPECT_EQ(RtpChannelManager::Registered(), manager_) << "registered all the same";
    // The thresholds follow the initialisation whatever its result.
    EXPECT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_LOG_THRESHOLD, 6));
    ASSERT_NE(Open(), nullptr) << "channels are still made";
    // Still one request after a channel was opened: neither registration nor the first channel
    // tries the initialisation again.
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_INITIALIZE), 1u);
    // The peer outlives this test, so the refusal is taken back for the tests that follow.
    Peer().SetResult(MEDIAPROCESS_MSG_INITIALIZE, 0);
}

TEST_F(ChannelDirectTest, DeregistrationClosesEveryChannel)
{
    Configured(R"({"userContextId": 1, "type": 0, "direction": 1})", 0x8400);
    Configured(R"({"userContextId": 1, "type": 0, "direction": 2})", 0x8500);
    ASSERT_EQ(Peer().Count(MEDIAPROCESS_MSG_ADD_STRM), 2u);
    // The media goes while its channels are open: each is closed and deleted first.
    open_.clear();
    OnServer([&] { Media::ForceRelease(static_cast<int>(kMediaChannelRtp)); });
    // The release has ended the manager and its channels; null makes TearDown leave them alone.
    manager_ = nullptr;
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_DEL_STRM), 2u);
    std::vector<uint32_t> freed;
    for (const PeerRequest &r : Peer().Requests(MEDIAPROCESS_MSG_FREE_QUEUE)) {
        freed.push_back(WordAt(r.body, 0));
    }
    // Searched for instead of comparing the whole list, because other queues, such as the buffer
    // pool, may be freed in the same shutdown.
    EXPECT_NE(std::find(freed.begin(), freed.end(), 0x8400u), freed.end());
    EXPECT_NE(std::find(freed.begin(), freed.end(), 0x8500u), freed.end());
    EXPECT_EQ(RtpChannelManager::Registered(), nullptr);
}

} // namespace
} // namespace rtp_test
