// The device monitor task AUDMONIT on the real bus: its callbacks fed with endpoint records and a
// recording table of the monitor library's operations, then the real monitor library against a
// private PulseAudio server whose null sinks and sources come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_dev_caps.h"
#include "audm_dev_caps_internal.h"
#include "audm_xml_cfg.h"
#include "auds_aotask.h"
#include "auds_ctrltask.h"
#include "auds_monitor.h"
#include "auds_monitor_internal.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "vyra_test_files.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace audtest {
namespace {

// Copies at most 63 characters, so the last element of a 64-element id stays zero and the id is
// terminated even when the input is too long. The cast through unsigned char keeps bytes above
// 0x7F from being sign-extended into the wider type.
std::vector<AudWChar> Wide(const std::string &s)
{
    std::vector<AudWChar> w(AUD_IMM_DEVICE_ID_LEN, 0);
    for (size_t i = 0; i < s.size() && i + 1 < 64; ++i) {
        w[i] = static_cast<AudWChar>(static_cast<unsigned char>(s[i]));
    }
    return w;
}

// An input entry the engine holds without an endpoint id (a soft device), as its own table keeps it.
bool AddInputWithoutEndpoint(uint32_t portId, const char *name)
{
    std::vector<AudmDevCapacity> box(1);
    // The zeroed record leaves the endpoint id blank; what identifies the entry afterwards is its
    // port id and adapter number.
    std::memset(box.data(), 0, sizeof(AudmDevCapacity));
    box[0].adaptId = 59;
    box[0].portId = portId;
    std::snprintf(box[0].devName, sizeof(box[0].devName), "%s", name);
    return AudmAddInDeviceCapacity(box.data()) != 0u;
}

// Builds one endpoint record as the callbacks receive it. In these tests direct 1 is an input and
// 2 an output, and state 1 is active and 2 inactive. The default level 0.25 is stored by the
// engine as volume 25.
AudIMMDeviceInfo Endpoint(uint32_t direct, const std::string &id, const std::string &name, uint32_t state = 1,
                          float level = 0.25f, uint8_t muted = 0)
{
    std::vector<AudIMMDeviceInfo> box(1);
    AudIMMDeviceInfo &d = box[0];
    std::memset(&d, 0, sizeof(d));
    d.direct = direct;
    d.state = state;
    const std::vector<AudWChar> w = Wide(id);
    // Copies sizeof(d.id) bytes, so the vector from Wide must be at least as large as the id
    // field.
    std::memcpy(d.id, w.data(), sizeof(d.id));
    std::snprintf(d.name, sizeof(d.name), "%s", name.c_str());
    d.volLevel = level;
    d.isMuted = muted;
    d.rate = 48000;
    return d;
}

// The operations the task asked of the monitor library.
struct OpsRecord {
    // Guards calls, which the monitor task's thread appends to while the test thread reads or
    // clears it.
    std::mutex mu;
    std::vector<std::string> calls;
    std::atomic<uint32_t> temps{0};
    std::atomic<float> temp{-1.0f}; // read on the monitor task's thread
};
// The recording operations are lambdas without captures, so what they record has to live in an
// object with static storage. SetUp resets it because it outlives a single test.
OpsRecord g_ops;

// Reverses Wide for the log of calls: stops at the first zero or after 64 elements, and narrows
// each element to one byte, which suits the ASCII ids used here.
std::string IdOf(const AudWChar *id)
{
    std::string s;
    for (int i = 0; i < 64 && id[i] != 0; ++i) {
        s.push_back(static_cast<char>(id[i]));
    }
    return s;
}

void Record(const std::string &what)
{
    std::lock_guard<std::mutex> lock(g_ops.mu);
    g_ops.calls.push_back(what);
}

// Starts from the real library's table and replaces the operations the tests observe, so an entry
// that is not overwritten here still leads to the real library.
AudsMonitorOps RecordingOps()
{
    AudsMonitorOps o = AudsMonitorLibraryOps();
    // Logs the number of ports rather than their values, then 9 if the speaker-quiet callback is
    // the expected function or ? if it is not. Three ports thus give "init MONITOR_TASK 3 9".
    o.init = [](const char *name, const AudMonitCallbacks *cb, uint32_t, const uint32_t *, uint32_t count) {
        Record(std::string("init ") + name + " " + std::to_string(count) + (cb->onSpeakerQuietChanged ==
                                                                            AudMonitSpkQuietCallback ? " 9" : " ?"));
        return 0;
    };
    o.deInit = [] { return 0; };
    o.setMute = [](const AudWChar *id, uint32_t, uint32_t direct, uint32_t mute) {
        Record("mute " + IdOf(id) + " " + std::to_string(direct) + " " + std::to_string(mute));
    };
    o.setGain = [](const AudWChar *id, uint32_t, uint32_t direct, uint32_t gain) {
        Record("gain " + IdOf(id) + " " + std::to_string(direct) + " " + std::to_string(gain));
    };
    o.activateDevice = [](const AudWChar *id, uint32_t portType, uint32_t direct, uint32_t on) {
        Record("activate " + IdOf(id) + " " + std::to_string(portType) + " " + std::to_string(direct) + " " +
               std::to_string(on));
    };
    o.chipTemp = [] {
        g_ops.temps.fetch_add(1u);
        return g_ops.temp.load();
    };
    return o;
}

// Returns a copy made under the lock, so the caller can compare it at leisure while the task goes
// on recording.
std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> lock(g_ops.mu);
    return g_ops.calls;
}

