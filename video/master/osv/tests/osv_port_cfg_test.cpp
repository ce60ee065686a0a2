// The port configuration entry points against the stand-in graph library: record layout, the
// port tables and maps, the checks run before a pass, the sub-picture order, the store's
// new/old/snapshot lifecycle, the named parameter containers, and the forward of another
// processor's ports to its configuration task on the program's real bus.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "buffer_queue_internal.h"
#include "device_info_internal.h"
#include "jbxv_data_container.h"
#include "master_test_support.h"
#include "osv_fake_vlink_access.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_util.h"
#include "osv_vlink_binding.h"
#include "video_bus_fixture.h"
#include "vyra_os_file.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_os_config.h"

namespace {

using video_master_test::Lines;

using Fake = osv_test::FakeVlink;

unsigned Get(DataContainer *c, const std::string &key)
{
    unsigned v = 0xDEADu;
    EXPECT_EQ(c->GetDataByString(key, v), 0) << key;
    return v;
}

tagOS_S_VI_PARAM Vi(unsigned port, unsigned enable = 1u)
{
    tagOS_S_VI_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.ulViPort = port;
    p.bEnable = enable;
    p.ulImgNo = 300u + port;
    p.stFormat.stPixel.ulWidth = 1920u;
    p.stFormat.stPixel.ulHeight = 1080u;
    p.stFormat.stPixel.ulFrameRate = 30u;
    p.stFormat.stPixel.enColorSpace = 7u;
    p.stFormat.stPixel.enColorDepth = 9u;
    p.stFormat.stPixel.enColorGamut = 9u;
    p.stFormat.stPixel.enDynamicRange = 9u;
    return p;
}

// A sub-picture of input port vi whose destination is w x h at (x, y).
tagOS_S_SUB_IMG Sub(unsigned vi, int w, int h, unsigned tag = 0u, int x = 0, int y = 0)
{
    tagOS_S_SUB_IMG s;
    std::memset(&s, 0, sizeof s);
    s.ulViPort = vi;
    s.ulSrcImg = tag;
    s.stDstRect = {x, y, x + w, y + h};
    return s;
}

std::vector<tagOS_S_SUB_IMG> g_noSubs;

tagOS_S_VO_PARAM Vo(unsigned port, const std::vector<tagOS_S_SUB_IMG> &subs = g_noSubs, unsigned enable = 1u)
{
    tagOS_S_VO_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.ulVoPort = port;
    p.bEnable = enable;
    p.ulImgNo = 500u + port;
    p.ulWidth = 1920u;
    p.ulHeight = 1080u;
    p.ulFrameRate = 60u;
    p.ulSubPicNum = static_cast<uint32_t>(subs.size());
    for (size_t i = 0; i < subs.size() && i < OS_MAX_SUB_IMG_NUM; ++i) {
        p.astSubImg[i] = subs[i];
    }
    return p;
}

class OsvPortCfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Fake::Handle(), nullptr);
        Fake::Reset();
        Fake::DropContainers();
        OSV_InitialLogRecord();
        PortConfig::Instance().Reset();
        VyraVideoCpuInfo cpu{};
        cpu.bIsMaster = 1u;
        OsvStoreCpuInfo(cpu);
        OsvSetTermType(3u);
        OsvSetInitStatus(true);
        video_master_test::CaptureLines();
    }
    void TearDown() override
    {
        OsvSetInitStatus(false);
        PortConfig::Instance().Reset();
        video_master_test::StopCapture();
    }
};

TEST_F(OsvPortCfgTest, RecordSizes)
{
    // The input record carries a native pointer; the rest keep the 32-bit layout.
    EXPECT_EQ(sizeof(tagOS_S_VI_PARAM), 1072u);
    EXPECT_EQ(offsetof(tagOS_S_VI_PARAM, pfnGetFrame), 792u);
    EXPECT_EQ(sizeof(tagOS_S_VO_PARAM), 4328u);
    EXPECT_EQ(sizeof(tagOS_S_SUB_IMG), 104u);
}

