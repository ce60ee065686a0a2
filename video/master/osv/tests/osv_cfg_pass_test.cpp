// The configuration pass against the stand-in graph library: port records set through the entry
// points, enabled, and the ordered node calls the library saw (creation, update, binding,
// unbinding, destruction, keep-window) compared per scenario.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "osv_cfg_pass.h"
#include "osv_fake_vlink_test.h"
#include "osv_frame_callbacks.h"
#include "osv_node_table.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_startup.h"
#include "osv_util.h"
#include "vyra_video_os_config.h"

namespace {

using video_master_test::Lines;
using Fake = osv_test::FakeVlink;

// A clock the test moves: the pass's wait after a snapshot advances it instead of sleeping.
std::atomic<uint64_t> g_nowMs{5000000};
// Total wait requested through the fake clock. SetUp zeroes it, while g_nowMs runs on from test to
// test, so tests compare this sum and not the time itself.
std::atomic<uint32_t> g_sleptMs{0};
void FakeMonotonic(struct timespec *now)
{
    // One load feeds both fields, so they belong to the same instant: 5000300 ms gives 5000 s and
    // 300000000 ns.
    const uint64_t ms = g_nowMs.load();
    now->tv_sec = static_cast<time_t>(ms / 1000u);
    now->tv_nsec = static_cast<long>((ms % 1000u) * 1000000u);
}
void FakeTimeOfDay(OsTimeEx *now)
{
    std::memset(now, 0, sizeof *now);
}
void FakeSleep(uint32_t ms)
{
    // Both counters move by the same amount, so code that reads the clock again after its wait
    // finds that the time has passed.
    g_sleptMs.fetch_add(ms);
    g_nowMs.fetch_add(ms);
}
const OsvClock kFakeClock{FakeMonotonic, FakeTimeOfDay, FakeSleep};

// One sub-picture for Vo(), which copies the entries into astSubImg in the order given.
struct SubSpec {
    unsigned viPort;
    uint32_t srcImg;
    uint32_t surfaceId;
    OS_S_SRECT rect;
};

// Whether a line of the layer's debug ring holds the text.
bool RingContains(const std::string &text)
{
    const OsvDebugLogRecord *ring = OSV_GetVidLogPTR();
    // Until the ring has filled once, only the slots below the log count hold records; after that
    // every slot does. The search covers all records still held, so a hit may come from an earlier
    // pass of the same test.
    const uint32_t count = OSV_IsLogFull() != 0u ? OSV_LOG_RECORD_NUM : OSV_GetLogCnt();
    for (uint32_t i = 0; ring != nullptr && i < count && i < OSV_LOG_RECORD_NUM; ++i) {
        if (std::string(ring[i].szText).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

using osv_test::ViNode;
using osv_test::VoNode;

// Each test sets port records, calls Enable() and reads the result from three places: the
// library's calls through NodeCalls(), the log lines, and the layer's own node and port records.
// SetUp and TearDown must be repeatable, because one test calls them by hand between its rows.
class OsvCfgPassTest : public osv_test::FakeVlinkTest {
protected:
    void SetUp() override
    {
        FakeVlinkTest::SetUp();
        OsvStartupReset();
        // The flag is process-wide. The pan-tilt-zoom test expects a logged change to 1, which
        // needs a start from closed.
        OSV_SetEptzIsOpened(false);
        g_sleptMs.store(0);
        OsvClockSeam().store(&kFakeClock);
    }
    void TearDown() override
    {
        // The default clock goes back before the base class tears down, so nothing after this
        // point runs on the test's time.
        OsvClockSeam().store(&OsvDefaultClock());
        FakeVlinkTest::TearDown();
    }

    static tagOS_S_VI_PARAM Vi(unsigned port, uint32_t w = 1920, uint32_t h = 1080)
    {
        tagOS_S_VI_PARAM vi;
        // Zeroing first gives two records built with the same arguments the same bytes, so a later
        // difference is one the test made. The image number follows the port: port 2 gives 302,
        // which sub-pictures name as their source.
        std::memset(&vi, 0, sizeof vi);
        vi.ulViPort = port;
        vi.bEnable = 1;
        vi.ulImgNo = 300 + port;
        vi.stFormat.stPixel.ulWidth = w;
        vi.stFormat.stPixel.ulHeight = h;
        vi.stFormat.stPixel.ulFrameRate = 30;
        return vi;
    }
    static void SetVi(tagOS_S_VI_PARAM vi)
    {
        // An ASSERT in a void helper ends only the helper. The test goes on after a refused
        // record, with the failure already noted.
        ASSERT_EQ(OSV_SetViConfig(vi.ulViPort, &vi), 0);
    }
    static tagOS_S_VO_PARAM Vo(unsigned port, const std::vector<SubSpec> &subs)
    {
        tagOS_S_VO_PARAM vo;
        std::memset(&vo, 0, sizeof vo);
        vo.ulVoPort = port;
        vo.bEnable = 1;
        vo.ulImgNo = 700 + port;
        vo.ulMagicNum = 9;
        vo.ulWidth = 1920;
        vo.ulHeight = 1080;
        vo.ulFrameRate = 30;
        // The count comes from the list, so an empty list gives an enabled output without
        // pictures. The list must fit in astSubImg.
        vo.ulSubPicNum = static_cast<uint32_t>(subs.size());
        for (size_t k = 0; k < subs.size(); ++k) {
            tagOS_S_SUB_IMG &sub = vo.astSubImg[k];
            sub.ulViPort = subs[k].viPort;
            sub.ulSrcImg = subs[k].srcImg;
            sub.surfaceId = subs[k].surfaceId;
            sub.stDstRect = subs[k].rect;
        }
        return vo;
    }
    static void SetVo(tagOS_S_VO_PARAM vo)
    {
        ASSERT_EQ(OSV_SetVoConfig(vo.ulVoPort, &vo), 0);
    }
    // The node calls since the last look, in order.
    static std::string NodeCalls()
    {
        // In the words kept, the first number follows the output and the second the input:
        // bind13_0 joins a window output to a camera, bind10_0 the encoder output to a camera, and
        // unbind13_3 parts a window output from a decoder.
        std::istringstream all(Fake::CallOrder());
        std::string name;
        std::string out;
        for (std::string word; all >> word;) {
            // A find from position 0 accepts only a prefix, so "unbind13_0" does not match "bind"
            // and needs its own test.
            if (word.rfind("create", 0) == 0 || word.rfind("update", 0) == 0 || word.rfind("destroy", 0) == 0 ||
                word.rfind("bind", 0) == 0 || word.rfind("unbind", 0) == 0 || word == "VyraVideoKeepWindow") {
                out += (out.empty() ? "" : " ") + word;
            }
        }
        // Starts the next look from an empty record. Tests that need LastParam or Arg for a pass
        // read them before they call this.
        Fake::Reset();
        Fake::KeepParams();
        return out;
    }
    static int Enable()
    {
        return OS_EnableViVoConfig();
    }
    static const OsvNodeProp &Prop(unsigned node)
    {
        // This is the live record, not a copy: a reference read after another Enable() shows the
        // newer state. The index must be a valid node, since the pointer is not checked.
        return *OsGetNodePropByIdx(node);
    }
    static bool Linked(unsigned parent, unsigned child)
    {
        unsigned nodes[OSV_LINK_MAX];
        unsigned sub[OSV_LINK_MAX];
        unsigned count = 0;
        // The question is put from the child's side: the query lists the nodes that feed it, and
        // the parent is looked up among them. A failed query is reported and leaves the count at
        // 0, which reads as not linked.
        EXPECT_EQ(OsvQueryLinkNode(child, 0, nodes, sub, &count), 0);
        for (unsigned i = 0; i < count; ++i) {
            if (nodes[i] == parent) {
                return true;
            }
        }
        return false;
    }
};

constexpr OS_S_SRECT kFull{0, 0, 1920, 1080};
constexpr OS_S_SRECT kSmall{0, 0, 640, 360};

TEST_F(OsvCfgPassTest, FirstPassBuildsAndSecondFindsNothing)
{
    SetVi(Vi(0));
    // Output 8 is set before output 0, yet the expected calls create 13, the window output, before
    // 10, the encoder output. The pass therefore does not follow the order of the setters. The
    // shared camera is created once for both.
    SetVo(Vo(8, {{0, 300, 0, kFull}}));
    SetVo(Vo(0, {{0, 300, 0, kFull}}));
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(NodeCalls(), "VyraVideoKeepWindow create0 create13 bind13_0 create10 bind10_0");
    EXPECT_TRUE(Lines().Contains("------ cfg end [1] ok------"));
    EXPECT_TRUE(Linked(ViNode(0), VoNode(0)));
    EXPECT_TRUE(Linked(ViNode(0), VoNode(8)));
    // The node table's type number is not the number in the library's calls: this output has type
    // 16 here and appears as create13 above.
    EXPECT_EQ(Prop(VoNode(0)).enNodeType, 16u) << "a local output is created as an output channel";
    EXPECT_EQ(OsvGetLinkAllNodeCount() > 0u, true);

    // Nothing set since: the pass touches nothing and keeps the freeze, so a setter's new value
    // stays out of sight until the next enable.
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(NodeCalls(), "VyraVideoKeepWindow") << "detection still hands the display its windows";
    EXPECT_TRUE(Lines().Contains("------ same cfg [2] ------ "));
    tagOS_S_VI_PARAM later = Vi(0);
    later.ulImgNo = 999;
    SetVi(later);
    {
        // The lock covers the read of the shared record and is held in a block of its own. The
        // value 999 was accepted by the setter, but the frozen set still answers 300.
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        EXPECT_EQ(PortConfig::Instance().GetViNewParamByPort(0)->ulImgNo, 300u);
    }
}

TEST_F(OsvCfgPassTest, PaddingNeverMakesAPortChanged)
{
    SetVi(Vi(3));
    ASSERT_EQ(Enable(), 0);
    (void)NodeCalls();
    tagOS_S_VI_PARAM same = Vi(3);
    auto *bytes = reinterpret_cast<uint8_t *>(&same);
    same.stFormat.stPixel.aucPad[0] = 0x5a;
    // Offset plus size gives the first byte after the array. No member name reaches it, so it is
    // written through a byte pointer.
    bytes[offsetof(tagOS_S_VI_PARAM, szDeviceName) + sizeof same.szDeviceName] = 0x5a;
    bytes[offsetof(tagOS_S_VI_PARAM, szUserParam) + sizeof same.szUserParam] = 0x5a;
    SetVi(same);
    ASSERT_EQ(Enable(), 0);
    // The number in brackets counts enable calls, unchanged ones included: a build, an unchanged
    // pass and an update log 1, 2 and 3.
    EXPECT_TRUE(Lines().Contains("------ same cfg [2] ------ "));
}

// A change of an input: which links the pass rebuilds and which node it updates in place. Every
// pass updates the open, linked outputs; the empty record of output 0 names port 0 and gets its
// keep-window call.
struct InputChangeCase {
    const char *name;
    unsigned viPort;
    unsigned voPort; // a window output beside the encoder output 8
    tagOS_S_VI_PARAM (*change)(tagOS_S_VI_PARAM);
    const char *calls; // of the second pass
    // In this table 1 goes together with an unbind and bind of the window output, and 0 with an
    // update in place.
    uint8_t needConfig; // the window output's sub-picture as the pass applied it
    uint32_t processType;
};

tagOS_S_VI_PARAM FlipMirror(tagOS_S_VI_PARAM vi)
{
    vi.bMirror = 1;
    return vi;
}
tagOS_S_VI_PARAM To720p(tagOS_S_VI_PARAM vi)
{
    // 1280 x 9 equals 720 x 16, so the size changes while the shape stays exactly 16:9.
    vi.stFormat.stPixel.ulWidth = 1280;
    vi.stFormat.stPixel.ulHeight = 720;
    return vi;
}
tagOS_S_VI_PARAM ToPortrait(tagOS_S_VI_PARAM vi)
{
    // The same number of pixels as 1920 by 1080, but 1080 / 1920 is about 0.56, far below 16:9, so
    // only the shape can cause the relinking.
    vi.stFormat.stPixel.ulWidth = 1080;
    vi.stFormat.stPixel.ulHeight = 1920;
    return vi;
}

TEST_F(OsvCfgPassTest, InputChangesRebuildOnlyWhatTheRulesSay)
{
    const InputChangeCase cases[] = {
        // Camera 0: a mirror flip is applied in place (the library has no camera update, so that
        // update fails and is only logged); camera 1 joins the changed inputs.
        {"camera 0 mirror", 0, 2, FlipMirror, "VyraVideoKeepWindow update13 update10", 0, 0},
        {"camera 1 mirror", 1, 2, FlipMirror, "VyraVideoKeepWindow unbind13_0 update13 bind13_0 update10", 1, 0},
        // A decoder that stays at least 16:9 keeps its links; one turning portrait is relinked.
        {"decoder stays wide", 26, 2, To720p, "VyraVideoKeepWindow update3 update13 update10", 0, 0},
        {"decoder turns portrait", 26, 2, ToPortrait,
         "VyraVideoKeepWindow unbind13_3 update3 update13 bind13_3 update10", 1, 0},
        // On a display output the same surface is updated in place instead (a large window).
        {"decoder portrait on the display", 26, 0, ToPortrait, "VyraVideoKeepWindow update3 update13 update10", 0,
         4},
        {"camera 1 mirror on the display", 1, 0, FlipMirror,
         "VyraVideoKeepWindow unbind13_0 update13 bind13_0 update10", 1, 4},
    };
    for (const InputChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a graph without nodes or records from the row before. The framework's own
        // SetUp comes before the first TearDown here and its TearDown after the last SetUp, so the
        // calls stay paired.
        TearDown();
        SetUp();
        const tagOS_S_VI_PARAM before = Vi(c.viPort);
        SetVi(before);
        SetVo(Vo(c.voPort, {{c.viPort, 300, 0, kFull}}));
        // The encoder output shares the input. No row expects its link to be rebuilt: where the
        // window output is unbound and bound again, output 8 gets only update10.
        SetVo(Vo(8, {{c.viPort, 300, 0, kFull}}));
        ASSERT_EQ(Enable(), 0);
        (void)NodeCalls();
        const unsigned viNode = ViNode(c.viPort);
        SetVi(c.change(before));
        ASSERT_EQ(Enable(), 0);
        EXPECT_EQ(NodeCalls(), c.calls);
        EXPECT_TRUE(Lines().Contains("------ cfg end [2] ok------"));
        EXPECT_TRUE(Linked(viNode, VoNode(c.voPort)));
        EXPECT_TRUE(Linked(viNode, VoNode(8)));
        // Taken after the last Enable() of the row and released at the end of the loop body, so no
        // pass and no TearDown runs while the test holds it. The old record is the one the pass
        // applied.
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        const tagOS_S_SUB_IMG &sub = PortConfig::Instance().GetVoOldParamByPort(c.voPort)->astSubImg[0];
        EXPECT_EQ(sub.bNeedConfig, c.needConfig);
        EXPECT_EQ(sub.enProcessType, c.processType);
    }
}

TEST_F(OsvCfgPassTest, MovedWindowUpdatesWithoutRelinking)
{
    SetVi(Vi(0));
    SetVo(Vo(1, {{0, 300, 0, kFull}}));
    ASSERT_EQ(Enable(), 0);
    (void)NodeCalls();
    SetVo(Vo(1, {{0, 300, 0, kSmall}}));
    ASSERT_EQ(Enable(), 0);
    tagVyraVideoComponentParam last;
    // Read before NodeCalls(), which resets the fake.
    ASSERT_TRUE(Fake::LastParam(13, &last));
    EXPECT_EQ(NodeCalls(), "VyraVideoKeepWindow VyraVideoKeepWindow update13");
    uint32_t words[617];
    // The parameter block is compared as 32-bit words. The sub-picture's fields are counted from
    // word 14: its right edge is word 21, bNeedUpdate word 24 and the kind of update word 25.
    std::memcpy(words, &last, sizeof words);
    EXPECT_EQ(words[614], 1u);
    EXPECT_EQ(words[14 + 7], 640u) << "the new right edge";
    EXPECT_EQ(words[14 + 10], 1u) << "bNeedUpdate";
    EXPECT_EQ(words[14 + 11], 4u) << "updated in place on the same surface";
}

TEST_F(OsvCfgPassTest, RemovedSubPictureLosesItsLinkAndItsInput)
{
    SetVi(Vi(0));
    SetVi(Vi(1));
    SetVo(Vo(1, {{0, 300, 11, kFull}, {1, 301, 12, kSmall}}));
    ASSERT_EQ(Enable(), 0);
    (void)NodeCalls();
    ASSERT_TRUE(Linked(ViNode(1), VoNode(1)));
    tagOS_S_VI_PARAM off = Vi(1);
    off.bEnable = 0;
    SetVi(off);
    // Input and output are both changed before the one Enable(), so a single pass has to drop the
    // link and close the input.
    SetVo(Vo(1, {{0, 300, 11, kFull}}));
    ASSERT_EQ(Enable(), 0);
    // The order is part of the check: the link goes first, the output is updated without it, and
    // the input is destroyed last, when no output uses it. Camera 0 keeps its link, so there is
    // one unbind and one destroy.
    EXPECT_EQ(NodeCalls(), "VyraVideoKeepWindow VyraVideoKeepWindow unbind13_0 update13 destroy0");
    EXPECT_TRUE(Linked(ViNode(0), VoNode(1)));
    EXPECT_FALSE(Linked(ViNode(1), VoNode(1)));
    EXPECT_EQ(Prop(ViNode(1)).bOpen, 0u);
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    const tagOS_S_VO_PARAM *old = PortConfig::Instance().GetVoOldParamByPort(1);
    EXPECT_EQ(old->ulSubPicNum, 1u);
    EXPECT_TRUE(RingContains("Old SubImg[301]-srfId[12] ViPort[1] Need Del"));
}

TEST_F(OsvCfgPassTest, EncoderCountsOnlyItsOwnFields)
{
    SetVi(Vi(0));
    tagOS_S_VO_PARAM enc = Vo(8, {{0, 300, 0, kFull}});
    SetVo(enc);
    ASSERT_EQ(Enable(), 0);
    (void)NodeCalls();
    // Full screen, on the picture and on the output, does not count as a change for the encoder
    // output. The magic number does, and costs one update without relinking.
    enc.astSubImg[0].bFullScreen = 1;
    enc.bFullScreen = 1;
    SetVo(enc);
    ASSERT_EQ(Enable(), 0);
    EXPECT_TRUE(Lines().Contains("------ same cfg [2] ------ "));
    EXPECT_EQ(NodeCalls(), "VyraVideoKeepWindow");
    enc.ulMagicNum = 10;
    SetVo(enc);
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(NodeCalls(), "VyraVideoKeepWindow update10");
    EXPECT_TRUE(Lines().Contains("------ cfg end [3] ok------"));
}

TEST_F(OsvCfgPassTest, EmptyOutputIsUnchangedWhateverItsEnable)
{
    SetVi(Vi(0));
    ASSERT_EQ(Enable(), 0);
    (void)NodeCalls();
    // Vo() sets bEnable to 1, but without sub-pictures the record still compares as unchanged.
    SetVo(Vo(3, {}));
    ASSERT_EQ(Enable(), 0);
    EXPECT_TRUE(Lines().Contains("------ same cfg [2] ------ "));
}

TEST_F(OsvCfgPassTest, OutputSevenIsNeverCreated)
{
    SetVi(Vi(0));
    SetVo(Vo(7, {{0, 300, 0, kFull}}));
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(Prop(VoNode(7)).bOpen, 0u);
    EXPECT_EQ(NodeCalls(), "VyraVideoKeepWindow create0 destroy0") << "the camera feeds nothing and goes again";
}

TEST_F(OsvCfgPassTest, InputThatFailsToOpenIsSkippedAndThePassCommits)
{
    // The camera's creation fails with 1. The encoder output is created all the same, finds no
    // open source and is destroyed in the same pass, which still returns 0.
    Fake::Script("create0", 1);
    SetVi(Vi(2));
    SetVo(Vo(8, {{2, 302, 0, kFull}}));
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(NodeCalls(), "VyraVideoKeepWindow create0 create10 destroy10");
    EXPECT_TRUE(Lines().Contains("viPort[2] enable but origin OS_E_VI_0 node not opened, can not be connected!"));
    EXPECT_TRUE(Lines().Contains("------ cfg end [1] ok------"));
    // The next change tries again.
    tagOS_S_VI_PARAM again = Vi(2);
    // 402 in place of 302 makes the input differ from the record that the first pass committed
    // despite the failure.
    again.ulImgNo = 402;
    SetVi(again);
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(NodeCalls(), "VyraVideoKeepWindow create0 create10 bind10_0");
}

TEST_F(OsvCfgPassTest, PassWithinASecondOfASnapshotWaitsTheRest)
{
    SetVi(Vi(0));
    SetVo(Vo(8, {{0, 300, 0, kFull}}));
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(g_sleptMs.load(), 0u);
    uint32_t request[18] = {};
    (void)OS_CaptureImage(0, request, 0, 0, 0);
    // 300 ms of the second after the snapshot are gone, so the pass must wait 1000 - 300 = 700 ms.
    // The new magic number gives it something to apply.
    g_nowMs.fetch_add(300);
    tagOS_S_VO_PARAM enc = Vo(8, {{0, 300, 0, kFull}});
    enc.ulMagicNum = 11;
    SetVo(enc);
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(g_sleptMs.load(), 700u);
    g_nowMs.fetch_add(5000);
    enc.ulMagicNum = 12;
    SetVo(enc);
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(g_sleptMs.load(), 700u) << "no wait long after the snapshot";
}

TEST_F(OsvCfgPassTest, SurfaceSetsGiveBindAndUnbind)
{
    SetVi(Vi(0));
    SetVo(Vo(0, {{0, 300, 21, kFull}}));
    ASSERT_EQ(Enable(), 0);
    (void)NodeCalls();
    // The same source on a second surface: bind-create.
    SetVo(Vo(0, {{0, 300, 21, kFull}, {0, 300, 22, kSmall}}));
    ASSERT_EQ(Enable(), 0);
    // Both surfaces are logged as bind-create, also 21, which was already in use: the source's
    // surfaces are handled as one set.
    EXPECT_TRUE(Lines().Contains("BIND_CREATE srcImg[300] surfaceId[21]"));
    EXPECT_TRUE(Lines().Contains("BIND_CREATE srcImg[300] surfaceId[22]"));
    EXPECT_EQ(Fake::Arg("VyraVideoKeepWindow", 1), 2u) << "two keep-window entries";
    (void)NodeCalls();
    // Back to one surface: unbind-destroy, the old record's pictures flagged for the update.
    SetVo(Vo(0, {{0, 300, 21, kFull}}));
    ASSERT_EQ(Enable(), 0);
    EXPECT_TRUE(Lines().Contains("UNBIND_DESTROY srcImg[300] surfaceId[21]"));
    EXPECT_TRUE(RingContains("Set voOldParam to setPreviewParam srcImg[300] surfaceId[22]"));
    tagVyraVideoComponentParam last;
    ASSERT_TRUE(Fake::LastParam(13, &last));
    uint32_t words[617];
    std::memcpy(words, &last, sizeof words);
    // Word 25 is 2 for unbind-destroy, where the moved window's update in place had 4.
    EXPECT_EQ(words[14 + 11], 2u);
}

TEST_F(OsvCfgPassTest, FailedOutputCheckStopsBeforeAnyGraphChange)
{
    SetVi(Vi(0));
    tagOS_S_VO_PARAM vo = Vo(8, {{0, 300, 0, kFull}});
    // The layer makes the output check fail. The input's record is valid, yet it is not applied
    // either: its old record still reads disabled.
    vo.astSubImg[0].ulLayer = 500; // no priority for it
    SetVo(vo);
    EXPECT_EQ(Enable(), 1);
    EXPECT_EQ(NodeCalls(), "VyraVideoKeepWindow") << "only detection ran";
    EXPECT_TRUE(Lines().Contains("------ cfg end [1] fail------"));
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    EXPECT_EQ(PortConfig::Instance().GetViOldParamByPort(0)->bEnable, 0u) << "nothing applied";
}

} // namespace

namespace {

TEST_F(OsvCfgPassTest, PanTiltZoomStateFollowsTheOpenInputs)
{
    // The pan-tilt-zoom inputs have no named node here; given a camera node, they open.
    const unsigned node = ViNode(68);
    OsGetNodePropByIdx(node)->enNodeType = 0;
    // Read back only for the failure message below.
    const uint32_t type = OsGetNodePropByIdx(node)->enNodeType;
    SetVi(Vi(68));
    SetVo(Vo(8, {{68, 368, 0, kFull}}));
    ASSERT_EQ(Enable(), 0);
    ASSERT_EQ(Prop(node).bOpen, 1u) << "input node of type " << type;
    EXPECT_TRUE(OsvCheckEptzIsOpened());
    EXPECT_TRUE(Lines().Contains("Port[109] eptz Open status is change! new status is [1]"));
    tagOS_S_VI_PARAM off = Vi(68);
    off.bEnable = 0;
    SetVi(off);
    // The output is emptied together with the input's disabling, so nothing holds the node open
    // and the state falls back to closed.
    SetVo(Vo(8, {}));
    ASSERT_EQ(Enable(), 0);
    EXPECT_FALSE(OsvCheckEptzIsOpened());
    EXPECT_TRUE(Lines().Contains("Port[109] eptz Open status is change! new status is [0]"));
    EXPECT_EQ(Prop(node).bOpen, 0u);
}

} // namespace
