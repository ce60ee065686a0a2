// The video service started as the system starts it: the boot reads a signed boot list, loads
// the service library by name and runs VyraVideoTaskMain. With the shipped video files the
// service reports itself up and its main control enters its loop; a start that fails before the task run prints its console line and the
// boot waits out its start time-out (through its clock seam) without a start report.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "boot_fixture.h"
#include "boot_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_log.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_task_msg.h"

namespace {

using boottest::BootEnv;
using boottest::Checks;
using boottest::RunInFreshProcess;
using boottest::WaitedEnough;
using boottest::WaitEndsClock;

// Standard output of the child goes to a file the checks read.
std::string RedirectStdout(const BootEnv &env)
{
    std::string path = env.Root() + "/stdout.txt";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)fflush(stdout);
        (void)dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    return path;
}

bool FileHas(const std::string &path, const std::string &text)
{
    return boottest::ReadFile(path).find(text) != std::string::npos;
}

void CopyShippedVideoFiles(const BootEnv &env, const char *except)
{
    std::filesystem::create_directories(env.Cfg() + "/video");
    for (const auto &f : std::filesystem::directory_iterator(SHIPPED_VIDEO_CONFIG_DIR)) {
        if (f.path().filename() != except) {
            std::filesystem::copy_file(f.path(), env.Cfg() + "/video/" + f.path().filename().string());
        }
    }
}

bool TaskExists(const char *task)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvProcName, "VIDEO");
    std::strcpy(msg.recvTaskName, task);
    msg.msgId = 0x7e57;
    return OsMsgAsynSend(&msg) == OS_MSG_OK;
}

const char kBootList[] = "VIDEO libvyra_video_master VyraVideoTaskMain 1 0\n";

bool WaitVctlReady()
{
    for (int i = 0; i < 20000; ++i) {
        if (JBXV_GetVctlReadyFlag() == 1u) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(VideoServiceBoot, ShippedFilesStartTheServiceWithItsMainControl)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        std::string out = RedirectStdout(env);
        CopyShippedVideoFiles(env, "");
        CHILD_CHECK(c, VyraOmCustUtilSetCfgPath(env.Cfg().c_str(), static_cast<uint32_t>(env.Cfg().size())) == 0u);
        env.WriteSignedList(kBootList);
        CHILD_CHECK(c, env.Boot() == 0);
        // The service reported itself up within the start wait.
        CHILD_CHECK(c, !env.LogHas("starting VIDEO overtime!", 0));
        CHILD_CHECK(c, TaskExists("COMMON"));
        CHILD_CHECK(c, TaskExists("VDM"));
        // The stream-processing tasks joined the bus.
        CHILD_CHECK(c, TaskExists("VSPC"));
        CHILD_CHECK(c, TaskExists("VSPS"));
        CHILD_CHECK(c, TaskExists("VSPR"));
        // The main control set the queue flag, initialised and entered its loop.
        CHILD_CHECK(c, WaitVctlReady());
        CHILD_CHECK(c, TaskExists("VCTL"));
        CHILD_CHECK(c, JBXVScIsInit(1) == 0);
        uint32_t status = 0u;
        CHILD_CHECK(c, VyraVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1u);
        (void)fflush(stdout);
        CHILD_CHECK(c, !FileHas(out, "VyraVideoInitAll error"));
        // The bus refuses the message-data pool on this platform; the start goes on without it.
        CHILD_CHECK(c, FileHas(out, "OsMsgMemPoolInit it fail ret[0x"));
        return c.failures;
    });
}

// The layer's sync task starts from the shipped start list, waits for the message queues and
// serves its queue: a heartbeat request of another processor is answered to the master's sync
// task, which is this one on a terminal of one processor.
TEST(VideoServiceBoot, SyncTaskStartsFromTheShippedStartList)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        (void)RedirectStdout(env);
        CopyShippedVideoFiles(env, "");
        CHILD_CHECK(c, VyraOmCustUtilSetCfgPath(env.Cfg().c_str(), static_cast<uint32_t>(env.Cfg().size())) == 0u);
        env.WriteSignedList(kBootList);
        CHILD_CHECK(c, env.Boot() == 0);
        CHILD_CHECK(c, WaitVctlReady());
        CHILD_CHECK(c, TaskExists("VLKSYNC"));
        TagJbxvSmsg req{};
        req.ulBuffType = 24u;
        req.usMsgID = 0x4031u;
        CHILD_CHECK(c, JBXV_SendMsgInSameCpu(TASKIDX_VIO, TASKIDX_VLKSYNC, &req) == 0);
        return c.failures;
    });
}

// The names of the files under a folder and its subfolders.
std::vector<std::string> FileNames(const std::string &root)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        out.push_back(it->path().filename().string());
    }
    return out;
}

