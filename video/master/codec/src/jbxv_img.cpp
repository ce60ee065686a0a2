// The image route: each frame of the capture graph goes by its output type to the encoder
// image task as an image message record, the header allocator for the graph's frame records,
// and the notice that makes VCODEC create the encoder of a new graph encoder node.
#include "jbxv_img.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_img_msg.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_os_queue.h"
#include "vyra_video_device_info.h"
#include "vyra_video_thread_pool.h"
#include "vyra_video_timer.h"

// Expands to two calls, so each argument is evaluated twice: pass no expression with a side
// effect. The do/while form lets the macro stand as one statement in an if without braces.
#define IMG_LOG_ERR(...)           \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

namespace {

constexpr uint32_t kMaxAiWidth = 3840u;
constexpr uint32_t kMaxAiHeight = 2160u;
constexpr uint32_t kGraphOutputs = 32u;

// Counters of one AI output engine. They are atomic because JbxvImgSeamAiOutCounts and
// JBXV_IMG_Init touch them without the entry's lock.
struct AiOut {
    std::atomic<uint32_t> received{0u};
    std::atomic<uint32_t> sent{0u};
    std::atomic<uint32_t> freed{0u};
};
AiOut g_aiOut[JBXV_AI_OUT_NUM];

void FreeEncStats(JbxvImgEncStat *rows)
{
    for (uint32_t i = 0; i < JBXV_IMG_ENC_STAT_ROWS; ++i) {
        rows[i] = JbxvImgEncStat{};
        rows[i].encoderId = JBXV_IMG_ENC_STAT_FREE;
    }
}
// Indexed by the graph's output index, not by the engine. A flag is set once and JBXV_IMG_Init
// leaves it alone, so the first-frame trace appears once per output in the life of the process.
std::atomic<bool> g_firstFrameSeen[kGraphOutputs];

// Output types to VENCIMG's messages.
uint16_t ImgMsgOf(uint32_t outputType)
{
    // The 0 of the default case also serves as a test: JBXV_IMG_ProcessOsOutputFrame takes it to
    // mean that the type is not for an encoder.
    switch (outputType) {
    case JBXV_IMG_OUT_ENC:
        return VIDEO_ENC_IMG;
    case JBXV_IMG_OUT_MJPEG:
        return VIDEO_ENC_MJPEG_IMG;
    case JBXV_IMG_OUT_UVC:
        return VIDEO_UVC_IMG;
    default:
        return 0u;
    }
}

// Wraps the header pointer, not a copy of the frame, in a record and posts it to VENCIMG on the
// local CPU. The header must therefore outlive this call. When false comes back the header has
// been neither kept nor released.
bool RouteToEncoder(uint32_t imgNo, uint32_t osNodeId, uint32_t outputType, tagVyraVideoCodecImgInfo *header)
{
    auto *rec = static_cast<JbxvImgMsgInfo *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIHEE, JBXV_IMG_MSG_LEN, __func__, __LINE__));
    if (rec == nullptr) {
        IMG_LOG_ERR("Cannot get QIHEE Buffer!ulImgNo[%u], enType[%u]", imgNo, outputType);
        return false;
    }
    // Clearing the record leaves encNo and encWord at 0 for VENCIMG to fill, so the trace below
    // prints ulEncNo=0 at this stage.
    std::memset(rec, 0, sizeof *rec);
    rec->imgNo = imgNo;
    rec->outputType = outputType;
    rec->imgHeader = header;
    rec->osNodeId = osNodeId;
    rec->routeTime = JbxvCodecNow();
    VM_TRACE_DEBUG("imgNo=%d ulEncNo=%d", static_cast<int>(imgNo), static_cast<int>(rec->encNo));
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QIHEE;
    req.usMsgID = ImgMsgOf(outputType);
    // Only the low 16 bits of the image number fit here; the record carries the full value in
    // imgNo.
    req.usSubMsgID = static_cast<uint16_t>(imgNo);
    req.ulParam1 = reinterpret_cast<uintptr_t>(rec);
    req.ulParam2 = JBXV_IMG_MSG_LEN;
    uint32_t cpu = JBXV_GetLocalCpuId();
    // Once the send succeeds the record belongs to the message and must not be touched here. Only
    // on a failed send is it still ours to return.
    if (JBXV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VENCIMG, req) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(rec, JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIHEE), JBXV_BUFFER_QIHEE,
                                         __func__, __LINE__);
        IMG_LOG_ERR("Send Img to VIMG Fail!ulImgNo[%u], enType[%u]", imgNo, outputType);
        return false;
    }
    return true;
}

