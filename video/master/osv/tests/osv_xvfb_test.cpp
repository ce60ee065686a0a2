// The layer on this system's capture graph library against a private Xvfb: a desktop-cast input
// (port 106) and an encoder output (port 8) set through the entry points and enabled, frames of
// the screen reaching the engine's registered encoder function and going back through the
// layer's release; then the picture moved to the local preview output, drawn into the engine's
// window, and back; and at the end
// nothing of the graph left open, in the layer's node table or in the library.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "master_test_support.h"
#include "osv_frame_callbacks.h"
#include "osv_node_table.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_startup.h"
#include "osv_util.h"
#include "osv_vlink_binding.h"
#include "osv_graphic_buffer.h"
#include "screencap_test_server.h"
#include "vyra_os_file.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"
#include "vyra_video_os_callbacks.h"
#include "vyra_video_os_config.h"
#include "vyra_video_osvideo.h"

namespace {

using vyra::test::ScrXServer;
using vyra::test::WaitFor;

void *OpenBuiltLibrary(const char *)
{
    return OsDLibraryOpen(VLINK_LIBRARY);
}

// The engine's side: the records it was handed, kept until the test gives them back.
struct Engine {
    std::mutex mutex;
    std::deque<VlinkEncFrameInfo *> records;
    unsigned created = 0;
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return records.size();
    }
    // Records of an encoder node that is gone are refused but freed all the same.
    void ReturnAll(bool nodeAlive = true)
    {
        std::deque<VlinkEncFrameInfo *> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(records);
        }
        for (VlinkEncFrameInfo *r : taken) {
            const int ret = OS_EncReleaseBuffer(r->imgNo, r);
            if (nodeAlive) {
                EXPECT_EQ(ret, 0);
            }
        }
    }
};
Engine g_engine;

unsigned EngineEncOut(unsigned, unsigned, unsigned, void *record)
{
    std::lock_guard<std::mutex> lock(g_engine.mutex);
    g_engine.records.push_back(static_cast<VlinkEncFrameInfo *>(record));
    return 1;
}
unsigned EngineEncCreate(unsigned, unsigned, unsigned)
{
    std::lock_guard<std::mutex> lock(g_engine.mutex);
    ++g_engine.created;
    return 0;
}

// The engine's decoder side: the pictures the graph gave back.
struct DecEngine {
    std::mutex mutex;
    std::vector<std::pair<unsigned, void *>> returned;
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return returned.size();
    }
};
DecEngine g_dec;

int EngineDecRelease(unsigned uniqueId, void *descriptor)
{
    std::lock_guard<std::mutex> lock(g_dec.mutex);
    g_dec.returned.emplace_back(uniqueId, descriptor);
    return 1;
}

constexpr unsigned kCastPort = 106;
constexpr unsigned kEncPort = 8;
constexpr unsigned kPreviewPort = 0;
constexpr uint32_t kFps = 10;

tagOS_S_VI_PARAM Cast(uint32_t enable)
{
    tagOS_S_VI_PARAM vi;
    std::memset(&vi, 0, sizeof vi);
    vi.ulViPort = kCastPort;
    vi.bEnable = enable;
    vi.ulImgNo = 97;
    vi.stFormat.stPixel.ulWidth = 640;
    vi.stFormat.stPixel.ulHeight = 480;
    vi.stFormat.stPixel.ulFrameRate = kFps;
    return vi;
}

tagOS_S_VO_PARAM Out(unsigned port, uint32_t enable, uint32_t window = 0)
{
    tagOS_S_VO_PARAM vo;
    std::memset(&vo, 0, sizeof vo);
    vo.ulVoPort = port;
    vo.bEnable = enable;
    vo.ulImgNo = port == kPreviewPort ? 11 : 10;
    vo.ulMagicNum = 5;
    vo.ulWidth = 640;
    vo.ulHeight = 480;
    vo.ulFrameRate = kFps;
    vo.ulSubPicNum = enable != 0u ? 1u : 0u;
    vo.astSubImg[0].ulViPort = kCastPort;
    vo.astSubImg[0].ulSrcImg = 97;
    vo.astSubImg[0].stDstRect = {0, 0, 640, 480};
    vo.astSubImg[0].surfaceId = window;
    return vo;
}

unsigned OpenNodes()
{
    unsigned open = 0;
    for (unsigned n = 0; n < OSV_NODE_NUM; ++n) {
        open += OsGetNodePropByIdx(n)->bOpen != 0u ? 1u : 0u;
    }
    return open;
}

class OsvXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_engine.created = 0;
        ASSERT_TRUE(server_.Start(640, 480));
        server_.PaintPattern();
        static osv::VlinkLoader loader{OpenBuiltLibrary, OsDLibrarySym};
        osv::VlinkLoaderSeam().store(&loader);
        ASSERT_NE(osv::GetSoHandle(), nullptr) << OsDLibraryError();
        OSV_InitialLogRecord();
        video_master_test::CaptureLines();
        OsvStartupReset();
        PortConfig::Instance().Reset();
        VyraVideoCpuInfo cpu{};
        cpu.bIsMaster = 1u;
        VyraVideoVlinkSetCpuInfo(cpu);
        ASSERT_EQ(OS_InitVideoPort(1, 13), 0);
        ASSERT_EQ(OsvCheckInitStatus(), 1);
        // The engine registers after the layer's start-up emptied the block.
        ASSERT_EQ(OS_SetEncProcessBuffer(EngineEncOut), 0);
        ASSERT_EQ(OS_SetEncCreate(EngineEncCreate), 0);
    }
    void TearDown() override
    {
        g_engine.ReturnAll(false);
        OsvSetInitStatus(false);
        OsvClearFrameCallbacks();
        PortConfig::Instance().Reset();
        video_master_test::StopCapture();
    }
    static void Apply(const tagOS_S_VI_PARAM &vi, const std::vector<tagOS_S_VO_PARAM> &outs)
    {
        tagOS_S_VI_PARAM in = vi;
        ASSERT_EQ(OS_SetViConfig(kCastPort, &in), 0);
        for (tagOS_S_VO_PARAM out : outs) {
            ASSERT_EQ(OS_SetVoConfig(out.ulVoPort, &out), 0);
        }
        ASSERT_EQ(OS_EnableConfig(), 0);
    }
    ScrXServer server_;
};

TEST_F(OsvXvfbTest, DesktopCastReachesTheEncoderFunctionAndTheGraphEndsEmpty)
{
    unsigned castNode = OSV_NODE_NUM;
    unsigned encNode = OSV_NODE_NUM;
    ASSERT_EQ(OsvGetNodeIdxByVi(kCastPort, &castNode), 0);
    ASSERT_EQ(OsvGetNodeIdxByVo(kEncPort, &encNode), 0);

    Apply(Cast(1), {Out(kEncPort, 1)});
    EXPECT_EQ(OsGetNodePropByIdx(castNode)->bOpen, 1u);
    EXPECT_EQ(OsGetNodePropByIdx(encNode)->bOpen, 1u);
    ASSERT_TRUE(WaitFor([] { return g_engine.Count() >= 3; }, 30000)) << "frames at the encoder function";
    {
        std::lock_guard<std::mutex> lock(g_engine.mutex);
        const VlinkEncFrameInfo *first = g_engine.records.front();
        EXPECT_EQ(first->enNodeType, 12u);
        EXPECT_EQ(first->srcViPort, kCastPort);
        ASSERT_NE(first->buffer, nullptr);
        OsvGraphicBufferInfo info{};
        first->buffer->GetImageInfo(info);
        EXPECT_EQ(info.format, uint32_t{VLINK_FORMAT_I420});
        EXPECT_EQ(info.width, 640u);
        EXPECT_EQ(info.height, 480u);
    }
    EXPECT_EQ(g_engine.created, 1u);
    g_engine.ReturnAll();
    ASSERT_TRUE(WaitFor([] { return g_engine.Count() >= 1; }, 30000)) << "returned records keep it going";

    // The picture to the local preview instead: the encoder goes, frames stop. The preview
    // node is made for the engine's window, but a desktop input is no parent a preview can be
    // bound to (the library's bind table has no such pair): the pass logs the failed link,
    // removes the node again, commits, and leaves nothing open behind it.
    Display *d = server_.display();
    Window previewWindow = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, 0, 0x123456);
    XMapWindow(d, previewWindow);
    XSync(d, False);
    Apply(Cast(1), {Out(kEncPort, 0), Out(kPreviewPort, 1, static_cast<uint32_t>(previewWindow))});
    EXPECT_EQ(OsGetNodePropByIdx(encNode)->bOpen, 0u);
    g_engine.ReturnAll(false);
    unsigned previewNode = OSV_NODE_NUM;
    ASSERT_EQ(OsvGetNodeIdxByVo(kPreviewPort, &previewNode), 0);
    EXPECT_TRUE(video_master_test::Lines().Contains("CreateVONode end, ret[0], voNode[" + std::to_string(previewNode) +
                                                    "]."));
    EXPECT_TRUE(video_master_test::Lines().Contains("VlinkBindNode failed! childNode[" + std::to_string(previewNode) +
                                                    "], parentNode[" + std::to_string(castNode) + "]."));
    EXPECT_TRUE(video_master_test::Lines().Contains("DirectDelNode node[" + std::to_string(previewNode) +
                                                    "] end ok."));
    EXPECT_TRUE(video_master_test::Lines().Contains("------ cfg end [2] ok------"));
    EXPECT_EQ(OsGetNodePropByIdx(previewNode)->bOpen, 0u);
    EXPECT_EQ(OsGetNodePropByIdx(castNode)->bOpen, 0u) << "an input feeding nothing is closed";

    // And back.
    Apply(Cast(1), {Out(kPreviewPort, 0), Out(kEncPort, 1)});
    EXPECT_EQ(OsGetNodePropByIdx(encNode)->bOpen, 1u);
    EXPECT_EQ(OsGetNodePropByIdx(previewNode)->bOpen, 0u);
    XDestroyWindow(d, previewWindow);
    XSync(d, False);
    ASSERT_TRUE(WaitFor([] { return g_engine.Count() >= 2; }, 30000));
    g_engine.ReturnAll();

    // Everything off: no node left open in the table, none in the library.
    Apply(Cast(0), {Out(kEncPort, 0)});
    g_engine.ReturnAll(false);
    EXPECT_EQ(OpenNodes(), 0u);
    unsigned window = 1;
    EXPECT_NE(OsvVlink::VyraVideoVlinkAddFilterWindow(97, 1, &window), 0) << "no desktop node in the library";
    EXPECT_NE(OsvVlink::VyraVideoReportEncError(encNode, -1), 0) << "no encoder node in the library";
}