// A manager message reduced to what the tests compare. For a list change (message 17) the port in
// p1 comes from the attached data, not from the message parameter; for other messages code stays
// 0xFFFF.
struct Sent {
    uint16_t id;
    uint32_t p1;
    uint16_t code; // list changes
};

class MonitorTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device table and the monitor's state belong to the process, not to the fixture, so
        // both are emptied before each test; the port ids expected below count from the base
        // again.
        AudmDevCapsClear();
        AudsMonitorReset();
        {
            std::lock_guard<std::mutex> lock(g_ops.mu);
            g_ops.calls.clear();
        }
        g_ops.temps.store(0);
        g_ops.temp = -1.0f;
        // The configuration object is shared too. Single tests change softType and the temperature
        // switch, so the starting values are written every time.
        AudmXmlCfg *cfg = AudmXmlLoaderCfg();
        cfg->softType = 3;
        cfg->isCorvalink = 0;
        cfg->micCheck.temperature = 0;
        for (RecordingTask *t : {&audmctrl_, &audai_, &audctrl_, &audsl_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        ClearLog();
    }
    void TearDown() override
    {
        // The task has to be stopped first: its thread uses the operations and the device table
        // that the next two lines replace and clear.
        StopTask();
        AudsMonitorSetOps(nullptr);
        AudmDevCapsClear();
    }
    void StartTask()
    {
        // The queue is registered before the thread exists, so a test can send to AUDMONIT as soon
        // as StartTask returns, whether or not the thread has run yet.
        ASSERT_EQ(OsMsgRegTask("AUDMONIT", 1024, AudMonitorMsgHandler), 0u);
        // The task waits until the service control task has initialised: the test stands for it.
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        task_ = std::thread([] { (void)AudMonitorTaskEntry(nullptr); });
    }
    void StopTask()
    {
        // Makes a second call harmless: a test may stop the task itself before TearDown does, and
        // some tests never start it.
        if (task_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDMONIT");
            // The join depends on the unregistration above, which is what makes the task's entry
            // function return.
            task_.join();
        }
    }
    // The source task matters to the receiver, as the ultrasound messages show. With isData set,
    // p1 carries the address of a buffer and p2 its size in bytes.
    static uint32_t ToMonit(uint32_t src, uint16_t id, intptr_t p1 = 0, int32_t p2 = 0, uint32_t isData = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudsTransferMsg(src, TASKIDX_AUDMONIT, &m, isData);
    }
    // The manager's messages other than slave log lines, until n of them arrived.
    std::vector<Sent> Manager(size_t n)
    {
        // Take hands over whatever has arrived, which may be more than n, so the surplus stays in
        // kept_ for the next call. If the wait runs out, the result is shorter than n; callers
        // check its size before indexing.
        while (kept_.size() < n) {
            if (!audmctrl_.WaitCount(1)) {
                break;
            }
            for (const Received &r : audmctrl_.Take()) {
                if (r.msg.uwMsgID == AUDS_MSG_SLAVE_LOG) {
                    continue;
                }
                Sent s{r.msg.uwMsgID, static_cast<uint32_t>(r.msg.sdwParam1), 0xFFFF};
                // The 8 data bytes hold the change code in bytes 0 to 1 and the port id in bytes 4
                // to 7. memcpy reads them without relying on the buffer's alignment.
                if (r.msg.uwMsgID == 17 && r.data.size() == 8) {
                    std::memcpy(&s.code, r.data.data(), 2);
                    std::memcpy(&s.p1, r.data.data() + 4, 4);
                }
                kept_.push_back(s);
            }
        }
        std::vector<Sent> out(kept_.begin(), kept_.begin() + std::min(n, kept_.size()));
        kept_.erase(kept_.begin(), kept_.begin() + out.size());
        return out;
    }
    // The first message of the manager's that matches (the others before it are dropped).
    template <typename P>
    Sent Next(P pred)
    {
        for (;;) {
            // Takes one message at a time, so those behind the match stay queued and a following
            // Next sees them in order. When none comes, the failure is recorded and a zero message
            // returned, since a function with a result cannot use ASSERT.
            std::vector<Sent> one = Manager(1);
            if (one.empty()) {
                ADD_FAILURE() << "no such message";
                return Sent{0, 0, 0xFFFF};
            }
            if (pred(one[0])) {
                return one[0];
            }
        }
    }
    // Waits for a device event the monitor raised (handed to AUDCTRL as event data).
    bool WaitEventData()
    {
        for (;;) {
            if (!audctrl_.WaitCount(1)) {
                return false;
            }
            for (const Received &r : audctrl_.Take()) {
                // Checks the size as well as the id. The rest of the batch is dropped on a match,
                // so this suits waiting for one event, not counting several.
                if (r.msg.uwMsgID == AUD_MSG_MONIT_EVENT_DATA && r.data.size() == sizeof(AudMonitEventInfo)) {
                    return true;
                }
            }
        }
    }
    // Checks the pair sent for one change in the device list: message 17 first, then the event,
    // both with the same port. It serves removals too. The codes are 257 for an input added, 1 for
    // an input removed and 256 for an output added; events are 11 for inputs and 12 for outputs.
    static void ExpectAdded(const std::vector<Sent> &got, uint16_t code, uint16_t event, uint32_t portId)
    {
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].id, 17u);
        EXPECT_EQ(got[0].code, code);
        EXPECT_EQ(got[0].p1, portId);
        EXPECT_EQ(got[1].id, event);
        EXPECT_EQ(got[1].p1, portId);
    }
    static AudmDevCapacity InByPort(uint32_t portId)
    {
        std::vector<AudmDevCapacity> box(1);
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a missing
        // port fails the test but lets it run on.
        EXPECT_EQ(AudmCopyInDevCapByPortId(portId, box.data()), 1u);
        return box[0];
    }

    RecordingTask audmctrl_{"AUDMCTRL", 1024};
    RecordingTask audai_{"AUDAI", 1024};
    RecordingTask audctrl_{"AUDCTRL", 1024};
    RecordingTask audsl_{"AUDSL", 1024};
    std::thread task_;
    // Messages already taken from the manager's queue but not yet asked for. GoogleTest builds a
    // new fixture per test, so nothing carries over.
    std::vector<Sent> kept_;
};