// Words of a queue buffer's content the AI consumer reads.
constexpr uint32_t kAiStateWord = 6u;
constexpr uint32_t kAiHandleWord = 9u;
// Words 0 to 9 of four bytes each, so the handle word at index 9 is the last of the head and the
// copied handle description starts at byte 40.
constexpr uint32_t kAiHeadLen = 40u;
// A buffer goes from idle to handed when a frame is sent, is set to given back by the consumer,
// and returns to idle in HandBack. SendPicToAi fills a buffer only when it reads idle.
constexpr uint32_t kAiIdle = 0u;
constexpr uint32_t kAiHanded = 1u;
constexpr uint32_t kAiGivenBack = 2u;
constexpr uint32_t kAiReturnRoundMs = 16u;
// Together these bound the teardown of a queue to 10 reads of up to 128 buffers, 1280 at most.
constexpr uint32_t kAiDrainReads = 10u;
constexpr uint32_t kAiDrainBulk = 128u;

std::atomic<JbxvNativeHandleFn> g_nativeHandle{nullptr};

// One AI output's connection. The lock guards every field. Two flags are needed because connected
// asks the return task to stop, while returnRunning says whether it has really ended. inFlight
// maps each queue buffer sent to the consumer to the frame header that must be released when the
// buffer comes back.
struct AiEntry {
    std::mutex lock;
    std::condition_variable returnDone;
    bool connected = false;
    bool returnRunning = false;
    uint32_t imgNo = 0u;
    uint32_t inEngNo = 0u;
    uint32_t inImgType = 0u;
    uint32_t outEngNo = 0u;
    uint32_t queueId = 0u;
    std::unordered_map<QueueBuffer *, tagVyraVideoCodecImgInfo *> inFlight;
};
// Built when first used and kept for the process: return tasks of the codec pool may still
// touch an entry while the process ends.
AiEntry *AiEntries()
{
    static AiEntry *entries = new AiEntry[JBXV_AI_OUT_NUM];
    return entries;
}

// Copies the bytes instead of casting the pointer, so neither alignment nor aliasing matters.
// There is no bounds check: callers test HasContent first.
uint32_t Word(const QueueBuffer *b, uint32_t w)
{
    uint32_t v = 0u;
    std::memcpy(&v, b->data + 4u * w, 4);
    return v;
}

void SetWord(QueueBuffer *b, uint32_t w, uint32_t v)
{
    std::memcpy(b->data + 4u * w, &v, 4);
}

// The minimum size covers the whole head, so a buffer that passes can have any of words 0 to 9
// read or written.
bool HasContent(const QueueBuffer *b)
{
    return b != nullptr && b->data != nullptr && b->size >= kAiHeadLen;
}

// Under the entry's lock: a buffer the consumer may hold is handed back with its frame.
void HandBack(AiEntry &e, uint32_t engine, QueueBuffer *b)
{
    if (b == nullptr) {
        VM_TRACE_ERR("outPort error, outPort=%u", engine);
        return;
    }
    auto it = e.inFlight.find(b);
    // A buffer without content counts as idle, which keeps it out of the branch below that writes
    // to its words.
    uint32_t state = HasContent(b) ? Word(b, kAiStateWord) : kAiIdle;
    // Both states qualify because a teardown also meets buffers the consumer has not given back
    // yet. The entry is erased even if the release fails, so a frame is offered for release only
    // once.
    if (it != e.inFlight.end() && (state == kAiHanded || state == kAiGivenBack)) {
        if (it->second == nullptr) {
            VM_TRACE_ERR("shmAdvancedMem lost effect, change state to idle");
        } else if (JBXV_ReleaseOsInputBuffer(e.imgNo, it->second) != 0) {
            VM_TRACE_ERR("JBXV_ReleaseOsInputBuffer err, imgNo[%d]", static_cast<int>(e.imgNo));
        } else {
            g_aiOut[engine].freed.fetch_add(1u);
        }
        SetWord(b, kAiStateWord, kAiIdle);
        SetWord(b, kAiHandleWord, 0u);
        e.inFlight.erase(it);
    } else if (it == e.inFlight.end() && state != kAiIdle) {
        VM_TRACE_ERR("there buff is not in map imgNo[%d]", static_cast<int>(e.imgNo));
    }
    if (OsShmAdvancedMemFreeBuffer(b) != 0) {
        VM_TRACE_ERR("OsShmAdvancedMemFreeBuffer buffer error queId[%#x]", e.queueId);
    }
}

