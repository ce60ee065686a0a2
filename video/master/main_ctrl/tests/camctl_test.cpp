// Camera presets, super resolution and capture filter windows through the real client and VCTL
// (the preset store's answers given by the test), the display mode,
// the version text and the zoom-range table.
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "task_inbox.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_interface.h"
#include "vyra_video_vdm.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace cam_ctl {

using main_ctrl_test::MainCtrlTest;
using video_master_test::Lines;


// Drives the camera, filter-window, display and path-check code of main control and compares
// replies, log lines and recorded calls with fixed tables. Most requests go through the client to
// VCTL, which runs the hooks that the fixture or a test has installed. The hooks write to the
// lists below under g_lock, and the test reads them once the reply is in. Camera commands meant
// for VDM end in a separate inbox, filled by a bus task that one test starts. Hooks and lists are
// process-wide, so SetUp fills or empties them and TearDown takes the hooks out after a barrier.
std::mutex g_lock;
std::vector<std::string> g_calls;
// What PresetLookup returns: 0 lets a query succeed, and -1 turns its result into 1.
int g_presetAnswer = 0;

// The type argument of each lookup in call order, so its length also counts the lookups.
std::vector<uint32_t> g_lookedUp;
// Fills inUse whatever it returns, so the failing case differs from the good one only in the
// return value.
int PresetLookup(uint32_t type, uint32_t presetId, bool *inUse)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_lookedUp.push_back(type);
    *inUse = presetId % 2u == 0u;  // the even presets are set
    return g_presetAnswer;
}

// Takes g_lock itself, and std::mutex is not recursive, so a caller must not hold the lock
// already.
void Note(const std::string &s)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_calls.push_back(s);
}

// Returns a copy, so the comparison in the test runs without the lock.
std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_calls;
}

using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;

class CamCtlTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        g_presetAnswer = 0;
        JbxvMcSeamSetPresetLookup(PresetLookup);
        std::lock_guard<std::mutex> g(g_lock);
        g_calls.clear();
        g_lookedUp.clear();
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        JbxvMcSeamSetPresetLookup(nullptr);
        // An empty call table takes out the lambdas that single tests put in.
        JbxvMcSeamCamVio() = JbxvMcCamVioCalls{};
        JbxvMcSeamSetFirstInputInnerPtzf(nullptr);
        MainCtrlTest::TearDown();
    }
};

TEST_F(CamCtlTest, PresetCountAndQuery)
{
    uint32_t count = 0u;
    ASSERT_EQ(VyraVideoCamGetPresetCount(&count), VYRA_VIDEO_OK);
    EXPECT_EQ(count, 32u);

    // More than 32 asked: 32 read, 256 bytes answered.
    NorthReply r = NorthRequest(VYRA_VIDEO_MSG_CAM_QUERY_PRESET, 3u, 40u);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 0u);
    ASSERT_EQ(r.data.size(), 256u);
    for (uint32_t i = 0; i < 32u; ++i) {
        VyraVideoCamPresetInfo p;
        // Copied out rather than cast, since a byte vector promises no alignment for the record.
        std::memcpy(&p, r.data.data() + i * 8u, sizeof p);
        EXPECT_EQ(p.presetId, i);
        EXPECT_EQ(p.isValid, i % 2u == 0u ? 1u : 0u) << i;
    }
    {
        // Always the local presets.
        std::lock_guard<std::mutex> g(g_lock);
        // Comparing the whole vector also proves that exactly 32 lookups ran and none for the
        // eight presets cut off. The block ends before the next query because PresetLookup needs
        // the same lock on its way to an answer.
        EXPECT_EQ(g_lookedUp, std::vector<uint32_t>(32u, 0u));
    }
    VyraVideoCamPresetInfo five[5];
    ASSERT_EQ(VyraVideoCamQueryPreset(3u, five, 5u), VYRA_VIDEO_OK);
    EXPECT_EQ(five[4].presetId, 4u);
    EXPECT_EQ(five[4].isValid, 1u);

    // A count of zero is still answered, with result 1 and no records.
    r = NorthRequest(VYRA_VIDEO_MSG_CAM_QUERY_PRESET, 3u, 0u);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 1u);
    EXPECT_TRUE(r.data.empty());
    // Port 100 is refused with 2, yet the reply keeps the size of the four records asked for, 4 *
    // 8 = 32 bytes.
    r = NorthRequest(VYRA_VIDEO_MSG_CAM_QUERY_PRESET, 100u, 4u);
    EXPECT_EQ(r.result, 2u);
    EXPECT_EQ(r.data.size(), 32u);
    // A lookup that fails gives result 1, and the reply again keeps its 32 bytes.
    g_presetAnswer = -1;
    r = NorthRequest(VYRA_VIDEO_MSG_CAM_QUERY_PRESET, 3u, 4u);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.data.size(), 32u);
    EXPECT_TRUE(Lines().Contains("VyraVideoConfigPresetIsValid failed"));
}

