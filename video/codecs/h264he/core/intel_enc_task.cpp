// Encode tasks and their pool.
#include "intel_enc_task.h"

#include <new>

#include "codec_log.h"
#include "h26x_intel_encoder.h"

namespace {

// Keeps a fixed array of encode tasks whose slots are claimed, submitted, waited for and reused. A
// task is taken with GetFreeTask or GetFreeTaskIndex, gets its sync point while the frame is
// submitted, and passes through SynchronizeTask, which hands the bitstream to the owning encoder
// and resets the slot. The pool's m_mutex guards the array, the session and the rotating start
// index, and is released only while SynchronizeTask waits for the device. Init must come before
// any of this; after Close the pool is empty until the next Init.
std::atomic<uint32_t> g_syncWaitMs{IntelEncTaskPool::kSyncWaitMs};

} // namespace

mfxStatus IntelEncTask::Init(uint32_t bufferSize, H26xIntelEncoder *encoder)
{
    Reset();
    CODEC_TRACE(JBXV_TRACE_INFO, "nBufferSize nBufferSize[%d]", static_cast<int>(bufferSize));
    Grow(bufferSize);
    owner = encoder;
    return MFX_ERR_NONE;
}

// The data pointer is set again even without growth, because resize may move the vector's memory
// and would leave bitstream.Data pointing at the old block.
void IntelEncTask::Grow(uint32_t bytes)
{
    if (storage.size() < bytes) {
        storage.resize(bytes);
    }
    bitstream.Data = storage.data();
    bitstream.MaxLength = static_cast<mfxU32>(storage.size());
}

// Setting free to 1 also returns the slot to the pool, so a reset ends the caller's claim.
// Storage, Data and MaxLength stay, so the next frame reuses the grown buffer.
void IntelEncTask::Reset()
{
    syncPoint = nullptr;
    free.store(1);
    bitstream.TimeStamp = 0;
    bitstream.DataOffset = 0;
    bitstream.DataLength = 0;
    bitstream.FrameType = 0;
    provider = nullptr; // the channel gives its pictures back itself
    vppSyncs.clear();
    ctrl.FrameType = 0;
    ctrl.SkipFrame = 0;
}

IntelEncTaskPool::~IntelEncTaskPool()
{
    Close();
}

void IntelEncTaskPool::SetSyncWaitMs(uint32_t ms)
{
    g_syncWaitMs.store(ms != 0 ? ms : kSyncWaitMs);
}

