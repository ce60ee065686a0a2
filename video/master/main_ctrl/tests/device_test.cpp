// The main control's side of the device manager through the booted service: the registration as
// the device manager's double records it, device messages posted from a test thread (as the
// manager's threads post them) reaching VCTL's dispatch, the camera-control callbacks against a
// recording input/output logic, and the camera records with the capture messages and the
// camera count's wait.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conf_internal.h"
#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "task_inbox.h"
#include "video_neighbours.h"
#include "vyra_video_buffer.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace device_binding {

using main_ctrl_test::MainCtrlTest;
using video_master_test::Lines;

// One call the hook recorded. The arguments are kept as plain integers, so a test compares a
// function or table address by casting it to intptr_t first.
struct Seen {
    std::string name;
    int64_t args[4];
    std::string text;
};

std::mutex g_lock;
std::vector<Seen> g_seen;
// The first entry with a matching name decides a call's result. An unlisted name gets no answer
// from the hook.
std::vector<std::pair<std::string, int>> g_answers;  // name, result

// Hands out a copy, so a test can index the calls without holding g_lock while other threads may
// still be adding to the list.
std::vector<Seen> SeenCalls()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_seen;
}

// Records the call before looking for an answer, so a call told to fail still shows up in
// SeenCalls(). On false, *result is left untouched.
bool Hook(NeighbourCall &call, int *result)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_seen.push_back(Seen{call.name, {call.args[0], call.args[1], call.args[2], call.args[3]}, call.text});
    for (const auto &a : g_answers) {
        if (a.first == call.name) {
            *result = a.second;
            return true;
        }
    }
    return false;
}

// What VCTL's dispatch handed to the frame-request slot.
struct Event {
    uint16_t sub;
    uintptr_t p1;
    uint32_t p2;
    std::vector<uint8_t> data;
};
// The inbox is built on first use and then lives across tests, which is why SetUp clears it.
video_master_test::TaskInbox<Event> &Events()
{
    static video_master_test::TaskInbox<Event> inbox;
    return inbox;
}

// Set by a test from the registered callbacks before it posts a message that carries a buffer;
// FrameRequestHandler calls it without a null check.
VdmMsgFreeCallBack g_free = nullptr;

// Sub-message 8 with a nonzero ulParam1 is taken as a carried buffer: ulParam1 is its address and
// ulParam2 its length in bytes. Any other message is recorded by its numbers alone.
void FrameRequestHandler(const JBXV_S_MESSAGE *view)
{
    Event e{view->usSubMsgID, view->ulParam1, view->ulParam2, {}};
    if (view->usSubMsgID == 8u && view->ulParam1 != 0u) {
        const auto *p = reinterpret_cast<const uint8_t *>(view->ulParam1);
        // The bytes must be copied before the buffer goes back. After that, p1 in the event is
        // only a number and must not be dereferenced.
        e.data.assign(p, p + view->ulParam2);
        g_free(reinterpret_cast<void *>(view->ulParam1), view->ulParam2);
    }
    // Added last, so a test that has seen the event also knows that the buffer was already
    // returned.
    Events().Add(std::move(e));
}

// Puts a handler into a slot of VCTL's system table while it lives.
class SysHandler {
public:
    // The id must be one the table holds, because entry_ stays null otherwise and is written
    // through right after the search. With duplicate ids the last matching slot is the one
    // replaced.
    SysHandler(uint32_t id, JbxvMsgHandler fn)
    {
        JbxvMsgEntry *t = JbxvMcSysTable();
        for (uint32_t i = 0; i < VYRA_VIDEO_SYS_TABLE_NUM; ++i) {
            if (t[i].msgId == id) {
                entry_ = &t[i];
            }
        }
        old_ = entry_->pHandler;
        entry_->pHandler = fn;
    }
    // Puts back the handler found at construction, so two guards on the same slot have to end in
    // reverse order.
    ~SysHandler() { entry_->pHandler = old_; }

private:
    JbxvMsgEntry *entry_ = nullptr;
    JbxvMsgHandler old_ = nullptr;
};

class DeviceTest : public MainCtrlTest {
protected:
    // The lists are emptied before the hook goes in, so the calls a test counts start from zero.
    // The camera-control record g_vio is not reset here; the test using it clears it itself.
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_seen.clear();
            g_answers.clear();
        }
        VideoNeighbourSeamSetHook(Hook);
        Events().Clear();
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        VideoNeighbourSeamSetHook(nullptr);
        // Back to an empty call table, the state in which the camera-control callbacks fail. The
        // first check of the camera-control test relies on starting from it.
        JbxvMcSeamCamVio() = JbxvMcCamVioCalls{};
        JbxvMcSeamSetCameraSleep(nullptr);
        MainCtrlTest::TearDown();
    }
};