// The table takes 25 inputs and refuses the 26th. The refused id in the log, 0xaa000519, is the
// base plus 25 (0x19).
TEST_F(MonitorTask, InputsFillTheTableAndAFullTableKeepsTheNextId)
{
    for (uint32_t i = 0; i < 25; ++i) {
        AudIMMDeviceInfo d = Endpoint(1, "mic" + std::to_string(i), "Mic " + std::to_string(i) + "x");
        AudMonitAddDeviceCallback(&d);
        ExpectAdded(Manager(2), 257, 11, AUDS_MONIT_IN_PORT_BASE + i);
    }
    AudIMMDeviceInfo extra = Endpoint(1, "mic25", "Mic 25x");
    AudMonitAddDeviceCallback(&extra);
    EXPECT_TRUE(LogHas("Auds", "AudmAddInDeviceCapacity failed:{protId:0xaa000519"));
    // One slot freed: the refused endpoint's id was not used up.
    AudIMMDeviceInfo gone = Endpoint(1, "mic3", "");
    // The record has an empty name, so the entry must be found by its endpoint id.
    AudMonitDelDeviceCallback(&gone);
    ExpectAdded(Manager(2), 1, 11, AUDS_MONIT_IN_PORT_BASE + 3);
    AudMonitAddDeviceCallback(&extra);
    // The new entry gets base + 25, not the freed base + 3: ids keep counting upwards and are not
    // reused when a slot becomes free.
    ExpectAdded(Manager(2), 257, 11, AUDS_MONIT_IN_PORT_BASE + 25);

    const AudmDevCapacity e = InByPort(AUDS_MONIT_IN_PORT_BASE);
    EXPECT_EQ(e.adaptId, 30u);
    EXPECT_EQ(e.portType, 22u);
    EXPECT_EQ(e.dev, 13u);
    EXPECT_EQ(e.subDevNum, 1u);
    EXPECT_EQ(e.subDevs[0].equipId, 30u);
    EXPECT_EQ(e.micInput, 1u);
    // The level 0.25 is stored as a percentage.
    EXPECT_EQ(e.volume, 25u);
    // For flags that are 0 or 1, a sum of 5 means that all five are set.
    EXPECT_EQ(e.phyJack + e.plugDetect + e.gainCtrl + e.enableCtrl + e.volDisplay, 5u);
}

