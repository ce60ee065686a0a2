// The requests of the input/output logic as task VIO receives them over the real bus: each
// request's message (id, sender, sub id, parameters, carried record), the release of the
// record when the send fails, the engine events and the format table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "buffer_queue_internal.h"
#include "master_test_support.h"
#include "vio_fixture.h"
#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_input_engine.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vio_ports.h"
#include "vyra_video_device_info.h"
#include "vyra_video_buffer.h"

namespace {

using video_master_test::Lines;
using vio_test::Got;
using vio_test::Received;
using vio_test::VioBusTest;

enum class Carry { None, Heap, Pool };

struct Row {
    const char *name;
    std::function<int32_t()> call;
    uint16_t id;
    uint32_t sender;
    uint16_t sub;
    uintptr_t param1; // when nothing is carried
    uint32_t param2;
    uint32_t buffType;
    Carry carry;
    std::vector<uint8_t> bytes; // the carried record as task VIO must see it
    int32_t failure;
};

template <typename T>
std::vector<uint8_t> BytesOf(const T &t)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&t);
    return std::vector<uint8_t>(p, p + sizeof t);
}

template <typename T>
T Filled(uint8_t seed)
{
    T t;
    auto *p = reinterpret_cast<uint8_t *>(&t);
    for (size_t i = 0; i < sizeof t; ++i) {
        p[i] = static_cast<uint8_t>(seed + i * 7u);
    }
    return t;
}

struct Records {
    VIO_S_VI_PORT_PARAM vi = Filled<VIO_S_VI_PORT_PARAM>(1);
    VIO_S_VO_PORT_PARAM vo = Filled<VIO_S_VO_PORT_PARAM>(2);
    VIO_S_VO_MULTIPIC layout = Filled<VIO_S_VO_MULTIPIC>(3);
    VIO_S_DEC_MOVE_STATE move = Filled<VIO_S_DEC_MOVE_STATE>(4);
    uint32_t uvc[16] = {0, 0, 1, 0, 30, 1280, 720, 4000, 60, 20, 40, 0, 1, 100, 15, 2};
    VyraVideoEncParamEx ex = Filled<VyraVideoEncParamEx>(5);
    VIO_S_DYNAMIC_WALLPAPER wp{};
    VyraVideoMouseParam mouse = Filled<VyraVideoMouseParam>(6);
    VyraVideoEncParam enc = Filled<VyraVideoEncParam>(7);
    Records()
    {
        vo.udwWidth = 1920u;
        vo.udwHeight = 1080u;
        std::strcpy(wp.leftPath, "/data/wp/left.mp4");
        std::strcpy(wp.rightPath, "/data/wp/right.mp4");
    }
};

Records &Recs()
{
    static Records r;
    return r;
}

std::vector<uint8_t> Connect(uint32_t vi, uint32_t stm, uint8_t type)
{
    VIO_S_CAPTURE_CONNECT c{};
    c.udwViPort = vi;
    c.hEncHandle = stm;
    c.ucStreamType = type;
    return BytesOf(c);
}

std::vector<uint8_t> VoAsSent()
{
    VIO_S_VO_PORT_PARAM vo = Recs().vo;
    vo.ucFormat = 57u;
    return BytesOf(vo);
}

std::vector<uint8_t> UvcAsSent()
{
    VIO_S_UVC_PARAM u{};
    u.uvcStmNo = 2u;
    u.resolFormat = 31u;
    std::memcpy(u.callerParam, Recs().uvc, sizeof u.callerParam);
    return BytesOf(u);
}

std::vector<uint8_t> UvcExAsSent()
{
    VIO_S_UVC_PARAM u{};
    u.uvcStmNo = 2u;
    std::memcpy(u.extParam, &Recs().ex, sizeof u.extParam);
    return BytesOf(u);
}

uint32_t g_displayMode = 0u;
uint8_t g_displayFr = 0u;