TEST_F(DeviceTest, RegistrationHandsOverItsCallbacksInOrder)
{
    EXPECT_EQ(VyraVideoVdmInit(1u), 0u);
    std::vector<Seen> calls = SeenCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "VideoDeviceInit");
    EXPECT_EQ(calls[0].text, "1");
    EXPECT_EQ(calls[0].args[0], reinterpret_cast<intptr_t>(&VyraVideoConfigStringSet));
    EXPECT_EQ(calls[0].args[1], reinterpret_cast<intptr_t>(&VyraVideoVdmMsgCallBack));
    EXPECT_EQ(calls[0].args[2], reinterpret_cast<intptr_t>(&VyraVideoVdmGetBuffCallBack));
    EXPECT_EQ(calls[0].args[3], reinterpret_cast<intptr_t>(&VyraVideoVdmReturnBuffCallBack));
    EXPECT_EQ(calls[1].name, "VideoDeviceFeatureInit");
    EXPECT_EQ(calls[2].name, "VideoEptzCallbackInit");
    // The recorded argument is the address of the callback table, not a copy. It is read here
    // after the registration has returned, so the table has to outlive that call.
    const auto *t = reinterpret_cast<const JbxvMcEptzCallbacks *>(calls[2].args[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rect, &VyraVideoVdmEptzRectCallBack);
    EXPECT_EQ(t->move, &VyraVideoVdmEptzMoveCallBack);
    EXPECT_EQ(t->panTilt, &VyraVideoVdmEptzPanTiltCallBack);
    EXPECT_EQ(t->zoom, &VyraVideoVdmEptzZoomCallBack);
    EXPECT_EQ(t->moveSpeed, &VyraVideoVdmEptzMoveSpeedCallBack);
    EXPECT_EQ(t->currentCamera, &VyraVideoGetCurrentCameraId);
    EXPECT_EQ(t->correction, &VyraVideoMainSetCorrectionParam);
    EXPECT_EQ(t->presetNotify, &VyraVideoPresetNotify);
}

TEST_F(DeviceTest, RegistrationGoesOnAfterAFailedInitAndAnswersTheCameraControlResult)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Both listed calls report failure. The second is still expected to be made, which shows
        // that a failed device initialisation does not end the registration.
        g_answers = {{"VideoDeviceInit", 1}, {"VideoEptzCallbackInit", 1}};
    }
    JBXV_SetForceStrmType(2u);
    EXPECT_EQ(VyraVideoVdmInit(0u), 1u);
    std::vector<Seen> calls = SeenCalls();
    ASSERT_EQ(calls.size(), 2u);  // no feature initialisation with stream type 2 forced
    EXPECT_EQ(calls[0].text, "0");
    EXPECT_EQ(calls[1].name, "VideoEptzCallbackInit");
    EXPECT_TRUE(Lines().Contains("VideoDeviceInit fail."));
    EXPECT_TRUE(Lines().Contains("VideoEptzCtrlCallbackInit fail."));
}

TEST_F(DeviceTest, DeviceMessagesFromAnotherThreadReachVctl)
{
    SysHandler slot(0x2052u, FrameRequestHandler);
    ASSERT_EQ(VyraVideoVdmInit(1u), 0u);
    const Seen reg = SeenCalls().at(0);
    // The callbacks are taken from the recorded registration and not named directly, so the test
    // posts through exactly the pointers the device manager was given.
    auto post = reinterpret_cast<VdmMsgCallBack>(reg.args[1]);
    auto get = reinterpret_cast<VdmMsgMallocCallBack>(reg.args[2]);
    g_free = reinterpret_cast<VdmMsgFreeCallBack>(reg.args[3]);
    std::thread manager([&] {
        // The handler sees 11 as ulParam1 and 22 as ulParam2; the 99 between them appears in
        // neither.
        VdmMsgInfo plain{0u, 0x2052u, 7u, 11u, 99u, 22u};
        EXPECT_EQ(post(&plain), 0);
        void *buf = get(64u);
        // A fatal assertion in the lambda only leaves the thread's function. The test body goes on
        // and then fails on the count of events.
        ASSERT_NE(buf, nullptr);
        std::memset(buf, 0x5A, 64u);
        // After this post the buffer belongs to the receiving side: the handler returns it, and
        // the thread must not touch it again.
        VdmMsgInfo carried{1u, 0x2052u, 8u, reinterpret_cast<uintptr_t>(buf), 0u, 64u};
        EXPECT_EQ(post(&carried), 0);
    });
    manager.join();
    // Joining the thread only proves that the messages were posted. They are handled on VCTL's
    // side, so the test has to wait for both events.
    std::vector<Event> got = Events().WaitCount(2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].sub, 7u);
    EXPECT_EQ(got[0].p1, 11u);
    EXPECT_EQ(got[0].p2, 22u);
    EXPECT_EQ(got[1].sub, 8u);
    EXPECT_EQ(got[1].data, std::vector<uint8_t>(64u, 0x5Au));
    EXPECT_EQ(VyraVideoVdmMsgCallBack(nullptr), 1);
    // The fixture's tear-down finds the carried buffer back in its pool.
}