// One return task per connected AI output: buffers the consumer gave back (state 2) release
// their frames to the capture graph.
void *ReturnLoop(void *arg)
{
    // The engine number travels inside the pointer value itself, so there is nothing to allocate
    // or free for the argument.
    auto engine = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    AiEntry &e = AiEntries()[engine];
    // Linux limits a thread name to 16 bytes with its terminator; the longest name here,
    // AI_OUT_16, fits.
    char name[16];
    (void)std::snprintf(name, sizeof name, "AI_OUT_%u", engine);
    (void)pthread_setname_np(pthread_self(), name);
    for (;;) {
        // The sleep comes before the lock, so frames can be sent meanwhile. Each round handles one
        // buffer at most, which limits an output to about 62 returned buffers a second (1000 /
        // 16).
        std::this_thread::sleep_for(std::chrono::milliseconds(kAiReturnRoundMs));
        std::lock_guard<std::mutex> g(e.lock);
        if (!e.connected) {
            break;
        }
        QueueBuffer *b = OsShmAdvancedMemAllocBuffer(e.queueId, 0u);
        if (b == nullptr) {
            continue;
        }
        if (!HasContent(b)) {
            VM_TRACE_ERR("msgBuf->pData is null");
            (void)OsShmAdvancedMemFreeBuffer(b);
            continue;
        }
        // Idle and handed buffers go back unchanged. Looking at a buffer must not alter its state,
        // because the consumer may still be using a handed one.
        if (Word(b, kAiStateWord) != kAiGivenBack) {
            (void)OsShmAdvancedMemFreeBuffer(b);
            continue;
        }
        // With no entry there is no frame to release, but the state must still be reset, or
        // SendPicToAi would pass this buffer over from then on.
        if (e.inFlight.find(b) == e.inFlight.end()) {
            VM_TRACE_ERR("shmAdvancedMem is not managed, change state to idle");
            SetWord(b, kAiStateWord, kAiIdle);
            (void)OsShmAdvancedMemFreeBuffer(b);
            continue;
        }
        // The checks above have established state 2 and an entry in the map, so this call takes
        // the releasing branch.
        HandBack(e, engine, b);
    }
    VM_TRACE_INFO("exit thread[%s]", name);
    // Notified under the lock: the disconnect cannot go on before this task is done with it.
    std::lock_guard<std::mutex> g(e.lock);
    // This must be the task's last use of the entry's fields: a waiting Disconnect goes on as soon
    // as the flag is clear and the lock is free.
    e.returnRunning = false;
    e.returnDone.notify_all();
    return nullptr;
}

// Ends the connection: the return task is waited for before the frames in flight go back.
void Disconnect(uint32_t engine)
{
    AiEntry &e = AiEntries()[engine];
    std::unique_lock<std::mutex> l(e.lock);
    if (!e.connected) {
        return;
    }
    VM_TRACE_DEBUG("set eptz ai disconnect, eptzNo = %u outEngNo = %u", e.inEngNo, engine);
    // Cleared before the wait, because the wait gives up the lock. RouteToAi then refuses new
    // frames, so inFlight cannot grow while the return task finishes.
    e.connected = false;
    // The wait releases the lock so that the return task can take it and see connected cleared. It
    // normally lasts no longer than the task's current sleep of about 16 ms.
    e.returnDone.wait(l, [&] { return !e.returnRunning; });
    for (auto it = e.inFlight.begin(); it != e.inFlight.end();) {
        int rc = it->second != nullptr ? JBXV_ReleaseOsInputBuffer(e.imgNo, it->second) : 1;
        VM_TRACE_INFO("clean imgNo[%u] ret[%d]", e.imgNo, rc);
        g_aiOut[engine].freed.fetch_add(1u);
        // erase returns the next iterator and is the only step that advances the loop; the erased
        // iterator must not be used again.
        it = e.inFlight.erase(it);
    }
}