TEST_F(CamCtlTest, FilterWindowsAreHandedOnWhenTheBodyHoldsThem)
{
    JbxvMcCamVioCalls vio{};
    // Captures nothing, so it converts to a plain function pointer; the record therefore goes
    // through the global Note.
    vio.addFilterWindow = [](uint32_t eng, uint32_t count, const uint32_t *w) {
        std::string s = "add " + std::to_string(eng) + " " + std::to_string(count);
        for (uint32_t i = 0; i < count; ++i) {
            s += " " + std::to_string(w[i]);
        }
        Note(s);
        return int32_t{1};  // not answered
    };
    vio.deleteFilterWindow = [](uint32_t eng, uint32_t count, const uint32_t *) {
        Note("delete " + std::to_string(eng) + " " + std::to_string(count));
        return int32_t{0};
    };
    vio.setSrEnable = [](uint8_t on) {
        Note("sr " + std::to_string(on));
        return int32_t{0};
    };
    JbxvMcSeamCamVio() = vio;
    // In decimal the first two handles are 20971525 and 20971526, the form in which the expected
    // call list shows them.
    const uint32_t windows[3] = {0x1400005u, 0x1400006u, 7u};
    EXPECT_EQ(VyraVideoAddFilterWindows(4u, 3u, windows), VYRA_VIDEO_OK);
    EXPECT_EQ(VyraVideoDeleteFilterWindows(4u, 2u, windows), VYRA_VIDEO_OK);
    // A count whose byte size wraps a 32-bit word, with one handle in the body: refused.
    NorthReply r = NorthRequest(VYRA_VIDEO_MSG_ADD_WINDOW, 4u, 0x40000001u, windows, 4u);
    // 0x40000001 * 4 is 0x100000004, which a 32-bit product cuts to 4, just the length of the body
    // sent. The refusal shows that the size check is not fooled by the wrap.
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 2u);
    // Two handles need 8 bytes and the body has 7, so the request is refused.
    r = NorthRequest(VYRA_VIDEO_MSG_DELETE_WINDOW, 4u, 2u, windows, 7u);
    EXPECT_EQ(r.result, 2u);
    r = NorthRequest(VYRA_VIDEO_MSG_SET_SR_ENABLE, 1u, 0u);
    EXPECT_EQ(r.result, 0u);
    // Only 1 counts as on here: the value 2 reaches the hook as 0, and the request still succeeds.
    r = NorthRequest(VYRA_VIDEO_MSG_SET_SR_ENABLE, 2u, 0u);
    EXPECT_EQ(r.result, 0u);
    // Four entries for six requests: the two refused ones never reached a hook.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"add 4 3 20971525 20971526 7", "delete 4 2", "sr 1", "sr 0"}));
    EXPECT_TRUE(Lines().Contains("VideoDealAddFilterWindow inEngNo:4, count:3"));
    EXPECT_TRUE(Lines().Contains("byom flag[2] enable[0]"));
}

TEST_F(CamCtlTest, VersionNeedsRoomForItsTerminator)
{
    // The text has 12 characters, so 13 bytes is the smallest buffer that also holds the
    // terminator. With 12 the call returns 1 and the first byte keeps its fill.
    char buf[13];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(VideoServer::VyraVideoGetVersion(buf, 12u), 1u);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(VideoServer::VyraVideoGetVersion(buf, 13u), 0u);
    EXPECT_STREQ(buf, "2.1.2.6.SP00");
    EXPECT_EQ(VideoServer::VyraVideoGetVersion(nullptr, 13u), 1u);
}

TEST_F(CamCtlTest, DisplayModeChecksTheOutputCount)
{
    VyraVideoOutDisplayInfo info;
    std::memset(&info, 0, sizeof info);
    info.displayMode = 1u;
    const uint32_t nine = 9u;
    // The output count travels in the first four bytes of the reserved area, as the voNum log line
    // below confirms.
    std::memcpy(info.reserved, &nine, sizeof nine);
    EXPECT_EQ(VideoServer::VyraVideoVoSetDisplayMode(&info), 2u);
    EXPECT_TRUE(Lines().Contains("displayInfo->voNum is 9"));
    EXPECT_EQ(VideoServer::VyraVideoVoSetDisplayMode(nullptr), 2u);
}