// A decoded picture of a decoder input (port 26) reaches the encoder of output 8 and, once the
// engine gave the encoder's record back, returns to the engine through the release it
// registered: the descriptor it handed in, once.
TEST_F(OsvXvfbTest, DecodedPictureGoesBackToTheEngineAfterTheEncoder)
{
    constexpr unsigned kDecPort = 26;
    constexpr uint32_t kDecImg = 40;
    {
        std::lock_guard<std::mutex> lock(g_dec.mutex);
        g_dec.returned.clear();
    }
    ASSERT_EQ(OS_SetDecReleaseBuffer(EngineDecRelease), 0);
    tagOS_S_VI_PARAM dec;
    std::memset(&dec, 0, sizeof dec);
    dec.ulViPort = kDecPort;
    dec.bEnable = 1;
    dec.ulImgNo = kDecImg;
    dec.stFormat.stPixel.ulWidth = 640;
    dec.stFormat.stPixel.ulHeight = 480;
    dec.stFormat.stPixel.ulFrameRate = kFps;
    tagOS_S_VO_PARAM enc = Out(kEncPort, 1);
    enc.astSubImg[0].ulViPort = kDecPort;
    enc.astSubImg[0].ulSrcImg = kDecImg;
    ASSERT_EQ(OS_SetViConfig(kDecPort, &dec), 0);
    ASSERT_EQ(OS_SetVoConfig(kEncPort, &enc), 0);
    ASSERT_EQ(OS_EnableConfig(), 0);
    unsigned decNode = OSV_NODE_NUM;
    ASSERT_EQ(OsvGetNodeIdxByVi(kDecPort, &decNode), 0);
    ASSERT_EQ(OsGetNodePropByIdx(decNode)->bOpen, 1u);

    OsvGraphicBuffer picture(640, 480, VLINK_FORMAT_I420, false, true);
    tagOS_S_VIDEO_CODEC_IMG_INFO descriptor{};
    descriptor.imgNo = kDecImg;
    descriptor.videoFrame = &picture;
    ASSERT_EQ(OS_DecProcessBuffer(kDecImg, kDecPort, &descriptor), 0);
    ASSERT_TRUE(WaitFor([] { return g_engine.Count() >= 1; }, 30000)) << "the picture at the encoder function";
    {
        std::lock_guard<std::mutex> lock(g_engine.mutex);
        EXPECT_EQ(g_engine.records.front()->srcViPort, kDecPort);
    }
    EXPECT_EQ(g_dec.Count(), 0u) << "held by the encoder's record";
    g_engine.ReturnAll();
    ASSERT_TRUE(WaitFor([] { return g_dec.Count() >= 1; }, 30000)) << "the picture back at the engine";
    {
        std::lock_guard<std::mutex> lock(g_dec.mutex);
        ASSERT_EQ(g_dec.returned.size(), 1u);
        EXPECT_EQ(g_dec.returned[0].second, &descriptor);
    }

    // Off again: nothing left open.
    dec.bEnable = 0;
    enc = Out(kEncPort, 0);
    ASSERT_EQ(OS_SetViConfig(kDecPort, &dec), 0);
    ASSERT_EQ(OS_SetVoConfig(kEncPort, &enc), 0);
    ASSERT_EQ(OS_EnableConfig(), 0);
    g_engine.ReturnAll(false);
    EXPECT_EQ(OpenNodes(), 0u);
    EXPECT_EQ(g_dec.Count(), 1u);
}