// Reads the six-word request: word 1 the image number, 2 and 3 the input engine and image type, 4
// the AI output engine, 5 the queue id. Word 0, the connect flag, has been checked by the caller.
void Connect(const uint32_t *req)
{
    uint32_t engine = req[4];
    if (engine >= JBXV_AI_OUT_NUM) {
        VM_TRACE_ERR("set eptz ai connect error, outEngNo = %u", engine);
        return;
    }
    AiEntry &e = AiEntries()[engine];
    {
        std::lock_guard<std::mutex> g(e.lock);
        // Repeating the same queue is refused and leaves the running connection untouched. A
        // different queue id passes, and the old connection is then ended before the new one
        // starts.
        if (e.connected && e.queueId == req[5]) {
            VM_TRACE_ERR("set eptz ai connect error, outEngNo[%u] is already connected", engine);
            return;
        }
    }
    // Called with the lock released, since Disconnect takes the same non-recursive mutex. From
    // here the old connection is gone, even if the pool turns out to be missing or the new task
    // cannot start.
    Disconnect(engine);
    JbxvThreadPool *pool = Jbxv_GetCodecThreadPool();
    if (pool == nullptr) {
        VM_TRACE_ERR("g_codecThreadPool nullptr");
        return;
    }
    std::lock_guard<std::mutex> g(e.lock);
    e.imgNo = req[1];
    e.inEngNo = req[2];
    e.inImgType = req[3];
    e.outEngNo = engine;
    e.queueId = req[5];
    // Both flags are set while the lock is held. The new task must take that lock before it tests
    // connected, so it cannot see a half-filled entry and quit.
    e.connected = true;
    e.returnRunning = true;
    if (pool->executeTask(ReturnLoop, reinterpret_cast<void *>(static_cast<uintptr_t>(engine))) == nullptr) {
        VM_TRACE_ERR("create img physic buf therad fail, delete outEngNo = %u", engine);
        // Both flags are rolled back. With returnRunning left set, a later Disconnect could wait
        // for a task that never ran.
        e.connected = false;
        e.returnRunning = false;
        return;
    }
    VM_TRACE_DEBUG("connect eptz[%u]->ai[%u] success, imgNo[%u]", e.inEngNo, engine, e.imgNo);
}

// The sound teardown of a queue: the normal disconnect first, so the return task has ended,
// then every buffer of the pool and of the queue goes back with its frame.
void DestroyQueue(uint32_t engine, uint32_t queueId)
{
    AiEntry &e = AiEntries()[engine];
    {
        std::lock_guard<std::mutex> g(e.lock);
        if (e.connected) {
            VM_TRACE_ERR("connect state error queue[%#x]", queueId);
        }
    }
    // The check above runs in its own scope so that the lock is free again here; Disconnect needs
    // it and so does the return task it waits for.
    Disconnect(engine);
    std::lock_guard<std::mutex> g(e.lock);
    // Every buffer is collected before any is handed back. Freeing inside the first loop could let
    // the allocation return the same buffer again, and the loop would not reach the null that ends
    // it.
    std::vector<QueueBuffer *> free;
    for (QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queueId, 0u); b != nullptr;
         b = OsShmAdvancedMemAllocBuffer(queueId, 0u)) {
        free.push_back(b);
    }
    VM_TRACE_DEBUG("OsShmAdvancedMemAllocBuffer error [%#x]", queueId);
    for (QueueBuffer *b : free) {
        HandBack(e, engine, b);
    }
    uint32_t freed = static_cast<uint32_t>(free.size());
    uint32_t tries = 0u;
    bool drained = false;
    // Only a read that returns 0 proves the queue empty. If the reads give 128, 72 and 0 buffers,
    // freed grows by 200 and the loop ends with tries at 2. Ten reads that all return something
    // are reported as a timeout, and the queue is destroyed all the same.
    for (; tries < kAiDrainReads; ++tries) {
        QueueBuffer *got[kAiDrainBulk];
        uint32_t n = OsShmAdvancedReadBulkQueue(queueId, 0u, got, kAiDrainBulk);
        if (n == 0u) {
            drained = true;
            VM_TRACE_DEBUG("freeCount[%u] queueId[%#x] tryTimes[%d]", freed, queueId, static_cast<int>(tries));
            break;
        }
        for (uint32_t i = 0; i < n; ++i) {
            HandBack(e, engine, got[i]);
        }
        freed += n;
    }
    if (!drained) {
        VM_TRACE_ERR("query timeout while deleting sharing queue[%#x]", queueId);
    }
    int rc = OsShmAdvancedDestroyQueue(queueId, VYRA_VIDEO_PROC_NAME);
    VM_TRACE_DEBUG("OsShmAdvancedDesotryQueue queueId[%#x] ret=%d", queueId, rc);
}