// Hook for the first input's camera kind; answering true changes the first zoom range from type 1
// to type 0.
bool InnerPtzf()
{
    return true;
}

TEST_F(CamCtlTest, ZoomRangesByCameraCount)
{
    // Starts with one entry and still has one after the call, so the table is rebuilt and not
    // appended to.
    std::vector<VyraVideoCamZoomRange> t{VyraVideoCamZoomRange{}};
    ASSERT_EQ(CamConfigInfoInit(t, 1u), 0u);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].type, 1u);
    EXPECT_EQ(t[0].factorMax, 3.0f);
    // Stays installed for the rest of the test, so the first range in the tables for two and three
    // cameras is type 0 as well.
    JbxvMcSeamSetFirstInputInnerPtzf(InnerPtzf);
    ASSERT_EQ(CamConfigInfoInit(t, 1u), 0u);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].type, 0u);
    EXPECT_EQ(t[0].factorMax, 11.05f);
    ASSERT_EQ(CamConfigInfoInit(t, 2u), 0u);
    ASSERT_EQ(t.size(), 2u);
    // Neighbouring ranges do not overlap: the first ends at 500 and the second starts at 501.
    EXPECT_EQ(t[0].end, 500.0);
    EXPECT_EQ(t[1].start, 501.0);
    EXPECT_EQ(t[1].camId, 1);
    ASSERT_EQ(CamConfigInfoInit(t, 3u), 0u);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].type, 1u);  // the middle range is EPTZ
    EXPECT_EQ(t[0].type, 0u);
    EXPECT_EQ(t[2].camId, 2);
    EXPECT_EQ(t[2].factorMin, 1.4f);
    // A count outside 1 to 3 returns 1 and also empties the table, which held three ranges from
    // the call before.
    EXPECT_EQ(CamConfigInfoInit(t, 4u), 1u);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(CamConfigInfoInit(t, 0u), 1u);
}

}  // namespace cam_ctl

namespace cam_ctl {

struct CamMsg {
    std::vector<uint32_t> words;  // port, command, preset
};
// A function-local static is built on first use, and the language makes that safe between the VDM
// task and the test thread. It outlives a test, so its user clears it first.
video_master_test::TaskInbox<CamMsg> &CamInbox()
{
    static video_master_test::TaskInbox<CamMsg> inbox;
    return inbox;
}
// VDM's place: the camera-control record kept and its buffer given back.
int VdmHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    // Other messages, and those without a buffer address in ulParam1, are passed over; nothing is
    // copied or given back for them.
    if (ParseSimpleMsg(msg, &view) != 0 || view.usMsgID != VIDEO_CAMCTRL_CAM_PROCESS || view.ulParam1 == 0u) {
        return 0;
    }
    CamMsg m;
    m.words.resize(3u);
    // The three words must be copied before the buffer is returned, as the pool may hand it out
    // again at once.
    std::memcpy(m.words.data(), reinterpret_cast<const void *>(view.ulParam1), 12u);
    (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view.ulParam1), view.ulParam2, JBXV_BUFFER_QMSG,
                                     __func__, __LINE__);
    // Added last, so a test woken by WaitCount finds the buffer already given back.
    CamInbox().Add(std::move(m));
    return 0;
}

// Makes port 7 an external camera, which lets a command through although its engine is not open.
bool ExternalSeven(uint32_t port)
{
    return port == 7u;
}

