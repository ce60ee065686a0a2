// The settings of the main control, the difference of two millisecond counts, the heartbeat
// with the HDMI push, the virtual input source, the engines, the mouse map and the client's
// notifications, on the booted service with the real client.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "video_client_internal.h"
#include "video_neighbours.h"
#include "vio_seam.h"
#include "vyra_video_device_info.h"
#include "vyra_video_interface.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_os_callbacks.h"

namespace {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::Notifications;
using main_ctrl_test::Notified;
using video_master_test::Lines;

// Main control registers the engine's callbacks with the OS video layer while it sets its queues
// up: without them the capture graph's encoder node cannot be made and no captured picture
// reaches the encoder.
class MainCtrlOsCallbacks : public MainCtrlTest {};

TEST_F(MainCtrlOsCallbacks, TheEngineCallbacksAreRegisteredWithTheOsLayer)
{
    // These are expectations rather than assertions, so one run names every callback that is
    // absent. The encoder creation function alone is asserted again further down, because the test
    // then calls through it and a null pointer would crash the whole program.
    EXPECT_NE(OsGetEncProcessBuffer(), nullptr);
    EXPECT_NE(OsGetOutputProcessBuffer(), nullptr);
    EXPECT_NE(OsGetEncCreateFunc(), nullptr);
    EXPECT_NE(OsGetVdmProcessBuffer(), nullptr);
    EXPECT_NE(OsGetDecReleaseBuffer(), nullptr);
    EXPECT_NE(OsGetImageHeaderMalloc(), nullptr);
    EXPECT_NE(OsGetImageHeaderFree(), nullptr);
    EXPECT_NE(OsGetSendMouseInfoCb(), nullptr);
    // An encoder creation for an OS type that names no encoder is refused without the codec.
    ASSERT_NE(OsGetEncCreateFunc(), nullptr);
    EXPECT_EQ(OsGetEncCreateFunc()(0u, 0u, 36u), 1u);
}

TEST(MainCtrlSettings, LoadValuesAndSetters)
{
    // The settings are process-wide, so a test that ran earlier may have left its own values. Only
    // after this reset do the numbers below count as load values.
    JbxvMcSeamResetSettings();
    EXPECT_EQ(JBXV_GetSecCloseTime(), 60u);
    EXPECT_EQ(JBXV_GetMTU(), 1200u);
    EXPECT_EQ(JBXV_GetInitFlag(), 0u);
    EXPECT_EQ(JBXV_GetRtpMode(), 0u);
    EXPECT_EQ(JBXV_GetFrAdaptMode(), 0u);
    EXPECT_EQ(JBXV_GetSecSmallLostEnable(), 0u);
    EXPECT_EQ(JBXV_GetRestrictAusFmt(), 0u);
    EXPECT_EQ(JBXV_GetSuperDecodeMode(), 0u);
    EXPECT_EQ(JBXV_GetDecOutputMode(), 0u);
    EXPECT_EQ(DecMsgCVFree(), 0u);
    EXPECT_EQ(JBXV_GetForceStrmType(), 3u);
    // The two 16-bit settings keep the low half of what they are given.
    EXPECT_EQ(JBXV_SetMTU(0x12345u), 0x2345u);
    // 0x12345 loses its leading 1 and 0x2345 (9029) stays. The setter returned the value as
    // stored, not as passed, and the getter agrees with it.
    EXPECT_EQ(JBXV_GetMTU(), 0x2345u);
    // Here 0x10003C keeps 0x003C, which is 60, the same number as the load value.
    EXPECT_EQ(JBXV_SetSecCloseTime(0x10003Cu), 0x3Cu);
    EXPECT_EQ(JBXV_GetSecCloseTime(), 0x3Cu);
    // This setting is not narrowed: all the bits of 0x12345 come back, unlike the two settings
    // above.
    EXPECT_EQ(JBXV_SetRtpMode(0x12345u), 0x12345u);
    // The shield is kept as a flag: 7 comes back as 1, and 0 stays 0.
    EXPECT_EQ(JBXV_SetEncParamShield(7u), 1u);
    EXPECT_EQ(JBXV_SetEncParamShield(0u), 0u);
    EXPECT_EQ(JBXV_SetSecSmallLostEnable(1u), 1u);
    // The address getter points at the live setting, so the 1 stored on the line before is visible
    // through it without another call.
    EXPECT_EQ(*JBXV_GetSecSmallLostEnableAddr(), 1u);
    // This leaves the load values for the tests that follow and shows that the reset really undoes
    // a changed MTU, from 9029 back to 1200.
    JbxvMcSeamResetSettings();
    EXPECT_EQ(JBXV_GetMTU(), 1200u);
}

// The counts are 32 bits wide and wrap to 0 after 0xFFFFFFFF, so the difference has to be taken
// modulo 2^32. From 0xFFFFFFFB it takes 5 steps to reach 0 and 5 more to reach 5, which makes 10.
TEST(MainCtrlSettings, TimeDifferenceAcrossTheWrap)
{
    const struct {
        uint32_t now;
        uint32_t earlier;
        // The expected value is 64 bits wide so that a difference taken in 64 bits would show: 5 -
        // 0xFFFFFFFB would then be 0xFFFFFFFF0000000A instead of 10.
        uint64_t diff;
    } rows[] = {{1000u, 400u, 600u},      {5u, 0xFFFFFFFBu, 10u}, {0u, 0xFFFFFFFFu, 1u},
                {7u, 7u, 0u},             {0x7FFFFFFFu, 0u, 0x7FFFFFFFu}, {0u, 1u, 0xFFFFFFFFu}};
    // The last row is the price of the wrap: an "earlier" count that is really one step later
    // gives 0xFFFFFFFF, not a negative number or zero. Callers must pass the two counts in the
    // right order.
    for (const auto &r : rows) {
        EXPECT_EQ(JBXV_CalculateTimeDiff(r.now, r.earlier), r.diff) << r.now << " - " << r.earlier;
    }
}

// Mouse and decoder numbers run from 0 to 254. The look-up has two different answers for
// "nothing": 0xFFFFFFFF for a valid mouse number that is not bound, and 255 for a mouse number
// outside the map. A caller that tests for one of them misses the other.
TEST(MainCtrlSettings, MouseMapBounds)
{
    JBXV_SetInitMouseNoToDecNo();
    EXPECT_EQ(VyraVideoGetDecNoByMouseNo(3u), 0xFFFFFFFFu);
    // 255 is the first number refused, here as the mouse number and on the next line as the
    // decoder number. The accepted call after them uses 254 for both, the highest value allowed.
    EXPECT_EQ(VyraVideoSetMouseInfo(255u, 1u), 1u);
    EXPECT_EQ(VyraVideoSetMouseInfo(1u, 255u), 1u);
    EXPECT_EQ(VyraVideoSetMouseInfo(254u, 254u), 0u);
    EXPECT_EQ(VyraVideoGetDecNoByMouseNo(254u), 254u);
    // Unbinding writes the map's "none" back.
    EXPECT_EQ(VyraVideoSetMouseInfo(254u, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(VyraVideoGetDecNoByMouseNo(254u), 0xFFFFFFFFu);
    // As a decoder number, 0xFFFFFFFF is exempt from the range check because it unbinds. Its
    // neighbour 0xFFFFFFFE has no such meaning and is refused as 255 is.
    EXPECT_EQ(VyraVideoSetMouseInfo(1u, 0xFFFFFFFEu), 1u);
    EXPECT_EQ(VyraVideoGetDecNoByMouseNo(300u), 255u);
    EXPECT_EQ(VyraVideoGetDecNoByMouseNo(255u), 255u);
    // The map outlives the test, so it is emptied again for whoever uses it next.
    JBXV_SetInitMouseNoToDecNo();
}

// Encoder streams 96 to 107 own the slots 0 to 11, so stream 99 is slot 3. The start flag can be
// asked for by either number, while the slot look-up itself is tested here with stream numbers.
TEST(MainCtrlSettings, EncoderStartFlagBySlotOrStreamNumber)
{
    VideoEncSlot *slot = VideoEncSlotOf(99u);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(VideoEncSlotOf(95u), nullptr);
    EXPECT_EQ(VideoEncSlotOf(108u), nullptr);
    // The flag is written straight into the slot, so the look-up is tested without starting an
    // encoder.
    slot->started = 1u;
    EXPECT_EQ(JBXV_GetEncIsStart(99u), 1u);
    EXPECT_EQ(JBXV_GetEncIsStart(3u), 1u);
    EXPECT_EQ(JBXV_GetEncIsStart(98u), 0u);
    // 12 is the first number past the slots, and 95 and 108 lie on either side of the stream
    // range. A number that belongs to neither range reads as "not started"; there is no separate
    // error value to tell it from a stopped encoder.
    for (uint32_t outside : {12u, 95u, 108u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(JBXV_GetEncIsStart(outside), 0u) << outside;
    }
    // The slot table is shared by the whole program, so the flag must not stay set after this
    // test.
    slot->started = 0u;
    EXPECT_EQ(JBXV_GetEncIsStart(99u), 0u);
}

TEST(MainCtrlSettings, UnconfiguredOutputParameters)
{
    VyraVideoOutPortParam p;
    // The filler 0xAB makes the untouched bytes recognisable: whatever the function does not write
    // still reads 0xAB afterwards.
    std::memset(&p, 0xAB, sizeof p);
    ASSERT_EQ(VideoInitOutPortParam(&p), 0u);
    // The seven words are compared as 28 raw bytes from the start of the structure, so this pins
    // the order of the leading fields as well as their values.
    const uint32_t words[] = {30u, 3840u, 2160u, 1u, 0u, 3u, 2u};
    EXPECT_EQ(std::memcmp(&p, words, sizeof words), 0);
    // The flag and the byte after the seven words keep what the caller had.
    EXPECT_EQ(p.reservedFlag, 0xABABABABu);
    EXPECT_EQ(p.reservedByte, 0xABu);
    EXPECT_EQ(VideoInitOutPortParam(nullptr), 1u);

    // Its port information: port 65 (none), nothing else left from before.
    VyraVideoOutPortInfo info;
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(VideoInitOutPortInfo(&info), 0u);
    EXPECT_EQ(info.videoPort, 65u);
    // Everything after the four bytes of the port number is viewed as plain bytes, padding
    // included. Since the structure was filled with 0xAB, each zero found here was written by the
    // call.
    std::vector<uint8_t> rest(reinterpret_cast<const uint8_t *>(&info) + 4, reinterpret_cast<const uint8_t *>(&info + 1));
    EXPECT_EQ(std::count(rest.begin(), rest.end(), 0u), static_cast<long>(rest.size()));
    EXPECT_EQ(VideoInitOutPortInfo(nullptr), 1u);
}

// ---- Heartbeat and HDMI push ------------------------------------------------------------------

std::mutex g_recLock;
// The doubles below append to this list and the tests compare it as a whole, so order, number and
// content of the calls are checked in one step. Access goes through g_recLock, since a double may
// run on a service thread.
std::vector<std::string> g_rec;
void Rec(const std::string &s)
{
    std::lock_guard<std::mutex> g(g_recLock);
    g_rec.push_back(s);
}
// Returns a copy made under the lock, so a test can compare it at leisure while another thread may
// still be recording.
std::vector<std::string> Recorded()
{
    std::lock_guard<std::mutex> g(g_recLock);
    return g_rec;
}

// The five push doubles write a tag, the CPU and the value. A close time of 45 sent to CPU 2
// becomes "close 2 45", so a push with the wrong target or value, or one out of turn, changes the
// text.
void PushHp(uint32_t cpu, uint32_t v) { Rec("hp " + std::to_string(cpu) + " " + std::to_string(v)); }
void PushClose(uint32_t cpu, uint32_t v) { Rec("close " + std::to_string(cpu) + " " + std::to_string(v)); }
void PushFr(uint32_t cpu, uint32_t v) { Rec("fr " + std::to_string(cpu) + " " + std::to_string(v)); }
void PushNalu(uint32_t cpu, uint32_t v) { Rec("nalu " + std::to_string(cpu) + " " + std::to_string(v)); }
void PushAux(uint32_t cpu, uint32_t v) { Rec("aux " + std::to_string(cpu) + " " + std::to_string(v)); }
uint32_t AuxOn() { return 1u; }

// Display values: instance i of a key holds base + i; the defaults equal the current values of
// instance 4 only.
int ReadCfg(const char *key, uint32_t *values, uint32_t count)
{
    // The key is recognised by a part of its name, and a key with none of the three words counts
    // as saturation, base 40. Brightness of instance 4 thus reads 14 and saturation of instance 5
    // reads 45.
    uint32_t base = std::strstr(key, "Brightness") ? 10u : std::strstr(key, "Contrast") ? 20u
                  : std::strstr(key, "Hue") ? 30u : 40u;
    for (uint32_t i = 0; i < count; ++i) {
        values[i] = base + i;
    }
    return 0;
}
// Only index 5 is moved away from the current value: brightness 15 gets the default 115, while
// instance 4 has 14 for both. Index 5 is written whatever the count is, so the caller must ask for
// at least six values.
int ReadCfgDefault(const char *key, uint32_t *values, uint32_t count)
{
    (void)ReadCfg(key, values, count);
    values[5] += 100u;
    return 0;
}
// Takes the place of the configuration write and reports success with 0, so the push is seen as
// complete and nothing is stored.
int WriteCfg(const char *key, int32_t value)
{
    Rec(std::string("cfg ") + key + "=" + std::to_string(value));
    return 0;
}

// These tests call the heartbeat code directly on the test's own thread, without the booted
// service. The hooks and the VIO table are process-wide, so they are copied before a test changes
// them and put back afterwards.
class HeartbeatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        saved_ = JbxvMcSeamHeartbeatHooks();
        savedVio_ = VideoVioSeamTable();
        {
            std::lock_guard<std::mutex> g(g_recLock);
            g_rec.clear();
        }
        // A fixed clock replaces the real one. No test of this fixture moves now_, so the time
        // stays at 5000 and the results depend on the number of messages alone.
        JbxvMcSeamSetClock(Clock);
        now_ = 5000u;
        JbxvMcSeamResetHeartbeat();
    }
    // Besides the hooks and the clock, the settings are reset too, because the push test changes
    // four of them. Capturing stops last, so lines logged by the resets still go to the capture.
    void TearDown() override
    {
        JbxvMcSeamHeartbeatHooks() = saved_;
        VideoVioSeamTable() = savedVio_;
        JbxvMcSeamSetClock(nullptr);
        JbxvMcSeamResetHeartbeat();
        JbxvMcSeamResetSettings();
        video_master_test::StopCapture();
    }
    // Static, because the seam takes a plain function without an object; now_ has to be static for
    // the same reason.
    static uint32_t Clock() { return now_; }
    // One check: 50 system-state messages.
    static void Check()
    {
        JBXV_S_MESSAGE m{};
        m.usMsgID = static_cast<uint16_t>(VID_CHECK_SUBSYS_STATE);
        // The message count is kept by the main control and not by this helper. A check therefore
        // falls on the last message only if the count stood at zero before, so a test that sends a
        // partial batch has to do so after its last Check.
        for (uint32_t i = 0; i < JBXV_SUBSYS_CHECK_EVERY; ++i) {
            JBXV_McCheckSubSysStateMsg(&m);
        }
    }
    static uint32_t now_;
    JbxvMcHeartbeatHooks saved_;
    VideoVioSeam savedVio_;
};
uint32_t HeartbeatTest::now_ = 0u;

TEST_F(HeartbeatTest, FrozenRecordIsLostAtTheThirteenthCheckAndEveryLaterOne)
{
    // The pointer leads to the live record, not to a copy, so the test can play the CPU by
    // changing its fields. The table holds CPUs 0 to 15; 16 is the first one refused, with a null
    // pointer and a log line.
    JbxvSubsysCheck *r = JBXV_GetSubsysCheckPtr(3u);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(JBXV_GetSubsysCheckPtr(16u), nullptr);
    EXPECT_TRUE(Lines().Contains("subCpu[16] exceeds the limit JBXV_CPU_ID_ARR_SIZE!"));
    r->CpuID = 3u;
    // The record has to be alive before anything can be lost, hence the assertion that follows:
    // with a dead record the rest of the test would prove nothing.
    JBXV_McRecordCpuStatus(3u, 1u);
    ASSERT_EQ(r->Alive, 1u);
    // 49 messages are no check; a fresh heartbeat before each check keeps it alive.
    for (int i = 0; i < 20; ++i) {
        // A changed NewTime counts as a new heartbeat. Twenty checks are more than the thirteen
        // that lose a frozen record, so a missed count that was not cleared each time would show
        // up as a loss here.
        r->NewTime += 200u;
        Check();
    }
    EXPECT_EQ(r->CheckCnt, 0u);
    EXPECT_EQ(Lines().Count("Codec cpu[3] lost heartbeat."), 0u);
    // Frozen from now on.
    for (uint32_t check = 1u; check <= 15u; ++check) {
        Check();
        size_t lost = Lines().Count("Codec cpu[3] lost heartbeat.");
        // Twelve checks without a heartbeat are tolerated. The count of lines is 0 up to check 12,
        // then 1 at check 13, 2 at check 14 and 3 at check 15, so the loss is repeated at each
        // check and not reported once.
        EXPECT_EQ(lost, check >= 13u ? check - 12u : 0u) << "check " << check;
    }
    EXPECT_EQ(r->Alive, 0u);
    // This pattern leaves out the closing full stop, so it matches the three traces and also the
    // differently ended log line.
    EXPECT_EQ(Lines().Count("Codec cpu[3] lost heartbeat"), 3u + 1u);  // traces and the one log line
    // 49 more messages make no check.
    JBXV_S_MESSAGE m{};
    for (int i = 0; i < 49; ++i) {
        JBXV_McCheckSubSysStateMsg(&m);
    }
    // The checks before ended on a full batch, so the 49 messages stop one short of the next and
    // the number of lines stays at 3.
    EXPECT_EQ(Lines().Count("Codec cpu[3] lost heartbeat."), 3u);
}

TEST_F(HeartbeatTest, CpuComingAlivePushesTheFiveSettingsInOrder)
{
    JbxvMcHeartbeatHooks &h = JbxvMcSeamHeartbeatHooks();
    // Each push goes through its own hook, so the list can show the order among them. The value of
    // the fifth comes from the isAuxDelay hook and not from a setting.
    h.pushSecHP10PerFlag = PushHp;
    h.pushSecCloseTime = PushClose;
    h.pushFrAdaptMode = PushFr;
    h.pushMaxNaluSize = PushNalu;
    h.pushIsAuxDelay = PushAux;
    h.isAuxDelay = AuxOn;
    (void)JBXV_SetSecSmallLostEnable(1u);
    (void)JBXV_SetSecCloseTime(45u);
    (void)JBXV_SetFrAdaptMode(2u);
    (void)JBXV_SetMTU(1400u);
    // The push hangs on the change from not alive to alive. The first call makes that change and
    // the second finds the CPU alive already.
    JBXV_McRecordCpuStatus(2u, 1u);
    JBXV_McRecordCpuStatus(2u, 1u);  // no change: nothing pushed
    // The values are those set above: 1 for the small-loss switch, 45 for the close time, 2 for
    // the frame rate mode and the MTU of 1400 as the largest NALU size. The CPU comes first in
    // each entry.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"hp 2 1", "close 2 45", "fr 2 2", "nalu 2 1400", "aux 2 1"}));
    EXPECT_TRUE(Lines().Contains("CPU[2] is alived."));
    // Both numbers lie outside the table of 16 CPUs. They are ignored, and the list stays at five
    // entries.
    JBXV_McRecordCpuStatus(0xFFFFFFFFu, 1u);
    JBXV_McRecordCpuStatus(16u, 1u);
    EXPECT_EQ(Recorded().size(), 5u);
}

// The push of the display values hangs on the same check as the heartbeat. A pending mark keeps it
// coming back until one attempt succeeds, after which later checks leave the values alone.
TEST_F(HeartbeatTest, DisplayPushRetriedWhilePendingAndDefaultsBecomeFifty)
{
    // No defaults to read: the push fails and is tried again at the next check.
    JbxvMcHeartbeatHooks &h = JbxvMcSeamHeartbeatHooks();
    h.readCfg = ReadCfg;
    // The current values can be read but the defaults cannot, so an attempt gets halfway and
    // fails. A nonzero result means failure here.
    h.readCfgDefault = [](const char *, uint32_t *, uint32_t) { return 1; };
    Check();
    Check();
    // Two failed checks with two matching lines each make 4.
    EXPECT_EQ(Lines().Count("JBXV_McCheckSubSysStateMsg calls VyraVideoVoDisplayParamInit"), 2u * 2u);
    EXPECT_EQ(Lines().Count("failed to VyraVideoStringGetDefault!"), 2u * 2u);
    EXPECT_TRUE(JbxvMcSeamDisplayPending());
    h.readCfgDefault = ReadCfgDefault;
    h.writeCfg = WriteCfg;
    // The third check finds both reads and the write working, so this attempt completes and clears
    // the pending mark.
    Check();
    EXPECT_FALSE(JbxvMcSeamDisplayPending());
    // Instance 4 equals its defaults: 50 for all four; instance 5 keeps its values.
    const std::vector<std::string> expected = {
        "cfg Video.Vo.Monitor.Brightness.4=50", "cfg Video.Vo.Monitor.Contrast.4=50",
        "cfg Video.Vo.Monitor.Hue.4=50",        "cfg Video.Vo.Monitor.Saturation.4=50",
        "cfg Video.Vo.Monitor.Brightness.5=15", "cfg Video.Vo.Monitor.Contrast.5=25",
        "cfg Video.Vo.Monitor.Hue.5=35",        "cfg Video.Vo.Monitor.Saturation.5=45"};
    // All four values of instance 4 are written before those of instance 5. For brightness,
    // instance 4 has 14 as value and as default and so becomes 50; instance 5 has 15 against 115
    // and keeps 15.
    EXPECT_EQ(Recorded(), expected);
    // With the mark cleared, another full check writes nothing, so the list keeps its eight
    // entries.
    Check();
    EXPECT_EQ(Recorded().size(), expected.size());
    // The last three calls are refused with 1: a first argument of 3, a second argument of 9, and
    // a null key.
    EXPECT_EQ(JBXV_SetSlaveHDMIVoDisplayParam(3u, 4u, 1u), 1u);
    EXPECT_EQ(JBXV_SetSlaveHDMIVoDisplayParam(0u, 9u, 1u), 1u);
    EXPECT_EQ(ConvertVyraOmConfigKeyAndSet(nullptr, 0u, 1u), 1u);
}

// ---- Virtual input source, through the client --------------------------------------------------

class VirtualSourceTest : public MainCtrlTest {
protected:
    // The base class boots the service first, since the engine table and the client are used from
    // here on. The engines are marked by hand instead of being opened through a port.
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        savedVio_ = VideoVioSeamTable();
        for (uint32_t e : {5u, 20u}) {
            // Engines 5 and 20 get state 1 and engine 21 does not. The refusal of engine 5 in the
            // table below therefore cannot come from its state.
            VideoInEngineAt(e)->state = 1u;
        }
        {
            std::lock_guard<std::mutex> g(g_recLock);
            g_rec.clear();
        }
        // The hook sees the calls to the neighbours and picks one by name; it returns false for
        // each, recorded or not. The lambda captures nothing and reaches the list through Rec,
        // which takes the lock.
        VideoNeighbourSeamSetHook([](NeighbourCall &c, int *) {
            if (std::strcmp(c.name, "VideoSetTestImgParam") == 0) {
                Rec(std::to_string(c.args[0]) + " " + std::to_string(c.args[1]) + " " + c.text);
            }
            return false;
        });
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        // The hook goes only after the barrier; removed earlier, a call still on its way would be
        // lost to the list.
        VideoNeighbourSeamSetHook(nullptr);
        for (uint32_t e : {5u, 20u}) {
            VideoInEngineAt(e)->state = 0u;
        }
        VideoVioSeamTable() = savedVio_;
        MainCtrlTest::TearDown();
    }
    VideoVioSeam savedVio_;
};

TEST_F(VirtualSourceTest, Table)
{
    const struct {
        uint32_t engine;
        std::string path;
        int result;
    } rows[] = {{100u, "/pictures/a.png", 3}, {5u, "/pictures/a.png", 7}, {21u, "/pictures/a.png", 7},
                {20u, "/pictures/a\n.png", 2}, {20u, "/pictures/a\r.png", 2}, {20u, "/pictures/a.png", 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.engine) + " " + r.path);
        // Just the last row is accepted. The line feed and the carriage return give 2 although
        // engine 20 would take the path otherwise, and the refused rows must leave no trace in the
        // record compared afterwards.
        EXPECT_EQ(VyraVideoSetVirtualViSrc(r.engine, r.path.c_str()), r.result);
    }
    // Virtual input 20 is the OS layer's input 19.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"19 14 /pictures/a.png"}));
    EXPECT_STREQ(VideoInEngineAt(20u)->filePath, "/pictures/a.png");
    EXPECT_TRUE(Lines().Contains("param fielPath has unsafe character"));
    // A body without its NUL.
    const char unterminated[4] = {'/', 'a', 'b', 'c'};
    VyraVideoNorthMsgHeader h{};
    h.msgId = VYRA_VIDEO_MSG_SET_VIRTUAL_VI_PARAM;
    h.ulParam1 = 20u;
    // The client function takes a C string and so cannot produce this body; it is sent raw, with
    // the engine number in the header. The result is 2, as for the unsafe characters, and the
    // record still holds one entry.
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, unterminated, sizeof unterminated), 2);
    EXPECT_EQ(Recorded().size(), 1u);
}