TEST_F(OsvPortCfgTest, PortTablesAndMaps)
{
    struct Row {
        unsigned port;
        bool vi;
        bool found;
        uint32_t kind, display, format;
    };
    const Row rows[] = {
        {0, true, true, 1, 0, 4},    {5, true, true, 1, 0, 4},   {1, true, true, 1, 1, 4},  {16, true, true, 36, 9, 4},
        {25, true, true, 2, 9, 3},   {58, true, true, 8, 9, 9},  {67, true, true, 31, 9, 4}, {71, true, true, 31, 9, 3},
        {72, true, false, 0, 0, 0},  {77, true, false, 0, 0, 0}, {78, true, true, 32, 9, 3}, {95, true, true, 7, 9, 4},
        {108, true, true, 7, 9, 3},  {109, true, false, 0, 0, 0},
        {0, false, true, 14, 0, 4},  {1, false, true, 14, 2, 4}, {6, false, true, 15, 9, 3}, {7, false, true, 36, 9, 4},
        {24, false, true, 13, 9, 3}, {46, false, true, 23, 9, 4}, {47, false, true, 23, 9, 3},
        {57, false, true, 24, 9, 3}, {58, false, false, 0, 0, 0},
    };
    for (const Row &r : rows) {
        const uint32_t *row = r.vi ? OsGetViTableByPort(r.port) : OsGetVoTableByPort(r.port);
        ASSERT_EQ(row != nullptr, r.found) << r.port << (r.vi ? " vi" : " vo");
        if (row != nullptr) {
            EXPECT_EQ(row[0], r.port);
            EXPECT_EQ(row[1], r.kind) << r.port;
            EXPECT_EQ(row[2], r.display) << r.port;
            EXPECT_EQ(row[3], r.format) << r.port;
        }
    }
    // Ports 72 to 77 have no row: port 78 follows 71, and six zero rows close the table.
    EXPECT_EQ(OsGetViTab()[72 * 4], 78u);
    for (unsigned i = 103; i < 109; ++i) {
        EXPECT_EQ(OsGetViTab()[i * 4 + 1], 0u);
    }

    struct Map {
        int (*fn)(unsigned, unsigned *);
        unsigned in;
        int result;
        unsigned out;
    };
    const Map maps[] = {
        {OsvGetNodeIdxByVi, 0, 0, 0},     {OsvGetNodeIdxByVi, 25, 0, 25},   {OsvGetNodeIdxByVi, 26, 0, 27},
        {OsvGetNodeIdxByVi, 58, 0, 60},   {OsvGetNodeIdxByVi, 66, 0, 71},   {OsvGetNodeIdxByVi, 71, 0, 77},
        {OsvGetNodeIdxByVi, 72, 1, 0},    {OsvGetNodeIdxByVi, 78, 0, 84},   {OsvGetNodeIdxByVi, 108, 0, 114},
        {OsvGetNodeIdxByVi, 109, 0, 116}, {OsvGetNodeIdxByVi, 110, 1, 0},
        {OsvGetNodeIdxByVo, 0, 0, 117},   {OsvGetNodeIdxByVo, 6, 0, 124},   {OsvGetNodeIdxByVo, 7, 0, 123},
        {OsvGetNodeIdxByVo, 8, 0, 126},   {OsvGetNodeIdxByVo, 24, 0, 143},  {OsvGetNodeIdxByVo, 57, 0, 182},
        {OsvGetNodeIdxByVo, 58, 0, 183},  {OsvGetNodeIdxByVo, 59, 1, 0},
        {OsvGetVoByNodeIdx, 117, 0, 0},   {OsvGetVoByNodeIdx, 123, 0, 7},   {OsvGetVoByNodeIdx, 125, 1, 0},
        {OsvGetVoByNodeIdx, 183, 0, 58},  {OsvGetVoByNodeIdx, 184, 1, 0},
        {OsvGetViPortByNode, 0, 0, 0},    {OsvGetViPortByNode, 26, 1, 0},   {OsvGetViPortByNode, 27, 0, 26},
        {OsvGetViPortByNode, 114, 0, 108}, {OsvGetViPortByNode, 116, 1, 0},
    };
    for (const Map &m : maps) {
        unsigned out = 0xABCu;
        EXPECT_EQ(m.fn(m.in, &out), m.result) << m.in;
        EXPECT_EQ(out, m.result == 0 ? m.out : 0xABCu) << m.in;
    }
    EXPECT_EQ(OsvGetNodeIdxByVi(1, nullptr), 1);
}

TEST_F(OsvPortCfgTest, FormatCheck)
{
    struct Case {
        uint32_t w, h, f;
        int result;
    };
    const Case cases[] = {
        {1920, 1080, 0, 1},  {100, 80, 30, 1},    {6000, 1000, 30, 1}, {1080, 1920, 60, 0}, {1920, 1080, 200, 0},
        {1920, 1080, 201, 1}, {128, 90, 1, 0},    {127, 90, 1, 1},     {5500, 3500, 1, 0},  {5501, 3500, 1, 1},
        {5500, 3501, 1, 1},  {90, 128, 1, 0},     {90, 127, 1, 1},     {3500, 5500, 1, 0},  {3501, 5500, 1, 1},
        {3500, 3500, 1, 0},  {89, 128, 1, 1},
    };
    for (const Case &c : cases) {
        BVM_VideoPixel p{};
        p.ulWidth = c.w;
        p.ulHeight = c.h;
        p.ulFrameRate = c.f;
        EXPECT_EQ(OsvCheckFmt(&p), c.result) << c.w << "x" << c.h << "@" << c.f;
    }
    EXPECT_EQ(OsvCheckFmt(nullptr), 1);
    EXPECT_TRUE(Lines().Contains("W-H-F [1920-1080-0] ERR "));
}

