// The audio binding: each audio event reaches the operation of the microphone manager, the
// speaker manager or the audio encoder that its table names, with its data untouched; the
// subscriptions go to the real audio client, and the stand-in audio service on the real bus
// sends its events through that client to the server thread.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "audio_codec_interface.h"
#include "media.h"
#include "media_audio_server.h"
#include "media_init_module.h"
#include "mic_manager_interface.h"
#include "media_video_server.h"
#include "port_env.h"
#include "scripted_audioctrl.h"
#include "service_env.h"
#include "speaker_manager_interface.h"
#include "vyra_audio_api.h"
#include "vyra_test_wait.h"

using port_test::Log;

namespace {

// What the test media were called with. The handlers run on the server thread when the events
// come through the audio client, so the record is locked and notes the thread of each call.
struct Calls {
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<uint32_t> words;   // the first data word of each call (0 without data)
    std::vector<std::thread::id> threads;
};
Calls &C()
{
    static Calls *c = new Calls;
    return *c;
}
// The data the handlers are expected to pass on: called directly, the very block (g_data);
// through the audio client, which hands on the bus's copy, a block of the same bytes.
const void *g_data = nullptr;
std::vector<uint8_t> g_bytes;
bool g_compareBytes = false;

void Push(const std::string &call, uint32_t word)
{
    std::lock_guard<std::mutex> guard(C().lock);
    C().calls.push_back(call);
    C().words.push_back(word);
    C().threads.push_back(std::this_thread::get_id());
}

void Note(const std::string &call, const void *data)
{
    bool same = data == g_data;
    if (g_compareBytes) {
        same = g_bytes.empty() ? data == nullptr
                               : data != nullptr && std::memcmp(data, g_bytes.data(), g_bytes.size()) == 0;
    }
    uint32_t word = 0;
    if (data != nullptr) {
        std::memcpy(&word, data, sizeof(word));
    }
    Push(call + (same ? "" : " (other data)"), word);
}

// The threads of every call taken so far.
std::vector<std::thread::id> g_takenThreads;

std::vector<std::string> TakeCalls()
{
    std::lock_guard<std::mutex> guard(C().lock);
    g_takenThreads.insert(g_takenThreads.end(), C().threads.begin(), C().threads.end());
    std::vector<std::string> out;
    out.swap(C().calls);
    C().words.clear();
    C().threads.clear();
    return out;
}

size_t CallCount()
{
    std::lock_guard<std::mutex> guard(C().lock);
    return C().calls.size();
}

class Mic : public Media, public MicManagerInterface {
public:
    Mic() : Media(static_cast<int>(kDeviceMic), "mic_test") {}
    void *Interfaces() override { return static_cast<MicManagerInterface *>(this); }
    int GetMicrophoneInfo(uint32_t, MicInfo &) override { return 0; }
    void GetDeviceIds(std::vector<uint32_t> &) override {}
    std::string SerializeInfo(uint32_t) override { return ""; }
    bool IsMicMute() override { return false; }
    int SetMicMute(uint32_t, uint8_t) override { return 0; }
    int SetVolume(uint32_t) override { return 0; }
    int LocalLoop(uint32_t) override { return 0; }
    void NotifyEvent(uint32_t kind, const void *data) override { Note("mic event " + std::to_string(kind), data); }
    void RecvAudPortState(uint32_t id, const void *data) override { Note("mic port " + std::to_string(id), data); }
    void RecvMuteDetection(uint32_t id, const void *data) override { Note("mic mute " + std::to_string(id), data); }
    void RecvHowling(uint32_t id, const void *data) override { Note("mic howling " + std::to_string(id), data); }
    int32_t GetPortIdByName(const std::string &) override { return 0; }
    int32_t GetVirtualMicPortId(uint32_t) override { return 0; }
    void BusinessNotifyEvent(uint32_t id, const void *data) override { Note("mic business " + std::to_string(id), data); }
    void AcousticBaffleNotify(uint32_t id, const void *data) override { Note("mic baffle " + std::to_string(id), data); }
    void OnCallStatusChange(uint32_t) override {}
    uint32_t GetAudioSupportCap(uint32_t) override { return 0; }
    int SwitchSonnex(uint32_t, uint32_t, uint8_t) override { return 0; }
    int EnableDevice(uint32_t, uint8_t) override { return 0; }
    int ActivateDevice(uint32_t, uint8_t) override { return 0; }
    int ActivateDevice(const std::string &, uint8_t) override { return 0; }
    int SelectMic(uint32_t) override { return 0; }
    int32_t GetSelectedDeviceId() override { return -1; }
    std::vector<MicInfo> GetMicInfoByType(uint32_t) override { return {}; }
    void RefreshAudioCapbility(uint32_t, uint8_t) override {}
    void SetProjectionCode(const std::string &) override {}
    void AudioProjectionFindNotify(uint32_t id, const char *code) override
    {
        Note("mic projection " + std::to_string(id), code);
    }
    void ReloadMicInfo() override { Note("mic reload", g_data); }
    int SetAudioCallback(uint32_t, uint32_t, uint32_t, uint32_t, MicAudioCallback) override { return 0; }
    void ConnectToAndroid(const std::string &, uint8_t) override {}
    int SetEnableWakeRecord(uint32_t, uint32_t) override { return 0; }
    void WakeUpEventNotify(uint32_t id, const void *data) override { Note("mic wake " + std::to_string(id), data); }
};

class Speaker : public Media, public SpeakerManagerInterface {
public:
    Speaker() : Media(static_cast<int>(kDeviceSpeaker), "speaker_test") {}
    void *Interfaces() override { return static_cast<SpeakerManagerInterface *>(this); }
    int32_t GetSpeakerInfo(uint32_t, SpeakerInfo &) override { return 0; }
    const std::map<uint32_t, SpeakerInfo> &GetSpeakerInfoMap() override { return infos; }
    void GetSpeakerIds(std::vector<uint32_t> &) override {}
    std::string SerializeInfo(uint32_t) override { return ""; }
    int32_t PlayCompound(int32_t, int32_t, const std::string &) override { return 0; }
    int32_t StopCompound() override { return 0; }
    int32_t SetSpeakerMute(uint32_t, bool, bool) override { return 0; }
    int32_t SetVolume(int32_t, uint32_t) override { return 0; }
    int32_t SetAudioAuxEnable(int32_t, int32_t, int32_t) override { return 0; }
    void RecvAudPortState(uint32_t id, const AudPortState &state) override
    {
        Note("speaker port " + std::to_string(id), &state);
    }
    void OnAudioEvent(uint32_t type, const void *data) override { Note("speaker event " + std::to_string(type), data); }
    int32_t GetDiagnoseStatus() override { return 0; }
    int32_t OnAudioEngineConnect(const AudLinkInfo &link) override
    {
        Note("speaker link", &link);
        return 0;
    }
    int32_t GetPortIdByName(const std::string &) override { return 0; }
    void LoadAudio() override {}
    int32_t EnableDevice(uint32_t, bool) override { return 0; }
    int32_t ActivateDevice(uint32_t, bool) override { return 0; }
    int32_t SelectSpeaker(uint32_t) override { return 0; }
    int32_t GetSelectedDeviceId() override { return -1; }
    void SwitchSubmixSources(const std::set<uint32_t> &, bool) override {}
    void SwitchSubmixSource(uint32_t, bool) override {}
    int32_t GetSpeakerModeInfoList(std::vector<SpeakerModeInfo> &) override { return 0; }
    int32_t SetSpeakeOutputMode(int32_t, int32_t) override { return 0; }
    void OnAudioServerStart() override { Note("speaker start", g_data); }
    int32_t GetChrStatistics(AudioDevParam &) override { return 0; }
    std::map<uint32_t, SpeakerInfo> infos;
};

class Encoder : public Media, public AudioCodecManagerInterface {
public:
    Encoder() : Media(static_cast<int>(kMediaAudioEnc), "aenc_test") {}
    void *Interfaces() override { return static_cast<AudioCodecManagerInterface *>(this); }
    int GetCapabilty(std::vector<std::unique_ptr<Parameters>> &, uint32_t &) override { return 0; }
    void NotifyBandwidth(uint32_t channel, int32_t value) override
    {
        Push("bandwidth " + std::to_string(channel) + " " + std::to_string(value), channel);
    }
    void SetExtraDelay(int32_t) override {}
};

class AudioEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port_test::Prepare();
        (void)TakeCalls();
    }
    void TearDown() override
    {
        for (int type : {static_cast<int>(kDeviceMic), static_cast<int>(kDeviceSpeaker), static_cast<int>(kMediaAudioEnc)}) {
            Media *media = Media::GetRegisterMedia(type);
            if (media != nullptr) {
                media->Shutdown();
            }
        }
    }
    static void AddAll()
    {
        Media::RegisterMedia(*new Mic(), Parameters());
        Media::RegisterMedia(*new Speaker(), Parameters());
        Media::RegisterMedia(*new Encoder(), Parameters());
    }
    static std::vector<std::string> Raise(uint32_t id, std::vector<uint8_t> data)
    {
        (void)TakeCalls();
        g_data = data.empty() ? nullptr : data.data();
        OnAudioCallBack(id, 0, data.empty() ? nullptr : data.data());
        return TakeCalls();
    }
    static bool Logged(const std::string &text) { return Log().Contains(text); }
};

