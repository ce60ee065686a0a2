// The inspection items over bound task-state readers and the device tables, one table per item;
// the ultrasound check over a recording table of the monitor library; the physical-device
// answer and the refused requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio_device.h"
#include "audm_dev_caps.h"
#include "audm_inspect.h"
#include "auds_monitor_internal.h"
#include "engine_log_capture.h"

namespace {

// What the bound readers report. It is global because the readers are plain function pointers made
// from lambdas without captures, which can reach only static data.
struct State {
    uint32_t mode = 0, needPlay = 0, xlrWord = 0;
    uint8_t quiet = 0, lineIn3A = 0, xlrFlag = 0;
    // When false, the level reader returns 0 for equipment not listed in levels, meaning that
    // there is no level to judge.
    bool hasLevel = true;
    float level = -100.0f, gain = 0.0f;
    std::vector<std::pair<uint32_t, float>> levels; // per equipment
};
State g_s;

// The entries are matched to the fields by position. Several readers share a signature, so
// swapping two of them would still compile and quietly feed the wrong item.
const AudmInspectReaders kReaders = {
    [] { return g_s.mode; },
    [] { return g_s.needPlay; },
    [] { return g_s.quiet; },
    [] { return g_s.lineIn3A; },
    [](uint32_t equip, float *db) -> int32_t {
        // An entry for the asked equipment wins over the common level. With levels {{4, -60}} and
        // level -70, equipment 4 reads -60 and equipment 3 reads -70.
        for (const auto &l : g_s.levels) {
            if (l.first == equip) {
                *db = l.second;
                return 1;
            }
        }
        *db = g_s.level;
        return g_s.hasLevel ? 1 : 0;
    },
    [](uint32_t, float *db) -> int32_t {
        *db = g_s.gain;
        return 1;
    },
    [] { return g_s.xlrWord; },
    [] { return g_s.xlrFlag; },
};

// Builds a zeroed entry, so fields not set here, such as used and deviceId, start at 0. The port
// id follows the adapter: 32 gives 0xAA000020.
AudmDevCapacity Device(uint32_t adaptId, uint8_t plugged, const char *name = "dev", uint32_t jack = 1)
{
    std::vector<AudmDevCapacity> box(1);
    AudmDevCapacity &e = box[0];
    std::memset(&e, 0, sizeof(e));
    e.adaptId = adaptId;
    e.portId = 0xAA000000u + adaptId;
    e.plugged = plugged;
    e.phyJack = jack;
    std::snprintf(e.devName, sizeof(e.devName), "%s", name);
    // Two sub-devices with different equipment ids let a test give a signal to the second one
    // alone.
    e.subDevNum = 2;
    e.subDevs[0].equipId = 3;
    e.subDevs[1].equipId = 4;
    return e;
}

// ASSERT_NE leaves only this helper when the table refuses the entry; the calling test is marked
// as failed but runs on.
void AddIn(uint32_t adaptId, uint8_t plugged, const char *name = "dev")
{
    AudmDevCapacity e = Device(adaptId, plugged, name);
    ASSERT_NE(AudmAddInDeviceCapacity(&e), 0u);
}

void AddOut(uint32_t adaptId, uint8_t plugged, const char *name = "out")
{
    AudmDevCapacity e = Device(adaptId, plugged, name);
    // Another base than for inputs, so an input and an output on the same adapter never share a
    // port id.
    e.portId = 0xBB000000u + adaptId;
    ASSERT_NE(AudmAddOutDeviceCapacity(&e), 0u);
}

class Inspect : public ::testing::Test {
protected:
    // Device tables, readers and captured log are shared by the process, so each test starts from
    // empty tables, default readings and a cleared log.
    void SetUp() override
    {
        AudmDevCapsClear();
        g_s = State();
        AudmInspectBindReaders(&kReaders);
        audtest::ClearLog();
    }
    void TearDown() override
    {
        AudmInspectBindReaders(nullptr);
        AudsMonitorSetOps(nullptr);
        AudmDevCapsClear();
    }
};

TEST_F(Inspect, MicrophoneSignal)
{
    EXPECT_EQ(AudmInspectItem(1), 0) << "no input of adapter 0";
    AddIn(0, 1, "Built-in");
    // Both sub-devices now read -70 dB, which is too quiet.
    g_s.level = -70.0f;
    EXPECT_EQ(AudmInspectItem(1), 0);
    // One sub-device at the limit is enough. The limit itself counts as signal: -60 gives 1 and
    // -60.5 gives 0.
    g_s.levels = {{4, -60.0f}};
    EXPECT_EQ(AudmInspectItem(1), 1) << "the second sub-device at -60 dB";
    g_s.levels = {{4, -60.5f}};
    EXPECT_EQ(AudmInspectItem(1), 0);

    // The same adapter 0 is judged by other rules once its name is XLR: the gain is taken off the
    // level and the limit is -44 dB.
    AudmDevCapsClear();
    AddIn(0, 1, "XLR");
    struct Row {
        uint32_t xlrWord;
        float level, gain;
        uint8_t jack36, xlrFlag;
        int32_t value;
    };
    // A level of -30 with gain 14 is -44 and passes; with gain 14.5 it is -44.5 and fails. The
    // last three rows, far below the limit, show that jack 36 and the flag must both be set to
    // give 1. A non-zero XLR word overrides even a level of 0 dB.
    const std::vector<Row> rows = {
        {1, 0.0f, 0.0f, 1, 1, 0},      // the XLR word wins
        {0, -30.0f, 14.0f, 0, 0, 1},   // -44 dB exactly
        {0, -30.0f, 14.5f, 0, 0, 0},   // below
        {0, -80.0f, 0.0f, 1, 1, 1},    // jack 36 plugged and the flag set
        {0, -80.0f, 0.0f, 1, 0, 0},
        {0, -80.0f, 0.0f, 0, 1, 0},
    };
    for (const Row &r : rows) {
        AudmDevCapsClear();
        AddIn(0, 1, "XLR");
        AddIn(36, r.jack36);
        g_s.xlrWord = r.xlrWord;
        // The XLR level is read from equipment 0, not from sub-devices 3 and 4, which would fall
        // back to the -70 dB set earlier.
        g_s.levels = {{0, r.level}};
        g_s.gain = r.gain;
        g_s.xlrFlag = r.xlrFlag;
        EXPECT_EQ(AudmInspectItem(1), r.value) << r.level << " " << r.gain << " " << int(r.jack36);
    }
}

TEST_F(Inspect, LineInAndQuietItems)
{
    struct Row {
        // False leaves adapter 32 out of the table altogether, which differs from an entry that is
        // present but unplugged: with lineIn3A at 0 item 5 gives 0 for the first and 1 for the
        // second.
        bool has32;
        uint8_t in32, out6, quiet, lineIn3A;
        int32_t i5, i6, i7, i12, i13;
    };
    // Item 5 is 1 when lineIn3A is set or input 32 is present and unplugged. Items 6 and 7 drop to
    // 0 only when quiet is set and the jacks are plugged; items 12 and 13 drop as soon as the
    // jacks are plugged. Input 32 and output 6 are plugged together in these rows, so they do not
    // tell which jack decides which item.
    const std::vector<Row> rows = {
        {false, 0, 0, 0, 1, 1, 1, 1, 1, 1},
        {false, 0, 0, 0, 0, 0, 1, 1, 1, 1},
        {true, 0, 0, 0, 0, 1, 1, 1, 1, 1},
        {true, 1, 1, 0, 0, 0, 1, 1, 0, 0},
        {true, 1, 1, 1, 1, 1, 0, 0, 0, 0},
        {true, 0, 0, 1, 0, 1, 1, 1, 1, 1},
    };
    for (const Row &r : rows) {
        AudmDevCapsClear();
        if (r.has32) {
            AddIn(32, r.in32);
        }
        AddOut(6, r.out6);
        g_s.quiet = r.quiet;
        g_s.lineIn3A = r.lineIn3A;
        EXPECT_EQ(AudmInspectItem(5), r.i5);
        EXPECT_EQ(AudmInspectItem(6), r.i6);
        EXPECT_EQ(AudmInspectItem(7), r.i7);
        EXPECT_EQ(AudmInspectItem(12), r.i12);
        EXPECT_EQ(AudmInspectItem(13), r.i13);
    }
}

TEST_F(Inspect, OutputModeItems)
{
    struct Row {
        uint32_t mode, needPlay;
        uint8_t out6, out9, out13;
        int32_t i8, i10, i11;
    };
    // In mode 0 item 8 follows needPlay: 3 gives 1 and 2 gives 0. In the other rows the mode
    // decides it: 1, 5 and 9 give 1, while 2, 3, 4 and 8 give 0. Two pairs change only a jack: in
    // mode 4 plugging output 13 turns item 11 from 0 to 1, and in mode 3 output 9 gives 1 for
    // items 10 and 11 where output 6 gives 0.
    const std::vector<Row> rows = {
        {0, 3, 0, 0, 0, 1, 1, 1}, {0, 2, 0, 0, 1, 0, 1, 1}, {1, 0, 0, 0, 0, 1, 1, 1},
        {4, 0, 0, 0, 0, 0, 1, 0}, {4, 0, 0, 0, 1, 0, 1, 1}, {2, 0, 1, 0, 0, 0, 1, 1},
        {3, 0, 0, 1, 0, 0, 1, 1}, {3, 0, 1, 0, 0, 0, 0, 0}, {8, 0, 1, 0, 0, 0, 1, 1},
        {9, 0, 1, 0, 0, 1, 0, 1}, {5, 0, 0, 1, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 1, 0, 1},
    };
    for (const Row &r : rows) {
        AudmDevCapsClear();
        AddOut(6, r.out6);
        AddOut(9, r.out9);
        AddOut(13, r.out13);
        g_s.mode = r.mode;
        g_s.needPlay = r.needPlay;
        EXPECT_EQ(AudmInspectItem(8), r.i8) << r.mode;
        // The jacks are printed as well, because the mode alone does not identify a row: 3 and 4
        // each appear twice.
        EXPECT_EQ(AudmInspectItem(10), r.i10) << r.mode << " " << int(r.out6) << int(r.out9) << int(r.out13);
        EXPECT_EQ(AudmInspectItem(11), r.i11) << r.mode;
    }
}

TEST_F(Inspect, UnknownItemsAndUnboundReaders)
{
    // An unknown item answers -1, which stays apart from the values 0, 1 and 2 that known items
    // return.
    for (uint32_t item : {0u, 2u, 3u, 4u, 9u, 14u, 15u, 16u, 18u, 1000u}) {
        EXPECT_EQ(AudmInspectItem(item), -1) << item;
    }
    EXPECT_TRUE(audtest::LogHas("IAE_DEBUG_LOG", "VyraOmInspectGetInfoFromAudio failed") ||
                audtest::LogHas("", "VyraOmInspectGetInfoFromAudio failed"));
    // Unbinding must leave every item callable: item 1 finds its adapter but no level, and the
    // output items see mode 0.
    AudmInspectBindReaders(nullptr);
    AddIn(0, 1);
    EXPECT_EQ(AudmInspectItem(1), 0) << "no input task: no level";
    EXPECT_EQ(AudmInspectItem(8), 0) << "output mode 0, nothing to play";
    EXPECT_EQ(AudmInspectItem(11), 1);
}

const AudWChar kUltraId[] = {u'u', u'l', u't', u'r', u'a', 0};
uint32_t g_rate = 48000;
uint32_t g_mute = 0;

TEST_F(Inspect, UltrasoundMicrophone)
{
    // Starting from the library's table keeps every other entry filled; only the three calls this
    // check depends on are replaced.
    AudsMonitorOps ops = AudsMonitorLibraryOps();
    ops.ultraDeviceId = [] { return kUltraId; };
    ops.deviceSampleRate = [](const AudWChar *) { return g_rate; };
    ops.deviceMute = [](const AudWChar *) { return g_mute; };
    AudsMonitorSetOps(&ops);
    EXPECT_EQ(AudmInspectItem(17), 1) << "no entry";
    AudmDevCapacity e = Device(60, 1);
    // The equal device id ties this entry to the ultrasound device. The size is in bytes and
    // includes the closing zero.
    std::memcpy(e.deviceId, kUltraId, sizeof(kUltraId));
    e.used = 0;
    ASSERT_NE(AudmAddInDeviceCapacity(&e), 0u);
    EXPECT_EQ(AudUltraMicCheck(), 1) << "not in use";
    // The table is cleared before the entry is added again, so only the one marked as used can be
    // found.
    AudmDevCapsClear();
    e.used = 1;
    ASSERT_NE(AudmAddInDeviceCapacity(&e), 0u);
    struct Row {
        uint32_t mute, rate;
        int32_t value;
    };
    // Mute gives 1 even at a good rate. Unmuted, only 48000 gives 0; 44100 and 16000 both give 2.
    for (const Row &r : {Row{1, 48000, 1}, Row{0, 48000, 0}, Row{0, 44100, 2}, Row{0, 16000, 2}}) {
        g_mute = r.mute;
        g_rate = r.rate;
        EXPECT_EQ(AudmInspectItem(17), r.value) << r.mute << " " << r.rate;
    }
}

TEST_F(Inspect, PhysicalDevices)
{
    AudmPhyDevRsp rsp;
    AudmDevCapacity a = Device(1, 0, "Line in");
    AudmDevCapacity b = Device(2, 1, "Headset microphone with a name longer than eighty characters, cut to fit it");
    // Jack 0 keeps this entry out of the answer although it is plugged and comes first in the
    // table.
    AudmDevCapacity soft = Device(3, 1, "Soft", 0);
    ASSERT_NE(AudmAddInDeviceCapacity(&soft), 0u);
    ASSERT_NE(AudmAddInDeviceCapacity(&a), 0u);
    ASSERT_NE(AudmAddInDeviceCapacity(&b), 0u);
    // Both entries with a jack are counted, plugged or not, hence 2; the name comes from the one
    // that is plugged.
    AudmPhyDeviceAnswer(1297, &rsp);
    EXPECT_EQ(rsp.found, 1u);
    EXPECT_EQ(rsp.jackCount, 2u);
    EXPECT_EQ(std::string(rsp.name), std::string(b.devName).substr(0, 79));
    AudmPhyDeviceAnswer(1298, &rsp);
    EXPECT_EQ(rsp.found, 0u);
    EXPECT_EQ(rsp.jackCount, 0u);
    // The same answer structure is used again, so an unhandled request has to clear all of it
    // rather than leave earlier contents. The byte comparison covers padding too.
    AudmPhyDeviceAnswer(1263, &rsp);
    const AudmPhyDevRsp zero = {};
    EXPECT_EQ(std::memcmp(&rsp, &zero, sizeof(rsp)), 0);
    EXPECT_EQ(AudPhyDeviceExit(nullptr), -1);
    EXPECT_EQ(AudHandleInspectStatusMsg(nullptr, nullptr), -1);
    EXPECT_TRUE(audtest::LogHas("Audm", "[AudPhyDeviceExit]Check pointer Failed ! msgPtr is NULL ~!"));
}

}  // namespace
