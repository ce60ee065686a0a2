// Camera information, plug events and camera initialisation, and the 25 camera parameters,
// against the real configuration service, the recording device manager, the service's clock
// seam and (for the task messages) a real task VDM on the bus.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config_service_fixture.h"
#include "jbxv_cam_config.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "video_config_internal.h"
#include "video_service_internal.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_cam_state.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vdm.h"

namespace {

using video_master_test::Change;
using video_master_test::CfgGet;
using video_master_test::CfgSet;
using video_master_test::ConfigServiceTest;
using video_master_test::Lines;
using video_master_test::Neighbours;

// ---- The clock seam: the sleeps add up; a gate may hold them -------------------------------------

std::mutex g_clockLock;
// Carries both signals of the gate: a sleeper reporting its arrival to WaitSleepers, and OpenGate
// releasing the sleepers. The three values below it are read and written only under g_clockLock.
std::condition_variable g_clockCond;
// Sum of the milliseconds asked for, not of time that passed. It grows before the gate is looked
// at, so a sleep that is cut short by a stop still counts in full.
uint64_t g_sleptMs = 0u;
bool g_gateClosed = false;
// Sleepers held at this moment, not arrivals so far. ResetClock leaves it alone because each held
// sleeper takes itself off again when it leaves.
uint32_t g_sleepersAtGate = 0u;

// Stands in for the service's sleep. With the gate open it adds the time and returns at once, so
// waits of many seconds cost a test nothing; with the gate closed it blocks the calling thread.
void RecordingSleep(uint32_t ms)
{
    std::unique_lock<std::mutex> g(g_clockLock);
    g_sleptMs += ms;
    if (g_gateClosed) {
        // The count goes up before the notify and under the lock, so a WaitSleepers that wakes
        // finds its condition already true.
        ++g_sleepersAtGate;
        g_clockCond.notify_all();
        // A closed gate holds the sleeper until it opens or the camera threads are stopped
        // (a stop wakes sleepers as a real clock's slice would end).
        while (g_gateClosed && !VideoCamInitStopRequested()) {
            (void)g_clockCond.wait_for(g, std::chrono::milliseconds(5));
        }
        // wait_for returns with the lock held again, so this decrement is guarded like the
        // increment above.
        --g_sleepersAtGate;
    }
}

// Starts a new measurement and sets the gate in one step. It notifies nobody: a sleeper still held
// would notice an opened gate at its next 5 ms look.
void ResetClock(bool gateClosed)
{
    std::lock_guard<std::mutex> g(g_clockLock);
    g_sleptMs = 0u;
    g_gateClosed = gateClosed;
}

uint64_t SleptMs()
{
    std::lock_guard<std::mutex> g(g_clockLock);
    return g_sleptMs;
}

// Returns true once at least n threads are held at the gate at the same time, false after 30
// seconds. The result must be checked, since going on after a false would test a state that was
// never reached.
bool WaitSleepers(uint32_t n)
{
    std::unique_lock<std::mutex> g(g_clockLock);
    return g_clockCond.wait_for(g, std::chrono::seconds(30), [n] { return g_sleepersAtGate >= n; });
}

// Keeps the sum of slept time, unlike ResetClock, so a test can open the gate and still read what
// was slept. Later sleeps pass straight through.
void OpenGate()
{
    std::lock_guard<std::mutex> g(g_clockLock);
    g_gateClosed = false;
    g_clockCond.notify_all();
}

// Polls in real time, not through the replaced sleep, for roughly 30 seconds at least. The last
// read decides, so threads that end during the final pause still count as ended.
bool WaitThreadsEnd()
{
    for (int i = 0; i < 30000 && VyraVideoCamInitThreadsRunning() != 0u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return VyraVideoCamInitThreadsRunning() == 0u;
}

// Puts a port into a chosen state without running a plug event. The stores are relaxed atomics:
// each flag is written whole even if a camera thread reads it, but nothing orders the two flags
// against each other, so set them before starting a thread.
void SetStatus(uint32_t port, bool bootPending, bool reinit)
{
    __atomic_store_n(&g_camerasStatus[port].bootInitPending, static_cast<uint8_t>(bootPending ? 1u : 0u),
                     __ATOMIC_RELAXED);
    __atomic_store_n(&g_camerasStatus[port].reinitOnPlug, static_cast<uint8_t>(reinit ? 1u : 0u), __ATOMIC_RELAXED);
}

uint8_t LinkUp(uint32_t port)
{
    return __atomic_load_n(&g_camerasStatus[port].linkUp, __ATOMIC_RELAXED);
}

// Reduces the recorded calls to the wanted names and keeps their order, so one comparison checks
// sequence, number and target together. A call of VdmPtzfRun with first argument 2 becomes
// "VdmPtzfRun(2)"; calls of other names are dropped silently.
std::vector<std::string> CallNames(const std::vector<std::string> &only)
{
    std::vector<std::string> out;
    for (const auto &c : Neighbours().Calls()) {
        if (std::find(only.begin(), only.end(), c.name) != only.end()) {
            out.push_back(c.name + "(" + std::to_string(c.args[0]) + ")");
        }
    }
    return out;
}

// Main control's record of a port with the given controllers, restored at the end of a scope.
class PortControllers {
public:
    // The old record is copied before the body changes it. Class, number and list are then set
    // directly in the live record, so the service sees them without any message from main control.
    PortControllers(uint32_t port, uint32_t cameraClass, const std::vector<std::pair<uint32_t, std::string>> &ctrls)
        : rec_(VideoInPortRecordAt(port)), saved_(rec_->info)
    {
        rec_->info.cameraDeviceType = cameraClass;
        rec_->info.camCtrlPortNum = static_cast<uint32_t>(ctrls.size());
        for (size_t i = 0; i < ctrls.size() && i < VYRA_VIDEO_CAM_CTRL_PORT_CAP_NUM; ++i) {
            rec_->info.camCtrlPortCap[i].portId = ctrls[i].first;
            std::snprintf(rec_->info.camCtrlPortCap[i].portName, sizeof rec_->info.camCtrlPortCap[i].portName, "%s",
                          ctrls[i].second.c_str());
        }
    }
    // Puts the whole record back, so changes the service made to it during the scope are undone as
    // well.
    ~PortControllers()
    {
        rec_->info = saved_;
    }

private:
    // Must stay declared before saved_: members are initialised in declaration order, and saved_
    // is copied through this pointer.
    VideoInPortRecord *rec_;
    VyraVideoInPortInfo saved_;
};

// Fixture for all tests here. It gives each test an open gate, a zero clock, empty camera tables
// and permission to start camera threads, and makes sure no such thread outlives the test.
class CamConfigTest : public ConfigServiceTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the steps below work on what it sets up; TearDown
        // runs it last for the same reason.
        ConfigServiceTest::SetUp();
        VideoCamSeamResetTables();
        // A test may have stopped the camera threads, after which plug-ins start nothing. Allowing
        // them here keeps tests independent of the order they run in.
        VyraVideoCamInitThreadsAllow();
        ResetClock(false);
        (void)VideoServiceSeamSetSleep(RecordingSleep);
        // Control id 2 reports the type "cam2" by default. Neighbours().Reset() drops this answer,
        // so a test that resets and still needs a readable type has to set it again.
        Neighbours().Text("VdmGetCamType", 2, "cam2");
    }
    void TearDown() override
    {
        // Opened first, or a sleeper left at a closed gate would keep its thread alive and the
        // wait below would run into its limit.
        OpenGate();
        EXPECT_TRUE(WaitThreadsEnd());
        (void)VideoServiceSeamSetSleep(nullptr);
        // Cleared only after the threads have ended, since a running initialisation still works on
        // these tables.
        VideoCamSeamResetTables();
        ConfigServiceTest::TearDown();
    }
};

}  // namespace

// ---- Camera information ------------------------------------------------------------------------

TEST_F(CamConfigTest, CameraInformationByPortKind)
{
    // A USB camera is controlled under its vi port number, whatever its comId holds.
    CfgSet("Mediactrl.Vi.viport12.comId", "3");
    // Reused by the later reads in this test, so each check looks at values written by the call
    // just before it.
    VideoCamInfo info{};
    ASSERT_EQ(VideoConfigGetCamInfo(12u, &info), 0);
    EXPECT_EQ(info.camCtrlId, 12u);
    EXPECT_STREQ(info.camType, "cam12");
    // Written back once checked, so the odd comId does not outlive this part.
    CfgSet("Mediactrl.Vi.viport12.comId", "9");
    // Control id 5 on a port that is no USB camera: every camera operation refuses it and the
    // device manager hears nothing.
    CfgSet("Mediactrl.Vi.viport3.comId", "5");
    ASSERT_EQ(VideoConfigGetCamInfo(3u, &info), 0);
    EXPECT_EQ(info.camCtrlId, 5u);
    // Starts an empty record here, so the check for no calls further down covers every operation
    // from the speed change onwards.
    Neighbours().Reset();
    EXPECT_EQ(VyraVideoSetCamSpeed(3u, 4u), 1);
    EXPECT_EQ(VyraVideoGetCamSpeed(3u), 4u);  // the speed is kept first
    EXPECT_EQ(VyraVideoCamInitPre(&info, 1u), 1);
    uint8_t changed = 0u;
    // The result 1 stands for a refused control id. The inner camera gets -1 from the same
    // function below, so the two refusals can be told apart.
    EXPECT_EQ(VyraVideoUpdateCamType(&info, &changed), 1);
    EXPECT_EQ(VyraVideoSetCamParam(&info), 1);
    EXPECT_EQ(VyraVideoUpdateOmCamVersion(&info, "V1", 0u), 1);
    EXPECT_TRUE(Neighbours().Calls().empty());
    EXPECT_TRUE(Lines().Contains("viPort[3] camCtrlId[5] is invalid"));
    EXPECT_TRUE(Lines().Contains("UpdateCamType viPort[3] camCtrlId[5] is invalid"));
    EXPECT_TRUE(Lines().Contains("SetCamParam viPort[3] camCtrlId[5] is invalid"));
    CfgSet("Mediactrl.Vi.viport3.comId", "3");
    // A comId that does not read gives no camera information.
    CfgSet("Mediactrl.Vi.viport4.comId", "x");
    // The logged helper result is -1, yet the caller gets 1: failures of the control id lookup are
    // turned into this function's own code.
    EXPECT_EQ(VideoConfigGetCamInfo(4u, &info), 1);
    EXPECT_TRUE(Lines().Contains("VideoConfigGetCamCtrlId fail viPort[4] ret[-1]!"));
    CfgSet("Mediactrl.Vi.viport4.comId", "4");
    // Ports run from 0 to 15, so 16 is the first number outside and the boundary worth checking.
    EXPECT_EQ(VideoConfigGetCamInfo(16u, &info), 1);
    EXPECT_TRUE(Lines().Contains("VideoConfigGetCamInfo, viPort[16]"));
    // The inner camera's type is never updated.
    const VideoCamInfo inner{0u, 0u, "cam0"};
    // The function takes a record it may write the new type into, so it needs a copy that is not
    // const.
    VideoCamInfo copy = inner;
    EXPECT_EQ(VyraVideoUpdateCamType(&copy, &changed), -1);
    EXPECT_TRUE(Lines().Contains("viPort[0] camCtrlId[0] is inner cam!"));
    // The capability table has 16 records: a port beyond is refused and out is left alone.
    uint8_t cap[8];
    // The pattern tells an untouched buffer from one filled with zeros: port 16 leaves 0xA5 in the
    // first byte, port 0 overwrites it with 0.
    std::memset(cap, 0xA5, sizeof cap);
    EXPECT_EQ(VyraVideoGetCamCapability(16u, cap, sizeof cap), 1);
    EXPECT_EQ(cap[0], 0xA5u);
    EXPECT_EQ(VyraVideoGetCamCapability(0u, cap, sizeof cap), 0);
    EXPECT_EQ(cap[0], 0u);
}