std::vector<uint8_t> Words(uint32_t a, uint32_t b)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &a, 4);
    std::memcpy(bytes.data() + 4, &b, 4);
    return bytes;
}

} // namespace

namespace {
// Each audio event with its data and the calls it makes on the test media (event 5, the audio
// service's start, takes no data).
struct Case {
    uint32_t id;
    std::vector<uint8_t> data;
    std::vector<std::string> calls;
};
std::vector<Case> EventTable()
{
    using V = std::vector<std::string>;
    const std::vector<uint8_t> port = Words(0xAA000001, 1);
    return {
        {0, port, V{"mic event 0", "speaker event 0"}},
        {1, port, V{"mic port 1"}},
        {2, Words(0xBB000002, 0), V{"speaker port 2"}},
        {3, Words(4, 640), V{"bandwidth 4 640"}},
        {5, {}, V{"mic reload", "speaker start"}},
        {9, Words(1, 0), V{"speaker event 6"}},
        {10, port, V{"speaker link"}},
        {11, port, V{"mic mute 11"}},
        {12, port, V{"mic baffle 12"}},
        {13, port, V{"mic business 13"}},
        {14, port, V{"mic howling 14"}},
        {15, port, V{"mic event 1"}},
        {16, port, V{"speaker event 1"}},
        {17, port, V{"mic event 2"}},
        {18, port, V{"speaker event 2"}},
        {19, {1, 1, 0, 0, 7, 0, 0, 0xAA}, V{"mic event 3"}},
        {19, {0, 1, 0, 0, 7, 0, 0, 0xBB}, V{"speaker event 3"}},
        {20, port, V{"speaker event 4"}},
        {21, {'c', 'o', 'd', 'e', 0}, V{"mic projection 21"}},
        {22, port, V{"speaker event 5"}},
        {23, port, V{"mic wake 23"}},
    };
}
} // namespace