TEST_F(OsvPortCfgTest, LayerToPriority)
{
    struct Case {
        unsigned layer;
        int result;
        unsigned priority;
    };
    const Case cases[] = {
        {999666, 0, 0},  {0, 0, 33},      {10, 0, 43},     {11, 1, 0},      {199998, 1, 0},  {199999, 0, 43},
        {200010, 0, 54}, {200011, 1, 0},  {269998, 1, 0},  {269999, 0, 55}, {270007, 0, 63}, {270008, 1, 0},
    };
    for (const Case &c : cases) {
        unsigned p = 0xFFu;
        EXPECT_EQ(OsvConvertVoLayer2Pri(c.layer, &p), c.result) << c.layer;
        EXPECT_EQ(p, c.result == 0 ? c.priority : 0xFFu) << c.layer;
    }
    EXPECT_EQ(OsvConvertVoLayer2Pri(3, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("ConvertVoLayer2Pri input null, layer[3]."));
    EXPECT_TRUE(Lines().Contains("ConvertVoLayer2Pri fail, layer[11]."));
    EXPECT_TRUE(Lines().Contains("special proc: layer[999666] *priority[0]."));
}

TEST_F(OsvPortCfgTest, SubPicturesLargestFirstByExchange)
{
    struct Case {
        std::vector<int> areas; // w, with h = 1
        std::vector<unsigned> order;
    };
    const Case cases[] = {
        {{100, 400, 400, 900}, {3, 2, 1, 0}},
        {{400, 100, 400}, {0, 2, 1}},
        {{5, 5}, {0, 1}},
        {{1, 2, 3, 4, 5}, {4, 3, 2, 1, 0}},
    };
    for (const Case &c : cases) {
        std::vector<tagOS_S_SUB_IMG> subs;
        for (size_t i = 0; i < c.areas.size(); ++i) {
            subs.push_back(Sub(1, c.areas[i], 1, static_cast<unsigned>(i)));
        }
        tagOS_S_VO_PARAM vo = Vo(1, subs);
        SortVoParam(&vo);
        for (size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(vo.astSubImg[i].ulSrcImg, c.order[i]) << c.areas.size() << " at " << i;
        }
    }
    // Rectangles whose 32-bit area overflows keep their order by the true area.
    tagOS_S_VO_PARAM wide = Vo(1, {Sub(1, 60000, 60000, 0), Sub(1, 65535, 65535, 1)});
    SortVoParam(&wide);
    EXPECT_EQ(wide.astSubImg[0].ulSrcImg, 1u);
    // Only the first ulSubPicNum pictures take part, never more than 40.
    tagOS_S_VO_PARAM part = Vo(1, {Sub(1, 1, 1, 0), Sub(1, 9, 9, 1)});
    part.ulSubPicNum = 1;
    SortVoParam(&part);
    EXPECT_EQ(part.astSubImg[0].ulSrcImg, 0u);
    tagOS_S_VO_PARAM many = Vo(1);
    many.ulSubPicNum = 1000;
    SortVoParam(&many);
}

TEST_F(OsvPortCfgTest, InputEntryRefusals)
{
    tagOS_S_VI_PARAM vi = Vi(100);
    EXPECT_EQ(OS_SetViConfig(100, &vi), 1);
    EXPECT_TRUE(Lines().Contains("extern virtual vi port[100], cat't be configed!"));
    EXPECT_EQ(OS_SetViConfig(95, &vi), 1);
    EXPECT_TRUE(Lines().Contains("extern virtual vi port[95], cat't be configed!"));
    EXPECT_EQ(OS_SetViConfig(105, &vi), 1);
    EXPECT_TRUE(Lines().Contains("extern virtual vi port[105], cat't be configed!"));
    EXPECT_EQ(OS_SetViConfig(109, &vi), 1);
    EXPECT_TRUE(Lines().Contains("invalid Vi[109] or null param."));
    EXPECT_EQ(OS_SetViConfig(3, nullptr), 1);
    vi = Vi(3);
    vi.ulCpuId = 8;
    EXPECT_EQ(OS_SetViConfig(3, &vi), 1);
    EXPECT_TRUE(Lines().Contains("invalid ulCpuId[8]! ViPort[3]."));
    OsvSetInitStatus(false);
    vi.ulCpuId = 0;
    EXPECT_EQ(OS_SetViConfig(3, &vi), 1);
    tagOS_S_VO_PARAM vo = Vo(1);
    EXPECT_EQ(OS_SetVoConfig(1, &vo), 1);
    EXPECT_EQ(OS_EnableConfig(), 1);
    EXPECT_EQ(OS_SetOutputDisplayMode(1, 60), 1);
    EXPECT_EQ(OSV_SetOutputDisplayMode(1, 60), 1);
    EXPECT_TRUE(Lines().Contains("OSV init not ok!"));
    EXPECT_TRUE(Lines().Contains("OSV init not ok! displayMode[1], frame[60]."));
    // Nothing reached the store or the library's containers.
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    EXPECT_EQ(PortConfig::Instance().GetViNewParamByPort(3)->bEnable, 0u);
    EXPECT_EQ(Fake::Count("VyraVideoGetDataContainer"), 0u);
}

// The input port's record is completed in place, stored, and its node's container names it.
TEST_F(OsvPortCfgTest, InputStoredWithContainerKeys)
{
    struct Case {
        unsigned port;
        uint32_t termType;
        unsigned node;
        uint32_t colourSpace; // after completion
    };
    const Case cases[] = {{3, 3, 3, 2}, {3, 5, 3, 7}, {16, 5, 16, 7}, {17 + 9, 5, 27, 2}, {106, 3, 112, 2}, {72, 3, 0, 2}};
    for (const Case &c : cases) {
        OsvSetTermType(c.termType);
        tagOS_S_VI_PARAM vi = Vi(c.port);
        ASSERT_EQ(OS_SetViConfig(c.port, &vi), 0) << c.port;
        EXPECT_EQ(vi.stFormat.stPixel.enColorDepth, 2u);
        EXPECT_EQ(vi.stFormat.stPixel.enColorSpace, c.colourSpace) << c.port << " term " << c.termType;
        EXPECT_EQ(vi.stFormat.stPixel.enColorGamut, 1u);
        EXPECT_EQ(vi.stFormat.stPixel.enDynamicRange, 0u);
        DataContainer *box = Fake::Container("Node[" + std::to_string(c.node) + "]PresentParam");
        ASSERT_NE(box, nullptr) << c.port;
        EXPECT_EQ(Get(box, "imgNo"), 300u + c.port);
        EXPECT_EQ(Get(box, "portId"), c.port);
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        EXPECT_EQ(std::memcmp(PortConfig::Instance().GetViNewParamByPort(c.port), &vi, sizeof vi), 0);
    }
    // A disabled record keeps its colour fields.
    tagOS_S_VI_PARAM off = Vi(4, 0u);
    ASSERT_EQ(OS_SetViConfig(4, &off), 0);
    EXPECT_EQ(off.stFormat.stPixel.enColorDepth, 9u);
    // Without a container the port is refused and not stored.
    Fake::Script("VyraVideoGetDataContainer", 1);
    tagOS_S_VI_PARAM lost = Vi(5);
    EXPECT_EQ(OS_SetViConfig(5, &lost), 1);
    EXPECT_TRUE(Lines().Contains("dataContainer null"));
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    EXPECT_EQ(PortConfig::Instance().GetViNewParamByPort(5)->bEnable, 0u);
}

TEST_F(OsvPortCfgTest, TestPictures)
{
    const std::string expected = OsvColorBarPicturePath();
    ASSERT_NE(expected.find("/slave_data/picture/colorbar_1080p.yuv.dat"), std::string::npos);
    struct Case {
        unsigned bar;
        const char *name;
        unsigned enable;
        int result;
        const char *line;
    };
    const Case cases[] = {
        {6, "", 1, 0, "test viport[17] enable, enBarID[6]."},
        {13, "old", 1, 0, "test viport[17] enable, enBarID[13]."},
        {14, "my.yuv", 1, 0, "test viport[17] enable, normal mode."},
        {14, "", 1, 1, "test viport[17] enable, enBarID[14], but fileName is inValid! fileLen[0]"},
        {7, "my.yuv", 1, 1, "test viport[17] enable, but invalid enBarID[7]!"},
        {7, "", 0, 0, "test viport[17] disbale."},
    };
    for (const Case &c : cases) {
        Lines().Clear();
        tagOS_S_VI_PARAM vi = Vi(17, c.enable);
        vi.enBarID = c.bar;
        std::strcpy(vi.stTestPic.picFileName, c.name);
        EXPECT_EQ(OSV_SetViConfig(17, &vi), c.result) << c.bar;
        EXPECT_TRUE(Lines().Contains(c.line)) << c.line;
        if (c.result != 0) {
            EXPECT_TRUE(Lines().Contains("testImg is invalid! viPort[17]."));
        }
        if (c.bar == 6 || c.bar == 13) {
            EXPECT_EQ(std::string(vi.stTestPic.picFileName), expected);
        }
    }
}

TEST_F(OsvPortCfgTest, OutputStoredWithSurfaceKeys)
{
    // Surfaces are named over all 40 slots, not only the first ulSubPicNum.
    tagOS_S_VO_PARAM vo = Vo(2, {Sub(3, 10, 10, 40)});
    for (unsigned i = 0; i < OS_MAX_SUB_IMG_NUM; ++i) {
        vo.astSubImg[i].ulSrcImg = i % 3 == 0 ? OS_IMG_NONE : 100u + i;
        vo.astSubImg[i].isSurface = i % 2 == 0 ? 1u : 0u;
        vo.astSubImg[i].surfaceId = 0x80000000u + i;
    }
    vo.astSubImg[0].stDstRect = {0, 0, 10, 10};
    ASSERT_EQ(OS_SetVoConfig(2, &vo), 0);
    DataContainer *box = Fake::Container("Node[119]PresentParam");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Get(box, "imgNo"), 502u);
    EXPECT_EQ(Get(box, "portId"), 2u);
    std::vector<unsigned> named;
    for (unsigned i = 0; i < OS_MAX_SUB_IMG_NUM; ++i) {
        if (i % 3 != 0 && i % 2 == 0) {
            named.push_back(i);
        }
    }
    ASSERT_EQ(Get(box, "surfaceIdNum"), named.size());
    for (size_t n = 0; n < named.size(); ++n) {
        EXPECT_EQ(Get(box, "surfaceIdFor" + std::to_string(n)), 0x80000000u + named[n]);
        EXPECT_EQ(Get(box, "surfaceIdNode" + std::to_string(n)), 100u + named[n]);
    }
    EXPECT_TRUE(Lines().Contains("srcImg[102] -> winHandle[0x80000002]"));
    EXPECT_TRUE(Lines().Contains("dataContainer name=Node[119]PresentParam imgNo=502"));
    EXPECT_EQ(vo.enColorDepth, 2u);
    EXPECT_EQ(vo.enColorSpace, 2u);
    EXPECT_EQ(vo.enColorGamut, 1u);
    EXPECT_EQ(vo.enDynamicRange, 0u);
}