// Runs the type exchange with an external camera first, then the table of controller names, which
// is built from main control's port records and not from the configuration.
TEST_F(CamConfigTest, ExternalCameraTypeHandOverAndControllerNames)
{
    // "CMX-A/CMX-B" goes to the device manager as "CMX-A"; an empty type from the camera runs
    // every try, two seconds apart, and fails.
    Neighbours().Reset();
    VideoCamInfo info{2u, 2u, "CMX-A/CMX-B"};
    // No answer is prepared for VdmGetCamType after the reset, so each of the three tries reads an
    // empty type. The hand-over is not repeated, because it was accepted on the first try.
    EXPECT_EQ(VyraVideoCamInitExternCamInfo(&info, 3u), -1);
    auto handed = Neighbours().Calls("VdmSetCamType");
    ASSERT_EQ(handed.size(), 1u);  // accepted once, then only the update is tried again
    EXPECT_EQ(handed[0].text, "CMX-A");
    EXPECT_EQ(Neighbours().Calls("VdmGetCamType").size(), 3u);
    // Three tries at 2000 ms give 6000, so the pause also follows the last failing try.
    EXPECT_EQ(SleptMs(), 6000u);
    EXPECT_TRUE(Lines().Contains("InitPreVdmSetCamType viPort[2] camCtrlId[2] camType[CMX-A] ret[-1] count[3]"));
    // The camera reports a new type: stored, and the port's information follows.
    Neighbours().Text("VdmGetCamType", 2, "cam2-new");
    // Starts from the type that is stored, so the difference to "cam2-new" is what triggers the
    // update.
    info = VideoCamInfo{2u, 2u, "cam2"};
    EXPECT_EQ(VyraVideoCamInitExternCamInfo(&info, 3u), 0);
    EXPECT_STREQ(info.camType, "cam2-new");
    EXPECT_EQ(CfgGet("Mediactrl.Vi.viport2.camType"), "cam2-new");
    // Other tests expect port 2 to hold "cam2", the type SetUp makes its camera report.
    CfgSet("Mediactrl.Vi.viport2.camType", "cam2");

    // Controller names: camera ports only, the first name of an id kept, capacity 64 needed.
    PortControllers p2(2u, 1u, {{2u, "PtzCam"}, {3u, "Other"}});
    // Class 0 marks a port that is no camera, so id 7 must not show up in the map.
    PortControllers p3(3u, 0u, {{7u, "NotCamera"}});
    // Repeats id 2 of port 2 under another name. The ports are taken in rising order, so "PtzCam"
    // stays and "Second" is ignored.
    PortControllers p4(4u, 1u, {{2u, "Second"}});
    VyraVideoGetCtrlIdNameMap();
    // Compares the complete map, which proves the missing entry for 7 as well as the two that are
    // there.
    EXPECT_EQ(VideoCamSeamCtrlNames(), (std::map<int32_t, std::string>{{2, "PtzCam"}, {3, "Other"}}));
    char name[64];
    const VideoCamInfo ptz{2u, 2u, "cam2"};
    // The capacity is judged, not the length of the name: "PtzCam" needs 7 bytes, but a buffer of
    // 63 is still refused.
    EXPECT_EQ(VyraVideoQueryCtrlIdName(name, 63u, &ptz), -1);
    EXPECT_EQ(VyraVideoQueryCtrlIdName(name, 64u, &ptz), 0);
    EXPECT_STREQ(name, "PtzCam");
    EXPECT_EQ(VyraVideoQueryCtrlIdName(nullptr, 64u, &ptz), -1);
    EXPECT_TRUE(Lines().Contains("name is NULL!"));
}

// ---- Plug-in initialisation ------------------------------------------------------------------------

TEST_F(CamConfigTest, PlugInInitialisationFollowsThePortState)
{
    // The same port limit as for the camera information: 16 is the first invalid number, answered
    // with 1 before any camera is touched.
    EXPECT_EQ(VyraVideoCamPlugInInit(16u), 1);
    EXPECT_TRUE(Lines().Contains("CamPlugInInit, viPort[16] is invalid"));
    // A start-up still owed: the camera is prepared, put at its start position, and the flag cleared.
    SetStatus(2u, true, false);
    // Clears the record of calls, and with it the prepared camera type, which is why the type is
    // set again on the next line.
    Neighbours().Reset();
    Neighbours().Text("VdmGetCamType", 2, "cam2");
    EXPECT_EQ(VyraVideoCamPlugInInit(2u), 0);
    EXPECT_EQ(CallNames({"VdmSetCamType", "VdmPtzfRun", "VyraVideoVdmSetCamParam"}),
              (std::vector<std::string>{"VdmSetCamType(2)", "VdmPtzfRun(2)", "VyraVideoVdmSetCamParam(2)"}));
    // The start-up is no longer owed, so the next plug-in must not move the camera to its start
    // position again.
    EXPECT_EQ(VideoCamPortStateFlags(2u) & 2u, 0u);
    EXPECT_EQ(SleptMs(), 0u);
    // Every later plug-in initialises again, settles 2 s and pushes the stored parameters.
    SetStatus(2u, false, true);
    Neighbours().Reset();
    Neighbours().Text("VdmGetCamType", 2, "cam2");
    EXPECT_EQ(VyraVideoCamPlugInInit(2u), 0);
    EXPECT_EQ(CallNames({"VdmSetCamType", "VdmPtzfRun", "VyraVideoVdmSetCamParam"}),
              (std::vector<std::string>{"VdmSetCamType(2)", "VyraVideoVdmSetCamParam(2)"}));
    // The start-up path above added nothing to the clock, so the 2000 ms belong to this call
    // alone.
    EXPECT_EQ(SleptMs(), 2000u);
    // This flag stays set after a plug-in. The refusal case below sets no state of its own and
    // relies on taking the same path again.
    EXPECT_EQ(VideoCamPortStateFlags(2u) & 4u, 4u);
    // A camera that refuses its type fails the re-initialisation, nothing is pushed.
    Neighbours().Reset();
    // Makes the device manager answer 1, which the plug-in initialisation reports as -1. Nothing
    // may follow the failed hand-over, or a camera would get parameters without having taken its
    // type.
    Neighbours().Answer("VdmSetCamType", 1);
    EXPECT_EQ(VyraVideoCamPlugInInit(2u), -1);
    EXPECT_TRUE(Neighbours().Calls("VyraVideoVdmSetCamParam").empty());
    EXPECT_TRUE(Lines().Contains("VyraVideoCamInitPre fail viPort:[2]!"));
}