TEST_F(AudioEventsTest, EachEventReachesTheOperationOfItsTable)
{
    AddAll();
    const std::vector<uint8_t> port = Words(0xAA000001, 1);
    for (const Case &c : EventTable()) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Raise(c.id, c.data), c.calls);
    }
    EXPECT_TRUE(Logged("3|AudPortInStateNotify|recv VYRA_AUD_EVENT_INPUT_STATUS, portId 0xaa000001, state 1"));
    EXPECT_TRUE(Logged("3|AudioBandwidthNotify|recv channel 4 bandwidth 640 "));
    EXPECT_TRUE(Logged("3|AudioDeviceListChangeNotify|recv VYRA_AUD_EVENT_DEV_LISTS_CHANGE, portId[0xaa000007], bIn[1] bAdd[1]"));
    EXPECT_TRUE(Logged("3|AudioInDeviceDefaultChangeNotify|mic default dev change, port[0xaa000001]"));

    EXPECT_TRUE(Raise(7, port).empty());
    EXPECT_TRUE(Logged("1|OnAudioCallBack|eventId = 7 not found "));
    // Events whose data the handlers read are refused without it.
    for (uint32_t id : {1u, 2u, 3u, 9u, 10u, 17u, 18u, 19u}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Raise(id, {}).empty());
    }
    EXPECT_TRUE(Logged("3|AudPortInStateNotify|eventData is null"));
    EXPECT_TRUE(Logged("1|AudioTtsEndNotify|event data is nullptr!"));
    EXPECT_TRUE(Logged("1|AudioInDeviceDefaultChangeNotify|eventData is nullptr"));
}

