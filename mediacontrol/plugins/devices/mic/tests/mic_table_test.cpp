// The microphone table from the engine's inputs, its description, and the engine's input
// events as the microphone observers see them.
#include <cstring>

#include "media_control.h"
#include "media_json.h"
#include "mic_env.h"
#include "mic_events.h"
#include "vyra_test_wait.h"

namespace mic_test {
namespace {

using spk_test::Logged;
using spk_test::Words;

// Checks how the engine's input records become table entries and how its raw events become
// observer calls. A reload numbers the inputs in engine order from 0x10e0001; later events name an
// engine port, which is looked up in the table and reported under the table id. The tests read the
// observer directly after RaiseEvent, so they count on the event having been handled when it
// returns. The noted texts are compared as whole lists, so a surplus call or a changed order fails
// as well.
class MicTable : public MicTest {};

TEST_F(MicTable, InputsGetIdsAfterTheTypeAndDescribeThemselves)
{
    std::vector<uint32_t> ids;
    OnServer([&] {
        // Set-up has loaded the table already but cleared the log, so a second load is needed to
        // find its lines.
        Mic().ReloadMicInfo();
        Mic().GetDeviceIds(ids);
    });
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x10e0001, 0x10e0002, 0x10e0003, 0x10e0004, 0x10e0005, 0x10e0006}));
    // The USB microphone declares 40 sub-devices and indexes 0 to 31 are kept, so 32 is the first
    // one refused.
    EXPECT_TRUE(Logged("1|AddMicInfo|out of ranger, index: 32"));
    EXPECT_TRUE(Logged("mic register device[USB Mic] devId[0x10e0003] connectState[1] audioDevType[4] audId[0xaa000003] "
                       "isDefault[0] plugDetect[1]inCap.phyJack[0]"));

    std::string text;
    OnServer([&] { text = Mic().SerializeInfo(0x10e0003); });
    MediaJson j;
    ASSERT_EQ(j.Deserialize(text), 0) << text;
    EXPECT_EQ(j["deviceId"].AsUInt(), 0x10e0003u);
    EXPECT_EQ(j["audioDevType"].AsUInt(), 4u);
    EXPECT_EQ(j["groupId"].AsUInt(), 0xAA000003u);
    EXPECT_EQ(j["deviceName"].AsString(), "USB Mic");
    EXPECT_EQ(j["isMicInput"].AsUInt(), 1u);
    EXPECT_EQ(j["plugStatus"].AsUInt(), 1u);
    EXPECT_EQ(j["enablePlug"].AsUInt(), 1u);
    EXPECT_FALSE(j["isDefault"].AsBool());
    // The gainLevel the rig gave this input.
    EXPECT_EQ(j["volume"].AsInt(), 30);
    EXPECT_EQ(j["isSelected"].AsInt(), 0);
    EXPECT_EQ(j["subDeviceNum"].AsUInt(), 32u);
    ASSERT_EQ(j["subDevices"].Size(), 32);
    EXPECT_EQ(j["subDevices"][31]["subDeviceName"].AsString(), "in31");
    EXPECT_EQ(j["isBusy"].AsInt(), 0);
    OnServer([&] { text = Mic().SerializeInfo(0x10e0001); });
    ASSERT_EQ(j.Deserialize(text), 0);
    // An input without sub-devices leaves the member out instead of writing an empty array.
    EXPECT_FALSE(j.IsMember("subDevices"));
    EXPECT_TRUE(j["isDefault"].AsBool());
    // This is the bare type; ids begin one after it, so it names no entry and the description is
    // empty.
    OnServer([&] { text = Mic().SerializeInfo(0x10e0000); });
    EXPECT_EQ(text, "");
    EXPECT_TRUE(Logged("1|SerializeInfo|no such device id[0x10e0000]"));

    // Only the exact names of the virtual microphones.
    int32_t byom = 0, byom2 = 0, unknown = 0;
    std::vector<MicInfo> virtuals;
    OnServer([&] {
        byom = Mic().GetVirtualMicPortId(0x10e0004);
        byom2 = Mic().GetVirtualMicPortId(0x10e0005);
        unknown = Mic().GetVirtualMicPortId(0x10e0009);
        virtuals = Mic().GetMicInfoByType(13);
    });
    // Engine ports have the top bit set and turn negative as int32_t, so a caller must compare
    // with -1 and not test for a negative result.
    EXPECT_EQ(byom, static_cast<int32_t>(0xAA000004u));
    EXPECT_EQ(byom2, -1);
    EXPECT_EQ(unknown, -1);
    ASSERT_EQ(virtuals.size(), 2u);
    EXPECT_EQ(virtuals[1].name, "VyraByom2");

    // A reload numbers again from after the type.
    spk_test::Script([](spk_test::Engine &e) { e.inputs.erase(e.inputs.begin()); });
    ids.clear();
    OnServer([&] {
        Mic().ReloadMicInfo();
        Mic().GetDeviceIds(ids);
        MicInfo info;
        // With the built-in microphone gone, "LINE IN" moves from 0x10e0002 to 0x10e0001 and
        // 0x10e0006 is no longer given out, so an id must not be kept across a reload.
        EXPECT_EQ(Mic().GetMicrophoneInfo(0x10e0001, info), 0);
        EXPECT_EQ(info.name, "LINE IN");
        EXPECT_EQ(Mic().GetMicrophoneInfo(0x10e0006, info), -1);
    });
    EXPECT_EQ(ids.front(), 0x10e0001u);
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_TRUE(Logged("1|GetMicrophoneInfo|no such device id[0x10e0006]"));
}

