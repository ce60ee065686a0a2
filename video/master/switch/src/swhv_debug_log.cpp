// The switch's ring of its last 4000 noteworthy events and the "switch logprint" printer. The
// printer copies the records it is asked for under the ring's semaphore and sends them to the
// debug client after releasing it, so a slow remote shell never stalls the switch's tasks.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "swhv_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_timer.h"

namespace {

// Guards the records together with the counter and the full flag, so a writer and the printer see
// the three in agreement.
OsSem g_swhvLogSem;
SwhvLogRecord *g_pSWHVLogRecord = nullptr;
// The getters read these without the semaphore.
std::atomic<uint32_t> g_ulSWHVLogCnt{0};
// Stays 1 from the first wrap until the ring is set up or reset again. While it is 0 the valid
// records are the slots below the counter; once it is 1 all slots are valid and the counter is
// just the next one to overwrite.
std::atomic<uint32_t> g_bSWHVLogFull{0};
// Stored with release order after the ring pointer, so a task whose acquire load sees 1 also sees
// the pointer and the cleared records.
std::atomic<uint32_t> g_ulSWHVLogInitFlag{0};
// The semaphore outlives the ring: a failed allocation or SwhvSeamResetLogRing leaves this true,
// and the next set-up reuses the semaphore instead of creating it a second time.
bool g_logSemCreated = false;

// The largest count "switch logprint" accepts.
constexpr unsigned long kLogPrintMax = 1000;

}  // namespace

// Does nothing when the ring is already on. A failed step leaves the init flag at 0, so logging
// stays off and a later call tries again.
void SWHV_InitialLogRecord(void)
{
    if (g_ulSWHVLogInitFlag.load(std::memory_order_acquire) != 0u) {
        return;
    }
    if (!g_logSemCreated) {
        if (JbxvSemCreate(&g_swhvLogSem, 0, 1u) != 0) {
            SWHV_TRACE_ERR("err to create %s.", "&g_swhvLogSem");
            return;
        }
        g_logSemCreated = true;
    }
    auto *ring = static_cast<SwhvLogRecord *>(SwhvAlloc(sizeof(SwhvLogRecord) * SWHV_LOG_RECORD_NUM));
    if (ring == nullptr) {
        VM_LOG_ERR("malloc Err!");
        SWHV_TRACE_ERR("malloc Err!");
        return;
    }
    std::memset(ring, 0, sizeof(SwhvLogRecord) * SWHV_LOG_RECORD_NUM);
    g_pSWHVLogRecord = ring;
    g_ulSWHVLogCnt.store(0u, std::memory_order_relaxed);
    g_bSWHVLogFull.store(0u, std::memory_order_relaxed);
    SWHV_TRACE_INFO("InitialLogRecord OK");
    g_ulSWHVLogInitFlag.store(1u, std::memory_order_release);
}

