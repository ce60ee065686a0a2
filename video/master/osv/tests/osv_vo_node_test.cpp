// Output nodes against the stand-in graph library: the output ports' work types, the node number
// within its kind, the encoder input format, and the encoder record as the library's creation and
// update functions receive it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "osv_fake_vlink_test.h"
#include "osv_frame_callbacks.h"
#include "osv_node_table.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_util.h"
#include "osv_vo_node.h"

namespace {

using video_master_test::Lines;
using Fake = osv_test::FakeVlink;

// Checks the output side: how ports map to work types, how output nodes are numbered, which format
// an encoder takes, and the records built for encoder and virtual camera nodes. A case fills an
// output record, stores it as configuration, creates the node and reads back what the fake library
// was given. Input ports are configured first, because the source frame rate and the format depend
// on the inputs feeding the output. The small functions here serve as callbacks whose addresses
// must turn up in those records.
unsigned VoEncOut(unsigned, unsigned, unsigned, void *)
{
    return 1;
}
unsigned VoEncCreate(unsigned, unsigned, unsigned)
{
    return 0;
}

// Adds two builders to the shared fixture: one stores an input port's configuration, the other
// returns an output record that the case may still change before storing it.
class OsvVoNodeTest : public osv_test::FakeVlinkTest {
protected:
    // Returns void because ASSERT_EQ needs that in a helper. A failure leaves only this helper,
    // and the calling case goes on.
    static void SetVi(unsigned port, uint32_t fps)
    {
        tagOS_S_VI_PARAM vi;
        std::memset(&vi, 0, sizeof vi);
        vi.ulViPort = port;
        vi.bEnable = 1;
        vi.stFormat.stPixel.ulWidth = 1920;
        vi.stFormat.stPixel.ulHeight = 1080;
        vi.stFormat.stPixel.ulFrameRate = fps;
        ASSERT_EQ(OSV_SetViConfig(port, &vi), 0);
    }
    // An enabled output fed by the given input ports, the first one largest.
    static tagOS_S_VO_PARAM Vo(unsigned port, const std::vector<unsigned> &sources, uint32_t format = 0)
    {
        tagOS_S_VO_PARAM vo;
        std::memset(&vo, 0, sizeof vo);
        vo.ulVoPort = port;
        vo.bEnable = 1;
        vo.ulImgNo = 70;
        vo.ulMagicNum = 9;
        vo.ulWidth = 1280;
        vo.ulHeight = 720;
        vo.ulFrameRate = 60;
        vo.ulFormat = format;
        vo.aulReserved4300[4] = 2; // the codec type the input/output logic keeps at offset 4316
        vo.ulSubPicNum = static_cast<uint32_t>(sources.size());
        for (size_t i = 0; i < sources.size(); ++i) {
            vo.astSubImg[i].ulViPort = sources[i];
            // Sizes shrink by one per source: the first rectangle is {10, 20, 110, 120}, the
            // second {10, 20, 109, 119}. The encoder case uses this to tell which one was taken.
            const int size = 100 - static_cast<int>(i);
            vo.astSubImg[i].stDstRect = {10, 20, 10 + size, 20 + size};
        }
        return vo;
    }
};

TEST_F(OsvVoNodeTest, WorkTypes)
{
    // Spells out the ranges port by port. Ports 7 and 58 fall in none of them, keep the 99 and
    // must be refused.
    for (unsigned port = 0; port <= 58; ++port) {
        uint32_t expected = 99;
        if (port <= 6) {
            expected = 2;
        } else if (port >= 8 && port <= 23) {
            expected = 0;
        } else if (port >= 24 && port <= 33) {
            expected = 1;
        } else if (port == 34 || port == 35) {
            expected = 5;
        } else if (port == 36 || port == 37) {
            expected = 3;
        } else if (port >= 38 && port <= 42) {
            expected = 4;
        } else if (port >= 43 && port <= 45) {
            expected = 6;
        } else if (port >= 46 && port <= 56) {
            expected = 7;
        } else if (port == 57) {
            expected = 8;
        }
        // The same 99 goes in, so a refused port is also seen to leave the caller's variable as it
        // was.
        uint32_t workType = 99;
        EXPECT_EQ(OsvGetVoWorkTypeByVoPort(port, &workType), expected == 99 ? 1 : 0) << port;
        EXPECT_EQ(workType, expected) << port;
    }
    uint32_t workType = 0;
    EXPECT_EQ(OsvGetVoWorkTypeByVoPort(8, nullptr), 1);
    EXPECT_EQ(OsvGetVoWorkTypeByVoPort(57, &workType), 0);
    EXPECT_EQ(workType, 8u);
}

TEST_F(OsvVoNodeTest, OutputNodeNumberWithinItsKind)
{
    struct Case {
        unsigned node;
        uint32_t type;
        int result;
        unsigned port;
    };
    // As with inputs, the number is the distance from the first node of the kind: node 160 as type
    // 21 counts from 158 and gives 2, node 183 as type 24 counts from 182 and gives 1. Type 0 is
    // an input kind and is refused.
    const Case cases[] = {{126, 12, 0, 0}, {117, 16, 0, 0}, {143, 13, 0, 16}, {157, 20, 0, 0}, {160, 21, 0, 2},
                          {171, 23, 0, 1}, {183, 24, 0, 1}, {3, 0, 1, 0}};
    for (const Case &c : cases) {
        OsGetNodePropByIdx(c.node)->enNodeType = c.type;
        Lines().Clear();
        unsigned port = 0xABCu;
        EXPECT_EQ(VyraVideoGetOutputPortByNode(c.node, &port), c.result) << c.node;
        EXPECT_EQ(port, c.result == 0 ? c.port : 0xABCu) << c.node;
        // Unlike the input lookup, this one refuses a foreign type without a log line; the Clear
        // above makes the empty check meaningful.
        if (c.result != 0) {
            EXPECT_TRUE(Lines().Lines().empty());
        }
    }
    EXPECT_EQ(VyraVideoGetOutputPortByNode(126, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("null videoPort!"));
    unsigned port = 0;
    EXPECT_EQ(VyraVideoGetOutputPortByNode(967, &port), 1);
    EXPECT_TRUE(Lines().Contains("null nodeProp!"));
}

TEST_F(OsvVoNodeTest, EncoderInputFormat)
{
    SetVi(4, 30);  // a camera: format 4
    SetVi(26, 30); // a decoder: format 3
    struct Case {
        const char *name;
        uint32_t layer;
        unsigned voPort;
        uint32_t asked;
        unsigned source;
        uint32_t format;
        const char *line;
    };
    // Format 4 comes out in one row only, where the layer type is 13, the output asks for 4 and
    // its source has format 4 too. The other rows fall back to the output table's 3, the type 13
    // ones with a line that gives the reason.
    const Case cases[] = {
        {"plain encoder: the table's", 12, 8, 4, 4, 3, nullptr},
        {"UVC from a camera", 13, 24, 4, 4, 4, "UVC finanl: node=143, voPort=24, type=13, vo.ulFormat=4, format=4"},
        {"UVC from a 4:2:0 source", 13, 24, 4, 26, 3,
         "ViPort[26] only sypport 420 UVC node[143]: voPort[24], vo.ulFormat[4]"},
        {"UVC asking for 5", 13, 24, 5, 4, 3, "UVC node[143]: voPort[24], invalid vo.ulFormat[5]! use vo tab format"},
        {"UVC without a source row", 13, 24, 4, 72, 3, "null viTab! ViPort[72], ulVo[24] use vo tab format"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lines().Clear();
        tagOS_S_VO_PARAM vo = Vo(c.voPort, {c.source}, c.asked);
        ASSERT_EQ(OSV_SetVoConfig(c.voPort, &vo), 0);
        // Held for one pass only, so it is free again when the next pass stores its configuration.
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        uint32_t format = 0;
        ASSERT_EQ(VlinkGetNodeEncNodeFormat(143, c.layer, c.voPort, &format), 0);
        EXPECT_EQ(format, c.format);
        if (c.line != nullptr) {
            EXPECT_TRUE(Lines().Contains(c.line)) << c.line;
        }
    }
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    uint32_t format = 0;
    // Port 58 has no row in the output table, so there is no format to fall back to and the call
    // fails.
    EXPECT_EQ(VlinkGetNodeEncNodeFormat(126, 12, 58, &format), 1);
    EXPECT_TRUE(Lines().Contains("null format or voTab! node=126, voPort=58"));
    EXPECT_EQ(VlinkGetNodeEncNodeFormat(126, 12, 8, nullptr), 1);
}

TEST_F(OsvVoNodeTest, EncoderRecordAsTheLibrarySeesIt)
{
    // Registered before any node is created, because the encoder record carries both function
    // pointers.
    ASSERT_EQ(OS_SetEncProcessBuffer(VoEncOut), 0);
    ASSERT_EQ(OS_SetEncCreate(VoEncCreate), 0);
    SetVi(1, 30);
    SetVi(2, 0);
    struct Case {
        const char *name;
        std::vector<unsigned> sources;
        uint32_t frmCtrl, srcFps, srcPort;
    };
    // Frame control is on only for a single source with a known, nonzero rate; the record then
    // names that source's rate and port. In the other rows all three stay 0.
    const Case cases[] = {
        {"one source at 30", {1}, 1, 30, 1},
        {"two sources", {1, 2}, 0, 0, 0},
        {"one source without a rate", {2}, 0, 0, 0},
        {"one source out of range", {109}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fake::Reset();
        Fake::KeepParams();
        // Marks the nodes closed again. Without it the second pass would find encoder 126 already
        // created and the library would not be called.
        OsvInitNodeTable();
        tagOS_S_VO_PARAM vo = Vo(8, c.sources);
        ASSERT_EQ(OSV_SetVoConfig(8, &vo), 0);
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        ASSERT_EQ(VyraVideoCreateEncNode(126), 0);
        tagVyraVideoComponentParam seen;
        // The library's number for an encoder is 10, while the layer's own type 12 travels inside
        // the record.
        ASSERT_TRUE(Fake::LastParam(10, &seen));
        const tagVyraVideoVEncParam &enc = seen.venc;
        EXPECT_EQ(enc.voPort, 8u);
        EXPECT_EQ(enc.voWord, 70u);
        EXPECT_EQ(enc.EncMagicNum, 9u);
        EXPECT_EQ(enc.width, 1280u);
        EXPECT_EQ(enc.height, 720u);
        EXPECT_EQ(enc.ulFrameRate, 60u);
        EXPECT_EQ(enc.enableFrmCtrl, c.frmCtrl);
        EXPECT_EQ(enc.ulSrcFrameRate, c.srcFps);
        EXPECT_EQ(enc.srcViPort, c.srcPort);
        // The rectangle is that of the first source, also in the row with two: the second would
        // end at 109 and 119.
        EXPECT_EQ(enc.rect[0], 10u);
        EXPECT_EQ(enc.rect[1], 20u);
        EXPECT_EQ(enc.rect[2], 110u);
        EXPECT_EQ(enc.rect[3], 120u);
        EXPECT_EQ(enc.enNodeType, 12u);
        // The output record asked for 0, so this 3 is the table's format.
        EXPECT_EQ(enc.format, 3u);
        EXPECT_EQ(enc.encOutFunc, &VoEncOut);
        EXPECT_EQ(enc.encCreateFunc, &VoEncCreate);
        EXPECT_EQ(enc.codecType, 2u);
        EXPECT_EQ(enc.reserved52, 0u);
        EXPECT_EQ(enc.reserved72, 0u);
        if (c.sources[0] == 109) {
            EXPECT_TRUE(Lines().Contains("null viNewParam! ViPort[109]"));
        }
    }

    // A second creation of the open encoder is an error line and a success, without the library.
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    EXPECT_EQ(VyraVideoCreateEncNode(126), 0);
    EXPECT_TRUE(Lines().Contains("ENC_0 already created."));
    // The last pass of the loop reset the counts and left node 126 open, so 1 is that pass's
    // creation alone.
    EXPECT_EQ(Fake::Count("create10"), 1u);
    // The update hands a fresh record to the library's update function.
    EXPECT_EQ(VyraVideoUpdateEncNode(126), 0);
    EXPECT_EQ(Fake::Count("update10"), 1u);
    tagVyraVideoComponentParam seen;
    ASSERT_TRUE(Fake::LastParam(10, &seen));
    EXPECT_EQ(seen.venc.voPort, 8u);
    EXPECT_TRUE(Lines().Contains("VyraVideoUpdateEncNode success! voNode = 126"));
    // Closed or unknown nodes.
    EXPECT_EQ(VyraVideoUpdateEncNode(127), 1);
    EXPECT_TRUE(Lines().Contains("voNode[127]: ENC_1 not created!"));
    EXPECT_EQ(VyraVideoCreateEncNode(967), 1);
    EXPECT_EQ(VyraVideoUpdateEncNode(967), 1);
    EXPECT_TRUE(Lines().Contains("null Enc nodeProp!"));
    // A library failure is returned with its line.
    Fake::Script("create10", 1);
    EXPECT_EQ(VyraVideoCreateEncNode(128), 1);
    EXPECT_TRUE(Lines().Contains("OSV CreateNode enNode[ENC_2] voNode[128] fail"));
    // A node that is no output: the record stays unfilled.
    EXPECT_EQ(VyraVideoSetEncParam(12, 5, &seen.venc), 1);
    EXPECT_TRUE(Lines().Contains("GetVoByNodeIdx failed! voNode = 5."));
}

// Serves as an address to compare; the case does not deliver frames to it.
int VirCamSink(unsigned, void *)
{
    return 0;
}

// Output port 57 belongs to node 182. The source rate follows the encoder's rule of one source
// with a nonzero rate, but here the record is checked for no separate switch or source port.
TEST_F(OsvVoNodeTest, VirtualCameraRecord)
{
    ASSERT_EQ(OS_SetVdmProcessBuffer(VirCamSink), 0);
    SetVi(1, 25);
    SetVi(2, 0);
    struct Case {
        const char *name;
        std::vector<unsigned> sources;
        uint32_t srcFps;
    };
    const Case cases[] = {{"one source at 25", {1}, 25}, {"two sources", {1, 2}, 0}, {"one source without a rate", {2}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fake::Reset();
        Fake::KeepParams();
        // Closes node 182 again, so that each pass really creates it.
        OsvInitNodeTable();
        tagOS_S_VO_PARAM vo = Vo(57, c.sources);
        vo.ulReserved0 = 0x51u;
        ASSERT_EQ(OSV_SetVoConfig(57, &vo), 0);
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        ASSERT_EQ(VyraVideoCreateVirCamNode(182), 0);
        tagVyraVideoComponentParam seen;
        ASSERT_TRUE(Fake::LastParam(29, &seen));
        EXPECT_EQ(seen.virCam.srcFrameRate, c.srcFps);
        // The same-named field of the encoder record takes ulImgNo, here it takes ulReserved0;
        // hence the distinct 0x51.
        EXPECT_EQ(seen.virCam.voWord, 0x51u);
        EXPECT_EQ(seen.virCam.width, 1280u);
        EXPECT_EQ(seen.virCam.height, 720u);
        EXPECT_EQ(seen.virCam.frameRate, 60u);
        EXPECT_EQ(seen.virCam.reserved20, 3u);
        EXPECT_EQ(seen.virCam.frameSink, &VirCamSink);
    }
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    // Creating an open node again reports success and logs a line, but the count below stays at 1
    // because the library is not asked.
    EXPECT_EQ(VyraVideoCreateVirCamNode(182), 0);
    EXPECT_TRUE(Lines().Contains("VIRTUAL_CAM_0 already created."));
    EXPECT_EQ(Fake::Count("create29"), 1u);
    EXPECT_EQ(VyraVideoCreateVirCamNode(5), 1);
    EXPECT_TRUE(Lines().Contains("GetVoByNodeIdx failed! voNode = 5, voPort = 0"));
}

TEST_F(OsvVoNodeTest, DefaultImage)
{
    EXPECT_EQ(VyraVideoVoSetDefaultImageInAdapt(0, 0, "/tmp/x.jpg"), 0);
    // The library is given the length of the path as well: "/tmp/x.jpg" has 10 characters.
    EXPECT_EQ(Fake::Arg("VyraVideoVlinkVoSetDefaultImage", 2), 10u);
    Fake::Script("VyraVideoVlinkVoSetDefaultImage", 3);
    // The library's 3 is not passed through; the caller sees 1.
    EXPECT_EQ(VyraVideoVoSetDefaultImageInAdapt(0, 0, "/tmp/x.jpg"), 1);
    EXPECT_TRUE(Lines().Contains("VyraVideoVlinkVoSetDefaultImage failed!"));
}

} // namespace
