// The session of the layer task with the scripted "AUDIOCTRL": search, connection, heartbeats,
// expiry, master quit, subscriptions and event delivery. Ticks are posted by the test (the
// layer's own timer is off, see audio_env.cpp), so no test waits for 500 ms periods.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio_api_internal.h"
#include "scripted_audioctrl.h"
#include <dirent.h>
#include <fstream>
#include "vyra_test_wait.h"

namespace audtest {
namespace {

using vyra::test::WaitFor;

struct Call {
    uint32_t eventId;
    uint32_t priv;
    Bytes data;
};
std::mutex g_callsMu;
std::vector<Call> g_calls;

void Record(uint32_t eventId, uint32_t priv, void *data, size_t len)
{
    Call c{eventId, priv, {}};
    if (data != nullptr) {
        const auto *p = static_cast<const uint8_t *>(data);
        c.data.assign(p, p + len);
    }
    std::lock_guard<std::mutex> lock(g_callsMu);
    g_calls.push_back(c);
}
void Cb4(uint32_t e, uint32_t p, void *d) { Record(e, p, d, 4); }
void Cb16(uint32_t e, uint32_t p, void *d) { Record(e, p, d, 16); }

size_t CallsOf(uint32_t eventId)
{
    std::lock_guard<std::mutex> lock(g_callsMu);
    size_t n = 0;
    for (const Call &c : g_calls) {
        n += c.eventId == eventId ? 1u : 0u;
    }
    return n;
}
std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> lock(g_callsMu);
    return g_calls;
}

size_t ThreadsNamed(const std::string &name)
{
    size_t n = 0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return 0;
    }
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string text;
        n += std::getline(comm, text) && text == name ? 1u : 0u;
    }
    closedir(dir);
    return n;
}

// Every message before it in the layer's ring has been handled once its line appears.
void Barrier()
{
    static std::atomic<uint32_t> n{0};
    const uint32_t sub = 1000u + n.fetch_add(1);
    // A full ring (a test that floods the layer) refuses the barrier until it drains.
    ASSERT_TRUE(WaitFor([sub] { return AudioCtrl::SendLayer(7, static_cast<uint16_t>(sub), 0, 0, nullptr) == 0u; }));
    ASSERT_TRUE(WaitFor([] { return HasLine("Unsupport MSG[0X7]"); }));
    ClearLines();
}

class AudioLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioCtrl::Reset();
        ClearLines();
        {
            std::lock_guard<std::mutex> lock(g_callsMu);
            g_calls.clear();
        }
        ASSERT_EQ(VyraAudioClientInit(), 0u);
        ASSERT_TRUE(WaitFor([] { return AudGetLayerInfo()->isInitOk.load() == 1u; }));
    }
    void TearDown() override
    {
        (void)VyraAudioClientUninit();
        EXPECT_EQ(AudGetLayerInfo()->isInitOk.load(), 0u);
        SetFastSleep(false);
    }
    // One tick: the search, the answer, the connection.
    void Connect()
    {
        ASSERT_EQ(PostTick(), 0u);
        ASSERT_TRUE(WaitFor([] { return VyraAudioCheckReady() == 1u; }));
    }
    // One tick while connected: it ends with heartbeat number n.
    void TickConnected(size_t n)
    {
        ASSERT_EQ(PostTick(), 0u);
        ASSERT_TRUE(AudioCtrl::WaitCount(168, n)) << "heartbeat " << n;
    }
};