std::vector<Row> Table()
{
    Records &r = Recs();
    const uint32_t V = TASKIDX_VCTL;
    const uint32_t S = TASKIDX_VSPC;
    return {
        {"OpenViPort", [] { return VIO_OpenViPort(5u); }, 0x4000, V, 5, 0, 0, 24, Carry::None, {}, 1},
        {"CloseViPort", [] { return VIO_CloseViPort(6u); }, 0x4001, V, 6, 0, 0, 24, Carry::None, {}, 1},
        {"OpenDecPort", [] { return VIO_OpenDecPort(7u); }, 0x4002, V, 0, 7, 0, 1, Carry::None, {}, -1},
        {"CloseDecPort", [] { return VIO_CloseDecPort(8u); }, 0x4003, V, 0, 8, 0, 1, Carry::None, {}, -1},
        {"SetViParam", [&r] { return VIO_SetViParam(9u, &r.vi); }, 0x4005, V, 9, 0, 1552, 24, Carry::Heap,
         BytesOf(r.vi), -1},
        {"SetVoParam", [&r] { return VIO_SetVoParam(2u, &r.vo); }, 0x4007, V, 2, 0, 360, 24, Carry::Heap, VoAsSent(),
         -1},
        {"SetVoSrc", [&r] { return VIO_SetVoSrc(1u, &r.layout); }, 0x4008, V, 1, 0, 2972, 24, Carry::Heap,
         BytesOf(r.layout), -1},
        {"SetCaptureConnect", [] { return VIO_SetCaptureConnect(3u, 96u, 2u); }, 0x4009, V, 0, 0, 12, 1, Carry::Pool,
         Connect(3u, 96u, 2u), -1},
        {"SetCaptureDisconnect", [] { return VIO_SetCaptureDisconnect(3u, 96u, 2u); }, 0x400a, V, 0, 0, 12, 24,
         Carry::Heap, Connect(3u, 96u, 2u), -1},
        {"SetEncStart", [] { return VIO_SetEncStart(0x1234u); }, 0x400b, S, 0, 0x1234, 0, 24, Carry::None, {}, -1},
        {"SetMouseState 1", [] { return VIO_SetMouseState(1u); }, 0x400c, S, 1, 0, 0, 24, Carry::None, {}, -1},
        {"SetMouseState 2", [] { return VIO_SetMouseState(2u); }, 0x400c, S, 0, 0, 0, 24, Carry::None, {}, -1},
        {"SetStmIn", [] { return VIO_SetStmIn(4u, 97u, 1u); }, 0x400d, S, 0, 0, 12, 24, Carry::Heap,
         Connect(4u, 97u, 1u), -1},
        {"SetDecMoveState", [&r] { return VIO_SetDecMoveState(r.move, 1u); }, 0x4012, V, 0, 0, 1, 24, Carry::Heap,
         BytesOf(r.move), 1},
        {"SetUvcInit", [] { return static_cast<int32_t>(VIO_SetUvcInit()); }, 0x4016, V, 0, 0, 0, 24, Carry::None,
         {}, 1},
        {"OpenUVCPort", [] { return static_cast<int32_t>(VIO_OpenUVCPort(2u)); }, 0x4017, V, 0, 2, 0, 24,
         Carry::None, {}, 1},
        {"SetUVCParam", [&r] { return static_cast<int32_t>(VIO_SetUVCParam(2u, r.uvc)); }, 0x4018, V, 0, 0, 112, 24,
         Carry::Heap, UvcAsSent(), 1},
        {"SetUVCParamEx", [&r] { return static_cast<int32_t>(VIO_SetUVCParamEx(2u, &r.ex)); }, 0x4019, V, 0, 0, 112,
         24, Carry::Heap, UvcExAsSent(), 1},
        {"StartUVCStm", [] { return static_cast<int32_t>(VIO_StartUVCStm(3u)); }, 0x401a, S, 0, 3, 0, 24,
         Carry::None, {}, 1},
        {"StopUVCStm", [] { return static_cast<int32_t>(VIO_StopUVCStm(3u)); }, 0x401b, S, 0, 3, 0, 24, Carry::None,
         {}, 1},
        {"CloseUVCPort", [] { return static_cast<int32_t>(VIO_CloseUVCPort(3u)); }, 0x401c, S, 0, 3, 0, 24,
         Carry::None, {}, 1},
        {"UvcReqIFrame", [] { return static_cast<int32_t>(VIO_UvcReqIFrame(3u)); }, 0x401d, S, 0, 3, 0, 24,
         Carry::None, {}, 1},
        {"SetDynamicWallpapersStm", [&r] { return VIO_SetDynamicWallpapersStm(&r.wp); }, 0x401e, V, 0, 0, 512, 24,
         Carry::Heap, BytesOf(r.wp), 1},
        {"SetDataAuxShareScreenInfo", [] { return VIO_SetDataAuxShareScreenInfo(1920u, 1080u); }, 0x4020, V, 0, 1920,
         1080, 1, Carry::None, {}, 0},
        {"LocalMouseShowEnable", [] { return VIO_LocalMouseShowEnable(200u, 1u); }, 0x4021, S, 0, 200, 1, 24,
         Carry::None, {}, 1},
        {"LocalMouseSetIndependent", [] { return VIO_LocalMouseSetIndependent(200u, 1u); }, 0x4022, S, 0, 200, 1, 24,
         Carry::None, {}, 1},
        {"LocalMouseSetParam", [&r] { return VIO_LocalMouseSetParam(200u, &r.mouse); }, 0x4023, V, 200, 0, 8, 24,
         Carry::Heap, BytesOf(r.mouse), 1},
        {"LocalMouseAttach", [] { return VIO_LocalMouseAttach(200u, 4u); }, 0x4024, S, 0, 200, 4, 24, Carry::None,
         {}, 1},
        {"LocalMouseStart", [] { return VIO_LocalMouseStart(200u); }, 0x4025, S, 0, 200, 0, 24, Carry::None, {}, 1},
        {"LocalMouseStop", [] { return VIO_LocalMouseStop(200u); }, 0x4026, S, 0, 200, 0, 24, Carry::None, {}, 1},
        {"RemoteMouseConnect", [] { return VIO_RemoteMouseConnect(201u, 40u); }, 0x4027, S, 0, 201, 40, 24,
         Carry::None, {}, 1},
        {"RemoteMouseDisconnectFromVi", [] { return VIO_RemoteMouseDisconnectFromVi(201u, 52u); }, 0x4028, S, 0, 201,
         52, 24, Carry::None, {}, 1},
        {"SetLocalMouseQueHandle", [] { return VIO_SetLocalMouseQueHandle(200u, 77u); }, 0x4029, S, 0, 77, 200, 24,
         Carry::None, {}, 1},
        {"SetOutputDisplayMode", [] { return VIO_SetOutputDisplayMode(2u, 0x13cu); }, 0x402a, S, 0, 0, 0, 24,
         Carry::None, {}, 1},
        {"DeleteMouseQueHandle", [] { return VIO_DeleteMouseQueHandle(200u, 77u); }, 0x402b, S, 0, 77, 200, 24,
         Carry::None, {}, 1},
        {"RecordEncParam",
         [&r] {
             VyraVideoRecordEncParam(98u, &r.enc);
             return 0;
         },
         0x402c, V, 98, 0, 72, 1, Carry::Pool, BytesOf(r.enc), 0},
    };
}