TEST_F(CamCtlTest, CameraControlTable)
{
    CamInbox().Clear();
    vyra::test::BusTask vdm("VDM", 1024u, VdmHandler);
    ASSERT_EQ(vdm.RegResult(), OS_MSG_OK);
    JbxvMcCamVioCalls vio{};
    vio.changeCamStatus = [](uint32_t port, uint32_t on) {
        Note("status " + std::to_string(port) + " " + std::to_string(on));
        return int32_t{0};
    };
    JbxvMcSeamCamVio() = vio;
    JbxvMcSeamSetExternalCamera(ExternalSeven);
    // Ports 5 and 0 count as open from here on; port 6 stays closed and gets result 7 in the
    // table.
    VideoInEngineAt(5u)->state = 1u;
    VideoInEngineAt(0u)->state = 1u;
    const uint32_t preset4 = 4u;
    const uint32_t preset3 = 3u;
    const uint32_t preset32 = 32u;
    // Filled with nines so that the zeros expected in the position reply cannot be an echo of the
    // request.
    const uint8_t sixteen[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    struct Case {
        uint32_t port;
        uint32_t command;
        const void *body;
        uint32_t len;
        uint16_t result;
    };
    // The rows run in order, and the lists checked at the end depend on it. Command 14 takes a
    // four-byte preset: a body of 3 bytes or preset 32 gives 2, the unset preset 3 gives 1, and
    // preset 4 passes. Command 18 needs 16 bytes, and port 0 refuses it with 1. Commands 9 and 10
    // go to the status hook as off and on, not to VDM.
    const Case cases[] = {
        {5u, 15u, nullptr, 0u, 2u},        {5u, 25u, nullptr, 0u, 2u},      {100u, 5u, nullptr, 0u, 3u},
        {6u, 5u, nullptr, 0u, 7u},         {5u, 14u, &preset4, 3u, 2u},     {5u, 14u, &preset32, 4u, 2u},
        {5u, 14u, &preset3, 4u, 1u},       {5u, 14u, &preset4, 4u, 0u},     {5u, 18u, sixteen, 15u, 2u},
        {5u, 18u, sixteen, 16u, 0u},       {0u, 18u, sixteen, 16u, 1u},     {5u, 9u, nullptr, 0u, 0u},
        {5u, 10u, nullptr, 0u, 0u},        {5u, 5u, nullptr, 0u, 0u},       {7u, 20u, nullptr, 0u, 0u},
    };
    for (const Case &c : cases) {
        NorthReply r = NorthRequest(VYRA_VIDEO_MSG_CAMERA_CONTROL, c.port, c.command, c.body, c.len);
        ASSERT_TRUE(r.answered) << c.port << "/" << c.command;
        EXPECT_EQ(r.result, c.result) << c.port << "/" << c.command << "/" << c.len;
    }
    // Read the position of a port other than 0: zeros.
    NorthReply r = NorthRequest(VYRA_VIDEO_MSG_CAMERA_CONTROL, 5u, 19u, sixteen, 16u);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.data, std::vector<uint8_t>(16u, 0u));
    r = NorthRequest(VYRA_VIDEO_MSG_CAMERA_CONTROL, 5u, 17u);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.data.size(), 1788u);

    // The records reach VDM on its own task, possibly after the client has its reply, so the test
    // has to wait for them.
    std::vector<CamMsg> sent = CamInbox().WaitCount(3u);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{5u, 14u, 4u}));
    // A command without a preset carries 0 in the third word.
    EXPECT_EQ(sent[1].words, (std::vector<uint32_t>{5u, 5u, 0u}));
    EXPECT_EQ(sent[2].words, (std::vector<uint32_t>{7u, 20u, 0u}));  // external camera, not open
    EXPECT_EQ(Calls(), (std::vector<std::string>{"status 5 0", "status 5 1"}));
    EXPECT_TRUE(Lines().Contains("Video changePreset invalid"));
    EXPECT_TRUE(Lines().Contains("engNo[6] not ready"));
    // TearDown does not touch the engine states or the external-camera hook, so the test puts them
    // back itself.
    VideoInEngineAt(5u)->state = 0u;
    VideoInEngineAt(0u)->state = 0u;
    JbxvMcSeamSetExternalCamera(nullptr);
}

}  // namespace cam_ctl

namespace cam_ctl {

TEST_F(CamCtlTest, FileCheckTakesExistingFilesWithinThePathLimits)
{
    vyra::test::TempDir dir;
    const std::string file = dir.path() + "/default.png";
    video_master_test::WriteText(file, "x");
    EXPECT_TRUE(VideoCheckFileExisted(file.c_str()));
    EXPECT_FALSE(VideoCheckFileExisted((dir.path() + "/missing.png").c_str()));
    EXPECT_TRUE(Lines().Contains("file is not exists"));
    EXPECT_FALSE(VideoCheckFileExisted(nullptr));
    // One character above 1024, so the argument is refused for its length.
    EXPECT_FALSE(VideoCheckFileExisted(std::string(1025u, 'a').c_str()));
    // A full path of 260 characters or more, the file itself there.
    std::string deep = dir.path();
    // Built from short components, so the whole path passes 260 characters while no single name
    // breaks the file system's own limit.
    while (deep.size() < 270u) {
        deep += "/dddddddddddddddddddddddddddddd";
    }
    std::filesystem::create_directories(deep);
    video_master_test::WriteText(deep + "/f", "x");
    // The file exists and the argument is far below 1025 characters, so only the limit on the full
    // path can refuse it.
    EXPECT_FALSE(VideoCheckFileExisted((deep + "/f").c_str()));
    EXPECT_TRUE(Lines().Contains("realpath fail."));
}

}  // namespace cam_ctl