TEST_F(AudioLayer, SearchConnectHeartbeatAndDisconnectWithSessionIds)
{
    Connect();
    const Received whois = AudioCtrl::Of(169).at(0);
    EXPECT_EQ(whois.sendTask, "AUDLAYER");
    EXPECT_EQ(whois.recvTask, "AUDIOCTRL");
    EXPECT_EQ(whois.word, 0x00001310u);
    EXPECT_EQ(whois.body, ([] {
                  Bytes b = U32s({0});
                  const char name[16] = "sysctrl";
                  b.insert(b.end(), name, name + 16);
                  return b;
              }()));
    const Received conn = AudioCtrl::Of(170).at(0);
    ASSERT_EQ(conn.body.size(), 68u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(conn.body.data()) + 4), "sysctrl");
    EXPECT_EQ(Bytes(conn.body.begin() + 12, conn.body.end()), Bytes(56, 0));
    EXPECT_EQ(AudGetLayerInfo()->sessionId.load(), 1u);
    EXPECT_TRUE(WaitFor([] { return HasLine("Aud Layer Connect Ok. sId[1]"); }));
    EXPECT_TRUE(HasLine("Aud Layer Get Master[0x0] Ok."));

    TickConnected(1);
    const Received hb = AudioCtrl::Of(168).at(0);
    EXPECT_EQ(hb.param1, 1u);
    EXPECT_EQ(hb.param2, 0u);
    EXPECT_EQ(hb.dataLen, 0u);
    EXPECT_EQ(AudioCtrl::Count(169), 1u) << "no search while connected";

    // Shut-down tells the service; a new start is a new client with the next session id.
    ASSERT_EQ(VyraAudioClientUninit(), 0u);
    ASSERT_TRUE(AudioCtrl::WaitCount(171, 1));
    ASSERT_EQ(AudioCtrl::Count(172), 1u);
    EXPECT_EQ(AudioCtrl::Of(172).at(0).param1, 1u);
    EXPECT_EQ(AudioCtrl::Of(171).at(0).param1, 1u);
    EXPECT_EQ(VyraAudioCheckReady(), 0u);
    ASSERT_EQ(VyraAudioClientInit(), 0u);
    ASSERT_TRUE(WaitFor([] { return AudGetLayerInfo()->isInitOk.load() == 1u; }));
    Connect();
    EXPECT_EQ(AudGetLayerInfo()->sessionId.load(), 2u);
}

TEST_F(AudioLayer, SubscriptionBeforeConnectionIsSentAndStartNotifiedOncePerSession)
{
    ASSERT_EQ(VyraAudioSubscribeEvent(EVENT_AUD_SER_START, 1, Cb4, 7), 0u);
    EXPECT_TRUE(HasLine("save Subscribe Event[5] to history list, wait audio start."));
    EXPECT_EQ(LevelOf("save Subscribe Event[5]"), 2);
    Connect();
    ASSERT_TRUE(AudioCtrl::WaitCount(167, 1));
    EXPECT_EQ(AudioCtrl::Of(167).at(0).body, U32s({1, 5, 1}));
    ASSERT_TRUE(WaitFor([] { return CallsOf(5) >= 1u; }));
    // The service answers the subscription with its own start event: not delivered again.
    Barrier();
    Barrier();
    ASSERT_EQ(CallsOf(5), 1u);
    const Call c = Calls().at(0);
    EXPECT_EQ(c.priv, 7u);
    EXPECT_EQ(c.data, U32s({0}));
    AudioCtrl::Event(5, Bytes(16, 1));
    Barrier();
    EXPECT_EQ(CallsOf(5), 1u);

    uint8_t subscribed = 0;
    uint32_t priv = 0;
    ASSERT_EQ(VyraAudioQueryEvent(5, &subscribed, &priv), 0u);
    EXPECT_EQ(subscribed, 1u);
    EXPECT_EQ(priv, 7u);
}

