// The service's layer over the shared-memory queues: it attaches to the queue map the client
// created, remembers the map it attached as the history map, creates queues of its own in it,
// and wraps one queue as an OS stream that a stream task reads or writes a buffer at a time.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio_stream.h"

namespace {

// Connects the service to a shared-memory queue map and moves audio records through its queues.
// AudOsStreamServiceClientInit stores the map's name, attaches and sets inited, the flag that
// queue creation, reads and writes test before they touch a queue. AudOsStreamOpen then wraps a
// new or given queue, reads and single writes handle one buffer at a time, and AudOsStreamClose
// destroys the queue. The flags are atomics used without a lock; mu covers the two names and is
// released before calls into the queue library.
struct Layer {
    std::atomic<uint8_t> inited{0};
    std::atomic<uint8_t> clientInitRequested{0};
    std::atomic<uint8_t> historyAttached{0};
    std::atomic<uint8_t> detachPending{0};
    std::mutex mu;  // the two names
    char serviceName[AUD_OS_SERVICE_NAME_MAX + 1] = {0};
    char historyName[AUD_OS_SERVICE_NAME_MAX + 1] = {0};
    std::atomic<uint32_t> queCounter{0};
};

// Created on first use and never deleted, so threads that still run while the process exits find a
// live mutex and flags.
Layer &L()
{
    static Layer *l = new Layer;
    return *l;
}

// Refuses a name that does not fit instead of cutting it: with size 32, 31 characters pass and 32
// fail, leaving dst unchanged.
bool CopyName(char *dst, size_t size, const char *src)
{
    const size_t n = strnlen(src, size);
    if (n >= size) {
        return false;
    }
    memcpy(dst, src, n);
    dst[n] = '\0';
    return true;
}

}  // namespace

// Closes the gate and forgets the service name. The history name, its attached flag and a pending
// detach survive.
int32_t AudOsStreamInit(void)
{
    L().inited.store(0);
    std::lock_guard<std::mutex> lock(L().mu);
    L().serviceName[0] = '\0';
    return 0;
}

// Blanks the name alone; inited keeps its value.
int32_t AudOsStreamDeInit(void)
{
    std::lock_guard<std::mutex> lock(L().mu);
    L().serviceName[0] = '\0';
    return 0;
}

// Forgets the history name without detaching anything; AudDeinitHistoryOsShmQueue is the one that
// detaches.
void AudOldServiceNameInit(void)
{
    std::lock_guard<std::mutex> lock(L().mu);
    L().historyName[0] = '\0';
}

int32_t AudOsStreamServiceServerInit(void)
{
    AUD_LOGE("[%s] not a os que service server", "AudOsStreamServiceServerInit");
    return -1;
}

int32_t AudOsStreamAsServer(void)
{
    return 0;
}

// The acquire load pairs with the release stores of inited, so a thread that reads such a 1 also
// sees what was set up before it.
uint8_t AudOsStreamServiceIsInited(void)
{
    return L().inited.load(std::memory_order_acquire);
}

uint8_t AudOsStreamHistoryAttached(void)
{
    return L().historyAttached.load();
}

