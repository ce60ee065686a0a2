// The task main of the video service, the start list it runs and the count of ready reports
// that tells VCTL every started task is ready.
#include <tinyxml2.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "vyra_os_file.h"
#include "vyra_os_mem.h"
#include "video_master_internal.h"
#include "video_service_internal.h"
#include "video_neighbours.h"
#include "vyra_video_device_info.h"
#include "vyra_video_osvideo.h"
#include "vyra_video_debug_log.h"
#include "vyra_video_buffer.h"
#include "vyra_video_timer.h"

namespace {

// The start list lives as long as its task threads: it is static, never on the caller's stack.
TASK_INFO g_startTasks[VYRA_VIDEO_START_TASK_MAX];
// Written once before any task thread exists, only read afterwards.
std::atomic<uint32_t> g_startedTaskCount{0u};

// Guards g_readyCount. VyraVideoAddInfo keeps it locked from the increment through the send, so
// two tasks reporting together can't both see the same count.
std::mutex g_readyLock;
uint32_t g_readyCount = 0u;

// Appears only in the trace texts; the path that is opened is built from VIDEO_START_TASKS_FILE.
const char kStartListName[] = "video_start_tasks.xml";

}  // namespace

// Walks the root's children in file order and hands the first one whose isMaster is true to
// ReadTasksInfo. Returns the number of records copied, and 0 for a missing root, no children or no
// master entry.
int ReadStartListDoc(const tinyxml2::XMLDocument &doc, TASK_INFO *list, uint32_t max)
{
    const tinyxml2::XMLElement *root = doc.FirstChildElement();
    if (root == nullptr) {
        VM_TRACE_ERR("not found root node in xml[%s]", kStartListName);
        return 0;
    }
    const tinyxml2::XMLElement *chip = root->FirstChildElement();
    if (chip == nullptr) {
        VM_TRACE_ERR("not found childnode of root in xml[%s]", kStartListName);
        return 0;
    }
    // An element without the isMaster attribute ends the search, so a master entry placed after it
    // is not found.
    while (chip != nullptr && chip->Attribute("isMaster") != nullptr) {
        if (chip->BoolAttribute("isMaster", false)) {
            return ReadTasksInfo(chip, list, max);
        }
        chip = chip->NextSiblingElement();
        if (chip == nullptr) {
            VM_TRACE_ERR("%s is NULL!", "chipNode");
        }
    }
    VM_TRACE_ERR("cant find master or slave start tasks node");
    return 0;
}

// Stays 0 until ReadTasksInfo has walked a whole list or the seam below has set a value.
uint32_t VideoServiceStartedTaskCount()
{
    return g_startedTaskCount.load();
}

// Sets the total that VyraVideoAddInfo compares with, without reading a start list.
void VideoServiceSeamSetStartedCount(uint32_t count)
{
    g_startedTaskCount.store(count);
}

// Puts the ready count back to 0 under its lock; the started count is left as it is.
void VideoServiceSeamResetReady()
{
    std::lock_guard<std::mutex> guard(g_readyLock);
    g_readyCount = 0u;
}

// Expects the chip element's first child to be the task list, and that list's children to hold one
// task name each as text. The records come from the static table, so the file chooses which tasks
// run and in what order, not what they contain. chipNode must really point to a tinyxml2 element,
// because the cast can't check it.
int ReadTasksInfo(const void *chipNode, TASK_INFO *list, uint32_t max)
{
    const auto *chip = static_cast<const tinyxml2::XMLElement *>(chipNode);
    if (chip == nullptr) {
        VM_TRACE_ERR("chipNode is null");
        return 0;
    }
    const tinyxml2::XMLElement *taskList = chip->FirstChildElement();
    if (taskList == nullptr) {
        VM_TRACE_ERR("child is null");
        return 0;
    }
    const TASK_INFO *table = VideoServiceStaticTasks();
    uint32_t n = 0u;
    // Stopping at max keeps the copy below inside the caller's array; names past that are left out
    // without an error.
    for (const tinyxml2::XMLElement *e = taskList->FirstChildElement(); e != nullptr && n < max;
         e = e->NextSiblingElement()) {
        const char *text = e->GetText();
        if (text == nullptr) {
            continue;
        }
        // The match is exact and case-sensitive. As the document is loaded with whitespace
        // preserved, a name with blanks around it matches nothing and is skipped. A name listed
        // twice is copied twice and counts as two tasks.
        for (uint32_t i = 0u; i < VYRA_VIDEO_STATIC_TASK_NUM; ++i) {
            if (std::strcmp(text, table[i].name) != 0) {
                continue;
            }
            VM_TRACE_INFO("taskId: %s", table[i].name);
            if (list == nullptr) {
                VM_TRACE_ERR("taskids is null");
                return static_cast<int>(n);
            }
            std::memcpy(&list[n], &table[i], sizeof(TASK_INFO));
            ++n;
            break;
        }
    }
    // This total is what the ready reports must reach. It is stored before VyraVideoInitAll calls
    // OsTaskRun, so a task that reports at once already finds the final number.
    g_startedTaskCount.store(n);
    VM_TRACE_INFO("video server count=%d", static_cast<int>(n));
    return static_cast<int>(n);
}

