// Encoder, decoder, mouse and UVC calls against the scripted "VCTL": header placement and data
// per call, the range and type checks, status arrays and the sparse FEC log line.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "scripted_vctl.h"
#include "video_client_internal.h"
#include "vyra_test_line_log.h"
#include "vyra_video_interface.h"

using vctl_test::Bytes;
using vctl_test::Head;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Vctl;

namespace {

vyra::test::LineLog g_log;
void Tap(uint32_t, const char *text)
{
    g_log.Add(text);
}

Bytes Concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

template <typename T> Bytes Raw(const T &rec)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&rec);
    return Bytes(p, p + sizeof(T));
}

class CodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vctl::Reset();
        g_log.Clear();
        VideoCliSeamSetLogTap(Tap);
        VideoCliSeamSetTimeout(300);
        VideoCliAdoptServiceName();
    }
    void TearDown() override
    {
        VideoCliSeamSetTimeout(0);
        VideoCliSeamSetLogTap(nullptr);
        VideoCliClearServiceName();
    }
};

VyraVideoEncParam EncParam()
{
    VyraVideoEncParam p;
    std::memset(&p, 0x21, sizeof p);
    p.codecType = 1;
    return p;
}

VyraVideoEncParamEx EncParamEx()
{
    VyraVideoEncParamEx p;
    std::memset(&p, 0, sizeof p);
    p.lineBdw = 1000;
    p.FlowCtrlMode = 2;
    p.rcMode = 4;
    p.adaptMode = 4;
    return p;
}

VyraVideoDecParam DecParam()
{
    VyraVideoDecParam p;
    std::memset(&p, 0x31, sizeof p);
    p.codecType = 2;
    return p;
}

struct Row {
    const char *name;
    std::function<int()> call;
    uint16_t id;
    char form;
    uint16_t sub;
    uint32_t p1, p2;
    Bytes data;
    uint32_t replyLen;
};

uint8_t g_out[512];
uint32_t g_word;

