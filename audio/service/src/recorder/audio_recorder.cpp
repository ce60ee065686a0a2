// The message recorder: the newest messages of a task for the debug shell. Writers and readers
// meet under one mutex; a reader copies under it and prints the copy outside it.
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "audio_service_internal.h"

// Keeps recent task messages in a fixed ring and turns them into a text table on request. A
// recorder is one allocation, header first and ring behind it; AudioMsgRecorderAddAt fills slots,
// and AudioMsgRecorderPrintInfo formats a private duplicate. writeIndex is the next slot to fill
// and startIndex the oldest slot a reader counts, so equal indexes mean an empty ring. The control
// task's instance sits behind a second mutex, g_ctrlMu, which is taken before the recorder's own
// mu.
struct AudSerMsgRecorder {
    std::mutex mu;
    uint32_t capacity = 0;
    AudSerMsgRecord *records = nullptr;
    int32_t writeIndex = 0;
    int32_t startIndex = 0;
    uint32_t valid = 0;
    uint32_t wrapped = 0;
    const uint32_t *excluded = nullptr;
    uint32_t excludedCount = 0;
    uint32_t on = 0;
};

static_assert(sizeof(AudSerMsgRecord) == 48, "record: the message, 8 spare bytes and the time");

namespace {

// Header and ring share one zeroed block, so a single AudioMemFree releases both. The result has
// valid 0 and refuses messages until its caller sets the remaining fields.
AudSerMsgRecorder *Make(uint32_t capacity)
{
    void *block = AudioMemCalloc(sizeof(AudSerMsgRecorder) + static_cast<size_t>(capacity) * sizeof(AudSerMsgRecord),
                                 __FILE__, __LINE__);
    if (block == nullptr) {
        return nullptr;
    }
    // Zeroed bytes are not a constructed std::mutex, so the header is built in place;
    // AudioMsgRecorderDestroy runs the destructor by hand for the same reason.
    auto *rec = new (block) AudSerMsgRecorder;
    rec->capacity = capacity;
    rec->records = reinterpret_cast<AudSerMsgRecord *>(static_cast<uint8_t *>(block) + sizeof(AudSerMsgRecorder));
    return rec;
}

bool Excluded(const AudSerMsgRecorder *rec, uint32_t id)
{
    for (uint32_t i = 0; i < rec->excludedCount; ++i) {
        if (rec->excluded[i] == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The excluded list is kept by pointer, so it must outlive the recorder and its copies. Zero
// capacity is refused because the ring arithmetic divides by it.
AudSerMsgRecorder *AudioMsgRecorderCreate(uint32_t capacity, const uint32_t *excluded, uint32_t excludedCount)
{
    if (capacity == 0u || capacity > AUD_RECORDER_MAX || excluded == nullptr) {
        return nullptr;
    }
    AudSerMsgRecorder *rec = Make(capacity);
    if (rec == nullptr) {
        return nullptr;
    }
    rec->valid = 1u;
    rec->excluded = excluded;
    rec->excludedCount = excludedCount;
    rec->on = 1u;
    return rec;
}

// Returns -1 for a null argument or a recorder not yet valid, and 0 both for a stored message and
// for one skipped because recording is off or its id is excluded.
int32_t AudioMsgRecorderAddAt(AudSerMsgRecorder *rec, uint32_t rcvTask, const AudSerMsg *msg,
                              const struct timeval *when)
{
    if (rec == nullptr || msg == nullptr) {
        return -1;
    }
    struct timeval now;
    if (when == nullptr) {
        (void)AudioGetSystemTimeval(&now);
        when = &now;
    }
    std::lock_guard<std::mutex> lock(rec->mu);
    if (rec->valid == 0u) {
        return -1;
    }
    if (rec->on == 0u || Excluded(rec, msg->uwMsgID)) {
        return 0;
    }
    AudSerMsgRecord &r = rec->records[rec->writeIndex];
    memset(&r, 0, sizeof(r));
    r.inUse = 1u;
    r.rcvTask = rcvTask;
    // Copies the message structure alone: an address in its parameters is recorded as a number,
    // without the data behind it.
    r.msg = *msg;
    r.sec = static_cast<uint32_t>(when->tv_sec);
    r.usec = static_cast<uint32_t>(when->tv_usec);
    rec->writeIndex = static_cast<int32_t>((static_cast<uint32_t>(rec->writeIndex) + 1u) % rec->capacity);
    if (rec->writeIndex == rec->startIndex) {
        rec->wrapped = 1u;
    }
    if (rec->wrapped != 0u) {
        // Once full, the start stays one slot ahead of writeIndex, which keeps full and empty
        // apart at the price of one record. With capacity 4 the fourth message brings writeIndex
        // to 0 and the start to 1, leaving slots 1, 2 and 3 readable.
        rec->startIndex = static_cast<int32_t>((static_cast<uint32_t>(rec->writeIndex) + 1u) % rec->capacity);
    }
    return 0;
}

int32_t AudioMsgRecorderAdd(AudSerMsgRecorder *rec, uint32_t rcvTask, const AudSerMsg *msg)
{
    return AudioMsgRecorderAddAt(rec, rcvTask, msg, nullptr);
}

// Empties the ring by making the indexes equal; the on switch and the exclusion list stay as they
// are.
void AudioMsgRecorderReset(AudSerMsgRecorder *rec)
{
    if (rec == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(rec->mu);
    rec->writeIndex = 0;
    rec->startIndex = 0;
    rec->valid = 1u;
    rec->wrapped = 0u;
}

void AudioMsgRecorderSwitch(AudSerMsgRecorder *rec, uint32_t on)
{
    if (rec == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(rec->mu);
    rec->on = on;
}

// Takes no lock, so no other thread may still be using the recorder.
void AudioMsgRecorderDestroy(AudSerMsgRecorder *rec)
{
    if (rec == nullptr) {
        return;
    }
    rec->~AudSerMsgRecorder();
    AudioMemFree(rec, __FILE__, __LINE__);
}

// The caller must destroy the result, which has a mutex of its own. Its block is allocated before
// the lock is taken, so writers wait for the memcpy and not for the allocator.
AudSerMsgRecorder *AudioMsgRecorderCopy(AudSerMsgRecorder *rec)
{
    if (rec == nullptr) {
        return nullptr;
    }
    AudSerMsgRecorder *copy = Make(rec->capacity);
    if (copy == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(rec->mu);
    memcpy(copy->records, rec->records, static_cast<size_t>(rec->capacity) * sizeof(AudSerMsgRecord));
    copy->writeIndex = rec->writeIndex;
    copy->startIndex = rec->startIndex;
    copy->valid = rec->valid;
    copy->wrapped = rec->wrapped;
    copy->excluded = rec->excluded;
    copy->excludedCount = rec->excludedCount;
    copy->on = rec->on;
    return copy;
}

uint32_t AudioMsgRecorderPrintInfo(AudSerMsgRecorder *rec, uint32_t count, char *buffer, uint32_t size)
{
    if (rec == nullptr || buffer == nullptr || size == 0u || size > AUD_RECORDER_PRINT_MAX) {
        return 0;
    }
    AudSerMsgRecorder *copy = AudioMsgRecorderCopy(rec);
    if (copy == nullptr) {
        return 0;
    }
    uint32_t result = 0;
    const uint32_t cap = copy->capacity;
    // Adding cap first keeps the unsigned difference from going below zero: cap 4, writeIndex 0
    // and startIndex 1 give 3.
    const uint32_t n = (cap + static_cast<uint32_t>(copy->writeIndex) - static_cast<uint32_t>(copy->startIndex)) % cap;
    AudStrBuff *text = (copy->valid != 0u && n != 0u) ? AudStrBuffCreate(size) : nullptr;
    if (text != nullptr) {
        const uint32_t shown = (count != 0u && count <= n) ? count : n;
        uint32_t lineNo = 0;
        for (uint32_t k = 1; k <= shown; ++k) {
            // Walks back from the newest record: with cap 4 and writeIndex 0, k 1 reads slot 3 and
            // k 2 slot 2.
            const AudSerMsgRecord &r = copy->records[(static_cast<uint32_t>(copy->writeIndex) + cap - k) % cap];
            const time_t sec = static_cast<time_t>(r.sec);
            struct tm tmv;
            char when[32];
            if (localtime_r(&sec, &tmv) == nullptr || strftime(when, sizeof(when), "%Y/%m/%d %H:%M:%S", &tmv) == 0u) {
                continue;
            }
            if (lineNo % 20u == 0u) {
                AudStrBuffAppend(text, "%-6s %-10s %-10s %-40s %-10s %-10s %-10s %s\r\n", "Index", "SendTask", "RcvTask",
                                 "MsgID", "SubMsg", "Param1", "Param2", "SysTime");
            }
            ++lineNo;
            AudStrBuffAppend(text, "%-6d %-10.8d %-10.8d [%-8.8d]%-30s 0x%-8.8x 0x%-8.8x 0x%-8.8x %s:%d\r\n",
                             static_cast<int>(lineNo), static_cast<int>(r.msg.udwTaskID), static_cast<int>(r.rcvTask),
                             static_cast<int>(r.msg.uwMsgID), AudSerGetAudsMsgStr(r.msg.uwMsgID),
                             static_cast<unsigned>(r.msg.uwSubMsgID), static_cast<unsigned>(r.msg.sdwParam1),
                             static_cast<unsigned>(r.msg.sdwParam2), when, static_cast<int>(r.usec / 1000u));
        }
        const uint32_t len = AudStrBufLen(text);
        // The NUL needs a byte too: for size 100, 99 characters are copied, while 100 yield 0 and
        // leave buffer untouched.
        if (len != 0u && len < size) {
            memcpy(buffer, AudStrBufStr(text), len);
            buffer[len] = '\0';
            result = len;
        }
        AudStrBuffDestroy(text);
    }
    AudioMsgRecorderDestroy(copy);
    return result;
}

// ---- The control task's recorder ----------------------------------------------------------

const uint32_t g_audCtrlExcludedIds[15] = {164, 168, 161, 82, 162, 83, 87, 174, 40, 63, 64, 179, 180, 181, 186};

namespace {
std::mutex g_ctrlMu;
AudSerMsgRecorder *g_ctrl = nullptr;
}  // namespace

void AudioCtrlRecorderCreate(void)
{
    // The count must match the length of g_audCtrlExcludedIds.
    AudSerMsgRecorder *rec = AudioMsgRecorderCreate(AUD_CTRL_RECORDER_CAPACITY, g_audCtrlExcludedIds, 15u);
    std::lock_guard<std::mutex> lock(g_ctrlMu);
    if (g_ctrl == nullptr) {
        g_ctrl = rec;
        rec = nullptr;
    }
    // If a recorder already existed, the new one is surplus and freed here, so a repeated call
    // keeps the recorded messages.
    AudioMsgRecorderDestroy(rec);
}

// The pointer is taken out under g_ctrlMu and freed afterwards. The other entry points use g_ctrl
// while holding that mutex, so none is still inside the recorder when it goes.
void AudioCtrlRecorderDestroy(void)
{
    AudSerMsgRecorder *rec = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_ctrlMu);
        rec = g_ctrl;
        g_ctrl = nullptr;
    }
    AudioMsgRecorderDestroy(rec);
}

// Returns 0 for a message stored or deliberately skipped, and 1 for a null message or when no
// recorder exists.
uint32_t AudioCtrlRecorderAddMsg(const AudSerMsg *msg)
{
    std::lock_guard<std::mutex> lock(g_ctrlMu);
    return AudioMsgRecorderAdd(g_ctrl, TASKIDX_AUDIOCTRL, msg) == 0 ? 0u : 1u;
}

// g_ctrlMu stays held through copying and formatting, so AudioCtrlRecorderDestroy cannot free the
// recorder midway.
uint32_t AudioGetRecvMsgInfo(uint32_t count, char *buffer, uint32_t size)
{
    std::lock_guard<std::mutex> lock(g_ctrlMu);
    return g_ctrl == nullptr ? 0u : AudioMsgRecorderPrintInfo(g_ctrl, count, buffer, size);
}

void AudioRecvMsgRecordReset(void)
{
    std::lock_guard<std::mutex> lock(g_ctrlMu);
    AudioMsgRecorderReset(g_ctrl);
}

void AudioRecvMsgRecordSwitch(uint32_t on)
{
    std::lock_guard<std::mutex> lock(g_ctrlMu);
    AudioMsgRecorderSwitch(g_ctrl, on);
}