TEST_F(MonitorTask, NamesDefaultsVolumesAndInactiveEndpoints)
{
    AudIMMDeviceInfo a = Endpoint(1, "a", "USB Mic");
    AudIMMDeviceInfo b = Endpoint(1, "b", "USB Mic");
    AudMonitAddDeviceCallback(&a);
    AudMonitAddDeviceCallback(&b);
    (void)Manager(4);
    EXPECT_STREQ(InByPort(AUDS_MONIT_IN_PORT_BASE + 1).devName, "USB Mic - 1");

    // Inactive: not registered; active later: registered with the next id.
    AudIMMDeviceInfo c = Endpoint(1, "c", "Line", 2);
    AudMonitAddDeviceCallback(&c);
    EXPECT_TRUE(LogHas("Auds", "device:Line not active."));
    c.state = 1;
    AudMonitStateChangeCallback(&c);
    // The inactive report used up no id: after a and b hold base + 0 and base + 1, the endpoint
    // gets base + 2.
    ExpectAdded(Manager(2), 257, 11, AUDS_MONIT_IN_PORT_BASE + 2);
    c.state = 2;
    AudMonitStateChangeCallback(&c);
    // Becoming inactive is announced just like the removal of the device.
    ExpectAdded(Manager(2), 1, 11, AUDS_MONIT_IN_PORT_BASE + 2);

    AudMonitDefaultChangeCallback(&b);
    std::vector<Sent> got = Manager(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 15u);
    EXPECT_EQ(got[0].p1, AUDS_MONIT_IN_PORT_BASE + 1);
    // The flag moves: the new default has it and the other microphone must not.
    EXPECT_EQ(InByPort(AUDS_MONIT_IN_PORT_BASE).isDefault, 0u);
    EXPECT_EQ(InByPort(AUDS_MONIT_IN_PORT_BASE + 1).isDefault, 1u);

    // No recording device is the default (a sink's monitor is): port 0, no microphone keeps the
    // flag, not even a soft one that has no endpoint id either.
    ASSERT_TRUE(AddInputWithoutEndpoint(0xAA000042u, "soft mic"));
    AudIMMDeviceInfo none{};
    none.direct = 1;
    AudMonitDefaultChangeCallback(&none);
    got = Manager(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 15u);
    EXPECT_EQ(got[0].p1, 0u);
    EXPECT_EQ(InByPort(AUDS_MONIT_IN_PORT_BASE + 1).isDefault, 0u);
    EXPECT_EQ(InByPort(0xAA000042u).isDefault, 0u);
    // Restores a default after there was none, showing that the cleared state does not block a
    // later change.
    AudMonitDefaultChangeCallback(&b);
    got = Manager(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].p1, AUDS_MONIT_IN_PORT_BASE + 1);

    a.volLevel = 0.5f;
    AudMonitVolumeChangeCallback(&a);
    got = Manager(1);
    ASSERT_EQ(got.size(), 1u);
    // An input's volume change is message 13, an output's 14.
    EXPECT_EQ(got[0].id, 13u);
    EXPECT_EQ(got[0].p1, AUDS_MONIT_IN_PORT_BASE);
    EXPECT_EQ(InByPort(AUDS_MONIT_IN_PORT_BASE).volume, 50u);
}