TEST_F(CodecTest, EveryStreamCallSendsItsRequest)
{
    static const VyraVideoEncParam enc = EncParam();
    static const VyraVideoEncParamEx encEx = EncParamEx();
    static const VyraVideoDecParam dec = DecParam();
    static VyraVideoDecParamEx decEx;
    std::memset(&decEx, 0x41, sizeof decEx);
    static VyraVideoFecParam fec{0.25f, 3};
    static VyraVideoPicBaseParam area;
    std::memset(&area, 0x51, sizeof area);
    static VyraVideoMouseParam mouse;
    std::memset(&mouse, 0x61, sizeof mouse);
    static VyraVideoUvcParam uvc;
    std::memset(&uvc, 0x71, sizeof uvc);
    const std::vector<Row> rows = {
        {"EncoderCreate", [] { return VyraVideoEncoderCreate(&g_word); }, 30, 'G', 0, 0, 0, {}, 4},
        {"EncoderDelete", [] { return VyraVideoEncoderDelete(5); }, 31, 'R', 0, 5, 0, {}, 0},
        {"EncoderSetParam", [] { return VyraVideoEncoderSetParam(5, &enc); }, 32, 'R', 0, 5, 0, Raw(enc), 0},
        {"EncoderSetParamEx", [] { return VyraVideoEncoderSetParamEx(5, &encEx); }, 135, 'R', 0, 5, 0, Raw(encEx), 0},
        {"EncoderGetParam", [] { return VyraVideoEncoderGetParam(5, reinterpret_cast<VyraVideoEncParam *>(g_out)); }, 36, 'G', 0, 5, 0, {}, 72},
        {"EncoderGetParamEx", [] { return VyraVideoEncoderGetParamEx(5, reinterpret_cast<VyraVideoEncParamEx *>(g_out)); }, 136, 'G', 0, 5, 0, {}, 24},
        {"EncoderSetFecParam", [] { return VyraVideoEncoderSetFecParam(5, &fec); }, 39, 'R', 0, 5, 0, Raw(fec), 0},
        {"EncoderModifyFrameRate", [] { return VyraVideoEncoderModifyFrameRate(5, 30); }, 97, 'R', 5, 30, 0, {}, 0},
        {"EncoderForceKeyFrame", [] { return VyraVideoEncoderForceKeyFrame(5); }, 96, 'R', 0, 5, 0, {}, 0},
        {"EncoderSetQueHandle", [] { return VyraVideoEncoderSetQueHandle(5, 77); }, 35, 'R', 0, 5, 77, {}, 0},
        {"EncoderStart", [] { return VyraVideoEncoderStart(5); }, 37, 'R', 0, 5, 0, {}, 0},
        {"EncoderStop", [] { return VyraVideoEncoderStop(5); }, 38, 'R', 0, 5, 0, {}, 0},
        {"EncoderGetStatus", [] { return VyraVideoEncoderGetStatus(5, reinterpret_cast<VyraVideoEncStatus *>(g_out)); }, 90, 'G', 0, 5, 0, {}, 28},
        {"EncoderGetChrStatistics", [] { return VyraVideoEncoderGetChrStatistics(5, reinterpret_cast<VyraVideoEncChrStatistics *>(g_out)); }, 92, 'G', 0, 5, 0, {}, 128},
        {"DecoderCreate", [] { return VyraVideoDecoderCreate(&g_word); }, 40, 'G', 0, 0, 0, {}, 4},
        {"DecoderDelete", [] { return VyraVideoDecoderDelete(6); }, 41, 'R', 0, 6, 0, {}, 0},
        {"DecoderSetParam", [] { return VyraVideoDecoderSetParam(6, &dec); }, 42, 'R', 0, 6, 0, Raw(dec), 0},
        {"DecoderSetParamEx", [] { return VyraVideoDecoderSetParamEx(6, &decEx); }, 43, 'R', 0, 6, 0, Raw(decEx), 0},
        {"DecoderSetQueHandle", [] { return VyraVideoDecoderSetQueHandle(6, 78); }, 44, 'R', 0, 6, 78, {}, 0},
        {"DecoderGetParam", [] { return VyraVideoDecoderGetParam(6, reinterpret_cast<VyraVideoDecParam *>(g_out)); }, 45, 'G', 0, 6, 0, {}, 32},
        {"DecoderStart", [] { return VyraVideoDecoderStart(6); }, 46, 'R', 0, 6, 0, {}, 0},
        {"DecoderStop", [] { return VyraVideoDecoderStop(6); }, 47, 'R', 0, 6, 0, {}, 0},
        {"DecoderGetStatus", [] { return VyraVideoDecoderGetStatus(6, reinterpret_cast<VyraVideoDecStatus *>(g_out)); }, 93, 'G', 0, 6, 0, {}, 28},
        {"DecoderGetChrStatistics", [] { return VyraVideoDecoderGetChrStatistics(6, reinterpret_cast<VyraVideoDecChrStatistics *>(g_out)); }, 95, 'G', 0, 6, 0, {}, 184},
        {"DecoderSetAntiJitter", [] { return VyraVideoDecoderSetAntiJitter(6, 1); }, 103, 'R', 0, 6, 1, {}, 0},
        {"RemoteMouseOpen", [] { return VyraVideoRemoteMouseOpen(1, &g_word); }, 56, 'G', 0, 1, 0, {}, 4},
        {"RemoteMouseConnect", [] { return VyraVideoRemoteMouseConnect(3, 6); }, 59, 'R', 3, 6, 0, {}, 0},
        {"RemoteMouseSetQueHandle", [] { return VyraVideoRemoteMouseSetQueHandle(3, 79, 1); }, 58, 'R', 3, 79, 1, {}, 0},
        {"RemoteMouseStart", [] { return VyraVideoRemoteMouseStart(3); }, 60, 'R', 3, 0, 0, {}, 0},
        {"RemoteMouseStop", [] { return VyraVideoRemoteMouseStop(3); }, 61, 'R', 3, 0, 0, {}, 0},
        {"RemoteMouseClose", [] { return VyraVideoRemoteMouseClose(3); }, 62, 'R', 3, 0, 0, {}, 0},
        {"RemoteMouseSetBackgroundArea", [] { return VyraVideoRemoteMouseSetBackgroundArea(3, &area); }, 130, 'R', 0, 3, 0, Raw(area), 0},
        {"LocalMouseOpen", [] { return VyraVideoLocalMouseOpen(&g_word); }, 121, 'G', 0, 0, 0, {}, 4},
        {"LocalMouseShowEnable", [] { return VyraVideoLocalMouseShowEnable(4, 1); }, 127, 'R', 0, 4, 1, {}, 0},
        {"LocalMouseSetQueHandle", [] { return VyraVideoLocalMouseSetQueHandle(4, 80); }, 128, 'R', 4, 80, 0, {}, 0},
        {"LocalMouseSetIndependent", [] { return VyraVideoLocalMouseSetIndependent(4, 1); }, 124, 'R', 0, 4, 1, {}, 0},
        {"LocalMouseSetParam", [] { return VyraVideoLocalMouseSetParam(4, &mouse); }, 125, 'R', 0, 4, 0, Raw(mouse), 0},
        {"LocalMouseAttach", [] { return VyraVideoLocalMouseAttach(4, 9); }, 126, 'R', 0, 4, 9, {}, 0},
        {"LocalMouseStart", [] { return VyraVideoLocalMouseStart(4); }, 122, 'R', 4, 0, 0, {}, 0},
        {"LocalMouseStop", [] { return VyraVideoLocalMouseStop(4); }, 123, 'R', 4, 0, 0, {}, 0},
        {"LocalMouseClose", [] { return VyraVideoLocalMouseClose(4); }, 129, 'R', 4, 0, 0, {}, 0},
        {"UvcInit", [] { return VyraVideoUvcInit(); }, 48, 'A', 0, 0, 0, {}, 0},
        {"UvcDeinit", [] { return VyraVideoUvcDeinit(); }, 49, 'A', 0, 0, 0, {}, 0},
        {"UvcOpen", [] { return VyraVideoUvcOpen(&g_word); }, 50, 'G', 0, 0, 0, {}, 4},
        {"UvcSetStmParam", [] { return VyraVideoUvcSetStmParam(7, &uvc); }, 51, 'R', 0, 7, 0, Raw(uvc), 0},
        {"UvcSetStmParamEx", [] { return VyraVideoUvcSetStmParamEx(7, &encEx); }, 52, 'R', 0, 7, 0, Raw(encEx), 0},
        {"UvcStartStream", [] { return VyraVideoUvcStartStream(7); }, 53, 'R', 0, 7, 0, {}, 0},
        {"UvcStopStream", [] { return VyraVideoUvcStopStream(7); }, 54, 'R', 0, 7, 0, {}, 0},
        {"UvcClose", [] { return VyraVideoUvcClose(7); }, 55, 'R', 0, 7, 0, {}, 0},
        {"UvcForceKeyFrame 7", [] { return VyraVideoUvcForceKeyFrame(7); }, 131, 'R', 0, 7, 0, {}, 0},
    };
    for (const Row &r : rows) {
        Vctl::Reset();
        const Bytes record(r.replyLen, 0xC3);
        Vctl::Answer(r.id, Reply(r.id, 0, record));
        std::memset(g_out, 0, sizeof g_out);
        EXPECT_EQ(r.call(), 0) << r.name;
        ASSERT_TRUE(Vctl::WaitRequests(r.id, 1)) << r.name;
        std::vector<vctl_test::Request> got = Vctl::RequestsOf(r.id);
        ASSERT_EQ(got.size(), 1u) << r.name;
        EXPECT_EQ(got[0].msgType, r.form == 'A' ? 0u : 1u) << r.name;
        EXPECT_EQ(got[0].data, Concat(Head(r.id, r.sub, r.p1, r.p2), r.data)) << r.name;
        if (r.form == 'G' && r.replyLen > 4) {
            EXPECT_EQ(Bytes(g_out, g_out + r.replyLen), record) << r.name;
        }
    }
}

