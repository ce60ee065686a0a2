// In-process message queues: 400 slots, each a ring of task messages with its own lock and
// condition; the buffer queues keep their free buffers in them.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "video_master_internal.h"
#include "vyra_video_task_msg.h"

namespace {

// One queue. The lock guards the ring, its positions and the count; readPos equals writePos both
// when the ring is empty and when it is full, so the count tells the two apart.
struct QueueSlot {
    // Atomic because UsedSlot reads it without taking a lock.
    std::atomic<bool> inUse{false};
    uint32_t count = 0;
    uint32_t readPos = 0;
    uint32_t writePos = 0;
    uint32_t ringSize = 0;  // bytes asked for; the ring has ceil(size / 16) - 1 positions
    // Messages the ring can hold; 0 makes every send fail as full.
    uint32_t positions = 0;
    std::condition_variable cond;
    std::mutex lock;
    std::unique_ptr<JBXV_S_MESSAGE[]> ring;
    char name[VYRA_VIDEO_QUEUE_NAME_LEN] = {0};
};

// A slot's place in this array is the queue index that callers hold.
QueueSlot g_queues[VYRA_VIDEO_QUEUE_NUM];
// Creation and deletion (at start-up) are serialised with each other; a send or receive only
// reads the slot's in-use flag, which a creation sets last.
std::mutex g_tableLock;

// The acquire load pairs with the release store in VyraVideoQueueMsgCreate: whoever sees the flag
// set also sees the ring and positions written before it.
QueueSlot *UsedSlot(uint32_t index)
{
    if (index >= VYRA_VIDEO_QUEUE_NUM) {
        return nullptr;
    }
    return g_queues[index].inUse.load(std::memory_order_acquire) ? &g_queues[index] : nullptr;
}

}  // namespace

int VyraVideoQueueMsgCreate(const char *name, uint32_t ringSize, uint32_t *index)
{
    if (name == nullptr || index == nullptr) {
        VM_LOG_ERR("ptr is NULL\r\n");
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_tableLock);
    for (uint32_t i = 0; i < VYRA_VIDEO_QUEUE_NUM; ++i) {
        QueueSlot &q = g_queues[i];
        // The lowest free slot is taken, so a deleted queue's index is given out again.
        if (q.inUse) {
            continue;
        }
        // With 16-byte records, 160 bytes give (160 + 15) / 16 = 10, less one, so 9 positions.
        // Sizes 0 to 16 give 0.
        uint32_t positions = (ringSize + VYRA_VIDEO_QUEUE_RECORD - 1u) / VYRA_VIDEO_QUEUE_RECORD;
        positions = positions > 0u ? positions - 1u : 0u;
        // Allocated before any field of the slot changes, so a failed allocation leaves the slot
        // free. At least one record is allocated, even for 0 positions.
        std::unique_ptr<JBXV_S_MESSAGE[]> ring(new (std::nothrow) JBXV_S_MESSAGE[positions > 0u ? positions : 1u]());
        if (ring == nullptr) {
            VM_LOG_ERR("SysRegNewMsg malloc fail\r\n");
            return 1;
        }
        q.count = 0;
        q.readPos = 0;
        q.writePos = 0;
        q.ringSize = ringSize;
        q.positions = positions;
        q.ring = std::move(ring);
        std::memset(q.name, 0, sizeof q.name);
        // Longer names are cut; the memset above keeps the last byte 0.
        std::strncpy(q.name, name, VYRA_VIDEO_QUEUE_NAME_LEN - 1u);
        q.inUse.store(true, std::memory_order_release);
        *index = i;
        VM_TRACE_INFO("taskName:%s, size(%u) queueIndex(%u)", q.name, ringSize, i);
        return 0;
    }
    // Every slot is in use; *index is left untouched.
    return 1;
}

// Takes the table lock first and the slot's lock second. Messages still queued are dropped with
// the ring.
int VyraVideoQueueMsgDelete(uint32_t index)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    if (index >= VYRA_VIDEO_QUEUE_NUM || !g_queues[index].inUse) {
        VM_LOG_ERR("ulQueueIdx[%d] error.", static_cast<int>(index));
        return 1;
    }
    QueueSlot &q = g_queues[index];
    std::lock_guard<std::mutex> slotGuard(q.lock);
    q.inUse.store(false, std::memory_order_release);
    q.ring.reset();
    q.count = 0;
    q.readPos = 0;
    q.writePos = 0;
    // A send that found the slot before the delete but locks it afterwards sees count 0 and
    // positions 0, and is refused as full instead of writing to the released ring.
    q.positions = 0;
    q.ringSize = 0;
    std::memset(q.name, 0, sizeof q.name);
    return 0;
}