void ReleaseBlock(const Got &g, Carry carry)
{
    void *block = reinterpret_cast<void *>(g.msg.ulParam1);
    if (carry == Carry::Heap) {
        VIO_McMntMemFreeMem(__FILE__, __LINE__, block, 0u);
    } else if (carry == Carry::Pool) {
        (void)JBXV_ReturnBuffer_FuncLine(block, g.msg.ulParam2, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
}

class VioInterfaceTest : public VioBusTest {
protected:
    void SetUp() override
    {
        VioBusTest::SetUp();
        saved_ = VideoVioSeamOs();
        // The display mode reaches the OS layer through the logic at once.
        VideoVioSeamOs().setOutputDisplayMode = [](int mode, int fr) {
            g_displayMode = static_cast<uint32_t>(mode);
            g_displayFr = static_cast<uint8_t>(fr);
            return 0;
        };
    }
    void TearDown() override
    {
        VideoVioSeamOs() = saved_;
        VioBusTest::TearDown();
    }
    VideoVioOsSeam saved_{};
};

TEST_F(VioInterfaceTest, EveryRequestReachesTaskVioAsItsMessage)
{
    const std::vector<Row> rows = Table();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t poolBefore = vio_test::Pool1Free();
        const size_t before = Received(0).size();
        ASSERT_EQ(row.call(), 0);
        const std::vector<Got> got = Received(before + 1u);
        ASSERT_EQ(got.size(), before + 1u);
        const Got &g = got.back();
        EXPECT_EQ(g.msg.usMsgID, row.id);
        EXPECT_EQ(g.msg.ulSenderTaskIndex, row.sender);
        EXPECT_EQ(g.msg.usSubMsgID, row.sub);
        EXPECT_EQ(g.buffType, row.buffType);
        EXPECT_EQ(g.msg.ulParam2, row.param2);
        if (row.carry == Carry::None) {
            EXPECT_EQ(g.msg.ulParam1, row.param1);
        } else {
            ASSERT_NE(g.msg.ulParam1, 0u);
            const auto *p = reinterpret_cast<const uint8_t *>(g.msg.ulParam1);
            EXPECT_EQ(std::vector<uint8_t>(p, p + row.bytes.size()), row.bytes);
            EXPECT_EQ(vio_test::Pool1Free(), poolBefore - (row.carry == Carry::Pool ? 1u : 0u));
            ReleaseBlock(g, row.carry);
        }
        EXPECT_EQ(vio_test::Pool1Free(), poolBefore);
    }
    // The display mode was applied before the message went, with the frame rate's low byte.
    EXPECT_EQ(g_displayMode, 2u);
    EXPECT_EQ(g_displayFr, 0x3cu);
    EXPECT_TRUE(Lines().Contains("set wallpaper path left:left.mp4 right:right.mp4"));
}

TEST_F(VioInterfaceTest, FailedSendsReleaseTheirRecordsAndGiveTheRequestsCode)
{
    const std::vector<Row> rows = Table();
    const uint32_t poolBefore = vio_test::Pool1Free();
    vio_test::HoldAndFill();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.failure);
        EXPECT_EQ(vio_test::Pool1Free(), poolBefore);
    }
    vio_test::Release();
    // Nothing of the refused requests reached task VIO; their heap blocks are gone (LSan).
    EXPECT_TRUE(Received(0).empty());
    EXPECT_TRUE(Lines().Contains("send msg fail. uwMsgID = 16384, uwSubMsgID =5"));
}