// Uses the closed gate to freeze the first initialisation in its settle time, so that the overlap
// of the two threads is certain and not a matter of timing.
TEST_F(CamConfigTest, TwoPlugInsInARowRunOneAfterTheOther)
{
    SetStatus(2u, false, true);
    // Closed before the plug event, since otherwise the first thread could be through its settle
    // time before the test looks.
    ResetClock(true);
    VyraVideoDealCamPlug(2u, 1);
    // The first initialisation sleeps its settle time holding the port's lock.
    ASSERT_TRUE(WaitSleepers(1u));
    // Returns although the port is busy: the plug call only starts a thread, and it is that thread
    // which waits for the lock.
    VyraVideoDealCamPlug(2u, 1);
    EXPECT_EQ(VyraVideoCamInitThreadsRunning(), 2u);
    EXPECT_EQ(LinkUp(2u), 1u);
    // The second waits for the lock: it hands over no camera type while the first sleeps.
    for (int i = 0; i < 200 && Neighbours().Calls("VdmSetCamType").size() < 2u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // That something does not happen can only be shown by waiting. The loop allows a second thread
    // about 200 times 5 ms, one second, and leaves early if a second hand-over appears.
    EXPECT_EQ(Neighbours().Calls("VdmSetCamType").size(), 1u);
    OpenGate();
    ASSERT_TRUE(WaitThreadsEnd());
    // Both complete sequences one after the other. If the lock covered less than hand-over, settle
    // time and push, the two hand-overs could stand next to each other.
    EXPECT_EQ(CallNames({"VdmSetCamType", "VyraVideoVdmSetCamParam"}),
              (std::vector<std::string>{"VdmSetCamType(2)", "VyraVideoVdmSetCamParam(2)", "VdmSetCamType(2)",
                                        "VyraVideoVdmSetCamParam(2)"}));
}

// Covers the plug-out side and the two ports with rules of their own: the inner camera on port 0
// and the invalid port 16.
TEST_F(CamConfigTest, PlugOutOfAnExternalCameraRemovesItsVersion)
{
    PortControllers p2(2u, 1u, {{2u, "PtzCam"}});
    const VideoCamInfo ptz{2u, 2u, "cam2"};
    // The version is kept under the control id, so this entry is what the plug-out has to find and
    // remove.
    ASSERT_EQ(VyraVideoUpdateOmCamVersion(&ptz, "V9", 0u), 0);
    ASSERT_EQ(VideoCamSeamVersions(), (std::map<int32_t, std::string>{{2, "V9"}}));
    // The link is set by hand, because a real plug-in would also start an initialisation thread.
    __atomic_store_n(&g_camerasStatus[2].linkUp, static_cast<uint8_t>(1u), __ATOMIC_RELAXED);
    VyraVideoDealCamPlug(2u, 0);
    EXPECT_EQ(LinkUp(2u), 0u);
    EXPECT_TRUE(VideoCamSeamVersions().empty());
    EXPECT_TRUE(Lines().Contains("OmDevm remove viPort[2] camCtrlId[2] name[PtzCam]!"));
    // Without a version there is nothing to remove.
    VyraVideoDealCamPlug(2u, 0);
    EXPECT_TRUE(Lines().Contains("not written to OM. viPort[2] camCtrlId[2]!"));
    // The inner camera's plug-out changes nothing; its plug-in reapplies its correction.
    __atomic_store_n(&g_camerasStatus[0].linkUp, static_cast<uint8_t>(1u), __ATOMIC_RELAXED);
    VyraVideoDealCamPlug(0u, 0);
    // The inner camera counts as connected for good, so the flag set above has to survive the
    // plug-out.
    EXPECT_EQ(LinkUp(0u), 1u);
    Neighbours().Reset();
    VyraVideoDealCamPlug(0u, 1);
    // Read before the threads are waited for, so the correction angle must be pushed within the
    // plug call itself and not by the thread it starts.
    auto angle = Neighbours().Calls("VyraVideoVdmSetCamParamOne");
    ASSERT_EQ(angle.size(), 1u);
    EXPECT_EQ(angle[0].args[2], static_cast<int64_t>(VIDEO_CAM_PARAM_CORRECTION_ANGLE));
    // The inner camera's thread has to be gone first, so that the count of 0 at the end shows that
    // port 16 started none.
    ASSERT_TRUE(WaitThreadsEnd());
    VyraVideoDealCamPlug(16u, 1);
    EXPECT_TRUE(Lines().Contains("CamPlugMsg, viPort[16] is invalid"));
    EXPECT_EQ(VyraVideoCamInitThreadsRunning(), 0u);
}

// Compares what the camera reads back with the stored parameters, which are all 0 here. A value of
// 7 at one position is therefore the only difference in a case.
TEST_F(CamConfigTest, InnerCameraReadinessComparesEightParameters)
{
    // The expected sleep has two parts: 5000 ms ahead of the first read for terminal type 201,
    // none for type 100, then 2000 ms for each failed try. The AWB case gives 5000 + 5 * 2000 =
    // 15000, the power frequency case 5 * 2000 = 10000.
    struct Case {
        const char *name;
        uint32_t terminalType;
        int differing;  // position read back as 7, -1 none
        bool answered;  // the read-back fills its record
        int result;
        uint64_t slept;
    };
    // Position 0 may differ without failing the check, and so may position 5. Positions 6 and 22
    // are among those compared, and a lasting difference there uses up every try.
    const Case cases[] = {
        // The empty adapter fills nothing: the stored zeros match at once.
        {"empty adapter", 201u, -1, false, 0, 5000u},
        {"all equal, no wait", 100u, -1, true, 0, 0u},
        {"only AF differs", 201u, 0, true, 0, 5000u},
        {"AWB differs", 201u, 6, true, 1, 5000u + 5u * 2000u},
        {"power frequency differs", 100u, 22, true, 1, 5u * 2000u},
        {"AE_EV is not compared", 100u, 5, true, 0, 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoServiceSeamSetVdmTerminal(c.terminalType, 2u);
        // The sum has to start at 0 in each case, or the sleep of the case before would be counted
        // again.
        ResetClock(false);
        Neighbours().Reset();
        // Without prepared values the read-back leaves its record as it was, which is how the
        // empty adapter behaves.
        if (c.answered) {
            std::vector<int32_t> read(VIDEO_CAM_PARAM_NUM, 0);
            if (c.differing >= 0) {
                read[static_cast<size_t>(c.differing)] = 7;
            }
            Neighbours().Values("VyraVideoVdmGetCamParam", read);
        }
        EXPECT_EQ(WaitForInnerCameraInitSuccess(5u), c.result);
        EXPECT_EQ(SleptMs(), c.slept);
        // A match ends the check after one read; a difference is read again until the five tries
        // are used up.
        EXPECT_EQ(Neighbours().Calls("VyraVideoVdmGetCamParam").size(), c.result == 0 ? 1u : 5u);
    }
    EXPECT_TRUE(Lines().Contains("inner camera init fail! tryTimes[5]"));
    // Each successful case matches on its first read, so the count in the log is still the 5 it
    // started with.
    EXPECT_TRUE(Lines().Contains("inner camera init success count[5]"));
    // The last case leaves terminal type 100 behind, so the type used before is set again for the
    // tests that follow.
    VideoServiceSeamSetVdmTerminal(201u, 2u);
}

// Two initialisation threads asleep in their checks: the stop wakes them and waits for both;
// nothing of theirs runs after it.
TEST_F(CamConfigTest, StopEndsSleepingInitialisationThreads)
{
    // Both ports are set to initialise again on plug-in, which brings each thread to a sleep at
    // the gate.
    SetStatus(0u, false, true);
    SetStatus(2u, false, true);
    ResetClock(true);
    VyraVideoDealCamPlug(0u, 1);
    VyraVideoDealCamPlug(2u, 1);
    // Two sleepers at once also show that the lock belongs to a single port: the settle time on
    // one does not hold up the other.
    ASSERT_TRUE(WaitSleepers(2u));
    EXPECT_EQ(VyraVideoCamInitThreadsRunning(), 2u);
    // The gate is still closed, so the threads can leave only through the stop request that
    // RecordingSleep looks at every 5 ms. The result 0 means both ended within the limit.
    EXPECT_EQ(VyraVideoCamInitThreadsStop(3000u), 0);
    EXPECT_EQ(VyraVideoCamInitThreadsRunning(), 0u);
    // Stopped: a plug-in starts nothing.
    VyraVideoDealCamPlug(2u, 1);
    EXPECT_EQ(VyraVideoCamInitThreadsRunning(), 0u);
    // Taken back within the test, so the stopped state does not depend on a later SetUp to be
    // lifted.
    VyraVideoCamInitThreadsAllow();
}

// The pixel message over the real task VDM gives its buffer back also when the camera
// information can't be read.
TEST_F(CamConfigTest, PixelInfoMessageGivesItsBufferBack)
{
    // Static, so the handler below can reach it without capturing anything. It would keep its
    // value over a repeated run, hence the store of 0 that follows.
    static std::atomic<uint32_t> served{0u};
    served.store(0u);
    vyra::test::BusTask vdm("VDM", 1024u, [](TagMsgBlock *msg) {
        int rc = JbxvVdmMsgHandler(msg);
        // Counted after the handler has returned, so a count of 2 means both messages are dealt
        // with completely, including the release of their buffers.
        served.fetch_add(1u);
        return rc;
    });
    ASSERT_EQ(vdm.RegResult(), OS_MSG_OK);
    const uint32_t pixel[6] = {1920u, 1080u, 0u, 0u, 0u, 0u};
    // The pixel message makes the task push the stored video format. A 3 here can be recognised in
    // the recorded call.
    CfgSet("VIDEO.VIDEO_FORMAT.2", "3");
    CfgSet("Mediactrl.Vi.viport4.comId", "x");
    JbxvQueueTbl *tbl = JBXV_GetQueueTblPtr();
    // Only the difference counts: buffers held by others before the test are part of both
    // readings, and a leaked one would leave the later reading higher by 1.
    const uint32_t before = tbl != nullptr ? tbl[JBXV_BUFFER_QMSG].CurCount : 0u;
    Neighbours().Reset();
    // The result only tells whether the message was posted. Port 4 therefore also gets 0, although
    // its comId can't be read; that shows in the log and in the missing push.
    EXPECT_EQ(VideoNotifyVdmPixelInfo(2u, pixel), 0);
    EXPECT_EQ(VideoNotifyVdmPixelInfo(4u, pixel), 0);
    // Refused before a buffer is taken or a message posted, so the task still serves two messages
    // and not three.
    EXPECT_EQ(VideoNotifyVdmPixelInfo(2u, nullptr), 1);
    for (int i = 0; i < 30000 && served.load() < 2u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(served.load(), 2u);
    vdm.Stop();
    EXPECT_EQ(tbl != nullptr ? tbl[JBXV_BUFFER_QMSG].CurCount : 0u, before);
    auto set = Neighbours().Calls("VyraVideoVdmSetCamParamOne");
    // A single push in spite of two messages: it belongs to port 2, with parameter 23, the video
    // format, and its stored value 3.
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].args[0], 2);
    EXPECT_EQ(set[0].args[2], 23);
    EXPECT_EQ(set[0].args[3], 3);
    EXPECT_TRUE(Lines().Contains("CamPixelInfo viPort[2] w[1080] h[1920]"));
    EXPECT_TRUE(Lines().Contains("VideoConfigGetCamInfo faild!"));
    CfgSet("Mediactrl.Vi.viport4.comId", "4");
    CfgSet("VIDEO.VIDEO_FORMAT.2", "0");
}

// ---- Camera parameters -------------------------------------------------------------------------

namespace {

// The configuration name of a parameter on one port: position 13 on port 3 gives "VIDEO.HUE.3".
std::string ParamKey(uint32_t p, uint32_t port)
{
    return std::string(VideoCamParamKey(p)) + "." + std::to_string(port);
}

// Writes the parameter keys one by one. The vector needs VIDEO_CAM_PARAM_NUM entries, since it is
// indexed without a check. A port's isMirror key is not among them, so tests that change the
// mirror setting have to reset it themselves.
void StoreAll(uint32_t port, const std::vector<int32_t> &v)
{
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        CfgSet(ParamKey(p, port), std::to_string(v[p]));
    }
}

// Builds the message that task VDM would get for one changed value: the port in the sub-id, the
// parameter type and the value in the two long fields.
JBXV_S_MESSAGE ParamMsg(uint32_t port, uint32_t type, int32_t value)
{
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    m.usMsgID = VIDEO_CAMCTRL_CAM_SET_PARAM;
    m.usSubMsgID = static_cast<uint16_t>(port);
    m.ulParam1 = type;
    // The field is unsigned. A negative value keeps its bits through the cast, so -2 travels as
    // 0xFFFFFFFE and becomes -2 again when it is cast back.
    m.ulParam2 = static_cast<uint32_t>(value);
    return m;
}

// The task's thread adds to the list while the test reads it, so each access goes through this
// lock.
std::mutex g_vdmLock;
std::vector<JBXV_S_MESSAGE> g_vdmSeen;
// A handler that only records: no camera code runs, so the tests see the posted messages as they
// are. The record is zeroed first so that fields the parsing does not fill read as 0.
int RecordVdm(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    (void)ParseSimpleMsg(msg, &m);
    std::lock_guard<std::mutex> g(g_vdmLock);
    g_vdmSeen.push_back(m);
    return 0;
}

// What task VDM has recorded once it holds n messages (or after a generous bound).
std::vector<JBXV_S_MESSAGE> WaitVdmSeen(size_t n)
{
    std::vector<JBXV_S_MESSAGE> seen;
    for (int i = 0; i < 30000; ++i) {
        {
            // The inner block gives the lock back before the pause; holding it while sleeping
            // would keep the task from recording the next message.
            std::lock_guard<std::mutex> g(g_vdmLock);
            seen = g_vdmSeen;
        }
        if (seen.size() >= n) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // After the time limit this is the shorter list, so callers have to check its size before they
    // index it.
    return seen;
}

}  // namespace

// Parameter type 10 is the sharpness, and each changed instance number is a port. The messages
// arrive in the order of posting, which the comparison at the end relies on.
TEST_F(CamConfigTest, ParameterChangesPostOneMessagePerValue)
{
    {
        std::lock_guard<std::mutex> g(g_vdmLock);
        // The list is shared with other tests that record task VDM, so their messages must be gone
        // before the task starts.
        g_vdmSeen.clear();
    }
    vyra::test::BusTask vdm("VDM", 1024u, RecordVdm);
    ASSERT_EQ(vdm.RegResult(), OS_MSG_OK);
    Change two{"VIDEO.SHARPNESS", {{"5", 0}, {"9", 2}}, {}, {}};
    EXPECT_EQ(VyraVideoSetMultiCamParam(10u, two.Get()), 0);
    // The unreadable value stands in the middle. The 6 for port 1 ahead of it is posted all the
    // same, so a call that returns -1 may already have sent part of its change.
    Change bad{"VIDEO.SHARPNESS", {{"6", 1}, {"x", 3}, {"7", 4}}, {}, {}};
    EXPECT_EQ(VyraVideoSetMultiCamParam(10u, bad.Get()), -1);
    EXPECT_TRUE(Lines().Contains("i[1] viPort[3] paramType[10] value[0] is invalid"));
    // An empty change is answered with 1, apart from the -1 for a value that can't be read.
    Change none{"VIDEO.SHARPNESS", {}, {}, {}};
    EXPECT_EQ(VyraVideoSetMultiCamParam(10u, none.Get()), 1);
    // Three messages are due: 5 and 9 from the first change and 6 from the second.
    std::vector<JBXV_S_MESSAGE> seen = WaitVdmSeen(3u);
    vdm.Stop();
    ASSERT_EQ(seen.size(), 3u);
    const struct {
        uint16_t port;
        int32_t value;
    } want[] = {{0u, 5}, {2u, 9}, {1u, 6}};
    for (size_t i = 0; i < 3u; ++i) {
        EXPECT_EQ(seen[i].usMsgID, VIDEO_CAMCTRL_CAM_SET_PARAM);
        EXPECT_EQ(seen[i].usSubMsgID, want[i].port);
        EXPECT_EQ(seen[i].ulParam1, 10u);
        EXPECT_EQ(static_cast<int32_t>(seen[i].ulParam2), want[i].value);
    }
}

// Calls the message handler directly, without a task, so all camera calls and stored values are
// complete when it returns.
TEST_F(CamConfigTest, AppliedParameterIsPushedByGroupAndStoredOnlyWhenAccepted)
{
    std::vector<int32_t> stored(VIDEO_CAM_PARAM_NUM);
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        // Each parameter gets its own value, 10 times its position, so an unwanted change can be
        // recognised: position 10 holds 100, which the refusal below must leave in place.
        stored[p] = static_cast<int32_t>(10u * p);
    }
    StoreAll(0u, stored);
    StoreAll(2u, stored);
    struct Case {
        uint32_t port;  // 0: inner camera of port type 0, control id 0; 2: external camera
        uint32_t type;
        int32_t value;
        std::vector<std::string> calls;
    };
    // The value decides how much is pushed, not the type alone. Type 6 sends one parameter for
    // value 1 but three for value 2. The port matters too: type 16 with value 4 takes three single
    // calls on port 2, but one call with the full set on port 0.
    const Case cases[] = {
        {0u, 1u, 1, {"VyraVideoVdmSetCamParam(0)"}},
        {0u, 1u, 0, {"VyraVideoVdmSetCamParamOne(0)"}},
        {2u, 1u, 3, std::vector<std::string>(5u, "VyraVideoVdmSetCamParamOne(2)")},
        {2u, 6u, 1, {"VyraVideoVdmSetCamParamOne(2)"}},
        {2u, 6u, 2, std::vector<std::string>(3u, "VyraVideoVdmSetCamParamOne(2)")},
        {2u, 9u, 4, std::vector<std::string>(6u, "VyraVideoVdmSetCamParamOne(2)")},
        {2u, 16u, 4, std::vector<std::string>(3u, "VyraVideoVdmSetCamParamOne(2)")},
        {0u, 16u, 4, {"VyraVideoVdmSetCamParam(0)"}},
        {2u, 16u, 3, {"VyraVideoVdmSetCamParamOne(2)"}},
        {2u, 21u, -2, {"VyraVideoVdmSetCamParamOne(2)"}},
    };
    // The cases build on each other: what one stores is part of the port's parameters when the
    // next one is pushed, so their order matters.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + ":" + std::to_string(c.type) + "=" + std::to_string(c.value));
        Neighbours().Reset();
        JBXV_S_MESSAGE m = ParamMsg(c.port, c.type, c.value);
        VyraVideoDealCamParamMsg(&m);
        EXPECT_EQ(CallNames({"VyraVideoVdmSetCamParam", "VyraVideoVdmSetCamParamOne"}), c.calls);
        EXPECT_EQ(CfgGet(ParamKey(c.type, c.port)), std::to_string(c.value));
    }
    // A camera that refuses: nothing stored.
    Neighbours().Reset();
    Neighbours().Answer("VyraVideoVdmSetCamParamOne", 1);
    JBXV_S_MESSAGE refused = ParamMsg(2u, 10u, 77);
    VyraVideoDealCamParamMsg(&refused);
    // Still the 100 from the start and not 77, because the value is stored only after the camera
    // has accepted it.
    EXPECT_EQ(CfgGet(ParamKey(10u, 2u)), "100");
    EXPECT_TRUE(Lines().Contains("VyraVideoSetCamParam failed, ret[1]"));
    // The camera position reaches the camera but has no key of the list to be stored in.
    Neighbours().Reset();
    JBXV_S_MESSAGE position = ParamMsg(2u, VIDEO_CAM_PARAM_POSITION, 5);
    VyraVideoDealCamParamMsg(&position);
    auto one = Neighbours().Calls("VyraVideoVdmSetCamParamOne");
    ASSERT_EQ(one.size(), 1u);
    // Position 28 lies beyond the 25 parameters that have a key. The push comes first, so the
    // camera gets the value although storing it is refused afterwards.
    EXPECT_EQ(one[0].args[2], 28);
    EXPECT_TRUE(Lines().Contains("VideoConfigSetCamParam input err parmType:[28]"));
    // Zeros are what the check of the inner camera's readiness expects to find stored, so both
    // ports are put back to them.
    StoreAll(0u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
    StoreAll(2u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
}

// Writes and reads the complete set on port 3, then spoils a single key to see how far a failing
// read gets.
TEST_F(CamConfigTest, AllParametersRoundTripWithTheirSigns)
{
    std::vector<int32_t> values(VIDEO_CAM_PARAM_NUM);
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        // Signs alternate and the sizes differ, so a lost sign or two exchanged keys would show:
        // positions 0, 1 and 2 get -1, 4 and -7.
        values[p] = (p % 2u == 0u ? -1 : 1) * static_cast<int32_t>(p * 3u + 1u);
    }
    values[5] = -2;          // AE_EV below zero
    values[24] = INT32_MIN;  // the widest negative
    ASSERT_EQ(VyraVideoConfigSetCamCfgOm(3u, values.data()), 0);
    // None of the written values is 12345, so an entry the read left out would stand out.
    std::vector<int32_t> back(VIDEO_CAM_PARAM_NUM, 12345);
    EXPECT_EQ(VideoConfigGetCamParam(3u, back.data()), 0);
    EXPECT_EQ(back, values);
    EXPECT_EQ(CfgGet("VIDEO.AE_EV.3"), "-2");
    // The mirror parameter at position 20 is also written to the port's own mirror setting; here
    // both hold -61.
    EXPECT_EQ(CfgGet("Mediactrl.Vi.viport3.isMirror"), std::to_string(values[20]));
    EXPECT_EQ(VideoConfigSetCamParamAll(3u, nullptr), -1);
    EXPECT_TRUE(Lines().Contains("camCfg is NULL!"));
    // One value that does not convert: the read says so, the other 24 are filled.
    CfgSet("VIDEO.HUE.3", "abc");
    back.assign(VIDEO_CAM_PARAM_NUM, 12345);
    // The read does not stop at the bad key. The caller gets a failure together with 24 usable
    // values, so a result other than 0 does not mean that the record is untouched.
    EXPECT_NE(VideoConfigGetCamParam(3u, back.data()), 0);
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        // Position 13 is the unreadable hue; what it holds after the failure is left open here.
        if (p != 13u) {
            EXPECT_EQ(back[p], values[p]) << p;
        }
    }
    EXPECT_EQ(VideoConfigGetCamParam(3u, nullptr), -1);
    StoreAll(3u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
    // StoreAll does not reach this key, so the -61 would stay behind.
    CfgSet("Mediactrl.Vi.viport3.isMirror", "0");
}