bool HasFileStarting(const std::vector<std::string> &names, const std::string &prefix, const std::string &notPrefix)
{
    for (const std::string &n : names) {
        if (n.rfind(prefix, 0) == 0 && (notPrefix.empty() || n.rfind(notPrefix, 0) != 0)) {
            return true;
        }
    }
    return false;
}

// A synchronous request without data to the log service's task; 0 when answered.
uint32_t LogServiceRequest(uint32_t id)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 1;
    msg.msgId = id;
    std::strcpy(msg.recvProcName, PLOG_SERVER_PROC_NAME);
    std::strcpy(msg.recvTaskName, PLOG_SERVER_TASK_NAME);
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = OsMsgSynSend(&msg, &resp, 2000u);
    if (resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
    return ret;
}

// Booted beside the log service, as the shipped boot list has it, the service's common task
// opens its private logs "Video.log" and "VideoDot.log" (the main control's subscription to the
// services' start results is only the camera module's): the log service knows both by the
// shipped log configuration and holds them among its files.
TEST(VideoServiceBoot, PrivateLogsOpenWhenTheLogServiceRuns)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        (void)RedirectStdout(env);
        CopyShippedVideoFiles(env, "");
        std::filesystem::create_directories(env.Cfg() + "/om");
        std::filesystem::copy_file(std::string(SHIPPED_OM_CONFIG_DIR) + "/log_config.xml", env.Cfg() + "/om/log_config.xml");
        const std::string app = env.Root() + "/app";
        std::filesystem::create_directories(app);
        LogForceProperties props;
        std::memset(&props, 0, sizeof props);
        props.level = 4;
        (void)std::snprintf(props.appDataPath, sizeof props.appDataPath, "%s", app.c_str());
        CHILD_CHECK(c, VyraOmLogForceSetProperties(&props) == 0u);
        CHILD_CHECK(c, VyraOmCustUtilSetCfgPath(env.Cfg().c_str(), static_cast<uint32_t>(env.Cfg().size())) == 0u);
        env.WriteSignedList(std::string("omlog libvyra_om_log_server VyraLogTaskMain 1 0\n") + kBootList);
        CHILD_CHECK(c, env.Boot() == 0);
        CHILD_CHECK(c, WaitVctlReady());
        bool opened = false;
        for (int i = 0; i < 30000 && !opened; ++i) {
            opened = VyraVideoGetPrivateLogId(0) != 0u && VyraVideoGetPrivateLogId(1) != 0u;
            if (!opened) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        CHILD_CHECK(c, opened);
        bool files = false;
        for (int i = 0; i < 300 && opened && !files; ++i) {
            (void)VyraOmLogSaveCreateLog(VyraVideoGetPrivateLogId(0));
            (void)VyraOmLogSaveCreateLog(VyraVideoGetPrivateLogId(1));
            (void)LogServiceRequest(PLOG_MSG_CACHE_TO_FILE);
            const std::vector<std::string> names = FileNames(app);
            files = HasFileStarting(names, "Video", "VideoDot") && HasFileStarting(names, "VideoDot", "");
            if (!files) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        CHILD_CHECK(c, files);
        return c.failures;
    });
}

// What the test task SWHV (the switch) of a booted service received: one packet from VLCM.
struct SwitchInbox {
    std::mutex lock;
    std::condition_variable cond;
    bool got = false;
    JBXV_S_MESSAGE msg{};
    std::string bytes;
};
SwitchInbox &Switch()
{
    static SwitchInbox box;
    return box;
}

void *AllocSwitchBuffer(int32_t length)
{
    return length > 0 ? std::malloc(static_cast<size_t>(length)) : nullptr;
}

int ReturnSwitchBuffer(void *buffer, int32_t)
{
    std::free(buffer);
    return 0;
}

int SwitchHandler(TagMsgBlock *m)
{
    JBXV_S_MESSAGE msg{};
    if (ParseSimpleMsg(m, &msg) != 0) {
        return 1;
    }
    std::string bytes(reinterpret_cast<const char *>(msg.ulParam1), msg.ulParam2);
    (void)ReturnSwitchBuffer(reinterpret_cast<void *>(msg.ulParam1), static_cast<int32_t>(msg.ulParam2));
    std::lock_guard<std::mutex> g(Switch().lock);
    Switch().got = true;
    Switch().msg = msg;
    Switch().bytes = bytes;
    Switch().cond.notify_all();
    return 0;
}