TEST_F(VioInterfaceTest, RefusedArgumentsSendNothing)
{
    VIO_S_VO_PORT_PARAM vo = Recs().vo;
    vo.udwWidth = 1921u;
    vo.ucFormat = 9u;
    EXPECT_EQ(VIO_SetVoParam(0u, &vo), -1);
    EXPECT_EQ(vo.ucFormat, 9u);
    EXPECT_TRUE(Lines().Contains("vo pixel format is invalid, w[1921] h[1080]"));
    vo.udwWidth = 0x10000u + 1920u; // a width the 16-bit look-up would wrap onto 1920
    EXPECT_EQ(VIO_SetVoParam(0u, &vo), -1);
    EXPECT_EQ(VIO_SetStmIn(1u, 255u, 0u), -1);
    EXPECT_TRUE(Lines().Contains("encStrmNo == (VIDEO_STREAM_NO_BUTT)."));
    uint32_t uvc[16] = {0, 0, 1, 0, 30, 1281, 720};
    EXPECT_EQ(static_cast<int32_t>(VIO_SetUVCParam(1u, uvc)), -1);
    EXPECT_TRUE(Lines().Contains("uvc pixel format is invalid, uvcStmNo[1] w[1281] h[720]"));
    EXPECT_EQ(VIO_SetViParam(1u, nullptr), -1);
    EXPECT_EQ(VIO_SetVoSrc(1u, nullptr), -1);
    EXPECT_EQ(VIO_SetDynamicWallpapersStm(nullptr), 1);
    EXPECT_EQ(VIO_LocalMouseSetParam(200u, nullptr), 1);
    EXPECT_EQ(static_cast<int32_t>(VIO_SetUVCParamEx(1u, nullptr)), 1);
    EXPECT_TRUE(Lines().Contains("pstParam is NULL."));
    vio_test::Barrier();
    EXPECT_TRUE(Received(0).empty());
}