// ---- Engines ------------------------------------------------------------------------------------

TEST_F(MainCtrlTest, EngineLookUps)
{
    const VideoChipPortInfo *info = GetChipPortInfo();
    ASSERT_NE(info, nullptr);
    // 100 stands for "none found yet". The two assertions after the loop then demand that the chip
    // has at least one supported and one unsupported port, because the test needs both.
    uint32_t present = 100u;
    uint32_t absent = 100u;
    // The ports are searched for instead of being written down, so the test holds for whatever
    // chip table the service has loaded.
    for (uint32_t p = 0; p < VIDEO_VI_PORT_NUM; ++p) {
        if (info->viPort[p].support && present == 100u) {
            present = p;
        }
        if (!info->viPort[p].support && absent == 100u) {
            absent = p;
        }
    }
    ASSERT_LT(present, 100u);
    ASSERT_LT(absent, 100u);
    uint32_t eng = 0xFFu;
    // The failures are told apart by number: 3 for a port out of range, 1 for a null result
    // pointer and 5 for a port this chip does not have.
    EXPECT_EQ(VideoGetInEngNoByViPort(100u, &eng), 3u);
    EXPECT_EQ(VideoGetInEngNoByViPort(present, nullptr), 1u);
    EXPECT_EQ(VideoGetInEngNoByViPort(absent, &eng), 5u);
    EXPECT_EQ(VideoGetInEngNoByViPort(present, &eng), 0u);
    EXPECT_EQ(eng, present);
    // Asking a second time is no error: it gives the same engine and merely logs that the port is
    // open. The fresh variable starts at 0xFF, so the number cannot be left over from the first
    // call.
    uint32_t again = 0xFFu;
    EXPECT_EQ(VideoGetInEngNoByViPort(present, &again), 0u);
    EXPECT_EQ(again, present);
    EXPECT_TRUE(Lines().Contains("in port[" + std::to_string(present) + "] is already open"));
    // 65 is the number an unconfigured output carries as its port, and the look-up refuses it as
    // out of range.
    EXPECT_EQ(VideoGetOutEngNoByVoPort(65u, &eng), 3u);
    EXPECT_EQ(VideoGetOutEngNoByVoPort(0u, nullptr), 1u);
    // The successful look-up opened the engine, and the engine table outlives the test, so the
    // engine is closed by hand.
    VideoInEngineAt(present)->state = 0u;
}