// The callbacks run on the test's own thread here; the monitor task is not started. The speaker's
// mute is sent to AUDAI as message 1270 with the microphone's port id and the new mute state.
TEST_F(MonitorTask, ByomSpeakerMuteIsMirroredToTheByomMicrophone)
{
    ASSERT_TRUE(AddInputWithoutEndpoint(0xAA000042u, "byom mic"));
    AudIMMDeviceInfo spk = Endpoint(2, "corvalink_byom_spk", "Sonelle(App)");
    AudMonitAddDeviceCallback(&spk);
    ExpectAdded(Manager(2), 256, 12, AUDS_MONIT_OUT_PORT_BASE);
    spk.isMuted = 1;
    AudMonitVolumeChangeCallback(&spk);
    ASSERT_TRUE(audai_.WaitCount(1));
    std::vector<Received> ai = audai_.Take();
    ASSERT_EQ(ai.size(), 1u);
    EXPECT_EQ(ai[0].msg.uwMsgID, 1270u);
    EXPECT_EQ(static_cast<uint32_t>(ai[0].msg.sdwParam1), 0xAA000042u);
    EXPECT_EQ(ai[0].msg.sdwParam2, 1);
    std::vector<Sent> got = Manager(1);
    ASSERT_EQ(got.size(), 1u);
    // The manager is told of the speaker's change as well, although the level stayed the same and
    // only the mute flag differs.
    EXPECT_EQ(got[0].id, 14u);
    EXPECT_EQ(got[0].p1, AUDS_MONIT_OUT_PORT_BASE);
}

TEST_F(MonitorTask, TaskOperationsStartMuteGainAndTemperature)
{
    const AudsMonitorOps ops = RecordingOps();
    AudsMonitorSetOps(&ops);
    StartTask();
    AudIMMDeviceInfo mic = Endpoint(1, "mic", "Mic");
    AudIMMDeviceInfo spk = Endpoint(2, "spk", "Spk");
    AudMonitAddDeviceCallback(&mic);
    AudMonitAddDeviceCallback(&spk);
    (void)Manager(4);

    // Three 4-byte ports make a data size of 12 bytes, which the monitor must turn into the count
    // 3 seen in the init record.
    uint32_t ports[] = {22, 23, 26};
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1239, reinterpret_cast<intptr_t>(ports), sizeof(ports), 1), 0u);
    // A mute with an output id is not an input's: ignored.
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1270, AUDS_MONIT_OUT_PORT_BASE, 1), 0u);
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1270, AUDS_MONIT_IN_PORT_BASE, 1), 0u);
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1274, AUDS_MONIT_OUT_PORT_BASE, 0), 0u);
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1275, AUDS_MONIT_IN_PORT_BASE, 70), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Calls().size() >= 4; }, 20000));
    // The messages are handled in the order sent, so a call caused by the wrongly addressed mute
    // would appear second in this list. The exact comparison is what proves it was ignored.
    const std::vector<std::string> want = {"init MONITOR_TASK 3 9", "mute mic 1 1", "mute spk 2 0",
                                           "gain mic 1 70"};
    EXPECT_EQ(Calls(), want);
    EXPECT_TRUE(AudsMonitorStarted());

    // Every 60th heartbeat reads the temperature; -1.0 sends nothing.
    AudmXmlLoaderCfg()->micCheck.temperature = 1;
    // 120 heartbeats at one reading per 60 give exactly two readings, both of -1.0.
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(ToMonit(TASKIDX_AUDTIMER, 1008), 0u);
    }
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_ops.temps.load() == 2u; }, 20000));
    g_ops.temp = 41.7f;
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(ToMonit(TASKIDX_AUDTIMER, 1008), 0u);
    }
    ASSERT_TRUE(audsl_.WaitCount(1));
    std::vector<Received> sl = audsl_.Take();
    // Exactly one message: the two earlier readings of -1.0 sent none.
    ASSERT_EQ(sl.size(), 1u);
    EXPECT_EQ(sl[0].msg.uwMsgID, 1272u);
    // 41.7 arrives as 41: the fraction is cut off, as rounding would give 42.
    EXPECT_EQ(sl[0].msg.sdwParam1, 41);
    EXPECT_EQ(g_ops.temps.load(), 3u);
}

