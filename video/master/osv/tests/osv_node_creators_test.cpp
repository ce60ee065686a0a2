// The input and output-channel node builders against the stand-in graph library: the records the
// library's creation and update functions receive, read back by field name or, for the words the
// library carries without reading, at their word positions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "osv_fake_vlink_test.h"
#include "osv_frame_callbacks.h"
#include "osv_node_table.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_util.h"
#include "osv_vi_node.h"
#include "osv_vo_node.h"
#include "vyra_video_device_info.h"
#include "vyra_test_temp_dir.h"

namespace {

using video_master_test::Lines;
using Fake = osv_test::FakeVlink;

// Reads the 32-bit word at byte offset word x 4, so word 58 starts at byte 232. Copying avoids
// reading the record through a pointer of another type. The index is not checked, so it must stay
// inside the record.
uint32_t Word(const tagVyraVideoComponentParam &p, size_t word)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(&p) + word * 4u, sizeof v);
    return v;
}

using osv_test::ViNode;
using osv_test::VoNode;

class OsvNodeCreatorsTest : public osv_test::FakeVlinkTest {
protected:
    static tagOS_S_VI_PARAM Vi(unsigned port)
    {
        tagOS_S_VI_PARAM vi;
        // Whatever is not set here is zero, which later checks rely on, such as the null frame
        // function of an outside input.
        std::memset(&vi, 0, sizeof vi);
        vi.ulViPort = port;
        vi.bEnable = 1;
        // The picture number depends on the port, so 502 in a record can be traced to port 2 and
        // 526 to port 26.
        vi.ulImgNo = 500 + port;
        vi.stFormat.stPixel.bInterlace = 1;
        vi.stFormat.stPixel.enPixel = 6;
        vi.stFormat.stPixel.ulWidth = 1920;
        vi.stFormat.stPixel.ulHeight = 1080;
        vi.stFormat.stPixel.ulFrameRate = 25;
        vi.stFormat.ulMpLN = 5;
        return vi;
    }
    // Stores the record, then writes the colour words the setter would have replaced.
    static tagOS_S_VI_PARAM *Store(tagOS_S_VI_PARAM vi, uint32_t depth = 2, uint32_t space = 2, uint32_t gamut = 1,
                                   uint32_t range = 0)
    {
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a pointer.
        EXPECT_EQ(OSV_SetViConfig(vi.ulViPort, &vi), 0);
        // The lock covers only the direct edit and is released on return. Tests call Store first
        // and take the lock afterwards, then keep it while they use the returned pointer or the
        // builders.
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        tagOS_S_VI_PARAM *stored = PortConfig::Instance().GetViNewParamByPort(vi.ulViPort);
        stored->stFormat.stPixel.enColorDepth = depth;
        stored->stFormat.stPixel.enColorSpace = space;
        stored->stFormat.stPixel.enColorGamut = gamut;
        stored->stFormat.stPixel.enDynamicRange = range;
        return stored;
    }
};

