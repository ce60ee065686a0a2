#include "video_service_boot.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "vyra_os_msg.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_msg.h"
#include "vyra_video_service.h"
#include "vyra_video_task_msg.h"

namespace projtest {
namespace realvideo {
namespace {

constexpr int kWaitMs = 60000;
// The service's own notice to main control: the background resources are ready.
constexpr uint16_t kBackgroundReady = 0x2073u;

std::thread g_service;
uint32_t g_endedBefore = 0u;
bool g_booted = false;

}  // namespace

void Boot(const std::string &cfgRoot, const std::vector<std::string> &tasks)
{
    // By default only the main control: the capability queries are its own; no stream, codec or
    // device task is needed for them.
    (void)video_master_test::WriteServiceConfig(cfgRoot, SHIPPED_VIDEO_CONFIG_DIR, tasks);
    g_endedBefore = JbxvMcSeamTaskEnded();
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return JBXV_GetVctlReadyFlag() == 1u; }, kWaitMs))
        << "the video service's main control did not start";
    g_booted = true;
}

void BootRoad(const std::string &cfgRoot, const RoadVideo &video)
{
    std::filesystem::create_directories(cfgRoot + "/video");
    {
        std::ofstream list(cfgRoot + "/video/vyra_video_codec_lib.xml");
        list << "<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><enc>";
        if (!video.encoder.empty()) {
            list << "<lib codecType=\"1\">" << video.encoder << "</lib>";
        }
        list << "</enc>";
        if (!video.decoder.empty()) {
            list << "<dec><lib codecType=\"1\">" << video.decoder << "</lib></dec>";
        }
        list << "</cpu></codecLibs>\n";
    }
    video_master_test::CaptureLines();
    // The service opens its capture graph library by name. Under the address sanitizer the
    // loader sees the sanitizer's runtime as the caller, whose search path is not the program's:
    // the library is loaded from where the build put it first, and the name finds it loaded.
    ASSERT_NE(dlopen(video.vlink.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
    Boot(cfgRoot, video.tasks);
}

void PrintLines(FILE *to)
{
    for (const std::string &l : video_master_test::Lines().Lines()) {
        std::fprintf(to, "video %s\n", l.c_str());
    }
}

void Join()
{
    if (g_service.joinable()) {
        g_service.join();
    }
    if (g_booted) {
        // Main control gives its buffers back after its loop, and the port notices it kept for a
        // client that never registered here (the server of these programs has no share-queue
        // server); the program ends after that.
        EXPECT_TRUE(vyra::test::WaitFor([] { return JbxvMcSeamTaskEnded() != g_endedBefore; }, kWaitMs));
        EXPECT_EQ(JbxvMcSeamResendCount(), 0u);
        g_booted = false;
    }
}

uint8_t AskCapability(uint32_t type)
{
    VyraVideoNorthMsgHeader header;
    std::memset(&header, 0, sizeof header);
    header.msgId = VYRA_VIDEO_MSG_GET_CAPABILITY;
    header.ulParam2 = type;
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    msg.msgType = 1u;
    msg.msgId = VYRA_VIDEO_MSG_GET_CAPABILITY;
    (void)std::snprintf(msg.sendTaskName, sizeof msg.sendTaskName, "%s", "capAsk");
    (void)std::snprintf(msg.recvProcName, sizeof msg.recvProcName, "%s", VYRA_VIDEO_PROC_NAME);
    (void)std::snprintf(msg.recvTaskName, sizeof msg.recvTaskName, "%s", "VCTL");
    msg.data = &header;
    msg.dataLen = sizeof header;
    TagMsgBlock *resp = nullptr;
    uint8_t first = 0xFFu;
    if (OsMsgSynSend(&msg, &resp, static_cast<uint32_t>(kWaitMs)) == OS_MSG_OK && resp != nullptr) {
        // The reply: the header (its result in the sub id), then the capability record.
        const auto *p = static_cast<const uint8_t *>(resp->data);
        if (p != nullptr && resp->dataLen > sizeof header) {
            VyraVideoNorthMsgHeader replyHeader;
            std::memcpy(&replyHeader, p, sizeof replyHeader);
            if (replyHeader.uwSubMsgID == 0u) {
                first = p[sizeof header];
            }
        }
        (void)OsMsgSynRespFree(resp);
    }
    return first;
}

void PostBackgroundReady()
{
    TagJbxvSmsg m;
    std::memset(&m, 0, sizeof m);
    m.ulBuffType = JBXV_BUFFER_BUTT;
    m.usMsgID = kBackgroundReady;
    const uint32_t cpu = JBXV_GetLocalCpuId();
    ASSERT_EQ(JBXV_SendMsg(cpu, TASKIDX_COMMON, cpu, TASKIDX_VCTL, m), 0);
}

}  // namespace realvideo
}  // namespace projtest
