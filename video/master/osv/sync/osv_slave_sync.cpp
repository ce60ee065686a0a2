// The heartbeat between the master and the slave processor, and the layer's sync task that
// answers it. One instance per process, created on first use and dropped by the sync task when
// its bus loop ends; every caller works on its own shared-pointer copy.
#include "osv_slave_sync.h"

#include <chrono>
#include <cstring>
#include <system_error>

#include "osv_log.h"
#include "video_service_internal.h"
#include "vyra_os_thread.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr const char *kModuleSource = "vyra_video_slave_sync";
constexpr uint32_t kCycleMs = 1000u;
constexpr int kQueueWaitMs = 10000;
// Requests beyond the answers counted since the last reset before the slave counts as lost.
constexpr uint32_t kMaxUnanswered = 2u;

TagJbxvSmsg Heartbeat(uint16_t id)
{
    TagJbxvSmsg m;
    std::memset(&m, 0, sizeof m);
    m.ulWithData = 0u;
    m.ulBuffType = 24u;
    m.usMsgID = id;
    return m;
}

void SendHeartbeatReq2Slave(uint32_t masterCpuId, uint32_t slaveCpuId)
{
    int ret = JBXV_SendMsg(masterCpuId, TASKIDX_VIO, slaveCpuId, TASKIDX_VLKSYNC,
                           Heartbeat(static_cast<uint16_t>(VIDEO_REQUEST_HEARTBEAT)));
    if (ret != 0) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), OSV_TRACE_DEBUG, "OSV", "SendHeartbeatReq2Slave", __LINE__,
                   "MSC msg failed! VIDEO_REQUEST_HEARTBEAT:ret[0x%x].", static_cast<unsigned>(ret));
    }
}

void SlaveSyncRequest()
{
    int ret = JBXV_SendMsg(VyraVideoGetCpuId(), TASKIDX_VIO, VyraVideoGetMasterCpuId(), TASKIDX_VLKSYNC,
                           Heartbeat(static_cast<uint16_t>(VIDEO_RESPONE_HEARTBEAT)));
    if (ret != 0) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), OSV_TRACE_ERROR, "OSV", "SlaveSyncRequest", __LINE__,
                   "MSC msg failed! VIDEO_RESPONE_HEARTBEAT:ret[0x%x].", static_cast<unsigned>(ret));
    }
}

}  // namespace

std::mutex ProcessSync::s_instanceLock;
std::shared_ptr<ProcessSync> ProcessSync::m_classInstance;
ProcessSync *ProcessSync::m_singleInstance = nullptr;

ProcessSync::ProcessSync(bool isMaster, uint32_t masterCpuId, uint32_t slaveCpuId)
    : isMaster_(isMaster), masterCpuId_(masterCpuId), slaveCpuId_(slaveCpuId)
{
    std::lock_guard<std::mutex> g(countLock_);
    OSV_DLOG("masterCpuId[%u] slaveCpuId[%u] isMaster[%d]", masterCpuId_, slaveCpuId_, isMaster_ ? 1 : 0);
    if (isMaster_) {
        try {
            heartBeat_ = std::thread([this] { HeartBeat(); });
        } catch (const std::system_error &e) {
            // Without its heartbeat the master never hears the slave: the slave stays not normal.
            running_.store(false);
            JBXV_Trace(JBXV_GetVideoTracLevel(), OSV_TRACE_ERROR, "OSV", "ProcessSync", __LINE__,
                       "heartbeat thread not started: %s", e.what());
        }
    }
}

ProcessSync::~ProcessSync()
{
    {
        std::lock_guard<std::mutex> g(waitLock_);
        running_.store(false);
    }
    waitCond_.notify_all();
    if (heartBeat_.joinable()) {
        heartBeat_.join();
    }
}

std::shared_ptr<ProcessSync> ProcessSync::GetInstance()
{
    std::lock_guard<std::mutex> g(s_instanceLock);
    if (m_classInstance == nullptr) {
        const uint32_t master = VyraVideoGetMasterCpuId();
        // A terminal of one processor names no slave: its slave id is the master's own. The
        // heartbeat then has no receiver, instead of answering itself and reading a slave alive.
        const uint32_t slave = VyraVideoGetSlaveCpuId() == master ? VIDEO_INVALID_CPU_ID : VyraVideoGetSlaveCpuId();
        m_classInstance = std::make_shared<ProcessSync>(VyraVideoGetCpuId() == master, master, slave);
        m_singleInstance = m_classInstance.get();
    }
    return m_classInstance;
}

void ProcessSync::ClearInstance()
{
    std::shared_ptr<ProcessSync> last;
    {
        std::lock_guard<std::mutex> g(s_instanceLock);
        last.swap(m_classInstance);
        m_singleInstance = nullptr;
    }
    // The object goes here when this was its last holder, outside the process-wide lock: its
    // heartbeat thread may be asking for the instance's counters meanwhile.
}