TEST_F(VioInterfaceTest, StartAndStopOfUvcWaitAfterTheSendEvenWhenItFailed)
{
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed send" : "sent");
        if (fail) {
            vio_test::HoldAndFill();
        }
        for (auto fn : {VIO_StartUVCStm, VIO_StopUVCStm}) {
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(fn(4u) != 0u, fail);
            EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
        }
        if (fail) {
            vio_test::Release();
        }
    }
}

std::mutex g_callLock;
std::vector<std::string> g_calls;

void Called(const std::string &s)
{
    std::lock_guard<std::mutex> l(g_callLock);
    g_calls.push_back(s);
}

TEST_F(VioInterfaceTest, WallpaperInputsOpenAndCloseAtOnceAndOnlyRecordTheirMessage)
{
    ASSERT_EQ(VIO_RecordMsgInit(), 0);
    VioDebugSeamResetRecord();
    ASSERT_EQ(VioLogicCtrlInit(), 0);
    ASSERT_EQ(VIO_InEngCtrlInit(), 0);
    {
        std::lock_guard<std::mutex> l(g_callLock);
        g_calls.clear();
    }
    // Both wallpaper inputs are served by the master CPU.
    VideoChipPortInfo *chip = GetChipPortInfo();
    const VideoViPortInfo saved42 = chip->viPort[42];
    const VideoViPortInfo saved43 = chip->viPort[43];
    chip->viPort[42].support = true;
    chip->viPort[42].chipOwnership = 0u;
    chip->viPort[43].support = false; // no CPU: its decoder cannot be made
    static const uint32_t stream = 29u;
    VideoVioSeamPorts().wallpaperCreate = [](const uint32_t **h, uint32_t loc, const JBX_V_DEC_START_PARAMS *p,
                                             uint32_t img) {
        Called("create " + std::to_string(loc) + " " + std::to_string(img) + " " + std::to_string(p->ulOsDecPort));
        *h = &stream;
        return 0u;
    };
    VideoVioSeamPorts().wallpaperDelete = [](const uint32_t *h) {
        Called("delete " + std::to_string(*h));
        return 0u;
    };
    EXPECT_EQ(VIO_OpenViPort(42u), 0);
    EXPECT_EQ(VIO_OpenViPort(43u), 1);
    EXPECT_EQ(VIO_CloseViPort(42u), 0);
    EXPECT_EQ(VIO_CloseViPort(43u), 1);
    const std::vector<std::string> want = {"create 0 42 54", "delete 29"};
    {
        std::lock_guard<std::mutex> l(g_callLock);
        EXPECT_EQ(g_calls, want);
    }
    EXPECT_EQ(g_stVioState.wallpaperDec[0].bUsed, 0u);
    EXPECT_EQ(g_stVioState.vi[42].bEnable, 0u);
    VideoVioSeamPorts() = VideoVioPortSeam{};
    chip->viPort[42] = saved42;
    chip->viPort[43] = saved43;
    // Each call entered its message into the record as task VIO would have.
    struct Seen {
        std::vector<std::string> msgs;
    } seen;
    VioWithMsgRecord(
        [](const VioMsgRecord *rec, void *p) {
            auto *s = static_cast<Seen *>(p);
            for (uint32_t i = 0; i < rec->sum; ++i) {
                const JBXV_S_MESSAGE &m = rec->astMsgList[i].stMsg;
                s->msgs.push_back(std::to_string(m.ulSenderTaskIndex) + " " + std::to_string(m.usMsgID) + " " +
                                  std::to_string(m.usSubMsgID) + " " + std::to_string(m.ulParam1) + " " +
                                  std::to_string(m.ulParam2));
            }
        },
        &seen);
    const std::vector<std::string> recorded = {"1 16384 42 0 0", "1 16384 43 0 0", "1 16385 42 0 0",
                                               "1 16385 43 0 0"};
    EXPECT_EQ(seen.msgs, recorded);
    EXPECT_TRUE(Lines().Contains("Open Vi Port Fail. [viport:43]"));
    EXPECT_TRUE(Lines().Contains("Clear Vi param failed!, viport:43"));
    vio_test::Barrier();
    EXPECT_TRUE(Received(0).empty());
}