// The local preview (output 0) draws what the graph's bind table lets feed it: not the desktop
// (above), a decoder input (port 26) it does; its picture shows in the engine's window.
TEST_F(OsvXvfbTest, PreviewDrawsADecodedPictureIntoTheEnginesWindow)
{
    constexpr unsigned kDecPort = 26;
    constexpr uint32_t kDecImg = 41;
    ASSERT_EQ(OS_SetDecReleaseBuffer(EngineDecRelease), 0);
    Display *d = server_.display();
    Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, 0, 0x123456);
    XMapWindow(d, window);
    XSync(d, False);
    tagOS_S_VI_PARAM dec;
    std::memset(&dec, 0, sizeof dec);
    dec.ulViPort = kDecPort;
    dec.bEnable = 1;
    dec.ulImgNo = kDecImg;
    dec.stFormat.stPixel.ulWidth = 640;
    dec.stFormat.stPixel.ulHeight = 480;
    dec.stFormat.stPixel.ulFrameRate = kFps;
    tagOS_S_VO_PARAM preview = Out(kPreviewPort, 1, static_cast<uint32_t>(window));
    preview.astSubImg[0].ulViPort = kDecPort;
    preview.astSubImg[0].ulSrcImg = kDecImg;
    ASSERT_EQ(OS_SetViConfig(kDecPort, &dec), 0);
    ASSERT_EQ(OS_SetVoConfig(kPreviewPort, &preview), 0);
    ASSERT_EQ(OS_EnableConfig(), 0);
    unsigned previewNode = OSV_NODE_NUM;
    ASSERT_EQ(OsvGetNodeIdxByVo(kPreviewPort, &previewNode), 0);
    EXPECT_EQ(OsGetNodePropByIdx(previewNode)->bOpen, 1u);
    EXPECT_FALSE(video_master_test::Lines().Contains("VlinkBindNode failed!"));

    // A red picture: Y 81, U 90, V 240.
    OsvGraphicBuffer picture(640, 480, VLINK_FORMAT_I420, false, true);
    OsvGraphicBufferInfo info{};
    OsvGraphicBufferAddr addr{};
    ASSERT_EQ(picture.GetImageInfo(info), 0);
    ASSERT_EQ(picture.GetImageAddr(addr), 0);
    const uint8_t value[3] = {81, 90, 240};
    for (int plane = 0; plane < 3; ++plane) {
        const uint32_t rows = plane == 0 ? info.height : info.height / 2u;
        std::memset(addr.addr[plane], value[plane], static_cast<size_t>(info.stride[plane]) * rows);
    }
    tagOS_S_VIDEO_CODEC_IMG_INFO descriptor{};
    descriptor.imgNo = kDecImg;
    descriptor.videoFrame = &picture;
    ASSERT_EQ(OS_DecProcessBuffer(kDecImg, kDecPort, &descriptor), 0);
    const auto centreIsRed = [&] {
        XSync(d, False);
        XImage *img = XGetImage(d, window, 160, 120, 1, 1, AllPlanes, ZPixmap);
        if (img == nullptr) {
            return false;
        }
        const unsigned long v = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return ((v >> 16) & 0xFF) > 200u && ((v >> 8) & 0xFF) < 60u && (v & 0xFF) < 60u;
    };
    EXPECT_TRUE(WaitFor(centreIsRed, 30000)) << "the decoded picture in the window";

    dec.bEnable = 0;
    preview = Out(kPreviewPort, 0);
    ASSERT_EQ(OS_SetViConfig(kDecPort, &dec), 0);
    ASSERT_EQ(OS_SetVoConfig(kPreviewPort, &preview), 0);
    ASSERT_EQ(OS_EnableConfig(), 0);
    EXPECT_EQ(OpenNodes(), 0u);
    XDestroyWindow(d, window);
    XSync(d, False);
}

} // namespace
