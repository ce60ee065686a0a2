// Which speaker is in use, its mute, volume and the engine's output modes, against the stand-in
// audio service through the real audio client.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "media_capability.h"
#include "media_config.h"
#include "mic_manager_interface.h"
#include "speaker_chr_statistics.h"
#include "speaker_env.h"
#include "vyra_audio_msg.h"
#include "vyra_test_wait.h"

namespace spk_test {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

class SpeakerSelect : public SpeakerTest {};

TEST_F(SpeakerSelect, SelectionByIdAndByNameActivatesTheNewSpeakerAfterDeactivatingTheOld)
{
    struct Case {
        uint32_t id;
        int32_t result;
        Pairs activations;
        int32_t selected;
    };
    // The rows share one selection, so their order matters. Selecting 0x10f0001 a second time
    // switches port 0xBB000002 off and on again. The unknown id 0x10f0009 fails without a request
    // and leaves 0x10f0002 selected, while 0xFFFFFFFF also returns -1 but switches the old port
    // off and clears the selection to -1.
    const std::vector<Case> cases = {
        {0xFFFFFFFFu, -1, {}, -1},
        {0x10f0001, 0, {{0xBB000002, 1}}, 0x10f0001},
        {0x10f0001, 0, {{0xBB000002, 0}, {0xBB000002, 1}}, 0x10f0001},
        {0x10f0002, 0, {{0xBB000002, 0}, {0xBB000003, 1}}, 0x10f0002},
        {0x10f0009, -1, {}, 0x10f0002},
        {0xFFFFFFFFu, -1, {{0xBB000003, 0}}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ClearRequests();
        int32_t result = 0, selected = 0;
        OnServer([&] {
            result = Spk().SelectSpeaker(c.id);
            selected = Spk().GetSelectedDeviceId();
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(Posted(AUD_SER_MSG_ACTIVATE_DEVICE), c.activations);
    }
    // The first and the last row both ask for 0xFFFFFFFF, hence two lines; the failure of
    // 0x10f0009 carries its own id.
    EXPECT_EQ(LoggedCount("3|SelectSpeaker|not found spk: devId[0xffffffff]"), 2u);
    EXPECT_TRUE(Logged("3|SelectSpeaker|deactivate port[0xbb000003]"));
    EXPECT_TRUE(Logged("3|ActivateDevice|VyraAudioActivateDevice succeed, portId 0xbb000003, enable 1, ret=0"));

    // By name through the configuration: a known name selects, an unknown one deactivates and
    // keeps the selection.
    ClearRequests();
    // The write reaches the speaker code through the configuration service, some time after
    // SetConfig, so the log line is awaited before the requests are read. Only an activation is
    // expected: the last row above left nothing selected that would have to be switched off first.
    SetConfig("MEDIACTRL.SPK.SELECT.NAME", "USB SPK");
    WaitLogged("select new speaker[USB SPK]");
    EXPECT_EQ(Posted(AUD_SER_MSG_ACTIVATE_DEVICE), (Pairs{{0xBB000003, 1}}));
    ClearRequests();
    SetConfig("MEDIACTRL.SPK.SELECT.NAME", "Nothing");
    WaitLogged("select new speaker[Nothing]");
    int32_t selected = 0;
    OnServer([&] { selected = Spk().GetSelectedDeviceId(); });
    EXPECT_EQ(selected, 0x10f0002);
    EXPECT_EQ(Posted(AUD_SER_MSG_ACTIVATE_DEVICE), (Pairs{{0xBB000003, 0}}));
    // Waiting for this change to be handled keeps its effects ahead of the ClearRequests below, so
    // they cannot be mistaken for those of ActivateDevice.
    SetConfig("MEDIACTRL.SPK.SELECT.NAME", "none");
    WaitLogged("select new speaker[none]");

    // Without the capability no default speaker is activated; a port is switched by id.
    ClearRequests();
    int32_t activated = -1, enabled = -1, unknown = 0;
    OnServer([&] {
        activated = Spk().ActivateDevice(0xFFFFFFFFu, true);
        enabled = Spk().EnableDevice(0x10f0002, true);
        unknown = Spk().EnableDevice(0x10f0007, true);
    });
    // Success here means only that there was nothing to do: 0 is returned although no request was
    // sent.
    EXPECT_EQ(activated, 0);
    EXPECT_EQ(Posted(AUD_SER_MSG_ACTIVATE_DEVICE), Pairs{});
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(unknown, -1);
    // Both EnableDevice calls log the first entry of the table, the one for 0x10f0002 as well as
    // the one for the unknown id, because the search passes it before it finds a match or runs
    // out.
    EXPECT_EQ(LoggedCount("|EnableDevice|portId 0xbb000001 deviceId 0x10f0000, "), 2u);
    EXPECT_TRUE(Logged("VyraAudioSwitchOutDevice succeed, portId 0xbb000003, enable true"));
    EXPECT_TRUE(Logged("can not find valid portId by deviceId 0x10f0007"));
}

TEST_F(SpeakerSelect, MuteIsAConfigurationWriteReportedWhenItChanges)
{
    Observer speaker(SpeakerNotify::kSpeakerKind);
    speaker.Listen(SpeakerMedia(), {false, 0, 0});
    int32_t result = -1;
    OnServer([&] {
        // The second argument is the mute state and the third picks the key: false writes
        // AUDIO.QUIET, true writes MEDIACTRL.KEYTONEMODE.
        result = Spk().SetSpeakerMute(0, false, false);
        // No change: written, nobody told.
        EXPECT_TRUE(speaker.Calls().empty());
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Logged("no need to set speaker muter 0"));
    OnServer([&] {
        result = Spk().SetSpeakerMute(0, true, false);
        // Checked in the same server call as the write, so that just the direct notification is
        // seen, before the service's report adds the second one.
        EXPECT_EQ(speaker.Calls(), std::vector<std::string>{"mute 0x10f0000 1"});
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(vyra::test::WaitFor([] { return MediaConfigGetValue("AUDIO.QUIET") == "1"; }, 30000));
    // The configuration service reports the change, and the listener tells the observers again
    // (the service may also report the unchanged write before: only the new state is counted).
    auto count = [&](const std::string &call) {
        // Calls leaves the record as it is, unlike Take, so the count can be repeated while
        // waiting.
        const std::vector<std::string> calls = speaker.Calls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    };
    ASSERT_TRUE(vyra::test::WaitFor([&] { return count("mute 0x10f0000 1") >= 2u; }, 30000));
    // Passes through the server once more before the exact count, giving a surplus notification
    // that is already on its way the chance to show up.
    OnServer([] {});
    EXPECT_EQ(count("mute 0x10f0000 1"), 2u);
    (void)speaker.Take();
    // The record was emptied just before, so the two unmute calls, direct and reported, are
    // counted on their own, and a late mute call would break the check for zero below.
    OnServer([&] { result = Spk().SetSpeakerMute(0, false, false); });
    ASSERT_TRUE(vyra::test::WaitFor([&] { return count("mute 0x10f0000 0") >= 2u; }, 30000));
    OnServer([] {});
    EXPECT_EQ(count("mute 0x10f0000 0"), 2u);
    EXPECT_EQ(count("mute 0x10f0000 1"), 0u);

    // The key-tone mode is the other key.
    OnServer([&] { result = Spk().SetSpeakerMute(0, false, true); });
    EXPECT_EQ(result, 0);
    // The client's cache of the key follows the service's reports of earlier writes too: wait
    // for the value.
    EXPECT_TRUE(vyra::test::WaitFor([] { return MediaConfigGetIntValue("MEDIACTRL.KEYTONEMODE") == 0; }, 30000));
    EXPECT_TRUE(Logged("KeyTone unmute(0) or mute(1) succeed 0"));
    OnServer([&] { result = Spk().SetSpeakerMute(0, true, true); });
    EXPECT_TRUE(vyra::test::WaitFor([] { return MediaConfigGetIntValue("MEDIACTRL.KEYTONEMODE") == 1; }, 30000));
    speaker.Quit(SpeakerMedia());
}

TEST_F(SpeakerSelect, VolumeGoesToTheSpeakersPortOrToTheIdAsAPort)
{
    // Each start value is the opposite of the expected result, so a call that never ran cannot
    // pass for one that gave the right answer.
    int32_t byId = -1, tooLoud = 0, raw = -1;
    OnServer([&] {
        byId = Spk().SetVolume(30, 0x10f0001);
        tooLoud = Spk().SetVolume(150, 0x10f0001);
        raw = Spk().SetVolume(20, 0xBB000003);
    });
    EXPECT_EQ(byId, 0);
    EXPECT_EQ(tooLoud, -1);
    EXPECT_EQ(raw, 0);
    EXPECT_TRUE(Logged("1|SetVolume|VyraAudioSetOutDeviceGain failed ret[1]"));
    // The volume of 150 is missing, so it was refused before it reached the service. The id
    // 0x10f0001 was translated to its port 0xBB000002, while 0xBB000003 went out unchanged.
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_OUT_DEVICE_GAIN), (Pairs{{0xBB000002, 30}, {0xBB000003, 20}}));
}

TEST_F(SpeakerSelect, OutputModesAndStatisticsComeFromTheEngine)
{
    std::vector<SpeakerModeInfo> modes;
    int32_t result = 0;
    // No modes have been scripted yet, so the query itself fails: the result is -1 and the list
    // stays empty.
    OnServer([&] { result = Spk().GetSpeakerModeInfoList(modes); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(modes.empty());
    EXPECT_TRUE(Logged("3|GetSpeakerModeInfoList|get mode list failed:1"));

    Script([](Engine &e) {
        VyraAudioOutputMode usb = Mode(2, 0xBB000003, 1, "USB");
        usb.flag12 = 1;
        usb.flag13 = 2;
        usb.flag526 = 3;
        e.modes = {usb, Mode(4, 0xBB000001, 2, "HDMI")};
        // A mode's volume is not taken from the mode record but from the output with the same
        // port: outputs[2] is 0xBB000003 and gives the USB mode 66, outputs[0] is 0xBB000001 and
        // gives the HDMI mode 11.
        e.outputs[2].volume = 66;
        e.outputs[0].volume = 11;
    });
    OnServer([&] { result = Spk().GetSpeakerModeInfoList(modes); });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].type, 2u);
    EXPECT_EQ(modes[0].portId, 0xBB000003u);
    EXPECT_TRUE(modes[0].active);
    EXPECT_EQ(modes[0].modeFlag1, 1);
    EXPECT_EQ(modes[0].modeFlag2, 2);
    EXPECT_EQ(modes[0].modeFlag3, 3);
    EXPECT_EQ(modes[0].name, "USB");
    EXPECT_EQ(modes[0].volume, 66u);
    // The limits 3 and 90 come from the volume range request, not from the mode. An earlier test
    // in the process may have asked already, so the check below also accepts no request at all.
    EXPECT_EQ(modes[0].minGain, 3u);
    EXPECT_EQ(modes[0].maxGain, 90u);
    EXPECT_FALSE(modes[1].active);  // only a word of 1 is active in the list
    EXPECT_EQ(modes[1].volume, 11u);
    // The client asks the range once for the process.
    EXPECT_LE(Requests(AUD_SER_MSG_SYS_GET_VOLUME_RANGE).size(), 1u);

    OnServer([&] { result = Spk().SetSpeakeOutputMode(4, 1); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_OUTPUT_MODE), (Pairs{{4, 1}}));

    AudioDevParam param{};
    OnServer([&] { result = Spk().GetChrStatistics(param); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Logged("1|GetChrStatistics|VyraAudioGetStatisticsfailed, ret 1"));
    Script([](Engine &e) {
        const float down[2] = {1.5f, 2.25f};
        uint32_t bits[2];
        // The two middle values travel as the bit pattern of a float inside a 32-bit word, so the
        // bits are copied; a conversion would turn 1.5 into the integer 1.
        std::memcpy(bits, down, sizeof bits);
        e.statistics = Words({7, 8, 9, bits[0], bits[1], 4, 5, 6});
    });
    OnServer([&] { result = Spk().GetChrStatistics(param); });
    EXPECT_EQ(result, 0);
    // The first three words are whole numbers converted to float, 7 to 7.0, whereas the next two
    // are floats already and are taken bit by bit.
    EXPECT_EQ(param.srcCapVEL, 7.0f);
    EXPECT_EQ(param.srcCapNEL, 8.0f);
    EXPECT_EQ(param.srcMicVolumeScale, 9.0f);
    EXPECT_EQ(param.dstDownVEL, 1.5f);
    EXPECT_EQ(param.dstDownNEL, 2.25f);
    EXPECT_EQ(param.adfResetCnt, 4u);
    EXPECT_EQ(param.audioCaptureAbnormal, 5u);
    EXPECT_EQ(param.audioRenderAbnormal, 6u);
    EXPECT_TRUE(Logged("T3|UpdateChrStatistics|audio dev param: srcCapVEL 7.000000, srcCapNEL 8.000000, srcMicVolumeScale "
                       "9.000000,        dstDownVEL 1.500000, dstDownNEL 2.250000, adfResetCnt 4, "
                       "audioCaptureAbnormal 5, audioRenderAbnormal 6"));
}

// The capability is read once per process and never switched off again: this test runs last.
TEST_F(SpeakerSelect, ZZWithTheSelectCapabilityTheNamedSpeakerTakesTheVolumeAndTheDefaultIsActivated)
{
    // The file has to be in place before MediaCapabilityInit, which loads it.
    const std::filesystem::path file = std::filesystem::path(CfgDir()) / "mediacontrol/capability/capability.xml";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<caps>\n<is_support_select_audio_device capability=\"1\"/>\n"
                           "<is_support_mute_all_devices capability=\"2\"/>\n</caps>\n";
    MediaCapabilityInit(0);
    ASSERT_EQ(MediaGetCapability("is_support_select_audio_device"), 1);
    Script([](Engine &e) { e.outputs[2].isDefault = 1; });
    // The table is built at start, so the new default flag needs a restart to be seen. The
    // requests of the start itself are dropped before the check.
    Restart();
    ClearRequests();
    OnServer([] { EXPECT_EQ(Spk().ActivateDevice(0xFFFFFFFFu, true), 0); });
    EXPECT_EQ(Posted(AUD_SER_MSG_ACTIVATE_DEVICE), (Pairs{{0xBB000003, 1}}));
    EXPECT_TRUE(Logged("spk not selected, activate default! port[0xbb000003]"));

    SetConfig("MEDIACTRL.SPK.SELECT.NAME", "Built-in");
    WaitLogged("select new speaker[Built-in]");
    ClearRequests();
    int32_t result = -1;
    OnServer([&] {
        // A selected speaker: no default activation.
        EXPECT_EQ(Spk().ActivateDevice(0xFFFFFFFFu, true), 0);
        // The id belongs to the HDMI output on port 0xBB000001, yet the gain goes to 0xBB000002:
        // with the capability on, the speaker named in the configuration wins over the id passed
        // in.
        result = Spk().SetVolume(20, 0x10f0000);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Posted(AUD_SER_MSG_ACTIVATE_DEVICE), Pairs{});
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_OUT_DEVICE_GAIN), (Pairs{{0xBB000002, 20}}));
    EXPECT_TRUE(Logged("speaker update device[Built-in] connectState[0] audioPortId[0xbb000002]"));
    SetConfig("MEDIACTRL.SPK.SELECT.NAME", "none");
    WaitLogged("select new speaker[none]");
    // A name no speaker has: no port for the volume.
    OnServer([&] { result = Spk().SetVolume(20, 0x10f0000); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Logged("1|SetVolume|invalid portId!"));

    // The microphone beside it: a mute-all capability other than 0 and 1 mutes no input.
    Script([](Engine &e) {
        VyraAudioInDevCap mic = Input(0xAA000001, "Built-in Mic");
        mic.micInput = 1;
        e.inputs = {mic};
    });
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceMic));
    ASSERT_NE(media, nullptr);
    auto *mic = static_cast<MicManagerInterface *>(media->Interfaces());
    ClearRequests();
    OnServer([&] {
        // The new input has to be loaded into the microphone table before it can be muted.
        mic->ReloadMicInfo();
        result = mic->SetMicMute(kDeviceMic, 1);
    });
    EXPECT_EQ(result, 0);
    WaitLogged("MIC_MUTE state = 1");
    // The mute succeeds and its state is logged, but no request goes out, because the capability
    // file sets is_support_mute_all_devices to 2.
    EXPECT_EQ(Posted(AUD_SER_MSG_IN_DEVICE_MUTE), Pairs{});
    OnServer([&] { result = mic->SetMicMute(kDeviceMic, 0); });
    WaitLogged("MIC_MUTE state = 0");
}

} // namespace
} // namespace spk_test
