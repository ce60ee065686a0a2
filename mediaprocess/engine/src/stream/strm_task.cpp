// The stream task's message blocks, posted calls and stream timers, and StreamSendBuffer.
#include "strm_task.h"
#include "strm_pass.h"
#include "strm_video.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <openssl/rand.h>

#include "rtp_pool.h"
#include "vyra_crypto_rtp.h"
#include "vyra_hid_link.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_timer.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"

namespace {

// Limits the log for stale blocks to the first one and every 3000th after it.
constexpr uint32_t kStaleLogEvery = 3000;

// Carries one deferred call to a task. A poster takes a block, fills it and sends its id alone
// over the message bus; the receiving task finds the block by that id, runs the entry and returns
// the block. A timer keeps a block of its own for as long as it runs, as a template from which
// each tick fills a fresh one.
struct StrmMsgBlock {
    StrmAsyncEntry entry;
    uint32_t arg;
    // In a timer's block the first 4 bytes are reserved and the caller's data starts after them;
    // other blocks use it from the start.
    uint8_t data[STRM_MSG_DATA_LEN];
    uint32_t len;
    // The index bits name the slot and the upper part changes with each return, which is how an
    // old id is told from a current one.
    uint32_t id;
    uint32_t timerId; // the timer a tick came from; 0 for other calls
};

// Blocks live for the process: a tick or a posted message may name a block at any time, and
// a stale id is recognised by the id stored in its block.
struct StrmMsgPool {
    // Guards the ring and the counters. It is not recursive, so code holding it must not call
    // TakeBlock, ReturnBlock or the usage queries.
    std::mutex lock;
    StrmMsgBlock blocks[STRM_MSG_BLOCKS];
    // Ids of the free blocks, first in, first out: taken at head and returned at tail, so a
    // returned block waits behind all others that are free.
    uint32_t ring[STRM_MSG_BLOCKS];
    uint32_t head = 0;
    uint32_t tail = 0;
    uint32_t freeCount = 0;
    uint32_t lost = 0;
    uint32_t staleCount = 0;
    // OS timer handles, at the same index as the timer's block.
    void *timers[STRM_MSG_BLOCKS] = {};
    bool ready = false;
};

// Stays null until the first StrmMsgInit, and for good if that allocation failed.
StrmMsgPool *g_pool = nullptr;
std::once_flag g_poolOnce;
std::atomic<bool> g_running{false};

uint32_t RandomWord()
{
    uint32_t value = 0;
    // A failure gives 0. Ids then start with an empty upper part but still differ by their index.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), sizeof(value)) != 1) {
        value = 0;
    }
    return value;
}

void StrmMsgInit()
{
    // Runs once for the process, so starting the task, creating a timer and posting can each call
    // it first. A failed allocation is not tried again.
    std::call_once(g_poolOnce, [] {
        g_pool = new (std::nothrow) StrmMsgPool();
        if (g_pool == nullptr) {
            STRM_ERR("pStrmMsg malloc failed!");
            return;
        }
        for (uint32_t i = 0; i < STRM_MSG_BLOCKS; ++i) {
            // The index bits of the random word are replaced by the slot number, so no two blocks
            // share an id.
            g_pool->blocks[i].id = (RandomWord() & ~STRM_MSG_INDEX_MASK) | i;
            g_pool->ring[i] = g_pool->blocks[i].id;
        }
        g_pool->freeCount = STRM_MSG_BLOCKS;
        g_pool->ready = true;
    });
}

StrmMsgBlock *BlockOf(uint32_t id)
{
    // An id with bit 0x200 is refused before it is used as an index. Ids can come from a message,
    // so they are not taken as valid.
    if (g_pool == nullptr || (id & 0x200u) != 0) {
        return nullptr;
    }
    StrmMsgBlock *block = &g_pool->blocks[id & STRM_MSG_INDEX_MASK];
    return block->id == id ? block : nullptr;
}

StrmMsgBlock *TakeBlock()
{
    if (g_pool == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_pool->lock);
    if (g_pool->freeCount == 0) {
        // A full pool does not wait: the caller gets null and the loss is counted for the usage
        // text.
        g_pool->lost += 1;
        return nullptr;
    }
    StrmMsgBlock *block = BlockOf(g_pool->ring[g_pool->head]);
    if (block == nullptr) {
        g_pool->lost += 1;
        return nullptr;
    }
    // Clears what the last use left. The data bytes stay, so len must be trusted for how many are
    // valid.
    block->entry = nullptr;
    block->arg = 0;
    block->len = 0;
    block->timerId = 0;
    g_pool->head = (g_pool->head + 1) % STRM_MSG_BLOCKS;
    g_pool->freeCount -= 1;
    return block;
}