// ---- Camera control against a recording input/output logic --------------------------------

std::vector<std::string> g_vio;
// What getEptzAbsParam reports, in the order zoom, pan, tilt.
uint32_t g_abs[3] = {};
VyraVideoEptzRect g_cut{};

void Note(const std::string &s)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_vio.push_back(s);
}

std::vector<std::string> VioCalls()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_vio;
}

// Entries not assigned here stay null, the one for setting the zoom among them. The width is noted
// only when a rectangle is passed, which tells a rectangle set from a plain move in the record.
JbxvMcCamVioCalls RecordingVio()
{
    JbxvMcCamVioCalls c{};
    c.setViPortEptzParams = [](uint32_t cam, const VyraVideoEptzRect *r, uint32_t code) {
        const std::string size = r != nullptr ? " w" + std::to_string(r->width) : "";
        Note("eptz " + std::to_string(cam) + " " + std::to_string(code) + size);
        return int32_t{0};
    };
    c.getViPortCurCutoutParams = [](uint32_t, VyraVideoEptzRect *r) {
        *r = g_cut;
        return int32_t{0};
    };
    c.setEptzPanTiltParam = [](uint32_t cam, uint32_t v) {
        Note("pantilt " + std::to_string(cam) + " " + std::to_string(v));
        return int32_t{0};
    };
    c.getEptzAbsParam = [](uint32_t, uint32_t *abs) {
        std::memcpy(abs, g_abs, sizeof g_abs);
        return int32_t{0};
    };
    c.setEptzMoveSpeed = [](uint32_t cam, uint32_t s) {
        Note("speed " + std::to_string(cam) + " " + std::to_string(s));
        return int32_t{0};
    };
    return c;
}