// Finds, opens and parses the start list, then copies the chosen records into list. Each failure
// gives 0, which VyraVideoInitAll takes as nothing to start. The records are copied from the
// static table, so none of them points into the document, which is gone on return.
int VyraVideoGetstartTaskId(TASK_INFO *list, uint32_t max)
{
    char path[VIDEO_CONFIG_PATH_LEN];
    if (JBXV_XmlGetFullPath(GetVideoConfigPath().c_str(), VIDEO_START_TASKS_FILE, path, sizeof path) != 0) {
        VM_TRACE_ERR("Can not get correct path");
        return 0;
    }
    FILE *fp = OsFopen(path, "rb");
    if (fp == nullptr) {
        VM_LOG_ERR("Failed to open file: %s", path);
        return 0;
    }
    // The first argument turns on entity processing, the second keeps blanks in the text, which
    // matters for the name match in ReadTasksInfo.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLError rc = doc.LoadFile(fp);
    (void)OsFclose(fp);
    if (rc != tinyxml2::XML_SUCCESS) {
        VM_LOG_ERR("Load xml failed");
        return 0;
    }
    return ReadStartListDoc(doc, list, max);
}

int VyraVideoInitSomeMutex(void)
{
    // The ready mutex is a static std::mutex, usable from load on.
    return 0;
}

// Counts one ready report and sends VIDEO_ALL_TASK_READY_MSG to VCTL when the count equals the
// started total. With 3 started tasks, reports one and two return 0; the third sends the message
// and takes the count back to 2. Otherwise the result is that of JBXV_SendMsg.
int VyraVideoAddInfo(void)
{
    uint32_t local = VyraVideoGetCpuId();
    uint32_t sum = g_startedTaskCount.load();
    std::lock_guard<std::mutex> guard(g_readyLock);
    uint32_t now = g_readyCount + 1u;
    // Kept in the video log: the service's debug ring is not part of this library.
    VM_LOG_INFO("local cpuid = %d, master cpuid = %d, now = %d, sum = %d", static_cast<int>(local),
                static_cast<int>(VyraVideoGetMasterCpuId()), static_cast<int>(now), static_cast<int>(sum));
    g_readyCount = now;
    // The test is for equality, so a count that is already above the total sends nothing.
    if (g_readyCount != sum) {
        return 0;
    }
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = VIDEO_ALL_TASK_READY_MSG;
    req.ulParam1 = 1u;
    int rc = JBXV_SendMsg(local, TASKIDX_VCTL, local, TASKIDX_VCTL, req);
    // One more report sends the message again.
    g_readyCount -= 1u;
    return rc;
}

void VyraVideoOsDebug(uint32_t level, const char *text)
{
    VM_TRACE_INFO("level[%d]: %s", static_cast<int>(level), text != nullptr ? text : "");
}

// Registered with the message bus in VyraVideoInitAll as its log function. The output is flushed
// on each call so that a line is not left in the buffer if the process ends abruptly.
void LogPrintf(uint32_t type, const char *text)
{
    if (text == nullptr) {
        return;
    }
    if (type == 1u) {
        std::printf("msg info log=%s\n", text);
    } else if (type == 3u) {
        std::printf("msg error log=%s\n", text);
    } else {
        std::printf("msg log=%s\n", text);
    }
    (void)std::fflush(stdout);
}