// A returned block gets a new id (its upper part stepped on, its index kept), so a tick or
// message still naming the old one is stale.
void ReturnBlock(StrmMsgBlock *block)
{
    std::lock_guard<std::mutex> guard(g_pool->lock);
    // With all blocks free there is nothing to return; this keeps the count from exceeding the
    // ring.
    if (g_pool->freeCount >= STRM_MSG_BLOCKS) {
        return;
    }
    // Stepped on before the id enters the ring, because TakeBlock checks the ring's id against the
    // block. A 32-bit wrap touches the upper part alone.
    block->id += STRM_MSG_INDEX_MASK + 1;
    g_pool->ring[g_pool->tail] = block->id;
    g_pool->tail = (g_pool->tail + 1) % STRM_MSG_BLOCKS;
    g_pool->freeCount += 1;
}

// Hands the block over: after a successful send the receiving task owns it, and after a failed one
// it is returned here, so callers must not touch or return it in either case.
uint32_t PostBlock(StrmMsgBlock *block, const char *taskName, uint32_t msgId)
{
    // A local copy is sent. The bus copies the data, so the message does not depend on this stack
    // frame.
    uint32_t id = block->id;
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 0;
    msg.msgId = msgId;
    std::snprintf(msg.recvProcName, sizeof(msg.recvProcName), "%s", MEDIAPROCESS_PROC_NAME);
    std::snprintf(msg.recvTaskName, sizeof(msg.recvTaskName), "%s", taskName);
    msg.dataLen = sizeof(id);
    msg.data = &id;
    const uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != OS_MSG_OK) {
        ReturnBlock(block);
    }
    return ret;
}

StrmMsgBlock *FilledBlock(StrmAsyncEntry entry, uint32_t arg, const void *data, uint32_t len)
{
    StrmMsgBlock *block = TakeBlock();
    if (block == nullptr) {
        return nullptr;
    }
    block->entry = entry;
    block->arg = arg;
    // Longer data is cut to the block's size without an error.
    const uint32_t n = len < STRM_MSG_DATA_LEN ? len : STRM_MSG_DATA_LEN;
    if (data != nullptr && n > 0) {
        std::memcpy(block->data, data, n);
        block->len = n;
    }
    return block;
}

int32_t TimerTick(OsTmrInfo *info)
{
    const uint32_t id = static_cast<uint32_t>(info->para[0]);
    StrmAsyncEntry entry = nullptr;
    uint32_t arg = 0;
    uint32_t len = 0;
    uint8_t data[STRM_TIMER_DATA_LEN];
    {
        // Everything needed is copied under the lock, so the timer can be deleted while this tick
        // is being posted.
        std::lock_guard<std::mutex> guard(g_pool->lock);
        StrmMsgBlock *block = BlockOf(id);
        // The timer was deleted, or its block already serves something else; the tick ends here.
        if (block == nullptr || block->entry == nullptr) {
            return 0;
        }
        entry = block->entry;
        arg = block->arg;
        // Takes off the reserved 4 bytes. It cannot go below 0, since StrmCreateTimer sets the
        // length before it sets the entry tested above.
        len = block->len - 4;
        std::memcpy(data, block->data + 4, len);
    }
    // Outside the lock, because FilledBlock takes the same mutex through TakeBlock.
    StrmMsgBlock *tick = FilledBlock(entry, arg, data, len);
    if (tick != nullptr) {
        // Set before posting, so that StrmAsyncFuncProc can check whether the timer still exists
        // when the tick is run.
        tick->timerId = id;
        (void)PostBlock(tick, MEDIAPROCESS_RTP_TASK_NAME, STRM_MSG_ASYNC_ID);
    }
    return 0;
}

} // namespace

// ---- Start ----

extern "C" uint32_t STRM_TaskRun(StrmEventCallback callback, StrmHidStatusCallback hidCallback)
{
    // Starts the stream task in a fixed order: the RTP layer and the block pool come before the
    // stream model, and the receive thread starts after the running flag is set. A failing
    // StrmGlobalInit shuts the RTP layer down again.
    StrmSetEventCallback(callback);
    if (RtpInit() != 0) {
        STRM_ERR("RtpInit error");
        return 1;
    }
    SrtpRegisterSessionTypes();
    StrmMsgInit();
    if (StrmGlobalInit() != 0) {
        STRM_ERR("StrmGlobalInit error");
        RtpComShutdown();
        return 1;
    }
    StrmSetIFrameJudge(VidIsIFrameData);
    // Without an event callback the start still succeeds, but StrmTaskIsRunning answers false.
    g_running.store(callback != nullptr, std::memory_order_release);
    StrmStartRecvThread();
    // The status callback first: setting the notify callback may open the link at once.
    SetHidSwitchStatusNotifyCallback(hidCallback);
    HidSetNotifyCallback(callback);
    STRM_INFO("[%-5d][%s]STRM_TaskRun success\r\n", __LINE__, __func__);
    return 0;
}