int VyraVideoQueueMsgSend(const JBXV_S_MESSAGE *msg, uint32_t index)
{
    if (msg == nullptr) {
        return 1;
    }
    QueueSlot *q = UsedSlot(index);
    if (q == nullptr) {
        VM_TRACE_ERR("TaskIdx[%d] error.", static_cast<int>(index));
        VM_LOG_ERR("TaskIdx[%d] error.", static_cast<int>(index));
        return 1;
    }
    std::unique_lock<std::mutex> guard(q->lock);
    // A full ring fails the send at once; the sender is never made to wait for room.
    if (q->count >= q->positions) {
        VM_TRACE_ERR("Msg full(size:%u targetTaskId:%u taskid:%u msgid:%u totle:%u first:%u, last:%u)", q->ringSize,
                     index, msg->ulSenderTaskIndex, msg->usMsgID, q->count, q->readPos, q->writePos);
        VM_LOG_ERR("Msg full(size:%u targetTaskId:%u taskid:%u msgid:%u totle:%u first:%u, last:%u)", q->ringSize,
                   index, msg->ulSenderTaskIndex, msg->usMsgID, q->count, q->readPos, q->writePos);
        return 1;
    }
    q->ring[q->writePos] = *msg;
    // With 9 positions, writePos 8 is followed by 0.
    q->writePos = (q->writePos + 1u == q->positions) ? 0u : q->writePos + 1u;
    q->count += 1u;
    // Unlocked before the notify, so the woken receiver does not run straight into a lock still
    // held here.
    guard.unlock();
    q->cond.notify_one();
    return 0;
}

int VyraVideoQueueMsgRecv(uint32_t index, VyraVideoQueueMsgBlockMode mode, JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    QueueSlot *q = UsedSlot(index);
    if (q == nullptr) {
        VM_LOG_ERR("TaskIdx[%d] error.", static_cast<int>(index));
        return 1;
    }
    std::unique_lock<std::mutex> guard(q->lock);
    // A waiting message is taken at once in either mode; the mode matters only for an empty ring.
    if (q->count == 0u) {
        if (mode == VYRA_VIDEO_QUEUE_NO_WAIT) {
            return 1;
        }
        // One wait; a wake-up that finds the ring still empty fails the receive.
        q->cond.wait(guard);
        // The wait gave up the lock, so another receiver may have taken the message or the queue
        // may have been deleted meanwhile.
        if (q->count == 0u || !q->inUse) {
            return 1;
        }
    }
    // Copied out under the lock, since a send may reuse this position as soon as the count drops.
    JBXV_S_MESSAGE out = q->ring[q->readPos];
    q->readPos = (q->readPos + 1u == q->positions) ? 0u : q->readPos + 1u;
    q->count -= 1u;
    guard.unlock();
    *msg = out;
    return 0;
}

// The unnamed third argument is ignored. The name is copied and terminated here, so info->name may
// fill its whole array.
int JBXV_q_create(const VyraVideoQCreateInfo *info, uint32_t *index, uint32_t, uint32_t length)
{
    if (info == nullptr) {
        VM_LOG_ERR("ptr is NULL\r\n");
        return 1;
    }
    char name[VYRA_VIDEO_QUEUE_NAME_LEN];
    std::memcpy(name, info->name, sizeof name);
    name[sizeof name - 1u] = '\0';
    // Added in 64 bits: in 32 bits a length near UINT32_MAX would wrap round to a tiny ring.
    uint64_t size = static_cast<uint64_t>(length) + VYRA_VIDEO_Q_CREATE_EXTRA;
    if (size > UINT32_MAX) {
        return 1;
    }
    return VyraVideoQueueMsgCreate(name, static_cast<uint32_t>(size), index);
}

int JBXV_q_Delete(uint32_t index)
{
    return VyraVideoQueueMsgDelete(index);
}

// Only the order of the arguments changes; the last two are ignored.
int JBXV_q_send(uint32_t index, const JBXV_S_MESSAGE *msg, uint32_t, uint32_t)
{
    return VyraVideoQueueMsgSend(msg, index);
}

// Never waits. `size` is merely handed back as the success value and has no part in the copy; 0
// means nothing was received.
uint32_t JBXV_q_receive(uint32_t index, uint32_t, JBXV_S_MESSAGE *msg, uint32_t size)
{
    return VyraVideoQueueMsgRecv(index, VYRA_VIDEO_QUEUE_NO_WAIT, msg) == 0 ? size : 0u;
}

bool VyraVideoQueueMsgGetInfo(uint32_t index, VyraVideoQueueMsgInfo *info)
{
    QueueSlot *q = UsedSlot(index);
    if (q == nullptr || info == nullptr) {
        return false;
    }
    // Held over all the reads, so positions, count and name belong to the same moment.
    std::lock_guard<std::mutex> g(q->lock);
    info->first = q->readPos;
    info->last = q->writePos;
    info->total = q->count;
    info->size = q->ringSize;
    std::memcpy(info->name, q->name, sizeof info->name);
    info->name[sizeof info->name - 1u] = '\0';
    return true;
}