// The output task's port list published before this task is on the bus (the tasks are put on
// the bus one after the other, and a busy machine may hold the thread that does it while the
// output task, started earlier, finishes its start-up): the monitor starts with that list as the
// task starts. Once the task runs, the list reaches its queue as before.
TEST_F(MonitorTask, APortListPublishedBeforeTheTaskIsOnTheBusStartsTheMonitorAsTheTaskStarts)
{
    const AudsMonitorOps ops = RecordingOps();
    AudsMonitorSetOps(&ops);
    for (uint32_t port : {20u, 21u, 26u}) {
        audm_caps::AppendSupportedPort(port);
    }
    // AUDMONIT has no queue at this point, so the list cannot be delivered as a message and has to
    // be picked up when the task starts.
    AudsSetPortSupportList();
    EXPECT_FALSE(AudsMonitorStarted());
    StartTask();
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudsMonitorStarted(); }, 20000)) << "the monitor never started";
    // One init with three ports: the early list is used once, not once from the start-up and again
    // from the queue.
    EXPECT_EQ(Calls(), std::vector<std::string>{"init MONITOR_TASK 3 9"});
    EXPECT_TRUE(LogHas("Auds", "the port list published before this task was on the bus starts the monitor"));

    AudsSetPortSupportList();
    // A list that arrives while the monitor is running leads to a second init, so the count of
    // calls goes from one to two.
    ASSERT_TRUE(vyra::test::WaitFor([] { return Calls().size() == 2u; }, 20000));
    EXPECT_EQ(Calls()[1], "init MONITOR_TASK 3 9");
}

TEST_F(MonitorTask, MainOutputGainAndTheUltrasoundRequesters)
{
    const AudsMonitorOps ops = RecordingOps();
    AudsMonitorSetOps(&ops);
    StartTask();
    std::vector<AudmDevCapacity> box(2);
    std::memset(box.data(), 0, 2 * sizeof(AudmDevCapacity));
    // Port 0 is the main output. Its volume starts at 80 so that the 33 checked at the end must
    // come from the gain message.
    box[0].portId = 0;
    box[0].adaptId = 6;
    box[0].volume = 80;
    ASSERT_NE(AudmAddOutDeviceCapacity(&box[0]), 0u);
    box[1].portId = 0xAA000777u;
    box[1].portType = 26;
    const std::vector<AudWChar> ultra = Wide("ultra");
    // Twelve bytes are the five characters of the id and its terminating zero, at two bytes each.
    std::memcpy(box[1].deviceId, ultra.data(), 2 * 6);
    ASSERT_NE(AudmAddInDeviceCapacity(&box[1]), 0u);

    // The main output's gain is only stored.
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1276, 0, 33), 0u);
    // The ultrasound input stays active while either requester wants it.
    // The inspection counts the microphone in use exactly while it is active; only a change of
    // the combined state reaches the library (a restart would cut the listening requester's
    // sound), so the second requester's arrival and its leave are not passed on.
    EXPECT_EQ(AudMonitUltraMicActive(), 0u);
    // The four messages up to the next wait take the requesters from ultrasound alone, to both, to
    // ultrasound alone, to none. The combined state changes at the first and the last, so two
    // calls are recorded for four messages.
    ASSERT_EQ(ToMonit(TASKIDX_AUDULTRASOUND, 1267, 0xAA000777, 1), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Calls().size() >= 1; }, 20000));
    EXPECT_EQ(AudMonitUltraMicActive(), 1u);
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1267, 0xAA000777, 1), 0u);
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1267, 0xAA000777, 0), 0u);
    ASSERT_EQ(ToMonit(TASKIDX_AUDULTRASOUND, 1267, 0xAA000777, 0), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Calls().size() >= 2; }, 20000));
    EXPECT_EQ(AudMonitUltraMicActive(), 0u);
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1267, 0xAA000777, 1), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Calls().size() >= 3; }, 20000));
    EXPECT_EQ(AudMonitUltraMicActive(), 1u);
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1267, 0xAA000777, 0), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Calls().size() >= 4; }, 20000));
    EXPECT_EQ(AudMonitUltraMicActive(), 0u);
    const std::vector<std::string> want = {"activate ultra 26 1 1", "activate ultra 26 1 0", "activate ultra 26 1 1",
                                           "activate ultra 26 1 0"};
    // The list must match exactly, so it also shows that the second requester's arrival and leave
    // made no call.
    EXPECT_EQ(Calls(), want) << "no gain call for the main output";
    std::vector<AudmDevCapacity> main(1);
    ASSERT_EQ(AudmCopyOutDevCapByPortId(0, main.data()), 1u);
    // No wait is needed: the gain message was queued before the activations, whose calls have
    // already been seen.
    EXPECT_EQ(main[0].volume, 33u);
}