// With the shipped files the stream tasks run beside the real main control and codec tasks: a
// packet handed to VSPS goes on through the local-stream task VLCM to the switch (a test task
// registering one channel here) as message 0x8000, byte for byte with its trailer.
TEST(VideoServiceBoot, AnEncodedPacketGoesThroughVspsAndVlcmToTheSwitch)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        (void)RedirectStdout(env);
        CopyShippedVideoFiles(env, "");
        CHILD_CHECK(c, VyraOmCustUtilSetCfgPath(env.Cfg().c_str(), static_cast<uint32_t>(env.Cfg().size())) == 0u);
        env.WriteSignedList(kBootList);
        CHILD_CHECK(c, env.Boot() == 0);
        CHILD_CHECK(c, WaitVctlReady());
        CHILD_CHECK(c, TaskExists("VSPS"));
        CHILD_CHECK(c, TaskExists("VLCM"));
        CHILD_CHECK(c, TaskExists("VRMS"));
        vyra::test::BusTask swhv("SWHV", 1024u, SwitchHandler);
        CHILD_CHECK(c, swhv.RegResult() == OS_MSG_OK);
        CHILD_CHECK(c, JBXV_WaitForVIDCTRLTaskSyn() == 1u);
        CHILD_CHECK(c, JBXV_RegistVideoToSwitchQueue("SRV0", 96u, TASKIDX_SWHV, AllocSwitchBuffer,
                                                     ReturnSwitchBuffer) == 1u);
        CHILD_CHECK(c, JbxvSendLcStm(0u, 96u, 96u) == 0u);
        // An RTP packet and the trailer VSPS's packer writes: {encoder port 0, 0, -1, frame 1}.
        std::string packet = "\x80\x60\x00\x01rtp packet of port 0";
        const uint32_t trailer[4] = {0u, 0u, 0xFFFFFFFFu, 1u};
        packet.append(reinterpret_cast<const char *>(trailer), sizeof trailer);
        void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSEE, static_cast<uint32_t>(packet.size()), __func__, __LINE__);
        CHILD_CHECK(c, buf != nullptr);
        if (buf == nullptr) {
            return c.failures;
        }
        std::memcpy(buf, packet.data(), packet.size());
        TagJbxvSmsg req{};
        req.ulWithData = 1u;
        req.ulBuffType = JBXV_BUFFER_QSEE;
        req.usMsgID = 0x6021u;
        req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
        req.ulParam2 = static_cast<uint32_t>(packet.size());
        CHILD_CHECK(c, JBXV_SendMsgInSameCpu(TASKIDX_VCODEC, TASKIDX_VSPS, &req) == 0);
        std::unique_lock<std::mutex> l(Switch().lock);
        CHILD_CHECK(c, Switch().cond.wait_for(l, std::chrono::seconds(30), [] { return Switch().got; }));
        CHILD_CHECK(c, Switch().msg.ulSenderTaskIndex == TASKIDX_VLCM);
        CHILD_CHECK(c, Switch().msg.usMsgID == 0x8000u);
        CHILD_CHECK(c, Switch().msg.usSubMsgID == 96u * 256u + 96u);
        CHILD_CHECK(c, Switch().bytes == packet);
        return c.failures;
    });
}

struct FailCase {
    const char *name;
    const char *missingFile;  // a shipped file left out
    bool longCfgPath;         // the service is given a configuration path of 260 characters
    const char *line;         // its console line
};

class VideoServiceBootFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(VideoServiceBootFails, ConsoleLineAndTheBootWaitsOut)
{
    const FailCase param = GetParam();
    RunInFreshProcess([param] {
        Checks c;
        BootEnv env;
        std::string out = RedirectStdout(env);
        CopyShippedVideoFiles(env, param.missingFile);
        std::string cfg = env.Cfg();
        if (param.longCfgPath) {
            cfg = env.Root() + "/" + std::string(259u - env.Root().size(), 'v');
            std::filesystem::create_directories(cfg);
        }
        CHILD_CHECK(c, VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())) == 0u);
        WaitedEnough() = [out, param] { return FileHas(out, param.line); };
        vyra_boot::SetStartWaitClockSeam(WaitEndsClock);
        env.WriteSignedList(kBootList);
        CHILD_CHECK(c, env.Boot() == 0);
        WaitedEnough() = nullptr;
        CHILD_CHECK(c, FileHas(out, param.line));
        CHILD_CHECK(c, env.LogHas("starting VIDEO overtime!"));
        return c.failures;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Starts, VideoServiceBootFails,
    ::testing::Values(FailCase{"NoStartList", "vyra_video_start_tasks.xml", false, "VyraVideoInitAll error"},
                      FailCase{"NoChipFile", "vyra_video_chip_cap.xml", false, "VyraVideoInitChipPortInfo error"},
                      FailCase{"ConfigPathTooLong", "", true, "InitVideoConfigPath error"}),
    [](const ::testing::TestParamInfo<FailCase> &info) { return std::string(info.param.name); });

}  // namespace