bool StrmTaskIsRunning()
{
    return g_running.load(std::memory_order_acquire) && StrmGetEventCallback() != nullptr;
}

// ---- Timers ----

uint32_t StrmCreateTimer(StrmAsyncEntry entry, uint32_t periodMs, uint32_t arg, const void *data, uint32_t len)
{
    // 0 stands for no timer, and StrmDeleteTimer accepts it, so a caller can store the result
    // unchecked and delete it later.
    if (periodMs < STRM_TIMER_MIN_MS || entry == nullptr) {
        return 0;
    }
    StrmMsgInit();
    StrmMsgBlock *block = TakeBlock();
    if (block == nullptr) {
        return 0;
    }
    const uint32_t n = len < STRM_TIMER_DATA_LEN ? len : STRM_TIMER_DATA_LEN;
    {
        std::lock_guard<std::mutex> guard(g_pool->lock);
        block->arg = arg;
        // Counts the reserved word even without data: n bytes from the caller are stored as n + 4,
        // and TimerTick takes the 4 off again.
        block->len = 4;
        if (data != nullptr && n > 0) {
            std::memcpy(block->data + 4, data, n);
            block->len += n;
        }
        block->entry = entry;
    }
    OsTmrInfo info;
    std::memset(&info, 0, sizeof(info));
    info.para[0] = block->id;
    info.paraNum = 1;
    // The OS timer counts in units of 10 ms, rounded down: 1000 ms gives 100, and so does 1005.
    info.interval10Ms = periodMs / 10;
    info.tmrType = OS_TMR_TYPE_PERIOD;
    info.callback = TimerTick;
    void *handle = nullptr;
    if (OsTmrCreate(&info, &handle) != 0) {
        ReturnBlock(block);
        return 0;
    }
    // The OS timer handle is pointer-wide: it stays beside the block, and the block's first
    // data word is reserved for it as the data length counts.
    g_pool->timers[block->id & STRM_MSG_INDEX_MASK] = handle;
    return block->id;
}

void StrmDeleteTimer(uint32_t *timer)
{
    if (timer == nullptr || *timer == 0 || g_pool == nullptr) {
        return;
    }
    // A stale id finds no block, so nothing is deleted, but the caller's id is still cleared. A
    // second call with the same variable does nothing.
    StrmMsgBlock *block = BlockOf(*timer);
    if (block != nullptr) {
        void *&handle = g_pool->timers[*timer & STRM_MSG_INDEX_MASK];
        (void)OsTmrDelete(handle);
        handle = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_pool->lock);
            block->entry = nullptr;
        }
        ReturnBlock(block);
    }
    *timer = 0;
}

// ---- Posting ----

uint32_t StrmAsyncFunction(StrmAsyncEntry entry, uint32_t arg, const void *data, uint32_t len)
{
    if (entry == nullptr) {
        return 1;
    }
    StrmMsgInit();
    StrmMsgBlock *block = FilledBlock(entry, arg, data, len);
    // A call dropped for lack of a block also answers 0; the pool's lost count records it. The
    // answer 1 means a null entry or a failed send.
    if (block == nullptr) {
        return 0;
    }
    return PostBlock(block, MEDIAPROCESS_RTP_TASK_NAME, STRM_MSG_ASYNC_ID) == OS_MSG_OK ? 0u : 1u;
}

uint32_t StrmAsyncOsMsgFunction(StrmAsyncEntry entry, uint32_t arg, const void *data, uint32_t len, uint32_t msgId)
{
    if (entry == nullptr) {
        STRM_ERR("pFnEntry is null!");
        return 1;
    }
    StrmMsgInit();
    StrmMsgBlock *block = FilledBlock(entry, arg, data, len);
    if (block == nullptr) {
        STRM_ERR("pstBlk is null!");
        return 0;
    }
    // Goes to the main task under the caller's message id, while StrmAsyncFunction goes to the RTP
    // task under STRM_MSG_ASYNC_ID.
    const uint32_t ret = PostBlock(block, MEDIAPROCESS_TASK_NAME, msgId);
    if (ret != OS_MSG_OK) {
        STRM_ERR("OsMsgAsynSend failed, ret = %d!", static_cast<int>(ret));
        return 1;
    }
    STRM_INFO("OsMsgAsynSend succeed");
    return 0;
}

uint32_t StrmAsyncMsgToMain(uint32_t msgId, const void *data, uint32_t len)
{
    // The bus copies header and data, so the message lives on the stack.
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 0;
    msg.msgId = msgId;
    std::snprintf(msg.recvProcName, sizeof(msg.recvProcName), "%s", MEDIAPROCESS_PROC_NAME);
    std::snprintf(msg.recvTaskName, sizeof(msg.recvTaskName), "%s", MEDIAPROCESS_TASK_NAME);
    // Null data is sent as an empty message, whatever length was given.
    msg.dataLen = data != nullptr ? len : 0;
    msg.data = const_cast<void *>(data);
    const uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != OS_MSG_OK) {
        STRM_ERR("OsMsgAsynSend failed, ret = %d!", static_cast<int>(ret));
        return 1;
    }
    STRM_INFO("StrmAsyncMsgToMain succeed");
    return 0;
}