// The frame's native handle into an idle buffer of the AI output's queue: 0 sent, 1 not.
uint32_t SendPicToAi(AiEntry &e, tagVyraVideoCodecImgInfo *header)
{
    // The caller must hold the entry's lock, because this function both reads the queue id and
    // adds to inFlight. Each failure after a buffer was taken gives that buffer back, and the
    // header is stored only on success.
    if (header->buffer == nullptr) {
        IMG_LOG_ERR("%s is NULL!", "pImgHeader.pBufferHandle");
        return 1u;
    }
    uint32_t size = 0u;
    JbxvNativeHandleFn fn = g_nativeHandle.load();
    const void *handle = nullptr;
    // An installed function replaces the platform's buffer class. Without one, GetNativeHandle
    // returns null and the frame is refused just below.
    if (fn != nullptr) {
        handle = fn(header->buffer, &size);
    } else {
        OsVideoBuffer buffer(header->buffer, 0u);
        handle = buffer.GetNativeHandle(&size);
    }
    if (handle == nullptr) {
        IMG_LOG_ERR("%s is NULL!", "buffer");
        return 1u;
    }
    // Buffers that are not idle are held until the search ends. Freed at once, they could be
    // allocated again and the search might never reach an idle one or the end of the pool.
    std::vector<QueueBuffer *> busy;
    QueueBuffer *taken = nullptr;
    for (QueueBuffer *b = OsShmAdvancedMemAllocBuffer(e.queueId, 0u); b != nullptr;
         b = OsShmAdvancedMemAllocBuffer(e.queueId, 0u)) {
        if (HasContent(b) && Word(b, kAiStateWord) == kAiIdle) {
            taken = b;
            break;
        }
        busy.push_back(b);
    }
    // Done before the result is checked, so none of the returns below has to think of these
    // buffers.
    for (QueueBuffer *b : busy) {
        if (OsShmAdvancedMemFreeBuffer(b) != 0) {
            VM_TRACE_ERR("OsShmAdvancedMemFreeBuffer error");
        }
    }
    if (taken == nullptr) {
        VM_TRACE_ERR("shmBuffer nullptr");
        return 1u;
    }
    // Storing a second header under the same buffer would overwrite the first, and that earlier
    // frame could no longer be found for release.
    if (e.inFlight.count(taken) != 0u) {
        VM_TRACE_ERR("queBuf is already in map");
        (void)OsShmAdvancedMemFreeBuffer(taken);
        return 1u;
    }
    // The description must fit behind the 40-byte head: a buffer of 128 bytes takes a description
    // of up to 88.
    if (kAiHeadLen + size > taken->size) {
        VM_TRACE_ERR("memcpy_sp fail !");
        (void)OsShmAdvancedMemFreeBuffer(taken);
        return 1u;
    }
    std::memset(taken->data, 0, kAiHeadLen);
    SetWord(taken, 0u, size);
    SetWord(taken, kAiStateWord, kAiHanded);
    // Byte 28 is the first byte of word 7; the other three stay zero from the memset.
    taken->data[28] = 1u;
    // Width times height times 3/2 is the byte count of an 8-bit 4:2:0 picture: 1920 x 1080 gives
    // 3110400. At the largest size RouteToAi admits, the product before the division is 24883200,
    // which fits 32 bits.
    SetWord(taken, 8u, static_cast<uint32_t>(header->width) * header->height * 3u / 2u);
    // The handle word keeps its 32-bit width; the description that follows carries the handle.
    SetWord(taken, kAiHandleWord, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
    std::memcpy(taken->data + kAiHeadLen, handle, size);
    taken->len = size + kAiHeadLen;
    if (OsShmAdvancedWriteBulkQueue(e.queueId, &taken, 1u) != 0) {
        VM_TRACE_ERR("OsShmAdvancedWriteBulkQueue fail, uRet = %u", 1u);
        // The state was already set to handed, so it is put back before the buffer is freed;
        // otherwise a later search would skip it.
        SetWord(taken, kAiStateWord, kAiIdle);
        (void)OsShmAdvancedMemFreeBuffer(taken);
        return 1u;
    }
    // Recorded only after the write, yet the consumer cannot outrun it: the return task needs the
    // lock that RouteToAi holds until this entry exists.
    e.inFlight[taken] = header;
    return 0u;
}

bool RouteToAi(uint32_t imgNo, uint32_t outputType, tagVyraVideoCodecImgInfo *header)
{
    uint32_t heap = JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIHEE);
    if (heap == 0u) {
        IMG_LOG_ERR("invalid param, heapSize[%u]", heap);
        return false;
    }
    uint32_t index = header->graphOutIdx;
    // Graph outputs 0 to 6 map to engines 10 to 16; output 7 gives 17 and is refused by the check
    // below.
    uint32_t engine = index + JBXV_AI_OUT_ENG_BASE;
    if (engine >= JBXV_AI_OUT_NUM) {
        IMG_LOG_ERR("JbxvGetAiOutEngByVlinkIndex error, vlinkOutputIndex[%u] aiOutEng[%u]", index, engine);
        IMG_LOG_ERR("aiOutEng[%u] error", engine);
        return false;
    }
    // exchange returns the previous value, so even with concurrent frames just one of them traces.
    // The index test comes first to stay inside the array.
    if (index < kGraphOutputs && !g_firstFrameSeen[index].exchange(true)) {
        VM_TRACE_DEBUG("AiOut[%u] send out first frame", index);
    }
    // Counted before the colour depth, size and connection checks, so a frame refused by one of
    // them shows as a gap between received and sent.
    g_aiOut[engine].received.fetch_add(1u);
    if (header->colorDepth != 2u) {
        IMG_LOG_ERR("colorDepth[%u] error", header->colorDepth);
        return false;
    }
    if (header->width > kMaxAiWidth || header->height > kMaxAiHeight) {
        IMG_LOG_ERR("width[%u] or height[%u] is error", static_cast<uint32_t>(header->width),
                    static_cast<uint32_t>(header->height));
        return false;
    }
    AiEntry &e = AiEntries()[engine];
    // Held through the send, which keeps the connection and its queue id from changing between the
    // check and the write.
    std::lock_guard<std::mutex> g(e.lock);
    if (!e.connected) {
        VM_TRACE_ERR("aiOutEng[%u] do not been connected", engine);
        return false;
    }
    if (SendPicToAi(e, header) != 0u) {
        VM_TRACE_ERR("send pic addr to ai fail");
        return false;
    }
    g_aiOut[engine].sent.fetch_add(1u);
    VM_TRACE_DEBUG("send eptz img to ai out success, imgType=%d", static_cast<int>(header->imageType));
    (void)imgNo;
    (void)outputType;
    return true;
}

}  // namespace