TEST_F(AudioEventsTest, MissingManagersAreLoggedAndSkipped)
{
    const std::vector<uint8_t> port = Words(1, 1);
    EXPECT_TRUE(Raise(5, {}).empty());
    EXPECT_TRUE(Logged("1|AudioServerStart|micInterface is null!"));
    EXPECT_FALSE(Logged("speakerInterface is null!"));
    Raise(2, port);
    EXPECT_TRUE(Logged("1|AudPortOutStateNotify|no speaker media!"));
    Raise(1, port);
    EXPECT_TRUE(Logged("3|AudPortInStateNotify|mic interface is null"));
    Raise(3, port);
    EXPECT_TRUE(Logged("1|AudioBandwidthNotify|get codec interface failed"));
    Raise(12, port);
    EXPECT_TRUE(Logged("1|AudioAcousticBaffleNotify|MicManagerInterface is null!"));
    Raise(19, port);
    EXPECT_TRUE(Logged("1|AudioDeviceListChangeNotify|micInterface is nullptr!"));
    Raise(9, port);
    EXPECT_TRUE(Logged("1|AudioTtsEndNotify|speakerInterface is nullptr!"));
    Media::RegisterMedia(*new Mic(), Parameters());
    EXPECT_EQ(Raise(5, {}), std::vector<std::string>{"mic reload"});
    EXPECT_TRUE(Logged("1|AudioServerStart|speakerInterface is null!"));
}

TEST_F(AudioEventsTest, TheAudioClientTakesEverySubscription)
{
    // Without a queue server name nothing is bound.
    InitAudioServer();
    EXPECT_TRUE(Logged("1|InitAudioServer|Audio init, shmServer is null!"));
    EXPECT_FALSE(Logged("Init audio client end"));
    // The real client keeps the subscriptions until its service connects; none is refused.
    SubscribeAudioEvent();
    EXPECT_FALSE(Logged("Subscribe audio event index"));
    EXPECT_EQ(MediaAudioEventIds(),
              (std::vector<uint32_t>{0, 1, 2, 10, 11, 12, 13, 3, 5, 15, 16, 17, 18, 19, 14, 20, 21, 22, 23, 9}));
    (void)VyraAudioCancelAllEvent();
}

namespace {
// The one event whose subscription the client refuses in a test (none: beyond the ids).
uint32_t g_refused = 0xFFFFFFFFu;
uint32_t SubscribeAllButRefused(uint32_t id, uint8_t subscribe, void (*callback)(uint32_t, uint32_t, void *),
                                uint32_t userData)
{
    return id == g_refused ? 7u : VyraAudioSubscribeEvent(id, subscribe, callback, userData);
}

// The audio client of the program bound to the stand-in audio service, with the test media
// registered before the first event can arrive.
class AudioThroughTheClient : public AudioEventsTest {
protected:
    void SetUp() override
    {
        AudioEventsTest::SetUp();
        static const bool started = [] {
            audtest::AudioCtrl::Start();
            return true;
        }();
        (void)started;
        audtest::AudioCtrl::Reset();
        g_compareBytes = true;
        g_data = nullptr;
        g_bytes.clear();
        AddAll();
        SetQueueServerName("MC");
        InitAudioServer();
        // The client finds the service on its own timer, connects and subscribes what it kept.
        ASSERT_TRUE(vyra::test::WaitFor(
            [] {
                for (uint32_t id : MediaAudioEventIds()) {
                    if (id != g_refused && !audtest::AudioCtrl::Subscribed(id)) {
                        return false;
                    }
                }
                return true;
            },
            30000));
    }
    void TearDown() override
    {
        // Ends the client's task: no event reaches the media while they are released.
        (void)VyraAudioClientUninit();
        SetQueueServerName("");
        g_compareBytes = false;
        AudioEventsTest::TearDown();
    }
    // Everything the handlers did up to a marker event sent after whatever the test sent: the
    // events keep their order, so nothing of the earlier ones is still to come.
    // The marker carries a port word no test event uses, so a test's own event 14 is never
    // taken for it.
    static constexpr uint32_t kMarkerPort = 0x4D41524B;
    static std::vector<std::string> CallsUpToMarker()
    {
        const size_t before = CallCount();
        audtest::AudioCtrl::Event(14, Words(kMarkerPort, 0));
        EXPECT_TRUE(vyra::test::WaitFor(
            [before] {
                std::lock_guard<std::mutex> guard(C().lock);
                return C().calls.size() > before && C().calls.back().rfind("mic howling 14", 0) == 0 &&
                       C().words.back() == kMarkerPort;
            },
            20000));
        std::vector<std::string> calls = TakeCalls();
        if (!calls.empty()) {
            calls.pop_back();
        }
        return calls;
    }
};
} // namespace