// Returns -1 for a missing, empty or overlong name, or when attaching fails; in that last case the
// name and the request flag are already stored. A repeated call is logged but carried out.
int32_t AudOsStreamServiceClientInit(const char *name, uint32_t len)
{
    // The text is searched for its end only within the bytes given.
    const size_t textLen = name != nullptr ? strnlen(name, len) : 0u;
    AUD_LOGI("Service ClientInit name[%.*s] start", static_cast<int>(textLen > 128u ? 128u : textLen),
             name != nullptr ? name : "");
    if (L().inited.load() != 0u) {
        AUD_LOGW("[%s] as client, the service is initialized multiple times", "AudOsStreamServiceClientInit");
    }
    if (name == nullptr || textLen == 0u || textLen > AUD_OS_SERVICE_NAME_MAX) {
        AUD_LOGE("[%s] service name or length[%d] for server init invalid", "AudOsStreamServiceClientInit",
                 static_cast<int>(textLen));
        return -1;
    }
    char copy[AUD_OS_SERVICE_NAME_MAX + 1];
    memcpy(copy, name, textLen);
    copy[textLen] = '\0';
    {
        std::lock_guard<std::mutex> lock(L().mu);
        // Stored before attaching, because AudSetHistoryOsShmQueue below copies serviceName.
        memcpy(L().serviceName, copy, textLen + 1u);
    }
    L().clientInitRequested.store(1);
    // With soft type 3 and an earlier map still attached, the new attach is left out here.
    // AudDeinitHistoryOsShmQueue makes up for it after releasing the old map, guided by
    // clientInitRequested.
    if (!(AudGetSoftType() == 3 && L().historyAttached.load() != 0u)) {
        if (OsShmAdvancedQueueClientInit(copy) != 0) {
            AUD_LOGE("OsShmAdvancedQueueClientInit service[%s] client failed", copy);
            return -1;
        }
        AUD_LOGI("OsShmAdvancedQueueClientInit service[%s] client ok", copy);
        AudSetHistoryOsShmQueue();
        L().historyAttached.store(1);
    }
    AUD_LOGI("save que service name[%s] ok", copy);
    L().inited.store(1, std::memory_order_release);
    return 0;
}

// Locks mu itself, and std::mutex is not recursive, so callers must have released it first.
void AudSetHistoryOsShmQueue(void)
{
    std::lock_guard<std::mutex> lock(L().mu);
    memcpy(L().historyName, L().serviceName, sizeof(L().historyName));
}

// A service name longer than out is cut, and the result still ends in a NUL.
void AudGetOsStreamServiceName(char *out, uint32_t size)
{
    if (out == nullptr || size == 0u) {
        return;
    }
    std::lock_guard<std::mutex> lock(L().mu);
    snprintf(out, size, "%s", L().serviceName);
}

void AudDeinitOsShmQueue(void)
{
    // Cleared before the stream check, so reads and writes that start from now on return at once.
    L().inited.store(0, std::memory_order_release);
    char name[AUD_OS_SERVICE_NAME_MAX + 1];
    {
        std::lock_guard<std::mutex> lock(L().mu);
        // The name is copied out before it is blanked, since the detach below still needs it.
        memcpy(name, L().serviceName, sizeof(name));
        L().serviceName[0] = '\0';
    }
    // A stream that still holds a queue of the map may hold one of its buffers: the map stays
    // attached until the last stream was deleted (the layer reads and writes nothing meanwhile).
    if (AudStreamAnyOsStreamOpen()) {
        AUD_LOGE("os que service[%s] still used by a stream, detach deferred", name);
        L().detachPending.store(1);
        return;
    }
    (void)OsShmAdvancedQueueDeinit(name);
}

// Carries out the detach that AudDeinitOsShmQueue put off, once no stream is open. The flag is
// cleared on the way, so a later call does not detach again.
void AudOsStreamDetachIfIdle(void)
{
    if (L().detachPending.load() == 0u || AudStreamAnyOsStreamOpen()) {
        return;
    }
    L().detachPending.store(0);
    AUD_LOGI("os que service detached after its last stream");
    (void)OsShmAdvancedQueueDeinit("AudioServer");
}

// Releases the old map first; then, for soft type 3 with a request waiting, attaches under the
// current service name. In other cases the work ends with the detach.
void AudDeinitHistoryOsShmQueue(void)
{
    char old[AUD_OS_SERVICE_NAME_MAX + 1];
    {
        std::lock_guard<std::mutex> lock(L().mu);
        memcpy(old, L().historyName, sizeof(old));
    }
    const int ret = OsShmAdvancedQueueDeinit(old);
    AUD_LOGI("OsShmAdvancedQueueDeinit ret[0x%x], g_shmServiceNameOld[%s]", static_cast<unsigned>(ret), old);
    {
        std::lock_guard<std::mutex> lock(L().mu);
        L().historyName[0] = '\0';
    }
    L().historyAttached.store(0);
    if (AudGetSoftType() != 3 || L().clientInitRequested.load() == 0u) {
        return;
    }
    char name[AUD_OS_SERVICE_NAME_MAX + 1];
    AudGetOsStreamServiceName(name, sizeof(name));
    if (OsShmAdvancedQueueClientInit(name) != 0) {
        AUD_LOGE("OsShmAdvancedQueueClientInit g_shmServiceName[%s] client failed", name);
        return;
    }
    AUD_LOGI("OsShmAdvancedQueueClientInit g_shmServiceName[%s] client ok", name);
    L().inited.store(1, std::memory_order_release);
    AudSetHistoryOsShmQueue();
    // Reached only after a successful attach, so a failed one leaves the request standing for the
    // next call.
    L().clientInitRequested.store(0);
}