// ---- Notifications ------------------------------------------------------------------------------

class NotifyTest : public MainCtrlTest {};

TEST_F(NotifyTest, PortNotificationBeforeRegistrationArrivesFirstAfterInit)
{
    // The service forgets its registered client, so what is sent next finds nobody to receive it.
    JbxvMcSeamResetInit();
    std::vector<uint8_t> info(1376u);
    for (size_t i = 0; i < info.size(); ++i) {
        // The pattern differs between neighbouring bytes (1, 14, 27 and so on, modulo 256), so a
        // shifted or shortened body cannot pass for the original.
        info[i] = static_cast<uint8_t>(i * 13u + 1u);
    }
    // The sender gets 1, "not sent", even though the notice is kept for later; the kept copy shows
    // only in the resend count.
    EXPECT_EQ(VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, info.data(), 1376u), 1u);
    EXPECT_EQ(JbxvMcSeamResendCount(), 1u);
    // Only port notifications are kept.
    EXPECT_EQ(VideoNotifyDecodeIframeReq(1u), 1u);
    // Going through the port function is not enough to be kept: this event also returns 1, and the
    // count stays at the one notice stored before.
    EXPECT_EQ(VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VI_PORT_EVENT_NOTIFY, info.data(), 4u), 1u);
    EXPECT_EQ(JbxvMcSeamResendCount(), 1u);
    EXPECT_TRUE(Lines().Contains("Video north interface hasn't been register"));
    // The client's own initialisation forgets its notification function until it registers it
    // again, so the request comes raw with the client's names here.
    VyraVideoNorthRegister reg{};
    std::strcpy(reg.northProcName, VYRA_VIDEO_DEFAULT_SERVICE_NAME);
    std::strcpy(reg.northTaskName, "VAPI");
    VyraVideoNorthMsgHeader h{};
    ASSERT_EQ(RawRequest(VYRA_VIDEO_MSG_INIT, h, &reg, sizeof reg, "", "", 0u, 30000u).size(), 16u);
    // VCTL sends the stored one right after its reply; a later one from this thread follows it.
    ASSERT_EQ(Notifications().WaitCount(1u).size(), 1u);
    EXPECT_EQ(VideoNotifyWallPaperDecodeOk(7u), 0u);
    std::vector<Notified> got = Notifications().WaitCount(2u);
    Barrier();
    // The barrier comes first, since the notice reaches the client before VCTL has necessarily
    // finished with its list.
    EXPECT_EQ(JbxvMcSeamResendCount(), 0u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, static_cast<uint32_t>(VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY));
    EXPECT_EQ(got[0].body, info);
    EXPECT_EQ(got[1].id, static_cast<uint32_t>(VYRA_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY));
}

