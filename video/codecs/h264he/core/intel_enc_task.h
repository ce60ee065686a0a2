// The encode tasks of the Intel encoder core: each carries one picture from Encode through the
// encode queue to the encoder and back, with a bitstream of its own (grown, never shrunk), the
// per-frame encode control, the sync points of the encoder and of the VPP stage it depends on,
// and the surface provider a zero-copy picture came with. The pool hands out free tasks starting
// at a rotating index and synchronises a submitted task, handing its bitstream to the core.
#ifndef H264HE_INTEL_ENC_TASK_H
#define H264HE_INTEL_ENC_TASK_H

#include <vpl/mfxstructures.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "intel_msdk_session.h"

class GraphicSurface;
class H26xIntelEncoder;

struct IntelEncTask {
    mfxBitstream bitstream{};
    std::vector<mfxU8> storage;
    mfxEncodeCtrl ctrl{}; /* "_mfxEncCtrl": FrameType and SkipFrame per frame */
    mfxSyncPoint syncPoint = nullptr;
    std::atomic<uint8_t> free{1};
    std::vector<mfxSyncPoint> vppSyncs;
    GraphicSurface *provider = nullptr;
    H26xIntelEncoder *owner = nullptr;

    /* Grows the storage to bufferSize (never shrinks), resets, sets the owner. */
    mfxStatus Init(uint32_t bufferSize, H26xIntelEncoder *encoder);
    /* Sync point, free flag, bitstream stamp, offset and length, provider, VPP sync list. */
    void Reset();
    /* Grows the bitstream storage to bytes; the data pointer follows the storage. */
    void Grow(uint32_t bytes);
};

class IntelEncTaskPool {
public:
    static constexpr uint32_t kSyncWaitMs = 1500000; /* 25 minutes; the watchdog acts long before */

    IntelEncTaskPool() = default;
    virtual ~IntelEncTaskPool();
    IntelEncTaskPool(const IntelEncTaskPool &) = delete;
    IntelEncTaskPool &operator=(const IntelEncTaskPool &) = delete;

    virtual mfxStatus GetFreeTask(IntelEncTask **task);
    virtual mfxStatus FreeTask(IntelEncTask **task);
    virtual mfxStatus SynchronizeTask(IntelEncTask *task);
    virtual void Close();
    virtual void SetGpuHangRecoveryFlag();
    virtual void ClearTasks();
    /* Marks the first free slot from the start index used and returns its index; Size() when
     * none is free (and when there are no tasks). */
    virtual uint32_t GetFreeTaskIndex();

    mfxStatus Init(std::shared_ptr<IntelMsdkSession> session, uint32_t count, uint32_t bufferSize,
                   H26xIntelEncoder *owner);
    /* The task of an index GetFreeTaskIndex returned. */
    IntelEncTask *TaskAt(uint32_t index);
    /* Resets one task under the pool's lock (a task whose frame is abandoned or failed). */
    void ResetTask(IntelEncTask *task);
    /* Gives a taken task back unused. */
    void ReleaseTask(IntelEncTask *task);

    uint32_t Size();
    uint32_t FreeCount();
    uint64_t TotalBytes();
    /* How long SynchronizeTask waits (tests shorten it); 0: the default. */
    static void SetSyncWaitMs(uint32_t ms);

private:
    int Find(const IntelEncTask *task) const;

    std::mutex m_mutex;
    uint64_t m_totalBytes = 0;
    std::unique_ptr<IntelEncTask[]> m_tasks;
    uint32_t m_size = 0;
    uint32_t m_startIndex = 0;
    bool m_gpuHangRecovery = false;
    std::shared_ptr<IntelMsdkSession> m_session;
};

#endif