// Stops queue creation, reads and writes, while the map stays attached and both names stay stored.
void AudDeinitService(void)
{
    AUD_LOGI("AudDeinitService");
    L().inited.store(0, std::memory_order_release);
}

// A name that does not fit gives -1 with the other fields already written, so attr must not be
// used then. extQueId is not set here.
int32_t AudioStreamSetOsStreamAttr(AudOsStreamAttr *attr, const AudOsStreamAttrEntry *entry)
{
    if (attr == nullptr || entry == nullptr) {
        return -1;
    }
    attr->isOwner = static_cast<uint8_t>(entry->isOwner);
    attr->queType = entry->queType;
    attr->count = entry->count;
    return CopyName(attr->queName, sizeof(attr->queName), entry->queName) ? 0 : -1;
}

// An owner describes a queue to create, so size class, count and name must be usable. Otherwise an
// existing queue is required, and id 0 stands for none.
bool AudOsStreamAttributeIsValid(const AudOsStreamAttr *attr)
{
    if (attr == nullptr) {
        return false;
    }
    if (attr->isOwner != 0u) {
        return attr->queType <= OS_SHM_SIZE_CLASS_MAX && attr->count > 0u && attr->queName[0] != '\0';
    }
    return attr->extQueId != 0u;
}

// Returns 0 on failure. Creating and initialising are separate library steps, and the id is handed
// out after both have succeeded.
uint32_t AudioStreamCreateOsQue(const OsShmQueueDesc *req)
{
    if (req == nullptr) {
        AUD_LOGE("[%s] AudioStreamCreateOsQue invalid params, attr is NULL", "AudioStreamCreateOsQue");
        return 0;
    }
    if (AudOsStreamServiceIsInited() == 0u) {
        AUD_LOGE("[%s] os que service not init", "AudioStreamCreateOsQue");
        return 0;
    }
    // The name is not yet known to end in a NUL, so the log reads at most 32 characters of it.
    AUD_LOGI("Create Os Queue: type[%d] count[%d] name[%.32s]", static_cast<int>(req->sizeClass),
             static_cast<int>(req->count), req->name);
    OsShmQueueDesc desc;
    memset(&desc, 0, sizeof(desc));
    // A name that fills its field without a NUL is refused, so the whole-field copy below is
    // terminated.
    if (strnlen(req->name, sizeof(req->name)) >= sizeof(desc.name)) {
        AUD_LOGE("[%s] set memQueReq que name failed", "AudioStreamCreateOsQue");
        return 0;
    }
    memcpy(desc.name, req->name, sizeof(desc.name));
    desc.sizeClass = req->sizeClass;
    desc.count = req->count;
    uint32_t queId = 0;
    int ret = OsShmAdvancedBuffCreateQueue(&desc, &queId);
    if (ret != 0) {
        AUD_LOGE("create os queue failed, ret[0x%x]", static_cast<unsigned>(ret));
        return 0;
    }
    ret = OsShmAdvancedInitQueue(queId, AUD_OS_STREAM_MODULE);
    if (ret != 0) {
        AUD_LOGE("init os queue failed, ret[0x%x]", static_cast<unsigned>(ret));
        return 0;
    }
    return queId;
}