TEST_F(AudioThroughTheClient, TheServiceStartReachesBothManagersOncePerBinding)
{
    // Announced by the client once it is connected; the service's own start event after it is
    // not handed on a second time.
    ASSERT_TRUE(vyra::test::WaitFor([] { return CallCount() >= 2u; }, 20000));
    EXPECT_EQ(CallsUpToMarker(), (std::vector<std::string>{"mic reload", "speaker start"}));
    EXPECT_TRUE(Logged("3|AudioServerStart|AudioServerStart"));
    EXPECT_TRUE(Logged("3|InitAudioServer|Init audio client end"));
}

TEST_F(AudioThroughTheClient, EachEventOfTheServiceReachesItsOperationOnTheServerThread)
{
    ASSERT_TRUE(vyra::test::WaitFor([] { return CallCount() >= 2u; }, 20000));
    (void)CallsUpToMarker();
    g_takenThreads.clear();
    for (const Case &c : EventTable()) {
        if (c.id == 5u) {
            continue; // the service's start, above
        }
        SCOPED_TRACE(c.id);
        g_bytes = c.data;
        audtest::AudioCtrl::Event(c.id, c.data);
        EXPECT_EQ(CallsUpToMarker(), c.calls);
    }
    EXPECT_TRUE(Logged("3|AudioDeviceListChangeNotify|recv VYRA_AUD_EVENT_DEV_LISTS_CHANGE, portId[0xbb000007], bIn[0] bAdd[1]"));
    EXPECT_TRUE(Logged("3|AudioBandwidthNotify|recv channel 4 bandwidth 640 "));
    // Every call, the markers' too.
    EXPECT_GE(g_takenThreads.size(), 2u * (EventTable().size() - 1u));
    for (const std::thread::id &t : g_takenThreads) {
        EXPECT_EQ(t, svc::ServerThread());
    }
}

TEST_F(AudioThroughTheClient, EventsKeepTheirOrderOnTheServerThread)
{
    ASSERT_TRUE(vyra::test::WaitFor([] { return CallCount() >= 2u; }, 20000));
    (void)CallsUpToMarker();
    g_compareBytes = false;
    // In rounds well below the depth of the client's queue.
    constexpr uint32_t kRounds = 5, kPerRound = 200;
    for (uint32_t round = 0; round < kRounds; ++round) {
        for (uint32_t i = 0; i < kPerRound; ++i) {
            const uint32_t n = round * kPerRound + i;
            audtest::AudioCtrl::Event(n % 2u == 0u ? 15u : 16u, Words(n, 0));
        }
        ASSERT_TRUE(vyra::test::WaitFor([&] { return CallCount() >= (round + 1u) * kPerRound; }, 20000)) << round;
    }
    std::lock_guard<std::mutex> guard(C().lock);
    ASSERT_EQ(C().calls.size(), kRounds * kPerRound);
    for (uint32_t n = 0; n < kRounds * kPerRound; ++n) {
        ASSERT_EQ(C().words[n], n);
        ASSERT_EQ(C().calls[n].rfind(n % 2u == 0u ? "mic event 1" : "speaker event 1", 0), 0u) << n;
        ASSERT_EQ(C().threads[n], svc::ServerThread()) << n;
    }
}

namespace {
class AudioSubscriptionRefused : public AudioThroughTheClient {
protected:
    void SetUp() override
    {
        g_refused = 10;
        MediaAudioSetSubscribeForTest(SubscribeAllButRefused);
        AudioThroughTheClient::SetUp();
    }
    void TearDown() override
    {
        MediaAudioSetSubscribeForTest(nullptr);
        g_refused = 0xFFFFFFFFu;
        AudioThroughTheClient::TearDown();
    }
};
} // namespace

TEST_F(AudioSubscriptionRefused, TheEventsAfterARefusedSubscriptionAreStillSubscribed)
{
    // The set-up saw every other event subscribed at the service, those after 10 in the list too.
    EXPECT_TRUE(Logged("1|SubscribeAudioEvent|Subscribe audio event index:10 failed:7!"));
    EXPECT_FALSE(audtest::AudioCtrl::Subscribed(10));
    EXPECT_TRUE(Logged("3|InitAudioServer|Init audio client end"));
    // And their events still come through.
    ASSERT_TRUE(vyra::test::WaitFor([] { return CallCount() >= 2u; }, 20000));
    (void)CallsUpToMarker();
    g_bytes = Words(0xAA000003, 2);
    audtest::AudioCtrl::Event(23, g_bytes);
    EXPECT_EQ(CallsUpToMarker(), std::vector<std::string>{"mic wake 23"});
}