TEST_F(OsvPortCfgTest, SubPictureLimitsAndPrePassCheck)
{
    std::vector<tagOS_S_SUB_IMG> subs26(26, Sub(3, 10, 10));
    tagOS_S_VO_PARAM vo0 = Vo(0, subs26);
    EXPECT_EQ(OS_SetVoConfig(0, &vo0), 1);
    EXPECT_TRUE(Lines().Contains("voPort[0], param->ulSubPicNum[26] > maxSupportSubImgNum[25]!"));
    EXPECT_TRUE(Lines().Contains("SetVoConfigProc failed! Vo[0]."));
    EXPECT_TRUE(Lines().Contains("SetMasterVoConfig Vo[0] failed! ret[1]."));
    tagOS_S_VO_PARAM vo1 = Vo(1, subs26);
    EXPECT_EQ(OS_SetVoConfig(1, &vo1), 0);
    std::unique_lock<OsvConfigMutex> g(OsvGetConfigLock());
    EXPECT_EQ(PortConfig::Instance().GetVoNewParamByPort(0)->bEnable, 0u);
    EXPECT_EQ(PortConfig::Instance().GetVoNewParamByPort(1)->ulSubPicNum, 26u);
    EXPECT_EQ(OsvCheckVoParam(), 0);
    g.unlock();
    tagOS_S_VO_PARAM vo41 = Vo(1, subs26);
    vo41.ulSubPicNum = 41;
    EXPECT_EQ(OSV_SetVoConfig(1, &vo41), 0);
    g.lock();
    EXPECT_EQ(OsvCheckVoParam(), 1);
    EXPECT_TRUE(Lines().Contains("Vo[1] W-H-F[1920-1080-60] SubPicNum[41]."));
}