TEST_F(AudioLayer, ExpiryAfterSilentTicksThenSearchAndResubscribe)
{
    ASSERT_EQ(VyraAudioSubscribeEvent(EVENT_AUD_SER_START, 1, Cb4, 1), 0u);
    ASSERT_EQ(VyraAudioSubscribeEvent(EVENT_ENC_BANDWIDTH, 1, Cb16, 2), 0u);
    Connect();
    ASSERT_TRUE(AudioCtrl::WaitCount(167, 2));
    ASSERT_TRUE(WaitFor([] { return CallsOf(5) == 1u; }));
    AudioCtrl::Heartbeat();
    Barrier();
    const size_t base = AudioCtrl::Count(168);
    for (size_t i = 1; i <= 31; ++i) {
        TickConnected(base + i);
    }
    Barrier();
    EXPECT_FALSE(HasLine("The connection expires."));
    EXPECT_EQ(VyraAudioCheckReady(), 1u);
    TickConnected(base + 32);
    ASSERT_TRUE(WaitFor([] { return HasLine("The connection expires. Try to reconnect.."); }));
    EXPECT_EQ(VyraAudioCheckReady(), 0u);
    EXPECT_EQ(AudioCtrl::Count(169), 1u);

    // The next tick searches again; the new session resubscribes both and starts again.
    Connect();
    EXPECT_EQ(AudioCtrl::Count(169), 2u);
    ASSERT_TRUE(AudioCtrl::WaitCount(167, 4));
    ASSERT_TRUE(WaitFor([] { return CallsOf(5) == 2u; }));
    EXPECT_TRUE(HasLine("Resubscribe to Events[EVENT_AUD_SER_START],ret = 0"));
    EXPECT_TRUE(HasLine("Resubscribe to Events[EVENT_ENC_BANDWIDTH],ret = 0"));

    // A heartbeat of the service keeps the session: 40 more ticks with one in the middle.
    AudioCtrl::Heartbeat();
    Barrier();
    const size_t now = AudioCtrl::Count(168);
    for (size_t i = 1; i <= 20; ++i) {
        TickConnected(now + i);
    }
    AudioCtrl::Heartbeat();
    for (size_t i = 21; i <= 40; ++i) {
        TickConnected(now + i);
    }
    EXPECT_EQ(VyraAudioCheckReady(), 1u);
}

TEST_F(AudioLayer, MasterQuitStopsTheSearchUntilInitAgain)
{
    Connect();
    AudioCtrl::MasterQuit();
    ASSERT_TRUE(WaitFor([] { return VyraAudioCheckReady() == 0u; }));
    EXPECT_EQ(AudGetLayerInfo()->masterCpuId.load(), 255u);
    EXPECT_EQ(AudGetLayerInfo()->sessionId.load(), 0u);
    ASSERT_EQ(PostTick(), 0u);
    ASSERT_EQ(PostTick(), 0u);
    Barrier();
    EXPECT_EQ(AudioCtrl::Count(169), 1u) << "no search after the master quit";
    EXPECT_EQ(VyraAudioClientInit(), 1u);
    EXPECT_TRUE(HasLine("layer Has Init."));
    Connect();
    EXPECT_EQ(AudioCtrl::Count(169), 2u);
}

TEST_F(AudioLayer, SecondInitCreatesNoSecondTask)
{
    // The thread names itself once it runs ("AUDIO_LAYER_THREAD", cut to 15 characters).
    ASSERT_TRUE(WaitFor([] { return ThreadsNamed("AUDIO_LAYER_THR") == 1u; }));
    EXPECT_EQ(VyraAudioClientInit(), 1u);
    EXPECT_TRUE(HasLine("layer Has Init."));
    EXPECT_EQ(ThreadsNamed("AUDIO_LAYER_THR"), 1u);
}

TEST_F(AudioLayer, ForeignSenderIsRefused)
{
    ASSERT_EQ(AudioCtrl::SendLayer(4, 0, 9, 0, nullptr, 1000u), 0u);
    ASSERT_TRUE(WaitFor([] { return HasLine("Permission deny! check uid[1000] failed for msgid[4] sender[sysctrl"); }));
    Barrier();
    EXPECT_EQ(VyraAudioCheckReady(), 0u);
    EXPECT_EQ(AudGetLayerInfo()->sessionId.load(), 0u);
}