// Port notices raised while no client is registered are kept for the one that comes, the newest
// of them up to the list's bound: the client gets them in the order they were raised, the oldest
// beyond the bound are gone (the first drop and the total logged once each), and nothing is kept
// after the resend.
TEST_F(NotifyTest, KeptPortNoticesAreBoundedToTheNewestAndResentInOrder)
{
    // This has to equal the bound of the service's list, since the cases and the expected drops
    // are worked out from it.
    constexpr size_t kBound = 64u;
    struct Case {
        size_t raised;
        size_t dropped;
    };
    // The cases lie below the bound, on it, one past it and far past it. With 150 raised, 86 are
    // dropped and notices 86 to 149 remain.
    const Case cases[] = {{3u, 0u}, {kBound, 0u}, {kBound + 1u, 1u}, {150u, 150u - kBound}};
    // The three ids take turns, so a notice out of order shows in its id as well as in its body.
    const uint32_t ids[] = {VYRA_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY, VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY,
                            VYRA_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raised);
        // VCTL sends the kept notices after its reply: it has finished the last registration's
        // resend before this thread touches the list again.
        Barrier();
        JbxvMcSeamResetInit();
        Notifications().Clear();
        Lines().Clear();
        ASSERT_EQ(JbxvMcSeamResendCount(), 0u);
        std::vector<uint8_t> body(64u);
        for (size_t i = 0; i < c.raised; ++i) {
            // Each notice tells its place in its body.
            const uint32_t seq = static_cast<uint32_t>(i);
            std::memcpy(body.data(), &seq, sizeof seq);
            // The first four bytes carry the sequence number and the rest a value that follows
            // from it. Notice 65 is filled with 202, which is 458 modulo 256, so a body mixed from
            // two notices would be noticed.
            std::fill(body.begin() + 4, body.end(), static_cast<uint8_t>(i * 7u + 3u));
            EXPECT_EQ(VideoSendPortNotifyMsg(ids[i % 3u], body.data(), static_cast<uint32_t>(body.size())), 1u);
        }
        const size_t kept = c.raised - c.dropped;
        EXPECT_EQ(JbxvMcSeamResendCount(), kept);
        // The line appears once per registration gap, for 1 dropped notice as for 86.
        EXPECT_EQ(Lines().Count("resend list full"), c.dropped != 0u ? 1u : 0u);

        VyraVideoNorthRegister reg{};
        std::strcpy(reg.northProcName, VYRA_VIDEO_DEFAULT_SERVICE_NAME);
        std::strcpy(reg.northTaskName, "VAPI");
        VyraVideoNorthMsgHeader h{};
        ASSERT_EQ(RawRequest(VYRA_VIDEO_MSG_INIT, h, &reg, sizeof reg, "", "", 0u, 30000u).size(), 16u);
        const std::vector<Notified> got = Notifications().WaitCount(kept);
        ASSERT_EQ(got.size(), kept);
        for (size_t k = 0; k < kept; ++k) {
            // The oldest notices are the ones missing, so the first to arrive is number c.dropped.
            // With 65 raised, arrival 0 is notice 1 and carries ids[1].
            const size_t i = c.dropped + k;
            SCOPED_TRACE(i);
            EXPECT_EQ(got[k].id, ids[i % 3u]);
            ASSERT_EQ(got[k].body.size(), body.size());
            uint32_t seq = 0u;
            std::memcpy(&seq, got[k].body.data(), sizeof seq);
            EXPECT_EQ(seq, static_cast<uint32_t>(i));
            EXPECT_EQ(got[k].body.back(), static_cast<uint8_t>(i * 7u + 3u));
        }
        Barrier();
        EXPECT_EQ(JbxvMcSeamResendCount(), 0u);
        // The total is logged by the resend, so it can be looked for only after the barrier. When
        // nothing was dropped there must be no such line.
        EXPECT_EQ(Lines().Count(std::to_string(c.dropped) + " port notices dropped from the resend list before the "
                                "client registered"),
                  c.dropped != 0u ? 1u : 0u);
    }
}

