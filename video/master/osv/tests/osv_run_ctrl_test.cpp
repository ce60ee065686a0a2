// The node table and the render-graph run control against the stand-in graph library: names,
// type conversion, the dispatch of create, update, destroy, bind and unbind through the library's
// tables, links on both ends, direct deletion, the forwarded services and the background-ready
// message on the program's real bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "osv_fake_vlink_access.h"
#include "osv_node_table.h"
#include "osv_run_ctrl.h"
#include "osv_util.h"
#include "osv_vlink_binding.h"
#include "video_bus_fixture.h"
#include "vyra_os_file.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

using video_master_test::Lines;

using FakeLibrary = osv_test::FakeVlink;

// Runs the node table and run-control calls against a fake graph library that counts calls, keeps
// their arguments and returns scripted results. A test usually makes one call, then checks three
// places: the fake's record, the node's OsvNodeProp and the captured log lines. The fake, the
// table and the log are shared by the whole process, so SetUp resets them before each test. Fake
// function names carry graph types, such as create10 or bind10_0 with the child type first, while
// the node table holds layer types. The last test uses a separate fixture with the message bus.
class OsvRunCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(FakeLibrary::Handle(), nullptr);
        // Clears call counts and scripted results; a destroy10 left failing by one test would
        // otherwise break the next.
        FakeLibrary::Reset();
        OSV_InitialLogRecord();
        OsvInitNodeTable();
        video_master_test::CaptureLines();
    }
    void TearDown() override { video_master_test::StopCapture(); }
    // Dereferences without a check, so the node must be at most 966; the lookup returns null from
    // 967 on.
    static OsvNodeProp &Prop(unsigned node) { return *OsGetNodePropByIdx(node); }
    // Newest debug log line.
    static std::string LastRingText()
    {
        // The counter is the slot to be written next, so the newest line sits one before it. At 5
        // that is slot 4; at 0 the ring has wrapped and it is the last slot.
        uint32_t i = OSV_GetLogCnt();
        return OSV_GetVidLogPTR()[i == 0 ? OSV_LOG_RECORD_NUM - 1 : i - 1].szText;
    }
};

TEST_F(OsvRunCtrlTest, NodeNamesAndTypes)
{
    struct Row {
        unsigned node;
        const char *name;
        uint32_t type;
    };
    // Rows pick the first and last node of several ranges and the gaps between them, which have an
    // empty name and type 36. Channel nodes run four to a group from 324: group 127, channel 3 is
    // 324 + 4 * 127 + 3 = 835.
    const Row rows[] = {
        {0, "VI_0", 0},           {15, "VI_15", 0},           {16, "", 36},
        {60, "MOUSE_0", 2},       {27, "DEC_0", 3},           {100, "AIR_AUX_IN_15", 3},
        {101, "VIRTUAL_IN_0", 7}, {111, "VIRTUAL_IN_10", 7},  {112, "CAST_IN_0", 9},
        {114, "CAST_IN_2", 9},    {195, "VPSS_GRP_0", 34},    {324, "VPSS_GRP_0_VPSS_CHN_0", 35},
        {329, "VPSS_GRP_1_VPSS_CHN_1", 35}, {835, "VPSS_GRP_127_VPSS_CHN_3", 35},
        {126, "ENC_0", 12},       {965, "VO_1_CHN_63", 16},   {966, "", 36},
        {183, "VIRTUAL_CAM_1", 24}, {194, "", 36},
    };
    for (const Row &row : rows) {
        EXPECT_STREQ(Prop(row.node).szName, row.name) << row.node;
        EXPECT_EQ(Prop(row.node).enNodeType, row.type) << row.node;
        // A fresh entry holds node 0, which is also the number of VI_0, so bValid is what shows
        // the entry to be empty.
        EXPECT_EQ(Prop(row.node).astParent[0].ulNode, 0u);
        EXPECT_EQ(Prop(row.node).astParent[0].bValid, 0u);
    }
    EXPECT_EQ(OsGetNodePropByIdx(967), nullptr);
}