uint32_t AudioStreamRequestOsQue(void)
{
    OsShmQueueDesc req;
    memset(&req, 0, sizeof(req));
    // The atomic add gives concurrent callers different numbers; the first queue is named
    // que_audio_stream_1.
    const uint32_t n = L().queCounter.fetch_add(1u) + 1u;
    const int len = snprintf(req.name, sizeof(req.name), "%s_%d", "que_audio_stream", static_cast<int>(n));
    // A result as large as the field means the name was cut, perhaps losing the digits that make
    // it unique.
    if (len < 0 || static_cast<size_t>(len) >= sizeof(req.name)) {
        AUD_LOGE("[%s] set que name for attr failed, ret:%d", "AudioStreamRequestOsQue", len);
        AUD_LOGE("create attr for create os que failed, ret:0x%x", static_cast<unsigned>(-1));
        return 0;
    }
    req.sizeClass = 3u;
    req.count = 2u;
    const uint32_t id = AudioStreamCreateOsQue(&req);
    if (id == 0u) {
        AUD_LOGE("create attr for create os que failed, ret:0x%x", static_cast<unsigned>(-1));
    }
    return id;
}

// A non-zero extQueId wins even for an owner, and no queue is created then. A stream is returned
// only once its queue has been activated.
AudOsStream *AudOsStreamOpen(const AudOsStreamAttr *attr)
{
    if (attr == nullptr) {
        AUD_LOGE("[%s] create os stream, failed, invalid params, attr is NULL", "AudOsStreamOpen");
        return nullptr;
    }
    if (!AudOsStreamAttributeIsValid(attr)) {
        AUD_LOGE("[%s] create os stream, failed, invalid params, attr is invalid", "AudOsStreamOpen");
        return nullptr;
    }
    char service[128];
    AudGetOsStreamServiceName(service, sizeof(service));
    uint32_t queId = attr->extQueId;
    if (queId != 0u) {
        AUD_LOGI("[%s] create os stream, use exist queid[0x%x]", "AudOsStreamOpen", queId);
    } else {
        OsShmQueueDesc req;
        memset(&req, 0, sizeof(req));
        // One byte less than the field is copied, so the zero from the memset ends the name.
        memcpy(req.name, attr->queName, sizeof(req.name) - 1u);
        req.sizeClass = attr->queType;
        req.count = attr->count;
        queId = AudioStreamCreateOsQue(&req);
        if (queId == 0u) {
            AUD_LOGE("[%s] create os stream, create os que failed, queAttr[type:%u,count:%d,name:%s]",
                     "AudOsStreamOpen", attr->queType, static_cast<int>(attr->count), attr->queName);
            return nullptr;
        }
        AUD_LOGI("[%s] create os stream, create os que ok, queAttr[type:%u,count:%d,name:%s]", "AudOsStreamOpen",
                 attr->queType, static_cast<int>(attr->count), attr->queName);
    }
    auto *s = static_cast<AudOsStream *>(AudioMemMalloc(sizeof(AudOsStream), __FILE__, __LINE__));
    if (s == nullptr) {
        return nullptr;
    }
    memset(s, 0, sizeof(*s));
    memcpy(s->serviceName, service, sizeof(s->serviceName));
    s->queId = queId;
    s->isOpen = 1;
    const int ret = OsShmAdvancedActivateQueue(queId, 1);
    if (ret != 0) {
        AUD_LOGE("OsShmAdvancedActivateQueue failed, ret:0x%x, queId:0x%x, enable:%u", static_cast<unsigned>(ret),
                 queId, 1u);
        AUD_LOGE("create os stream, activate failed, ret:0x%x", 0xE05u);
        AudioMemFree(s, __FILE__, __LINE__);
        return nullptr;
    }
    s->isActivated = 1;
    return s;
}

// The stream owns its queue from opening on, so the queue is destroyed whether it was created
// there or passed in. The result of the destroy is logged, and the memory is freed and 0 returned
// regardless.
int32_t AudOsStreamClose(AudOsStream *stream)
{
    if (stream == nullptr) {
        return 0;
    }
    if (stream->isOpen != 0u && stream->queId != 0u) {
        const int ret = OsShmAdvancedDestroyQueue(stream->queId, AUD_OS_STREAM_MODULE);
        AUD_LOGI("AudOsStreamClose os_destroy que:0x%x, ret:0x%x", stream->queId, static_cast<unsigned>(ret));
    }
    AudioMemFree(stream, __FILE__, __LINE__);
    return 0;
}

uint32_t AudOsStreamGetId(const AudOsStream *stream)
{
    return stream != nullptr ? stream->queId : 0u;
}