TEST_F(CodecTest, ExtendedEncoderParametersAreRangeChecked)
{
    struct Row {
        uint32_t lineBdw, flow, rc, adapt;
        int result;
    };
    const Row rows[] = {
        {64, 0, 0, 0, 0},   {50000, 2, 4, 4, 0}, {63, 0, 0, 0, 2}, {50001, 0, 0, 0, 2},
        {1000, 3, 0, 0, 2}, {1000, 0, 5, 0, 2},  {1000, 0, 0, 5, 2},
    };
    Vctl::Answer(135, Reply(135, 0));
    size_t sent = 0;
    for (const Row &r : rows) {
        VyraVideoEncParamEx p = EncParamEx();
        p.lineBdw = r.lineBdw;
        p.FlowCtrlMode = r.flow;
        p.rcMode = r.rc;
        p.adaptMode = r.adapt;
        EXPECT_EQ(VyraVideoEncoderSetParamEx(1, &p), r.result) << r.lineBdw << " " << r.flow << " " << r.rc;
        sent += r.result == 0 ? 1u : 0u;
        EXPECT_EQ(Vctl::RequestsOf(135).size(), sent);
    }
    EXPECT_TRUE(g_log.Contains("error encparamex param"));
    EXPECT_EQ(VyraVideoEncoderSetParamEx(1, nullptr), 2);
}