// Both arguments are ignored, and the getters below return fixed values whatever buffer was
// passed.
OsVideoBuffer::OsVideoBuffer(const void *, unsigned) {}
OsVideoBuffer::~OsVideoBuffer() = default;
unsigned OsVideoBuffer::GetWidth() const
{
    return 0u;
}
unsigned OsVideoBuffer::GetHeight() const
{
    return 0u;
}
unsigned OsVideoBuffer::GetPixelStride() const
{
    return 0u;
}
unsigned OsVideoBuffer::GetFormat() const
{
    return 4u;
}
uint64_t OsVideoBuffer::GetTimestampUs() const
{
    return 0u;
}
int OsVideoBuffer::Flush()
{
    return 0;
}
int OsVideoBuffer::UnMap()
{
    return 0;
}
// Sets the size to 0 along with the null result, so a caller never reads a stale length.
const void *OsVideoBuffer::GetNativeHandle(uint32_t *size) const
{
    if (size != nullptr) {
        *size = 0u;
    }
    return nullptr;
}

// Returns 1 once the header has been passed on to VENCIMG or to an AI output's queue. On 0 nothing
// here has kept or released it.
uint32_t JBXV_IMG_ProcessOsOutputFrame(uint32_t imgNo, uint32_t osNodeId, uint32_t outputType,
                                       tagVyraVideoCodecImgInfo *header)
{
    if (header == nullptr) {
        IMG_LOG_ERR("vlink output buffer is null. imgNo[%u], enType[%u]", imgNo, outputType);
        return 0u;
    }
    if (ImgMsgOf(outputType) != 0u) {
        if (RouteToEncoder(imgNo, osNodeId, outputType, header)) {
            return 1u;
        }
        IMG_LOG_ERR("process output frame to codec err. imgNo[%u], enType[%u]", imgNo, outputType);
        return 0u;
    }
    if (outputType == JBXV_IMG_OUT_AI) {
        if (RouteToAi(imgNo, outputType, header)) {
            return 1u;
        }
        IMG_LOG_ERR("process output frame to ai errr. imgNo[%u], enType[%u]", imgNo, outputType);
        return 0u;
    }
    IMG_LOG_ERR("output type is not supported. imgNo[%u], enType[%u]", imgNo, outputType);
    return 0u;
}

