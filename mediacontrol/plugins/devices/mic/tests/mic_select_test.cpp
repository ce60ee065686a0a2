// Which microphone is in use around calls, mute, the line input, wake-up recording and the
// audio data callback, against the stand-in audio service through the real audio client.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "media_capability.h"
#include "media_config.h"
#include "mic_env.h"
#include "vyra_audio_msg.h"
#include "vyra_test_wait.h"

namespace mic_test {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
using spk_test::Logged;

// Drives the microphone manager through its interface and through configuration keys, and compares
// the requests that reach the audio service, in order, with the expected ones. Direct calls run
// inside OnServer, while the effect of a configuration change arrives later, so the tests wait for
// its log line before they look at the outcome. The manager is addressed by table ids such as
// 0x10e0003 but the requests carry engine ports such as 0xAA000003, so the expectations check that
// translation too. Requests pile up until ClearRequests, which therefore comes before a step that
// is judged on its own.
class MicSelect : public MicTest {};

TEST_F(MicSelect, TheSelectedPortIsActivatedOnlyInACall)
{
    struct Case {
        const char *what;
        std::function<int()> action;
        int result;
        // Pairs of engine port and 1 for activate or 0 for deactivate, in the order sent.
        Pairs activations;
    };
    // The rows form one sequence: each starts from the selection and call status the previous one
    // left, so they can't be reordered. Reselecting in the call switches the old port off before
    // the new one on. Deselecting returns -1 because 0xFFFFFFFF matches no entry, yet it still
    // deactivates the port and drops the selection, which is why the end of the call then posts
    // nothing.
    const std::vector<Case> cases = {
        {"select outside a call", [] { return Mic().SelectMic(0x10e0003); }, 0, {}},
        {"call starts", [] { Mic().OnCallStatusChange(1); return 0; }, 0, {{0xAA000003, 1}}},
        {"call starts again", [] { Mic().OnCallStatusChange(1); return 0; }, 0, {}},
        {"reselect in the call", [] { return Mic().SelectMic(0x10e0001); }, 0, {{0xAA000003, 0}, {0xAA000001, 1}}},
        {"deselect in the call", [] { return Mic().SelectMic(0xFFFFFFFFu); }, -1, {{0xAA000001, 0}}},
        {"call ends, nothing selected, no capability", [] { Mic().OnCallStatusChange(0); return 0; }, 0, {}},
        {"call ends again", [] { Mic().OnCallStatusChange(0); return 0; }, 0, {}},
        {"unknown id", [] { return Mic().SelectMic(0x10e0009); }, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClearRequests();
        int result = 0;
        OnServer([&] { result = c.action(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Posted(AUD_SER_MSG_ACTIVATE_DEVICE), c.activations);
    }
    // The log is not cleared between the rows, so lines from the second and the fifth row can
    // still be found here.
    EXPECT_TRUE(Logged("1|OnCallStatusChange|VyraAudioActivateDevice 1 succeed, portId 0xaa000003, ret=0"));
    EXPECT_TRUE(Logged("3|SelectMic|not found mic: devId[0xffffffff]"));
    EXPECT_TRUE(Logged("3|SelectMic|deactivate port[0xaa000001]"));

    // By name through the configuration service: stored outside a call, an unknown name
    // clears the selection.
    SetConfig("MEDIACTRL.MIC.SELECT.NAME", "USB Mic");
    // The new name is handled after SetConfig, so reading the selection without this wait could
    // still give the old one.
    WaitLogged("select new mic[USB Mic]");
    int32_t selected = 0;
    OnServer([&] { selected = Mic().GetSelectedDeviceId(); });
    EXPECT_EQ(selected, 0x10e0003);
    SetConfig("MEDIACTRL.MIC.SELECT.NAME", "none");
    WaitLogged("select new mic[none]");
    OnServer([&] { selected = Mic().GetSelectedDeviceId(); });
    EXPECT_EQ(selected, -1);
    // Requests were last cleared before the unknown-id row, so the empty list covers that row and
    // both name changes.
    EXPECT_EQ(Posted(AUD_SER_MSG_ACTIVATE_DEVICE), Pairs{});
}

TEST_F(MicSelect, TheGlobalMuteReachesTheEligibleInputsOnly)
{
    MicObserver mic(MicNotify::kMicKind);
    mic.Listen(MicMedia(), {false, 0, 0});
    // Without the mute-all capability (0): only inputs marked as microphone inputs, never the
    // speakerphone.
    int result = -1;
    // Unmuting what is not muted succeeds early: result 0, a log line and no request.
    OnServer([&] { result = Mic().SetMicMute(kDeviceMic, 0); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Logged("no need to set mic mute[0]"));
    EXPECT_EQ(Posted(AUD_SER_MSG_IN_DEVICE_MUTE), Pairs{});
    OnServer([&] { result = Mic().SetMicMute(kDeviceMic, 1); });
    EXPECT_EQ(result, 0);
    bool muted = false;
    OnServer([&] { muted = Mic().IsMicMute(); });
    EXPECT_TRUE(muted);
    EXPECT_TRUE(vyra::test::WaitFor([] { return MediaConfigGetValue("AUDIO.MUTE") == "1"; }, 30000));
    // The configuration service reports the change: the mute runs again with the value read back.
    WaitLogged("MIC_MUTE state = 1");
    const Pairs once = {{0xAA000001, 1}, {0xAA000002, 1}, {0xAA000003, 1}};
    Pairs twice = once;
    // Three ports in two rounds make six requests. The virtual microphones (0xAA000004 and
    // 0xAA000005) are absent for lack of the microphone mark, the speakerphone (0xAA000006) in
    // spite of having it.
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Posted(AUD_SER_MSG_IN_DEVICE_MUTE), twice);
    const std::vector<std::string> told = mic.Take();
    // One call per round, carrying the media type 0x10e0000 and not a device id.
    EXPECT_EQ(std::count(told.begin(), told.end(), "mute 0x10e0000 1"), 2) << told.size();

    // One device with the global mute already set: that device only.
    ClearRequests();
    // A device id in place of the media type picks a single input, and named this way even the
    // speakerphone is muted.
    OnServer([&] { result = Mic().SetMicMute(0x10e0006, 1); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Posted(AUD_SER_MSG_IN_DEVICE_MUTE), (Pairs{{0xAA000006, 1}}));

    // The line-input type changed in the configuration service: the line input is refreshed and
    // muted while the global mute holds.
    ClearRequests();
    SetConfig("AUDIO.LINEIN_TYPE", "1");
    WaitLogged("MIC_AUDIOIN_LINEINTYPE type = 1");
    EXPECT_EQ(Posted(AUD_SER_MSG_IN_DEVICE_MUTE), (Pairs{{0xAA000002, 1}}));
    // The line input has plug-detect 0: it is not refreshed.
    EXPECT_TRUE(Logged("1|UpdateMicInfo|error audio port id 0xaa000002"));
    SetConfig("AUDIO.LINEIN_TYPE", "0");
    WaitLogged("MIC_AUDIOIN_LINEINTYPE type = 0");

    OnServer([&] { result = Mic().SetMicMute(kDeviceMic, 0); });
    // The unmute also comes back through the configuration service; waiting keeps that second
    // round from running into the next test.
    WaitLogged("MIC_MUTE state = 0");
    // The observer is a local, so it must leave the media before it is destroyed, or a later
    // notification would reach a dead object.
    mic.Quit(MicMedia());
}

TEST_F(MicSelect, WakeRecordingTakesOnlyItsTwoStatuses)
{
    int result = 0;
    OnServer([&] { result = Mic().SetEnableWakeRecord(0, 2); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Logged("1|SetEnableWakeRecord|SetEnableWakeRecord wrong status[2]"));
    EXPECT_TRUE(Logged("1|SetEnableWakeRecord|SetEnableWakeRecord status[2] ret[-1]"));
    OnServer([&] { result = Mic().SetEnableWakeRecord(0, 1); });
    EXPECT_EQ(result, 0);
    OnServer([&] { result = Mic().SetEnableWakeRecord(0, 0); });
    // The first number is the status. Two requests for three calls also show that the refused
    // status 2 was never sent.
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_WAKE_UP_ENABLE), (Pairs{{1, 0}, {0, 0}}));
}

std::atomic<int> g_calls{0};
std::atomic<uint32_t> g_value{0};
// Runs on the thread that calls the entry, hence the atomics. Anything but a four-byte record is
// noted as 0, and the value is stored before the count rises, so whoever sees the count also finds
// a value.
void Callback(void *, const void *data, uint32_t length)
{
    uint32_t v = 0;
    if (data != nullptr && length == sizeof v) {
        std::memcpy(&v, data, sizeof v);
    }
    g_value.store(v);
    g_calls.fetch_add(1);
}

TEST_F(MicSelect, TheAudioCallbackRecordCarriesTheEntryThatReachesTheCallerFromAnotherThread)
{
    int result = -1;
    // Three different numbers, so that each can be recognised at its place in the record.
    OnServer([&] { result = Mic().SetAudioCallback(0x10e0003, 11, 12, 13, Callback); });
    EXPECT_EQ(result, 0);
    (void)Posted(AUD_SER_MSG_SET_AIO_CALLBACK);
    const std::vector<audtest::Received> sent = Requests(AUD_SER_MSG_SET_AIO_CALLBACK);
    ASSERT_EQ(sent.size(), 1u);
    // The body is the four-byte engine port followed by the callback record, so offsets within the
    // record shift by 4.
    ASSERT_EQ(sent[0].body.size(), 4u + sizeof(AudioIoCallbackInfo));
    uint32_t words[4];
    std::memcpy(words, sent[0].body.data(), sizeof words);
    EXPECT_EQ(words[0], 0xAA000003u);
    EXPECT_EQ(words[1], 11u);
    EXPECT_EQ(words[2], 12u);
    EXPECT_EQ(words[3], 13u);
    uintptr_t address = 0;
    // Copied bytewise because a field behind a four-byte lead need not be aligned for a pointer.
    std::memcpy(&address, sent[0].body.data() + 4 + offsetof(AudioIoCallbackInfo, capture), sizeof address);
    // The entry takes one number and returns a status, unlike Callback: the service is given a
    // function of the manager's that passes the data on.
    auto entry = reinterpret_cast<int32_t (*)(uint32_t)>(address);
    ASSERT_NE(entry, nullptr);

    // The audio client's thread calls the entry while the server task clears the callback.
    std::atomic<bool> cleared{false};
    std::atomic<int> afterClear{0};
    std::thread audio([&] {
        while (!cleared.load()) {
            (void)entry(7);
        }
        afterClear.store(entry(8));
    });
    // At least one call must get through before the clearing, otherwise there would be no value 7
    // to find afterwards.
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_calls.load() > 0; }, 30000));
    OnServer([&] { result = Mic().SetAudioCallback(0x10e0003, 0, 0, 0, nullptr); });
    // Set only once the server has finished clearing, so entry(8) surely starts after it. It
    // returns -1 and the stored value stays 7, which shows that Callback was not run for the 8.
    cleared.store(true);
    audio.join();
    // Clearing takes effect and still returns -1, the same result as for an unknown device.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(afterClear.load(), -1);
    EXPECT_EQ(g_value.load(), 7u);
    EXPECT_TRUE(Logged("1|SetAudioCallback|callback is nullptr, device[0x10e0003]"));
    OnServer([&] { result = Mic().SetAudioCallback(0x10e0009, 0, 0, 0, Callback); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Logged("1|SetAudioCallback|device[0x10e0009] not find"));
    OnServer([&] { (void)Mic().SetAudioCallback(0x10e0009, 0, 0, 0, nullptr); });
}

// The capabilities are read once per process and never switched off again: this test runs last.
TEST_F(MicSelect, ZZWithTheCapabilitiesTheDefaultInputServesCallsAndTheMuteReachesAllButTheSpeakerphone)
{
    const std::filesystem::path file = std::filesystem::path(CfgDir()) / "mediacontrol/capability/capability.xml";
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before
    // MediaCapabilityInit reads it.
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<caps>\n<is_support_select_audio_device capability=\"1\"/>\n"
                           "<is_support_mute_all_devices capability=\"1\"/>\n</caps>\n";
    MediaCapabilityInit(0);
    ASSERT_EQ(MediaGetCapability("is_support_mute_all_devices"), 1);
    // Set-up left nothing selected, so the call falls back to the default input, and the end of
    // the call must switch off that same port.
    OnServer([] { Mic().OnCallStatusChange(1); });
    EXPECT_EQ(Posted(AUD_SER_MSG_ACTIVATE_DEVICE), (Pairs{{0xAA000001, 1}}));
    EXPECT_TRUE(Logged("mic not selected, activate default! port[0xaa000001]"));
    ClearRequests();
    OnServer([] { Mic().OnCallStatusChange(0); });
    EXPECT_EQ(Posted(AUD_SER_MSG_ACTIVATE_DEVICE), (Pairs{{0xAA000001, 0}}));

    ClearRequests();
    int result = -1;
    OnServer([&] { result = Mic().SetMicMute(kDeviceMic, 1); });
    EXPECT_EQ(result, 0);
    // Once by the call and once more when the configuration service reports the change.
    WaitLogged("MIC_MUTE state = 1");
    // With mute-all the microphone mark no longer counts, so both virtual microphones join: five
    // ports, ten requests over the two rounds.
    const Pairs once = {{0xAA000001, 1}, {0xAA000002, 1}, {0xAA000003, 1}, {0xAA000004, 1}, {0xAA000005, 1}};
    Pairs twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Posted(AUD_SER_MSG_IN_DEVICE_MUTE), twice);
    OnServer([&] { result = Mic().SetMicMute(kDeviceMic, 0); });
    WaitLogged("MIC_MUTE state = 0");

    // The gain goes to the microphone named in the configuration and is read back.
    SetConfig("MEDIACTRL.MIC.SELECT.NAME", "USB Mic");
    WaitLogged("select new mic[USB Mic]");
    ClearRequests();
    // No device is passed; the selected name decides, so 40 goes to 0xAA000003. With "none" there
    // is no port to send it to and the result is -1.
    OnServer([&] { result = Mic().SetVolume(40); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_IN_DEVICE_GAIN), (Pairs{{0xAA000003, 40}}));
    EXPECT_TRUE(Logged("mic update device[USB Mic]"));
    SetConfig("MEDIACTRL.MIC.SELECT.NAME", "none");
    WaitLogged("select new mic[none]");
    OnServer([&] { result = Mic().SetVolume(40); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Logged("1|SetVolume|invalid portId!"));
}

} // namespace
} // namespace mic_test