TEST_F(NotifyTest, DecodeStatusSizesAsReported)
{
    // Several coded sizes are rounded up to a multiple of 16, and the client is told the picture's
    // own size: 368 becomes 360, 192 becomes 180 and 544 becomes 540. 1920 by 1088 is passed on as
    // it is, although 1088 is such a multiple too.
    const struct {
        uint32_t w, h, rw, rh;
    } rows[] = {{1920u, 1088u, 1920u, 1088u}, {640u, 368u, 640u, 360u}, {192u, 192u, 180u, 180u},
                {544u, 720u, 540u, 720u},     {960u, 544u, 960u, 540u}};
    size_t n = 0;
    for (const auto &r : rows) {
        VideoDecodeInfo in{99u, 3u, r.w, r.h, 25u, 0u, 0u, 0u};
        ASSERT_EQ(VideoNotifyDecodeStatus(&in), 0u);
        // The received list is not cleared between the rows, so the expected count grows by one
        // each time and the newest entry is the one to look at.
        std::vector<Notified> got = Notifications().WaitCount(++n);
        ASSERT_EQ(got.size(), n);
        ASSERT_EQ(got.back().id, static_cast<uint32_t>(VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY));
        ASSERT_EQ(got.back().body.size(), sizeof(VideoDecodeStatusNotify));
        VideoDecodeStatusNotify st;
        std::memcpy(&st, got.back().body.data(), sizeof st);
        // The stream number reported is the second value of the input, 3, and not the 99 in front
        // of it.
        EXPECT_EQ(st.streamNo, 3u);
        EXPECT_EQ(st.frameRate, 25u);
        EXPECT_EQ(st.reserved, 0u);
        EXPECT_EQ(st.width, r.rw) << r.w;
        EXPECT_EQ(st.height, r.rh) << r.h;
    }
    EXPECT_EQ(VideoNotifyDecodeStatus(nullptr), 1u);
}