TEST_F(DeviceTest, CameraControlCallbacksForwardToTheLogic)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_vio.clear();
    }
    // Not built yet: the callbacks fail (the line is logged once a run).
    EXPECT_EQ(VyraVideoVdmEptzMoveCallBack(3u, 0u), 1u);
    JbxvMcSeamCamVio() = RecordingVio();

    // Direction 8 is one past the last valid value and must be refused before the logic is called.
    EXPECT_EQ(VyraVideoVdmEptzMoveCallBack(3u, 8u), 1u);
    EXPECT_TRUE(VioCalls().empty());
    struct Move {
        uint32_t direction;
        uint32_t code;
    };
    // The expected codes follow (direction + 6) mod 8: 0 gives 6, 1 gives 7, 2 wraps to 0, and 7
    // gives 13 mod 8 = 5.
    for (const Move &m : {Move{0u, 6u}, Move{1u, 7u}, Move{2u, 0u}, Move{7u, 5u}}) {
        EXPECT_EQ(VyraVideoVdmEptzMoveCallBack(3u, m.direction), 0u);
        EXPECT_EQ(VioCalls().back(), "eptz 3 " + std::to_string(m.code)) << m.direction;
    }
    const size_t before = VioCalls().size();
    // Speed 3 is refused with its own result, 2, and leaves no new record; speed 2 is still
    // accepted.
    EXPECT_EQ(VyraVideoVdmEptzMoveSpeedCallBack(3u, 3u), 2u);
    EXPECT_EQ(VioCalls().size(), before);
    EXPECT_EQ(VyraVideoVdmEptzMoveSpeedCallBack(3u, 2u), 0u);
    EXPECT_EQ(VioCalls().back(), "speed 3 2");

    g_abs[0] = 5u;        // zoom
    g_abs[1] = 0x12345u;  // pan
    g_abs[2] = 7u;        // tilt
    uint32_t value = 0u;
    EXPECT_EQ(VyraVideoVdmEptzPanTiltCallBack(3u, &value, 0u), 0u);
    // Tilt fills the upper 16 bits and pan the lower 16. Pan 0x12345 does not fit and is cut to
    // 0x2345, so the value is 0x00072345 and the tilt is not disturbed.
    EXPECT_EQ(value, (7u << 16) | 0x2345u);
    EXPECT_EQ(VyraVideoVdmEptzZoomCallBack(3u, &value, 0u), 0u);
    EXPECT_EQ(value, 5u);
    value = 0x00070009u;
    EXPECT_EQ(VyraVideoVdmEptzPanTiltCallBack(3u, &value, 1u), 0u);
    // The packed value goes through unsplit: 0x00070009 is 7 * 65536 + 9 = 458761.
    EXPECT_EQ(VioCalls().back(), "pantilt 3 458761");
    // Zoom set is not part of the recording logic: it fails with its line.
    EXPECT_EQ(VyraVideoVdmEptzZoomCallBack(3u, &value, 1u), 1u);
    EXPECT_TRUE(Lines().Contains("VIO_SetEptzZoomParam failed camId[3]"));

    VyraVideoEptzRect r{10u, 20u, 640u, 360u};
    EXPECT_EQ(VyraVideoVdmEptzRectCallBack(3u, &r, 1u), 0u);
    // Setting a rectangle uses code 8, just after the move codes 0 to 7.
    EXPECT_EQ(VioCalls().back(), "eptz 3 8 w640");
    // A cutout without width and height counts as a failed read, even though the getter itself
    // returns 0.
    g_cut = VyraVideoEptzRect{1u, 2u, 0u, 0u};
    EXPECT_EQ(VyraVideoVdmEptzRectCallBack(3u, &r, 0u), 1u);
    EXPECT_TRUE(Lines().Contains("VyraVideoCamGetEptzRect failed camId[3]"));
    g_cut = VyraVideoEptzRect{1u, 2u, 320u, 180u};
    EXPECT_EQ(VyraVideoVdmEptzRectCallBack(3u, &r, 0u), 0u);
    EXPECT_EQ(r.width, 320u);
    EXPECT_EQ(r.x, 1u);
}

// ---- Cameras and the capture messages -------------------------------------------------------

void PostCapture(uint16_t id, uint16_t sub)
{
    const TagJbxvSmsg m{0u, 0u, id, sub, 0u, 0u};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &m), 0);
    // Waits until VCTL has handled the message, so the caller can check records and log lines
    // straight away.
    MainCtrlTest::Barrier();
}

TEST_F(DeviceTest, CameraRecordsAfterStart)
{
    // The indices sit on the edges of the two groups: 0 to 17 are named "CAMERA", 18 to 87
    // "Virtual".
    for (uint32_t i : {0u, 17u, 18u, 87u}) {
        const JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(i);
        ASSERT_NE(cam, nullptr);
        EXPECT_STREQ(cam->szCameraName, i < 18u ? "CAMERA" : "Virtual") << i;
        // The ID is the index as one raw byte and a terminator, not digits. For index 0 it
        // therefore reads as an empty string.
        EXPECT_EQ(static_cast<uint8_t>(cam->szCameraID[0]), i);
        EXPECT_EQ(cam->szCameraID[1], 0);
        EXPECT_EQ(cam->ulStreamNo, 130u + i);
        EXPECT_EQ(cam->bInit, 1u);
    }
    // Index 88 still has a record, but an uninitialised one that cannot be set, while index 100
    // yields no record at all.
    EXPECT_EQ(JBXV_McGetCameraMgntByStreamNo(88u)->bInit, 0u);
    EXPECT_EQ(JBXV_McGetCameraMgntByStreamNo(100u), nullptr);
    JbxvCameraMgnt scratch{};
    EXPECT_EQ(JBXV_McSetCameraInfoByIdx(88u, &scratch), 1u);
    EXPECT_EQ(JBXV_McSetCameraInfoByIdx(0u, nullptr), 1u);
}

