// The speaker table from the engine's outputs, its description, and the engine's output events
// as the speaker observers see them.
#include <cstring>

#include "media_control.h"
#include "media_json.h"
#include "speaker_env.h"
#include "speaker_events.h"
#include "vyra_test_wait.h"

namespace spk_test {
namespace {

// A text that does not parse fails the test and is printed, but the object is still returned and
// the caller goes on with it.
MediaJson Parse(const std::string &text)
{
    MediaJson json;
    EXPECT_EQ(json.Deserialize(text), 0) << text;
    return json;
}

class SpeakerTable : public SpeakerTest {};

TEST_F(SpeakerTable, OutputsGetIdsFromTheTypeInEngineOrderAndDescribeThemselves)
{
    // Has 33 sub-devices, one more than a speaker record holds.
    VyraAudioOutDevCaps subs = Output(0xBB000002, "Built-in", 3, 33);
    subs.isDefault = 1;
    subs.connectState = 1;
    subs.plugDetect = 1;
    subs.phyJack = 1;
    subs.volume = 40;
    subs.mute = 1;
    // The ports are deliberately not in ascending order: ids follow the position in this list, so
    // SUBMIX on 0xBB000010 becomes 0x10f0000 and Built-in becomes 0x10f0001.
    Script([&](Engine &e) { e.outputs = {Output(0xBB000010, "SUBMIX", 10), subs, Output(0xBB000003, "USB SPK", 2)}; });
    Restart();

    // The 7 shows that GetSpeakerIds appends to the caller's list without clearing it.
    std::vector<uint32_t> ids = {7};
    OnServer([&] { Spk().GetSpeakerIds(ids); });
    EXPECT_EQ(ids, (std::vector<uint32_t>{7, 0x10f0000, 0x10f0001, 0x10f0002}));
    // Indexes 0 to 31 fit, the 33rd sub-device with index 32 is refused and logged, and the
    // speaker itself is still registered with 32.
    EXPECT_TRUE(Logged("1|CopyInfo|out of ranger, index: 32"));
    EXPECT_TRUE(Logged("speak register devId[0x10f0001] audId[0xbb000002] devType[3], device[Built-in] connectState[1] "
                       "plugDetect[1] phyJack[1]"));

    // A running control on the device makes it busy; a control of another device does not.
    MediaControl *control = nullptr;
    OnServer([&] {
        control = SpeakerMedia().OpenControl(0x10f0001);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Start(), 0);
        // Starting twice is no error: the second call returns 0 and just logs that the speaker is
        // started.
        EXPECT_EQ(control->Start(), 0);
    });
    EXPECT_TRUE(Logged("1|OnStart|The Speaker is started."));
    std::string text;
    OnServer([&] { text = Spk().SerializeInfo(0x10f0001); });
    MediaJson j = Parse(text);
    EXPECT_EQ(j["deviceId"].AsUInt(), 0x10f0001u);
    // groupId carries the engine's port, while deviceId is the id from the table.
    EXPECT_EQ(j["groupId"].AsUInt(), 0xBB000002u);
    EXPECT_EQ(j["deviceName"].AsString(), "Built-in");
    EXPECT_EQ(j["plugStatus"].AsUInt(), 1u);
    EXPECT_EQ(j["enablePlug"].AsUInt(), 1u);
    EXPECT_EQ(j["diagStatus"].AsInt(), 0);
    EXPECT_TRUE(j["isDefault"].AsBool());
    EXPECT_TRUE(j["isMute"].AsBool());
    EXPECT_EQ(j["volume"].AsInt(), 40);
    EXPECT_TRUE(j["isPhysicDevice"].AsBool());
    EXPECT_EQ(j["subDeviceNum"].AsUInt(), 32u);
    EXPECT_EQ(j["audioDevType"].AsInt(), 3);
    EXPECT_EQ(j["isSelected"].AsInt(), 0);
    ASSERT_EQ(j["subDevices"].Size(), 32);
    // 0x51F is 1311, the number the printed table further down shows in decimal.
    EXPECT_EQ(j["subDevices"][31]["subDeviceId"].AsUInt(), 0x51Fu);
    EXPECT_EQ(j["subDevices"][31]["subDeviceName"].AsString(), "sub31");
    EXPECT_EQ(j["isBusy"].AsInt(), 1);
    // The kinds: unsigned members stay unsigned, booleans stay booleans.
    EXPECT_NE(text.find("\"isDefault\" : true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"isSelected\" : 0"), std::string::npos) << text;

