// The prompt sounds: loading the catalogue, the key-tone and speaker-test rules (a video input's
// plug event among them), user sound files, the end events, and the sound files the build makes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "media_device_in.h"
#include "media_json.h"
#include "speaker_env.h"
#include "speaker_sounds.h"
#include "vyra_audio_msg.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_wait.h"
#include "vyra_video_interface.h"

namespace spk_test {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

class SpeakerCompound : public SpeakerTest {
protected:
    static int32_t Play(int32_t id, int32_t type = 0, const std::string &path = "")
    {
        int32_t result = 0;
        OnServer([&] { result = Spk().PlayCompound(id, type, path); });
        return result;
    }
};

TEST_F(SpeakerCompound, TheCatalogueLoadsFromTheConfigurationFolderWithSlashesOnly)
{
    // A folder whose sound paths just fit in the load record, but for the one longest name
    // (the customisation client keeps the folder with '/' separators already).
    std::string dir = std::string(VyraOmCustUtilGetCfgPath()) + "/";
    dir += std::string(229 - dir.size(), 'd');
    std::filesystem::create_directories(dir);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(dir.c_str(), static_cast<uint32_t>(dir.size())), 0u);
    ASSERT_EQ(std::string(VyraOmCustUtilGetCfgPath()), dir);
    OnServer([] { Spk().LoadAudio(); });
    const std::string cfg = CfgDir();
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    (void)Posted(AUD_SER_MSG_FLASH_DATA);
    const std::vector<audtest::Received> loads = Requests(AUD_SER_MSG_FLASH_DATA);
    ASSERT_EQ(loads.size(), 26u);
    EXPECT_TRUE(Logged("1|LoadAudio|filePath is too long"));
    const std::string base = dir + "/audio/raw/";
    size_t next = 0;
    for (const speaker_sounds::BuiltIn &entry : speaker_sounds::kBuiltIns) {
        if (std::strcmp(entry.file, "capture_hint.wav") == 0) {
            continue;
        }
        SCOPED_TRACE(entry.file);
        const audtest::Received &r = loads[next++];
        ASSERT_EQ(r.body.size(), 260u);
        uint32_t id = 0;
        std::memcpy(&id, r.body.data(), 4);
        EXPECT_EQ(id, entry.id);
        const std::string path(reinterpret_cast<const char *>(r.body.data() + 4));
        EXPECT_EQ(path, base + entry.file);
        for (size_t i = 4 + path.size(); i < 260; ++i) {
            ASSERT_EQ(r.body[i], 0) << i;
        }
    }
}

TEST_F(SpeakerCompound, KeyTonesAreBlockedByTheModeAndByTheSpeakerTest)
{
    struct Case {
        const char *mode;
        bool testing;
        int32_t id;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"1", false, 2, 0},  {"1", false, 24, 0}, {"0", false, 2, -1}, {"0", false, 24, 0},
        {"1", true, 2, -1},  {"1", true, 24, -1}, {"0", true, 24, -1}, {"0", false, 15, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.id) + (c.testing ? " testing" : ""));
        SetConfig("MEDIACTRL.KEYTONEMODE", c.mode);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return MediaConfigGetValue("MEDIACTRL.KEYTONEMODE") == c.mode; }));
        if (c.testing) {
            ASSERT_EQ(Play(23), 0);
        }
        ClearLog();
        (void)Posted(AUD_SER_MSG_PLAY_COMPOUND);
        ClearRequests();
        EXPECT_EQ(Play(c.id), c.result);
        EXPECT_EQ(Logged("1|PlayCompound|play [" + std::to_string(c.id) + "] is blocked by audio test"), c.result != 0);
        EXPECT_EQ(Posted(AUD_SER_MSG_PLAY_COMPOUND).size(), c.result == 0 ? 1u : 0u);
        OnServer([] { (void)Spk().StopCompound(); });
    }
    SetConfig("MEDIACTRL.KEYTONEMODE", "1");
}