TEST_F(OsvNodeCreatorsTest, CameraRecordAndColourLimits)
{
    struct Case {
        uint32_t depth, space, gamut, range;
        uint32_t w61, w62, w63, w64;
    };
    // Gamut and range limits are compared signed: a negative word passes.
    const Case cases[] = {
        {3, 2, 2, 1, 3, 2, 2, 1},
        {10, 7, 5, 9, 2, 3, 1, 0},
        {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 2, 3, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    const uint32_t *viTab = OsGetViTableByPort(2);
    ASSERT_NE(viTab, nullptr);
    for (const Case &c : cases) {
        // Each case needs a node that has not been opened, and the case before left this one open.
        OsvInitNodeTable();
        tagOS_S_VI_PARAM vi = Vi(2);
        vi.bMirror = 1;
        std::snprintf(vi.szDeviceName, sizeof vi.szDeviceName, "%s", "/dev/video2");
        Store(vi, c.depth, c.space, c.gamut, c.range);
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        const unsigned node = ViNode(2);
        ASSERT_EQ(VyraVideoCreateCameraNode(node), 0);
        tagVyraVideoComponentParam seen;
        // The number selects the kind of node, 0 for the camera, and the call hands out the record
        // that the library last received for it.
        ASSERT_TRUE(Fake::LastParam(0, &seen));
        EXPECT_EQ(seen.camera.reserved0, 502u);
        EXPECT_EQ(seen.camera.width, 1920u);
        EXPECT_EQ(seen.camera.height, 1080u);
        EXPECT_EQ(seen.camera.frameRate, 25u);
        EXPECT_STREQ(seen.camera.deviceName, "/dev/video2");
        const uint32_t expected[] = {502, 1920, 1080, 25, 1, 1, 0, 1, 5, 2};
        for (size_t w = 0; w < 10; ++w) {
            EXPECT_EQ(Word(seen, w), expected[w]) << "word " << w;
        }
        EXPECT_EQ(Word(seen, 58), JBXV_GetViPortType(2));
        EXPECT_EQ(Word(seen, 59), 6u);
        EXPECT_EQ(Word(seen, 60), viTab[3]);
        EXPECT_EQ(Word(seen, 61), c.w61);
        EXPECT_EQ(Word(seen, 62), c.w62);
        EXPECT_EQ(Word(seen, 63), c.w63);
        EXPECT_EQ(Word(seen, 64), c.w64);
        EXPECT_EQ(OsGetNodePropByIdx(node)->bOpen, 1u);
        EXPECT_EQ(OsGetNodePropByIdx(node)->ulImgNo, 502u);
    }
    // A device name without room for its terminator is refused before the library is asked.
    OsvInitNodeTable();
    tagOS_S_VI_PARAM *vi = Store(Vi(3));
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    // Written straight into the stored record, so that the name fills its array to the last byte
    // with no terminator.
    std::memset(vi->szDeviceName, 'x', sizeof vi->szDeviceName);
    // The cases above already created camera nodes, so the count is compared with its value here
    // and not with zero.
    const unsigned before = Fake::Count("create0");
    EXPECT_NE(VyraVideoCreateCameraNode(ViNode(3)), 0);
    EXPECT_EQ(Fake::Count("create0"), before);
    EXPECT_TRUE(Lines().Contains("strcpy_s fail"));
}

TEST_F(OsvNodeCreatorsTest, CameraUpdateCarriesTheMirrorAndHasNoLibraryFunction)
{
    tagOS_S_VI_PARAM vi = Vi(1);
    vi.bMirror = 1;
    Store(vi);
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    // Marked open by hand, since no creation ran in this test and the update is meant for an open
    // node.
    OsGetNodePropByIdx(ViNode(1))->bOpen = 1;
    EXPECT_EQ(VyraVideoUpdateCameraNode(ViNode(1)), 1);
    EXPECT_TRUE(Lines().Contains("found none UpdateNodeFunc!"));
    EXPECT_TRUE(Lines().Contains("VlinkUpdateNode failed! viNode is [1]."));
}

TEST_F(OsvNodeCreatorsTest, TestPictureSmallOnNodes22And23AndTheColourBarFile)
{
    // The colour-bar picture lives under the product's data root: the fixture makes a 1080p one
    // (I420, three planes) there.
    const std::string root = vyra::test::MakeTempDir();
    const char *oldData = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text behind the pointer. Afterwards the
    // pointer is only compared with null, to tell a variable that was unset from one that was
    // empty.
    const std::string saved = oldData != nullptr ? oldData : "";
    ASSERT_EQ(setenv("XDG_DATA_HOME", root.c_str(), 1), 0);
    // The path depends on the environment, so it is asked for only after the variable points to
    // the temporary directory.
    const std::string path = OsvColorBarPicturePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        // One byte of luma for each pixel and half as much again for the two colour planes:
        // 3110400 bytes. Only the luma is filled; the colour planes stay zero.
        std::vector<uint8_t> frame(1920u * 1080u * 3u / 2u);
        for (size_t x = 0; x < 1920u * 1080u; ++x) {
            // Eight bars, each 240 pixels wide, from black to white in video range: bar 0 gives
            // 16, bar 1 gives 16 + 219 / 7 = 47 and bar 7 gives 235. Multiplying before the
            // division keeps the steps even.
            frame[x] = static_cast<uint8_t>(16u + 219u * ((x % 1920u) / 240u) / 7u);
        }
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(frame.data(), 1, frame.size(), f), frame.size());
        std::fclose(f);
    }
    for (unsigned port = 17; port <= 25; ++port) {
        tagOS_S_VI_PARAM vi = Vi(port);
        vi.enBarID = 6;
        ASSERT_EQ(OSV_SetViConfig(port, &vi), 0) << port;
        // Taken anew in each round, so the setter at the top of the next one runs without the
        // lock.
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        const unsigned node = ViNode(port);
        ASSERT_EQ(VyraVideoCreateTestNode(node), 0) << port;
        tagVyraVideoComponentParam seen;
        ASSERT_TRUE(Fake::LastParam(2, &seen));
        // The small picture depends on the node index and not on the port. The full width of 1920
        // stays in the record, and 320 x 180 is passed beside it.
        const bool small = node == 22u || node == 23u;
        EXPECT_EQ(seen.test.width, 1920u);
        EXPECT_EQ(seen.test.frameRate, 25u);
        EXPECT_EQ(seen.test.pictureKind, 14u);
        EXPECT_EQ(Word(seen, 4), small ? 1u : 0u) << node;
        EXPECT_EQ(Word(seen, 5), small ? 320u : 0u) << node;
        EXPECT_EQ(Word(seen, 6), small ? 180u : 0u) << node;
        EXPECT_EQ(Word(seen, 7), OsGetViTableByPort(port)[3]);
        EXPECT_EQ(std::string(seen.test.fileName), path);
    }
    // The size is unchanged after nine creations, so the builders left the picture file at its
    // full length.
    EXPECT_EQ(std::filesystem::file_size(path), 1920u * 1080u * 3u / 2u);
    if (oldData != nullptr) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

// Only its address matters: the test compares the pointer in the record, and nothing here calls
// it.
int EngineDecRelease(unsigned, void *)
{
    return 1;
}

TEST_F(OsvNodeCreatorsTest, DecoderCreationAndUpdate)
{
    tagOS_S_VI_PARAM vi = Vi(26);
    vi.enViPortType = 2;
    vi.bDecFlag = 1;
    std::snprintf(vi.szUserParam, sizeof vi.szUserParam, "%s", "mark");
    Store(vi, 3, 7, 2, 1);
    // The engine's release goes into the record as it was registered.
    ASSERT_EQ(OS_SetDecReleaseBuffer(EngineDecRelease), 0);
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    const unsigned node = ViNode(26);
    ASSERT_EQ(VyraVideoCreateDecNode(node), 0);
    tagVyraVideoComponentParam seen;
    ASSERT_TRUE(Fake::LastParam(3, &seen));
    const tagVyraVideoVDecParam &dec = seen.vdec;
    EXPECT_EQ(dec.returnFunc, &EngineDecRelease);
    EXPECT_EQ(dec.imgNo, 526u);
    // These are the words after the first one of the record, so index w is word w + 1, as the
    // message says.
    const uint32_t head[] = {26, 1920, 1080, 25, 25, 1, 3, OsGetViTableByPort(26)[3]};
    for (size_t w = 0; w < 8; ++w) {
        EXPECT_EQ(dec.reserved4[w], head[w]) << "word " << w + 1;
    }
    EXPECT_EQ(dec.reserved40[0], 3u);
    EXPECT_EQ(dec.reserved40[1], 3u) << "colour space 7 limited to 3";
    EXPECT_EQ(dec.reserved40[2], 2u);
    EXPECT_EQ(dec.reserved40[3], 1u);
    // No separate switch is set for the mark: the text in szUserParam is enough to turn it on.
    EXPECT_EQ(dec.waterMarkEnable, 1u);
    EXPECT_STREQ(dec.waterMarkContent, "mark");
    // The update carries the picture without the colour words.
    OsGetNodePropByIdx(node)->bOpen = 1;
    ASSERT_EQ(VyraVideoUpdateDecNode(node), 0);
    ASSERT_TRUE(Fake::LastParam(3, &seen));
    EXPECT_EQ(seen.vdec.reserved4[1], 1920u);
    // The stored record still holds depth 3 and space 7, so the zeros show that the update leaves
    // these words out.
    EXPECT_EQ(seen.vdec.reserved40[0], 0u);
    EXPECT_EQ(seen.vdec.reserved40[1], 0u);
}

TEST_F(OsvNodeCreatorsTest, OutsideKindsTakeTheirLayerTypes)
{
    struct Case {
        int (*create)(unsigned);
        uint32_t layerType;
        uint32_t graphType;
        int result;
    };
    // Outside and virtual inputs have no node in the library: creation fails with its line.
    const Case cases[] = {
        {VyraVideoCreateDataAuxInNode, 4, 4, 0},
        {VyraVideoCreateScreenInNode, 5, 5, 0},
        {VyraVideoCreateExternInNode, 1, 1, 1},
    };
    const unsigned port = 67;
    for (const Case &c : cases) {
        OsvInitNodeTable();
        tagOS_S_VI_PARAM vi = Vi(port);
        // Different numbers for the fields let each one be recognised at its place in the record,
        // which differs between the two kinds checked below.
        vi.ulTaskId = 33;
        vi.ulExtra2 = 44;
        vi.ulExtra4 = 55;
        vi.stPicBaseInfo.aulWord[0] = 66;
        std::snprintf(vi.szAppName, sizeof vi.szAppName, "%s", "slides");
        Store(vi);
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        const unsigned node = ViNode(port);
        // The value 3 is none of the expected types, so the check after the call proves that the
        // builder sets the type itself, even when creation fails.
        OsGetNodePropByIdx(node)->enNodeType = 3; // whatever it was configured as
        EXPECT_EQ(c.create(node), c.result);
        EXPECT_EQ(OsGetNodePropByIdx(node)->enNodeType, c.layerType);
        tagVyraVideoComponentParam seen;
        if (c.result != 0) {
            EXPECT_FALSE(Fake::LastParam(c.graphType, &seen));
            EXPECT_TRUE(Lines().Contains("VlinkCreateNode is Failed!"));
            // Nothing was recorded for this kind, so seen is not filled and must not be read.
            continue;
        }
        ASSERT_TRUE(Fake::LastParam(c.graphType, &seen));
        EXPECT_EQ(Word(seen, 0), port);
        EXPECT_EQ(Word(seen, 2), 25u);
        if (c.layerType == 5) {
            // Task 33, the second extra word 44 and the first picture word 66 follow the size, the
            // application name starts at word 8, and the fourth extra word 55 becomes the window
            // handle.
            EXPECT_EQ(seen.appWindow.reserved12[0], 1920u);
            EXPECT_EQ(seen.appWindow.reserved12[2], 33u);
            EXPECT_EQ(seen.appWindow.reserved12[3], 44u);
            EXPECT_EQ(seen.appWindow.reserved12[4], 66u);
            EXPECT_STREQ(reinterpret_cast<const char *>(&seen.appWindow.reserved12[8]), "slides");
            EXPECT_EQ(seen.appWindow.windowHandle, 55u);
        } else {
            EXPECT_EQ(seen.thirdParty.width, 1920u);
            EXPECT_EQ(seen.thirdParty.reserved20[0], 33u);
            EXPECT_STREQ(reinterpret_cast<const char *>(&seen.thirdParty.reserved20[6]), "slides");
            // The same extra word that was the window handle of a screen input travels in the
            // reserved block here.
            EXPECT_EQ(seen.thirdParty.reserved304[1], 55u);
            EXPECT_EQ(seen.thirdParty.pullFunc, nullptr) << "no frame function configured";
        }
    }
}

int32_t g_pulled = 0;
// Ignores its argument, so the test may pass null. The counter and the 7 show that the call really
// arrived here.
int32_t PullOne(VyraVideoImgHeader *)
{
    ++g_pulled;
    return 7;
}

TEST_F(OsvNodeCreatorsTest, DataAuxFrameFunctionReachesTheLibraryWithItsType)
{
    tagOS_S_VI_PARAM vi = Vi(62);
    vi.pfnGetFrame = PullOne;
    Store(vi);
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    ASSERT_EQ(VyraVideoCreateDataAuxInNode(ViNode(62)), 0);
    tagVyraVideoComponentParam seen;
    ASSERT_TRUE(Fake::LastParam(4, &seen));
    ASSERT_NE(seen.thirdParty.pullFunc, nullptr);
    g_pulled = 0;
    // Called through the record instead of being compared by address, so the check also holds if
    // an adapter sits between the two function types.
    EXPECT_EQ(seen.thirdParty.pullFunc(nullptr), 7L);
    EXPECT_EQ(g_pulled, 1);
}

class OsvVoChnTest : public OsvNodeCreatorsTest {
protected:
    // Unlike Store, this takes no lock itself; its callers hold the configuration lock already and
    // go on using the returned pointer.
    static tagOS_S_VO_PARAM *StoreVo(unsigned port, unsigned subs)
    {
        tagOS_S_VO_PARAM vo;
        std::memset(&vo, 0, sizeof vo);
        vo.ulVoPort = port;
        vo.ulImgNo = 90;
        vo.enStatus = 4;
        vo.enMode = 9;
        vo.enPixel = 6;
        vo.ulWidth = 1920;
        vo.ulHeight = 1080;
        vo.ulFrameRate = 60;
        vo.lLayer = 3;
        vo.ulSubPicNum = subs;
        EXPECT_EQ(PortConfig::Instance().SetVoConfig(port, &vo), 0);
        tagOS_S_VO_PARAM *stored = PortConfig::Instance().GetVoNewParamByPort(port);
        // All entries are filled whatever subs says, so entries missing from the library's record
        // were left out because of the count and not because they were empty.
        for (unsigned k = 0; k < OS_MAX_SUB_IMG_NUM; ++k) {
            tagOS_S_SUB_IMG &sub = stored->astSubImg[k];
            sub.ulViPort = k;
            sub.ulSrcImg = 300 + k;
            sub.ulLayer = k;
            sub.stDstRect = {static_cast<int32_t>(k), 1, 100, 200};
            sub.bFreeze = 1;
            sub.surfaceId = 0x1000u + k;
            // Four different byte values, so that their order in the packed word can be checked.
            sub.ucReserved84 = 0x11;
            sub.bGpu = 0x22;
            sub.bMemc = 0x33;
            sub.aucReserved69[0] = 0x44;
            sub.isSmallPortraitLetterBoxing = 1;
            sub.bNeedUpdate = 1;
            sub.enProcessType = 4;
            sub.ulOldViPort = 77;
            sub.ulOldSrcImg = 78;
        }
        return stored;
    }
};

TEST_F(OsvVoChnTest, CreationRecordAndPictureDescription)
{
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    tagOS_S_VO_PARAM *vo = StoreVo(2, 41);
    vo->enColorDepth = 10;
    vo->enColorGamut = 2;
    vo->enDynamicRange = 5;
    const uint32_t tail4320 = 0xA5A5u;
    const uint32_t tail4324 = 0x5A5Au;
    // The two last words are written by byte offset, each with its own pattern, so the checks
    // below can tell which of them lands in word 6 and which in word 616.
    std::memcpy(reinterpret_cast<uint8_t *>(vo) + 4320, &tail4320, 4);
    std::memcpy(reinterpret_cast<uint8_t *>(vo) + 4324, &tail4324, 4);
    const unsigned node = VoNode(2);
    OsGetNodePropByIdx(node)->enNodeType = 16;
    const uint32_t attr[1] = {2};
    ASSERT_EQ(VyraVideoCreateVoChnNode(node, attr), 0);
    tagVyraVideoComponentParam seen;
    ASSERT_TRUE(Fake::LastParam(13, &seen));
    EXPECT_EQ(Word(seen, 0), 4u);
    EXPECT_EQ(Word(seen, 1), 2u);
    EXPECT_EQ(Word(seen, 3), 0u) << "mode 9";
    EXPECT_EQ(Word(seen, 5), 2u) << "depth 10 replaced";
    EXPECT_TRUE(Lines().Contains("not support enColorDepth[10]!"));
    EXPECT_EQ(Word(seen, 6), tail4324) << "not the colour space";
    EXPECT_EQ(Word(seen, 7), 2u);
    EXPECT_EQ(Word(seen, 8), 0u);
    EXPECT_TRUE(Lines().Contains("not support enDynamicRange[5]!"));
    EXPECT_EQ(Word(seen, 9), OsGetVoTableByPort(2)[3]);
    EXPECT_EQ(Word(seen, 10), 6u);
    EXPECT_EQ(Word(seen, 11), 60u);
    EXPECT_EQ(Word(seen, 12), 1920u);
    EXPECT_EQ(Word(seen, 13), 1080u);
    EXPECT_EQ(Word(seen, 614), 40u) << "41 named, 40 passed";
    EXPECT_EQ(Word(seen, 615), 2u);
    EXPECT_EQ(Word(seen, 616), tail4320);
    // The last entry, and the packed bytes in the library's order (84, bGpu, bMemc, 69).
    const size_t e = 14 + 39 * 15;
    EXPECT_EQ(Word(seen, e + 0), 39u);
    EXPECT_EQ(Word(seen, e + 1), 339u);
    EXPECT_EQ(Word(seen, e + 2), 1u);
    const uint8_t packed[4] = {0x11, 0x22, 0x33, 0x44};
    uint32_t expectPacked;
    // The bytes are put together by copying, so the comparison does not depend on the byte order
    // of the machine.
    std::memcpy(&expectPacked, packed, 4);
    EXPECT_EQ(Word(seen, e + 3), expectPacked);
    EXPECT_EQ(Word(seen, e + 4), 0u) << "creation leaves the letter-boxing word";
    EXPECT_EQ(Word(seen, e + 5), 39u);
    EXPECT_EQ(Word(seen, e + 8), 200u);
    EXPECT_EQ(Word(seen, e + 10), 0u) << "creation leaves bNeedUpdate";
    EXPECT_EQ(Word(seen, e + 11), 4u);
    EXPECT_EQ(Word(seen, e + 12), 0x1000u + 39u);
    EXPECT_EQ(Word(seen, e + 13), 77u);
    EXPECT_EQ(Word(seen, e + 14), 78u);
    EXPECT_EQ(Word(seen, 14 + 40 * 15), 40u) << "nothing past the fortieth entry but the count";
    const OsvNodeProp &prop = *OsGetNodePropByIdx(node);
    // Creation describes the picture in both the current and the previous record, from the first
    // entry: source 300 + 0 and input 0. The four packed bytes go into the previous record only.
    for (const OsvNodePortProp *b : {&prop.stCurProp, &prop.stPrevProp}) {
        EXPECT_EQ(b->ulWidth, 1920u);
        EXPECT_EQ(b->ulSrcImg, 300u);
        EXPECT_EQ(b->ulViPort, 0u);
        EXPECT_EQ(b->ulVoPort, 2u);
        EXPECT_EQ(b->lLayer, 3);
        EXPECT_EQ(b->aulDstRect[3], 200u);
        EXPECT_EQ(b->bFreeze, 1u);
    }
    EXPECT_EQ(prop.stPrevProp.aulSubBytes[0], 0x11u);
    EXPECT_EQ(prop.stPrevProp.aulSubBytes[3], 0x44u);
    EXPECT_EQ(prop.stCurProp.aulSubBytes[0], 0u);
}

TEST_F(OsvVoChnTest, UpdateAddsTheEntryBytesAndLeavesThePortWord)
{
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    StoreVo(2, 2);
    const unsigned node = VoNode(2);
    OsGetNodePropByIdx(node)->enNodeType = 16;
    OsGetNodePropByIdx(node)->bOpen = 1;
    const uint32_t attr[1] = {2};
    ASSERT_EQ(VyraVideoUpdateVoChnNode(node, attr), 0);
    tagVyraVideoComponentParam seen;
    ASSERT_TRUE(Fake::LastParam(13, &seen));
    EXPECT_EQ(Word(seen, 614), 2u);
    EXPECT_EQ(Word(seen, 615), 0u);
    // Words 4 and 10 of the first entry, letter boxing and bNeedUpdate, are set here, while
    // creation leaves both at zero.
    EXPECT_EQ(Word(seen, 14 + 4), 1u);
    EXPECT_EQ(Word(seen, 14 + 10), 1u);
    // A refused update keeps the earlier picture description.
    OsGetNodePropByIdx(node)->stCurProp.ulWidth = 5;
    Fake::Script("update13", 1);
    EXPECT_NE(VyraVideoUpdateVoChnNode(node, attr), 0);
    EXPECT_TRUE(Lines().Contains("CreateNode voNode[" + std::to_string(node) + "] fail"));
    EXPECT_EQ(OsGetNodePropByIdx(node)->stCurProp.ulWidth, 5u);
    EXPECT_EQ(VyraVideoUpdateVoChnNode(node, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("voChnNodeAttr null."));
}

TEST_F(OsvVoChnTest, OutputNodeHasNoLibraryNode)
{
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    // The lookup runs from node to port, because the configuration has to be stored for the port
    // that node 160 belongs to.
    unsigned voPort = 0;
    ASSERT_EQ(OsvGetVoByNodeIdx(160, &voPort), 0);
    StoreVo(voPort, 1);
    EXPECT_EQ(VyraVideoCreateOutputNode(160), 1);
    EXPECT_TRUE(Lines().Contains("CreateNode is Failed voNode [160]."));
    // The failed creation must not leave the node marked open, or a later update would take it for
    // an existing one.
    EXPECT_EQ(OsGetNodePropByIdx(160)->bOpen, 0u);
}

} // namespace