TEST_F(NotifyTest, WindowReportsAsFirstFrameOrDestroyedLink)
{
    size_t n = 0;
    for (uint32_t type : {0u, 2u}) {
        VyraVideoDisplayWinInfo win;
        auto *bytes = reinterpret_cast<uint8_t *>(&win);
        for (size_t i = 0; i < sizeof win; ++i) {
            // Every byte gets a value of its own place, padding included, so the comparison of 80
            // bytes below is defined and would reveal a shift. The report type is set afterwards,
            // or the filler would overwrite it.
            bytes[i] = static_cast<uint8_t>(0xA0u + i);
        }
        win.reportType = type;
        EXPECT_EQ(JbxvDealWinReportCallback(&win), 0);
        std::vector<Notified> got = Notifications().WaitCount(++n);
        ASSERT_EQ(got.size(), n);
        // Report type 0 is passed on as notification 107 and type 2 as 109; the body is the same
        // window record in both cases.
        EXPECT_EQ(got.back().id, type == 0u ? 107u : 109u);
        ASSERT_EQ(got.back().body.size(), 80u);
        EXPECT_EQ(std::memcmp(got.back().body.data(), &win, 80u), 0);
    }
}

TEST_F(NotifyTest, PayloadLimits)
{
    std::vector<uint8_t> big(4194289u, 0x5A);
    // The two results tell where a payload failed: 2 comes from the sender's own length check, 1
    // from the bus after that check was passed.
    EXPECT_EQ(VideoSendNotifyMsg(110u, 1u, 0u, big.data(), 4194289u), 2u);
    // Above what the bus carries: refused there.
    EXPECT_EQ(VideoSendNotifyMsg(110u, 1u, 0u, big.data(), 4194125u), 1u);
    // Without data the length is not read.
    EXPECT_EQ(VideoSendNotifyMsg(VYRA_VIDEO_ON_IFREAME_REQUEST, 9u, 0u, nullptr, 4194289u), 0u);
    // The one notification received is the one without data, so neither of the refused payloads
    // got through ahead of it.
    std::vector<Notified> got = Notifications().WaitCount(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, static_cast<uint32_t>(VYRA_VIDEO_ON_IFREAME_REQUEST));
}

}  // namespace