void ProcessSync::Notify()
{
    std::lock_guard<std::mutex> g(countLock_);
    if (answered_ == 0u) {
        m_isNormal.store(true);
        OSV_DLOG("m_isNormal change to true");
    }
    answered_ += 1u;
}

void ProcessSync::HeartBeat()
{
    while (running_.load()) {
        // The request is counted before it goes out: an answer that arrives before the count
        // would otherwise make sent - answered wrap and declare a live slave lost. A late answer
        // to a request from before a reset is counted as well, so the test never subtracts.
        {
            std::lock_guard<std::mutex> g(countLock_);
            if (sent_ > answered_ + kMaxUnanswered) {
                sent_ = 0u;
                answered_ = 0u;
                if (m_isNormal.exchange(false)) {
                    OSV_DLOG("m_isNormal change to false");
                    OSV_TRACE(OSV_TRACE_ERROR, "Missing Slave Signal!");
                }
            }
            sent_ += 1u;
        }
        SendHeartbeatReq2Slave(masterCpuId_, slaveCpuId_);
        if (!running_.load()) {
            break;
        }
        WaitCycle();
    }
}

// One second between requests. The wait ends as soon as the instance stops, so that dropping it
// never waits out the rest of a cycle. A test clock takes the wait over instead.
void ProcessSync::WaitCycle()
{
    const OsvClock *clock = OsvClockSeam().load();
    if (clock != nullptr && clock != &OsvDefaultClock()) {
        clock->sleepMs(kCycleMs);
        return;
    }
    std::unique_lock<std::mutex> g(waitLock_);
    (void)waitCond_.wait_for(g, std::chrono::milliseconds(kCycleMs), [this] { return !running_.load(); });
}

int IsSlaveNormal()
{
    std::shared_ptr<ProcessSync> sync = ProcessSync::GetInstance();
    return sync->IsSlaveNormal() ? 1 : 0;
}

int SlaveSyncInit()
{
    std::shared_ptr<ProcessSync> sync = ProcessSync::GetInstance();
    (void)sync;
    OSV_DLOG("SlaveSyncInit init.");
    return 0;
}

int VyraSlaveSyncMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null pMessage!");
        return 1;
    }
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    if (VyraVideoParseSimpleMsg(msg, &m) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "Recv err msg.");
        return 1;
    }
    OSV_TRACE(OSV_TRACE_DEBUG, "Msg info: srcTask[%u], MsgId[0x%x], subMsgId[%u], param1[0x%x], param2[0x%x].",
              m.ulSenderTaskIndex, static_cast<unsigned>(m.usMsgID), static_cast<unsigned>(m.usSubMsgID),
              static_cast<unsigned>(m.ulParam1), static_cast<unsigned>(m.ulParam2));
    switch (m.usMsgID) {
    case VIDEO_REQUEST_HEARTBEAT:
        SlaveSyncRequest();
        return 0;
    case VIDEO_RESPONE_HEARTBEAT:
        ProcessSync::GetInstance()->Notify();
        return 0;
    default:
        OSV_TRACE(OSV_TRACE_ERROR, "receive unregister msg! srcTask[%d], MsgId[0x%x].",
                  static_cast<int>(m.ulSenderTaskIndex), static_cast<unsigned>(m.usMsgID));
        return 1;
    }
}

int VyraSlaveSyncTask(TASK_INFO *self)
{
    (void)self;
    (void)OsPthreadSetName("VLKSYNC_TASK");
    OSV_DLOG("task[%s] Enter", "VLKSYNC");
    OSV_MODULE_LOG(kModuleSource, 3, "task[%s] Enter", "VLKSYNC");
    if (JBXVScIsInit(kQueueWaitMs) != 0) {
        OSV_MODULE_LOG(kModuleSource, 1, "JBXVScIsInit is error");
        return 0;
    }
    {
        std::shared_ptr<ProcessSync> sync = ProcessSync::GetInstance();
        (void)sync;
    }
    OSV_DLOG("SlaveSyncInit init.");
    (void)VyraVideoAddInfo();
    OSV_DLOG("OSVCONFIG task start receive msg!");
    (void)OsMsgTaskRoutineByName("VLKSYNC");
    ProcessSync::ClearInstance();
    OSV_DLOG("SlaveSyncInit deinit.");
    return 0;
}

// The configuration agent has nothing to do in this system: the slave applies no forwarded
// port settings.
int OsvAgentViVoConfigTask(TASK_INFO *self)
{
    (void)self;
    return 0;
}

int OsvAgentViVoConfigMsgHandler(TagMsgBlock *msg)
{
    (void)msg;
    return 0;
}