TEST(VioFormatTable, FirstMatchWinsAndGapsFail)
{
    struct Case {
        uint16_t w, h;
        int32_t ret;
        uint32_t format;
    };
    const Case cases[] = {{640, 480, 0, 14},   {848, 480, 0, 18},   {1024, 576, 0, 23}, {1280, 720, 0, 31},
                          {1920, 1080, 0, 57}, {128, 96, 0, 0},     {960, 640, 0, 134}, {704, 400, 0, 123},
                          {1080, 1920, 0, 121}, {1921, 1080, -1, 77}, {0, 0, -1, 77}};
    for (const Case &c : cases) {
        uint32_t f = 77u;
        EXPECT_EQ(VIO_GetFormatByWH(c.w, c.h, &f), c.ret) << c.w << "x" << c.h;
        EXPECT_EQ(f, c.format) << c.w << "x" << c.h;
    }
    EXPECT_EQ(VIO_GetFormatByWH(640, 480, nullptr), -1);
    // Every entry round-trips to a format whose size is its own (the first of that size).
    unsigned entries = 0u;
    for (unsigned fmt = 0u; fmt < 256u; ++fmt) {
        uint16_t w = 0u;
        uint16_t h = 0u;
        if (VIO_GetWHByFormat(static_cast<uint8_t>(fmt), &w, &h) != 0) {
            EXPECT_TRUE(fmt == 122u || fmt > 134u) << fmt;
            continue;
        }
        ++entries;
        uint32_t back = 999u;
        ASSERT_EQ(VIO_GetFormatByWH(w, h, &back), 0);
        EXPECT_LE(back, fmt);
        uint16_t w2 = 0u;
        uint16_t h2 = 0u;
        ASSERT_EQ(VIO_GetWHByFormat(static_cast<uint8_t>(back), &w2, &h2), 0);
        EXPECT_EQ(w2, w);
        EXPECT_EQ(h2, h);
    }
    EXPECT_EQ(entries, 134u);
    uint16_t w = 0u;
    uint16_t h = 0u;
    EXPECT_EQ(VIO_GetWHByFormat(134u, &w, &h), 0);
    EXPECT_EQ(w, 960u);
    EXPECT_EQ(h, 640u);
    EXPECT_EQ(VIO_GetWHByFormat(122u, &w, &h), -1);
    EXPECT_EQ(VIO_GetWHByFormat(135u, &w, &h), -1);
    EXPECT_EQ(VIO_GetWHByFormat(14u, nullptr, &h), -1);
    EXPECT_EQ(VIO_GetWHByFormat(14u, &w, nullptr), -1);
}

TEST(VioSysTime, FillsTheRecordFromLocalTime)
{
    VIO_S_SYS_TIME t{};
    VIO_GetSysTimeEx(&t);
    EXPECT_GE(t.year, 2024u);
    EXPECT_GE(t.month, 1u);
    EXPECT_LE(t.month, 12u);
    EXPECT_LE(t.millisecond, 999u);
    VIO_GetSysTimeEx(nullptr);
}

TEST(VioInit, RunsTheLogicInitialisationOncePerProcess)
{
    VideoVioLogicSeam saved = VideoVioSeamLogic();
    VideoVioSeamLogic().named = [](const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; };
    video_master_test::CaptureLines();
    const int32_t first = VIO_Init();
    EXPECT_EQ(first, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(VIO_Init(), first);
    }
    EXPECT_LE(Lines().Count("----------After VioLogicCtrlInit Init------------"), 1u);
    EXPECT_EQ(g_stVioState.InitState, 1u);
    video_master_test::StopCapture();
    VideoVioSeamLogic() = saved;
}

}  // namespace
