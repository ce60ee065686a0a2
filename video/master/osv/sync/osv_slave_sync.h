// Whether the slave processor is alive: on the master a thread sends a heartbeat request to the
// slave's sync task once a second and counts the answers; the slave is lost when more than two
// requests beyond the answers have gone out since the last reset. Also the layer's two tasks:
// the sync task "VLKSYNC" and the configuration agent "VLKSCFG" (empty in this system).
#ifndef OSV_SLAVE_SYNC_H
#define OSV_SLAVE_SYNC_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "vyra_os_msg.h"
#include "vyra_video_service.h"

#define VIDEO_REQUEST_HEARTBEAT 0x4031u
#define VIDEO_RESPONE_HEARTBEAT 0x4032u

class ProcessSync {
public:
    ProcessSync(bool isMaster, uint32_t masterCpuId, uint32_t slaveCpuId);
    ~ProcessSync();
    ProcessSync(const ProcessSync &) = delete;
    ProcessSync &operator=(const ProcessSync &) = delete;

    static std::shared_ptr<ProcessSync> GetInstance();
    static void ClearInstance();

    bool IsSlaveNormal() const { return m_isNormal.load(); }
    // Counts one answer; the first one after creation or a reset makes the slave alive.
    void Notify();
    // The master's heartbeat thread.
    void HeartBeat();

private:
    void WaitCycle();

    static std::mutex s_instanceLock;
    static std::shared_ptr<ProcessSync> m_classInstance;
    static ProcessSync *m_singleInstance;

    bool isMaster_;
    uint32_t masterCpuId_;
    uint32_t slaveCpuId_;
    std::atomic<bool> running_{true};
    std::thread heartBeat_;
    std::mutex countLock_;
    uint32_t sent_ = 0u;
    uint32_t answered_ = 0u;
    std::atomic<bool> m_isNormal{false};
    // The cycle's wait ends early when running is cleared.
    std::mutex waitLock_;
    std::condition_variable waitCond_;
};

int IsSlaveNormal();
int SlaveSyncInit();

int VyraSlaveSyncTask(TASK_INFO *self);
int VyraSlaveSyncMsgHandler(TagMsgBlock *msg);
int OsvAgentViVoConfigTask(TASK_INFO *self);
int OsvAgentViVoConfigMsgHandler(TagMsgBlock *msg);

#endif