TEST_F(CodecTest, SoftwareSvcCodecsAreRefused)
{
    VyraVideoEncParam enc = EncParam();
    enc.codecType = VYRA_VIDEO_ENC_SVC_SW;
    VyraVideoDecParam dec = DecParam();
    dec.codecType = VYRA_VIDEO_DEC_SVC_SW;
    EXPECT_EQ(VyraVideoEncoderSetParam(1, &enc), 2);
    EXPECT_EQ(VyraVideoDecoderSetParam(1, &dec), 2);
    EXPECT_EQ(VyraVideoEncoderSetParam(1, nullptr), 2);
    EXPECT_EQ(VyraVideoDecoderSetParam(1, nullptr), 1);
    EXPECT_TRUE(Vctl::Requests().empty());
    EXPECT_TRUE(g_log.Contains("Do not support VYRA_VIDEO_ENC_SVC_SW type"));
    EXPECT_TRUE(g_log.Contains("VyraVideoDecoderSetParam: Do not support VYRA_VIDEO_DEC_SVC_SW type"));
}

TEST_F(CodecTest, StatusArraysGoOutAndComeBackInTheCallersArray)
{
    for (uint16_t id : {uint16_t{91}, uint16_t{94}}) {
        Vctl::Reset();
        Bytes back(128);
        for (size_t i = 0; i < back.size(); ++i) {
            back[i] = static_cast<uint8_t>(200 - i);
        }
        Vctl::Answer(id, Reply(id, 0, back));
        uint8_t arr[128];
        for (size_t i = 0; i < sizeof arr; ++i) {
            arr[i] = static_cast<uint8_t>(i);
        }
        const Bytes sentArr(arr, arr + 128);
        auto call = [id, &arr](uint32_t count, uint32_t size) {
            return id == 91 ? VyraVideoEncoderGetStatusInfos(count, reinterpret_cast<VyraVideoSpecEncStatus *>(arr), size)
                            : VyraVideoDecoderGetStatusInfos(count, reinterpret_cast<VyraVideoSpecDecStatus *>(arr), size);
        };
        EXPECT_EQ(call(4, 127), 2);
        EXPECT_EQ(call(0x08000000u, 128), 2); // count × 32 above 4 GiB is checked in 64 bits
        EXPECT_TRUE(Vctl::RequestsOf(id).empty());
        EXPECT_EQ(call(4, 128), 0);
        ASSERT_EQ(Vctl::RequestsOf(id).size(), 1u);
        EXPECT_EQ(Vctl::RequestsOf(id)[0].data, Concat(Head(id, 0, 4, 0), sentArr));
        EXPECT_EQ(Bytes(arr, arr + 128), back);
        Vctl::Answer(id, Reply(id, 0, Bytes(96, 0)));
        EXPECT_EQ(call(4, 128), 1); // a reply of another size is refused
    }
    EXPECT_EQ(VyraVideoEncoderGetStatusInfos(1, nullptr, 32), 2);
}

TEST_F(CodecTest, UvcStreamsAboveSevenAndUvcFailuresGiveTheirCodes)
{
    EXPECT_EQ(VyraVideoUvcForceKeyFrame(8), 11);
    EXPECT_TRUE(Vctl::RequestsOf(131).empty());
    Vctl::Answer(131, Reply(131, 9));
    EXPECT_EQ(VyraVideoUvcForceKeyFrame(7), 1); // the service's code is not passed on
    Vctl::Answer(50, Reply(50, 9));
    uint32_t s = 0xEE;
    EXPECT_EQ(VyraVideoUvcOpen(&s), 1);
    EXPECT_EQ(s, 0xEEu);
    Vctl::Answer(53, Reply(53, 9));
    EXPECT_EQ(VyraVideoUvcStartStream(1), 9);
    EXPECT_TRUE(g_log.Contains("[Send Msg Fail!] retVal is Invalid![0x9][0x0]"));
}

TEST_F(CodecTest, LocalMouseParametersMayBeLeftOut)
{
    Vctl::Answer(125, Reply(125, 0));
    EXPECT_EQ(VyraVideoLocalMouseSetParam(4, nullptr), 0);
    EXPECT_EQ(Vctl::RequestsOf(125)[0].data, Head(125, 0, 4, 0));
}

TEST_F(CodecTest, FecLogLineIsWrittenOncePerThousandCalls)
{
    Vctl::Answer(39, Reply(39, 0));
    VyraVideoFecParam fec{0.5f, 2};
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(VyraVideoEncoderSetFecParam(9, &fec), 0);
    }
    EXPECT_EQ(g_log.Count("VyraVideoEncoderSetFecParam Begin, encStmNo[9], lossRate[0.500000], constLostNum[2]"), 3u);
}

} // namespace