// ---- Neighbours not built yet --------------------------------------------------------------------

#include "conf_seam.h"
#include "osvideo_seam.h"
#include "switch_seam.h"
#include "vyra_video_conf.h"
#include "vyra_video_osvideo.h"
#include "vyra_video_switch.h"

namespace {

// With the four seam tables emptied, the calls meet no double and must answer for themselves. The
// test shows that they return a fixed result and do not fill the log when called again and again.
TEST(PendingNeighbours, EachCallRefusesAndLogsAtMostOnce)
{
    video_master_test::CaptureLines();
    // Only EXPECTs stand between these copies and the lines that put them back. An ASSERT would
    // leave the function early and the tables empty for the tests after this one.
    VideoConfSeam conf = VideoConfSeamTable();
    VideoVioSeam vio = VideoVioSeamTable();
    VideoSwitchSeam sw = VideoSwitchSeamTable();
    VideoOsVideoSeam os = VideoOsVideoSeamTable();
    VideoConfSeamTable() = VideoConfSeam{};
    VideoVioSeamTable() = VideoVioSeam{};
    VideoSwitchSeamTable() = VideoSwitchSeam{};
    VideoOsVideoSeamTable() = VideoOsVideoSeam{};
    VioSlaveDisplayParam p{4u, 1u};
    VyraVideoSnapshotParam snap{};
    for (int round = 0; round < 2; ++round) {
        JBXV_KillStmSend10MSTimer();
        JbxvInitCommAdp();
        JbxvInitStm();
        JBXV_StmInit();
        JbxvStmWallpaperDecInitial();
        VyraVideoVioDeleteVioTimer();
        EXPECT_EQ(VioDbgSetSlaveDisplayParam(0u, &p), 0u); // no slave CPU here: nothing to send
        EXPECT_EQ(VIO_GetLabelCaptureImg(0u, &snap, 0u, 1u), 1u);
        EXPECT_EQ(VyraVideoOsSetWinReportCb(nullptr), VYRA_VIDEO_OS_NOT_BOUND);
        // Whether the first round logs depends on what ran earlier in the process, so its lines
        // are thrown away and the second round alone is judged.
        if (round == 0) {
            Lines().Clear();
        }
    }
    // The second round logged nothing: each call logs once in the process's life.
    EXPECT_EQ(Lines().Count("not built"), 0u);
    VideoConfSeamTable() = conf;
    VideoVioSeamTable() = vio;
    VideoSwitchSeamTable() = sw;
    VideoOsVideoSeamTable() = os;
    video_master_test::StopCapture();
}

}  // namespace

