// A north request's round trip through the real client and VCTL (the service booted from a
// start list of VCTL in this program) against a bare synchronous echo of the same sizes on the
// same bus: a header-only request answered with a header, and one answered with a 1376-byte
// record.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "conf_seam.h"
#include "main_ctrl_internal.h"
#include "vyra_bench_ratio.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_interface.h"
#include "vyra_video_service.h"

namespace {

constexpr uint32_t kSlotId = 74u;
// This is the source of every reply body. SlotHandler sends ulParam1 bytes from it, so the lengths
// registered for BM_NorthRoundTrip must not exceed 1376.
std::vector<uint8_t> g_record(1376u, 0x5A);

// The request's ulParam1 doubles as the wanted body length: 0 answers with the header alone and a
// null body, 1376 with the whole record.
void SlotHandler(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t)
{
    VyraVideoNorthMsgHeader reply{};
    VideoSyncMsgResponse(msg, &reply, header->ulParam1 != 0u ? g_record.data() : nullptr, header->ulParam1);
}

int Echo(TagMsgBlock *msg)
{
    std::vector<uint8_t> out(16u + (msg->dataLen > 16u ? 0u : 0u));
    // Bytes 8 to 11 of the request carry the wanted body length, and 16 bytes are added for the
    // header. A request for 0 is answered with 16 bytes, one for 1376 with 1392; data shorter than
    // 16 bytes also gets 16.
    uint32_t want = 16u;
    if (msg->dataLen >= 16u) {
        std::memcpy(&want, static_cast<const uint8_t *>(msg->data) + 8, 4);
        want += 16u;
    }
    out.resize(want);
    (void)OsMsgSynSendResp(msg, out.data(), want);
    return 0;
}

uint32_t ConfStarted(uint32_t)
{
    return 0u;
}

// Members are destroyed in reverse order, so the configuration directory outlives both bus tasks.
// The thread is not joined here; main has to do that.
struct Service {
    std::unique_ptr<vyra::test::TempDir> cfg;
    std::unique_ptr<vyra::test::BusTask> sysctrl;
    std::unique_ptr<vyra::test::BusTask> echo;
    std::thread main;
    bool up = false;
};

Service &TheService()
{
    // The first caller boots the service and later callers share it. Both benchmarks call this
    // before their loops, so the boot is not timed.
    static Service s = [] {
        Service v;
        v.cfg = std::make_unique<vyra::test::TempDir>();
        std::string dir = v.cfg->path() + "/video";
        std::filesystem::create_directories(dir);
        for (const auto &f : std::filesystem::directory_iterator(SHIPPED_VIDEO_CONFIG_DIR)) {
            std::filesystem::copy_file(f.path(), dir + "/" + f.path().filename().string());
        }
        // Truncation replaces any shipped start list copied above. The temporary stream closes at
        // the end of the statement, so the file is complete before the service thread starts.
        std::ofstream(dir + "/vyra_video_start_tasks.xml", std::ios::trunc)
            << "<l><chip isMaster=\"true\"><tasks><task>VCTL</task></tasks></chip></l>";
        (void)VyraOmCustUtilSetCfgPath(v.cfg->path().c_str(), static_cast<uint32_t>(v.cfg->path().size()));
        (void)OsMsgInit(VYRA_VIDEO_DEFAULT_SERVICE_NAME);
        (void)OsMsgInit(OS_SYSCTRL_NAME);
        v.sysctrl = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH,
                                                          [](TagMsgBlock *) { return 0; });
        v.echo = std::make_unique<vyra::test::BusTask>("ECHO", 1024u, Echo);
        // The hook has to be in place before the service thread starts on the next line.
        VideoConfSeamTable().confStart = ConfStarted;
        v.main = std::thread([] { (void)VyraVideoTaskMain(); });
        // Polls for readiness with 30000 sleeps of 1 ms, so a boot that never completes gives up
        // after roughly 30 seconds and leaves up false.
        for (int i = 0; i < 30000 && JBXV_GetVctlReadyFlag() == 0u; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The client is initialised only if the service reported ready, because && stops at the
        // first false operand.
        v.up = JBXV_GetVctlReadyFlag() == 1u && VyraVideoInit() == VYRA_VIDEO_OK;
        // Points each table entry with this message id at SlotHandler, so the round trip ends in a
        // handler that only builds the reply.
        VyraVideoNorthEntry *t = JbxvMcNorthTable();
        for (uint32_t i = 0; i < VYRA_VIDEO_NORTH_TABLE_NUM; ++i) {
            if (t[i].msgId == kSlotId) {
                t[i].pHandler = SlotHandler;
            }
        }
        return v;
    }();
    return s;
}

void BM_NorthRoundTrip(benchmark::State &state)
{
    if (!TheService().up) {
        state.SkipWithError("service not up");
        return;
    }
    uint32_t replyLen = static_cast<uint32_t>(state.range(0));
    VyraVideoNorthMsgHeader h{};
    h.msgId = static_cast<uint16_t>(kSlotId);
    h.ulParam1 = replyLen;
    // At least one byte is allocated, though the header-only call does not use the buffer.
    std::vector<uint8_t> rsp(replyLen != 0u ? replyLen : 1u);
    for (auto _ : state) {
        int rc = replyLen != 0u ? VyraVideoSendSyncMsg(&h, nullptr, 0u, rsp.data(), replyLen)
                                : VyraVideoSendSyncMsgWithoutResponse(&h, nullptr, 0u);
        if (rc != VYRA_VIDEO_OK) {
            state.SkipWithError("request failed");
            return;
        }
    }
}
BENCHMARK(BM_NorthRoundTrip)->Arg(0)->Arg(1376)->UseRealTime();

void BM_BaselineBusEcho(benchmark::State &state)
{
    if (!TheService().up) {
        state.SkipWithError("service not up");
        return;
    }
    uint32_t replyLen = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> data(16u, 0);
    // Puts the wanted length at the offset where Echo reads it.
    std::memcpy(data.data() + 8, &replyLen, 4);
    for (auto _ : state) {
        // The block is cleared and addressed afresh on each pass, so that cost is part of the
        // baseline.
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof msg);
        std::strcpy(msg.recvProcName, VYRA_VIDEO_DEFAULT_SERVICE_NAME);
        std::strcpy(msg.recvTaskName, "ECHO");
        msg.data = data.data();
        msg.dataLen = 16u;
        TagMsgBlock *resp = nullptr;
        if (OsMsgSynSend(&msg, &resp, 5000u) != OS_MSG_OK || resp == nullptr) {
            state.SkipWithError("echo failed");
            return;
        }
        (void)OsMsgSynRespFree(resp);
    }
}
BENCHMARK(BM_BaselineBusEcho)->Arg(0)->Arg(1376)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_NorthRoundTrip/0/real_time", "BM_BaselineBusEcho/0/real_time",
                        "north header-only round trip / bus echo");
    reporter.PrintRatio("BM_NorthRoundTrip/1376/real_time", "BM_BaselineBusEcho/1376/real_time",
                        "north 1376-byte reply round trip / bus echo");
    // The service's loops end with the program's bus.
    (void)OsMsgDestroy(VYRA_VIDEO_DEFAULT_SERVICE_NAME);
    // Destroying a std::thread that is still joinable calls std::terminate. This one sits in a
    // static object, so it has to be joined before main returns, and the bus must be gone first or
    // its loop would not end.
    if (TheService().main.joinable()) {
        TheService().main.join();
    }
    // Waits, again for about 30 seconds at most, until the service's task reports that it has
    // ended.
    for (int i = 0; i < 30000 && JbxvMcSeamTaskEnded() == 0u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    benchmark::Shutdown();
    return 0;
}