// Comes from the QIHEE pool and must go back through JBXV_IMG_OsImgHeaderFree, which names the
// same pool.
void *JBXV_IMG_OsImgHeaderMalloc(uint32_t size)
{
    return JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIHEE, size, __func__, __LINE__);
}

int JBXV_IMG_OsImgHeaderFree(void *buffer, uint32_t size)
{
    return JBXV_ReturnBuffer_FuncLine(buffer, size, JBXV_BUFFER_QIHEE, __func__, __LINE__);
}

void *JBXV_IMG_GetAnnotationShareMemery(void)
{
    return nullptr;
}

void JBXV_IMG_RetAnnotationShareMemery(void) {}

int JBXV_CodecNotifyCreateEncCallBack(uint32_t imgNo, uint32_t osNodeId, int type)
{
    VM_TRACE_DEBUG("oslink notify codec create enc enter! imgNo(%u) osNodeId(%u) type(%d)", imgNo, osNodeId, type);
    // Other output types need no encoder to be created, so they are ignored and reported as
    // success.
    if (type != static_cast<int>(JBXV_IMG_OUT_ENC)) {
        return 0;
    }
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    // No buffer travels with this message: the node id and the type are plain values in the
    // parameters. It goes to the master CPU, whereas frames are sent to VENCIMG on the local one.
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = VIDEO_OSLINK_NOTIFY_CREATE_ENC;
    req.usSubMsgID = static_cast<uint16_t>(imgNo);
    req.ulParam1 = osNodeId;
    req.ulParam2 = JBXV_IMG_OUT_ENC;
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VIO, JBXV_GetMasterCpuId(), TASKIDX_VCODEC, req) != 0) {
        IMG_LOG_ERR("oslink notify codec create enc failed. imgNo(%u) osNodeId(%u) type(%d)", imgNo, osNodeId, type);
        return 1;
    }
    return 0;
}

JbxvImgEncStat *JbxvImgEncStats(void)
{
    // The static initialiser runs once, even with concurrent first calls, and marks the rows free
    // before anyone sees them. They are never deleted, so the pointer stays valid for the whole
    // process.
    static JbxvImgEncStat *rows = [] {
        auto *r = new JbxvImgEncStat[JBXV_IMG_ENC_STAT_ROWS];
        FreeEncStats(r);
        return r;
    }();
    return rows;
}

// Resets the statistics and counters only. AI connections, their frames in flight and the
// first-frame flags are left as they are.
void JBXV_IMG_Init(void)
{
    FreeEncStats(JbxvImgEncStats());
    for (AiOut &a : g_aiOut) {
        a.received.store(0u);
        a.sent.store(0u);
        a.freed.store(0u);
    }
}