TEST_F(MicTable, PortEventsReachOnlyMicrophoneObservers)
{
    MicObserver mic(MicNotify::kMicKind);
    // Listens to the same media under another kind and must have heard nothing by the end.
    MicObserver device(0);
    mic.Listen(MicMedia(), {false, 0, 0});
    device.Listen(MicMedia(), {false, 0, 0});
    struct Case {
        uint32_t event;
        std::vector<uint8_t> data;
        std::vector<std::string> calls;
        // Null where the row checks no log line.
        const char *line;
    };
    // The rows build on each other: the removal must come before the row that adds the same
    // microphone again. Its old number is not reused, so 0x10e0003 returns as 0x10e0007.
    const std::vector<Case> cases = {
        // The line input has plug-detect 0: it is in the table but no port event finds it.
        {1, Words({0xAA000002, 0, 0}), {}, "1|RecvAudPortState|no such mic id[0xaa000002]"},
        {1, Words({0xAA000003, 0, 1}), {"port 0x10e0003 0 1 USB Mic"}, "S3|MIC|AudioIn[USB Mic] plug out."},
        {17, Words({0xAA000002}), {}, "1|ProcessDefaultDevChangeEvent|portId[0xaa000002] not exist"},
        {17, Words({0xAA000003}), {"default 0 0x10e0003"}, nullptr},
        // Port 0: no microphone is the default recording device any more.
        {17, Words({0}), {"default 0 0"}, "ProcessDefaultDevChangeEvent|no default microphone"},
        {15, Words({0xAA000002}), {}, "1|UpdateInGain|portId[0xaa000002] not exist"},
        {19, {1, 0, 0, 0, 0x03, 0, 0, 0xAA}, {"port 0x10e0003 0 0 USB Mic"}, "delete mic[0xaa000003]"},
        // Added again: it takes the next free id.
        {19, {1, 1, 0, 0, 0x03, 0, 0, 0xAA}, {"port 0x10e0007 1 1 USB Mic"}, nullptr},
        // Added without a record the engine knows: no port entry, id 0 and no name.
        {19, {1, 1, 0, 0, 0x09, 0, 0, 0xAA}, {"port 0 1 1 "}, "VyraAudioGetInputDevCapItem error"},
        {19, {1, 0, 0, 0, 0x09, 0, 0, 0xAA}, {}, "1|ProcessDevListChangeEvent|portId[0xaa000009] not exist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        RaiseEvent(c.event, c.data);
        // Take empties the list, so a call from one row can't satisfy the next.
        EXPECT_EQ(mic.Take(), c.calls);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << c.line;
        }
    }
    OnServer([] {
        MicInfo info;
        EXPECT_EQ(Mic().GetMicrophoneInfo(0x10e0007, info), 0);
        EXPECT_TRUE(info.isDefault == false);
        EXPECT_EQ(Mic().GetMicrophoneInfo(0x10e0001, info), 0);
        EXPECT_FALSE(info.isDefault);  // the default moved to the removed microphone
    });

    // A Type-C input hands its state to the speaker's submix.
    spk_test::Script([](spk_test::Engine &e) { e.inputs.push_back(spk_test::Input(0xAA000010, "Type-C", 3)); });
    // The record is fetched from the engine by port, so the input had to be scripted before this
    // event. It becomes 0x10e0008, since the failed add above used up no number.
    RaiseEvent(19, {1, 1, 0, 0, 0x10, 0, 0, 0xAA});
    (void)mic.Take();
    RaiseEvent(1, Words({0xAA000010, 0, 0}));
    EXPECT_EQ(mic.Take(), std::vector<std::string>{"port 0x10e0008 0 0 Type-C"});
    EXPECT_FALSE(Logged("interface is null!"));
    EXPECT_TRUE(device.Take().empty());
    mic.Quit(MicMedia());
    device.Quit(MicMedia());
}