namespace {

// Bytes from the data of the buffer the snapshot describes to the end of its block, as this
// process maps the buffer's own pool; data is where those bytes start (null: no such buffer).
uint32_t BlockRoom(QueueBuffer *snap, const uint8_t **data)
{
    OsShmPoolHandle *owner = nullptr;
    if (OsShmAdvancedBufferPtr(snap->handle, &owner) == nullptr || owner == nullptr) {
        return 0;
    }
    const int32_t block = OSMemByteChoose(owner->sizeClass);
    *data = OSGetBufferDataMapAddr(owner->addr, snap);
    // The offset is tested before the subtraction, which would otherwise wrap to a huge room. With
    // a block of 4096 and an offset of 96 the room is 4000; an offset of 4096 gives room 0 with
    // data still set.
    if (*data == nullptr || block <= 0 || snap->offset > static_cast<uint32_t>(block)) {
        *data = nullptr;
        return 0;
    }
    return static_cast<uint32_t>(block) - snap->offset;
}

// A record the client laid out past its block: dropped and counted, logged at most once a second.
void RefuseRecord(AudOsStream *stream, uint32_t len, uint32_t room)
{
    ++stream->refused;
    // A steady clock, so that a change of the system time neither silences nor floods the log.
    const uint64_t now = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    // The first refusal is logged whatever the clock says. Those less than 1000 ms after the last
    // line are just counted, and the next line shows the total.
    if (stream->refused == 1u || now - stream->lastRefusalLogMs >= 1000u) {
        stream->lastRefusalLogMs = now;
        AUD_LOGE("[%s] que:0x%x record refused, dataLen[%u] past its block[%u], refused:%u", "AudOsSreamReadData",
                 stream->queId, len, room, stream->refused);
    }
}

}  // namespace

// Takes one record off the queue and returns its length. 0 covers bad arguments, a closed service,
// nothing to read and a dropped record, so the caller cannot tell these apart.
int32_t AudOsSreamReadData(AudOsStream *stream, void *buffer, int32_t bufSize, uint8_t wait)
{
    if (stream == nullptr || buffer == nullptr) {
        AUD_LOGE("[%s] AudOsSreamReadData invalid params, bufSize:%d", "AudOsSreamReadData", static_cast<int>(bufSize));
        return 0;
    }
    if (AudOsStreamServiceIsInited() == 0u) {
        return 0;
    }
    QueueBuffer *buf = nullptr;
    if (OsShmAdvancedReadBulkQueue(stream->queId, wait, &buf, 1u) != 1u || buf == nullptr) {
        return 0;
    }
    // The descriptor lies in memory the client process writes: it is read once, and its length
    // and offset are held against the block its pool really has before a byte is copied.
    QueueBuffer snap;
    memcpy(&snap, buf, sizeof(snap));
    const uint8_t *data = nullptr;
    const uint32_t room = BlockRoom(&snap, &data);
    int32_t got = 0;
    // Tests the copied length, not the shared one, which could change in between: with room 4000 a
    // length of 4001 is refused.
    if (data == nullptr || snap.len > room) {
        RefuseRecord(stream, snap.len, room);
    } else if (snap.len != 0u && bufSize > 0 && snap.len <= static_cast<uint32_t>(bufSize)) {
        // Copied in full or not at all: a record longer than bufSize is lost to the caller, as its
        // buffer is released below.
        memcpy(buffer, data, snap.len);
        got = static_cast<int32_t>(snap.len);
    } else {
        AUD_LOGE("[%s] bufSize[%d] < dataLen[%u]", "AudOsSreamReadData", static_cast<int>(bufSize), snap.len);
    }
    // Done for refused records as well, or their buffers would never return to the pool.
    if (OsShmAdvancedMemFreeBuffer(buf) != 0) {
        AUD_LOGE("[%s] OsShmAdvancedMemFreeBuffer Failed", "AudOsSreamReadData");
    }
    return got;
}

int32_t AudOsStreamRead(AudOsStream *stream, void *buffer, int32_t bufSize)
{
    return AudOsSreamReadData(stream, buffer, bufSize, 0u);
}