    OnServer([&] { text = Spk().SerializeInfo(0x10f0000); });
    j = Parse(text);
    // A speaker without sub-devices leaves the member out instead of writing an empty array, so
    // readers have to test for it.
    EXPECT_FALSE(j.IsMember("subDevices"));
    EXPECT_EQ(j["subDeviceNum"].AsUInt(), 0u);
    EXPECT_EQ(j["audioDevType"].AsInt(), 10);
    EXPECT_EQ(j["isBusy"].AsInt(), 0);
    OnServer([&] { text = Spk().SerializeInfo(0x10f0009); });
    EXPECT_EQ(text, "");
    EXPECT_TRUE(Logged("1|SerializeInfo|no such id[0x10f0009]"));

    SpeakerInfo info;
    int32_t found = 0, missing = 0, byName = 0, noName = 0;
    OnServer([&] {
        found = Spk().GetSpeakerInfo(0x10f0002, info);
        missing = Spk().GetSpeakerInfo(0x10f0003, info);
        byName = Spk().GetPortIdByName("USB SPK");
        noName = Spk().GetPortIdByName("USB");
    });
    EXPECT_EQ(found, 0);
    EXPECT_EQ(missing, -1);
    EXPECT_EQ(info.audioPortId, 0xBB000003u);
    // Ports have the top bit set, so as int32_t a valid one is negative: 0xBB000003 reads as
    // -1157627901. A failed lookup is therefore recognised by -1 alone, not by a value below zero.
    EXPECT_EQ(byName, static_cast<int32_t>(0xBB000003u));
    // The whole name must match; "USB" does not find "USB SPK".
    EXPECT_EQ(noName, -1);