mfxStatus IntelEncTaskPool::Init(std::shared_ptr<IntelMsdkSession> session, uint32_t count, uint32_t bufferSize,
                                 H26xIntelEncoder *owner)
{
    if (session == nullptr || owner == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    if (count == 0 || bufferSize == 0) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    std::unique_ptr<IntelEncTask[]> tasks(new (std::nothrow) IntelEncTask[count]);
    if (tasks == nullptr) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    for (uint32_t i = 0; i < count; ++i) {
        (void)tasks[i].Init(bufferSize, owner);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks = std::move(tasks);
    m_size = count;
    m_startIndex = 0;
    m_session = std::move(session);
    return MFX_ERR_NONE;
}

// The caller must hold m_mutex. Only addresses are compared, so a null or foreign pointer is never
// dereferenced. With 4 tasks and start index 2 the order is 2, 3, 0, 1.
int IntelEncTaskPool::Find(const IntelEncTask *task) const
{
    for (uint32_t n = 0; n < m_size; ++n) {
        const uint32_t i = (m_startIndex + n) % m_size;
        if (&m_tasks[i] == task) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

uint32_t IntelEncTaskPool::GetFreeTaskIndex()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t n = 0; n < m_size; ++n) {
        const uint32_t i = (m_startIndex + n) % m_size;
        if (m_tasks[i].free.load() != 0) {
            m_tasks[i].free.store(0);
            return i;
        }
    }
    return m_size;
}

IntelEncTask *IntelEncTaskPool::TaskAt(uint32_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_size ? &m_tasks[index] : nullptr;
}

mfxStatus IntelEncTaskPool::GetFreeTask(IntelEncTask **task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_tasks == nullptr) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (task == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    for (uint32_t n = 0; n < m_size; ++n) {
        const uint32_t i = (m_startIndex + n) % m_size;
        if (m_tasks[i].free.load() != 0) {
            m_tasks[i].free.store(0);
            *task = &m_tasks[i];
            return MFX_ERR_NONE;
        }
    }
    return MFX_ERR_NOT_FOUND;
}

// Only the flag and the caller's pointer change; sync point and bitstream stay as they are, unlike
// in ReleaseTask. Giving back a slot that is already free returns MFX_ERR_NOT_FOUND.
mfxStatus IntelEncTaskPool::FreeTask(IntelEncTask **task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (task == nullptr || *task == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    const int i = Find(*task);
    if (i < 0 || m_tasks[i].free.load() != 0) {
        return MFX_ERR_NOT_FOUND;
    }
    m_tasks[i].free.store(1);
    *task = nullptr;
    return MFX_ERR_NONE;
}

void IntelEncTaskPool::ResetTask(IntelEncTask *task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (task != nullptr && Find(task) >= 0) {
        task->Reset();
    }
}

void IntelEncTaskPool::ReleaseTask(IntelEncTask *task)
{
    ResetTask(task);
}

mfxStatus IntelEncTaskPool::SynchronizeTask(IntelEncTask *task)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_tasks == nullptr || m_session == nullptr) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    const int slot = Find(task);
    if (slot < 0 || task->free.load() != 0) {
        CODEC_ERR("Cant find task");
        return MFX_ERR_NOT_FOUND;
    }
    if (task->syncPoint == nullptr) {
        return MFX_ERR_NOT_FOUND;
    }
    // The local reference keeps the session alive if Close drops m_session while the lock is
    // released for the wait.
    std::shared_ptr<IntelMsdkSession> session = m_session;
    const mfxSyncPoint sp = task->syncPoint;
    lock.unlock();
    mfxStatus st = session->SyncOperation(sp, g_syncWaitMs.load());
    lock.lock();
    if (st == MFX_ERR_GPU_HANG && m_gpuHangRecovery) {
        // After a hang every submitted task is polled once with no wait, then all slots are reset.
        // MFX_ERR_NONE here means that the pool was cleared; no bitstream reached the encoder.
        for (uint32_t i = 0; i < m_size; ++i) {
            if (m_tasks[i].syncPoint != nullptr) {
                (void)session->SyncOperation(m_tasks[i].syncPoint, 0);
            }
        }
        for (uint32_t i = 0; i < m_size; ++i) {
            m_tasks[i].Reset();
        }
        m_startIndex = 0;
        CODEC_ERR("GPU hang happened");
        return MFX_ERR_NONE;
    }
    if (st < MFX_ERR_NONE) {
        CODEC_ERR("SyncOperation frame[%lld] fail code[%d]", static_cast<long long>(task->bitstream.TimeStamp),
                  static_cast<int>(st));
        task->owner->ClearEncodeState(&task->bitstream);
    }
    if (st != MFX_ERR_NONE) {
        if (st == MFX_ERR_ABORTED) {
            // An abort stems from an earlier stage, so the VPP sync points are checked in order
            // and the first real failure replaces st. If all of them succeeded, MFX_ERR_ABORTED is
            // returned.
            while (!task->vppSyncs.empty()) {
                const mfxStatus v = session->SyncOperation(task->vppSyncs.front(), 0);
                if (v == MFX_ERR_NONE) {
                    task->vppSyncs.erase(task->vppSyncs.begin());
                    continue;
                }
                if (v == MFX_ERR_GPU_HANG && m_gpuHangRecovery) {
                    CODEC_ERR("GPU hang happened\n");
                    task->vppSyncs.erase(task->vppSyncs.begin());
                    continue;
                }
                st = v;
                break;
            }
        }
        task->Reset();
        return st;
    }
    m_totalBytes += task->bitstream.DataLength;
    // This runs with m_mutex held, and the mutex is not recursive: the callee must not call a
    // locking pool method such as Size or TaskAt on this thread. The reset follows because it
    // zeroes DataLength.
    task->owner->AfterEncodeProcess(&task->bitstream);
    task->Reset();
    // The search goes on behind the finished slot: slot 3 of 4 gives (3 + 1) % 4 = 0.
    m_startIndex = (static_cast<uint32_t>(slot) + 1) % m_size;
    return MFX_ERR_NONE;
}

void IntelEncTaskPool::ClearTasks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t i = 0; i < m_size; ++i) {
        m_tasks[i].Reset();
    }
    m_startIndex = 0;
}

// Neither Close nor Init clears the flag, so it outlasts rebuilds.
void IntelEncTaskPool::SetGpuHangRecoveryFlag()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gpuHangRecovery = true;
}

void IntelEncTaskPool::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t i = 0; i < m_size; ++i) {
        m_tasks[i].Reset();
    }
    m_tasks.reset();
    m_session.reset();
    m_startIndex = 0;
    m_size = 0;
}

uint32_t IntelEncTaskPool::Size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_size;
}

uint32_t IntelEncTaskPool::FreeCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_size; ++i) {
        n += m_tasks[i].free.load() != 0 ? 1 : 0;
    }
    return n;
}

uint64_t IntelEncTaskPool::TotalBytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totalBytes;
}