TEST_F(AudioLayer, EventDeliveryAndRefusals)
{
    ASSERT_EQ(VyraAudioSubscribeEvent(EVENT_AUDIO_CAP, 1, Cb16, 33), 0u);
    Connect();
    ASSERT_TRUE(WaitFor([] { return AudioCtrl::Subscribed(EVENT_AUDIO_CAP); }));
    Bytes cap(16);
    for (size_t i = 0; i < cap.size(); ++i) {
        cap[i] = static_cast<uint8_t>(i + 1);
    }
    AudioCtrl::Event(EVENT_AUDIO_CAP, cap);
    ASSERT_TRUE(WaitFor([] { return CallsOf(EVENT_AUDIO_CAP) == 1u; }));
    for (const Call &c : Calls()) {
        if (c.eventId == EVENT_AUDIO_CAP) {
            EXPECT_EQ(c.priv, 33u);
            EXPECT_EQ(c.data, cap);
        }
    }
    // Dropped: an id past the table, an event nobody subscribed.
    const Bytes some(4, 0);
    ASSERT_EQ(AudioCtrl::SendLayer(1, 24, 0, 0, &some), 0u);
    ASSERT_EQ(AudioCtrl::SendLayer(1, EVENT_HOWLING, 0, 0, &some), 0u);
    ASSERT_TRUE(WaitFor([] { return HasLine("No Subscribe, Handle Event[0xe] Failed!"); }));
    EXPECT_TRUE(HasLine("Invalid Event[0x18], Handle Failed!"));
    // Subscribe argument checks.
    EXPECT_EQ(VyraAudioSubscribeEvent(24, 1, Cb4, 0), 1u);
    EXPECT_TRUE(HasLine("Invalid Event ID[0x18], Subscribe Failed."));
    EXPECT_EQ(VyraAudioSubscribeEvent(3, 1, nullptr, 0), 1u);
    EXPECT_TRUE(HasLine("Invalid Event Callback, Subscribe Event[0x3] Failed."));
    EXPECT_EQ(VyraAudioSubscribeEvent(3, 0, nullptr, 0), 0u) << "unsubscribe needs no callback";
    ASSERT_TRUE(WaitFor([] { return HasLine("reg[0] Event[0x3] ok."); }));
    // Unsubscribing stops delivery.
    ASSERT_EQ(VyraAudioSubscribeEvent(EVENT_AUDIO_CAP, 0, nullptr, 0), 0u);
    ASSERT_TRUE(WaitFor([] { return HasLine("reg[0] Event[0xd] ok."); }));
    ASSERT_EQ(AudioCtrl::SendLayer(1, EVENT_AUDIO_CAP, 0, 0, &cap), 0u);
    Barrier();
    EXPECT_EQ(CallsOf(EVENT_AUDIO_CAP), 1u);
    // Unknown layer ids.
    ASSERT_EQ(AudioCtrl::SendLayer(0x107, 0, 0, 0, nullptr), 0u);
    ASSERT_TRUE(WaitFor([] { return HasLine("Unsupport MSG[0X107]"); }));
    // A search answer without its 20 bytes is not taken; plain parameters that look like an
    // address and a length are never read as a data block.
    ASSERT_EQ(AudioCtrl::SendLayer(6, 0, 0, 0, nullptr), 0u);
    ASSERT_EQ(AudioCtrl::SendLayer(6, 0, 0x800000u, 20, nullptr), 0u);
    ASSERT_EQ(AudioCtrl::SendLayer(0, 0, 0x800000u, 32, nullptr), 0u);
    Barrier();
    EXPECT_EQ(AudioCtrl::Count(170), 1u) << "no connect request from a plain answer";
}

TEST_F(AudioLayer, QueryAndCancelNeedTheSession)
{
    uint8_t subscribed = 9;
    uint32_t priv = 9;
    EXPECT_EQ(VyraAudioQueryEvent(5, &subscribed, &priv), 1u);
    EXPECT_TRUE(HasLine("audio layer not init, Subscribe Event[0x5] Failed."));
    EXPECT_EQ(VyraAudioQueryEvent(5, nullptr, &priv), 1u);
    EXPECT_EQ(VyraAudioQueryEvent(5, &subscribed, nullptr), 1u);

    // Cancel while not connected: history cleared, 1; nothing is resubscribed on connection.
    ASSERT_EQ(VyraAudioSubscribeEvent(EVENT_IO_VOL, 1, Cb4, 0), 0u);
    EXPECT_EQ(VyraAudioCancelAllEvent(), 1u);
    EXPECT_TRUE(HasLine("audio layer not init, Cancel Event Failed."));
    Connect();
    Barrier();
    EXPECT_EQ(AudioCtrl::Count(167), 0u);

    ASSERT_EQ(VyraAudioSubscribeEvent(EVENT_IO_VOL, 1, Cb4, 5), 0u);
    ASSERT_TRUE(AudioCtrl::WaitCount(167, 1));
    ASSERT_TRUE(WaitFor([] {
        uint8_t s = 0;
        uint32_t p = 0;
        return VyraAudioQueryEvent(EVENT_IO_VOL, &s, &p) == 0u && s == 1u && p == 5u;
    }));
    EXPECT_EQ(VyraAudioCancelAllEvent(), 0u);
    ASSERT_TRUE(AudioCtrl::WaitCount(172, 1));
    EXPECT_EQ(AudioCtrl::Of(172).at(0).param1, 1u);
    ASSERT_EQ(VyraAudioQueryEvent(EVENT_IO_VOL, &subscribed, &priv), 0u);
    EXPECT_EQ(subscribed, 0u);
}