TEST_F(OsvRunCtrlTest, LayerTypeToGraphType)
{
    // Layer type on the left, graph type on the right. The mapping cannot be inverted, since layer
    // types 4 and 6 both give graph type 4.
    const std::map<uint32_t, uint32_t> pairs = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 4},
                                                {7, 27},  {9, 7},   {12, 10}, {13, 11}, {16, 13}, {15, 18}, {20, 16},
                                                {21, 17}, {33, 24}, {34, 25}, {35, 26}, {23, 28}, {24, 29}};
    // Runs past the largest mapped type, 35, so that gaps such as 8 and values beyond the end are
    // checked to give OSV_GRAPH_TYPE_NONE.
    for (uint32_t t = 0; t < 40; ++t) {
        auto it = pairs.find(t);
        EXPECT_EQ(OsvConvertNodeType(t), it == pairs.end() ? OSV_GRAPH_TYPE_NONE : it->second) << t;
    }
}

TEST_F(OsvRunCtrlTest, CreateUpdateDestroyDispatch)
{
    char param[16] = {};
    struct Row {
        uint32_t layerType;
        const char *create; // the library function that creates the node, null when none
        const char *update;
    };
    // The digits are the converted graph type: layer type 12 becomes 10 and so create10, and 24
    // becomes 29. Rows without a creator either have no graph type (8) or one the fake's table
    // lacks (1 and 21).
    const Row rows[] = {
        {12, "create10", "update10"}, {3, "create3", "update3"}, {0, "create0", nullptr},
        {24, "create29", nullptr},    {6, "create4", nullptr},   {16, "create13", "update13"},
        {8, nullptr, nullptr},        {1, nullptr, nullptr},     {21, nullptr, nullptr},
    };
    // One node serves all rows with its type rewritten, so the log lines say ENC_0 whatever type
    // is being tried.
    const unsigned node = 126;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.layerType);
        FakeLibrary::Reset();
        Lines().Clear();
        OsvNodeProp &p = Prop(node);
        p.enNodeType = row.layerType;
        p.bOpen = 0;
        // openNum goes on counting across rows and is not reset by a destroy, so the check below
        // is relative to this value.
        const uint32_t opened = p.openNum;
        if (row.create == nullptr) {
            EXPECT_EQ(VlinkCreateNode(node, param), 1);
            EXPECT_EQ(p.bOpen, 0u);
            // The failed create left the node closed, so the update stops at the open check and
            // does not reach the updater table.
            EXPECT_EQ(VlinkUpdateNode(node, param), 1);
            EXPECT_TRUE(Lines().Contains("update node[ENC_0] not opended!"));
            continue;
        }
        ASSERT_EQ(VlinkCreateNode(node, param), 0);
        EXPECT_EQ(FakeLibrary::Count(row.create), 1u);
        EXPECT_EQ(FakeLibrary::Arg(row.create, 0), node);
        EXPECT_EQ(p.bOpen, 1u);
        EXPECT_EQ(p.openNum, opened + 1);
        // A second creation of an open node is a success without the library.
        EXPECT_EQ(VlinkCreateNode(node, param), 0);
        EXPECT_EQ(FakeLibrary::Count(row.create), 1u);
        EXPECT_EQ(LastRingText(), "ENC_0 already created.");
        if (row.update != nullptr) {
            EXPECT_EQ(VlinkUpdateNode(node, param), 0);
            EXPECT_EQ(FakeLibrary::Count(row.update), 1u);
            EXPECT_EQ(p.ulUpdateNum, 1u);
        } else {
            EXPECT_EQ(VlinkUpdateNode(node, param), 1);
            EXPECT_TRUE(Lines().Contains("found none UpdateNodeFunc!"));
        }
        // Zeroed by hand because the check above expects exactly 1 for each row that has an
        // updater.
        p.ulUpdateNum = 0;
        // Skips the six letters of "create" and keeps the digits, so "create10" gives "destroy10".
        std::string destroy = std::string("destroy") + (row.create + 6);
        EXPECT_EQ(VlinkDestroyNode(node), 0);
        EXPECT_EQ(FakeLibrary::Count(destroy.c_str()), 1u);
        EXPECT_EQ(p.bOpen, 0u);
        // Destroying a closed node succeeds and logs a line, but the library is not called again,
        // so the count stays at 1.
        EXPECT_EQ(VlinkDestroyNode(node), 0);
        EXPECT_EQ(FakeLibrary::Count(destroy.c_str()), 1u);
        EXPECT_TRUE(Lines().Contains("ENC_0 current not running!"));
    }
}