TEST_F(SpeakerCompound, TheSpeakerTestIsTheDiagnoseStatusUntilAnotherSoundOrAStop)
{
    Observer speaker(SpeakerNotify::kSpeakerKind);
    speaker.Listen(SpeakerMedia(), {false, 0, 0});
    // 23 then 15: the test stops first, the ring plays, the status ends.
    EXPECT_EQ(Play(23, 1), 0);
    int32_t status = 0;
    OnServer([&] { status = Spk().GetDiagnoseStatus(); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Play(15), 0);
    OnServer([&] { status = Spk().GetDiagnoseStatus(); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Posted(AUD_SER_MSG_PLAY_COMPOUND), (Pairs{{23, 1}, {0, 2}, {15, 0}}));
    EXPECT_EQ(speaker.Take(), (std::vector<std::string>{"diagnose 0 1", "diagnose 0 0"}));

    // 23 twice: stopped, played again, testing once more.
    ClearRequests();
    EXPECT_EQ(Play(23), 0);
    EXPECT_EQ(Play(23), 0);
    EXPECT_EQ(Posted(AUD_SER_MSG_PLAY_COMPOUND), (Pairs{{23, 0}, {0, 2}, {23, 0}}));
    EXPECT_EQ(speaker.Take(), (std::vector<std::string>{"diagnose 0 1", "diagnose 0 0", "diagnose 0 1"}));
    int32_t stopped = -1;
    OnServer([&] { stopped = Spk().StopCompound(); });
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(speaker.Take(), std::vector<std::string>{"diagnose 0 0"});
    EXPECT_TRUE(Logged("speaker stop succeed!"));
    EXPECT_TRUE(Logged("T3|PlayCompound|play compound 23, type 0"));

    // A play type the client refuses fails; unknown ids fail before the engine is asked.
    EXPECT_EQ(Play(15, 3), -1);
    EXPECT_TRUE(Logged("1|PlayCompound|speaker call api failed:0x1, id:15, type:3!"));
    EXPECT_EQ(Play(28), -1);
    EXPECT_TRUE(Logged("1|PlayCompound|compound id:28 is out of range :27"));
    EXPECT_EQ(Play(-1), -1);
    EXPECT_TRUE(Logged("1|PlayCompound|compound id:-1 is out of range :27"));
    speaker.Quit(SpeakerMedia());
}

// A video input device of the media type given, serving every port type; it opens no controls.
class VideoInput : public MediaDeviceIn {
public:
    explicit VideoInput(uint32_t type) : MediaDeviceIn(static_cast<int>(type), "video input test") {}
    bool IsVideoTypeMatch(int) override { return true; }
    MediaControl *CreateControl(unsigned) override { return nullptr; }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

VyraVideoInPortInfo InputPort(uint32_t videoPort, int32_t linkState)
{
    VyraVideoInPortInfo record{};
    record.videoPort = videoPort;
    record.portType = 3;
    record.portStatus = linkState;
    record.width = 1920;
    record.height = 1080;
    record.frameRate = 60;
    std::strncpy(record.portName, "IN 4", sizeof record.portName - 1);
    return record;
}

// An input plugged in while the speaker test plays stops it: wired inputs only once they carry
// a signal, a wireless input on any change, other inputs never.
TEST_F(SpeakerCompound, AVideoInputsPlugEventStopsTheSpeakerTestSound)
{
    struct Case {
        uint32_t media;
        int32_t linkState;
        bool testing;
        bool stops;
    };
    const std::vector<Case> cases = {
        {DEVICE_HDMI_IN, 1, true, true},     {DEVICE_HDMI_IN, 0, true, false},
        {DEVICE_HDMI_IN, 3, true, false},    {DEVICE_TYPE_C, 1, true, true},
        {DEVICE_USB_IN, 1, true, true},      {DEVICE_USB_IN, 2, true, false},
        {DEVICE_WIRLESS_IN, 0, true, true},  {DEVICE_WIRLESS_IN, 1, true, true},
        {0x1870000, 1, true, false},         {DEVICE_OPS_IN, 1, true, false},
        {DEVICE_HDMI_IN, 1, false, false},
    };
    Observer speaker(SpeakerNotify::kSpeakerKind);
    speaker.Listen(SpeakerMedia(), {false, 0, 0});
    for (const Case &c : cases) {
        char trace[64];
        std::snprintf(trace, sizeof trace, "%#x link %d%s", c.media, c.linkState, c.testing ? " testing" : "");
        SCOPED_TRACE(trace);
        VideoInput device(c.media);
        PortInfo *port = device.AddDevicePort(c.media | (4u << 8));
        ASSERT_NE(port, nullptr);
        const VyraVideoInPortInfo unplugged = InputPort(4, 0);
        port->UpdateDeviceInfo(device.SerializeVideoInfo(reinterpret_cast<uintptr_t>(&unplugged)));
        if (c.testing) {
            ASSERT_EQ(Play(23), 0);
        }
        (void)speaker.Take();
        ClearLog();
        ClearRequests();
        const VyraVideoInPortInfo event = InputPort(4, c.linkState);
        OnServer([&] { device.DeviceInterface()->RecvPluginEvent(reinterpret_cast<uintptr_t>(&event)); });
        EXPECT_EQ(static_cast<int32_t>(port->GetLinkState()), c.linkState);
        // What reaches the audio service: the stop of every compound sound, or nothing.
        EXPECT_EQ(Posted(AUD_SER_MSG_PLAY_COMPOUND), c.stops ? (Pairs{{0, 2}}) : Pairs{});
        int32_t status = -1;
        OnServer([&] { status = Spk().GetDiagnoseStatus(); });
        EXPECT_EQ(status, c.testing && !c.stops ? 1 : 0);
        EXPECT_EQ(speaker.Take(), c.stops ? std::vector<std::string>{"diagnose 0 0"} : std::vector<std::string>{});
        EXPECT_FALSE(Logged("No speaker interface"));
        OnServer([] { (void)Spk().StopCompound(); });
    }
    speaker.Quit(SpeakerMedia());
}

// User sounds live as long as the library: this is the one test that registers any.
TEST_F(SpeakerCompound, UserSoundsAreRegisteredOncePerFileAndTheirEndIsReported)
{
    Observer speaker(SpeakerNotify::kSpeakerKind);
    speaker.Listen(SpeakerMedia(), {false, 0, 0});
    EXPECT_EQ(Play(5, 0, "/data/sounds/door.wav"), 0);
    EXPECT_EQ(Play(5, 0, "/data/sounds/door.wav"), 0);
    // The same file written with '\' is the same sound.
    EXPECT_EQ(Play(5, 0, "\\data\\sounds\\door.wav"), 0);
    // The client refuses a file that is no WAV file: the id is given back.
    EXPECT_EQ(Play(5, 0, "/data/sounds/bell.mp3"), -1);
    EXPECT_TRUE(Logged("load compound Id:[101] path[/data/sounds/bell.mp3] failed:[0x1]!") ||
                Logged("load compound Id:[102] path[/data/sounds/bell.mp3] failed:[0x1]!"));
    EXPECT_EQ(Play(5, 0, std::string(256, 'a') + ".wav"), -1);
    EXPECT_TRUE(Logged("1|LoadUserCompound|path is too long"));
    EXPECT_EQ(Play(5, 0, "/data/sounds/bell.wav"), 0);
    EXPECT_EQ(Posted(AUD_SER_MSG_PLAY_COMPOUND), (Pairs{{101, 0}, {101, 0}, {101, 0}, {102, 0}}));
    const std::vector<audtest::Received> loads = Requests(AUD_SER_MSG_FLASH_DATA);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(loads[1].body.data() + 4)), "/data/sounds/bell.wav");

    RaiseEvent(22, Words({102}));
    RaiseEvent(22, Words({15}));
    const std::vector<std::string> calls = speaker.Take();
    ASSERT_EQ(calls.size(), 2u);
    MediaJson j;
    ASSERT_EQ(j.Deserialize(calls[0].substr(6)), 0);
    EXPECT_EQ(j["event"].AsInt(), 7);
    EXPECT_EQ(j["data"].AsString(), "/data/sounds/bell.wav");
    ASSERT_EQ(j.Deserialize(calls[1].substr(6)), 0);
    EXPECT_EQ(j["data"].AsString(), "");
    EXPECT_TRUE(j["data"].IsString());
    speaker.Quit(SpeakerMedia());
}

// The build's configuration folder holds the 27 prompts, each a WAV file an independent reader
// takes as 16-bit PCM.
TEST(SpeakerPrompts, TheBuildMakesEveryBuiltInSoundAsAWavFile)
{
    for (const speaker_sounds::BuiltIn &entry : speaker_sounds::kBuiltIns) {
        SCOPED_TRACE(entry.file);
        const std::string path = std::string(SPEAKER_PROMPT_DIR) + "/" + entry.file;
        ASSERT_TRUE(std::filesystem::exists(path));
        const std::string command = "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                                    "-of default=noprint_wrappers=1 '" + path + "' 2>&1";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
            out += buf;
        }
        EXPECT_EQ(pclose(pipe), 0) << out;
        EXPECT_EQ(out, "codec_name=pcm_s16le\nsample_rate=16000\nchannels=1\n");
    }
}

} // namespace
} // namespace spk_test