// Registers the log hooks, prepares what the tasks rely on, then reads the start list and runs it.
// The task threads come last, since they may use the hooks, the status records and the log ring at
// once. Returns 1 if the list is empty or OsTaskRun fails.
int VyraVideoInitAll(void)
{
    VM_TRACE_INFO("ENTER");
    (void)OsMsgSetLogLevel(3u);
    OsMsgRegLogFunc(LogPrintf);
    (void)OsRegDebugFunc(VyraVideoOsDebug);
    // Only a CPU that is not the master sends this, and it puts the low 16 bits of its own id in
    // the sub message id. The result of the send is ignored, so start-up goes on either way.
    if (IsOrrin3w() && !IsMasterCpu()) {
        VM_LOG_INFO("send died from[%u] to [%u]", VyraVideoGetCpuId(), VyraVideoGetMasterCpuId());
        TagJbxvSmsg req;
        std::memset(&req, 0, sizeof req);
        req.ulBuffType = JBXV_BUFFER_BUTT;
        req.usMsgID = VIDEO_TRIPLE_CAMERA_RESTART_MSG;
        req.usSubMsgID = static_cast<uint16_t>(VyraVideoGetCpuId() & 0xFFFFu);
        (void)JBXV_SendMsgTripleCamera(VyraVideoGetCpuId(), TASKIDX_VIO, VyraVideoGetMasterCpuId(), TASKIDX_VCTL,
                                       &req);
    }
    VyraVideoInitTaskRecordStatus();
    (void)VyraVideoInitSomeMutex();
    // Every task writes the debug log ring from its first line on.
    JBXV_InitialLogRecord();
    int n = VyraVideoGetstartTaskId(g_startTasks, VYRA_VIDEO_START_TASK_MAX);
    if (n == 0) {
        VM_TRACE_ERR("no taskinfo get from xml, cannot start task");
        return 1;
    }
    PrintVyraVideoInitTime("OsTaskRun");
    uint32_t ret = OsTaskRun(VYRA_VIDEO_PROC_NAME, g_startTasks, n);
    if (ret != 0u) {
        VM_TRACE_ERR("MAIN: fail to begin video ret[%d]", static_cast<int>(ret));
        return 1;
    }
    VM_TRACE_INFO("EXIT");
    return 0;
}

// Fills a zeroed record from the device getters and passes it to the OS video layer, then gives
// the same terminal type to the device manager. A CPU counts as master when its own id equals the
// master id.
void VideoServiceInitDevices()
{
    VideoOsInitInfo info;
    std::memset(&info, 0, sizeof info);
    info.valid = 1u;
    info.termType = VyraVideoGetTermType();
    info.localCpuId = VyraVideoGetCpuId();
    info.masterCpuId = VyraVideoGetMasterCpuId();
    info.slaveCpuId = VyraVideoGetSlaveCpuId();
    info.isMaster = info.localCpuId == info.masterCpuId ? 1u : 0u;
    if (OS_VideoInit(info) != 0) {
        // The service runs without the layer's video ports.
        std::printf("OS_VideoInit error\n");
    }
    VyraVideoSetTermTypeToVdm(info.termType);
    VideoInitUVC();
}

// Runs the start-up in a fixed order: memory, timers, message bus, config path, terminal and chip
// description, devices, tasks. The config path must be set before VyraVideoInitAll, which looks
// for the start list under it. Every path returns 0, so the result does not tell the caller
// whether the tasks were started.
int VyraVideoTaskMain(void)
{
    int32_t memRc = OsMemInitMemMange();
    if (memRc != 0) {
        std::printf("OsMemInit failed %d\n", static_cast<int>(memRc));
        (void)std::fflush(stdout);
        return 0;
    }
    PrintVyraVideoInitTime("VIDEO_Beg");
    (void)VyraVideoInitTimer();
    uint32_t rc = OsMsgInit(VYRA_VIDEO_PROC_NAME);
    if (rc != 0u) {
        std::printf("OsMsgInit it fail ret[0x%x]\n", rc);
        (void)std::fflush(stdout);
        return 0;
    }
    rc = OsMsgMemPoolInit(409600u, 128u);
    if (rc != 0u) {
        // The bus then takes message data from the heap.
        std::printf("OsMsgMemPoolInit it fail ret[0x%x]\n", rc);
    }
    if (InitVideoConfigPath("") != 0) {
        std::printf("InitVideoConfigPath error\n");
        (void)std::fflush(stdout);
        return 0;
    }
    VM_LOG_INFO("Init video config path");
    if (VyraVideoInitTerminalInfo() != 0) {
        return 0;
    }
    if (VyraVideoInitChipPortInfo() != 0) {
        std::printf("VyraVideoInitChipPortInfo error\n");
        (void)std::fflush(stdout);
        return 0;
    }
    VideoServiceInitDevices();
    if (VyraVideoInitAll() != 0) {
        std::printf("VyraVideoInitAll error\n");
    }
    (void)std::fflush(stdout);
    return 0;
}