TEST_F(OsvPortCfgTest, PrePassCheckCases)
{
    struct Case {
        const char *name;
        unsigned port;
        std::vector<tagOS_S_SUB_IMG> subs;
        unsigned layer0; // layer of the first sub-picture
        uint32_t width;
        int result;
        bool forcedOff;
    };
    const Case cases[] = {
        {"ok", 3, {Sub(1, 5, 5)}, 0, 1920, 0, false},
        {"bad format", 3, {Sub(1, 5, 5)}, 0, 6000, 1, false},
        {"no input record", 3, {Sub(109, 5, 5)}, 0, 1920, 1, false},
        {"bad layer", 3, {Sub(1, 5, 5)}, 11, 1920, 1, false},
        {"virtual, one bad layer", 46, {Sub(1, 5, 5)}, 11, 1920, 0, true},
        {"virtual, last one", 56, {Sub(1, 5, 5)}, 11, 1920, 0, true},
        {"virtual, two", 46, {Sub(1, 5, 5), Sub(1, 4, 4)}, 11, 1920, 1, false},
        {"not virtual", 45, {Sub(1, 5, 5)}, 11, 1920, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PortConfig::Instance().Reset();
        Lines().Clear();
        tagOS_S_VO_PARAM vo = Vo(c.port, c.subs);
        vo.astSubImg[0].ulLayer = c.layer0;
        vo.ulWidth = c.width;
        ASSERT_EQ(OSV_SetVoConfig(c.port, &vo), 0);
        // A later port with a fault shows that checking went on after a forced-off port.
        tagOS_S_VO_PARAM later = Vo(57, {Sub(1, 5, 5)});
        ASSERT_EQ(OSV_SetVoConfig(57, &later), 0);
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        EXPECT_EQ(OsvCheckVoParam(), c.result);
        const tagOS_S_VO_PARAM *stored = PortConfig::Instance().GetVoNewParamByPort(c.port);
        EXPECT_EQ(stored->bEnable, c.forcedOff ? 0u : 1u);
        if (c.forcedOff) {
            EXPECT_EQ(stored->ulSubPicNum, 0u);
            EXPECT_TRUE(Lines().Contains("VIRTUAL_OUT: Vo[" + std::to_string(c.port) +
                                         "] enable, ulSubPicNum[0], but params check failed! force disbale!"));
        }
    }
    // After a forced-off virtual output the later ports are still examined.
    PortConfig::Instance().Reset();
    tagOS_S_VO_PARAM virt = Vo(50, {Sub(1, 5, 5)});
    virt.astSubImg[0].ulLayer = 11;
    ASSERT_EQ(OSV_SetVoConfig(50, &virt), 0);
    tagOS_S_VO_PARAM slow = Vo(57, {Sub(1, 5, 5)});
    slow.ulFrameRate = 0;
    ASSERT_EQ(OSV_SetVoConfig(57, &slow), 0);
    {
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        EXPECT_EQ(OsvCheckVoParam(), 1);
        EXPECT_TRUE(Lines().Contains("Vo[57] W-H-F[1920-1080-0] SubPicNum[1]."));
        EXPECT_EQ(PortConfig::Instance().GetVoNewParamByPort(50)->bEnable, 0u);
    }
    // Checking stops at the first failing port.
    PortConfig::Instance().Reset();
    tagOS_S_VO_PARAM bad = Vo(2, {Sub(1, 5, 5)});
    bad.ulFrameRate = 0;
    ASSERT_EQ(OSV_SetVoConfig(2, &bad), 0);
    tagOS_S_VO_PARAM bad2 = Vo(3, {Sub(1, 5, 5)});
    bad2.ulFrameRate = 0;
    ASSERT_EQ(OSV_SetVoConfig(3, &bad2), 0);
    Lines().Clear();
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    EXPECT_EQ(OsvCheckVoParam(), 1);
    EXPECT_TRUE(Lines().Contains("Vo[2] W-H-F[1920-1080-0] SubPicNum[1]."));
    EXPECT_FALSE(Lines().Contains("Vo[3] W-H-F"));
}

TEST_F(OsvPortCfgTest, StoreLifecycle)
{
    PortConfig &store = PortConfig::Instance();
    tagOS_S_VI_PARAM a = Vi(3);
    ASSERT_EQ(OSV_SetViConfig(3, &a), 0);
    auto imgNo = [&store](bool old) {
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        return old ? store.GetViOldParamByPort(3)->ulImgNo : store.GetViNewParamByPort(3)->ulImgNo;
    };
    EXPECT_EQ(imgNo(false), 303u);
    EXPECT_EQ(imgNo(true), 0u);
    // The first enable applies the input; a second one finds nothing to do and leaves the freeze
    // set.
    ASSERT_EQ(OS_EnableConfig(), 0);
    EXPECT_EQ(imgNo(true), 303u);
    EXPECT_TRUE(Lines().Contains("------ cfg end [1] ok------"));
    ASSERT_EQ(OS_EnableConfig(), 0);
    EXPECT_TRUE(Lines().Contains("------ same cfg [2] ------ "));
    EXPECT_EQ(store.GetCount(), 2u);
    tagOS_S_VI_PARAM b = Vi(3);
    b.ulImgNo = 777u;
    ASSERT_EQ(OSV_SetViConfig(3, &b), 0);
    EXPECT_EQ(imgNo(false), 303u);
    // The next enable takes a fresh snapshot.
    ASSERT_EQ(OS_EnableConfig(), 0);
    EXPECT_EQ(imgNo(false), 777u);
    store.UpdateParam();
    EXPECT_EQ(imgNo(true), 777u);
    EXPECT_TRUE(Lines().Contains("fresh param ok"));
    store.SetLockConfig(false);
    tagOS_S_VI_PARAM c = Vi(3);
    c.ulImgNo = 888u;
    ASSERT_EQ(OSV_SetViConfig(3, &c), 0);
    EXPECT_EQ(imgNo(false), 888u);
    EXPECT_EQ(imgNo(true), 777u);

    // Flags: one per port, out-of-range ports refused.
    store.SetViParamNew(true, 108);
    store.SetVoParamNew(true, 57);
    EXPECT_TRUE(store.IsViParamNew(108));
    EXPECT_TRUE(store.IsVoParamNew(57));
    store.SetViParamNew(true, 109);
    EXPECT_FALSE(store.IsViParamNew(109));
    EXPECT_FALSE(store.IsVoParamNew(58));
    EXPECT_TRUE(Lines().Contains("error videoPort[109]!"));
    store.UpdateParam();
    EXPECT_FALSE(store.IsViParamNew(108));
    EXPECT_FALSE(store.IsVoParamNew(57));
    store.SetNew(true);
    EXPECT_TRUE(store.IsNew());

    // Disabling closes every port and marks every input new; clear-all then applies that.
    tagOS_S_VO_PARAM vo = Vo(5, {Sub(3, 5, 5)});
    vo.enStatus = 4;
    ASSERT_EQ(OSV_SetVoConfig(5, &vo), 0);
    {
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        store.DisableAllViVo();
        EXPECT_TRUE(store.IsViParamNew(0));
        EXPECT_FALSE(store.IsVoParamNew(5));
    }
    ASSERT_EQ(OSV_ClearAllPileLink(), 0);
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    EXPECT_EQ(store.GetViNewParamByPort(3)->bEnable, 0u);
    EXPECT_EQ(store.GetViNewParamByPort(3)->ulImgNo, 888u);
    EXPECT_EQ(store.GetVoNewParamByPort(5)->bEnable, 0u);
    EXPECT_EQ(store.GetVoNewParamByPort(5)->enStatus, 0u);
    EXPECT_EQ(store.GetVoNewParamByPort(5)->ulSubPicNum, 0u);
    EXPECT_EQ(store.GetViOldParamByPort(3)->bEnable, 0u);
    EXPECT_EQ(store.GetViNewParamByPort(109), nullptr);
    EXPECT_EQ(store.GetVoOldParamByPort(58), nullptr);
    EXPECT_EQ(store.SetViConfig(109, &c), 1);
    EXPECT_EQ(store.SetVoConfig(0, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("null param!"));
}

TEST_F(OsvPortCfgTest, InputWantedOpen)
{
    tagOS_S_VI_PARAM on = Vi(7);
    tagOS_S_VI_PARAM off = Vi(8, 0u);
    ASSERT_EQ(OSV_SetViConfig(7, &on), 0);
    ASSERT_EQ(OSV_SetViConfig(8, &off), 0);
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    EXPECT_EQ(OsvIsViNeedOpen(7), 1u);
    EXPECT_TRUE(Lines().Contains("viPort[7] bEnable[1]."));
    EXPECT_EQ(OsvIsViNeedOpen(8), 0u);
    EXPECT_EQ(OsvIsViNeedOpen(109), 0u);
}

TEST_F(OsvPortCfgTest, DisplayModeGoesToTheLibrary)
{
    EXPECT_EQ(OS_SetOutputDisplayMode(2, 50), 0);
    EXPECT_EQ(Fake::Count("VyraVideoSetVoDisplayMode"), 1u);
    EXPECT_TRUE(Lines().Contains("SetOutputDisplayModeProc ok. displayMode[2], frame[50]."));
    Fake::Script("VyraVideoSetVoDisplayMode", 7);
    EXPECT_EQ(OS_SetOutputDisplayMode(2, 50), 7);
    EXPECT_TRUE(Lines().Contains("SetOutputDisplayModeProc failed! displayMode[2], frame[50]."));
    EXPECT_TRUE(Lines().Contains("enable master ViVo config failed! display Mode[2], frame[50]."));
}

// The slave processor's configuration task, standing in on the program's bus.
std::mutex g_cfgLock;
std::condition_variable g_cfgCond;
std::vector<video_master_test::Received> g_cfgSeen;
std::vector<std::vector<uint8_t>> g_cfgBytes;
int VlkscfgStandIn(TagMsgBlock *msg)
{
    video_master_test::Received r;
    std::memcpy(&r.head, msg, sizeof r.head);
    std::memset(&r.parsed, 0, sizeof r.parsed);
    r.parseResult = ParseSimpleMsg(msg, &r.parsed);
    std::vector<uint8_t> bytes;
    if (r.parsed.usMsgID != 0xA003u && r.parsed.ulParam1 != 0u) {
        const auto *p = reinterpret_cast<const uint8_t *>(r.parsed.ulParam1);
        bytes.assign(p, p + r.parsed.ulParam2);
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(r.parsed.ulParam1), JBXV_GetHeapSizeByBuffType(15u),
                                         15u, __func__, __LINE__);
    }
    std::lock_guard<std::mutex> g(g_cfgLock);
    g_cfgSeen.push_back(r);
    g_cfgBytes.push_back(std::move(bytes));
    g_cfgCond.notify_all();
    return 0;
}

size_t WaitSeen(size_t n)
{
    std::unique_lock<std::mutex> g(g_cfgLock);
    (void)g_cfgCond.wait_for(g, std::chrono::seconds(20), [n] { return g_cfgSeen.size() >= n; });
    return g_cfgSeen.size();
}

class OsvSlaveForwardTest : public video_master_test::VideoBusTest {
protected:
    void SetUp() override
    {
        VideoBusTest::SetUp();
        ASSERT_NE(Fake::Handle(), nullptr);
        Fake::Reset();
        Fake::DropContainers();
        PortConfig::Instance().Reset();
        ResetBufferQueues();
        ASSERT_EQ(InitVideoConfigPath(dir_.path()), 0);
        video_master_test::WriteText(dir_.path() + "/" + VIDEO_TERMINAL_INFO_FILE,
                                     "<t terminal=\"201\"><c isMaster=\"true\">0</c><c isMaster=\"false\">5</c></t>");
        ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
        const std::string queue = dir_.path() + "/" + JBXV_MEM_QUEUE_FILE;
        video_master_test::WriteText(queue, "<video_memmory_queue terminal=\"201\"><platform chip=\"0\">"
                                            "<item name=\"QCFG\"><a>1</a><b>15</b><c>2</c><d>8192</d><e>0</e></item>"
                                            "</platform></video_memmory_queue>");
        ASSERT_EQ(VyraVideoInitMemQueue(queue.c_str(), static_cast<uint32_t>(queue.size())), 0);
        ASSERT_EQ(JBXV_CreateQueue(), 0);
        VyraVideoCpuInfo cpu{};
        cpu.bIsMaster = 1u;
        cpu.ulMasterCpuId = 0u;
        cpu.ulLocalCpuId = 0u;
        cpu.ulSlaveCpuId = 5u;
        OsvStoreCpuInfo(cpu);
        OsvSetInitStatus(true);
        {
            std::lock_guard<std::mutex> g(g_cfgLock);
            g_cfgSeen.clear();
            g_cfgBytes.clear();
        }
    }
    void TearDown() override
    {
        OsvSetInitStatus(false);
        ResetBufferQueues();
        VideoDeviceInfoSeamReset();
        VideoBusTest::TearDown();
    }
    static uint32_t InUse() { return JBXV_GetQueueTblPtr()[15].QLength - JBXV_GetQueueTblPtr()[15].CurCount; }
    vyra::test::TempDir dir_;
};

TEST_F(OsvSlaveForwardTest, SlavePortsTravelAsTaskMessages)
{
    vyra::test::BusTask vlkscfg("VLKSCFG", 64u, VlkscfgStandIn);
    ASSERT_EQ(vlkscfg.RegResult(), OS_MSG_OK);
    tagOS_S_VI_PARAM vi = Vi(4);
    vi.ulCpuId = 5u;
    std::strcpy(vi.szDeviceName, "cam");
    const tagOS_S_VI_PARAM sent = vi;
    ASSERT_EQ(OS_SetViConfig(4, &vi), 0);
    tagOS_S_VO_PARAM vo = Vo(9, {Sub(4, 5, 5), Sub(4, 9, 9)});
    vo.ulCpuId = 5u;
    ASSERT_EQ(OS_SetVoConfig(9, &vo), 0);
    ASSERT_EQ(WaitSeen(2), 2u);
    std::lock_guard<std::mutex> g(g_cfgLock);
    struct Expect {
        uint16_t id;
        uint16_t sub;
        uint32_t len;
        const void *record;
    };
    const Expect expect[] = {{0xA001u, 4u, sizeof(tagOS_S_VI_PARAM), &sent}, {0xA002u, 9u, sizeof(tagOS_S_VO_PARAM), &vo}};
    for (size_t i = 0; i < 2; ++i) {
        const auto &r = g_cfgSeen[i];
        EXPECT_EQ(r.parseResult, 0);
        EXPECT_EQ(r.parsed.usMsgID, expect[i].id);
        EXPECT_EQ(r.parsed.usSubMsgID, expect[i].sub);
        EXPECT_EQ(r.parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VIO));
        ASSERT_EQ(r.parsed.ulParam2, expect[i].len);
        ASSERT_EQ(g_cfgBytes[i].size(), expect[i].len);
        EXPECT_EQ(std::memcmp(g_cfgBytes[i].data(), expect[i].record, expect[i].len), 0) << i;
    }
    // Forwarded records never reach this processor's store or containers; the sender's
    // buffers went back to the pool.
    EXPECT_EQ(Fake::Count("VyraVideoGetDataContainer"), 0u);
    EXPECT_EQ(InUse(), 0u);
    EXPECT_TRUE(Lines().Contains("MSC msg ok. viPort[4], usMsgID[0xa001]."));
    EXPECT_TRUE(Lines().Contains("MSC msg ok. voPort[9], usMsgID[0xa002]."));
    std::lock_guard<OsvConfigMutex> lk(OsvGetConfigLock());
    EXPECT_EQ(PortConfig::Instance().GetViNewParamByPort(4)->bEnable, 0u);
    EXPECT_EQ(PortConfig::Instance().GetVoNewParamByPort(9)->bEnable, 0u);
}