// Builds a full-length level record: the group count, then for each group a pair count, 32 indexes
// and 32 levels. A nonzero declaredPairs replaces the true count, so a record can claim more pairs
// than it holds.
std::vector<uint8_t> Levels(uint32_t groups, const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> &pairs,
                            uint32_t declaredPairs = 0)
{
    std::vector<uint8_t> b(mic_events::kInputLevelsLen, 0);
    auto put = [&](size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); };
    put(mic_events::kGroupCountOffset, groups);
    for (size_t g = 0; g < pairs.size(); ++g) {
        const size_t off = mic_events::kGroupsOffset + mic_events::kGroupStride * g;
        put(off, declaredPairs != 0 ? declaredPairs : static_cast<uint32_t>(pairs[g].size()));
        // A 33rd index would land in the levels, so writing stops at 32.
        for (size_t j = 0; j < pairs[g].size() && j < 32; ++j) {
            put(off + 4 + 4 * j, pairs[g][j].first);
            // Levels start 128 bytes (32 words) after the indexes: pair 1 has its index at off + 8
            // and its level at off + 136.
            put(off + 4 + 128 + 4 * j, pairs[g][j].second);
        }
    }
    return b;
}

TEST_F(MicTable, InputLevelsAreBoundedByTheRecord)
{
    MicObserver mic(MicNotify::kMicKind);
    mic.Listen(MicMedia(), {false, 0, 0});
    // Index 3 gets 7 and index 0 gets 5; the gaps are filled with 0 and the list ends at the
    // highest index.
    RaiseEvent(0, Levels(1, {{{3, 7}, {0, 5}}}));
    EXPECT_EQ(mic.Take(), std::vector<std::string>{"levels 5 0 0 7"});
    // A hostile record: 1000 groups, 40 pairs, an index of 0xFFFFFFFF. Read within the record,
    // the impossible index left out.
    std::vector<std::pair<uint32_t, uint32_t>> hostile(32, {0xFFFFFFFFu, 9});
    // The one usable pair, level 4 at index 2, so the list is just three long.
    hostile[1] = {2, 4};
    RaiseEvent(0, Levels(1000, {hostile}, 40));
    EXPECT_EQ(mic.Take(), std::vector<std::string>{"levels 0 0 4"});
    EXPECT_TRUE(Logged("input level index beyond 256 skipped"));
    mic.Quit(MicMedia());
}

TEST_F(MicTable, AControlStartedTwiceIsReportedOnce)
{
    MicObserver mic(MicNotify::kMicKind);
    mic.Listen(MicMedia(), {false, 0, 0});
    OnServer([&] {
        MediaControl *control = MicMedia().OpenControl(0x10e0003);
        // A failed ASSERT leaves only this lambda; the test body goes on to the checks below.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Start(), 0);
        // The second start also returns 0 but tells the observers nothing; only the log shows it.
        EXPECT_EQ(control->Start(), 0);
        MediaJson j;
        EXPECT_EQ(j.Deserialize(Mic().SerializeInfo(0x10e0003)), 0);
        EXPECT_EQ(j["isBusy"].AsInt(), 1);
        EXPECT_EQ(control->Stop(), 0);
        MicMedia().CloseControl(*control);
    });
    // The exact list also shows that closing the stopped control adds no further call.
    EXPECT_EQ(mic.Take(), (std::vector<std::string>{"control 0x10e0003 1", "control 0x10e0003 0"}));
    EXPECT_TRUE(Logged("1|OnStart|The Microphone is started."));
    mic.Quit(MicMedia());
}

} // namespace
} // namespace mic_test