TEST_F(CamConfigTest, InnerCameraCheckPushSendsZerosForFourParameters)
{
    std::vector<int32_t> stored(VIDEO_CAM_PARAM_NUM);
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        // The values run from 1 to 25 without a 0, so any 0 in the pushed text was put there by
        // the check push.
        stored[p] = static_cast<int32_t>(p + 1u);
    }
    StoreAll(0u, stored);
    Neighbours().Reset();
    EXPECT_EQ(VyraVideoQuerySetCamCfg(0u), 0);
    auto set = Neighbours().Calls("VyraVideoVdmSetCamParam");
    ASSERT_EQ(set.size(), 1u);
    std::string want;
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        // The autofocus mode, AE_EV, the HDR mode and the video format. The expected text
        // therefore begins 0,2,3,4,5,0,7.
        const bool zero = p == 0u || p == 5u || p == 15u || p == 23u;
        want += (p == 0u ? "" : ",") + std::to_string(zero ? 0 : stored[p]);
    }
    EXPECT_EQ(set[0].text, want);
    // The full push sends all of them.
    Neighbours().Reset();
    const VideoCamInfo inner{0u, 0u, "cam0"};
    EXPECT_EQ(VyraVideoSetCamParam(&inner), 0);
    set = Neighbours().Calls("VyraVideoVdmSetCamParam");
    ASSERT_EQ(set.size(), 1u);
    // The first three values are enough to tell the two pushes apart, because the check push would
    // begin with 0.
    EXPECT_EQ(set[0].text.substr(0, 6), "1,2,3,");
    // The camera's own code 4 reaches the log only; the caller gets 1.
    Neighbours().Answer("VyraVideoVdmSetCamParam", 4);
    EXPECT_EQ(VyraVideoSetCamParam(&inner), 1);
    EXPECT_TRUE(Lines().Contains("SetCamParam, viPort[0] camCtrlId[0] ret[4]"));
    StoreAll(0u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
}