// Records one event, overwriting the oldest once the ring is full. While the ring is off the event
// is dropped without a trace.
void SWHV_DebugLog(const char *function, int32_t line, const char *format, ...)
{
    if (format == nullptr) {
        SWHV_TRACE_ERR("%s is NULL!", "pszFmt");
        return;
    }
    if (function == nullptr) {
        SWHV_TRACE_ERR("%s is NULL!", "pszFunction");
        return;
    }
    if (g_ulSWHVLogInitFlag.load(std::memory_order_acquire) == 0u) {
        return;
    }
    // The text is formatted on the stack before the semaphore is taken, which keeps the time it is
    // held down to a few copies. Text that does not fit is cut; vsnprintf then still returns a
    // positive length, so the check below drops the event just for a formatting error.
    char msg[SWHV_LOG_MSG_LEN];
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(msg, sizeof msg, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n < 0) {
        return;
    }
    // The time is read before the wait, so it belongs to the event and not to the moment the
    // semaphore came free. Two tasks logging together can therefore leave neighbouring records
    // with slightly reversed times.
    JbxvSysTime now{};
    JBXV_GetSysTimeEx(&now);
    if (OsSemWait(&g_swhvLogSem) != 0) {
        SWHV_TRACE_ERR("err to wait %s.", "&g_swhvLogSem");
        return;
    }
    uint32_t idx = g_ulSWHVLogCnt.load(std::memory_order_relaxed);
    if (idx >= SWHV_LOG_RECORD_NUM) {
        idx = 0u;
        g_bSWHVLogFull.store(1u, std::memory_order_relaxed);
    }
    SwhvLogRecord &rec = g_pSWHVLogRecord[idx];
    std::memcpy(rec.szMsg, msg, sizeof rec.szMsg);
    rec.szMsg[SWHV_LOG_MSG_LEN - 1u] = '\0';
    std::snprintf(rec.szFunc, sizeof rec.szFunc, "%s", function);
    rec.stTime = now;
    rec.udwLine = static_cast<uint32_t>(line);
    ++idx;
    // Wrapping here keeps the stored counter a valid slot number: writing slot 3999 makes idx
    // 4000, which is stored as 0 with the full flag set, and the next event replaces slot 0.
    if (idx >= SWHV_LOG_RECORD_NUM) {
        idx = 0u;
        g_bSWHVLogFull.store(1u, std::memory_order_relaxed);
    }
    g_ulSWHVLogCnt.store(idx, std::memory_order_relaxed);
    (void)OsSemPost(&g_swhvLogSem);
}

// This is the next slot to write, not a total: after 4001 events it returns 1.
uint32_t SWHV_GetVidLogCount(void)
{
    return g_ulSWHVLogCnt.load(std::memory_order_relaxed);
}

uint32_t SWHV_IsVidLogFull(void)
{
    return g_bSWHVLogFull.load(std::memory_order_relaxed);
}

SwhvLogRecord *SWHV_GetVidLogPTR(void)
{
    return g_pSWHVLogRecord;
}

