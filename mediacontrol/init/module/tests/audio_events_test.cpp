// The audio binding: each audio event reaches the operation of the microphone manager, the
// speaker manager or the audio encoder that its table names, with its data untouched; the
// subscriptions go to the real audio client.
#include <gtest/gtest.h>

#include <cstring>

#include "audio_codec_interface.h"
#include "media.h"
#include "media_audio_server.h"
#include "media_init_module.h"
#include "mic_manager_interface.h"
#include "port_env.h"
#include "speaker_manager_interface.h"
#include "vyra_audio_api.h"

using port_test::Log;

namespace {

std::vector<std::string> g_calls;
const void *g_data = nullptr;

void Note(const std::string &call, const void *data)
{
    g_calls.push_back(call + (data == g_data ? "" : " (other data)"));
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
        g_calls.push_back("bandwidth " + std::to_string(channel) + " " + std::to_string(value));
    }
    void SetExtraDelay(int32_t) override {}
};

class AudioEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port_test::Prepare();
        g_calls.clear();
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
        g_calls.clear();
        g_data = data.empty() ? nullptr : data.data();
        OnAudioCallBack(id, 0, data.empty() ? nullptr : data.data());
        return g_calls;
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

TEST_F(AudioEventsTest, EachEventReachesTheOperationOfItsTable)
{
    AddAll();
    using V = std::vector<std::string>;
    const std::vector<uint8_t> port = Words(0xAA000001, 1);
    struct Case {
        uint32_t id;
        std::vector<uint8_t> data;
        V calls;
    };
    const Case cases[] = {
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
    for (const Case &c : cases) {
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