// ---- Presets and PTZF control -----------------------------------------------------------------------

namespace {

// Kind 0 is the local list and any other kind the remote one, so (0, 5) gives
// "Video.Camera.Local.Prepos5".
std::string PresetKey(uint32_t kind, uint32_t n)
{
    return std::string("Video.Camera.") + (kind == 0u ? "Local" : "Remote") + ".Prepos" + std::to_string(n);
}

// A preset item of 41 instances: vi port, name, valid flag; the parameter instances hold
// 100 + instance, the positions 200 + instance.
void StorePreset(uint32_t kind, uint32_t n, uint32_t port, const std::string &name, uint32_t valid)
{
    std::vector<std::string> v(VIDEO_PRESET_VALUE_NUM, "0");
    for (uint32_t i = 8u; i < VIDEO_PRESET_VALUE_NUM; ++i) {
        // Instances 29 to 32 and 37 to 40 are positions, the others from 8 on are parameters.
        // Instance 29 holds 229 and instance 33 holds 133, so a value seen later tells which
        // instance it came from.
        v[i] = std::to_string((i >= 29u && i <= 32u) || i >= 37u ? 200u + i : 100u + i);
    }
    v[1] = std::to_string(port);
    v[2] = name + ".0";
    v[3] = name;
    v[6] = std::to_string(valid);
    // Differs from the 7 and the 9 that the saving tests expect here, so an instance the save did
    // not write would be noticed.
    v[7] = "5";
    video_master_test::CfgSetInstances(PresetKey(kind, n), v);
}

// Clears the valid flag too. That matters beyond the test itself, since a start-up looks for the
// first valid local preset of its port.
void ClearPreset(uint32_t kind, uint32_t n)
{
    video_master_test::CfgSetInstances(PresetKey(kind, n), std::vector<std::string>(VIDEO_PRESET_VALUE_NUM, "0"));
}

// Reads one instance back as text: (0, 5, 6) is the valid flag of local preset 5.
std::string Inst(uint32_t kind, uint32_t n, uint32_t i)
{
    return CfgGet(PresetKey(kind, n) + "." + std::to_string(i));
}

// Task VDM on the bus running the service's handler; counts what it served.
std::atomic<uint32_t> g_vdmServed{0u};
// The count goes up after the handler has returned, so a test that has waited for it may read the
// results in the configuration.
int ServeVdm(TagMsgBlock *msg)
{
    int rc = JbxvVdmMsgHandler(msg);
    g_vdmServed.fetch_add(1u);
    return rc;
}

// The count runs on from the last reset to 0, so a second wait in the same test has to ask for 2
// and not for 1.
bool WaitServed(uint32_t n)
{
    for (int i = 0; i < 30000 && g_vdmServed.load() < n; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return g_vdmServed.load() >= n;
}

// The prepared answer for a camera whose control link is up. A 0 in its place makes a recall fail.
const std::vector<int32_t> kConnected = {1};

}  // namespace

// Goes through the values instance 6 can take. Saving is left to task VDM, so its outcome is
// visible only once a message is served; invalidating happens within the call.
TEST_F(CamConfigTest, PresetItemInstanceSixAsksForSaveOrInvalidation)
{
    g_vdmServed.store(0u);
    vyra::test::BusTask vdm("VDM", 1024u, ServeVdm);
    ASSERT_EQ(vdm.RegResult(), OS_MSG_OK);
    StorePreset(0u, 5u, 2u, "Ptz", 0u);
    Neighbours().Values("VideoGetCameraCOMConnectStatus", kConnected);
    // The first four values go to the position instances 29 to 32 and the sixth to instance 7,
    // which gives the 11, 14 and 7 checked below.
    Neighbours().Values("VdmGetPtzfCtrlParam", {11, 12, 13, 14, 0, 7, 0});
    // 3: not an operation. Set back to 1, no save.
    Change three{"Video.Camera.Local.Prepos5", {{"3", 6}}, {}, {}};
    EXPECT_EQ(VyraVideoCfgItemCamSetPreset(VIDEO_CFG_ID_PRESET_LOCAL, three.Get()), -1);
    EXPECT_EQ(Inst(0u, 5u, 6u), "1");
    EXPECT_TRUE(Lines().Contains("paramType[109] optType[3] is invalid, resetRet[0]"));
    // 2: the current view is saved by task VDM; the preset is then valid.
    Change two{"Video.Camera.Local.Prepos5", {{"2", 6}}, {}, {}};
    // The 0 says only that the save was posted. Without the wait that follows, the checks could
    // read the preset as it was before.
    EXPECT_EQ(VyraVideoCfgItemCamSetPreset(VIDEO_CFG_ID_PRESET_LOCAL, two.Get()), 0);
    ASSERT_TRUE(WaitServed(1u));
    EXPECT_EQ(Inst(0u, 5u, 6u), "1");
    EXPECT_EQ(Inst(0u, 5u, 7u), "7");
    EXPECT_EQ(Inst(0u, 5u, 29u), "11");
    EXPECT_EQ(Inst(0u, 5u, 32u), "14");
    EXPECT_EQ(Inst(0u, 5u, 8u), "1");  // the preset AF mode
    EXPECT_EQ(Inst(0u, 5u, 3u), "Ptz");  // instances below 6 are not written
    // 0: invalidated.
    Change zero{"Video.Camera.Local.Prepos5", {{"0", 6}, {"9", 7}}, {}, {}};
    // The second pair, for instance 7, is not a request and does not disturb the invalidation.
    EXPECT_EQ(VyraVideoCfgItemCamSetPreset(VIDEO_CFG_ID_PRESET_LOCAL, zero.Get()), 0);
    EXPECT_EQ(Inst(0u, 5u, 6u), "0");
    // Starts as true, so the false expected below must have been written by the call.
    bool valid = true;
    EXPECT_EQ(VideoConfigPreposIsValid(0u, 5u, &valid), 0);
    EXPECT_FALSE(valid);
    // A save that fails marks the preset invalid.
    ASSERT_EQ(VideoConfigPreposSetValid(0u, 5u, 1u), 0);
    Neighbours().Answer("VdmGetPtzfCtrlParam", 1);
    // Still 0, because the failure happens later in the task. The caller learns of it only from
    // the cleared valid flag.
    EXPECT_EQ(VyraVideoCfgItemCamSetPreset(VIDEO_CFG_ID_PRESET_LOCAL, two.Get()), 0);
    ASSERT_TRUE(WaitServed(2u));
    vdm.Stop();
    EXPECT_EQ(Inst(0u, 5u, 6u), "0");
    EXPECT_TRUE(Lines().Contains("VyraVideoDealCamSavePreset preposType[0] preposId[5] fail! ret[1] resetRet[0]"));
    Change wrong{"Video.Camera.Local.Prepos5", {{"1", 6}}, {}, {}};
    // A configuration id that belongs to neither preset list is refused with 1, whatever the
    // change holds.
    EXPECT_EQ(VyraVideoCfgItemCamSetPreset(105u, wrong.Get()), 1);
    ClearPreset(0u, 5u);
}

TEST_F(CamConfigTest, SaveTakesExtendedValuesFromDefaultsOnPortZeroOnly)
{
    // Both ports get the same values, so any difference between the two saved presets comes from
    // the port.
    for (uint32_t port : {0u, 2u}) {
        CfgSet(ParamKey(5u, port), "5");   // AE_EV
        CfgSet(ParamKey(15u, port), "6");  // HDR_MODE
        CfgSet(ParamKey(23u, port), "7");  // VIDEO_FORMAT
        CfgSet(ParamKey(24u, port), "8");  // AF_SENSITIVITY
        CfgSet(ParamKey(10u, port), "-4");
    }
    Neighbours().Values("VideoGetCameraCOMConnectStatus", kConnected);
    Neighbours().Values("VdmGetPtzfCtrlParam", {11, 12, 13, 14, 0, 7, 0});
    Neighbours().Values("VdmGetCropCtrlParam", {21, 22, 23, 24, 9});
    // Expected texts of the saved instances. Port 0 takes the crop answer: 21 to instance 37 and
    // the 9 to instance 7, with pan 0. Port 2 takes the PTZF answer: 11 to instance 29 and the 7
    // to instance 7, with crop 0.
    struct Case {
        uint32_t port;
        uint32_t n;
        const char *ae;
        const char *hdr;
        const char *format;
        const char *camId;
        const char *pan;
        const char *crop;
    };
    // Port 0 is the inner camera with electronic PTZ: its crop window, not a PTZF position.
    const Case cases[] = {{0u, 1u, "0", "0", "0", "9", "0", "21"}, {2u, 3u, "5", "6", "7", "7", "11", "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        StorePreset(0u, c.n, c.port, "cam", 0u);
        // Called directly and not over the task, so the preset is complete on return.
        EXPECT_EQ(VyraVideoDealCamSavePreset(0u, c.n), 0);
        EXPECT_EQ(Inst(0u, c.n, 6u), "1");
        EXPECT_EQ(Inst(0u, c.n, 33u), c.ae);
        EXPECT_EQ(Inst(0u, c.n, 34u), c.hdr);
        EXPECT_EQ(Inst(0u, c.n, 35u), c.format);
        // AF_SENSITIVITY is the exception among the extended values: both ports save their own 8,
        // while the three before it are 0 on port 0.
        EXPECT_EQ(Inst(0u, c.n, 36u), "8");
        EXPECT_EQ(Inst(0u, c.n, 17u), "-4");  // SHARPNESS, signed
        EXPECT_EQ(Inst(0u, c.n, 7u), c.camId);
        EXPECT_EQ(Inst(0u, c.n, 29u), c.pan);
        EXPECT_EQ(Inst(0u, c.n, 37u), c.crop);
        ClearPreset(0u, c.n);
    }
    StoreAll(0u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
    StoreAll(2u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
}

// A preset AF mode that doesn't read: the port's own AF mode is saved, not the invalid marker
// (which would make the preset unrecallable).
TEST_F(CamConfigTest, SaveWithoutAPresetAfModeKeepsThePortsOwn)
{
    Neighbours().Values("VideoGetCameraCOMConnectStatus", kConnected);
    CfgSet(ParamKey(0u, 2u), "1");
    // With the preset AF mode unreadable, the 1 stored for the port just above is the only source
    // left for instance 8.
    CfgSet("VIDEO.PRESET.AF_MODE", "x");
    StorePreset(0u, 9u, 2u, "Ptz", 0u);
    EXPECT_EQ(VyraVideoDealCamSavePreset(0u, 9u), 0);
    EXPECT_EQ(Inst(0u, 9u, 8u), "1");
    // The real proof is that the preset can be recalled, since an invalid marker in one parameter
    // would be refused here.
    EXPECT_EQ(VyraVideoCamCtrlChangePreset(0u, 9u), 0);
    CfgSet("VIDEO.PRESET.AF_MODE", "1");
    ClearPreset(0u, 9u);
    // The recall has written the preset's parameters and its mirror setting to port 2, so both are
    // put back.
    StoreAll(2u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
    CfgSet("Mediactrl.Vi.viport2.isMirror", "0");
}

// Follows a recall from the stored preset to the camera and on to the configuration. What is sent
// and what is stored differ in the mirror value, so both are checked.
TEST_F(CamConfigTest, RecallChecksThePresetAndKeepsFormatFlipAndMirror)
{
    Neighbours().Values("VideoGetCameraCOMConnectStatus", kConnected);
    std::vector<int32_t> stored(VIDEO_CAM_PARAM_NUM, 0);
    stored[19] = 1;  // FLIP_MODE
    stored[23] = 3;  // VIDEO_FORMAT
    StoreAll(2u, stored);
    CfgSet("Mediactrl.Vi.viport2.isMirror", "1");
    StorePreset(0u, 4u, 2u, "Ptz", 1u);
    Neighbours().Reset();
    // The reset has dropped the prepared link state; without it the recall would fail before it
    // moves the camera.
    Neighbours().Values("VideoGetCameraCOMConnectStatus", kConnected);
    EXPECT_EQ(VyraVideoCamCtrlChangePreset(0u, 4u), 0);
    auto moved = Neighbours().Calls("VdmSetPtzfCtrlParam");
    ASSERT_EQ(moved.size(), 1u);
    // 200 + 29: the pan position comes from instance 29 of the preset.
    EXPECT_EQ(moved[0].args[1], 229);  // pan
    auto sent = Neighbours().Calls("VyraVideoVdmSetCamParam");
    ASSERT_EQ(sent.size(), 1u);
    // The preset's parameters (100 + instance) with the port's format and flip and the mirror
    // setting of the port.
    std::vector<std::string> want;
    // The preset instance of each parameter position. The order has gaps: positions 5, 15, 23 and
    // 24 sit behind the camera position in instances 33 to 36. Position 6 is therefore instance 13
    // and sends 113, while position 5 sends 133.
    const uint32_t inst[VIDEO_CAM_PARAM_NUM] = {8u,  9u,  10u, 11u, 12u, 33u, 13u, 14u, 15u, 16u, 17u, 18u, 19u,
                                                20u, 21u, 34u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 35u, 36u};
    std::string text;
    for (uint32_t p = 0; p < VIDEO_CAM_PARAM_NUM; ++p) {
        int32_t v = static_cast<int32_t>(100u + inst[p]);
        // The port's own values replace those of the preset here: flip would otherwise be 125 and
        // the format 135.
        if (p == 19u) {
            v = 1;
        } else if (p == 23u) {
            v = 3;
        } else if (p == 20u) {
            v = 1;
        } else if (p == 24u) {
            v = 0;  // the port's current AF sensitivity
        }
        text += (p == 0u ? "" : ",") + std::to_string(v);
    }
    EXPECT_EQ(sent[0].text, text);
    // Stored with the preset's own mirror setting, which becomes the port's.
    EXPECT_EQ(CfgGet(ParamKey(20u, 2u)), "126");
    EXPECT_EQ(CfgGet("Mediactrl.Vi.viport2.isMirror"), "126");
    // The format was kept and not only left out of the push, since 135 would otherwise be stored.
    EXPECT_EQ(CfgGet(ParamKey(23u, 2u)), "3");
    EXPECT_TRUE(Lines().Contains("ChangePreset OK. viPort[2] camCtrlId[2] preposId[4]"));
    // Refusals: a number beyond the stored ones, an item one instance short, a broken link.
    EXPECT_EQ(VyraVideoCamCtrlChangePreset(0u, 33u), 1);
    EXPECT_TRUE(Lines().Contains("GetPrePos input err type:[0],id:[33]!"));
    EXPECT_EQ(VyraVideoCamCtrlChangePreset(1u, 31u), 1);
    Neighbours().Values("VideoGetCameraCOMConnectStatus", {0});
    // Preset 4 is still valid, so the broken link alone decides. It gives -1, unlike the 1 for a
    // preset that can't be read.
    EXPECT_EQ(VyraVideoCamCtrlChangePreset(0u, 4u), -1);
    EXPECT_TRUE(Lines().Contains("GetComConnectStatus failed! viPort[2] com[2] ret[0] connect status[0]"));
    ClearPreset(0u, 4u);
    StoreAll(2u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
    CfgSet("Mediactrl.Vi.viport2.isMirror", "0");
}

// Port 12 is a USB port. The stored preset name is compared with the current port name, so a local
// preset made with another camera on the port is not applied.
TEST_F(CamConfigTest, UsbCameraRecallsALocalPresetOnlyUnderItsOwnName)
{
    ASSERT_EQ(VideoSetPortName(12u, "UsbCam"), 0);
    StorePreset(0u, 10u, 12u, "OtherCam", 1u);
    StorePreset(1u, 10u, 12u, "OtherCam", 1u);
    EXPECT_EQ(VyraVideoCamCtrlChangePreset(0u, 10u), 1);
    EXPECT_TRUE(Lines().Contains("VyraVideoCamCtrlChangePreset get preset name OtherCam, current name UsbCam"));
    // The remote preset holds the same foreign name and is recalled all the same: the name is
    // compared for local presets only.
    EXPECT_EQ(VyraVideoCamCtrlChangePreset(1u, 10u), 0);
    StorePreset(0u, 10u, 12u, "UsbCam", 1u);
    EXPECT_EQ(VyraVideoCamCtrlChangePreset(0u, 10u), 0);
    ClearPreset(0u, 10u);
    ClearPreset(1u, 10u);
    StoreAll(12u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
}

// The two keys work as one-time requests: a number asks for a recall and the key then goes back to
// 255. That write is itself a change, so 255 has to mean nothing or each request would cause
// another.
TEST_F(CamConfigTest, RequestKeysPostARecallAndMeanNothingAt255)
{
    {
        std::lock_guard<std::mutex> g(g_vdmLock);
        g_vdmSeen.clear();
    }
    vyra::test::BusTask vdm("VDM", 1024u, RecordVdm);
    ASSERT_EQ(vdm.RegResult(), OS_MSG_OK);
    // Stored like a real request, so the 255 read below must have been written by the handler.
    CfgSet("Video.Cam.Preset.Set.0", "7");
    Change seven{"Video.Cam.Preset.Set", {{"7", 0}}, {}, {}};
    EXPECT_EQ(VyraVideoPresetEnable(107u, seven.Get()), 0);
    EXPECT_EQ(CfgGet("Video.Cam.Preset.Set.0"), "255");
    Change remote{"Video.Cam.Remote.Preset.Set", {{"3", 0}}, {}, {}};
    EXPECT_EQ(VyraVideoPresetEnable(108u, remote.Get()), 0);
    // 255 is no request: nothing is written or posted.
    Change none{"Video.Cam.Preset.Set", {{"255", 0}}, {}, {}};
    EXPECT_EQ(VyraVideoPresetEnable(107u, none.Get()), 0);
    // The id of a preset item and not of a request key, so it is refused although the change
    // itself would be valid.
    EXPECT_EQ(VyraVideoPresetEnable(109u, seven.Get()), 1);
    (void)WaitVdmSeen(2u);
    // Anything behind the two would be a post for 255.
    Change probe{"Video.Cam.Remote.Preset.Set", {{"9", 0}}, {}, {}};
    // The messages keep their order, so this one has to be the third. A wrong post for 255 would
    // stand in its place and fail the comparison.
    EXPECT_EQ(VyraVideoPresetEnable(108u, probe.Get()), 0);
    std::vector<JBXV_S_MESSAGE> seen = WaitVdmSeen(3u);
    vdm.Stop();
    ASSERT_EQ(seen.size(), 3u);
    // Preset number and list, with 0 for local and 1 for remote.
    const uint32_t want[][2] = {{7u, 0u}, {3u, 1u}, {9u, 1u}};
    for (size_t i = 0; i < 3u; ++i) {
        EXPECT_EQ(seen[i].usMsgID, VIDEO_CAMCTRL_CAM_SET_PRESET);
        EXPECT_EQ(seen[i].ulParam1, want[i][0]);
        EXPECT_EQ(seen[i].ulParam2, want[i][1]);
    }
    CfgSet("Video.Cam.Remote.Preset.Set", "255");
}

// Runs through the commands 0 to 25, including numbers without a meaning, and then the two that do
// more than start a move.
TEST_F(CamConfigTest, CommandTableReachesTheDeviceManager)
{
    // Stored and set alike, so the port's speed is a known one whichever of the two a command
    // uses.
    CfgSet("Mediactrl.Vi.viport2.camSpeed", "6");
    ASSERT_EQ(VyraVideoSetCamSpeed(2u, 6u), 0);
    const VideoCamInfo ptz{2u, 2u, "cam2"};
    // The move type of every command, or its result when it has none.
    const std::map<uint32_t, uint32_t> moves = {{0u, 0u},   {2u, 1u},   {3u, 2u},   {4u, 3u},  {5u, 4u},
                                                {6u, 5u},   {7u, 6u},   {8u, 7u},   {12u, 10u}, {13u, 9u},
                                                {20u, 11u}, {21u, 12u}, {22u, 13u}, {23u, 14u}};
    for (uint32_t cmd = 0; cmd <= 25u; ++cmd) {
        // These two do not map to a single move and are checked on their own below.
        if (cmd == VIDEO_CAM_CMD_PRESET_RECALL || cmd == VIDEO_CAM_CMD_AUTO_FOCUS) {
            continue;
        }
        SCOPED_TRACE(cmd);
        Neighbours().Reset();
        const VideoCamCtrlParam req{2u, static_cast<int32_t>(cmd), 0u};
        const int ret = VyraVideoCamCtrlProcess(&ptz, &req);
        auto run = Neighbours().Calls("VdmPtzfRun");
        auto it = moves.find(cmd);
        if (it != moves.end()) {
            EXPECT_EQ(ret, 0);
            ASSERT_EQ(run.size(), 1u);
            EXPECT_EQ(run[0].args[0], 2);
            // The device manager numbers its moves differently. The order is not kept throughout:
            // command 12 becomes move 10 and command 13 becomes move 9.
            EXPECT_EQ(run[0].args[2], static_cast<int64_t>(it->second));
        } else {
            // Command 1 is taken but has no move, so it fails with 1. The others report that they
            // are not handled, which lets a caller tell an unknown command from a failed one.
            EXPECT_EQ(ret, cmd == 1u ? 1 : VIDEO_CAM_CMD_NOT_HANDLED);
            EXPECT_TRUE(run.empty());
        }
    }
    EXPECT_TRUE(Lines().Contains("get moveTypeMap err,type[1]"));
    EXPECT_EQ(CfgGet(ParamKey(0u, 2u)), "1");  // manual focus stored by 12 and 13
    // Auto focus: AF_MODE 0 stored even when the camera refuses.
    Neighbours().Reset();
    Neighbours().Answer("VyraVideoVdmSetCamParamOne", 1);
    const VideoCamCtrlParam af{2u, 11, 0u};
    EXPECT_EQ(VyraVideoCamCtrlProcess(&ptz, &af), 1);
    // The loop left a 1 here, so the 0 was stored by this command although it returns 1 for the
    // refused push.
    EXPECT_EQ(CfgGet(ParamKey(0u, 2u)), "0");
    // Command 14 recalls the local preset it names.
    Neighbours().Reset();
    Neighbours().Values("VideoGetCameraCOMConnectStatus", kConnected);
    StorePreset(0u, 6u, 2u, "Ptz", 1u);
    // The third field is the preset number; for the commands in the loop it was 0.
    const VideoCamCtrlParam recall{2u, 14, 6u};
    EXPECT_EQ(VyraVideoCamCtrlProcess(&ptz, &recall), 0);
    EXPECT_TRUE(Lines().Contains("ChangePreset OK. viPort[2] camCtrlId[2] preposId[6]"));
    ClearPreset(0u, 6u);
    StoreAll(2u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
    CfgSet("Mediactrl.Vi.viport2.isMirror", "0");
    CfgSet("Mediactrl.Vi.viport2.camSpeed", "3");
}

// A save that fails while it holds the port's lock releases it: a command on the port then
// completes. A start-up that holds the lock and recalls a preset does not lock itself out.
TEST_F(CamConfigTest, PortLockIsReleasedOnFailureAndTakenAgainByItsHolder)
{
    // Runs the work on a thread of its own and waits at most 30 seconds, so a lock that is never
    // released fails the test instead of hanging it.
    auto withinWatchdog = [](std::function<int()> work, int *result) {
        // Shared with the thread, because after a timeout the thread may still be running when
        // this call has returned and its local variables are gone.
        auto done = std::make_shared<std::promise<int>>();
        std::future<int> f = done->get_future();
        // Detached on purpose: a future from std::async would wait for its thread when destroyed,
        // and so hang exactly when the lock is stuck.
        std::thread([work, done] { done->set_value(work()); }).detach();
        if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            return false;
        }
        *result = f.get();
        return true;
    };
    Neighbours().Values("VideoGetCameraCOMConnectStatus", kConnected);
    StorePreset(0u, 8u, 2u, "Ptz", 0u);
    CfgSet("VIDEO.HUE.2", "abc");  // the stored parameters don't read: the save fails at step 4
    EXPECT_EQ(VyraVideoDealCamSavePreset(0u, 8u), 1);
    CfgSet("VIDEO.HUE.2", "0");
    const VideoCamInfo ptz{2u, 2u, "cam2"};
    // A value none of the calls is expected to return, so a result that was never written can't
    // pass for success.
    int ret = -9;
    // It has to be another thread. The lock can be taken again by its holder, so a command from
    // this thread would succeed even if the failed save had kept it.
    ASSERT_TRUE(withinWatchdog(
        [&ptz] {
            const VideoCamCtrlParam req{2u, 2, 0u};
            return VyraVideoCamCtrlProcess(&ptz, &req);
        },
        &ret));
    EXPECT_EQ(ret, 0);
    // Start position from the first valid local preset of the port, under the start-up's lock.
    StorePreset(0u, 8u, 2u, "Ptz", 1u);
    // Makes the start-up recall a preset as its start position. The recall takes the port's lock a
    // second time within the same thread, which is the case under test.
    CfgSet("Mediactrl.Vi.viport2.resetPrePos", "1");
    ASSERT_TRUE(withinWatchdog([] { return VyraVideoCamBootInit(2u); }, &ret));
    EXPECT_EQ(ret, 0);
    // Preset 8 was found by search, not by number, so no lower local preset may still be valid for
    // port 2.
    EXPECT_TRUE(Lines().Contains("ChangePreset OK. viPort[2] camCtrlId[2] preposId[8]"));
    CfgSet("Mediactrl.Vi.viport2.resetPrePos", "0");
    ClearPreset(0u, 8u);
    StoreAll(2u, std::vector<int32_t>(VIDEO_CAM_PARAM_NUM, 0));
    CfgSet("Mediactrl.Vi.viport2.isMirror", "0");
}

// ---- Other video items ----------------------------------------------------------------------------

TEST_F(CamConfigTest, MonitorChangeHandsOnlyTheChangedFieldExactlyNamed)
{
    // The stored values count, not the text of the change: the changes below carry only "x", and
    // still 40, 30 and 3 are handed on.
    CfgSet("VIDEO.VO.MONITOR.HUE.2", "40");
    CfgSet("VIDEO.VO.MONITOR.VOLUME.2", "30");
    CfgSet("VIDEO.VO.MONITOR.LAYOUTMODE.2", "3");
    // A -1 stands for a field that did not change. The key in small letters matches no field, so
    // the call is still made, but with nothing except the port.
    struct Case {
        const char *key;
        std::vector<int64_t> args;  // vo port, volume, brightness, layout mode
        std::string hue;
    };
    const Case cases[] = {
        {"VIDEO.VO.MONITOR.HUE", {2, -1, -1, -1}, "40"},
        {"video.vo.monitor.hue", {2, -1, -1, -1}, "-1"},
        {"VIDEO.VO.MONITOR.VOLUME", {2, 30, -1, -1}, "-1"},
        {"VIDEO.VO.MONITOR.LAYOUTMODE", {2, -1, -1, 3}, "-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Neighbours().Reset();
        // Emptied for each case, so what is found after the loop was sent by the last one, the
        // layout mode.
        video_master_test::VctlInbox().Clear();
        Change ch{c.key, {{"x", 2}}, {}, {}};
        EXPECT_EQ(VideoConfigSetVoMonitorParam(104u, ch.Get()), 0);
        auto led = Neighbours().Calls("VideoVdmSetVoLedParam");
        ASSERT_EQ(led.size(), 1u);
        // The first four arguments are numbers; the hue is handed over as text and compared on its
        // own below.
        EXPECT_EQ(std::vector<int64_t>(led[0].args, led[0].args + 4), c.args);
        EXPECT_EQ(led[0].text, c.hue);
    }
    // The layout mode was checked with the main control before it was handed on.
    auto checks = video_master_test::VctlInbox().WaitCount(1u);
    ASSERT_GE(checks.size(), 1u);
    EXPECT_EQ(checks.back().parsed.usMsgID, 0x206Au);
    Neighbours().Reset();
    Neighbours().Answer("VideoVdmSetVoLedParam", 1);
    Change hue{"VIDEO.VO.MONITOR.HUE", {{"x", 2}}, {}, {}};
    EXPECT_EQ(VideoConfigSetVoMonitorParam(104u, hue.Get()), 1);
    EXPECT_TRUE(Lines().Contains("VideoVdmSetVoLedParam error"));
    // Refused for its id alone; the same change was accepted under 104.
    EXPECT_EQ(VideoConfigSetVoMonitorParam(105u, hue.Get()), 1);
    for (const char *k : {"VIDEO.VO.MONITOR.HUE.2", "VIDEO.VO.MONITOR.VOLUME.2", "VIDEO.VO.MONITOR.LAYOUTMODE.2"}) {
        CfgSet(k, "0");
    }
}

// Each setting reads its text in its own way, so the same input can be on in one place and 0 in
// another. The cases stay close to the limits of each rule.
TEST_F(CamConfigTest, SingleSettingsKeepTheirOwnValueRules)
{
    // Low frame rate: off only for the exact text "0".
    for (const auto &c : std::vector<std::pair<std::string, int64_t>>{{"00", 1}, {"0", 0}, {"", 1}, {"1", 1}}) {
        SCOPED_TRACE(c.first);
        Neighbours().Reset();
        Change ch{"Video.Aux.Low.Framerate.Mode", {{c.first, 255}}, {}, {}};
        EXPECT_EQ(VyraVideoCfgItemSetLowFrameRateMode(111u, ch.Get()), 0);
        auto set = Neighbours().Calls("VideoSetAuxFrameRateMode");
        ASSERT_EQ(set.size(), 1u);
        // The text is compared, not a number: "00" and the empty text count as on, although both
        // look like zero.
        EXPECT_EQ(set[0].args[0], c.second);
    }
    // HDMI quantisation range: the leading digits, none giving 0.
    for (const auto &c : std::vector<std::pair<std::string, int64_t>>{{"2x", 2}, {"abc", 0}, {"7", 7}}) {
        SCOPED_TRACE(c.first);
        Neighbours().Reset();
        Change ch{"Video.VI.HDMI.QuantizationRangeMode", {{c.first, 255}}, {}, {}};
        EXPECT_EQ(VyraVideoCfgItemSetHdmiQuantizationRangeMode(113u, ch.Get()), 0);
        auto set = Neighbours().Calls("VideoSetHdmiQuantizationRangeMode");
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0].args[0], c.second);
    }
    Change frame{"Video.Aux.Low.Framerate.Mode", {{"0", 255}}, {}, {}};
    // The id of the quantisation range above, so the change is refused even though its text is
    // valid.
    EXPECT_EQ(VyraVideoCfgItemSetLowFrameRateMode(113u, frame.Get()), 1);
    // Correction angle: within 30 either way.
    for (const auto &c : std::vector<std::pair<std::string, bool>>{{"-30", true}, {"-31", false}, {"30", true},
                                                                  {"31", false}, {"x", false}}) {
        SCOPED_TRACE(c.first);
        CfgSet("VIDEO.CORRECTION_ANGLES", c.first);
        Neighbours().Reset();
        // Two instances have changed, but the angle of the inner camera is pushed at most once.
        Change ch{"VIDEO.CORRECTION_ANGLES", {{c.first, 1}, {c.first, 0}}, {}, {}};
        // Returns 0 for a refused angle as well. Only the missing push and the log line show that
        // -31, 31 or "x" was not taken.
        EXPECT_EQ(VideoSetCorrectionParam(25u, ch.Get()), 0);
        auto set = Neighbours().Calls("VyraVideoVdmSetCamParamOne");
        ASSERT_EQ(set.size(), c.second ? 1u : 0u);
        if (c.second) {
            EXPECT_EQ(set[0].args[2], static_cast<int64_t>(VIDEO_CAM_PARAM_CORRECTION_ANGLE));
            EXPECT_EQ(std::to_string(set[0].args[3]), c.first);
        }
    }
    EXPECT_TRUE(Lines().Contains("get innercam correction angle err"));
    Change angle{"VIDEO.CORRECTION_ANGLES", {{"1", 0}}, {}, {}};
    EXPECT_EQ(VideoSetCorrectionParam(26u, angle.Get()), 1);
    CfgSet("VIDEO.CORRECTION_ANGLES", "0");
    // Interlaced output: on above 0.
    for (const auto &c : std::vector<std::pair<std::string, bool>>{{"-1", false}, {"0", false}, {"2", true}}) {
        CfgSet("VIDEO.VO.ENINTERLACE", c.first);
        // Starts as the opposite of the expected value, so a call that wrote nothing would fail.
        bool on = !c.second;
        EXPECT_EQ(VyraVideoGetInterlaceOutFlag(&on), 0);
        EXPECT_EQ(on, c.second) << c.first;
    }
    CfgSet("VIDEO.VO.ENINTERLACE", "x");
    bool untouched = true;
    // A value that can't be read returns 1 and leaves the caller's flag as it was, so callers have
    // to set a default first.
    EXPECT_EQ(VyraVideoGetInterlaceOutFlag(&untouched), 1);
    EXPECT_TRUE(untouched);
    CfgSet("VIDEO.VO.ENINTERLACE", "0");
    // Timed I-frame requests: switched off, the interval is 0 whatever it holds.
    CfgSet("VIDEO.DEC.IFRAMEINTERVAL", "7");
    CfgSet("VIDEO.DEC.ENTIMINGIFRAMEREQ", "1");
    VyraVideoDecIFrameIntervalInit();
    EXPECT_EQ(JBXV_GetDecIFrameInterval(), 7u);
    CfgSet("VIDEO.DEC.ENTIMINGIFRAMEREQ", "0");
    VyraVideoDecIFrameIntervalInit();
    // The 7 is still stored; the switch alone brings the interval to 0.
    EXPECT_EQ(JBXV_GetDecIFrameInterval(), 0u);
    CfgSet("VIDEO.DEC.IFRAMEINTERVAL", "0");
    // The CIF target encoding: on when not 0.
    CfgSet("VIDEO.ENC.ENH264BPCIFFMT", "5");
    VyraVideoEncEnH264BpCifFmtInit();
    // Any value other than 0 becomes exactly 1, so the 5 does not travel further.
    EXPECT_EQ(JBXV_GetH264TarCIFEncDefine(), 1u);
    CfgSet("VIDEO.ENC.ENH264BPCIFFMT", "0");
    VyraVideoEncEnH264BpCifFmtInit();
    EXPECT_EQ(JBXV_GetH264TarCIFEncDefine(), 0u);
}

TEST_F(CamConfigTest, MtuChangeTakesOnlyAWholeNumberOfALinksRange)
{
    // Kept so that the last line can put it back, since the flag does not belong to this test.
    const uint32_t initFlag = JBXV_GetInitFlag();
    (void)JBXV_SetInitFlag(1u);
    // A starting value that differs from the limits in the table, so a refused change can be seen
    // to leave it alone.
    Change start{"DEVM.NET.LAN1.MTU", {{"1400", 255}}, {}, {}};
    ASSERT_EQ(VyraVideoMTUUpdate(7u, start.Get()), 0);  // any id is taken
    ASSERT_EQ(JBXV_GetMTU(), 1400u);
    struct Case {
        const char *text;
        int result;
        uint32_t mtu;  // as the packetisation then has it (it keeps at most 1500 itself)
    };
    // The rows depend on their order, because a refused text keeps the value of the row before:
    // 575 leaves the 1400 from the start, 9217 leaves the 1500 that 9216 was cut to.
    const Case cases[] = {{"575", 1, 1400u}, {"576", 0, 576u}, {"9216", 0, 1500u}, {"9217", 1, 1500u},
                          {"abc", 1, 1500u}, {"0", 1, 1500u},  {"", 1, 1500u},     {"1400", 0, 1400u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Change ch{"DEVM.NET.LAN1.MTU", {{c.text, 255}}, {}, {}};
        EXPECT_EQ(VyraVideoMTUUpdate(105u, ch.Get()), c.result);
        EXPECT_EQ(JBXV_GetMTU(), c.mtu);
    }
    CfgSet("DEVM.NET.LAN1.MTU", "1000");
    // Reads the stored key instead of a change, so the 1000 written just above has to arrive.
    VyraVideoMTUInit();
    EXPECT_EQ(JBXV_GetMTU(), 1000u);
    CfgSet("DEVM.NET.LAN1.MTU", "1500");
    VyraVideoMTUInit();
    (void)JBXV_SetInitFlag(initFlag);
}

// The result is one text of role and both addresses, joined with "#".
TEST_F(CamConfigTest, TerminalConfigurationTakesBothAddressesAsStored)
{
    video_master_test::CfgSetInstances("DEVM.DEVICE.SUBTERMINAL.IPV4ADDR", {"10.0.0.2", "10.0.0.3"});
    Neighbours().Reset();
    EXPECT_EQ(SetTpConfig(), 0);
    auto tp = Neighbours().Calls("VideoTpConfig");
    ASSERT_EQ(tp.size(), 1u);
    EXPECT_EQ(tp[0].text, "2#10.0.0.2#10.0.0.3");
    Change role{"DEVM.DEVICE.TERMINALROLE", {{"2", 255}}, {}, {}};
    // Of the ids tried here, 29 is accepted and 31 refused; the content of the change is the same
    // in both calls.
    EXPECT_EQ(UpdateTpconfig(29u, role.Get()), 0);
    EXPECT_EQ(UpdateTpconfig(31u, role.Get()), 1);
    EXPECT_TRUE(Lines().Contains("set udpconfig cmdType[31] err"));
    video_master_test::CfgSetInstances("DEVM.DEVICE.SUBTERMINAL.IPV4ADDR", {"", ""});
    Neighbours().Reset();
    EXPECT_EQ(SetTpConfig(), 0);
    tp = Neighbours().Calls("VideoTpConfig");
    ASSERT_EQ(tp.size(), 1u);
    // Empty addresses keep their separators, so the receiver still finds each part in its place.
    EXPECT_EQ(tp[0].text, "2##");
    // A role that doesn't read: nothing handed on.
    CfgSet("DEVM.DEVICE.TERMINALROLE", "x");
    Neighbours().Reset();
    // The role is needed for the text, so without it nothing is sent, whereas empty addresses
    // above are passed on.
    EXPECT_EQ(SetTpConfig(), -1);
    EXPECT_TRUE(Neighbours().Calls("VideoTpConfig").empty());
    CfgSet("DEVM.DEVICE.TERMINALROLE", "2");
}

TEST_F(CamConfigTest, MainStreamSourceByNumberOrByPortName)
{
    // Gives port 5 a name to be found by; the lookup goes through the ports until one matches.
    Neighbours().Text("VideoInPortName", 5, "Cam5");
    // A text that is a number is taken as the port itself, other text as a port name. The 99 is
    // the value set before the call, so it shows that a failed lookup writes nothing.
    const struct {
        const char *text;
        int result;
        uint32_t port;
    } cases[] = {{"3", 0, 3u}, {"Cam5", 0, 5u}, {"Nobody", -1, 99u}, {"", -1, 99u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        CfgSet("Mediactrl.Vi.mainStreamSrcName", c.text);
        uint32_t port = 99u;
        // An empty text is an error and not port 0, although "0" would be a valid source.
        EXPECT_EQ(VideoConfigGetMainSrcPort(&port), c.result);
        EXPECT_EQ(port, c.port);
    }
    EXPECT_TRUE(Lines().Contains("VideoConfigGetMainSrcPort viPort[5] portName[Cam5]"));
    CfgSet("Mediactrl.Vi.mainStreamSrcName", "0");
}