TEST_F(DeviceTest, CaptureCreateAndDeleteTable)
{
    const uint32_t countBefore = JBXV_McGetCameraCount();
    // Create takes the stream number, 130 plus the index, so 130 opens camera 0. Delete, further
    // down, takes the index itself.
    PostCapture(0x2003u, 130u);
    EXPECT_EQ(JBXV_McGetCameraMgntByStreamNo(0u)->bOpen, 1u);
    EXPECT_EQ(JBXV_McGetCameraCount(), countBefore + 1u);
    EXPECT_TRUE(Lines().Contains("VCTL Send JBXV_CAMERA_CREATE Success!uwStreamNo=130"));
    struct Bad {
        uint16_t id;
        uint16_t sub;
        const char *line;
    };
    // Streams 129 and 218 lie just outside 130 to 217, the numbers of cameras 0 to 87. The third
    // case depends on the create above: camera 0 is already open.
    for (const Bad &b : {Bad{0x2003u, 218u, "VIDEO_CAP_CREATE FAIL!ulRet[0x70000203]"},
                         Bad{0x2003u, 129u, "VIDEO_CAP_CREATE FAIL!ulRet[0x70000203]"},
                         Bad{0x2003u, 130u, "VIDEO_CAP_CREATE FAIL!ulRet[0x70000205]"},
                         Bad{0x2004u, 100u, "VIDEO_CAP_DELETE FAIL!ulRet[0x70000212]"},
                         Bad{0x2004u, 90u, "VIDEO_CAP_DELETE FAIL!ulRet[0x70000213]"}}) {
        // The first two cases expect the same text, so without clearing, the second could pass on
        // the first one's line.
        Lines().Clear();
        PostCapture(b.id, b.sub);
        EXPECT_TRUE(Lines().Contains(b.line)) << b.line;
    }
    PostCapture(0x2004u, 0u);
    EXPECT_EQ(JBXV_McGetCameraMgntByStreamNo(0u)->bOpen, 0u);
    EXPECT_EQ(JBXV_McGetCameraCount(), countBefore);
    Lines().Clear();
    PostCapture(0x2004u, 0u);
    EXPECT_TRUE(Lines().Contains("VIDEO_CAP_DELETE FAIL!ulRet[0x70000214]"));
    EXPECT_EQ(JBXV_McCaptureCreate(nullptr), 0x70000201u);
    EXPECT_EQ(JBXV_McCaptureDelete(nullptr), 0x70000211u);
}

std::atomic<uint32_t> g_sleeps{0u};
std::atomic<uint32_t> g_sleptMs{0u};
std::atomic<uint32_t> g_readyAfter{0u};  // 0: never

// Stands in for the real sleep, so the test takes no real time. It can also make camera 0 ready in
// the middle of the wait.
void CountSleep(uint32_t ms)
{
    g_sleptMs += ms;
    // The count is raised before the comparison, so it is at least 1 and a g_readyAfter of 0 does
    // not match.
    if (++g_sleeps == g_readyAfter.load()) {
        JBXV_McGetCameraMgntByStreamNo(0u)->bInit = 1u;
    }
}

TEST_F(DeviceTest, CameraCountWaitsForTheCamerasThroughTheSleepSeam)
{
    JbxvMcSeamSetCameraSleep(CountSleep);
    JbxvCameraMgnt *first = JBXV_McGetCameraMgntByStreamNo(0u);
    struct Case {
        uint32_t readyAfter;
        uint32_t sleeps;
    };
    // With a camera that never gets ready the wait gives up after five sleeps of 1000 ms, 5000 in
    // all. If it is ready during the second sleep, the wait ends there, at 2000.
    for (const Case &c : {Case{0u, 5u}, Case{2u, 2u}}) {
        g_sleeps = 0u;
        g_sleptMs = 0u;
        g_readyAfter = c.readyAfter;
        JBXV_sm_p(&m_stJbxvMcCapSem);
        first->bInit = 0u;
        // Released before the count is asked for, so the wait does not run with the test holding
        // the semaphore.
        JBXV_sm_v(&m_stJbxvMcCapSem);
        (void)JBXV_McGetCameraCount();
        EXPECT_EQ(g_sleeps.load(), c.sleeps);
        EXPECT_EQ(g_sleptMs.load(), c.sleeps * 1000u);
        JBXV_sm_p(&m_stJbxvMcCapSem);
        // In the first case nothing has set the flag again. Restoring it leaves camera 0 ready for
        // the last check, which expects no sleep, and for later tests.
        first->bInit = 1u;
        JBXV_sm_v(&m_stJbxvMcCapSem);
    }
    g_sleeps = 0u;
    (void)JBXV_McGetCameraCount();
    EXPECT_EQ(g_sleeps.load(), 0u);
}

}  // namespace device_binding