JbxvAiOutCounts JbxvImgSeamAiOutCounts(uint32_t engine)
{
    if (engine >= JBXV_AI_OUT_NUM) {
        return {0u, 0u, 0u};
    }
    // Three separate loads, so with frames moving the counts may come from slightly different
    // moments.
    return {g_aiOut[engine].received.load(), g_aiOut[engine].sent.load(), g_aiOut[engine].freed.load()};
}

void JBXV_IMG_MsgHandle(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_S_MESSAGE m = *msg;
    if (m.usMsgID == JBXV_IMG_SET_AI_PORT_CONNECT_STATE) {
        if (m.ulParam1 == 0u) {
            VM_TRACE_ERR("set vio connect fail, param null");
            return;
        }
        // The request is copied to the stack first. Its buffer is returned below whatever the
        // outcome, so Connect and Disconnect must not keep a pointer into it.
        uint32_t req[JBXV_AI_CONNECT_LEN / 4u];
        std::memcpy(req, reinterpret_cast<const void *>(m.ulParam1), sizeof req);
        // Only 1 connects; any other value disconnects. Connect checks the engine itself, but
        // Disconnect indexes the table directly, so its range is tested here.
        if (req[0] == 1u) {
            Connect(req);
        } else if (req[4] >= JBXV_AI_OUT_NUM) {
            VM_TRACE_ERR("set eptz ai disconnect error, outEngNo = %u", req[4]);
        } else {
            Disconnect(req[4]);
        }
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(m.ulParam1), JBXV_AI_CONNECT_LEN, JBXV_BUFFER_QMSG,
                                         __func__, __LINE__);
        return;
    }
    // The engine is in the sub-message id and the queue id is the parameter's value, so there is
    // no buffer to return.
    if (m.usMsgID == JBXV_IMG_DESTROY_QUEUE_HANDLE) {
        if (m.usSubMsgID >= JBXV_AI_OUT_NUM) {
            VM_TRACE_ERR("destroy queue handle fail, param null");
            return;
        }
        DestroyQueue(m.usSubMsgID, static_cast<uint32_t>(m.ulParam1));
    }
}

void JbxvImgSeamSetNativeHandle(JbxvNativeHandleFn fn)
{
    g_nativeHandle.store(fn);
}

bool JbxvImgSeamAiReturnRunning(uint32_t engine)
{
    if (engine >= JBXV_AI_OUT_NUM) {
        return false;
    }
    // Takes the entry's lock, so do not call this while holding it.
    std::lock_guard<std::mutex> g(AiEntries()[engine].lock);
    return AiEntries()[engine].returnRunning;
}

size_t JbxvImgSeamAiInFlight(uint32_t engine)
{
    if (engine >= JBXV_AI_OUT_NUM) {
        return 0u;
    }
    std::lock_guard<std::mutex> g(AiEntries()[engine].lock);
    return AiEntries()[engine].inFlight.size();
}

int JBXV_IMGTask(TASK_INFO *)
{
    (void)pthread_setname_np(pthread_self(), "VIMG_TASK");
    (void)JBXVScIsInit(static_cast<int>(VYRA_VIDEO_QUEUE_WAIT_POLLS));
    // The counters are cleared before the message routine is entered, so this task's first message
    // finds them reset.
    JBXV_IMG_Init();
    (void)VyraVideoAddInfo();
    if (OsMsgTaskRoutineByName("VIMG") != 0u) {
        VM_TRACE_INFO("init routine img fail");
    }
    VM_LOG_INFO("exit img task!.");
    return 0;
}

int JBXV_IMGHandler(TagMsgBlock *msg)
{
    // The parsed view lives on this stack, so it is valid only until JBXV_IMG_MsgHandle returns. A
    // null message is caught before the parser is called.
    JBXV_S_MESSAGE view;
    std::memset(&view, 0, sizeof view);
    if (msg == nullptr || ParseSimpleMsg(msg, &view) != 0) {
        VM_TRACE_ERR("failed to parse or adapt message.");
        return 1;
    }
    JBXV_IMG_MsgHandle(&view);
    return 0;
}