    std::string printed;
    OnServer([&] { printed = SpeakerMedia().PrintDeviceInfo(); });
    // phyId is the port in decimal: 3137339394 is 0xBB000002.
    EXPECT_NE(printed.find("name: Built-in            \ndeviceId:   0x10f0001  phyId: 3137339394 diagStatus: 0         \n"
                           "enablePlug: 1           linkState: 1         \n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("subDeviceId: 1311       subDeviceName: sub31                         \n"), std::string::npos);

    OnServer([&] {
        EXPECT_EQ(control->Stop(), 0);
        EXPECT_EQ(control->Stop(), 0);
        SpeakerMedia().CloseControl(*control);
    });
    EXPECT_TRUE(Logged("2|OnStop|Speaker have been stop."));
}

TEST_F(SpeakerTable, ARebuildNumbersAgainFromTheTypeAndTakesAtMostTheRecordsTheServiceAnswers)
{
    // Removes the HDMI output, so the remaining two move up by one position.
    Script([](Engine &e) { e.outputs.erase(e.outputs.begin()); });
    Restart();
    int32_t port = 0;
    OnServer([&] {
        SpeakerInfo info;
        ASSERT_EQ(Spk().GetSpeakerInfo(0x10f0000, info), 0);
        port = static_cast<int32_t>(info.audioPortId);
        EXPECT_EQ(Spk().GetSpeakerInfoMap().size(), 2u);
    });
    // The id that named the HDMI output now names the built-in speaker.
    EXPECT_EQ(port, static_cast<int32_t>(0xBB000002u));

    // Thirty reported, the service answers at most 25 records: 25 speakers, none made of zeros.
    Script([](Engine &e) {
        e.outputs.clear();
        for (uint32_t i = 0; i < 30; ++i) {
            e.outputs.push_back(Output(0xBB000100u + i, ("out" + std::to_string(i)).c_str()));
        }
    });
    // Cleared before the restart, so the search for the record query below sees only requests made
    // from here on.
    ClearRequests();
    Restart();
    size_t count = 0;
    OnServer([&] {
        count = Spk().GetSpeakerInfoMap().size();
        // The map is ordered by id, so its last entry is the highest: 25 speakers numbered from
        // 0x10f0000 end at 0x10f0018, which is offset 24 and the output named out24.
        EXPECT_EQ(Spk().GetSpeakerInfoMap().rbegin()->first, 0x10f0018u);
        EXPECT_EQ(Spk().GetSpeakerInfoMap().rbegin()->second.name, "out24");
    });
    EXPECT_EQ(count, 25u);
    EXPECT_TRUE(Logged("output count 30 above 25, clamped"));
    bool asked25 = false;
    for (const audtest::Received &r : Requests(AUD_SER_MSG_SYS_GET_DEVICE_CAPS)) {
        asked25 = asked25 || (r.param1 == 3u && r.param2 == 25u);
    }
    EXPECT_TRUE(asked25);

    // No outputs: the records query is refused by the client and the table stays empty.
    Script([](Engine &e) { e.outputs.clear(); });
    Restart();
    OnServer([&] { count = Spk().GetSpeakerInfoMap().size(); });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Logged("1|InitSpeakerInfo|VyraAudioGetOutputDevCaps error"));
    // Here the count query itself is refused, which ends the rebuild with a different error than
    // an empty list does.
    Script([](Engine &e) { e.refuseCount = true; });
    Restart();
    EXPECT_TRUE(Logged("1|InitSpeakerInfo|VyraAudioGetOutputDevNums error"));
}

// The engine's output events through the stand-in and the real audio binding, to observers of
// kind 1 (called) and of kind 0 (never called).
TEST_F(SpeakerTable, EngineEventsReachOnlySpeakerObservers)
{
    Observer speaker(SpeakerNotify::kSpeakerKind);
    Observer device(0);
    speaker.Listen(SpeakerMedia(), {false, 0, 0});
    device.Listen(SpeakerMedia(), {false, 0, 0});
    // There is no restart here, so the table still holds the old volume; the 55 and the mute show
    // up below only because the event handling fetches them from the engine.
    Script([](Engine &e) {
        e.outputs[1].volume = 55;
        e.outputs[1].mute = 1;
    });

    struct Case {
        uint32_t event;
        std::vector<uint8_t> data;
        std::vector<std::string> calls;
    };
    VyraAudioOutputMode mode = Mode(4, 0xBB000002, 7, "HDMI mode");
    mode.flag12 = 0x11;
    mode.flag13 = 0x22;
    mode.flag526 = 0x33;
    // A mode event carries the engine's structure as raw bytes.
    std::vector<uint8_t> modeBytes(sizeof mode);
    std::memcpy(modeBytes.data(), &mode, sizeof mode);
    // The rows change the table in turn. In event 19, byte 1 says added or removed and bytes 4 to
    // 7 hold the port, lowest byte first: 02 00 00 BB is 0xBB000002. Removing it drops 0x10f0001,
    // and adding it again gives 0x10f0003, not the old id. Ports the table does not know produce
    // no call.
    const std::vector<Case> cases = {
        {2, Words({0xBB000001, 1, 1}), {"port 0x10f0000 1 1 HDMI OUT"}},
        {2, Words({0xBB000001, 1, 0}), {"port 0x10f0000 1 0 HDMI OUT"}},
        {2, Words({0xBB000001, 0, 0}), {"port 0x10f0000 0 0 HDMI OUT"}},
        {0, Words({10, 20, 30}), {"volume 10 20 30"}},
        {18, Words({0xBB000003}), {"default 1 0x10f0002"}},
        {18, Words({0xBB0000FF}), {}},
        {19, {0, 0, 0, 0, 0x02, 0, 0, 0xBB}, {"port 0x10f0001 0 0 Built-in"}},
        // Added again, it takes the next free id: the generator steps past the last one.
        {19, {0, 1, 0, 0, 0x02, 0, 0, 0xBB}, {"port 0x10f0003 1 1 Built-in"}},
        {19, {0, 0, 0, 0, 0x09, 0, 0, 0xBB}, {}},
        {20, modeBytes, {"mode"}},
        {9, Words({3}), {"event {\n\t\"event\" : 11,\n\t\"status\" : 3\n}\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        RaiseEvent(c.event, c.data);
        // Take also empties the record, so each row is compared with its own calls only.
        EXPECT_EQ(speaker.Take(), c.calls);
    }
    EXPECT_EQ(LoggedCount("S3|SPEAKER|AudioOut[HDMI OUT] plug in."), 1u);
    EXPECT_EQ(LoggedCount("AudioOut[HDMI OUT] plug out."), 1u);
    EXPECT_TRUE(Logged("1|ProcessDefaultDevChangeEvent|portId[0xbb0000ff] not exist"));
    EXPECT_TRUE(Logged("1|ProcessDevListChangeEvent|portId[0xbb000009] not exist"));
    EXPECT_TRUE(Logged("NotifyPortState [Built-in] deviceId[0x10f0003] state[1]"));
    OnServer([] {
        SpeakerInfo info;
        EXPECT_EQ(Spk().GetSpeakerInfo(0x10f0002, info), 0);
        EXPECT_TRUE(info.isDefault);
        EXPECT_EQ(Spk().GetSpeakerInfo(0x10f0000, info), 0);
        EXPECT_FALSE(info.isDefault);
    });
    ASSERT_EQ(speaker.Modes().size(), 1u);
    const SpeakerModeInfo m = speaker.Modes()[0];
    EXPECT_EQ(m.type, 4u);
    EXPECT_EQ(m.portId, 0xBB000002u);
    // The scripted word is 7. The same field read through GetSpeakerModeInfoList counts as active
    // only when it is 1.
    EXPECT_TRUE(m.active);  // any word but 0 in the event
    EXPECT_EQ(m.modeFlag1, 0x11);
    EXPECT_EQ(m.modeFlag2, 0x22);
    EXPECT_EQ(m.modeFlag3, 0x33);
    EXPECT_EQ(m.name, "HDMI mode");
    EXPECT_EQ(m.volume, 55u);
    EXPECT_EQ(m.minGain, 3u);
    EXPECT_EQ(m.maxGain, 90u);

    // A gain change: the record's volume and mute, logged at error level, kept in the table.
    RaiseEvent(16, Words({0xBB000002}));
    const std::vector<std::string> gain = speaker.Take();
    ASSERT_EQ(gain.size(), 1u);
    // Drops the five characters the observer puts in front of the JSON text.
    MediaJson j = Parse(gain[0].substr(5));
    // In this message deviceId is the engine's port, not an id of the table.
    EXPECT_EQ(j["deviceId"].AsUInt(), 0xBB000002u);
    EXPECT_EQ(j["volume"].AsInt(), 55);
    EXPECT_EQ(j["type"].AsInt(), 1);
    EXPECT_TRUE(j["isMute"].AsBool());
    EXPECT_TRUE(Logged("1|ProcessOutGainChange|out gain change:{"));
    OnServer([] {
        SpeakerInfo info;
        // The built-in speaker is looked up under the id it got when event 19 added it again.
        EXPECT_EQ(Spk().GetSpeakerInfo(0x10f0003, info), 0);
        EXPECT_EQ(info.volume, 55);
        EXPECT_TRUE(info.isMute);
    });

    // Another event id than the output status only logs.
    OnServer([] {
        AudPortState state{0xBB000001, 1, 1};
        Spk().RecvAudPortState(1, state);
    });
    EXPECT_TRUE(Logged("1|RecvAudPortState|speaker receive error eventId[1]"));
    EXPECT_TRUE(speaker.Take().empty());
    // Covers the whole test: the observer of kind 0 was attached from the start and was told
    // nothing.
    EXPECT_TRUE(device.Calls().empty());
    speaker.Quit(SpeakerMedia());
    device.Quit(SpeakerMedia());
}

TEST_F(SpeakerTable, TheQuietKeyChangedInTheConfigurationServiceIsReported)
{
    Observer speaker(SpeakerNotify::kSpeakerKind);
    speaker.Listen(SpeakerMedia(), {false, 0, 0});
    SetConfig("AUDIO.QUIET", "1");
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !speaker.Calls().empty(); }, 30000));
    // One call only: the key was written from outside, so there is just the service's report and
    // no direct notification as with SetSpeakerMute. Taking it empties the record, so the next
    // wait cannot end on this old call.
    EXPECT_EQ(speaker.Take(), std::vector<std::string>{"mute 0x10f0000 1"});
    SetConfig("AUDIO.QUIET", "0");
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !speaker.Calls().empty(); }, 30000));
    EXPECT_EQ(speaker.Take(), std::vector<std::string>{"mute 0x10f0000 0"});
    speaker.Quit(SpeakerMedia());
}

} // namespace
} // namespace spk_test