TEST_F(OsvSlaveForwardTest, FailedForwardAnswersSyncAbnormal)
{
    // No configuration task is there: the send fails and the buffer goes back to the pool.
    tagOS_S_VI_PARAM vi = Vi(4);
    vi.ulCpuId = 5u;
    EXPECT_EQ(OS_SetViConfig(4, &vi), static_cast<int>(OS_SYNC_ABNORMAL));
    EXPECT_EQ(InUse(), 0u);
    EXPECT_TRUE(Lines().Contains("MSC msg failed! set slave vi config: viPort[4], usMsgID[0xa001], slaveCpuId[0x5]"));
    tagOS_S_VO_PARAM vo = Vo(9);
    vo.ulCpuId = 5u;
    EXPECT_EQ(OS_SetVoConfig(9, &vo), static_cast<int>(OS_SYNC_ABNORMAL));
    EXPECT_EQ(InUse(), 0u);
    // A port of this processor is stored as usual.
    tagOS_S_VI_PARAM local = Vi(4);
    EXPECT_EQ(OS_SetViConfig(4, &local), 0);
    // The enable request to the slave fails and is counted; the local pass runs anyway.
    const uint32_t failedBefore = OsvGetEnableFailedCount();
    const uint32_t countBefore = PortConfig::Instance().GetCount();
    EXPECT_EQ(OS_EnableConfig(), 0);
    EXPECT_EQ(OsvGetEnableFailedCount(), failedBefore + 1u);
    EXPECT_EQ(PortConfig::Instance().GetCount(), countBefore + 1u);
    EXPECT_TRUE(Lines().Contains("request slave to enable ViVo config failed!"));
    EXPECT_TRUE(Lines().Contains("enable master ViVo config end, ret[0]."));
}