namespace {

// The map does not lead back for every value. North types 0, 1 and 2 have partners of their own,
// but anything higher becomes internal 0, and internal 0 returns as 3: 4 goes to 0 and comes back
// as 3.
TEST(MainCtrlConvert, FecMapBothWaysAtItsEdges)
{
    const struct {
        uint32_t north, internal, back;
    } rows[] = {{0u, 23u, 0u}, {1u, 12u, 1u}, {2u, 13u, 2u}, {3u, 0u, 3u}, {4u, 0u, 3u}, {0xFFFFFFFFu, 0u, 3u}};
    for (const auto &r : rows) {
        EXPECT_EQ(VideoSwitchSecTypeToJbxv(r.north), r.internal) << r.north;
        EXPECT_EQ(VideoSwitchSecTypeToVyra(r.internal), r.back) << r.internal;
    }
    // An internal type without a partner, such as 7, ends at 3 as well.
    EXPECT_EQ(VideoSwitchSecTypeToVyra(7u), 3u);
}

TEST(MainCtrlConvert, StreamTypeMapAndForcedType)
{
    for (uint32_t v : {0u, 1u, 2u}) {
        // 9 is no stream type, so it shows whether the function wrote its result. For the unknown
        // type 5 further down it stays 9: the caller keeps its old value and hears of no error. A
        // null target is accepted.
        uint32_t target = 9u;
        VideoSwitchStrmType(v, &target);
        EXPECT_EQ(target, v);
    }
    uint32_t target = 9u;
    VideoSwitchStrmType(5u, &target);
    EXPECT_EQ(target, 9u);
    VideoSwitchStrmType(1u, nullptr);
    // 3 is the load value and means that nothing is forced, so the type passed in comes back. 1
    // and 2 replace it, even when it is 5. The last line puts 3 back, since the setting is shared.
    JBXV_SetForceStrmType(3u);
    EXPECT_EQ(VideoForcedEncStrmType(0u), 0u);
    JBXV_SetForceStrmType(1u);
    EXPECT_EQ(VideoForcedEncStrmType(0u), 1u);
    JBXV_SetForceStrmType(2u);
    EXPECT_EQ(VideoForcedEncStrmType(5u), 2u);
    JBXV_SetForceStrmType(3u);
}

}  // namespace