// The real monitor library over a private PulseAudio server.
class MonitorPulse : public MonitorTask {};

TEST_F(MonitorPulse, EndpointsOfTheSoundServerReachTheManager)
{
    vyra::test::TempDir dir("monit");
    const std::string state = dir / "audio_modules.state";
    ASSERT_TRUE(vyra::test::WriteBytes(state, "# none\n", 7));
    // Set before the server and the task start, so that both run with this state file; the
    // variable is removed again at the end of the test.
    setenv("VYRA_AUDIO_MODULE_STATE", state.c_str(), 1);
    vyra::test::PulseServer pulse({"load-module module-null-sink sink_name=spk rate=48000",
                                   "load-module module-null-source source_name=mic rate=16000",
                                   "set-default-sink spk", "set-default-source mic"});
    ASSERT_TRUE(pulse.ready());
    // Replaces the value 3 from SetUp for the run against the real library.
    AudmXmlLoaderCfg()->softType = 0;
    StartTask();
    uint32_t ports[] = {20, 21, 22, 23, 24, 25, 26};
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1239, reinterpret_cast<intptr_t>(ports), sizeof(ports), 1), 0u);
    // The server's own sink and source first.
    ASSERT_TRUE(vyra::test::WaitFor([] {
        uint32_t in = 0;
        uint32_t out = 0;
        (void)AudmGetInputDevCaps(&in);
        (void)AudmGetOutputDevCaps(&out);
        // PulseAudio gives a null sink a monitor source of its own. Waiting for exactly one input
        // also shows that this source is not listed as a microphone.
        return AudsMonitorStarted() && in == 1u && out == 1u;
    }, 30000));
    // Speakers are listed before microphones.
    EXPECT_EQ(Next([](const Sent &s) { return s.id == 17u; }).p1, AUDS_MONIT_OUT_PORT_BASE);
    EXPECT_EQ(Next([](const Sent &s) { return s.id == 17u; }).p1, AUDS_MONIT_IN_PORT_BASE);

    // pactl prints the index of the loaded module, which is needed to unload this one sink later.
    const std::string index = vyra::test::PulseServer::Output(
        "pactl load-module module-null-sink sink_name=extra sink_properties=device.description=Extra");
    ASSERT_FALSE(index.empty());
    Sent added = Next([](const Sent &s) { return s.id == 17u && s.code == 256u; });
    EXPECT_EQ(added.p1, AUDS_MONIT_OUT_PORT_BASE + 1u);
    // The predicate accepts anything, so this takes the very next message and proves that the
    // event directly follows its list change.
    Sent event = Next([](const Sent &) { return true; });
    EXPECT_EQ(event.id, 12u);
    EXPECT_EQ(event.p1, added.p1);

    ASSERT_EQ(pulse.Pactl("unload-module " + index), 0);
    Sent removed = Next([](const Sent &s) { return s.id == 17u; });
    // Code 0 is an output removed, the counterpart of the 256 seen when it was added.
    EXPECT_EQ(removed.code, 0u);
    EXPECT_EQ(removed.p1, added.p1);
    event = Next([](const Sent &) { return true; });
    EXPECT_EQ(event.id, 12u);
    EXPECT_EQ(event.p1, added.p1);

    // Two sources described alike: the second is renamed " - 1".
    ASSERT_FALSE(vyra::test::PulseServer::Output("pactl load-module module-null-source source_name=twin_a "
                                                 "description=Twin").empty());
    Sent a = Next([](const Sent &s) { return s.id == 17u && s.code == 257u; });
    ASSERT_FALSE(vyra::test::PulseServer::Output("pactl load-module module-null-source source_name=twin_b "
                                                 "description=Twin").empty());
    Sent b = Next([](const Sent &s) { return s.id == 17u && s.code == 257u; });
    EXPECT_EQ(b.p1, a.p1 + 1u);
    // The first source keeps its plain name when the second one with the same description arrives.
    EXPECT_STREQ(InByPort(a.p1).devName, "Twin");
    EXPECT_STREQ(InByPort(b.p1).devName, "Twin - 1");

    // A new default source: 15 with its port id.
    ASSERT_EQ(pulse.Pactl("set-default-source twin_b"), 0);
    EXPECT_EQ(Next([](const Sent &s) { return s.id == 15u; }).p1, b.p1);

    // The speaker's volume at one half: 14 and a stored 50 percent. Volumes are watched on the
    // endpoint of the soft-speaker session, which an activation starts.
    (void)audctrl_.Take();
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1267, AUDS_MONIT_OUT_PORT_BASE, 1), 0u);
    // Older messages to AUDCTRL were taken before the activation, so this waits for a fresh event.
    // Changing the volume before it could go unnoticed, as the session may not be watching yet.
    ASSERT_TRUE(WaitEventData());
    ASSERT_EQ(pulse.Pactl("set-sink-volume spk 50%"), 0);
    EXPECT_EQ(Next([](const Sent &s) { return s.id == 14u; }).p1, AUDS_MONIT_OUT_PORT_BASE);
    std::vector<AudmDevCapacity> spk(1);
    ASSERT_EQ(AudmCopyOutDevCapByPortId(AUDS_MONIT_OUT_PORT_BASE, spk.data()), 1u);
    EXPECT_EQ(spk[0].volume, 50u);

    // The BYOM speaker's mute mirrored to the BYOM microphone (adapter 59) through AUDAI.
    std::vector<AudmDevCapacity> byom(1);
    std::memset(byom.data(), 0, sizeof(AudmDevCapacity));
    // This microphone exists in the engine's table alone; the sound server has no source for it.
    byom[0].adaptId = 59;
    byom[0].portId = 0xAA000059u;
    ASSERT_NE(AudmAddInDeviceCapacity(byom.data()), 0u);
    ASSERT_FALSE(vyra::test::PulseServer::Output("pactl load-module module-null-sink sink_name=byom_spk "
                                                 "sink_properties=device.description=Sonelle\\(App\\)").empty());
    // The port id is read from the message rather than computed, because earlier sinks have
    // already used up ids.
    const uint32_t byomSpk = Next([](const Sent &s) { return s.id == 17u && s.code == 256u; }).p1;
    (void)audai_.Take();
    ASSERT_EQ(ToMonit(TASKIDX_AUDCTRL, 1267, byomSpk, 1), 0u);
    ASSERT_TRUE(WaitEventData());
    ASSERT_EQ(pulse.Pactl("set-sink-mute byom_spk 1"), 0);
    EXPECT_EQ(Next([](const Sent &s) { return s.id == 14u; }).p1, byomSpk);
    ASSERT_TRUE(audai_.WaitCount(1));
    std::vector<Received> ai = audai_.Take();
    // AUDAI's queue was emptied before the activation, so the first message found now belongs to
    // this part of the test.
    ASSERT_FALSE(ai.empty());
    EXPECT_EQ(ai[0].msg.uwMsgID, 1270u);
    EXPECT_EQ(static_cast<uint32_t>(ai[0].msg.sdwParam1), 0xAA000059u);
    EXPECT_EQ(ai[0].msg.sdwParam2, 1);
    // Stops the task while the server and the temporary directory still exist. Both are local
    // objects destroyed when the body ends, before TearDown runs, and the task's thread would
    // otherwise outlive them.
    StopTask();
    unsetenv("VYRA_AUDIO_MODULE_STATE");
}

}  // namespace
}  // namespace audtest