TEST_F(OsvSlaveForwardTest, EnableAsksTheSlaveFirst)
{
    vyra::test::BusTask vlkscfg("VLKSCFG", 64u, VlkscfgStandIn);
    ASSERT_EQ(vlkscfg.RegResult(), OS_MSG_OK);
    const uint16_t before = OsvGetEnableCount();
    ASSERT_EQ(OS_EnableConfig(), 0);
    ASSERT_EQ(WaitSeen(1), 1u);
    std::lock_guard<std::mutex> g(g_cfgLock);
    EXPECT_EQ(g_cfgSeen[0].parsed.usMsgID, 0xA003u);
    EXPECT_EQ(g_cfgSeen[0].parsed.usSubMsgID, static_cast<uint16_t>(before + 1u));
    EXPECT_EQ(g_cfgSeen[0].parsed.ulParam1, 0u);
    EXPECT_EQ(g_cfgSeen[0].parsed.ulParam2, 0u);
}

// A configuration type whose buffers are smaller than a record: the copy is refused, the buffer
// goes back and nothing is sent.
TEST_F(OsvSlaveForwardTest, ConfigurationBuffersTooSmall)
{
    ResetBufferQueues();
    tagOS_S_VI_PARAM vi = Vi(4);
    vi.ulCpuId = 5u;
    EXPECT_EQ(OS_SetViConfig(4, &vi), 1);
    EXPECT_TRUE(Lines().Contains("mem memcpy_s failed, ret = 1. viPort[4] heapLen[0]."));
    tagOS_S_VO_PARAM vo = Vo(9);
    vo.ulCpuId = 5u;
    EXPECT_EQ(OS_SetVoConfig(9, &vo), 1);
    EXPECT_TRUE(Lines().Contains("mem copy_s failed, ret = 1. voPort[9]."));
    EXPECT_FALSE(Lines().Contains("MSC msg begin"));
    EXPECT_EQ(Fake::Count("VyraVideoGetDataContainer"), 0u);
}

// A one-chip terminal names its own processor as the slave: its ports stay here.
TEST_F(OsvSlaveForwardTest, OneChipTerminalKeepsItsPorts)
{
    VyraVideoCpuInfo cpu{};
    cpu.bIsMaster = 1u;
    OsvStoreCpuInfo(cpu);
    tagOS_S_VI_PARAM vi = Vi(4);
    EXPECT_EQ(OS_SetViConfig(4, &vi), 0);
    EXPECT_EQ(Fake::Count("VyraVideoGetDataContainer"), 1u);
    VyraVideoCpuInfo out{};
    VyraVideoGetCpuInfo(&out);
    EXPECT_EQ(out.bInit, 1u);
}

} // namespace