namespace {

// Declared apart from its definition because GCC does not accept the format attribute after the
// parameter list of a definition.
void SendLine(uint32_t client, uint32_t channel, char *out, int32_t limit, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

void SendLine(uint32_t client, uint32_t channel, char *out, int32_t limit, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(out, static_cast<std::size_t>(limit), format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n <= 0) {
        return;
    }
    // vsnprintf returns the length the whole text would have had. With limit 100 and a text of
    // 150, the buffer holds 99 characters and 99 are sent.
    const int32_t len = n < limit ? n : limit - 1;
    if (len > 0) {
        JBXV_DebugSendToClient(client, channel, out, len);
    }
}

// Copies the newest `count` records (0 or too many: all stored), newest first, under the ring's
// semaphore. False when the semaphore could not be taken or the copy not made.
bool SnapshotNewest(uint32_t count, std::vector<std::pair<uint32_t, SwhvLogRecord>> &rows)
{
    if (OsSemWait(&g_swhvLogSem) != 0) {
        SWHV_TRACE_ERR("err to wait %s.", "&g_swhvLogSem");
        return false;
    }
    const uint32_t idx = g_ulSWHVLogCnt.load(std::memory_order_relaxed);
    uint32_t n = 0;
    uint32_t newest = 0;
    // In a full ring with idx 0 the newest record is in slot 3999, and count 10 copies 3999 down
    // to 3990. In a ring not yet full, idx 5 and count 3 copy slots 4, 3 and 2. An empty ring
    // leaves n at 0 and still counts as success.
    if (g_bSWHVLogFull.load(std::memory_order_relaxed) != 0u) {
        n = count >= 1u && count < SWHV_LOG_RECORD_NUM ? count : SWHV_LOG_RECORD_NUM;
        newest = idx == 0u ? SWHV_LOG_RECORD_NUM - 1u : idx - 1u;
    } else if (idx != 0u) {
        n = count >= 1u && count <= idx ? count : idx;
        newest = idx - 1u;
    }
    bool ok = true;
    // The exception is caught here so that the semaphore is posted on this path too; otherwise
    // later writers would wait for it without end.
    try {
        rows.reserve(n);
        uint32_t at = newest;
        for (uint32_t i = 0; i < n; ++i) {
            rows.emplace_back(at, g_pSWHVLogRecord[at]);
            at = at == 0u ? SWHV_LOG_RECORD_NUM - 1u : at - 1u;
        }
    } catch (const std::bad_alloc &) {
        SWHV_TRACE_ERR("malloc Err!");
        ok = false;
    }
    (void)OsSemPost(&g_swhvLogSem);
    return ok;
}

}  // namespace

int32_t SWHV_DbgVidDoLogPrint(uint32_t client, uint32_t channel, uint32_t count, char *out, int32_t limit)
{
    if (out == nullptr) {
        return 1;
    }
    if (limit <= 0) {
        SWHV_TRACE_ERR("%s is %u.", "(unsigned int)sdwBufLen", static_cast<unsigned>(limit));
        return 1;
    }
    SendLine(client, channel, out, limit, "pint log %u/%u.\n", count, SWHV_GetVidLogCount());
    if (g_ulSWHVLogInitFlag.load(std::memory_order_acquire) == 0u || g_pSWHVLogRecord == nullptr) {
        SendLine(client, channel, out, limit, "Err: msg record is empty\n");
        return 0;
    }
    std::vector<std::pair<uint32_t, SwhvLogRecord>> rows;
    if (!SnapshotNewest(count, rows)) {
        return 1;
    }
    for (const auto &row : rows) {
        const SwhvLogRecord &r = row.second;
        // The widths are minimums: slot 7 prints as [007], slot 3999 as [3999].
        SendLine(client, channel, out, limit, "[%03u]: %-64s[%4u-%02u-%02u %02u:%02u:%02u.%03u][%04u]%-32s\n", row.first,
                 r.szMsg, r.stTime.year, r.stTime.month, r.stTime.day, r.stTime.hour, r.stTime.minute,
                 r.stTime.second, r.stTime.millisecond, r.udwLine, r.szFunc);
    }
    return 0;
}

int SWHV_DbgVidLogPrint(uint32_t argc, char **argv, uint32_t client, uint32_t channel)
{
    if (argc != 1u || argv == nullptr || argv[0] == nullptr) {
        return 1;
    }
    // The first character is checked because strtoul itself accepts leading blanks and signs, and
    // would turn "-1" into a huge value.
    const char *text = argv[0];
    // A whole decimal number, digits only, within 0..1000.
    if (*text < '0' || *text > '9') {
        return 1;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long count = std::strtoul(text, &end, 10);
    // "12x" fails because parsing stops at the x. A count of 0 passes and prints all stored
    // records, which can be more than the 1000 a caller may name.
    if (errno != 0 || end == nullptr || *end != '\0' || count > kLogPrintMax) {
        return 1;
    }
    char *out = SWHV_GetSwhvOutputBuf();
    const auto limit = static_cast<int32_t>(SWHV_GetSwhvOutputBufSize()) - 1;
    if (g_ulSWHVLogInitFlag.load(std::memory_order_acquire) == 0u) {
        SendLine(client, channel, out, limit, "g_ulSWHVLogInitFlag err!\n");
        return 0;
    }
    return SWHV_DbgVidDoLogPrint(client, channel, static_cast<uint32_t>(count), out, limit);
}

// Does not take the semaphore, so no other task may be logging or printing while it runs.
void SwhvSeamResetLogRing()
{
    g_ulSWHVLogInitFlag.store(0u, std::memory_order_release);
    std::free(g_pSWHVLogRecord);
    g_pSWHVLogRecord = nullptr;
    g_ulSWHVLogCnt.store(0u, std::memory_order_relaxed);
    g_bSWHVLogFull.store(0u, std::memory_order_relaxed);
}