// Writes the len bytes as one record and returns len, or writes nothing and returns 0.
int32_t AudOsStreamWriteData(AudOsStream *stream, const void *data, int32_t len, uint32_t pool)
{
    (void)pool;
    if (stream == nullptr || data == nullptr || len <= 0) {
        AUD_LOGE("[%s] AudOsStreamWriteData invalid params sizeToWrite:%d", "AudOsStreamWriteData",
                 static_cast<int>(len));
        return 0;
    }
    if (AudOsStreamServiceIsInited() == 0u) {
        return 0;
    }
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(stream->queId, 0u);
    if (buf == nullptr) {
        return 0;
    }
    // A freshly allocated buffer carries its capacity in len, so the field has to be compared
    // before it is overwritten with the payload length.
    if (buf->len < static_cast<uint32_t>(len)) {
        AUD_LOGE("[%s] sizeToWrite[%d] > queBuf[0]->dataLen[%u]", "AudOsStreamWriteData", static_cast<int>(len),
                 buf->len);
    } else {
        memcpy(buf->data, data, static_cast<size_t>(len));
        buf->len = static_cast<uint32_t>(len);
        const int ret = OsShmAdvancedWriteBulkQueue(stream->queId, &buf, 1u);
        // On success the queue owns the buffer, so this path returns before the release below. A
        // refused or undersized buffer still belongs to this function and goes back.
        if (ret == 0) {
            return len;
        }
        AUD_LOGE("WriteBulkQueue Failed, ret[%d]", ret);
    }
    if (OsShmAdvancedMemFreeBuffer(buf) != 0) {
        AUD_LOGE("[%s] OsShmAdvancedMemFreeBuffer Failed", "AudOsStreamWriteData");
    }
    return 0;
}

int32_t AudOsStreamWrite(AudOsStream *stream, const void *data, int32_t len)
{
    return AudOsStreamWriteData(stream, data, len, 0u);
}

// Tries the run as one bulk write and falls back to single writes if a packet cannot be prepared
// or the queue refuses the run. After a fallback the count does not say which packets were
// written, since the loop goes on past a failure.
uint32_t AudOsStreamWriteRun(AudOsStream *stream, const uint8_t *const *data, const int32_t *lens, uint32_t n)
{
    if (stream == nullptr || data == nullptr || lens == nullptr || n == 0u || n > AUD_STREAM_OUT_RUN ||
        AudOsStreamServiceIsInited() == 0u) {
        return 0u;
    }
    QueueBuffer *bufs[AUD_STREAM_OUT_RUN] = {};
    uint32_t filled = 0;
    for (; filled < n; ++filled) {
        if (data[filled] == nullptr || lens[filled] <= 0) {
            break;
        }
        QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(stream->queId, 0u);
        if (buf == nullptr) {
            break;
        }
        // This buffer has not been entered in bufs, so the clean-up loop further down would miss
        // it; it is released on the spot.
        if (buf->len < static_cast<uint32_t>(lens[filled])) {
            (void)OsShmAdvancedMemFreeBuffer(buf);
            break;
        }
        memcpy(buf->data, data[filled], static_cast<size_t>(lens[filled]));
        buf->len = static_cast<uint32_t>(lens[filled]);
        bufs[filled] = buf;
    }
    // A partly filled run is never offered to the queue. On success the queue owns the n buffers,
    // so none is released here.
    if (filled == n && OsShmAdvancedWriteBulkQueue(stream->queId, bufs, n) == 0) {
        return n;
    }
    // Not the whole run: the buffers go back, and each packet is written as a single one would
    // be, with its own log line where the queue refuses it.
    for (uint32_t i = 0; i < filled; ++i) {
        // Released before the single writes start, because those allocate from the same queue
        // again.
        if (OsShmAdvancedMemFreeBuffer(bufs[i]) != 0) {
            AUD_LOGE("[%s] OsShmAdvancedMemFreeBuffer Failed", "AudOsStreamWriteRun");
        }
    }
    uint32_t written = 0;
    for (uint32_t i = 0; i < n; ++i) {
        written += (AudOsStreamWriteData(stream, data[i], lens[i], 0u) == lens[i]) ? 1u : 0u;
    }
    return written;
}
