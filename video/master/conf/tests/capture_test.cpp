// The capture API: the connect preconditions in their order with what each leaves behind, the
// immediate rebuild of a recreate-marked stream, the 20 ms waits for the capture semaphore that
// another thread holds, and the camera enumeration by the first byte of the camera id.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "conf_fixture.h"
#include "master_test_support.h"

namespace {

using conf_test::Barrier;
using conf_test::Cameras;
using conf_test::ConfTest;
using conf_test::MainStreamParams;
using conf_test::Views;
using video_master_test::Lines;

// Main control's rebuild of the stream stands in here: the rows check that the connect asks for an
// inner rebuild that is no update, and how a failed one is reported, on stream records that are
// not in service (main control's own rebuild is tested against its test tasks).
std::vector<uint32_t> g_reCreated;
uint32_t g_reCreateResult = 0u;
uint32_t RecordConnectReCreate(uint32_t stm, uint32_t inner, uint32_t update)
{
    EXPECT_EQ(inner, 1u);
    EXPECT_EQ(update, 0u);
    g_reCreated.push_back(stm);
    return g_reCreateResult;
}

struct ConnectCase {
    const char *name;
    uint32_t codec;
    bool encParams, h264, h265, pre, recreate;
    uint32_t inEng, stm;
    uint32_t result;
    const char *line;
    uint32_t connected; // bConnect left behind (stream 96)
    bool posted;
    size_t reCreates;
};

TEST_F(ConfTest, ConnectChecksItsBlocksInOrder)
{
    VideoConfSeamNeighbours().mcDealEncReCreate = RecordConnectReCreate;
    const ConnectCase cases[] = {
        {"all set", 1u, true, true, true, true, false, 3u, 96u, 0u, "JBXV_McDealEncOneStmMsg successful", 1u, true, 0u},
        {"no H.264 block", 1u, true, false, true, true, false, 3u, 96u, 1u, "Enc Stm Info JBX_V_H264_PARAMS not set!", 1u,
         false, 0u},
        {"no H.265 block", 5u, true, true, false, true, false, 3u, 96u, 1u, "Enc Stm Info JBX_V_H265_PARAMS not set!", 1u,
         false, 0u},
        {"no encoder block", 2u, false, true, true, true, false, 3u, 96u, 1u, "Enc Stm Info JBX_V_ENC_PARAMS not set!",
         1u, false, 0u},
        {"no pre-processing", 1u, true, true, true, false, false, 3u, 96u, 1u,
         "Enc Stm Info JBX_V_PRE_PROCESS_PARAMS not set!", 1u, false, 0u},
        {"recreate flag", 1u, true, true, true, true, true, 3u, 96u, 0u, "JBXV_McDealEncReCreate", 1u, false, 1u},
        {"engine 100", 1u, true, true, true, true, false, 100u, 96u, 1u,
         "inEngNo (100) exceeds the limit (VIO_E_IN_ENG_INDEX_BUTT)(100)!", 0u, false, 0u},
        {"stream 95", 1u, true, true, true, true, false, 3u, 95u, 1u,
         "Get Enc Stm Info Fail!input stmNo(95) is invalid!", 0u, false, 0u},
    };
    for (const ConnectCase &c : cases) {
        SCOPED_TRACE(c.name);
        JBXV_StmEnc_Initial(96u);
        conf_test::Inbox(TASKIDX_VCTL).Clear();
        g_reCreated.clear();
        Lines().Clear();
        JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(96u);
        enc->stEncParams.eCodecType = c.codec;
        enc->EncParamsFlag = c.encParams ? 1u : 0u;
        enc->H264ParamsFlag = c.h264 ? 1u : 0u;
        enc->H265ParamsFlag = c.h265 ? 1u : 0u;
        enc->PreParamsFlag = c.pre ? 1u : 0u;
        enc->queHandle = 0x51u;
        JBXV_StmEnc_GetStmCfgInfoPtr(96u)->bRecreateFlag = c.recreate ? 1u : 0u;
        Cameras()[3].ulEncStreamNo = 255u;

        EXPECT_EQ(JbxvCaptureConnect(c.inEng, c.stm, 1u), c.result);
        EXPECT_TRUE(Lines().Contains(c.line));
        EXPECT_EQ(enc->bConnect, c.connected);
        if (c.connected == 1u) {
            EXPECT_EQ(enc->udwCapStreamNo, 3u);
            EXPECT_EQ(enc->udwCapImgType, 215u);
        }
        EXPECT_EQ(Cameras()[3].ulEncStreamNo, c.result == 0u ? 96u : 255u);
        EXPECT_EQ(g_reCreated.size(), c.reCreates);
        EXPECT_EQ(JBXV_StmEnc_GetStmCfgInfoPtr(96u)->bRecreateFlag, 0u + (c.recreate && c.result != 0u ? 1u : 0u));
        Barrier(TASKIDX_VCTL);
        const auto got = Views(TASKIDX_VCTL, 0u);
        ASSERT_EQ(got.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(got[0].usMsgID, 0x201Cu);
            EXPECT_EQ(got[0].usSubMsgID, 96u);
            EXPECT_EQ(got[0].ulParam1, 0x51u);
            EXPECT_EQ(got[0].ulParam2, 0u);
        }
    }
    // A failed rebuild is reported; the flag is cleared all the same.
    JBXV_StmEnc_GetStmCfgInfoPtr(96u)->bRecreateFlag = 1u;
    g_reCreateResult = 7u;
    EXPECT_EQ(JbxvCaptureConnect(3u, 96u, 0u), 1u);
    g_reCreateResult = 0u;
    EXPECT_TRUE(Lines().Contains("Deal JBX_V_Encoder_SrcChange fail!"));
    EXPECT_EQ(JBXV_StmEnc_GetStmCfgInfoPtr(96u)->bRecreateFlag, 0u);

    EXPECT_EQ(JbxvCaptureDisconnect(5u, 3u), 0u);
    EXPECT_EQ(JbxvCaptureDisconnect(3u, 96u), 0u);
    EXPECT_EQ(Cameras()[3].ulEncStreamNo, 255u);
    // A camera record that cannot be found.
    VideoConfSeamNeighbours().getCameraMgnt = [](uint32_t) -> JbxvCameraMgnt * { return nullptr; };
    EXPECT_EQ(JbxvCaptureDisconnect(3u, 96u), 0x70000654u);
    VideoConfSeamNeighbours().getCameraMgnt = nullptr;
}

TEST_F(ConfTest, ParameterCallsGiveUpWhenTheCaptureSemaphoreStaysTaken)
{
    JBX_V_CAPTURE_PARAMS params{};
    params.uiWidth = 1920u;
    params.uiHeight = 1080u;
    params.words5[12 - 5] = 23u;
    params.dynamicRange = 2u;
    ASSERT_EQ(JbxvCaptureSetParams(7u, &params), 0u);
    JBX_V_CAPTURE_PARAMS_EX ex{4u};
    ASSERT_EQ(JbxvCaptureSetParamsEx(7u, &ex), 0u);
    EXPECT_EQ(Cameras()[7].bParamChanged, 1u);

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        JBXV_sm_p(&m_stJbxvMcCapSem);
        held = true;
        while (!release.load()) {
            std::this_thread::yield();
        }
        JBXV_sm_v(&m_stJbxvMcCapSem);
    });
    while (!held.load()) {
        std::this_thread::yield();
    }
    JBX_V_CAPTURE_PARAMS other{};
    other.uiWidth = 640u;
    JBX_V_CAPTURE_PARAMS out{};
    JBX_V_CAPTURE_PARAMS_EX exOut{99u};
    const JBX_V_CAPTURE_PARAMS_EX exOther{9u};
    Lines().Clear();
    EXPECT_EQ(JbxvCaptureSetParams(7u, &other), 1u);
    EXPECT_EQ(JbxvCaptureGetParams(7u, &out), 1u);
    EXPECT_EQ(JbxvCaptureSetParamsEx(7u, &exOther), 1u);
    EXPECT_EQ(JbxvCaptureGetParamsEx(7u, &exOut), 1u);
    // Two calls each, every line both traced and logged.
    EXPECT_EQ(Lines().Count("wait sem timeout error!"), 4u);
    EXPECT_EQ(Lines().Count("wait sem timeout 20ms error!"), 4u);
    EXPECT_EQ(Cameras()[7].stCapParams.uiWidth, 1920u);
    EXPECT_EQ(Cameras()[7].eAdaptMode, 4u);
    EXPECT_EQ(out.uiWidth, 0u);
    EXPECT_EQ(exOut.eAdaptMode, 99u);
    release = true;
    holder.join();
    // The count is what it was: exactly one taker at a time again.
    EXPECT_EQ(JBXV_sm_p_timeout(&m_stJbxvMcCapSem, 20u), 1);
    EXPECT_EQ(JBXV_sm_p_timeout(&m_stJbxvMcCapSem, 20u), 0);
    JBXV_sm_v(&m_stJbxvMcCapSem);

    ASSERT_EQ(JbxvCaptureGetParams(7u, &out), 0u);
    EXPECT_EQ(std::memcmp(&out, &params, sizeof out), 0);
    ASSERT_EQ(JbxvCaptureGetParamsEx(7u, &exOut), 0u);
    EXPECT_EQ(exOut.eAdaptMode, 4u);
    EXPECT_EQ(JbxvCaptureSetParams(100u, &params), 1u);
    EXPECT_EQ(JbxvCaptureSetParams(7u, nullptr), 1u);
}