TEST_F(AudioLayer, WaitForClientReadyCountsItsChecks)
{
    SetFastSleep(true);
    EXPECT_EQ(VyraAudioWaitForClientReady(), 1u);
    const std::vector<uint32_t> sleeps = Sleeps();
    EXPECT_EQ(sleeps.size(), 301u);
    EXPECT_EQ(sleeps.front(), 10u);
    EXPECT_TRUE(HasLine("[sysctrl] client check ready timeout!!, isInitOk[1], isConnectOk[0]"));
    Connect();
    SetFastSleep(true);
    EXPECT_EQ(VyraAudioWaitForClientReady(), 0u);
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_TRUE(HasLine("VyraAudioWaitForClientReady succeed"));
}

// Callers subscribing and querying on their threads while the layer thread resubscribes,
// delivers events and expires: the lists and flags are shared (run under TSan too).
TEST_F(AudioLayer, CallersAndLayerThreadShareTheLists)
{
    Connect();
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (uint32_t t = 0; t < 3; ++t) {
        callers.emplace_back([t, &stop] {
            uint32_t i = 0;
            // Paced: the layer's ring holds 512 messages and a flood would only fill it.
            while (!stop.load() && i < 300u) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const uint32_t ev = (t * 7u + i++) % 20u;
                (void)VyraAudioSubscribeEvent(ev, static_cast<uint8_t>(i & 1u), Cb16, i);
                uint8_t s = 0;
                uint32_t p = 0;
                (void)VyraAudioQueryEvent(ev, &s, &p);
                (void)VyraAudioCheckReady();
            }
        });
    }
    const Bytes data(16, 9);
    for (int round = 0; round < 30; ++round) {
        for (uint32_t ev = 0; ev < 20; ++ev) {
            AudioCtrl::Event(ev, data);
        }
        (void)PostTick();
        if (round % 10 == 9) {
            AudioCtrl::Heartbeat();
        }
    }
    stop.store(true);
    for (std::thread &t : callers) {
        t.join();
    }
    Barrier();
    EXPECT_EQ(VyraAudioCheckReady(), 1u);
}

TEST(AudioLayerTimer, TheLayerTimerPostsTheTicks)
{
    AudioCtrl::Reset();
    ClearLines();
    AudLayerSeamSetTimerTicks(1);
    ASSERT_EQ(VyraAudioClientInit(), 0u);
    ASSERT_TRUE(WaitFor([] { return HasLine("create Timer ret:"); }));
    AudLayerSeamSetTimerTicks(0);
    EXPECT_TRUE(HasLine("create Timer ret:0.")) << Lines().back();
    EXPECT_TRUE(WaitFor([] { return VyraAudioCheckReady() == 1u; }, 20000));
    EXPECT_TRUE(AudioCtrl::WaitCount(168, 2, 20000)) << "heartbeats follow on their own";
    ASSERT_EQ(VyraAudioClientUninit(), 0u);
    EXPECT_EQ(VyraAudioClientUninit(), 1u);
    EXPECT_TRUE(HasLine("Audio Layer Not Create."));
}

}  // namespace
}  // namespace audtest