TEST_F(OsvRunCtrlTest, FailuresLeaveTheRecordAsItWas)
{
    char param[16] = {};
    const unsigned node = 126; // an encoder
    // The library's 5 comes back from VlinkCreateNode as plain 1. A failure to fetch the destroy
    // table, below, is passed on unchanged as 3.
    FakeLibrary::Script("create10", 5);
    EXPECT_EQ(VlinkCreateNode(node, param), 1);
    EXPECT_EQ(Prop(node).bOpen, 0u);
    FakeLibrary::Script("create10", 0);
    ASSERT_EQ(VlinkCreateNode(node, param), 0);

    FakeLibrary::Script("VyraVideoGetDestroyNodeFuncMap", 3);
    EXPECT_EQ(VlinkDestroyNode(node), 3);
    EXPECT_TRUE(Lines().Contains("createNodeMap error"));
    EXPECT_EQ(Prop(node).bOpen, 1u);
    FakeLibrary::Script("VyraVideoGetDestroyNodeFuncMap", 0);
    FakeLibrary::Script("destroy10", 1);
    EXPECT_EQ(VlinkDestroyNode(node), 1);
    EXPECT_TRUE(Lines().Contains("DestroyNodeFunc nodeName[ENC_0] fail"));
    // The node stays open and closeNum stays 0 after a failed destroy, so a later destroy still
    // reaches the library.
    EXPECT_EQ(Prop(node).bOpen, 1u);
    EXPECT_EQ(Prop(node).closeNum, 0u);

    // The node is still open here, and creating an open node normally returns 0. Getting 1 shows
    // that the null parameter is checked before the open state.
    EXPECT_EQ(VlinkCreateNode(node, nullptr), 1);
    EXPECT_EQ(VlinkUpdateNode(node, nullptr), 1);
}

TEST_F(OsvRunCtrlTest, LastNodeAcceptedFirstBeyondRefused)
{
    char param[16] = {};
    // Node 966 has type 36 by default, which has no graph type. It is made an encoder so that the
    // calls get as far as the library.
    Prop(966).enNodeType = 12;
    Prop(0).enNodeType = 0;
    EXPECT_EQ(VlinkCreateNode(966, param), 0);
    EXPECT_EQ(VlinkUpdateNode(966, param), 0);
    EXPECT_EQ(VlinkBindNode(966, 0), 0);
    EXPECT_EQ(VlinkUnBindNode(966, 0), 0);
    EXPECT_EQ(VlinkDestroyNode(966), 0);
    // One successful call of each kind has been made on node 966, hence a sum of 5.
    const unsigned before = FakeLibrary::Count("create10") + FakeLibrary::Count("update10") +
                            FakeLibrary::Count("bind10_0") + FakeLibrary::Count("unbind10_0") +
                            FakeLibrary::Count("destroy10");
    EXPECT_EQ(before, 5u);
    EXPECT_EQ(VlinkCreateNode(967, param), 1);
    EXPECT_EQ(VlinkUpdateNode(967, param), 1);
    EXPECT_EQ(VlinkBindNode(967, 0), 1);
    EXPECT_EQ(VlinkUnBindNode(0, 967), 1);
    EXPECT_EQ(VlinkDestroyNode(967), 1);
    EXPECT_TRUE(Lines().Contains("node[967] oversize!"));
    EXPECT_TRUE(Lines().Contains("Destroy node[967] fail, input param is null!"));
    // Link and unlink take the parent first and the child second, the reverse of VlinkBindNode.
    // The bad node is tried once on each side.
    EXPECT_EQ(OsvLinkCombNode(0, 967, 0), 1);
    EXPECT_EQ(OsvDelCombLink(967, 0, 0), 1);
    EXPECT_EQ(VideoVlinkDirectDelNode(967), 1);
}