extern "C" int STRM_MsgHandle(TagMsgBlock *msg)
{
    // Messages with another id are not for this handler and are passed over as success.
    if (msg == nullptr || msg->msgId != STRM_MSG_ASYNC_ID) {
        return 0;
    }
    if (msg->data == nullptr || msg->dataLen < sizeof(uint32_t)) {
        STRM_ERR("message->data is NULL!");
        return 1;
    }
    uint32_t id = 0;
    // Copied out bytewise, since the message data need not be aligned for a 32-bit read.
    std::memcpy(&id, msg->data, sizeof(id));
    StrmAsyncFuncProc(id);
    return 0;
}

void StrmAsyncFuncProc(uint32_t blockId)
{
    StrmMsgBlock *block = g_pool != nullptr ? BlockOf(blockId) : nullptr;
    // The id was stale or the block empty, so there is nothing to run and the block is not
    // returned.
    if (block == nullptr || block->entry == nullptr) {
        if (g_pool == nullptr) {
            return;
        }
        uint32_t count = 0;
        {
            std::lock_guard<std::mutex> guard(g_pool->lock);
            count = ++g_pool->staleCount;
        }
        if (count == 1 || count % kStaleLogEvery == 0) {
            STRM_ERR("StrmGetMsgBlk error,fail cnt:%u", count);
        }
        return;
    }
    // A tick whose timer was deleted while it waited is dropped: the timer's owner may be gone.
    bool timerGone = false;
    if (block->timerId != 0) {
        // Both signs of a deleted timer are tested: a changed id and a cleared entry.
        std::lock_guard<std::mutex> guard(g_pool->lock);
        const StrmMsgBlock *timer = BlockOf(block->timerId);
        timerGone = timer == nullptr || timer->entry == nullptr;
    }
    if (!timerGone) {
        // Called without the pool's lock, so the entry may post calls and create or delete timers.
        // Its data pointer is valid until it returns, as the block goes back to the pool
        // afterwards.
        block->entry(block->arg, block->data, block->len);
    }
    ReturnBlock(block);
}

uint32_t StrmMsgUsagePrint(char *text, uint32_t size)
{
    if (text == nullptr || size == 0) {
        return 0;
    }
    const int n = std::snprintf(text, size, "\r\nMessage: MsgUsed=%d MsgLost=%u\r\n",
                                static_cast<int>(StrmMsgUsedForTest()), StrmMsgLostForTest());
    if (n < 0) {
        return 0;
    }
    // When the text was cut, the result is the characters that fitted, without the terminator.
    return static_cast<uint32_t>(n) < size ? static_cast<uint32_t>(n) : size - 1;
}

uint32_t StrmMsgUsedForTest()
{
    if (g_pool == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_pool->lock);
    // Includes one block for each running timer, so the figure does not fall to 0 while timers
    // exist.
    return STRM_MSG_BLOCKS - g_pool->freeCount;
}

uint32_t StrmMsgLostForTest()
{
    if (g_pool == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_pool->lock);
    return g_pool->lost;
}

// ---- Sending ----

uint32_t StreamSendBuffer(uint32_t strmNo, QueueBuffer *buf)
{
    if (buf == nullptr) {
        return 1;
    }
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (!StrmLockChannel(channel)) {
        return 1;
    }
    // Stays 1 when the stream number no longer matches, there is no RTP instance, or the transport
    // is neither kind; the buffer is then still the caller's.
    uint32_t ret = 1;
    if (channel->strmNo == strmNo && channel->rtpInstance != 0 && channel->transportKind == 0) {
        // Audio is put with a different flag value from the other media types.
        const uint32_t limit =
            MediaProcessStrmMediaType(strmNo) == MEDIAPROCESS_MEDIA_AUDIO ? RTP_PUT_FLAGS_USER0 : RTP_PUT_FLAGS_OTHER;
        ret = RtpPutSendBuffer(channel->rtpInstance, buf, limit);
    } else if (channel->strmNo == strmNo && channel->rtpInstance != 0 && channel->transportKind == 1) {
        // Over the USB HID link the packet is copied into reports at once; a packet that could
        // not be sent stays the caller's, as a refused one does.
        ret = HidSendPacket(strmNo, buf);
        // The reports hold their own copy, so a sent packet is freed here and the caller must not
        // use it again.
        if (ret == 0) {
            (void)RtpApiFreeBuffer(buf);
        }
    }
    StrmUnlockChannel(channel);
    return ret;
}