TEST_F(ConfTest, CamerasAreFoundByTheFirstByteOfTheirId)
{
    for (uint32_t i = 0; i < 88u; ++i) {
        JbxvCameraMgnt &cam = Cameras()[i];
        std::snprintf(cam.szCameraName, sizeof cam.szCameraName, "%s", i < 18u ? "CAMERA" : "Virtual");
        cam.szCameraID[0] = static_cast<char>(i);
        std::snprintf(cam.szCameraID + 1, sizeof cam.szCameraID - 1, "-id-%u", i);
    }
    // The entry for index 88 lies past the 88 records searched.
    Cameras()[88].szCameraID[0] = static_cast<char>(88);
    JBX_V_CAMERA_DESC desc{};
    ASSERT_EQ(JbxvCaptureEnumCamera(17u, &desc), 0u);
    EXPECT_STREQ(desc.szCameraName, "CAMERA");
    EXPECT_EQ(desc.szCameraID[0], 17);
    EXPECT_STREQ(desc.szCameraID + 1, "-id-17");
    ASSERT_EQ(JbxvCaptureEnumCamera(18u, &desc), 0u);
    EXPECT_STREQ(desc.szCameraName, "Virtual");
    EXPECT_EQ(JbxvCaptureEnumCamera(88u, &desc), 1u);
    EXPECT_TRUE(Lines().Contains("Find camera failed! index[88]"));
    EXPECT_EQ(JbxvCaptureEnumCamera(89u, &desc), 1u);
    EXPECT_TRUE(Lines().Contains("Input index(89) is Error!"));
    EXPECT_EQ(JbxvCaptureEnumCamera(0u, nullptr), 1u);
    // An id without its terminating NUL is refused, never copied past its record.
    std::memset(Cameras()[5].szCameraID, 'x', sizeof Cameras()[5].szCameraID);
    Cameras()[5].szCameraID[0] = 5;
    EXPECT_EQ(JbxvCaptureEnumCamera(5u, &desc), 1u);
    EXPECT_TRUE(Lines().Contains("JBX_V_Capture_EnumCamera strncpy_s CamerID Fail"));
    VideoConfSeamNeighbours().getCameraCount = [] { return 88u; };
    uint32_t count = 0u;
    EXPECT_EQ(JbxvCaptureGetCameraCount(&count), 0u);
    EXPECT_EQ(count, 88u);
    EXPECT_EQ(JbxvCaptureGetCameraCount(nullptr), 1u);
}

}  // namespace
