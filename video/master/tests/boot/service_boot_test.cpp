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
#include "vyra_os_queue.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_shm.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_interface.h"
#include "vyra_video_log.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_swhv.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vio.h"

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

// The task names of the shipped start list, in their order.
std::vector<std::string> ShippedStartTasks()
{
    const std::string text = boottest::ReadFile(std::string(SHIPPED_VIDEO_CONFIG_DIR) + "/vyra_video_start_tasks.xml");
    std::vector<std::string> names;
    for (size_t at = text.find("<task>"); at != std::string::npos; at = text.find("<task>", at + 1)) {
        const size_t end = text.find("</task>", at);
        if (end == std::string::npos) {
            break;
        }
        names.push_back(text.substr(at + 6, end - at - 6));
    }
    return names;
}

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
        // So did the switch and its timer task.
        CHILD_CHECK(c, TaskExists("SWHV"));
        CHILD_CHECK(c, TaskExists("SWHV_TIMER"));
        // The main control set the queue flag, initialised and entered its loop.
        CHILD_CHECK(c, WaitVctlReady());
        CHILD_CHECK(c, TaskExists("VCTL"));
        CHILD_CHECK(c, JBXVScIsInit(1) == 0);
        uint32_t status = 0u;
        CHILD_CHECK(c, VyraVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1u);
        // The input/output logic's task started: it registered its engine-event callback with the
        // media control on the way to its queue.
        bool vioUp = false;
        for (int i = 0; i < 20000 && !vioUp; ++i) {
            vioUp = JBXV_MC_GetMsgFxnFeedbackVIO() == &VIO_JBXV_CallBack;
            if (!vioUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        CHILD_CHECK(c, vioUp);
        CHILD_CHECK(c, TaskExists("VIO"));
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

// Every file under a folder and its subfolders, read whole and joined.
std::string AllFileText(const std::string &root)
{
    std::string text;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            text += boottest::ReadFile(it->path().string());
        }
    }
    return text;
}

// Every task of the shipped start list that reports, the layer's sync task and the stream capture
// task among them, reports ready; the common task does not, so the count is whole only with main
// control's second report, made when the video client initialises: then the all-ready message
// reaches main control, which tells the client (the lines land in the service's logs through the
// log service).
TEST(VideoServiceBoot, AllStartedTasksReadyReachesMainControl)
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
        // Every task of the list joined the bus.
        const std::vector<std::string> listed = ShippedStartTasks();
        CHILD_CHECK(c, listed.size() >= 17u);
        for (const std::string &task : listed) {
            CHILD_CHECK(c, TaskExists(task.c_str()));
        }
        CHILD_CHECK(c, VyraVideoInit() == VYRA_VIDEO_OK);
        bool told = false;
        std::string text;
        for (int i = 0; i < 300 && !told; ++i) {
            (void)LogServiceRequest(PLOG_MSG_CACHE_TO_FILE);
            text = AllFileText(app);
            told = text.find("success notify north, successinit 0") != std::string::npos;
            if (!told) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        CHILD_CHECK(c, told);
        // Sent once: the last report made the count whole.
        size_t n = 0;
        for (size_t at = text.find("begin Send to north init success"); at != std::string::npos;
             at = text.find("begin Send to north init success", at + 1)) {
            ++n;
        }
        CHILD_CHECK(c, n == 1u);
        // COMMON does not report and main control reports twice: the whole count is the number
        // of listed tasks.
        const std::string whole = std::to_string(listed.size());
        CHILD_CHECK(c, text.find("now = " + whole + ", sum = " + whole + "]") != std::string::npos);
        CHILD_CHECK(c, text.find("now = " + std::to_string(listed.size() + 1u)) == std::string::npos);
        return c.failures;
    });
}

// A share queue as the engine makes it, attached by the engine and by the video service.
uint32_t MakeShareQueue()
{
    OsShmQueueDesc desc{};
    desc.sizeClass = 1;
    desc.count = 32;
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0 || OsShmAdvancedInitQueue(id, "engine") != 0 ||
        OsShmAdvancedInitQueue(id, "VIDEO") != 0 || OsShmAdvancedActivateQueue(id, 1) != 0) {
        return 0;
    }
    return id;
}

// A route of stream 96 sent as main control sends it.
bool SendRoute(uint8_t isLocOrRem, uint32_t handle)
{
    SWHV_ADD_ROUTER r{};
    r.isLocOrRem = isLocOrRem;
    r.ucRcvStrmNo = 255;
    r.ucSndStrmNo = 96;
    r.ucDir = 1;
    r.ucProtocol = 2;
    r.uwRate = 4000;
    r.shareQHandle = handle;
    void *b = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof r, __func__, __LINE__);
    if (b == nullptr) {
        return false;
    }
    std::memcpy(b, &r, sizeof r);
    TagJbxvSmsg req{};
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QMSG;
    req.usMsgID = SWITCH_MSG_ADD_VIDEO_CHAN;
    req.usSubMsgID = 96u;
    req.ulParam1 = reinterpret_cast<uintptr_t>(b);
    req.ulParam2 = sizeof r;
    return JBXV_SendMsgInSameCpu(TASKIDX_VCTL, TASKIDX_SWHV, &req) == 0;
}