TEST_F(OsvRunCtrlTest, LinksOnBothEnds)
{
    const unsigned vi = 0;
    const unsigned enc = 126;
    ASSERT_EQ(OsvLinkCombNode(vi, enc, 0), 0);
    EXPECT_EQ(FakeLibrary::Count("bind10_0"), 1u);
    // The library receives the child first, although the link call names the parent first.
    EXPECT_EQ(FakeLibrary::Arg("bind10_0", 0), enc);
    EXPECT_EQ(FakeLibrary::Arg("bind10_0", 1), vi);
    // The bind counters are named after the node's own role: the encoder was bound as a child, the
    // camera as a parent. parentNum and childNum instead count the partners, so the encoder has
    // one parent and the camera one child.
    EXPECT_EQ(Prop(enc).childBindNum, 1u);
    EXPECT_EQ(Prop(vi).parentBindNum, 1u);
    EXPECT_EQ(Prop(enc).parentNum, 1u);
    EXPECT_EQ(Prop(vi).childNum, 1u);
    EXPECT_EQ(Prop(enc).bLink, 1u);
    EXPECT_EQ(Prop(vi).bLink, 1u);
    EXPECT_EQ(LastRingText(), "[VI_0] -> [ENC_0] [0 -> 126].");

    // The same pair with another sub-picture: nothing changes, the first entry stays.
    EXPECT_EQ(OsvLinkCombNode(vi, enc, 5), 0);
    EXPECT_EQ(FakeLibrary::Count("bind10_0"), 1u);
    // The query is given no array size, so both arrays are made to hold a full list of
    // OSV_LINK_MAX entries.
    unsigned nodes[OSV_LINK_MAX];
    unsigned sub[OSV_LINK_MAX];
    unsigned count = 0;
    // Direction 0 lists the parents and 1 the children; 2 is refused.
    ASSERT_EQ(OsvQueryLinkNode(enc, 0, nodes, sub, &count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(nodes[0], vi);
    EXPECT_EQ(sub[0], 0u);
    ASSERT_EQ(OsvQueryLinkNode(vi, 1, nodes, sub, &count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(nodes[0], enc);
    EXPECT_EQ(OsvQueryLinkNode(vi, 2, nodes, sub, &count), 1);

    // Unlinking with another sub-picture finds neither end and leaves the library's binding.
    EXPECT_EQ(OsvDelCombLink(vi, enc, 5), 0);
    EXPECT_TRUE(Lines().Contains("[ENC_0] no find  Parent [VI_0]"));
    EXPECT_TRUE(Lines().Contains("[VI_0] no find  child [ENC_0]"));
    EXPECT_EQ(FakeLibrary::Count("unbind10_0"), 0u);
    EXPECT_EQ(Prop(enc).parentNum, 1u);

    EXPECT_EQ(OsvDelCombLink(vi, enc, 0), 0);
    EXPECT_EQ(FakeLibrary::Count("unbind10_0"), 1u);
    EXPECT_EQ(Prop(enc).childUnBindNum, 1u);
    EXPECT_EQ(Prop(vi).parentUnBindNum, 1u);
    EXPECT_EQ(Prop(enc).parentNum, 0u);
    EXPECT_EQ(Prop(vi).childNum, 0u);
    // A removed entry gets 967, one past the last node, and not the 0 it had after initialisation.
    // Code that looks for free entries has to cope with both values.
    EXPECT_EQ(Prop(enc).astParent[0].ulNode, 967u);
    EXPECT_EQ(Prop(enc).astParent[0].bValid, 0u);
    EXPECT_EQ(Prop(vi).astChild[0].ulNode, 967u);

    // A failing library unbind keeps both entries.
    ASSERT_EQ(OsvLinkCombNode(vi, enc, 1), 0);
    FakeLibrary::Script("unbind10_0", 1);
    // The entries stay along with the library's binding, so the record still matches the graph and
    // the unlink can be tried again.
    EXPECT_EQ(OsvDelCombLink(vi, enc, 1), 1);
    EXPECT_EQ(Prop(enc).parentNum, 1u);
    EXPECT_EQ(Prop(vi).childNum, 1u);
}

TEST_F(OsvRunCtrlTest, BindRefusals)
{
    Lines().Clear();
    // A decoder under an encoder: no pair in the table, 1 without a line.
    EXPECT_EQ(VlinkBindNode(27, 126), 1);
    EXPECT_FALSE(Lines().Contains("fail"));
    EXPECT_FALSE(Lines().Contains("error"));
    // Types from 25 on are never bound.
    EXPECT_EQ(OsvLinkCombNode(195, 126, 0), 1);
    EXPECT_TRUE(Lines().Contains("Error Type[34]"));
    EXPECT_EQ(Prop(126).parentNum, 0u);
    EXPECT_EQ(Prop(195).childNum, 0u);
    // A failing library bind records nothing.
    FakeLibrary::Script("bind10_0", 1);
    EXPECT_EQ(OsvLinkCombNode(0, 126, 0), 1);
    EXPECT_TRUE(Lines().Contains("VlinkBindNode failed! childNode[126], parentNode[0]."));
    EXPECT_EQ(Prop(126).parentNum, 0u);
    EXPECT_EQ(Prop(0).childNum, 0u);
    // The bind counters move on success alone, so the failed attempt leaves no trace in them.
    EXPECT_EQ(Prop(126).childBindNum, 0u);
}

TEST_F(OsvRunCtrlTest, FortyParentsThenRefused)
{
    // Producers an encoder may be bound under: cameras, test pictures, application windows,
    // data inputs and decoders.
    std::vector<unsigned> parents;
    for (unsigned n = 0; n <= 15; ++n) parents.push_back(n);
    for (unsigned n = 17; n <= 25; ++n) parents.push_back(n);
    for (unsigned n : {62u, 63u, 64u, 66u, 67u, 68u, 69u}) parents.push_back(n);
    for (unsigned n = 27; n <= 58; ++n) parents.push_back(n);
    // Guards the read of parents[OSV_LINK_MAX] below, which needs at least one candidate more than
    // the limit.
    ASSERT_GT(parents.size(), OSV_LINK_MAX);
    const unsigned enc = 127;
    for (unsigned i = 0; i < OSV_LINK_MAX; ++i) {
        ASSERT_EQ(OsvLinkCombNode(parents[i], enc, 0), 0) << parents[i];
    }
    EXPECT_EQ(Prop(enc).parentNum, OSV_LINK_MAX);
    EXPECT_EQ(OsvLinkCombNode(parents[OSV_LINK_MAX], enc, 0), 1);
    EXPECT_TRUE(Lines().Contains("[ENC_1] no find  Parent"));
    EXPECT_EQ(Prop(enc).parentNum, OSV_LINK_MAX);
    // The refused parent is not counted as a bind either, so the counter still equals the number
    // of entries.
    EXPECT_EQ(Prop(enc).childBindNum, OSV_LINK_MAX);
}

TEST_F(OsvRunCtrlTest, DirectDeletionResetsTheRecord)
{
    char param[16] = {};
    const unsigned enc = 126;
    ASSERT_EQ(VlinkCreateNode(enc, param), 0);
    ASSERT_EQ(OsvLinkCombNode(0, enc, 3), 0);
    OsvNodeProp &p = Prop(enc);
    // Writes to the fields the deletion is to reset, and to ulImgNo, which it is to leave alone,
    // so that the checks below cannot pass on values that were never set.
    p.stCurProp.ulWidth = 1920;
    p.stPrevProp.ulHeight = 1080;
    p.stCurProp.aulDstRect[2] = 5;
    p.aulExtra[1] = 9;
    p.ulLastWord = 4;
    p.ulImgNo = 6;
    FakeLibrary::Script("destroy10", 1);
    // When the library refuses to destroy the node, the record is left alone: still open and still
    // linked.
    EXPECT_EQ(VideoVlinkDirectDelNode(enc), 1);
    EXPECT_EQ(p.bOpen, 1u);
    EXPECT_EQ(p.parentNum, 1u);
    FakeLibrary::Script("destroy10", 0);
    ASSERT_EQ(VideoVlinkDirectDelNode(enc), 0);
    EXPECT_EQ(p.bOpen, 0u);
    EXPECT_EQ(p.bLink, 0u);
    EXPECT_EQ(p.parentNum, 0u);
    EXPECT_EQ(p.childNum, 0u);
    for (unsigned i = 0; i < OSV_LINK_MAX; ++i) {
        EXPECT_EQ(p.astParent[i].ulNode, 967u);
        EXPECT_EQ(p.astChild[i].ulNode, 967u);
        EXPECT_EQ(p.astParent[i].bValid, 0u);
    }
    // Both port records go back to defaults that are not all zero (999, 58 and -1), so clearing
    // the memory alone would not be enough.
    for (const OsvNodePortProp *b : {&p.stCurProp, &p.stPrevProp}) {
        EXPECT_EQ(b->ulWidth, 0u);
        EXPECT_EQ(b->ulHeight, 0u);
        EXPECT_EQ(b->ulSrcImg, 999u);
        EXPECT_EQ(b->ulViPort, 999u);
        EXPECT_EQ(b->ulVoPort, 58u);
        EXPECT_EQ(b->lLayer, -1);
        EXPECT_EQ(b->aulDstRect[2], 0u);
    }
    EXPECT_EQ(p.aulExtra[1], 0u);
    EXPECT_EQ(p.ulLastWord, 0u);
    // Name, type, counters and what is not reset stay.
    EXPECT_STREQ(p.szName, "ENC_0");
    EXPECT_EQ(p.enNodeType, 12u);
    EXPECT_EQ(p.openNum, 1u);
    EXPECT_EQ(p.closeNum, 1u);
    EXPECT_EQ(p.ulImgNo, 6u);
    // The parent's child entry is not the deletion's business.
    EXPECT_EQ(Prop(0).childNum, 1u);
    EXPECT_EQ(VideoVlinkDirectDelNode(195), 1);
    EXPECT_TRUE(Lines().Contains("Error Type[34]"));
}

TEST_F(OsvRunCtrlTest, SnapshotWordsAndFailure)
{
    uint32_t request[OSV_SNAPSHOT_REQ_WORDS];
    // Each word gets its own value, 100 plus its index, so any word the library receives can be
    // traced to its source.
    for (uint32_t i = 0; i < OSV_SNAPSHOT_REQ_WORDS; ++i) {
        request[i] = 100 + i;
    }
    // The accepted range of the last argument is 1 to 200; these are the values just outside it.
    for (unsigned bad : {0u, 201u}) {
        EXPECT_EQ(OSV_Snapshot(2, request, bad), 1);
    }
    EXPECT_EQ(OSV_Snapshot(2, nullptr, 1), 1);
    // The refusals happen before the library is called.
    EXPECT_EQ(FakeLibrary::Count("VyraVideoVlinkSnapShot"), 0u);
    ASSERT_EQ(OSV_Snapshot(2, request, 200), 0);
    uint32_t words[15] = {};
    FakeLibrary::Control<void (*)(uint32_t *)>("FakeVlinkLastSnapshot")(words);
    // Request words 1 to 4 arrive as library words 0 to 3, words 7 to 9 as 6 to 8, word 0 as 10,
    // and words 10 to 13 as 11 to 14. Library words 4, 5 and 9 are zero, and request words 5 and 6
    // are not passed on.
    const uint32_t expected[15] = {101, 102, 103, 104, 0, 0, 107, 108, 109, 0, 100, 110, 111, 112, 113};
    for (unsigned i = 0; i < 15; ++i) {
        EXPECT_EQ(words[i], expected[i]) << "library word " << i;
    }
    EXPECT_EQ(FakeLibrary::Arg("VyraVideoVlinkSnapShot", 0), 2u);
    EXPECT_EQ(FakeLibrary::Arg("VyraVideoVlinkSnapShot", 1), 200u);
    EXPECT_EQ(request[5], 105u);
    FakeLibrary::Script("VyraVideoVlinkSnapShot", 1);
    EXPECT_EQ(OSV_Snapshot(2, request, 1), 1);
    // On a library failure word 5 of the caller's request is cleared and word 4 is kept, while a
    // success left word 5 at 105. The request is therefore written to and cannot be constant data.
    EXPECT_EQ(request[5], 0u);
    EXPECT_EQ(request[4], 104u);
}

TEST_F(OsvRunCtrlTest, ForwardedServices)
{
    struct Camera {
        unsigned enable;
        uint64_t replacement;
    };
    // Disabling passes 18 as the replacement. Any nonzero enable value is treated alike, so 7
    // gives 0 just as 1 does.
    for (const Camera &c : {Camera{0, 18}, Camera{1, 0}, Camera{7, 0}}) {
        EXPECT_EQ(VlinkChangeCameraStatus(5, c.enable), 0);
        EXPECT_EQ(FakeLibrary::Arg("VyraVideoReplaceViPort", 0), 5u);
        EXPECT_EQ(FakeLibrary::Arg("VyraVideoReplaceViPort", 1), c.replacement);
    }
    int frame = 0;
    FakeLibrary::Script("VyraVideoReceiveVDecFrame", 0xFFF000);
    // The library's result comes back unchanged, not reduced to 0 or 1. Node 27 is the first
    // decoder, so the library sees decoder index 0.
    EXPECT_EQ(VlinkReceiveDecFrame(27, 4, &frame), 0xFFF000);
    EXPECT_EQ(FakeLibrary::Arg("VyraVideoReceiveVDecFrame", 0), 0u);
    EXPECT_EQ(FakeLibrary::Arg("VyraVideoReceiveVDecFrame", 1), 4u);
    EXPECT_EQ(VlinkReceiveDecFrame(40, 4, nullptr), 1);

    // The library frees the frame on every result; the address sanitizer sees any later touch.
    for (int result : {0, 1}) {
        FakeLibrary::Script("VyraVideoReleaseVEncFrame", result);
        // Ownership of the new frame passes with the call, so the test neither deletes it nor
        // looks at it afterwards.
        EXPECT_EQ(VlinkReleaseEncFrame(new VlinkEncFrameInfo{}), result);
    }
    EXPECT_EQ(VlinkReleaseEncFrame(nullptr), 1);
    // Two calls from the loop; the null frame did not reach the library.
    EXPECT_EQ(FakeLibrary::Count("VyraVideoReleaseVEncFrame"), 2u);

    EXPECT_EQ(VlinkSetDecAntiJitterSwitch(3, 1), 0);
    EXPECT_EQ(FakeLibrary::Arg("VyraVideoSetDecAntiJitterStatus", 0), 3u);
    // The upper bits are dropped before the call: 0x104 reaches the library as 4.
    EXPECT_EQ(VlinkDebugSetTraceLevel(0x104), 0);
    EXPECT_EQ(FakeLibrary::Arg("VyraVideoSetTraceLevel", 0), 4u);
    EXPECT_EQ(FakeLibrary::Count("dump10"), 0u);
    char dump[64];
    // The second argument is a layer type: 12 becomes graph type 10 and selects dump10. Type 0 has
    // no dump function and gives 1.
    EXPECT_EQ(OSV_DumpNode(1, 12, dump, sizeof(dump)), 0);
    EXPECT_EQ(FakeLibrary::Count("dump10"), 1u);
    EXPECT_EQ(OSV_DumpNode(1, 0, dump, sizeof(dump)), 1);
}

TEST_F(OsvRunCtrlTest, OutputCallbacks)
{
    VlinkRegisterOSVLinkTraceCallBack();
    // Reads back the callback stored for each log type, to show that the three functions were
    // registered in the right places.
    auto sink = FakeLibrary::Control<void *(*)(unsigned)>("FakeVlinkSink");
    EXPECT_EQ(sink(0), reinterpret_cast<void *>(&OSV_VLinkTracePrint));
    EXPECT_EQ(sink(1), reinterpret_cast<void *>(&OSV_VLinkLogOut));
    EXPECT_EQ(sink(2), reinterpret_cast<void *>(&OSV_VLinkDebugOut));

    struct Row {
        const char *in;
        const char *out;
    };
    // The printer overwrites the first two characters with blanks, so "\nnode up" loses its
    // newline and the "n". Texts of zero or one character check that it stops at the terminator.
    for (const Row &row : {Row{"", ""}, Row{"a", " "}, Row{"ab", "  "}, Row{"\nnode up", "  ode up"}}) {
        // A writable copy is needed because the callback changes the text in place, which a string
        // literal does not allow.
        std::string text = row.in;
        OSV_VLinkTracePrint(0, text.data());
        EXPECT_EQ(std::string(text.c_str()), row.out);
        EXPECT_EQ(text.size(), std::strlen(row.in));
    }
    std::string line = "graph line";
    OSV_VLinkLogOut(1, line.data());
    EXPECT_EQ(LastRingText(), "graph line");
    Lines().Clear();
    // Probes both ends of the accepted range: levels 1 and 4 are printed, 0 and 5 are dropped.
    for (int level : {0, 1, 4, 5}) {
        std::string t = "debug out " + std::to_string(level);
        OSV_VLinkDebugOut(level, t.data());
    }
    EXPECT_FALSE(Lines().Contains("debug out 0"));
    EXPECT_TRUE(Lines().Contains("debug out 1"));
    EXPECT_TRUE(Lines().Contains("debug out 4"));
    EXPECT_FALSE(Lines().Contains("debug out 5"));
}

// The library calls the start-up's callback on a thread of its own; the main control's task
// receives 0x2073 through the service's real queues.
class OsvBackgroundReadyTest : public video_master_test::VideoBusTest {};

TEST_F(OsvBackgroundReadyTest, ReachesTheMainControl)
{
    ASSERT_NE(FakeLibrary::Handle(), nullptr);
    // Empties the inbox so that a message left from earlier cannot be taken for the one expected
    // below.
    video_master_test::VctlInbox().Clear();
    ASSERT_EQ(VideoVlinkInit(), 0);
    // Starts at -1 so that 0 can come only from the fake having fired the callback.
    int fired = -1;
    std::thread library([&fired] { fired = FakeLibrary::Control<int (*)()>("FakeVlinkFireBackgroundReady")(); });
    // The join makes it safe to read fired and the captured local here. Delivery over the bus goes
    // on separately, which is why the message itself is waited for.
    library.join();
    ASSERT_EQ(fired, 0);
    std::vector<video_master_test::Received> got = video_master_test::VctlInbox().WaitCount(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].parseResult, 0);
    EXPECT_EQ(got[0].parsed.usMsgID, 0x2073);
    EXPECT_EQ(got[0].parsed.usSubMsgID, 0);
    EXPECT_EQ(got[0].parsed.ulParam1, 0u);
    EXPECT_EQ(got[0].parsed.ulParam2, 0u);
    // The message carries the VIO task as sender although the callback ran on the library's
    // thread, so the sender is not derived from the calling thread.
    EXPECT_EQ(got[0].parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VIO));
    EXPECT_STREQ(got[0].head.recvTaskName, "VCTL");
}

} // namespace