template <typename Pred>
bool WaitUntil(Pred pred)
{
    for (int i = 0; i < 30000; ++i) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// With the shipped files the stream tasks, the local-stream task VLCM and the switch run beside
// the real main control: a packet handed to VSPS goes on through VLCM (message 0x8000 with the
// switch's own video-to-switch buffer) and the switch into the share queue of the stream's
// remote channel, without its trailer, and the buffer goes back to the switch.
TEST(VideoServiceBoot, AnEncodedPacketGoesThroughVspsVlcmAndTheSwitchIntoItsShareQueue)
{
    RunInFreshProcess([] {
        Checks c;
        BootEnv env;
        (void)RedirectStdout(env);
        CopyShippedVideoFiles(env, "");
        CHILD_CHECK(c, VyraOmCustUtilSetCfgPath(env.Cfg().c_str(), static_cast<uint32_t>(env.Cfg().size())) == 0u);
        // The engine's queue map of this process (the service attaches to it as a client).
        const std::string map = "vbt" + std::to_string(getpid());
        CHILD_CHECK(c, OsShmAdvancedQueueServerInit(map.c_str()) != nullptr);
        env.WriteSignedList(kBootList);
        CHILD_CHECK(c, env.Boot() == 0);
        CHILD_CHECK(c, WaitVctlReady());
        CHILD_CHECK(c, TaskExists("VSPS"));
        CHILD_CHECK(c, TaskExists("VLCM"));
        CHILD_CHECK(c, TaskExists("SWHV"));
        CHILD_CHECK(c, TaskExists("SWHV_TIMER"));
        const uint32_t queue = MakeShareQueue();
        CHILD_CHECK(c, queue != 0u);
        // The routes of encoder stream 96: local send, remote send to the queue, the switch.
        CHILD_CHECK(c, SendRoute(0u, 0u));
        CHILD_CHECK(c, SendRoute(1u, queue));
        TagJbxvSmsg sw{};
        sw.ulWithData = 0u;
        sw.ulBuffType = JBXV_BUFFER_BUTT;
        sw.usMsgID = SWITCH_MSG_VIDEO_SWITCH;
        sw.ulParam1 = 96u | (96u << 24);
        sw.ulParam2 = 1u;
        CHILD_CHECK(c, JBXV_SendMsgInSameCpu(TASKIDX_VCTL, TASKIDX_SWHV, &sw) == 0);
        CHILD_CHECK(c, WaitUntil([] {
            const SWHV_CHAN_INFO_S *remote = SWHV_GetSwhvChanInfoByChanNo(0);
            return remote != nullptr && remote->stmNO == 96u && remote->udwLastSrcChanNo == 45u;
        }));
        const SWHV_V2S_DATA_CHAN_S *data = SWHV_GetV2SDataChanInfoByChanNO(0);
        const BiDirQueue *ring = data != nullptr ? reinterpret_cast<const BiDirQueue *>(data->stEmptyQueInfo.QueHandle)
                                                 : nullptr;
        CHILD_CHECK(c, ring != nullptr);
        if (ring == nullptr) {
            return c.failures;
        }
        const uint32_t allotment = ring->capacity;
        CHILD_CHECK(c, JbxvSendLcStm(0u, 96u, 96u) == 0u);
        // An RTP packet and the trailer VSPS's packer writes: {encoder port 0, 0, -1, frame 1}.
        static const char kPacket[] = "\x80\x60\x00\x01\x00\x00\x00\x10\x01\x00\x00\x00rtp packet of port 0";
        const std::string packet(kPacket, sizeof kPacket - 1u);
        std::string sent = packet;
        const uint32_t trailer[4] = {0u, 0u, 0xFFFFFFFFu, 1u};
        sent.append(reinterpret_cast<const char *>(trailer), sizeof trailer);
        void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSEE, static_cast<uint32_t>(sent.size()), __func__, __LINE__);
        CHILD_CHECK(c, buf != nullptr);
        if (buf == nullptr) {
            return c.failures;
        }
        std::memcpy(buf, sent.data(), sent.size());
        TagJbxvSmsg req{};
        req.ulWithData = 1u;
        req.ulBuffType = JBXV_BUFFER_QSEE;
        req.usMsgID = 0x6021u;
        req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
        req.ulParam2 = static_cast<uint32_t>(sent.size());
        CHILD_CHECK(c, JBXV_SendMsgInSameCpu(TASKIDX_VCODEC, TASKIDX_VSPS, &req) == 0);
        std::string got;
        CHILD_CHECK(c, WaitUntil([&] {
            QueueBuffer *bufs[4];
            const uint32_t n = OsShmAdvancedReadBulkQueue(queue, 0u, bufs, 4);
            for (uint32_t i = 0; i < n; ++i) {
                got.append(reinterpret_cast<const char *>(bufs[i]->data), bufs[i]->len);
                (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
            }
            return !got.empty();
        }));
        CHILD_CHECK(c, got == packet);
        // The switch's buffer is back in the stream's empty queue.
        CHILD_CHECK(c, WaitUntil([&] { return static_cast<uint32_t>(ring->count) == allotment; }));
        vyratest::UnlinkShmWithPrefix(map);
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
